#!/usr/bin/env bash
# CI leg: the Release build with clang (preset clang, build/clang) and the whole suite, the
# whole-image goldens included: a second compiler must give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh clang-14 libomp-14-dev
cmake --workflow --preset clang
