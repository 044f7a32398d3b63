#!/usr/bin/env bash
# CI leg: build everything with AddressSanitizer and UndefinedBehaviorSanitizer (gcc, preset
# asan) and run the whole test suite; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset asan
