#!/usr/bin/env bash
# CI leg: the images over 2 GiB and the tool's peak memory on the largest image it accepts
# (ctest label huge, preset release), when the machine has the memory. Run after the release build.
set -euo pipefail
cd "$(dirname "$0")/.."

need_gib=8
avail_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
if [ "${avail_kib:-0}" -lt $((need_gib * 1024 * 1024)) ]; then
  echo "huge images skipped: $((avail_kib / 1024 / 1024)) GiB available, $need_gib GiB needed"
  exit 0
fi
cmake --build --preset release --target bcforge_huge_tests bcforge_tool_huge_tests
ctest --preset huge
