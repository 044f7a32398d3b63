"""Cross-check of bcforge's DDS files and decoders against Pillow, an independent decoder.

Usage: pillow_check.py BCFORGE_COMMAND... WORK_DIR, the command being the binary, after its
emulator for a cross build (wine-run.sh ... bcforge.exe). Exit 77 (skipped) when Pillow is missing.
- Files the tool writes (BC1, BC3, BC4 of each channel, BC5, BC7, sRGB BC7 with mipmaps; odd sizes, alpha or
  not) decode in Pillow to the same texels as 'bcforge decompress': BC7 byte for byte, BC1, BC3, BC4
  and BC5 within 1 per channel (the formats leave the rounding of interpolated colours open).
  A copy of each BC3 and BC4 file with one endpoint changed in every block must fail that
  comparison, so it is known to bite.
- Random blocks of every BC7 mode, in a DX10 file: byte-identical. Random BC1 blocks (both
  palette modes), BC3 blocks (colour endpoints in either order: always four colours) and BC4
  blocks (both modes): within 1, BC1's alpha exact.
"""
import os
import random
import struct
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    print("SKIPPED: Pillow (python3-pil) is not installed for", sys.executable)
    sys.exit(77)

TOOL, WORK = sys.argv[1:-1], sys.argv[-1]
os.makedirs(WORK, exist_ok=True)
failures = []


def run(*args):
    result = subprocess.run([*TOOL, *args], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"bcforge {' '.join(args)} failed ({result.returncode}): {result.stderr}")


def pixels(image, mode):
    return image.convert(mode).tobytes()


def compare(name, ours, theirs, channels, step, tolerance, found=None):
    """ours, theirs: bytes with `step` bytes per texel; compares the listed channel offsets."""
    found = failures if found is None else found
    if len(ours) != len(theirs):
        found.append(f"{name}: {len(ours)} bytes against {len(theirs)}")
        return
    worst, where = 0, None
    for i in range(0, len(ours), step):
        for c in channels:
            d = abs(ours[i + c] - theirs[i + c])
            if d > worst:
                worst, where = d, (i // step, c)
    if worst > tolerance:
        found.append(f"{name}: difference {worst} at texel {where[0]} channel {where[1]} (allowed {tolerance})")
    print(f"{name}: largest difference {worst}")


def dds_file(path, width, height, fourcc, dxgi, blocks, alpha_mode=1):
    linear = len(blocks)
    header = struct.pack("<4sIIIIIII44xII4sI16xIIIII", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000,
                         height, width, linear, 0, 1, 32, 0x4, fourcc, 0, 0x1000, 0, 0, 0, 0)
    if fourcc == b"DX10":
        header += struct.pack("<IIIII", dxgi, 3, 0, 1, alpha_mode)
    with open(path, "wb") as f:
        f.write(header + blocks)


# ---- files written by the tool --------------------------------------------------------------
rng = random.Random(1234)
sources = []
for (w, h, alpha) in [(64, 48, False), (13, 9, True), (5, 3, False), (1, 1, True), (40, 36, True)]:
    img = Image.new("RGBA" if alpha else "RGB", (w, h))
    data = []
    for y in range(h):
        for x in range(w):
            smooth = [(x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), ((x + y) * 97) % 256]
            texel = [min(255, max(0, v + rng.randint(-20, 20))) for v in smooth]
            if alpha:
                texel.append(rng.choice([0, 255, rng.randint(0, 255)]))
            data.append(tuple(texel))
    img.putdata(data)
    path = os.path.join(WORK, f"src_{w}x{h}.png")
    img.save(path)
    sources.append((path, alpha))

def broken_copy(dds, block_bytes, endpoint_at):
    """A copy of a one-level DDS file with an endpoint byte of every block changed."""
    data = bytearray(open(dds, "rb").read())
    for at in range(128 + endpoint_at, len(data), block_bytes):
        data[at] ^= 0x5A
    broken = dds.replace(".dds", "_broken.dds")
    with open(broken, "wb") as f:
        f.write(data)
    return broken


caught = 0
for path, alpha in sources:
    for fmt, flags in [("bc1", []), ("bc3", []), ("bc4", []), ("bc4_a", ["--channel", "a"]), ("bc5", []),
                       ("bc7", [])]:
        dds = path.replace(".png", f"_{fmt}.dds")
        out = path.replace(".png", f"_{fmt}_ours.png")
        run("compress", path, "-f", fmt[:3], *flags, "-o", dds, "--quiet")
        run("decompress", dds, "-o", out)
        theirs = Image.open(dds)
        theirs.load()
        ours = Image.open(out)
        name = f"{os.path.basename(dds)}"
        if fmt.startswith("bc4") or fmt == "bc3":
            mode, channels = ("L", (0,)) if fmt.startswith("bc4") else ("RGBA", (0, 1, 2, 3))
            step = len(mode)
            compare(name, pixels(ours, mode), pixels(theirs, mode), channels, step, 1)
            # The negative control: BC4's first endpoint, BC3's colour endpoint, changed.
            broken = Image.open(broken_copy(dds, 8 if fmt.startswith("bc4") else 16, 0 if fmt != "bc3" else 9))
            broken.load()
            missed = []
            compare(name + " (broken copy)", pixels(ours, mode), pixels(broken, mode), channels, step, 1, missed)
            if missed:
                caught += 1
            elif len(pixels(ours, mode)) > 16 * step:  # a 1x1 image may not show it
                failures.append(f"{name}: a broken copy passes the comparison")
        elif fmt == "bc7":
            # Opaque files: the tool reports alpha 255, Pillow the stored value; colour must match.
            compare(name, pixels(ours, "RGBA"), pixels(theirs, "RGBA"), (0, 1, 2, 3) if alpha else (0, 1, 2), 4, 0)
        elif fmt == "bc1":
            compare(name, pixels(ours, "RGBA"), pixels(theirs, "RGBA"), (0, 1, 2), 4, 1)
            compare(name + " alpha", pixels(ours, "RGBA"), pixels(theirs, "RGBA"), (3,), 4, 0)
        else:
            compare(name, pixels(ours, "RGB"), pixels(theirs, "RGB"), (0, 1), 3, 1)

# sRGB BC7 (DXGI 99) with mipmaps: Pillow reads the full-size level of the tagged file. (Debian
# 12's Pillow does not read BC1's sRGB format, 72.)
for path, alpha in sources:
    dds = path.replace(".png", "_bc7_srgb.dds")
    out = path.replace(".png", "_bc7_srgb_ours.png")
    run("compress", path, "-f", "bc7", "--srgb", "--mipmaps", "-o", dds, "--quiet")
    run("decompress", dds, "-o", out)
    theirs = Image.open(dds)
    theirs.load()
    compare(os.path.basename(dds), pixels(Image.open(out), "RGBA"), pixels(theirs, "RGBA"),
            (0, 1, 2, 3) if alpha else (0, 1, 2), 4, 0)

# ---- random blocks of every mode ------------------------------------------------------------
def random_blocks(count, block_bytes, prefix=None):
    out = bytearray()
    for _ in range(count):
        value = rng.getrandbits(8 * block_bytes)
        if prefix is not None:
            value = (value & ~((1 << (prefix + 1)) - 1)) | (1 << prefix)  # mode m: m zeros, then a one
        out += value.to_bytes(block_bytes, "little")
    return bytes(out)


BLOCKS_PER_MODE = 512  # 8 block rows of 64
for mode in range(8):
    blocks = random_blocks(BLOCKS_PER_MODE, 16, mode)
    path = os.path.join(WORK, f"bc7_mode{mode}.dds")
    dds_file(path, 256, 32, b"DX10", 98, blocks)
    out = path.replace(".dds", "_ours.png")
    run("decompress", path, "-o", out)
    theirs = Image.open(path)
    theirs.load()
    compare(f"BC7 mode {mode}, {BLOCKS_PER_MODE} random blocks", pixels(Image.open(out), "RGBA"),
            pixels(theirs, "RGBA"), (0, 1, 2, 3), 4, 0)

if caught == 0:
    failures.append("no broken BC3 or BC4 copy was caught")
for name, fourcc, block_bytes, mode, channels in [("BC1", b"DXT1", 8, "RGBA", (0, 1, 2)),
                                                  ("BC3", b"DXT5", 16, "RGBA", (0, 1, 2, 3)),
                                                  ("BC4", b"ATI1", 8, "L", (0,))]:
    blocks = bytearray(random_blocks(1024, block_bytes))
    if name in ("BC1", "BC3"):  # BC1: half the blocks in each palette mode; BC3: both endpoint orders
        first = 0 if name == "BC1" else 8
        for i in range(first, len(blocks), 2 * block_bytes):
            c0, c1 = blocks[i] | blocks[i + 1] << 8, blocks[i + 2] | blocks[i + 3] << 8
            if c0 <= c1:
                blocks[i:i + 4] = bytes([blocks[i + 2], blocks[i + 3], blocks[i], blocks[i + 1]])
    path = os.path.join(WORK, f"{name.lower()}_random.dds")
    dds_file(path, 256, 64, fourcc, 0, bytes(blocks))
    out = path.replace(".dds", "_ours.png")
    run("decompress", path, "-o", out)
    theirs = Image.open(path)
    theirs.load()
    step = 4 if mode == "RGBA" else 1
    compare(f"{name}, 1024 random blocks", pixels(Image.open(out), mode), pixels(theirs, mode), channels, step, 1)
    if name == "BC1":
        compare("BC1 alpha, 1024 random blocks", pixels(Image.open(out), mode), pixels(theirs, mode), (3,), 4, 0)

if failures:
    print("FAILED:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("all equal to Pillow")
