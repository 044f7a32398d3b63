#!/usr/bin/env bash
# What a full mipmap chain's filtering costs: for each image, filter and thread count, the
# median over fresh processes of `bcforge compress --mipmaps --json`'s mip_seconds (the filter
# alone: no decoding, encoding or writing), as markdown tables on stdout. With --vs a second
# build (the one to compare with, such as main's) runs in turn with the first, A B A B ..., so
# that a machine whose load drifts slows both alike; the tables then give both and B / A.
# usage: bench/mip_filters.sh [--tool PATH] [--vs PATH] [--threads LIST] [--filters LIST]
#                             [--runs N] [IMAGE.png...]
#   defaults: the tool build/release/bin/bcforge, --threads 1,2,4,8,12, --filters kaiser,box,
#   --runs 5, the corpus beside the repository (normal maps as BC5 --normal, the rest as sRGB
#   BC7, alpha-weighted where the PNG has alpha).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tool="$root/build/release/bin/bcforge"
vs=""
threads="1,2,4,8,12"
filters="kaiser,box"
runs=5
images=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tool) tool=$2; shift ;;
    --vs) vs=$2; shift ;;
    --threads) threads=$2; shift ;;
    --filters) filters=$2; shift ;;
    --runs) runs=$2; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) images+=("$1") ;;
  esac
  shift
done
for t in "$tool" ${vs:+"$vs"}; do
  [ -x "$t" ] || { echo "mip_filters.sh: no tool at $t (build with cmake --workflow --preset build)" >&2; exit 1; }
done
if [ ${#images[@]} -eq 0 ]; then
  for f in "$root/../shared/corpus/"*.png; do [ -f "$f" ] && images+=("$f"); done
fi
[ ${#images[@]} -gt 0 ] || { echo "mip_filters.sh: no images given and no corpus found" >&2; exit 1; }

exec /usr/bin/python3 - "$tool" "$vs" "$threads" "$filters" "$runs" "${images[@]}" <<'PYTHON'
import json, os, statistics, subprocess, sys, tempfile, time

tool, vs, threads, filters, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
images = sys.argv[6:]
threads = [int(t) for t in threads.split(",")]
filters = filters.split(",")
tools = [("A", tool)] + ([("B", vs)] if vs else [])

def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])

def settings(image):
    return ["-f", "bc5", "--normal"] if os.path.basename(image).startswith("normal_") else ["-f", "bc7", "--srgb"]

work = tempfile.mkdtemp(prefix="bcforge-mip-filters-")
out = os.path.join(work, "out.dds")
def filter_seconds(binary, image, flt, t):
    command = [binary, "compress", image, *settings(image), "--mipmaps", "--mip-filter", flt,
               "--threads", str(t), "--json", "-o", out]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if done.returncode != 0:
        sys.exit(f"mip_filters.sh: {' '.join(command)} failed ({done.returncode})")
    doc = json.loads(done.stdout)
    return doc["summary"]["mip_seconds"], doc["files"][0]["size"]

start_load, started = load(), time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
rows = []  # (image, size, settings, filter, threads, {name: median seconds})
for image in images:
    for flt in filters:
        for t in threads:
            seconds = {name: [] for name, _ in tools}
            size = None
            for _ in range(runs):
                for name, binary in tools:  # in turn, run after run
                    s, size = filter_seconds(binary, image, flt, t)
                    seconds[name].append(s)
            rows.append((os.path.basename(image), f"{size['width']}x{size['height']}", " ".join(settings(image)),
                         flt, t, {name: statistics.median(v) for name, v in seconds.items()}))
os.remove(out) if os.path.exists(out) else None
os.rmdir(work)

print(f"Mip chain filtering, `--mipmaps` to 1x1; median of {runs} runs (fresh processes, "
      f"{'A and B in turn' if vs else 'one build'}), {started}, {len(os.sched_getaffinity(0))} cores, "
      f"load average {start_load} at the start and {load()} at the end.")
print()
print(f"A: {tool}" + (f"  \nB: {vs}" if vs else ""))
print()
head = "| image | size | settings | filter | threads | A (ms) |" + (" B (ms) | B / A |" if vs else "")
print(head)
print("|---|---|---|---|---:|---:|" + ("---:|---:|" if vs else ""))
for image, size, s, flt, t, med in rows:
    line = f"| {image} | {size} | {s} | {flt} | {t} | {med['A'] * 1e3:.2f} |"
    if vs:
        line += f" {med['B'] * 1e3:.2f} | {med['B'] / med['A']:.2f}x |"
    print(line)

print()
print("The whole set, each row the sum of the images' medians; \"scaling\": the 1-thread sum over this one.")
print()
print("| filter | threads | A (ms) | A scaling |" + (" B (ms) | B scaling | B / A |" if vs else ""))
print("|---|---:|---:|---:|" + ("---:|---:|---:|" if vs else ""))
for flt in filters:
    one = {name: sum(r[5][name] for r in rows if r[3] == flt and r[4] == threads[0]) for name, _ in tools}
    for t in threads:
        total = {name: sum(r[5][name] for r in rows if r[3] == flt and r[4] == t) for name, _ in tools}
        line = f"| {flt} | {t} | {total['A'] * 1e3:.1f} | {one['A'] / total['A']:.2f}x |"
        if vs:
            line += f" {total['B'] * 1e3:.1f} | {one['B'] / total['B']:.2f}x | {total['B'] / total['A']:.2f}x |"
        print(line)
PYTHON
