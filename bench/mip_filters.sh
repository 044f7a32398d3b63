#!/usr/bin/env bash
# What a full mipmap chain costs per filter, next to what encoding every level costs: for each
# image, `bcforge compress --mipmaps --json` with --mip-filter box and kaiser, the best of a few
# runs of each, as one markdown table on stdout.
# usage: bench/mip_filters.sh [--tool PATH] [--threads N] [--runs N] [IMAGE.png...]
#   default images: the corpus beside the repository (colour maps as sRGB BC7, normal maps as
#   BC5 --normal, alpha maps as sRGB BC7 with alpha); default tool build/release/bin/bcforge.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$root/build/release/bin/bcforge"
threads=1
runs=3
images=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$2; shift ;;
    --threads) threads=$2; shift ;;
    --runs) runs=$2; shift ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) images+=("$1") ;;
  esac
  shift
done
[ -x "$tool" ] || { echo "mip_filters.sh: no tool at $tool (build with cmake --workflow --preset build)" >&2; exit 1; }
if [ ${#images[@]} -eq 0 ]; then
  for f in "$root/../shared/corpus/"*.png; do [ -f "$f" ] && images+=("$f"); done
fi
[ ${#images[@]} -gt 0 ] || { echo "mip_filters.sh: no images given and no corpus found" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "| image | size | format | filter | mip chain (s) | encode, all levels (s) | chain / encode |"
echo "|---|---|---|---|---:|---:|---:|"
for image in "${images[@]}"; do
  name="$(basename "$image" .png)"
  case "$name" in
    normal_*) args=(-f bc5 --normal) ;;
    *) args=(-f bc7 --srgb) ;;
  esac
  for filter in box kaiser; do
    best_mip=""; best_encode=""; size=""
    for _ in $(seq "$runs"); do
      "$tool" compress "$image" "${args[@]}" --mipmaps --mip-filter "$filter" --threads "$threads" --json \
        -o "$work/out.dds" 2>/dev/null >"$work/report.json"
      read -r size mip encode < <(/usr/bin/python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
f = d["files"][0]["size"]
s = d["summary"]
print("%dx%d" % (f["width"], f["height"]), s["mip_seconds"], s["encode_seconds"])' "$work/report.json")
      if [ -z "$best_mip" ] || awk "BEGIN{exit !($mip < $best_mip)}"; then best_mip=$mip; fi
      if [ -z "$best_encode" ] || awk "BEGIN{exit !($encode < $best_encode)}"; then best_encode=$encode; fi
    done
    awk -v n="$name" -v s="$size" -v f="${args[1]}" -v k="$filter" -v m="$best_mip" -v e="$best_encode" \
      'BEGIN{printf "| %s | %s | %s | %s | %.4f | %.4f | %.1f |\n", n, s, f, k, m, e, (e > 0 ? m / e : 0)}'
  done
done
echo
echo "Best of $runs runs, $threads thread(s); filtering runs in float from the full-size image for every level."
