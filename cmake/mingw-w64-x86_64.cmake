# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads: libgomp and
# std::thread need winpthread). Programs built here run under Wine through wine-run.sh, so
# try_run, add_test and ctest work as they do natively.
#
#   cmake --preset windows
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# BCFORGE_WINEPREFIX: the Wine prefix the programs run in (default: inside the build tree).
# Further find roots (a staged install of a dependency, say) can be added with
# -DCMAKE_FIND_ROOT_PATH=dir;...; the MinGW sysroot is always one of them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_bcforge_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_bcforge_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_bcforge_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_bcforge_triple}-windres)

if(NOT "/usr/${_bcforge_triple}" IN_LIST CMAKE_FIND_ROOT_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_bcforge_triple})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(BCFORGE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH
    "Wine prefix in which cross-built programs run")
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --prefix ${BCFORGE_WINEPREFIX})
