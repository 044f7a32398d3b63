#!/usr/bin/env bash
# CI leg: the Windows DLL and bcforge.exe, cross-built with MinGW-w64 (preset windows,
# build/windows) and tested under Wine: the whole suite (the tool's included), the DLL's and
# the tool's exports and imports, load/unload, a consumer of the installed tree, and the .zip
# package. Installs the cross compiler, Wine and NASM (libjpeg-turbo's SIMD code) if missing,
# and fetches the zlib, libpng, libzstd and libjpeg-turbo sources the tool is built with
# (cmake/cross_deps.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh g++-mingw-w64-x86-64-posix wine wine64 patch nasm
scripts/fetch-cross-sources.sh

build=build/windows
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4   # a shared machine

cmake --preset windows
cmake --build --preset windows -j"$jobs"

# One wineserver for the whole run, in the prefix inside the build tree; the first program
# run through wine-run.sh creates both. Ending the server also ends any debugger a crash
# left behind.
export WINEPREFIX="$PWD/$build/wineprefix"
trap 'wineserver -k 2>/dev/null || true' EXIT
start=$SECONDS
cmake/wine-run.sh --prefix "$WINEPREFIX" wineboot
echo "Wine ready in $((SECONDS - start)) s: $WINEPREFIX"

ctest --preset windows -j"$jobs"
cmake --build --preset windows --target package
