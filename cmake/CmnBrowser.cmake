# The browser build (the preset "web"): the same layers compiled to
# WebAssembly by Debian's emscripten, for the page in web/.
#
# Its C++ library lacks the floating-point to_chars and from_chars and
# std::bit_cast, and its C library's <malloc.h> the allocator's mallopt;
# system_additions/ supplies them in front of the libraries' own headers,
# the float text from the header-only cores of Dragonbox and fast_float.
# Only those libraries' own folders go on the include path: Debian's
# /usr/include as a whole would bring glibc's headers in.

set(CMN_FAST_FLOAT_DIR /usr/include/fast_float CACHE PATH "fast_float's headers (Debian: libfast-float-dev)")
set(CMN_DRAGONBOX_DIR /usr/include/dragonbox-1.1.3/dragonbox CACHE PATH "Dragonbox's headers (Debian: libdragonbox-dev)")
set(CMN_NLOHMANN_JSON_DIR /usr/include/nlohmann CACHE PATH "nlohmann-json's headers (Debian: nlohmann-json3-dev)")
foreach(header IN ITEMS ${CMN_FAST_FLOAT_DIR}/fast_float.h ${CMN_DRAGONBOX_DIR}/dragonbox.h ${CMN_NLOHMANN_JSON_DIR}/detail/abi_macros.hpp)
  if(NOT EXISTS ${header})
    message(FATAL_ERROR "The browser build needs ${header}: install the Debian packages libfast-float-dev "
                        "libdragonbox-dev nlohmann-json3-dev (scripts/web.sh does), or set CMN_FAST_FLOAT_DIR, "
                        "CMN_DRAGONBOX_DIR and CMN_NLOHMANN_JSON_DIR.")
  endif()
endforeach()

set(cmn_browser_include ${CMAKE_BINARY_DIR}/browser-include)
file(REMOVE_RECURSE ${cmn_browser_include})
file(MAKE_DIRECTORY ${cmn_browser_include})
file(CREATE_LINK ${CMN_FAST_FLOAT_DIR} ${cmn_browser_include}/fast_float SYMBOLIC)
file(CREATE_LINK ${CMN_DRAGONBOX_DIR} ${cmn_browser_include}/dragonbox SYMBOLIC)
file(CREATE_LINK ${CMN_NLOHMANN_JSON_DIR} ${cmn_browser_include}/nlohmann SYMBOLIC)
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/system_additions ${cmn_browser_include})

# cmndata finds the header-only libraries as CMake packages; here each is
# its folder above and nothing else.
function(cmn_browser_package name target version)
  set(folder ${CMAKE_BINARY_DIR}/browser-packages/${name})
  file(WRITE ${folder}/${name}Config.cmake
       "if(NOT TARGET ${target})\n  add_library(${target} INTERFACE IMPORTED)\nendif()\n")
  file(WRITE ${folder}/${name}ConfigVersion.cmake
       "set(PACKAGE_VERSION ${version})\n"
       "if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n"
       "  set(PACKAGE_VERSION_COMPATIBLE FALSE)\n"
       "else()\n"
       "  set(PACKAGE_VERSION_COMPATIBLE TRUE)\n"
       "endif()\n")
  set(${name}_DIR ${folder} CACHE PATH "" FORCE)
endfunction()
cmn_browser_package(dragonbox dragonbox::dragonbox 1.1.3)
set(cmn_json_version)
foreach(part IN ITEMS MAJOR MINOR PATCH)
  file(STRINGS ${CMN_NLOHMANN_JSON_DIR}/detail/abi_macros.hpp line REGEX "define NLOHMANN_JSON_VERSION_${part} ")
  string(REGEX MATCH "[0-9]+" number "${line}")
  list(APPEND cmn_json_version ${number})
endforeach()
list(JOIN cmn_json_version . cmn_json_version)
cmn_browser_package(nlohmann_json nlohmann_json::nlohmann_json ${cmn_json_version})

# cmnview compiles the glyphs of Debian's Hershey fonts in; find_path would
# look for them inside emscripten's system root only.
if(NOT HERSHEY_FONT_DIR)
  set(HERSHEY_FONT_DIR /usr/share/hershey-fonts CACHE PATH "Debian's Hershey fonts (hershey-fonts-data)" FORCE)
endif()

# clang sees what g++ does not: a field written and never read, a constant
# that only the threaded path uses. Those stay warnings; any other is an
# error under CMN_WERROR as in the native build.
add_compile_options(-Wno-error=unused-private-field -Wno-error=unused-const-variable)

# The programs throw and catch; the browser's own exception handling is
# faster and smaller than emscripten's emulation of it in JavaScript.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# emscripten runs its tools with node and needs Debian's node modules, which
# a node installed from elsewhere does not look for.
set(CMN_BROWSER_NODE_PATH /usr/share/nodejs CACHE PATH "Debian's node modules, for emscripten's tools")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${CMN_BROWSER_NODE_PATH}")
