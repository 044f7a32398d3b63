"""DDS headers, round trips, Pillow as an independent decoder, refusal of bad files."""
from __future__ import annotations

import os
import struct
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import bcforge
from bcforge import dds

FLAGS = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000   # CAPS | HEIGHT | WIDTH | PIXELFORMAT | LINEARSIZE


@pytest.mark.parametrize(
    "fmt, width, height, alpha, space, linear_size, fourcc, dx10",
    [
        ("bc1", 8, 4, True, "linear", 16, b"DXT1", None),
        ("bc1", 6, 5, False, "linear", 32, b"DXT1", None),
        ("bc1", 6, 5, True, "srgb", 32, b"DX10", (72, 3, 0, 1, 3)),
        ("bc5", 4, 4, True, "linear", 16, b"DX10", (83, 3, 0, 1, 3)),
        ("bc5", 13, 1, False, "linear", 64, b"DX10", (83, 3, 0, 1, 3)),
        ("bc7", 4, 8, True, "linear", 32, b"DX10", (98, 3, 0, 1, 1)),
        ("bc7", 4, 8, False, "linear", 32, b"DX10", (98, 3, 0, 1, 3)),
        ("bc7", 4, 8, True, "srgb", 32, b"DX10", (99, 3, 0, 1, 1)),
        ("bc7", 4, 8, False, "sRGB", 32, b"DX10", (99, 3, 0, 1, 3)),
    ],
)
def test_header_fields(tmp_path: Path, fmt, width, height, alpha, space, linear_size, fourcc, dx10) -> None:
    path = tmp_path / "t.dds"
    bcforge.save_dds(path, bytes(linear_size), width, height, fmt, alpha=alpha, colour_space=space)
    blob = path.read_bytes()
    assert blob[:4] == b"DDS "
    size, flags, h, w, pitch, depth, mips = struct.unpack_from("<7I", blob, 4)
    assert (size, flags, h, w, pitch, depth, mips) == (124, FLAGS, height, width, linear_size, 0, 1)
    assert blob[32:76] == bytes(44)
    assert struct.unpack_from("<2I4s5I", blob, 76) == (32, 0x4, fourcc, 0, 0, 0, 0, 0)
    assert struct.unpack_from("<5I", blob, 108) == (0x1000, 0, 0, 0, 0)
    offset = 128
    if dx10:
        assert struct.unpack_from("<5I", blob, 128) == dx10
        offset += 20
    assert len(blob) == offset + linear_size


@pytest.mark.parametrize("fmt, space", [("bc1", "linear"), ("bc1", "srgb"), ("bc5", "linear"),
                                         ("bc7", "linear"), ("bc7", "srgb")])
def test_round_trip(tmp_path: Path, fmt: str, space: str) -> None:
    data = bytes(range(256)) * 3
    size = {"bc1": (32, 12), "bc5": (16, 12), "bc7": (15, 10)}[fmt]   # whole blocks: 96 or 48
    data = data[: (-(-size[0] // 4)) * (-(-size[1] // 4)) * (8 if fmt == "bc1" else 16)]
    bcforge.save_dds(tmp_path / "t.dds", data, *size, fmt, colour_space=space)
    loaded = bcforge.load_dds(tmp_path / "t.dds")
    assert loaded == (data, size[0], size[1], fmt, space)
    assert isinstance(loaded.format, bcforge.Format)
    assert isinstance(loaded.colour_space, bcforge.ColourSpace)


def test_colour_space_defaults_to_linear(tmp_path: Path) -> None:
    bcforge.save_dds(tmp_path / "t.dds", bytes(16), 4, 4, "bc7")
    assert bcforge.load_dds(tmp_path / "t.dds").colour_space is bcforge.ColourSpace.LINEAR
    assert bcforge.DdsTexture(b"", 4, 4, bcforge.Format.BC1).colour_space is bcforge.ColourSpace.LINEAR


@pytest.mark.parametrize(
    "fmt, space, error, message",
    [
        ("bc5", "srgb", ValueError, "BC5 has no sRGB form"),
        ("bc5", bcforge.ColourSpace.SRGB, ValueError, "BC5 has no sRGB form"),
        ("bc7", "gamma", ValueError, "unknown colour space 'gamma'; expected one of 'linear', 'srgb'"),
        ("bc1", 2.2, ValueError, "unknown colour space 2.2"),
    ],
)
def test_save_refuses_a_colour_space_without_writing(tmp_path: Path, fmt, space, error, message) -> None:
    with pytest.raises(error, match=message):
        bcforge.save_dds(tmp_path / "t.dds", bytes(16), 4, 4, fmt, colour_space=space)
    assert list(tmp_path.iterdir()) == []


# Colours every decoder reproduces exactly: RGB565 values for BC1, even or odd RGBA for BC7.
QUADRANTS = {
    "bc1": [(132, 130, 132), (255, 0, 0), (0, 255, 255), (66, 97, 8)],
    "bc5": [(77, 200, 9), (0, 255, 0), (255, 1, 0), (128, 64, 0)],
    "bc7": [(10, 20, 30, 40), (11, 21, 31, 255), (0, 0, 0, 0), (254, 128, 2, 100)],
}


def _quadrant_image(colours, width: int, height: int) -> np.ndarray:
    """Top-left, top-right, bottom-left, bottom-right regions split at 4 texels."""
    image = np.zeros((height, width, len(colours[0])), np.uint8)
    image[:4, :4], image[:4, 4:], image[4:, :4], image[4:, 4:] = (np.array(c, np.uint8) for c in colours)
    return image


@pytest.mark.parametrize("fmt", ("bc1", "bc5", "bc7"))
@pytest.mark.parametrize("size", [(8, 8), (6, 5)])
def test_pillow_decodes_the_written_file(tmp_path: Path, fmt: str, size) -> None:
    width, height = size
    image = _quadrant_image(QUADRANTS[fmt], width, height)
    blocks = bcforge.encode(image, fmt, pad=True)
    path = tmp_path / f"{fmt}.dds"
    bcforge.save_dds(path, blocks, width, height, fmt)
    with Image.open(path) as decoded:
        assert decoded.size == (width, height)
        pixels = np.asarray(decoded.convert("RGBA"))
    if fmt == "bc5":   # red and green only
        np.testing.assert_array_equal(pixels[:, :, :2], image[:, :, :2])
    elif fmt == "bc1":
        np.testing.assert_array_equal(pixels[:, :, :3], image)
        assert (pixels[:, :, 3] == 255).all()
    else:
        np.testing.assert_array_equal(pixels, image)


def test_pillow_reads_the_srgb_mark(tmp_path: Path) -> None:
    """Pillow 9.4 reads DXGI 99 (not yet 72) and reports it as a gamma of 1 / 2.2."""
    image = _quadrant_image(QUADRANTS["bc7"], 8, 8)
    blocks = bcforge.encode_bc7(image)
    for space, gamma in (("srgb", 1 / 2.2), ("linear", None)):
        bcforge.save_dds(tmp_path / f"{space}.dds", blocks, 8, 8, "bc7", colour_space=space)
        with Image.open(tmp_path / f"{space}.dds") as decoded:
            assert decoded.info.get("gamma") == gamma
            np.testing.assert_array_equal(np.asarray(decoded.convert("RGBA")), image)


def _valid_file(tmp_path: Path, fmt: str) -> bytes:
    bcforge.save_dds(tmp_path / "v.dds", bytes(32), 8, 8 if fmt == "bc1" else 2, fmt)   # 32 bytes
    return (tmp_path / "v.dds").read_bytes()


def _patch(blob: bytes, offset: int, value: int) -> bytes:
    return blob[:offset] + struct.pack("<I", value) + blob[offset + 4 :]


BAD_FILES = [
    ("empty", "bc1", lambda b: b"", "truncated"),
    ("short_header", "bc1", lambda b: b[:100], "truncated"),
    ("magic", "bc1", lambda b: b"XDS " + b[4:], "not a DDS file"),
    ("header_size", "bc1", lambda b: _patch(b, 4, 100), "corrupt DDS header"),
    ("zero_width", "bc1", lambda b: _patch(b, 16, 0), "unsupported size"),
    ("uncompressed", "bc1", lambda b: _patch(b, 80, 0x40), "uncompressed"),
    ("fourcc_dxt5", "bc1", lambda b: b[:84] + b"DXT5" + b[88:], "unsupported pixel format 'DXT5'"),
    ("cube_map", "bc1", lambda b: _patch(b, 112, 0x200), "cube maps"),
    ("blocks_truncated", "bc1", lambda b: b[:-1], "truncated: 31 bytes of blocks, 32 expected"),
    ("missing_mips", "bc1", lambda b: _patch(_patch(b, 8, 0x81007 | 0x20000), 28, 3), "truncated"),
    ("too_many_mips", "bc1", lambda b: _patch(_patch(b, 8, 0x81007 | 0x20000), 28, 0xFFFFFFFF),
     "4294967295 mip levels for 8 x 8"),
    ("dx10_truncated", "bc7", lambda b: b[:140], "DX10 header is incomplete"),
    ("srgb_bc5", "bc7", lambda b: _patch(b, 128, 84), "unsupported DXGI format 84"),
    ("bc3", "bc7", lambda b: _patch(b, 128, 77), "unsupported DXGI format 77"),
    ("array", "bc7", lambda b: _patch(b, 140, 2), "arrays"),
    ("texture_3d", "bc5", lambda b: _patch(b, 132, 4), "arrays"),
]


@pytest.mark.parametrize("fmt, damage, message", [c[1:] for c in BAD_FILES], ids=[c[0] for c in BAD_FILES])
def test_bad_files_are_refused(tmp_path: Path, fmt, damage, message) -> None:
    path = tmp_path / "bad.dds"
    path.write_bytes(damage(_valid_file(tmp_path, fmt)))
    with pytest.raises(ValueError) as raised:
        bcforge.load_dds(path)
    assert message in str(raised.value)
    assert str(path) in str(raised.value)


READABLE = [
    # From the 8 x 8 BC1 file, whose mip levels would be 4, 1 and 1 blocks.
    ("mip_chain", lambda b: _patch(_patch(b, 8, FLAGS | 0x20000), 28, 3) + b"\1" * 16, 8, "bc1"),
    ("mip_count_without_its_flag", lambda b: _patch(b, 28, 3), 8, "bc1"),
    ("trailing_bytes", lambda b: b + b"\1" * 5, 8, "bc1"),
    ("legacy_bc5_fourcc", lambda b: _patch(b[:84] + b"ATI2" + b[88:], 12, 4), 4, "bc5"),
]


@pytest.mark.parametrize("change, height, fmt", [c[1:] for c in READABLE], ids=[c[0] for c in READABLE])
def test_readable_variants_give_the_top_level(tmp_path: Path, change, height: int, fmt: str) -> None:
    (tmp_path / "m.dds").write_bytes(change(_valid_file(tmp_path, "bc1")))
    assert bcforge.load_dds(tmp_path / "m.dds") == (bytes(32), 8, height, fmt, "linear")


@pytest.mark.parametrize(
    "dxgi, fmt, space",
    [(70, "bc1", "linear"), (71, "bc1", "linear"), (72, "bc1", "srgb"), (82, "bc5", "linear"),
     (83, "bc5", "linear"), (97, "bc7", "linear"), (98, "bc7", "linear"), (99, "bc7", "srgb")],
)
def test_every_dxgi_format_of_the_three_is_read(tmp_path: Path, dxgi: int, fmt: str, space: str) -> None:
    """Typeless formats read as linear; a BC1 DXGI format is read with its 8-byte blocks."""
    (tmp_path / "t.dds").write_bytes(_patch(_valid_file(tmp_path, "bc7"), 128, dxgi))
    top = 16 if fmt == "bc1" else 32     # the 8 x 2 texture's two blocks
    assert bcforge.load_dds(tmp_path / "t.dds") == (bytes(top), 8, 2, fmt, space)


@pytest.mark.parametrize(
    "data, width, height, fmt, message",
    [
        (bytes(8), 6, 5, "bc1", "needs 32 bytes of blocks, got 8; the partial blocks at the edges are missing"),
        (bytes(40), 8, 8, "bc7", "needs 64 bytes of blocks, got 40"),
        (bytes(8), 0, 4, "bc1", "width must be between 1"),
        (bytes(8), 4, 4, "dxt1", "unknown block format"),
    ],
)
def test_save_refuses_bad_arguments_without_writing(tmp_path: Path, data, width, height, fmt, message) -> None:
    with pytest.raises(ValueError, match=message):
        bcforge.save_dds(tmp_path / "t.dds", data, width, height, fmt)
    assert list(tmp_path.iterdir()) == []


def test_failed_write_keeps_the_old_file(tmp_path: Path, monkeypatch) -> None:
    path = tmp_path / "t.dds"
    path.write_bytes(b"old")

    def failing_replace(source, target):
        raise OSError("disk full")

    monkeypatch.setattr(dds.os, "replace", failing_replace)
    with pytest.raises(OSError, match="disk full"):
        bcforge.save_dds(path, bytes(8), 4, 4, "bc1")
    assert path.read_bytes() == b"old"
    assert os.listdir(tmp_path) == ["t.dds"]
    monkeypatch.undo()
    bcforge.save_dds(path, bytes(8), 4, 4, "bc1")
    assert bcforge.load_dds(path).data == bytes(8)
    assert os.listdir(tmp_path) == ["t.dds"]
