#!/usr/bin/env python3
"""The tool as users run it, timed as whole processes, beside nvcompress -fast.

The peer rows: bcforge beside NVIDIA Texture Tools 2's `nvcompress -fast` (Debian's libnvtt-bin;
left out with a message where it is missing) on the corpus as a batch of files (colour images as
BC1, normal maps as BC5 --normal, alpha images as BC7; that nvcompress has no BC7, so BC3 stands in
for it), level 0 and the full mip chain, on all cores and pinned to one core; one large image
(2048x1600: the corpus's largest photo tiled, or --large) alone beside libpng's own decode of
it; and the start-up of a one-file run. nvcompress runs one process per file, as many at once as
there are cores (xargs -P); bcforge runs its own batch (one process per format with all of that
format's files, default jobs) and, like for like, one process per file through the same xargs. The contenders of a row group take turns, round after round
(A B A B ...), so that a load that drifts slows all alike; each row is the median over the rounds,
with CPU time (user + system) and peak RSS from wait4 of each process beside the wall time.

The settings rows: the corpus as a batch (BC7 with mipmaps) and the large image alone (BC1), each
with the default settings next to --threads 1 and --jobs 1, on a quiet machine and with half the
cores kept busy by spinning processes.

Both tables go to stdout and are appended to --markdown; the figures go under "peer_rows" and
"tool_rows" in --json (added to the file bcforge_bench wrote). bench/run runs it after
bcforge_bench; alone: bench/tool_rows.py --bcforge build/release/bin/bcforge [--runs N] [--quick],
with --vs OTHER_BCFORGE for a second build's peer rows in the same rounds (a before and after).
"""
import argparse
import contextlib
import json
import math
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each kind of corpus image as either tool compresses it.
BCFORGE_FLAGS = {"colour": ["-f", "bc1"], "normal": ["-f", "bc5", "--normal"], "alpha": ["-f", "bc7"]}
NVCOMPRESS_FLAGS = {"colour": ["-color", "-bc1"], "normal": ["-normal", "-bc5"], "alpha": ["-alpha", "-bc3"]}
FORMAT_NAMES = {"colour": "BC1", "normal": "BC5", "alpha": "BC7 (nvcompress BC3)"}



# ---- images ----

def png_header(path):
    """Width, height and whether the PNG has alpha (an alpha channel or a tRNS chunk)."""
    with open(path, "rb") as f:
        data = f.read(1 << 16)
    width, height = struct.unpack(">II", data[16:24])
    alpha = data[25] in (4, 6)
    at = 8
    while at + 8 <= len(data) and not alpha:
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind in (b"IDAT", b"IEND"):
            break
        alpha = kind == b"tRNS"
        at += 12 + length
    return width, height, alpha


def manifest_kinds(corpus):
    """file name -> colour, normal or alpha, from the corpus's MANIFEST.md table."""
    kinds = {}
    try:
        with open(os.path.join(corpus, "MANIFEST.md")) as f:
            for line in f:
                cells = [c.strip() for c in line.strip().strip("|").split("|")]
                if len(cells) > 1 and cells[0].endswith(".png") and cells[1] in BCFORGE_FLAGS:
                    kinds[cells[0]] = cells[1]
    except FileNotFoundError:
        pass
    return kinds


class Image:
    def __init__(self, path, kind):
        self.path, self.kind = path, kind
        self.width, self.height, _ = png_header(path)
        self.name = os.path.basename(path)

    @property
    def texels(self):
        return self.width * self.height

    def levels(self, full_chain):
        return max(self.width, self.height).bit_length() if full_chain else 1


def corpus_images(corpus):
    listed = manifest_kinds(corpus)
    images = []
    for name in sorted(os.listdir(corpus)):
        if not name.endswith(".png"):
            continue
        path = os.path.join(corpus, name)
        kind = listed.get(name)
        if kind is None:  # not in the manifest: normal maps by name, the rest by their alpha
            kind = "normal" if "normal" in name.lower() else "alpha" if png_header(path)[2] else "colour"
        images.append(Image(path, kind))
    if not images:
        raise SystemExit(f"tool_rows: no PNG files in {corpus}")
    return images


def png_rows(path):
    """Width, height, bytes per texel and the unfiltered rows of an 8-bit, non-interlaced PNG
    without a palette."""
    with open(path, "rb") as f:
        data = f.read()
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or interlace or channels is None:
        raise SystemExit(f"tool_rows: {path}: only 8-bit, non-interlaced PNGs without a palette can be tiled")
    idat, at = b"", 8
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    raw, stride, bpp = zlib.decompress(idat), width * channels, channels
    rows, above = [], bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - bpp] if x >= bpp else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + above[x]) & 255
            elif kind == 3:
                row[x] = (row[x] + ((left + above[x]) >> 1)) & 255
            elif kind == 4:
                up_left = above[x - bpp] if x >= bpp else 0
                p = left + above[x] - up_left
                pa, pb, pc = abs(p - left), abs(p - above[x]), abs(p - up_left)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else above[x] if pb <= pc else up_left)) & 255
        rows.append(bytes(row))
        above = row
    return width, height, channels, colour, rows


def tiled_png(source, width, height, dest):
    """dest: the PNG `source` repeated over width x height texels (the large-image rows need one
    larger than the corpus's images), written with zlib's default level and no filter."""
    src_width, src_height, channels, colour, rows = png_rows(source)
    out = bytearray()
    for y in range(height):
        row = rows[y % src_height]
        line = row * (width // src_width) + row[:(width % src_width) * channels]
        out += b"\0" + line

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    with open(dest, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(out), 6)) + chunk(b"IEND", b""))


def dds_levels(path):
    """(width, height, levels) of a DDS file's header, or None if it is not one."""
    try:
        with open(path, "rb") as f:
            head = f.read(32)
    except FileNotFoundError:
        return None
    if len(head) < 32 or head[:4] != b"DDS ":
        return None
    height, width, _, _, mips = struct.unpack("<5I", head[12:32])
    return width, height, max(mips, 1)


# ---- processes ----

@contextlib.contextmanager
def affinity(cpus):
    """Children spawned inside inherit these CPUs (as under taskset); the parent's are restored."""
    if cpus is None:
        yield
        return
    saved = os.sched_getaffinity(0)
    os.sched_setaffinity(0, cpus)
    try:
        yield
    finally:
        os.sched_setaffinity(0, saved)


class Measured:
    """Wall and CPU seconds and the largest peak RSS (KiB) of one or more processes run in turn."""

    def __init__(self):
        self.wall = self.cpu = 0.0
        self.peak_kib = 0


def run_process(measure, argv, work, cpus=None, stdin_path=os.devnull, stdout_path=os.devnull):
    """Runs argv under the measuring program (bench/measure_process.c), which forks it and times it
    with wait4; (wall, CPU seconds, peak RSS KiB). Raises with its stderr if it fails."""
    report, err_path = os.path.join(work, "report"), os.path.join(work, "stderr")
    open(report, "w").close()
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    with affinity(cpus):
        pid = os.posix_spawn(measure, [measure, report, *argv], os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    if status != 0:
        with open(err_path, errors="replace") as f:
            raise SystemExit(f"tool_rows: {' '.join(argv)} failed: {f.read().strip()[-2000:]}")
    with open(report) as f:
        wall, cpu, peak, _ = f.read().split()
    return float(wall), float(cpu), int(peak)


class Contender:
    """One way of running one tool on one piece of work: a few commands run in turn, each with
    its own standard input, and the DDS files the work must leave, each (width, height, levels)."""

    def __init__(self, key, tool, how, commands, outputs=(), expected=(), cpus=None, levels=None, peer=None,
                 floor=None):
        self.key, self.tool, self.how, self.levels = key, tool, how, levels
        self.commands, self.cpus = commands, cpus
        self.outputs, self.expected = list(outputs), list(expected)
        self.peer, self.floor = peer, floor  # keys of the nvcompress and libpng rows it is put against
        self.walls, self.cpu_seconds, self.peaks = [], [], []
        self.peak_sum_kib = None
        self.stdouts = []

    @property
    def many_processes(self):
        return self.commands[0][0][0] == "xargs"

    def run(self, measure, work, logged=False):
        """One round: the commands in turn. logged: an untimed round in which xargs runs each of its
        processes under the measuring program too, giving the sum of their peaks."""
        total = Measured()
        log = os.path.join(work, f"peaks-{self.key}")
        if logged and os.path.exists(log):
            os.remove(log)
        for argv, stdin_path in self.commands:
            if logged and argv[0] == "xargs":
                tail = argv.index("-L") + 2
                argv = argv[:tail] + [measure, log] + argv[tail:]
            out = os.path.join(work, f"stdout-{self.key}")
            wall, cpu, peak = run_process(measure, argv, work, self.cpus, stdin_path, out)
            total.wall += wall
            total.cpu += cpu
            total.peak_kib = max(total.peak_kib, peak)
            with open(out) as f:
                self.stdouts.append(f.read())
        if logged and os.path.exists(log):
            with open(log) as f:
                self.peak_sum_kib = sum(int(line.split()[2]) for line in f if line.strip())
        return total

    def record(self, measured):
        self.walls.append(measured.wall)
        self.cpu_seconds.append(measured.cpu)
        self.peaks.append(measured.peak_kib)


def check_outputs(contender):
    for path, (width, height, levels) in zip(contender.outputs, contender.expected):
        found = dds_levels(path)
        if found != (width, height, levels):
            raise SystemExit(f"tool_rows: {contender.tool} ({contender.how}) left {path} as {found} "
                             f"(width, height, levels), not a DDS of {width}x{height} with {levels} levels")


def run_interleaved(contenders, rounds, measure, work):
    """An untimed round first (the page cache, the outputs checked, the peaks' sum), then the
    rounds, every contender once in each, in turn."""
    for c in contenders:
        for path in c.outputs:
            if os.path.exists(path):
                os.remove(path)
        c.run(measure, work, logged=True)
        check_outputs(c)
        c.stdouts.clear()
    for _ in range(rounds):
        for c in contenders:
            c.record(c.run(measure, work))


# ---- the machine ----

def idlest_cpu(cpus, seconds=0.3):
    """The allowed CPU with the most idle time over a short look at /proc/stat."""
    def idle_times():
        times = {}
        with open("/proc/stat") as f:
            for line in f:
                m = re.match(r"cpu(\d+) (.*)", line)
                if m:
                    fields = [int(v) for v in m.group(2).split()]
                    times[int(m.group(1))] = fields[3] + fields[4]
        return times
    try:
        before = idle_times()
        time.sleep(seconds)
        after = idle_times()
        return max(sorted(cpus), key=lambda c: after.get(c, 0) - before.get(c, 0))
    except OSError:
        return max(cpus)


def helper_program(name, bcforge, work, packages=()):
    """One of bench's two small C programs (bench/NAME.c, built as bcforge_NAME): beside the bcforge
    binary, where bench's CMake builds it, else compiled now; None if neither can be had."""
    beside = os.path.join(os.path.dirname(os.path.abspath(bcforge)), f"bcforge_{name}")
    if os.access(beside, os.X_OK):
        return beside
    built = os.path.join(work, f"bcforge_{name}")
    try:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", *packages], capture_output=True, text=True,
                               check=True).stdout.split() if packages else []
        subprocess.run(["cc", "-O2", "-o", built, os.path.join(ROOT, "bench", f"{name}.c"), *flags],
                       capture_output=True, check=True)
        return built
    except (OSError, subprocess.CalledProcessError):
        return None


# ---- the peer rows ----

def xargs_quote(word):
    return re.sub(r"([^A-Za-z0-9_./=+,:-])", r"\\\1", word)


def write_lines(path, commands):
    """xargs -L 1's input: one command line per file."""
    with open(path, "w") as f:
        for words in commands:
            f.write(" ".join(xargs_quote(w) for w in words) + "\n")
    return path


def level_name(full):
    return "full chain" if full else "level 0"


def peer_groups(args, images, batch, cores, one_cpu, nvcompress, png_decode, work):
    """The row groups: each a list of contenders that take turns, and what the table says of them."""
    bcforge = os.path.abspath(args.bcforge)

    def out(tag, image):
        folder = os.path.join(work, tag)
        os.makedirs(folder, exist_ok=True)
        return os.path.join(folder, os.path.splitext(image.name)[0] + ".dds")

    def nvcompress_words(image, full, tag):
        return ["-fast", *NVCOMPRESS_FLAGS[image.kind], *([] if full else ["-nomips"]), image.path, out(tag, image)]

    def bcforge_words(image, full, tag, extra=()):
        return ["compress", image.path, *BCFORGE_FLAGS[image.kind], *(["--mipmaps"] if full else []),
                "-o", out(tag, image), "-q", *extra]

    def expected(files, full):
        return [(i.width, i.height, i.levels(full)) for i in files]

    # Each bcforge row once per build: the one measured, and --vs's in the same rounds.
    builds = [("bc", "bcforge", bcforge)] + ([("vs", "bcforge --vs", os.path.abspath(args.vs))] if args.vs else [])
    groups = []
    kinds = [k for k in BCFORGE_FLAGS if any(i.kind == k for i in batch)]
    for one_core in (False, True):
        cpus = {one_cpu} if one_core else None
        parallel = 1 if one_core else cores
        xargs = ["xargs", "-P", str(parallel), "-L", "1"]
        for full in (False, True):
            key = f"{'1' if one_core else 'all'}-{'full' if full else 'l0'}"
            group = []
            if nvcompress:
                lines = write_lines(os.path.join(work, f"nv-{key}.txt"),
                                    [nvcompress_words(i, full, f"nv-{key}") for i in batch])
                group.append(Contender(f"nv-{key}", "nvcompress -fast", f"a process per file, xargs -P {parallel}",
                                       [([*xargs, nvcompress], lines)], [out(f"nv-{key}", i) for i in batch],
                                       expected(batch, full), cpus))
            for build, tool, binary in builds:
                tag = f"{build}-{key}"
                own = [([binary, "compress", *(i.path for i in batch if i.kind == kind), *BCFORGE_FLAGS[kind],
                         *(["--mipmaps"] if full else []), "--out-dir", os.path.join(work, tag), "-q"], os.devnull)
                       for kind in kinds]
                group.append(Contender(tag, tool, f"its own batch: {len(own)} processes in turn, one per format, "
                                       "default -j", own, [out(tag, i) for i in batch], expected(batch, full), cpus,
                                       peer=f"nv-{key}"))
            for build, tool, binary in builds:
                tag = f"{build}x-{key}"
                lines = write_lines(os.path.join(work, f"{tag}.txt"), [bcforge_words(i, full, tag) for i in batch])
                group.append(Contender(tag, tool, f"a process per file, xargs -P {parallel}",
                                       [([*xargs, binary], lines)], [out(tag, i) for i in batch],
                                       expected(batch, full), cpus, peer=f"nv-{key}"))
            groups.append({"run": "batch", "content": f"corpus, {len(batch)} files",
                           "cores": f"1 (CPU {one_cpu})" if one_core else f"all {cores}", "levels": level_name(full),
                           "texels": sum(i.texels for i in batch), "contenders": group, "rounds": args.runs})

    large = args.large_image
    group = []
    floor = "png" if png_decode else None
    if png_decode:
        group.append(Contender("png", "libpng", "decode to RGBA alone", [([png_decode, large.path], os.devnull)],
                               levels="-"))
    for full in (False, True):
        tag = "full" if full else "l0"
        if nvcompress:
            group.append(Contender(f"nv-one-{tag}", "nvcompress -fast", "one process",
                                   [([nvcompress, *nvcompress_words(large, full, f"nv-one-{tag}")], os.devnull)],
                                   [out(f"nv-one-{tag}", large)], expected([large], full), levels=level_name(full),
                                   floor=floor))
        for build, tool, binary in builds:
            group.append(Contender(f"{build}-one-{tag}", tool, "one process, default settings",
                                   [([binary, *bcforge_words(large, full, f"{build}-one-{tag}")], os.devnull)],
                                   [out(f"{build}-one-{tag}", large)], expected([large], full),
                                   levels=level_name(full), peer=f"nv-one-{tag}", floor=floor))
    groups.append({"run": "one image", "content": f"{large.name} {large.width}x{large.height}",
                   "cores": f"all {cores}", "levels": "", "texels": large.texels, "contenders": group,
                   "rounds": args.runs})

    small = min(images, key=lambda i: (i.kind != "colour", abs(i.texels - 512 * 512), i.name))
    group = []
    if nvcompress:
        group.append(Contender("nv-start", "nvcompress -fast", "one process",
                               [([nvcompress, *nvcompress_words(small, False, "nv-start")], os.devnull)],
                               [out("nv-start", small)], expected([small], False)))
    for extra, how in (((), "one process, default settings"), (("--threads", "1"), "one process, --threads 1")):
        for build, tool, binary in builds:
            tag = f"{build}-start" + ("-t1" if extra else "")
            group.append(Contender(tag, tool, how, [([binary, *bcforge_words(small, False, tag, extra)], os.devnull)],
                                   [out(tag, small)], expected([small], False), peer="nv-start"))
    groups.append({"run": "start-up", "content": f"{small.name} {small.width}x{small.height}",
                   "cores": f"all {cores}", "levels": level_name(False), "texels": small.texels,
                   "contenders": group, "rounds": args.runs * 3})
    return groups


def peer_rows(args, images, batch, measure, work):
    cores = len(os.sched_getaffinity(0))
    one_cpu = args.cpu if args.cpu is not None else idlest_cpu(os.sched_getaffinity(0))
    nvcompress = shutil.which(args.nvcompress)
    notes = []
    if not nvcompress:
        notes.append(f"{args.nvcompress} is not installed (Debian package libnvtt-bin): the nvcompress rows "
                     "are left out.")
    png_decode = helper_program("png_decode", args.bcforge, work, ["libpng"])
    if not png_decode:
        notes.append("No libpng decode program (bench's target bcforge_png_decode, or cc and libpng-dev to "
                     "build it): its row is left out.")
    for note in notes:
        print(f"tool_rows: {note}", file=sys.stderr)

    groups = peer_groups(args, images, batch, cores, one_cpu, nvcompress, png_decode, work)
    loads = [os.getloadavg()[0]]
    rows = []
    for group in groups:
        print(f"tool_rows: {group['run']}, cores {group['cores']}, {group['levels'] or 'both chains'}", file=sys.stderr)
        run_interleaved(group["contenders"], group["rounds"], measure, work)
        loads.append(os.getloadavg()[0])
        by_key = {c.key: c for c in group["contenders"]}
        for c in group["contenders"]:
            row = {key: group[key] for key in ("run", "content", "cores", "texels")}
            row.update({"levels": c.levels or group["levels"], "tool": c.tool, "how": c.how, "runs": len(c.walls),
                        "wall_seconds": statistics.median(c.walls), "best_wall_seconds": min(c.walls),
                        "cpu_seconds": statistics.median(c.cpu_seconds), "peak_rss_kib": max(c.peaks),
                        "peak_rss_sum_kib": c.peak_sum_kib if c.many_processes else None,
                        "wall_seconds_each": c.walls})
            if c.key == "png":
                row["decode_seconds"] = statistics.median(float(s.split()[2]) for s in c.stdouts)
            twin = "vs" + c.key[2:] if c.key.startswith("bc") else None  # the same row of --vs's build
            for name, key in (("nvcompress", c.peer), ("libpng_decode", c.floor), ("vs_build", twin)):
                other = by_key.get(key)
                if other:
                    row[f"wall_vs_{name}"] = row["wall_seconds"] / statistics.median(other.walls)
                    row[f"cpu_vs_{name}"] = row["cpu_seconds"] / statistics.median(other.cpu_seconds)
            rows.append(row)
    mix = ", ".join(f"{sum(i.kind == k for i in batch)} {k} as {FORMAT_NAMES[k]}" for k in BCFORGE_FLAGS
                    if any(i.kind == k for i in batch))
    quality = batch_quality(args.bcforge, batch, {"bcforge": "bc-all-l0", "nvcompress -fast": "nv-all-l0"}, work)
    return {"quality": quality, "cores": cores, "one_core_cpu": one_cpu, "load_average_before": loads[0],
            "load_average_highest": max(loads[1:]),
            "rounds": args.runs, "batch": mix, "nvcompress": nvcompress, "vs": args.vs, "notes": notes,
            "rows": rows}


def batch_quality(bcforge, batch, folders, work):
    """PSNR of each tool's level-0 outputs of the batch against their images, per kind of image: the
    squared errors of all its files pooled (bcforge compare measures the channels the format
    stores). None where the output cannot be read (nvcompress's BC3)."""
    rows = []
    for kind in BCFORGE_FLAGS:
        files = [i for i in batch if i.kind == kind]
        if not files:
            continue
        row = {"kind": kind, "format": FORMAT_NAMES[kind], "files": len(files)}
        for tool, folder in folders.items():
            squared, count = 0.0, 0
            for image in files:
                dds = os.path.join(work, folder, os.path.splitext(image.name)[0] + ".dds")
                done = subprocess.run([bcforge, "compare", image.path, dds, "--json"], capture_output=True, text=True)
                doc = json.loads(done.stdout) if done.stdout.strip() else {}
                if done.returncode != 0 or "overall" not in doc:
                    squared = None
                    break
                psnr = doc["overall"]["psnr"]
                mse = 0.0 if psnr is None or psnr == "inf" or psnr > 1000 else 255.0 ** 2 / 10 ** (psnr / 10)
                squared += mse * image.texels
                count += image.texels
            row[tool] = None if squared is None else (float("inf") if squared == 0 else
                                                      10 * math.log10(255.0 ** 2 * count / squared))
        rows.append(row)
    return rows


def peer_table(peers):
    def mib(kib):
        return f"{kib / 1024:.1f}"

    def ratio(row, key):
        return f"{row[key]:.2f}x" if key in row else "-"

    runs, cpu = peers["rounds"], peers["one_core_cpu"]
    before, highest = peers["load_average_before"], peers["load_average_highest"]
    lines = ["", f"bcforge beside nvcompress -fast (NVIDIA Texture Tools 2): whole processes on {peers['cores']} "
             f"cores, the one-core rows pinned to CPU {cpu}; load average {before:.1f} before the rows, at most "
             f"{highest:.1f} after a group (its own processes included). The batch: {peers['batch']}. Wall and CPU "
             f"(user + system) seconds are medians over {runs} round{'s' if runs > 1 else ''} (start-up: "
             f"{runs * 3}) in which the contenders of a group take turns; peak RSS is the largest single "
             "process, for a batch of processes with the sum of their peaks in brackets. The ratios put bcforge "
             "against nvcompress on the same work (below 1: bcforge is faster) and the one image against "
             "libpng's decode of it alone.", ""]
    if peers["notes"]:
        lines += [*(f"{note}  " for note in peers["notes"]), ""]
    if peers["vs"]:
        lines += [f"bcforge --vs: {peers['vs']}, in the same rounds; \"wall / --vs\" puts the measured build "
                  "against it.", ""]
    vs = " wall / --vs |" if peers["vs"] else ""
    lines += ["| run | content | cores | levels | tool | run as | wall s | CPU s | peak RSS MiB | "
              f"wall / nvcompress | CPU / nvcompress | wall / libpng decode |{vs}",
              "|---|---|---|---|---|---|---:|---:|---:|---:|---:|---:|" + ("---:|" if vs else "")]
    for r in peers["rows"]:
        peak = mib(r["peak_rss_kib"]) + (f" ({mib(r['peak_rss_sum_kib'])})" if r["peak_rss_sum_kib"] else "")
        lines.append(f"| {r['run']} | {r['content']} | {r['cores']} | {r['levels']} | {r['tool']} | {r['how']} | "
                     f"{r['wall_seconds']:.3f} | {r['cpu_seconds']:.3f} | {peak} | {ratio(r, 'wall_vs_nvcompress')} | "
                     f"{ratio(r, 'cpu_vs_nvcompress')} | {ratio(r, 'wall_vs_libpng_decode')} |"
                     + (f" {ratio(r, 'wall_vs_vs_build')} |" if vs else ""))
    if peers.get("quality"):
        tools = [t for t in ("bcforge", "nvcompress -fast") if any(t in q for q in peers["quality"])]
        lines += ["", "Quality of the level-0 batch (all cores; the same files as above): PSNR in dB of each "
                  "tool's textures against their images, over the channels the format stores, the errors of a "
                  "kind's files pooled; \"-\" where bcforge compare cannot read the texture (BC3).", "",
                  "| images | format | files | " + " | ".join(f"{t} PSNR dB" for t in tools) + " |",
                  "|---|---|---:|" + "---:|" * len(tools)]
        for q in peers["quality"]:
            cells = ["-" if q.get(t) is None else f"{q[t]:.2f}" for t in tools]
            lines.append(f"| {q['kind']} | {q['format']} | {q['files']} | " + " | ".join(cells) + " |")
    png = next((r for r in peers["rows"] if "decode_seconds" in r), None)
    if png:
        lines += ["", f"libpng's decode inside its process (open to last row, 8-bit RGBA): "
                  f"{png['decode_seconds'] * 1e3:.1f} ms, {png['texels'] / png['decode_seconds'] / 1e6:.1f} MPix/s "
                  "on one thread."]
    return "\n".join(lines) + "\n"


# ---- the settings rows ----

def start_busy_loops(count):
    """count processes that only spin, as other users' work on a shared machine would."""
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]


def stop(processes):
    for p in processes:
        p.send_signal(signal.SIGKILL)
    for p in processes:
        p.wait()


def settings_rows(args, images, batch, measure, work):
    cores = len(os.sched_getaffinity(0))
    largest = args.large_image
    out = os.path.join(work, "settings")
    bcforge = os.path.abspath(args.bcforge)
    scenarios = [
        ("batch", f"corpus as {len(batch)} files, BC7 with mipmaps", batch, ["-f", "bc7", "--mipmaps"],
         [[], ["--threads", "1"], ["--jobs", "1"]]),
        ("one image", f"{largest.name} {largest.width}x{largest.height}, BC1", [largest], ["-f", "bc1"],
         [[], ["--threads", "1"]]),
    ]
    rows = []
    for busy in (0, cores // 2):
        loops = start_busy_loops(busy)
        try:
            time.sleep(0.2 if busy else 0)
            for kind, what, inputs, flags, variants in scenarios:
                group = [Contender(f"settings-{n}", "bcforge", " ".join(variant) or "default",
                                   [([bcforge, "compress", *(i.path for i in inputs), *flags, "--out-dir", out, "-q",
                                      "--json", *variant], os.devnull)],
                                   [os.path.join(out, os.path.splitext(i.name)[0] + ".dds") for i in inputs],
                                   [(i.width, i.height, i.levels("--mipmaps" in flags)) for i in inputs])
                         for n, variant in enumerate(variants)]
                run_interleaved(group, args.runs, measure, work)
                texels = sum(i.texels for i in inputs)
                for c in group:
                    median = statistics.median(c.walls)
                    encode = statistics.median(json.loads(s)["summary"]["encode_seconds"] for s in c.stdouts)
                    rows.append({"run": kind, "content": what, "busy_loops": busy, "settings": c.how,
                                 "files": len(inputs), "texels": texels, "median_seconds": median,
                                 "best_seconds": min(c.walls), "mpix_per_second": texels / median / 1e6,
                                 "encode_seconds": encode})
        finally:
            stop(loops)
    for row in rows:  # each against the default of its own run and machine
        default = next(r for r in rows if r["run"] == row["run"] and r["busy_loops"] == row["busy_loops"]
                       and r["settings"] == "default")
        row["default_speedup"] = row["median_seconds"] / default["median_seconds"]
    return rows


def settings_table(rows, runs):
    cores = len(os.sched_getaffinity(0))
    lines = ["", f"The tool as a user runs it: whole processes (read, decode, mipmaps, encode, write), "
             f"median of {runs} runs taken in turn, on {cores} cores; the busy rows with {cores // 2} other "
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
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bcforge", "--tool", required=True, help="the bcforge binary")
    parser.add_argument("--corpus", default=os.path.join(ROOT, "..", "shared", "corpus"),
                        help="folder of the corpus PNG files (default: ../shared/corpus beside the repository)")
    parser.add_argument("--copies", type=int, default=4, help="copies of each corpus image in the batches (default 4)")
    parser.add_argument("--runs", "--repetitions", type=int, default=9,
                        help="timed rounds of each row group, after one untimed one (default 9; start-up 3x as many)")
    parser.add_argument("--vs", metavar="BCFORGE", help="another bcforge build (such as main's) whose peer rows "
                        "join the same rounds: a before and after measured alike")
    parser.add_argument("--nvcompress", default="nvcompress", help="the peer (default: nvcompress on PATH)")
    parser.add_argument("--cpu", type=int, help="the CPU of the one-core rows (default: the idlest one allowed)")
    parser.add_argument("--only", choices=["peers", "settings"], help="one of the two tables alone")
    parser.add_argument("--json", help="results file to add the rows to")
    parser.add_argument("--markdown", help="results file to append the tables to")
    parser.add_argument("--large", metavar="PNG", help="the image of the one-image rows (default: the corpus's largest "
                        "photo tiled to 2048x1600)")
    parser.add_argument("--quick", action="store_true", help="one copy of the corpus, one round: a check that it runs")
    args = parser.parse_args()
    if args.quick:
        args.copies, args.runs = 1, 1
    if args.copies < 1 or args.runs < 1:
        parser.error("--copies and --runs must be at least 1")
    if not (os.path.isfile(args.bcforge) and os.access(args.bcforge, os.X_OK)):
        parser.error(f"--bcforge {args.bcforge} is not an executable file")
    if args.vs and not (os.path.isfile(args.vs) and os.access(args.vs, os.X_OK)):
        parser.error(f"--vs {args.vs} is not an executable file")
    if args.cpu is not None and args.cpu not in os.sched_getaffinity(0):
        parser.error(f"--cpu {args.cpu} is not one this process may run on")

    images = corpus_images(args.corpus)
    work = tempfile.mkdtemp(prefix="bcforge-tool-rows-")
    peers = settings = None
    try:
        measure = helper_program("measure_process", args.bcforge, work)
        if not measure:
            raise SystemExit("tool_rows: no bcforge_measure_process beside the bcforge binary (bench's CMake builds "
                             "it), and cc could not build it from bench/measure_process.c")
        if args.large:
            args.large_image = Image(args.large, "alpha" if png_header(args.large)[2] else "colour")
        else:
            colour = [i for i in images if i.kind == "colour"] or images
            photos = [i for i in colour if i.name.startswith("photo")] or colour
            source = max(photos, key=lambda i: (i.texels, i.name))
            tiled = os.path.join(work, "large", f"{os.path.splitext(source.name)[0]}_2048x1600.png")
            os.makedirs(os.path.dirname(tiled))
            tiled_png(source.path, 2048, 1600, tiled)
            args.large_image = Image(tiled, "colour")
        batch = []
        for copy in range(args.copies):
            for image in images:
                name = os.path.join(work, "in", f"{copy}_{re.sub(r'[^A-Za-z0-9_.-]', '_', image.name)}")
                os.makedirs(os.path.dirname(name), exist_ok=True)
                shutil.copyfile(image.path, name)
                batch.append(Image(name, image.kind))
        if args.only != "settings":
            peers = peer_rows(args, images, batch, measure, work)
        if args.only != "peers":
            settings = settings_rows(args, images, batch, measure, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    table = (peer_table(peers) if peers else "") + (settings_table(settings, args.runs) if settings else "")
    sys.stdout.write(table)
    if args.markdown:
        with open(args.markdown, "a") as f:
            f.write(table)
    if args.json:
        doc = {}
        if os.path.exists(args.json):
            with open(args.json) as f:
                doc = json.load(f)
        if peers:
            doc["peer_rows"] = peers
        if settings:
            doc["tool_rows"] = settings
        with open(args.json, "w") as f:
            json.dump(doc, f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
