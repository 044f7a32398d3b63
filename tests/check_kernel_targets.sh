#!/bin/sh
# Usage: check_kernel_targets.sh NM CXX SRC_DIR WORK_DIR SOURCE...
# Each kernel source holds code only for its own processor family, decided by the compiler's
# target: compiled for this build's target as one architecture of a multi-architecture build
# would compile it (plain flags, and the build saying that x86 and SIMD128 kernel sources are
# built), each SOURCE of the other families must define no symbol at all.
nm=$1 cxx=$2 src=$3 work=$4
shift 4
status=0
mkdir -p "$work"
for source in "$@"; do
  obj="$work/$(basename "$source").o"
  if ! "$cxx" -std=c++17 -O1 -DBCFORGE_X86_KERNEL_SOURCES -DBCFORGE_SIMD128_KERNEL_SOURCES -I"$src" -c "$src/$source" -o "$obj"; then
    echo "FAIL: $source does not compile for this target"
    status=1
    continue
  fi
  defined=$("$nm" --defined-only "$obj" | awk '$2 ~ /^[TtDdBbRrWV]$/ { print $3 }')
  if [ -n "$defined" ]; then
    echo "FAIL: $source defines symbols for this target:" $defined
    status=1
  else
    echo "ok: $source is empty for this target"
  fi
done
exit "$status"
