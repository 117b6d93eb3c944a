# The web build: Debian's emscripten, WebAssembly for a browser page. Wraps emscripten's
# own toolchain file and adds what every object of the build must share, the pinned
# libraries' included (story_build_pin hands them this file):
#
# - threads (-pthread): the game unpacks the certificate bundle on a worker thread, so
#   the page runs with shared memory, which a browser grants only to a page served
#   cross-origin isolated (the demo server's headers). Objects built without it cannot
#   be linked into a program that has it, hence the flag here and not on the program.
# - no ports: emscripten fetches those at build time; every library comes from its
#   pinned source instead (STORY_DEPS_FROM_SOURCE).
#
# Emscripten's JavaScript optimiser runs under Node.js and needs Debian's acorn, which
# lives outside Node's default search path.
if(NOT DEFINED ENV{NODE_PATH})
  set(ENV{NODE_PATH} /usr/share/nodejs)
endif()

if(NOT EMSCRIPTEN_ROOT_PATH)
  foreach(root /usr/share/emscripten $ENV{EMSCRIPTEN})
    if(EXISTS ${root}/cmake/Modules/Platform/Emscripten.cmake)
      set(EMSCRIPTEN_ROOT_PATH ${root})
      break()
    endif()
  endforeach()
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

string(APPEND CMAKE_C_FLAGS_INIT " -pthread")
string(APPEND CMAKE_CXX_FLAGS_INIT " -pthread")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -pthread")
