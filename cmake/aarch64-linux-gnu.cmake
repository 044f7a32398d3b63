# Cross-build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu).
# Programs built here run under qemu-user (package qemu-user) with the cross sysroot as their
# root for the loader and the shared libraries, so try_run, add_test and ctest work as they do
# natively.
#
#   cmake --preset aarch64
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Further find roots (a staged install of a dependency, say) can be added with
# -DCMAKE_FIND_ROOT_PATH=dir;...; the cross sysroot is always one of them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_bcforge_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${_bcforge_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_bcforge_triple}-g++)

set(BCFORGE_SYSROOT /usr/${_bcforge_triple})
if(NOT "${BCFORGE_SYSROOT}" IN_LIST CMAKE_FIND_ROOT_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${BCFORGE_SYSROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(BCFORGE_QEMU_AARCH64 qemu-aarch64)
if(NOT BCFORGE_QEMU_AARCH64)
  set(BCFORGE_QEMU_AARCH64 qemu-aarch64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${BCFORGE_QEMU_AARCH64} -L ${BCFORGE_SYSROOT})
