#!/usr/bin/env bash
# CI leg: the AArch64 Linux library and bcforge tool, cross-built with Debian's cross compiler
# (preset aarch64, build/aarch64) and tested under qemu-aarch64: the whole suite (the tool's
# included), where every kernel, guarded, whole-image, golden and fuzz-replay test runs at the
# scalar and the NEON level, the object-code check, exports, load/unload and the installed tree.
# The random-block runs of the kernel tests are shortened under the emulator
# (tests/test_support.h). Installs the cross compiler and qemu-user if missing, and fetches the
# zlib, libpng, libzstd and libjpeg-turbo sources the tool is built with (cmake/cross_deps.cmake);
# the host's own packages stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh g++-aarch64-linux-gnu qemu-user patch
scripts/fetch-cross-sources.sh

jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4   # a shared machine

cmake --preset aarch64
cmake --build --preset aarch64 -j"$jobs"
ctest --preset aarch64 -j"$jobs"
