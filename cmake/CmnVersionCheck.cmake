# The version is project()'s alone; the few texts that must name it as well
# are held to it here, so that one left behind when it is raised stops the
# configure rather than ship: each manual's title line and the citation.

foreach(manual IN ITEMS converter/cmnmake.1 plotter/cmnplot.1 viewer/cmnview.1 interchange/cmndata.1)
  file(STRINGS ${PROJECT_SOURCE_DIR}/${manual} title LIMIT_COUNT 1 REGEX "^\\.TH ")
  if(NOT title MATCHES "\"cmn ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${manual}: its .TH line should name \"cmn ${PROJECT_VERSION}\", the project's version: ${title}")
  endif()
endforeach()

file(STRINGS ${PROJECT_SOURCE_DIR}/CITATION.cff cited LIMIT_COUNT 1 REGEX "^version:")
if(NOT cited STREQUAL "version: ${PROJECT_VERSION}")
  message(FATAL_ERROR "CITATION.cff should say \"version: ${PROJECT_VERSION}\", the project's version: ${cited}")
endif()
