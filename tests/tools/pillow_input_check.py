"""Cross-check of the tool's JPEG and TGA readers (and PNG, through the same entry) against Pillow.

Usage: pillow_input_check.py INPUT_TOOL... WORK_DIR, INPUT_TOOL being image_input_tool after
its emulator for a cross build. Exit 77 (skipped) when Pillow is missing.

Every file of a table of generated inputs decodes, through the tool's own loader, to exactly the
RGBA texels Pillow gives for it (Image.convert("RGBA")), with alpha reported where Pillow's mode has
it. Pillow writes the plain kinds; the rest are written here (TGA) or by libjpeg through
image_input_tool (JPEG sampling factors, colour spaces and codings Pillow cannot write). Where
Debian 12's Pillow cannot read a valid file, the reference is its decode of a twin that means
the same texels: the same bytes with depth 16 for 15-bit colour (Pillow refuses 15), the run-length
file stored raw for runs across rows (Pillow 9.4 refuses repeat packets that cross a row),
the file without its colour map for true colour with one (Pillow rejects it), 24-bit entries for a
32-bit colour map with its alpha taken from the entries. A last table of damaged files must be
refused with the message given.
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
rng = random.Random(2024)
failures = []


def path(name):
    return os.path.join(WORK, name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)
    return name


def run(*args):
    result = subprocess.run([*TOOL, *args], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"image_input_tool {' '.join(args[:2])} failed ({result.returncode}): {result.stderr}")


# ---- source texels ---------------------------------------------------------------------------
SIZES = [(1, 1), (5, 3), (37, 23), (64, 48), (130, 3)]


def texels(w, h, channels, seed):
    """Smooth ramps with noise, flat runs (for run-length packets) and a few extremes."""
    r = random.Random(seed)
    out = bytearray()
    for y in range(h):
        for x in range(w):
            flat = (x // 7 + y // 5) % 3 == 0
            for c in range(channels):
                if flat:
                    v = (60 * c + 40 * (y // 5)) % 256
                else:
                    v = ((x * 255) // max(1, w - 1) * (c + 1) + (y * 255) // max(1, h - 1) * (3 - c)) // 3
                    v = min(255, max(0, v + r.randint(-25, 25)))
                if r.random() < 0.02:
                    v = r.choice([0, 255])
                out.append(v)
    return bytes(out)


def pillow_image(mode, w, h, seed):
    channels = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4, "CMYK": 4}[mode]
    return Image.frombytes(mode, (w, h), texels(w, h, channels, seed))


# ---- TGA files written here -------------------------------------------------------------------
def tga_header(image_type, w, h, bits, descriptor, map_first=0, map_length=0, map_bits=0, id_bytes=b""):
    return struct.pack("<BBBHHBHHHHBB", len(id_bytes), 1 if map_length else 0, image_type, map_first, map_length,
                       map_bits, 0, 0, w, h, bits, descriptor) + id_bytes


def rle_packets(pixels, across_rows, width, max_run=128):
    """Run-length packets of pixels (a list of byte strings) in file order: a repeat packet for two
    or more equal texels, else raw packets; packets stop at the end of each row unless across_rows."""
    out = bytearray()
    rows = [pixels] if across_rows else [pixels[i:i + width] for i in range(0, len(pixels), width)]
    for row in rows:
        i = 0
        while i < len(row):
            run = 1
            while i + run < len(row) and run < max_run and row[i + run] == row[i]:
                run += 1
            if run >= 2:
                out += bytes([0x80 | (run - 1)]) + row[i]
                i += run
                continue
            j = i + 1
            while j < len(row) and j - i < max_run and not (j + 1 < len(row) and row[j] == row[j + 1]):
                j += 1
            out += bytes([j - i - 1]) + b"".join(row[i:j])
            i = j
    return bytes(out)


def edge_runs(pixels, w, h):
    """The first and last three texels of every row made equal, so that runs cross every row
    boundary in any origin; rows over 128 wide also get one whole row equal (packets of 128)."""
    pixels = list(pixels)
    same = pixels[0]
    for y in range(h):
        for x in list(range(min(3, w))) + list(range(max(0, w - 3), w)):
            pixels[y * w + x] = same
    if w > 128 and h > 1:
        pixels[w:2 * w] = [pixels[w + 5]] * w
    return pixels


def file_order(rows_top_first, descriptor):
    """Texel rows as stored: bottom row first unless bit 5, right to left where bit 4."""
    rows = rows_top_first if descriptor & 0x20 else rows_top_first[::-1]
    return [px for row in rows for px in (row[::-1] if descriptor & 0x10 else row)]


def tga_file(image_type, w, h, bits, descriptor, pixels_top_first, colour_map=b"", map_bits=0, map_first=0,
             id_bytes=b"", across_rows=False, tail=b""):
    rows = [pixels_top_first[y * w:(y + 1) * w] for y in range(h)]
    stored = file_order(rows, descriptor)
    body = rle_packets(stored, across_rows, w) if image_type & 8 else b"".join(stored)
    map_length = len(colour_map) // ((map_bits + 7) // 8) if map_bits else 0
    return tga_header(image_type, w, h, bits, descriptor, map_first, map_length, map_bits, id_bytes) + colour_map + body + tail


def split(data, n):
    return [data[i:i + n] for i in range(0, len(data), n)]


def bgr555(r, g, b, top):
    v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) | (0x8000 if top else 0)
    return struct.pack("<H", v)


# ---- the table -------------------------------------------------------------------------------
# (file name, reference: a file name Pillow decodes, alpha override (bytes of alpha per texel) or None)
cases = []


def case(name, reference=None, alpha=None):
    cases.append((name, reference or name, alpha))


# PNG goes through the same entry (a smoke check of the sniffing; the PNG reader has its own tests).
for mode in ("L", "LA", "RGB", "RGBA"):
    pillow_image(mode, 37, 23, 1).save(path(f"png_{mode}.png"))
    case(f"png_{mode}.png")
pillow_image("RGB", 16, 16, 2).convert("P", palette=Image.ADAPTIVE, colors=13).save(path("png_P.png"))
case("png_P.png")

# TGA written by Pillow: grey, grey + alpha, palette (24-bit map), RGB, RGBA; raw and run-length;
# bottom-left and top-left origin.
seed = 10
for w, h in SIZES:
    for mode in ("L", "LA", "P", "RGB", "RGBA"):
        img = pillow_image("RGB", w, h, seed).convert("P", palette=Image.ADAPTIVE, colors=29) if mode == "P" \
            else pillow_image(mode, w, h, seed)
        seed += 1
        for rle in (False, True):
            for orientation in (-1, 1):
                name = f"pil_{mode}_{w}x{h}_{'rle' if rle else 'raw'}_{'top' if orientation > 0 else 'bottom'}.tga"
                img.save(path(name), rle=rle, orientation=orientation)
                case(name)

# TGA of the kinds Pillow does not write.
for w, h in [(5, 3), (37, 23), (130, 3)]:
    rgb = edge_runs(split(texels(w, h, 3, seed), 3), w, h)
    seed += 1
    tops = [rng.random() < 0.5 for _ in rgb]
    px16 = [bgr555(p[0], p[1], p[2], t) for p, t in zip(rgb, tops)]
    for descriptor in (0x00, 0x20, 0x10, 0x30, 0x21):  # the four origins; one attribute bit declared
        for image_type in (2, 10):
            kind = f"{w}x{h}_{'rle' if image_type & 8 else 'raw'}_d{descriptor:02x}"
            for across in ((False, True) if image_type & 8 else (False,)):
                suffix = "_across" if across else ""
                sixteen = write(f"own_16_{kind}{suffix}.tga", tga_file(image_type, w, h, 16, descriptor, px16,
                                                                        across_rows=across))
                fifteen = write(f"own_15_{kind}{suffix}.tga", tga_file(image_type, w, h, 15, descriptor, px16,
                                                                        across_rows=across))
                twin = write(f"twin_16_{kind}.tga", tga_file(2, w, h, 16, descriptor, px16))
                case(sixteen, twin if across else None)
                case(fifteen, twin)
    # 24- and 32-bit true colour: packets across rows, attribute bits 0 or 8 for 32-bit (Pillow
    # takes the fourth byte as alpha either way), an image ID and a colour map to skip.
    rgba = edge_runs(split(texels(w, h, 4, seed), 4), w, h)
    seed += 1
    px24 = [bytes([p[2], p[1], p[0]]) for p in rgba]
    px32 = [bytes([p[2], p[1], p[0], p[3]]) for p in rgba]
    for descriptor in (0x00, 0x20, 0x30):
        base = f"{w}x{h}_d{descriptor:02x}"
        twin24 = write(f"twin_24_{base}.tga", tga_file(2, w, h, 24, descriptor, px24))
        case(write(f"own_24_{base}_across.tga", tga_file(10, w, h, 24, descriptor, px24, across_rows=True)), twin24)
        case(write(f"own_24_{base}_id_map.tga", tga_file(2, w, h, 24, descriptor, px24, colour_map=bytes(range(30)),
                                                          map_bits=24, id_bytes=b"bcforge")), twin24)
        for attribute_bits in (0, 8):
            d = descriptor | attribute_bits
            raw = write(f"own_32_{base}_a{attribute_bits}.tga", tga_file(2, w, h, 32, d, px32))
            case(raw)
            case(write(f"own_32_{base}_a{attribute_bits}_across.tga",
                       tga_file(10, w, h, 32, d, px32, across_rows=True)), raw)
    # Colour-mapped: 8-bit indices into maps of 15-, 16-, 24- and 32-bit entries whose first
    # entry is not 0; grey with runs across rows.
    first, count = 5, 40
    indices = edge_runs([bytes([first + rng.randrange(count) if rng.random() < 0.8 else first + 3])
                         for _ in range(w * h)], w, h)
    entries = [split(texels(count, 1, 4, seed), 4)][0]
    seed += 1
    map16 = b"".join(bgr555(e[0], e[1], e[2], rng.random() < 0.5) for e in entries)
    map24 = b"".join(bytes([e[2], e[1], e[0]]) for e in entries)
    map32 = b"".join(bytes([e[2], e[1], e[0], e[3]]) for e in entries)
    alphas = bytes(entries[i[0] - first][3] for i in indices)
    for image_type in (1, 9):
        for descriptor in (0x00, 0x20):
            kind = f"{w}x{h}_{'rle' if image_type & 8 else 'raw'}_d{descriptor:02x}"
            twin16 = write(f"twin_map16_{kind}.tga", tga_file(1, w, h, 8, descriptor, indices, map16, 16, first))
            twin24 = write(f"twin_map24_{kind}.tga", tga_file(1, w, h, 8, descriptor, indices, map24, 24, first))
            across = bool(image_type & 8)
            case(write(f"own_map16_{kind}.tga", tga_file(image_type, w, h, 8, descriptor, indices, map16, 16, first,
                                                          across_rows=across)), twin16 if across else None)
            case(write(f"own_map15_{kind}.tga", tga_file(image_type, w, h, 8, descriptor, indices, map16, 15, first,
                                                          across_rows=across)), twin16)
            case(write(f"own_map24_{kind}.tga", tga_file(image_type, w, h, 8, descriptor, indices, map24, 24, first,
                                                          across_rows=across)), twin24 if across else None)
            case(write(f"own_map32_{kind}.tga", tga_file(image_type, w, h, 8, descriptor, indices, map32, 32, first,
                                                          across_rows=across)), twin24, alphas)
    grey = edge_runs(split(texels(w, h, 1, seed), 1), w, h)
    seed += 1
    twin = write(f"twin_grey_{w}x{h}.tga", tga_file(3, w, h, 8, 0x20, grey))
    case(write(f"own_grey_{w}x{h}_across.tga", tga_file(11, w, h, 8, 0x20, grey, across_rows=True)), twin)
    # The last packet runs past the last texel: a repeat packet, a raw packet with its extra
    # texels, a raw packet whose extra texels the file no longer holds.
    head = tga_header(11, w, h, 8, 0x20) + rle_packets(grey[:-1], True, w)
    case(write(f"own_grey_{w}x{h}_repeat_past_end.tga", head + bytes([0x85]) + grey[-1]), twin)
    case(write(f"own_grey_{w}x{h}_raw_past_end.tga", head + bytes([0x03]) + grey[-1] + b"\x01\x02\x03"), twin)
    case(write(f"own_grey_{w}x{h}_raw_past_file.tga", head + bytes([0x03]) + grey[-1]), twin)

# JPEG written by Pillow: grey, colour at each of Pillow's subsamplings, progressive, optimised
# codes, CMYK (Adobe's inverted convention); odd sizes.
for w, h in SIZES + [(67, 45), (17, 200)]:
    for mode in ("L", "RGB", "CMYK"):
        img = pillow_image(mode, w, h, seed)
        seed += 1
        for subsampling in ((0, 1, 2) if mode == "RGB" else (0,)):
            for options in ({}, {"progressive": True}, {"optimize": True, "quality": 60}):
                tag = "_".join(f"{k}{v}" for k, v in options.items() if k != "progressive")
                name = f"pil_{mode}_{w}x{h}_s{subsampling}{'_prog' if 'progressive' in options else ''}{tag}.jpg"
                img.save(path(name), subsampling=subsampling, **options)
                case(name)

# JPEG written by libjpeg: sampling factors Pillow does not write (4:4:0, 4:1:1, 4:1:0, 3x1,
# chroma finer than luma), RGB stored without a transform, YCCK and CMYK, arithmetic coding,
# restart markers, grey progressive.
JPEG_JOBS = [
    ("ycc", "1x2,1x1,1x1", ""), ("ycc", "4x1,1x1,1x1", ""), ("ycc", "4x2,1x1,1x1", "progressive"),
    ("ycc", "3x1,1x1,1x1", ""), ("ycc", "1x1,2x2,1x1", ""), ("ycc", "2x2,1x1,1x1", "arithmetic"),
    ("ycc", "2x1,1x1,1x1", "arithmetic progressive"), ("ycc", "2x2,1x1,1x1", "restart=1"),
    ("ycc", "1x1,1x1,1x1", "quality=100"), ("rgb", "1x1,1x1,1x1", ""), ("rgb", "2x2,1x1,1x1", "progressive"),
    ("grey", "1x1", "progressive"), ("grey", "1x1", "arithmetic restart=2"),
    ("cmyk", "1x1,1x1,1x1,1x1", ""), ("ycck", "1x1,1x1,1x1,1x1", ""), ("ycck", "2x2,1x1,1x1,2x2", "progressive"),
]
lines = []
for w, h in [(5, 3), (37, 23), (67, 45)]:
    for space, sampling, options in JPEG_JOBS:
        components = {"grey": 1, "ycc": 3, "rgb": 3, "cmyk": 4, "ycck": 4}[space]
        raw = write(f"raw_{w}x{h}_{components}.bin", texels(w, h, components, seed + components))
        name = f"lib_{space}_{sampling.replace(',', '-')}_{options.replace(' ', '_').replace('=', '')}_{w}x{h}.jpg"
        lines.append(f"{path(name)} {path(raw)} {w} {h} {components} {space} {sampling} {options}")
        case(name)
    seed += 10
write("jpeg_jobs.txt", "\n".join(lines).encode() + b"\n")
run("jpeg", path("jpeg_jobs.txt"))

# Damaged files: (name, bytes, part of the message)
good_tga = open(path("pil_RGB_37x23_rle_bottom.tga"), "rb").read()
good_raw_tga = open(path("pil_RGB_37x23_raw_top.tga"), "rb").read()
good_jpg = open(path("pil_RGB_67x45_s2.jpg"), "rb").read()
good_prog = open(path("pil_RGB_67x45_s2_prog.jpg"), "rb").read()
bad_index = bytearray(open(path("own_map24_5x3_raw_d20.tga"), "rb").read())
bad_index[-1] = 200
refusals = [
    ("cut_rle.tga", good_tga[:len(good_tga) // 2], "truncated TGA data"),
    ("cut_raw.tga", good_raw_tga[:len(good_raw_tga) - 30], "truncated TGA data"),
    ("bad_index.tga", bytes(bad_index), "colour index 200 outside the colour map"),
    ("depth_24_grey.tga", tga_header(3, 2, 2, 24, 0x20) + bytes(12), "unsupported TGA: 24-bit grey"),
    ("cut.jpg", good_jpg[:len(good_jpg) // 2], "truncated JPEG data"),
    ("cut_prog.jpg", good_prog[:len(good_prog) * 3 // 4], "truncated JPEG data"),
    ("no_eoi.jpg", good_jpg[:-2], "truncated JPEG data"),  # as in Pillow, though every texel is there
    ("no_frame.jpg", b"\xFF\xD8\xFF\xD9", "corrupt JPEG"),
    ("text.txt", b"not an image\n", "not a PNG, JPEG or TGA image"),
    ("texture.dds", b"DDS " + bytes(124), "a DDS texture, not a PNG, JPEG or TGA image"),
]
for name, data, _ in refusals:
    write(name, data)

# ---- decode everything and compare -----------------------------------------------------------
names = [c[0] for c in cases] + [r[0] for r in refusals]
out_dir = path("decoded")
os.makedirs(out_dir, exist_ok=True)
for i in range(0, len(names), 50):  # Windows command lines hold 32767 characters
    run("decode", out_dir, *[path(n) for n in names[i:i + 50]])


def ours(name):
    with open(os.path.join(out_dir, name + ".out"), "rb") as f:
        data = f.read()
    head, _, texel_bytes = data.partition(b"\n")
    words = head.decode().split(" ", 1)
    if words[0] != "ok":
        return None, words[1] if len(words) > 1 else "", None
    w, h, alpha = (int(v) for v in words[1].split())
    return (w, h, bool(alpha)), None, texel_bytes


equal = 0
for name, reference, alpha_override in cases:
    got, error, data = ours(name)
    if got is None:
        failures.append(f"{name}: refused: {error}")
        continue
    theirs = Image.open(path(reference))
    theirs.load()
    want = theirs.convert("RGBA").tobytes()
    want_alpha = theirs.mode in ("RGBA", "LA", "PA") or "transparency" in theirs.info
    if alpha_override is not None:
        want = b"".join(want[i:i + 3] + bytes([alpha_override[i // 4]]) for i in range(0, len(want), 4))
        want_alpha = True
    if (got[0], got[1]) != theirs.size:
        failures.append(f"{name}: {got[0]} x {got[1]}, Pillow {theirs.size[0]} x {theirs.size[1]}")
        continue
    if got[2] != want_alpha:
        failures.append(f"{name}: alpha {got[2]}, Pillow's mode {theirs.mode} says {want_alpha}")
    elif data == want:
        equal += 1
    else:
        diffs = [i for i in range(len(want)) if i >= len(data) or data[i] != want[i]]
        i = diffs[0]
        failures.append(f"{name}: {len(diffs)} bytes differ from Pillow's decode of {reference}; first at texel "
                        f"{i // 4} channel {i % 4}: {data[i] if i < len(data) else None} against {want[i]}")

for name, _, message in refusals:
    got, error, _ = ours(name)
    if got is not None:
        failures.append(f"{name}: decoded, but should be refused with '{message}'")
    elif message not in error:
        failures.append(f"{name}: refused with '{error}', not '{message}'")

print(f"{equal} of {len(cases)} files equal to Pillow's decode ({sum(n.endswith('.tga') for n, _, _ in cases)} TGA, "
      f"{sum(n.endswith('.jpg') for n, _, _ in cases)} JPEG, {sum(n.endswith('.png') for n, _, _ in cases)} PNG), "
      f"{len(refusals)} damaged files refused")
if failures:
    print("FAILED:\n  " + "\n  ".join(failures[:60]) + (f"\n  ... {len(failures) - 60} more" if len(failures) > 60 else ""))
    sys.exit(1)
print("all equal to Pillow")
