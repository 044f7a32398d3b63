#!/usr/bin/env bash
# CI leg: the Release build with clang (preset clang, build/clang) and the whole suite, the
# whole-image goldens included: a second compiler must give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh clang-14 libomp-14-dev
cmake --preset clang
cmake --build --preset clang
# Debian's libomp 14 crashes now and then while it starts a worker for one of many host
# threads that open teams at once (about 1 run in 35 of ConcurrentCallers, inside libomp's
# thread start; never with libgomp): a crashed test runs once more.
ctest --preset clang --repeat until-pass:2
