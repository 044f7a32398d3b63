"""KTX2 files: header, Data Format Descriptor, round trips, refusals, and ktx-parse under Node as
an independent reader of every file written here."""
from __future__ import annotations

import json
import os
import struct
import subprocess
from pathlib import Path
from typing import Dict, List

import pytest

import bcforge
from bcforge import ktx2

IDENTIFIER = bytes.fromhex("ab4b5458203230bb0d0a1a0a")
# dfdTotalSize; vendor and type; version 2, block size; model, BT.709, transfer, flags; 4x4
# texels; bytes per block; per sample: offset, length - 1, channel; position; lower; upper.
DFD = {
    ("bc1", "linear"): "2c000000 00000000 02002800 80010100 03030000 08000000 00000000 00003f00 00000000 00000000 ffffffff",
    ("bc1", "srgb"): "2c000000 00000000 02002800 80010200 03030000 08000000 00000000 00003f00 00000000 00000000 ffffffff",
    ("bc5", "linear"): "3c000000 00000000 02003800 84010100 03030000 10000000 00000000 00003f00 00000000 00000000 ffffffff"
                       " 40003f01 00000000 00000000 ffffffff",
    ("bc7", "linear"): "2c000000 00000000 02002800 86010100 03030000 10000000 00000000 00007f00 00000000 00000000 ffffffff",
    ("bc7", "srgb"): "2c000000 00000000 02002800 86010200 03030000 10000000 00000000 00007f00 00000000 00000000 ffffffff",
}
VK = {("bc1", "linear"): 131, ("bc1", "srgb"): 132, ("bc5", "linear"): 141, ("bc7", "linear"): 145, ("bc7", "srgb"): 146}
CASES = [(fmt, space, size) for (fmt, space) in DFD for size in ((4, 4), (13, 9), (1, 30))]


def blocks_for(fmt: str, width: int, height: int, seed: int = 3) -> bytes:
    count = -(-width // 4) * -(-height // 4) * (8 if fmt == "bc1" else 16)
    return bytes((i * 37 + seed * 11) % 256 for i in range(count))


def zstd_levels() -> List[int]:
    try:
        import zstandard  # type: ignore[import-not-found, unused-ignore]  # noqa: F401
    except ImportError:
        return [0]
    return [0, 3]


@pytest.mark.parametrize("fmt, space, size", CASES)
def test_header_descriptor_and_level(tmp_path: Path, fmt: str, space: str, size) -> None:
    width, height = size
    data = blocks_for(fmt, width, height)
    path = tmp_path / "t.ktx2"
    bcforge.save_ktx2(path, data, width, height, fmt, colour_space=space)
    blob = path.read_bytes()
    assert blob[:12] == IDENTIFIER
    assert struct.unpack_from("<9I", blob, 12) == (VK[fmt, space], 1, width, height, 0, 0, 1, 1, 0)
    dfd_offset, dfd_length, kvd_offset, kvd_length = struct.unpack_from("<4I", blob, 48)
    assert dfd_offset == 80 + 24
    assert blob[dfd_offset : dfd_offset + dfd_length] == bytes.fromhex(DFD[fmt, space])
    assert kvd_offset == dfd_offset + dfd_length
    assert blob[kvd_offset + 4 : kvd_offset + 4 + 10] == b"KTXwriter\0"
    assert struct.unpack_from("<2Q", blob, 64) == (0, 0)
    offset, length, inflated = struct.unpack_from("<3Q", blob, 80)
    assert (length, inflated) == (len(data), len(data))
    assert offset % (8 if fmt == "bc1" else 16) == 0
    assert blob[offset:] == data
    loaded = bcforge.load_ktx2(path)
    assert loaded == (data, width, height, fmt, space)
    assert isinstance(loaded.colour_space, bcforge.ColourSpace)


@pytest.mark.parametrize("level", zstd_levels()[1:] or [pytest.param(3, marks=pytest.mark.skip("no zstandard"))])
def test_zstd_round_trip(tmp_path: Path, level: int) -> None:
    data = bytes(256) + blocks_for("bc7", 16, 16)   # half zeros, so that it shrinks
    bcforge.save_ktx2(tmp_path / "z.ktx2", data, 16, 32, "bc7", colour_space="srgb", zstd_level=level)
    blob = (tmp_path / "z.ktx2").read_bytes()
    assert struct.unpack_from("<I", blob, 44) == (2,)
    assert len(blob) < len(data)
    assert bcforge.load_ktx2(tmp_path / "z.ktx2") == (data, 16, 32, "bc7", "srgb")


def test_writer_refusals(tmp_path: Path) -> None:
    with pytest.raises(ValueError, match="sRGB"):
        bcforge.save_ktx2(tmp_path / "a.ktx2", bytes(16), 4, 4, "bc5", colour_space="srgb")
    with pytest.raises(ValueError, match="pad=True"):
        bcforge.save_ktx2(tmp_path / "b.ktx2", bytes(16), 5, 4, "bc7")
    with pytest.raises(ValueError, match="zstd_level"):
        bcforge.save_ktx2(tmp_path / "c.ktx2", bytes(16), 4, 4, "bc7", zstd_level=23)
    assert list(tmp_path.iterdir()) == []


def _patch(blob: bytes, offset: int, value: int) -> bytes:
    return blob[:offset] + struct.pack("<I", value) + blob[offset + 4 :]


@pytest.mark.parametrize(
    "name, damage, message",
    [
        ("identifier", lambda b: b"X" + b[1:], "not a KTX2 file"),
        ("vkFormat", lambda b: _patch(b, 12, 37), "vkFormat 37"),
        ("cube", lambda b: _patch(b, 36, 6), "cube maps"),
        ("scheme", lambda b: _patch(b, 44, 1), "scheme 1"),
        ("transfer", lambda b: b[:104 + 14] + b"\x02" + b[104 + 15 :], "contradicts"),
        ("length", lambda b: _patch(b, 88, 8), "holds"),
        ("outside", lambda b: _patch(b, 80, 1 << 20), "outside the file"),
        ("over_the_header", lambda b: _patch(b, 80, 0), "overlaps the header"),
        ("over_the_descriptor", lambda b: _patch(b, 80, 112), "overlaps the data format descriptor"),
        ("off_its_blocks", lambda b: _patch(b + bytes(8), 80, struct.unpack_from("<I", b, 80)[0] + 8),
         "not at a multiple of its blocks"),
    ],
)
def test_corrupt_files(name: str, damage, message: str) -> None:
    good = ktx2.ktx2_bytes(blocks_for("bc7", 8, 8), 8, 8, "bc7")
    with pytest.raises(ValueError, match=message):
        ktx2.parse_ktx2(damage(good))


def _claiming_frame(claimed: int) -> bytes:
    """A Zstandard frame of 64 zero bytes whose header claims `claimed` bytes."""
    import zstandard  # type: ignore[import-not-found, unused-ignore]

    frame = zstandard.ZstdCompressor(level=3).compress(bytes(64))
    assert frame[4] == 0x20 and frame[5] == 64   # single segment, a one-byte content size
    return frame[:4] + b"\xe0" + struct.pack("<Q", claimed) + frame[6:]   # the same with an eight-byte one


@pytest.mark.skipif(zstd_levels() == [0], reason="no zstandard")
def test_a_frame_is_checked_against_the_level_before_it_inflates() -> None:
    """64 bytes of level 0 in a frame whose header claims 1 GiB: refused before anything is made."""
    import tracemalloc

    good = ktx2.ktx2_bytes(bytes(64), 8, 8, "bc7", zstd_level=3)
    (offset,) = struct.unpack_from("<Q", good, 80)
    frame = _claiming_frame(1 << 30)
    bad = good[:offset] + frame
    bad = bad[:88] + struct.pack("<Q", len(frame)) + bad[96:]
    tracemalloc.start()
    try:
        with pytest.raises(ValueError, match="its frame claims 1073741824 bytes, 64 expected"):
            ktx2.parse_ktx2(bad)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 1 << 20


@pytest.mark.parametrize("save", ["save_ktx2", "save_dds"])
def test_only_bytes_and_uint8_are_block_data(tmp_path: Path, save: str) -> None:
    import numpy as np

    for wrong, name in ((np.zeros(4, np.float32), "float32"), (np.zeros(8, np.uint16), "uint16"),
                        (np.zeros(16, np.int8), "int8")):
        with pytest.raises(TypeError, match=f"block data must be bytes or a uint8 array, got dtype {name}"):
            getattr(bcforge, save)(tmp_path / "t.tex", wrong, 4, 4, "bc7")
    assert list(tmp_path.iterdir()) == []
    getattr(bcforge, save)(tmp_path / "t.tex", np.zeros(16, np.uint8), 4, 4, "bc7")
    getattr(bcforge, save)(tmp_path / "t.tex", bytearray(16), 4, 4, "bc7")


def test_opaque_bc7_says_its_alpha_is_one() -> None:
    blob = ktx2.ktx2_bytes(bytes(16), 4, 4, "bc7", alpha=False)
    kvd_offset, kvd_length = struct.unpack_from("<2I", blob, 56)
    kvd = blob[kvd_offset : kvd_offset + kvd_length]
    assert kvd.startswith(struct.pack("<I", 16) + b"KTXswizzle\0rgb1\0" + struct.pack("<I", len(b"KTXwriter\0bcforge ")
                                                                                  + len(bcforge.__version__) + 1))
    assert kvd_length % 4 == 0
    assert ktx2.parse_ktx2(blob) == (bytes(16), 4, 4, "bc7", "linear")
    # Only BC7 has an alpha to mark: BC1 and BC5 files stay as they are.
    for fmt, data in (("bc1", bytes(8)), ("bc5", bytes(16))):
        assert ktx2.ktx2_bytes(data, 4, 4, fmt, alpha=False) == ktx2.ktx2_bytes(data, 4, 4, fmt)


def test_every_truncation_is_refused() -> None:
    good = ktx2.ktx2_bytes(blocks_for("bc1", 8, 8), 8, 8, "bc1", colour_space="srgb")
    for n in range(len(good)):
        with pytest.raises(ValueError):
            ktx2.parse_ktx2(good[:n])


# ---- ktx-parse under Node ---------------------------------------------------------------------

READER = """
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
const [npm, ...files] = process.argv.slice(2);
const { read } = await import(pathToFileURL(createRequire(join(npm, 'package.json')).resolve('ktx-parse')).href);
const out = files.map((f) => {
    const c = read(new Uint8Array(readFileSync(f)));
    return { ...c, levels: c.levels.map((l) => ({ hex: Buffer.from(l.levelData).toString('hex'),
                                                  uncompressedByteLength: l.uncompressedByteLength })) };
});
console.log(JSON.stringify(out));
"""


def test_ktx_parse_reads_every_file_as_meant(tmp_path: Path) -> None:
    node, npm = os.environ.get("BCFORGE_NODE", ""), os.environ.get("BCFORGE_NPM_TOOLS", "")
    if not node or not os.path.exists(node):
        pytest.skip("Node is not installed, so ktx-parse cannot check the KTX2 files")
    assert os.path.exists(os.path.join(npm, "node_modules", "ktx-parse")), "run scripts/bootstrap.sh for ktx-parse"
    meant: List[Dict[str, object]] = []
    paths = []
    for i, (fmt, space, (width, height)) in enumerate(CASES):
        for level in zstd_levels():
            data = blocks_for(fmt, width, height, i)
            path = tmp_path / f"{i}_{level}.ktx2"
            opaque = fmt == "bc7" and i % 2 == 0
            bcforge.save_ktx2(path, data, width, height, fmt, colour_space=space, zstd_level=level, alpha=not opaque)
            paths.append(str(path))
            meant.append({"fmt": fmt, "space": space, "width": width, "height": height, "zstd": level, "data": data,
                          "opaque": opaque})
    script = tmp_path / "read.mjs"
    script.write_text(READER)
    result = subprocess.run([node, str(script), npm, *paths], capture_output=True, text=True, check=True)
    containers = json.loads(result.stdout)
    samples = {"bc1": [(0, 63, 0)], "bc5": [(0, 63, 0), (64, 63, 1)], "bc7": [(0, 127, 0)]}
    for want, got in zip(meant, containers):
        fmt, space = want["fmt"], want["space"]
        assert (got["vkFormat"], got["typeSize"], got["pixelWidth"], got["pixelHeight"], got["pixelDepth"],
                got["layerCount"], got["faceCount"], got["levelCount"], got["supercompressionScheme"]) == (
            VK[fmt, space], 1, want["width"], want["height"], 0, 0, 1, 1, 2 if want["zstd"] else 0)
        (dfd,) = got["dataFormatDescriptor"]
        assert (dfd["vendorId"], dfd["descriptorType"], dfd["versionNumber"], dfd["colorModel"], dfd["colorPrimaries"],
                dfd["transferFunction"], dfd["flags"], dfd["texelBlockDimension"], dfd["bytesPlane"]) == (
            0, 0, 2, {"bc1": 128, "bc5": 132, "bc7": 134}[fmt], 1, {"linear": 1, "srgb": 2}[space], 0,
            [3, 3, 0, 0], [8 if fmt == "bc1" else 16, 0, 0, 0, 0, 0, 0, 0])
        assert [(s["bitOffset"], s["bitLength"], s["channelType"]) for s in dfd["samples"]] == samples[fmt]
        assert all(s["sampleLower"] == 0 and s["sampleUpper"] == 0xFFFFFFFF for s in dfd["samples"])
        assert got["keyValue"]["KTXwriter"] == f"bcforge {bcforge.__version__}"
        assert got["keyValue"].get("KTXswizzle") == ("rgb1" if want["opaque"] else None)
        (level,) = got["levels"]
        assert level["uncompressedByteLength"] == len(want["data"])
        stored = bytes.fromhex(level["hex"])
        if want["zstd"]:
            import zstandard  # type: ignore[import-not-found, unused-ignore]
            stored = zstandard.ZstdDecompressor().decompress(stored)
        assert stored == want["data"]


@pytest.mark.parametrize("alpha", [True, False], ids=["alpha", "opaque"])
@pytest.mark.parametrize("fmt, space", list(DFD))
def test_same_file_as_the_tool(tmp_path: Path, fmt: str, space: str, alpha: bool, image_bytes) -> None:
    tool = os.environ.get("BCFORGE_TOOL", "")
    if not tool or not os.path.exists(tool):
        pytest.skip("the bcforge tool is not built")
    from PIL import Image

    width, height = 13, 9
    rgba = image_bytes(width, height, 4, 7)
    if fmt != "bc7" or not alpha:
        rgba = bytes(b if i % 4 != 3 else 255 for i, b in enumerate(rgba))
    image = Image.frombytes("RGBA", (width, height), rgba)
    (image if alpha else image.convert("RGB")).save(tmp_path / "in.png")   # a PNG without alpha is opaque
    args = [tool, "compress", str(tmp_path / "in.png"), "-f", fmt, "-q", "-o", str(tmp_path / "tool.ktx2")]
    subprocess.run(args + (["--srgb"] if space == "srgb" else []), check=True)
    blocks = bcforge.encode(rgba, fmt, width, height, pad=True, channels=4)
    bcforge.save_ktx2(tmp_path / "package.ktx2", blocks, width, height, fmt, colour_space=space, alpha=alpha)
    assert (tmp_path / "package.ktx2").read_bytes() == (tmp_path / "tool.ktx2").read_bytes()
