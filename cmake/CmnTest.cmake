# cmn_add_test(NAME SOURCES a.cc b.cc LIBS lib... DEFINES ... TIMEOUT seconds):
# one GoogleTest executable, its cases registered with CTest one by one. It
# sees the headers of the layers it links and the headers of its own test
# folder. TIMEOUT bounds each case, and is given for every test: it overrides
# ctest --timeout, so a hang shows after that long and no longer. Tests in
# memory give 10 s, or some five times their longest case in the sanitizer
# build where that is more. The end-to-end tests give some five times the
# longest one of their cases took in the sanitizer build on a loaded machine,
# and at least 30 s: more than the 20 s after which the test kit gives up a
# run of a program itself. Each case carries its executable's NAME as a
# label, so that `ctest -L NAME` (and a preset's label filter) runs one
# executable's cases.
function(cmn_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT T_TIMEOUT)
    message(FATAL_ERROR "cmn_add_test(${name}): give the TIMEOUT in seconds that fits its cases")
  endif()
  add_executable(${name} ${T_SOURCES})
  file(GLOB test_headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(test_headers)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" folder_name ${folder})
    set(root ${CMAKE_BINARY_DIR}/include-tests/${folder_name})
    if(NOT TARGET cmn_test_headers_${folder_name})
      cmn_publish_headers(${root} ${test_headers})
      add_library(cmn_test_headers_${folder_name} INTERFACE)
      target_include_directories(cmn_test_headers_${folder_name} INTERFACE ${root})
    endif()
    target_link_libraries(${name} PRIVATE cmn_test_headers_${folder_name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} testkit GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE ${T_DEFINES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${name})
endfunction()
