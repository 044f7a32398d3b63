# WebAssembly with Debian's emscripten (package emscripten, 3.1.6 in Debian 12): the library,
# its JavaScript module (js/) and the tests, which run under Node.js, so add_test and ctest work
# as they do natively.
#
#   cmake --preset wasm
#   cmake -S . -B build/web -DCMAKE_TOOLCHAIN_FILE=cmake/wasm-emscripten.cmake
#
# EMSCRIPTEN_ROOT (environment) names another emscripten tree; Debian's is the default.
if(DEFINED ENV{EMSCRIPTEN_ROOT})
  set(_bcforge_emscripten $ENV{EMSCRIPTEN_ROOT})
else()
  set(_bcforge_emscripten /usr/share/emscripten)
endif()

# Programs are .js files that Node runs (emscripten's own choice of emulator, made explicit).
find_program(BCFORGE_NODE NAMES node nodejs)
if(NOT BCFORGE_NODE)
  set(BCFORGE_NODE node)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${BCFORGE_NODE})

include(${_bcforge_emscripten}/cmake/Modules/Platform/Emscripten.cmake)

# emcc's JavaScript optimiser needs Debian's acorn (package node-acorn, in /usr/share/nodejs),
# which only Debian's own Node finds by itself: every link gets the path.
set(_bcforge_node_path /usr/share/nodejs)
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  string(APPEND _bcforge_node_path ":$ENV{NODE_PATH}")
endif()
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=${_bcforge_node_path})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${_bcforge_node_path})
