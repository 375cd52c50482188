# The browser build (the preset "web"): the same layers compiled to
# WebAssembly by Debian's emscripten, for the page in web/.
#
# Its C++ library lacks the floating-point to_chars and from_chars and
# std::bit_cast, and its C library's <malloc.h> the allocator's mallopt;
# web/system_additions/ supplies them in front of the libraries' own headers,
# the float text from the header-only cores of Dragonbox and fast_float.
# Only those libraries' own folders go on the include path: Debian's
# /usr/include as a whole would bring glibc's headers in.

set(CMN_FAST_FLOAT_DIR /usr/include/fast_float CACHE PATH "fast_float's headers (Debian: libfast-float-dev)")
set(CMN_DRAGONBOX_DIR /usr/include/dragonbox-1.1.3/dragonbox CACHE PATH "Dragonbox's headers (Debian: libdragonbox-dev)")
foreach(header IN ITEMS ${CMN_FAST_FLOAT_DIR}/fast_float.h ${CMN_DRAGONBOX_DIR}/dragonbox.h)
  if(NOT EXISTS ${header})
    message(FATAL_ERROR "The browser build needs ${header}: install the Debian packages libfast-float-dev "
                        "libdragonbox-dev (scripts/web.sh does), or set CMN_FAST_FLOAT_DIR and CMN_DRAGONBOX_DIR.")
  endif()
endforeach()

set(cmn_browser_include ${CMAKE_BINARY_DIR}/browser-include)
file(REMOVE_RECURSE ${cmn_browser_include})
file(MAKE_DIRECTORY ${cmn_browser_include})
file(CREATE_LINK ${CMN_FAST_FLOAT_DIR} ${cmn_browser_include}/fast_float SYMBOLIC)
file(CREATE_LINK ${CMN_DRAGONBOX_DIR} ${cmn_browser_include}/dragonbox SYMBOLIC)
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/web/system_additions ${cmn_browser_include})

# cmndata finds Dragonbox as a CMake package; here it is that folder alone.
set(cmn_browser_packages ${CMAKE_BINARY_DIR}/browser-packages)
file(WRITE ${cmn_browser_packages}/dragonbox/dragonboxConfig.cmake
     "if(NOT TARGET dragonbox::dragonbox)\n"
     "  add_library(dragonbox::dragonbox INTERFACE IMPORTED)\n"
     "endif()\n")
set(dragonbox_DIR ${cmn_browser_packages}/dragonbox CACHE PATH "" FORCE)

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
