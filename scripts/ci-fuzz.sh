#!/usr/bin/env bash
# CI leg: build the libFuzzer targets (preset fuzz: clang-14, address and undefined
# sanitizers) and run them all at once for a bounded time, each starting from its seed corpus.
# A crash, a sanitizer report or a broken invariant fails the run and leaves the input in
# build/fuzz/run/<target>/artifacts/ (add it to fuzz/corpus/<target>/ and to a test).
#   BCFORGE_FUZZ_SECONDS   wall-clock time of the fuzzing, every target running throughout
#                          (default 150)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh clang-14 libfuzzer-14-dev libclang-rt-14-dev libomp-14-dev
cmake --preset fuzz
cmake --build --preset fuzz

seconds=${BCFORGE_FUZZ_SECONDS:-150}
run=build/fuzz/run
rm -rf "$run"
names=()
pids=()
for fuzzer in build/fuzz/bin/fuzz_*; do
  name=$(basename "$fuzzer")
  mkdir -p "$run/$name/corpus" "$run/$name/artifacts"
  # New inputs go to the scratch corpus (first), never into the seeds. One thread: the
  # targets' images are one block row, and a team would only slow each run down.
  OMP_NUM_THREADS=1 "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$run/$name/artifacts/" -print_final_stats=1 \
    "$run/$name/corpus" "fuzz/corpus/$name" >"$run/$name/log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
echo "fuzzing ${names[*]} for $seconds s"

failed=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "$name: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$run/$name/log" | grep -Eo '[0-9]+$') runs, no finding"
  else
    echo "FAIL: $name (log: $run/$name/log)"
    tail -n 40 "$run/$name/log"
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzzing found problems in: ${failed[*]}"; exit 1; }
