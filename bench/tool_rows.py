#!/usr/bin/env python3
"""The tool as users run it, timed as whole processes: a batch of the corpus as files and one
large image, on a quiet machine and with half the cores kept busy by other processes, each with
the default settings next to --threads 1 and --jobs 1.

Writes a markdown table (appended to --markdown) and the same figures under "tool_rows" in
--json (added to the file bcforge_bench wrote). Run by bench/run after bcforge_bench.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def start_busy_loops(count):
    """count processes that only spin, as other users' work on a shared machine would."""
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]


def stop(processes):
    for p in processes:
        p.send_signal(signal.SIGKILL)
    for p in processes:
        p.wait()


def time_run(command, repetitions):
    """Median and best wall seconds of the command, each run a fresh process, and the median of
    the seconds its --json summary reports inside the library's calls."""
    seconds, encode = [], []
    for _ in range(repetitions):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        seconds.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise SystemExit(f"tool_rows: {' '.join(command)} failed ({done.returncode}): {done.stderr.strip()}")
        encode.append(json.loads(done.stdout)["summary"]["encode_seconds"])
    return statistics.median(seconds), min(seconds), statistics.median(encode)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the bcforge binary")
    parser.add_argument("--corpus", required=True, help="folder of the corpus PNG files")
    parser.add_argument("--copies", type=int, default=4, help="copies of each corpus image in the batch")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--json", help="results file to add the rows to")
    parser.add_argument("--markdown", help="results file to append the table to")
    parser.add_argument("--quick", action="store_true", help="one copy, one repetition: a check that it runs")
    args = parser.parse_args()
    if args.quick:
        args.copies, args.repetitions = 1, 1

    cores = len(os.sched_getaffinity(0))
    images = sorted(os.path.join(args.corpus, n) for n in os.listdir(args.corpus) if n.endswith(".png"))
    if not images:
        raise SystemExit(f"tool_rows: no PNG files in {args.corpus}")
    largest = max(images, key=lambda p: png_size(p)[0] * png_size(p)[1])
    work = tempfile.mkdtemp(prefix="bcforge-tool-rows-")
    try:
        batch = []
        for copy in range(args.copies):
            for image in images:
                name = os.path.join(work, f"{copy}_{os.path.basename(image)}")
                shutil.copyfile(image, name)
                batch.append(name)
        batch_texels = sum(w * h for w, h in map(png_size, batch))
        lw, lh = png_size(largest)
        out = os.path.join(work, "out")

        scenarios = [
            ("batch", f"corpus as {len(batch)} files, BC7 with mipmaps", batch, ["-f", "bc7", "--mipmaps"],
             batch_texels, [[], ["--threads", "1"], ["--jobs", "1"]]),
            ("one image", f"{os.path.basename(largest)} {lw}x{lh}, BC1", [largest], ["-f", "bc1"], lw * lh,
             [[], ["--threads", "1"]]),
        ]
        rows = []
        for busy in (0, cores // 2):
            loops = start_busy_loops(busy)
            try:
                time.sleep(0.2 if busy else 0)
                for kind, what, inputs, flags, texels, variants in scenarios:
                    for variant in variants:
                        command = [args.tool, "compress", *inputs, *flags, "--out-dir", out, "-q", "--json",
                                   *variant]
                        median, best, encode = time_run(command, args.repetitions)
                        rows.append({"run": kind, "content": what, "busy_loops": busy,
                                     "settings": " ".join(variant) or "default", "files": len(inputs),
                                     "texels": texels, "median_seconds": median, "best_seconds": best,
                                     "mpix_per_second": texels / median / 1e6,
                                     "encode_seconds": encode})
            finally:
                stop(loops)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for row in rows:  # each against the default of its own run and machine
        default = next(r for r in rows if r["run"] == row["run"] and r["busy_loops"] == row["busy_loops"]
                       and r["settings"] == "default")
        row["default_speedup"] = row["median_seconds"] / default["median_seconds"]

    lines = ["", f"The tool as a user runs it: whole processes (read, decode, mipmaps, encode, write), "
             f"median of {args.repetitions} runs, on {cores} cores; the busy rows with {cores // 2} other "
             "processes spinning. MPix/s counts the full-size texels; \"in the library\" is the one image's "
             "encode alone (the tool's --json encode_seconds). \"default vs this\": how many times "
             "faster the default settings run the whole process than the row's.", "",
             "| run | content | machine | settings | seconds | MPix/s | in the library MPix/s | default vs this |",
             "|---|---|---|---|---:|---:|---:|---:|"]
    for r in rows:
        machine = f"busy ({r['busy_loops']} loops)" if r["busy_loops"] else "quiet"
        library = f"{r['texels'] / r['encode_seconds'] / 1e6:.0f}" if r["files"] == 1 and r["encode_seconds"] > 0 else "-"
        lines.append(f"| {r['run']} | {r['content']} | {machine} | {r['settings']} | {r['median_seconds']:.3f} | "
                     f"{r['mpix_per_second']:.1f} | {library} | {r['default_speedup']:.2f}x |")
    table = "\n".join(lines) + "\n"
    sys.stdout.write(table)
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write(table)
    if args.json:
        doc = {}
        if os.path.exists(args.json):
            with open(args.json) as f:
                doc = json.load(f)
        doc["tool_rows"] = rows
        with open(args.json, "w") as f:
            json.dump(doc, f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
