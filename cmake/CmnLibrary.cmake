# cmn_library(NAME [SOURCES a.cc ...] [HEADERS a.h ...] [PRIVATE_HEADERS x.h ...]
#             [LIBS lib ...] [PRIVATE_LIBS lib ...])
#
# One layer: a static library (an interface library when it has no sources)
# whose headers are included by their path from the top of the tree,
# "plotter/layout.h". The tree itself is on no include path: each layer sees
# only the headers of the layers it links, through a folder of links in the
# build tree that holds its own headers and nothing else. An include of a
# layer that is not linked therefore fails to compile, and the include graph
# is the link graph.
#
# LIBS are the layers its headers need (its users see them too); PRIVATE_LIBS
# those only its sources need.
function(cmn_library name)
  cmake_parse_arguments(L "" "" "SOURCES;HEADERS;PRIVATE_HEADERS;LIBS;PRIVATE_LIBS" ${ARGN})
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  cmn_publish_headers(${CMAKE_BINARY_DIR}/include/${name} ${L_HEADERS})
  target_include_directories(${name} ${scope} ${CMAKE_BINARY_DIR}/include/${name})
  if(L_PRIVATE_HEADERS)
    cmn_publish_headers(${CMAKE_BINARY_DIR}/include-private/${name} ${L_PRIVATE_HEADERS})
    target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/include-private/${name})
  endif()
  if(L_LIBS)
    target_link_libraries(${name} ${scope} ${L_LIBS})
  endif()
  if(L_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${L_PRIVATE_LIBS})
  endif()
endfunction()

# Links each header (relative to the current source folder) into ROOT under
# its path from the top of the tree; what ROOT held before is removed, so a
# header taken out of a list is no longer found.
function(cmn_publish_headers root)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header IN LISTS ARGN)
    get_filename_component(absolute ${header} ABSOLUTE)
    if(NOT EXISTS ${absolute})
      message(FATAL_ERROR "cmn_library: no header ${absolute}")
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
    get_filename_component(folder ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${absolute} ${root}/${relative} SYMBOLIC)
  endforeach()
endfunction()
