# cmn_add_test(NAME SOURCES a.cc b.cc LIBS lib...): one GoogleTest executable,
# its cases registered with CTest one by one.
function(cmn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testkit GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE ${T_DEFINES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endfunction()
