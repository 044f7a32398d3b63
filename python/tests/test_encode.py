"""Every accepted input type gives the library's own bytes; padding; threads."""
from __future__ import annotations

import array
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
from PIL import Image

import bcforge
from bcforge import _pixels
from conftest import CHANNELS, reference

FORMATS = ("bc1", "bc5", "bc7")


@pytest.mark.parametrize(
    "fmt, texel, expected",
    [
        ("bc1", (10, 20, 30), "A4 08 A4 08 00 00 00 00"),
        ("bc5", (77, 200, 9), "4D 4D 00 00 00 00 00 00 C8 C8 00 00 00 00 00 00"),
        ("bc7", (10, 20, 30, 40), "C0 42 41 A1 78 3C 28 14 00 00 00 00 00 00 00 00"),
    ],
)
def test_golden_uniform_block(fmt: str, texel: tuple, expected: str) -> None:
    assert bcforge.encode(bytes(texel) * 16, fmt, 4, 4) == bytes.fromhex(expected)
    assert reference(fmt, bytes(texel) * 16, 4, 4) == bytes.fromhex(expected)


def _inputs(array_hwc: np.ndarray):
    """(name, pixels, needs width/height) for one image in every accepted form."""
    h, w, c = array_hwc.shape
    packed = array_hwc.tobytes()
    mode = {3: "RGB", 4: "RGBA"}[c]
    wide = np.zeros((h, w * 2, c), np.uint8)
    wide[:, ::2] = array_hwc
    read_only = np.frombuffer(packed, np.uint8).reshape(h, w, c)
    yield "bytes", packed, True
    yield "bytearray", bytearray(packed), True
    yield "memoryview", memoryview(packed), True
    yield "memoryview_slice", memoryview(b"xx" + packed)[2:], True
    yield "array_module", array.array("B", packed), True
    yield "numpy", array_hwc.copy(), False
    yield "numpy_flat", np.frombuffer(packed, np.uint8).copy(), True
    yield "numpy_read_only", read_only, False
    yield "numpy_strided", wide[:, ::2], False
    yield "numpy_fortran", np.asfortranarray(array_hwc), False
    yield "numpy_memoryview", memoryview(array_hwc.copy()), False
    yield "pillow", Image.frombytes(mode, (w, h), packed), False


def _as_format_texels(array_hwc: np.ndarray, fmt: str) -> bytes:
    """The packed texels the library should see: RGB for BC1/BC5, RGBA (alpha 255 added) for BC7."""
    h, w, _ = array_hwc.shape
    if CHANNELS[fmt] == 3:
        return np.ascontiguousarray(array_hwc[:, :, :3]).tobytes()
    out = np.full((h, w, 4), 255, np.uint8)
    out[:, :, : array_hwc.shape[2]] = array_hwc
    return out.tobytes()


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("source_channels", (3, 4))
@pytest.mark.parametrize("threshold", (0, 6, -1))
def test_every_input_type_gives_library_bytes(image_bytes, fmt: str, source_channels: int, threshold: int) -> None:
    w, h = 13, 9   # partial blocks on both edges are dropped, as by the library
    image = np.frombuffer(image_bytes(w, h, source_channels), np.uint8).reshape(h, w, source_channels)
    expected = reference(fmt, _as_format_texels(image, fmt), w, h, threshold)
    assert len(expected) == 3 * 2 * (8 if fmt == "bc1" else 16)
    for name, pixels, flat in _inputs(image):
        if flat:
            got = bcforge.encode(pixels, fmt, w, h, threshold, channels=source_channels)
        else:
            got = bcforge.encode(pixels, fmt, solid_threshold=threshold)
        assert got == expected, name


@pytest.mark.parametrize("fmt", FORMATS)
def test_pillow_modes_are_converted(fmt: str) -> None:
    grey = Image.frombytes("L", (8, 4), bytes(range(0, 256, 8)))
    rgb = grey.convert("RGB" if CHANNELS[fmt] == 3 else "RGBA")
    assert bcforge.encode(grey, fmt) == bcforge.encode(rgb, fmt)
    palette = rgb.convert("P")
    assert bcforge.encode(palette, fmt) == bcforge.encode(palette.convert(rgb.mode), fmt)


def _eight_bit_modes():
    """Every Pillow mode of 8-bit (or 1-bit) bands: Image.MODES lists only some of them."""
    from PIL import ImageMode

    for mode in sorted(set(Image.MODES) | {"LA", "La", "PA", "RGBa"}):
        if ImageMode.getmode(mode).typestr in ("|u1", "|b1"):
            yield mode


def _texels_of(image: Image.Image, mode: str) -> bytes:
    """Pillow's own RGB or RGBA texels of an image, premultiplied grey first made straight."""
    if image.mode == "La":
        image = image.convert("LA")
    return image.convert(mode).tobytes()


@pytest.mark.parametrize("fmt", ("bc1", "bc7"))
@pytest.mark.parametrize("mode", list(_eight_bit_modes()))
def test_every_eight_bit_pillow_mode_encodes(fmt: str, mode: str) -> None:
    rng = np.random.default_rng(5)
    bands = len(Image.new(mode, (1, 1)).getbands())
    texels = rng.integers(0, 256, (8, 8, bands), np.uint8)
    if mode == "1":
        image = Image.fromarray(texels[:, :, 0] > 127)
    elif mode == "P":
        image = Image.fromarray(texels[:, :, 0], "L").convert("P")
    else:
        image = Image.frombytes(mode, (8, 8), texels.tobytes())
    target = "RGB" if CHANNELS[fmt] == 3 else "RGBA"
    assert bcforge.encode(image, fmt) == reference(fmt, _texels_of(image, target), 8, 8)


def test_premultiplied_grey_is_made_straight() -> None:
    """La (64, 128): grey 64 premultiplied by alpha 128/255 is straight grey 127."""
    image = Image.new("La", (4, 4), (64, 128))
    assert bcforge.encode_bc7(image) == bcforge.encode_bc7(np.full((4, 4, 4), (127, 127, 127, 128), np.uint8))
    assert bcforge.encode_bc1(image) == bcforge.encode_bc1(np.full((4, 4, 3), 127, np.uint8))


def test_premultiplied_grey_needs_no_conversion_of_pillow_from_la(monkeypatch) -> None:
    """Some Pillow versions convert La to no mode at all ("conversion from La to L not supported")."""
    image = Image.new("La", (4, 4), (64, 128))

    def no_conversion(mode, *args, **kwargs):
        raise ValueError(f"conversion from La to L not supported")

    monkeypatch.setattr(image, "convert", no_conversion)
    assert bcforge.encode_bc7(image) == bcforge.encode_bc7(np.full((4, 4, 4), (127, 127, 127, 128), np.uint8))
    assert bcforge.encode_bc1(image) == bcforge.encode_bc1(np.full((4, 4, 3), 127, np.uint8))


def test_a_mode_pillow_cannot_convert_is_refused_by_name(monkeypatch) -> None:
    image = Image.new("LAB", (4, 4))

    def no_conversion(mode, *args, **kwargs):
        raise ValueError(f"conversion from LAB to {mode} not supported")

    monkeypatch.setattr(image, "convert", no_conversion)
    with pytest.raises(TypeError, match=r"Pillow image mode 'LAB' cannot be converted to RGBA"):
        bcforge.encode_bc7(image)


@pytest.mark.parametrize("have, want", [(3, 4), (4, 3)])
def test_channel_conversion_with_and_without_numpy_agree(image_bytes, have: int, want: int) -> None:
    texels = 97
    source = image_bytes(texels, 1, have)
    with_numpy = _pixels.convert_channels(source, texels, have, want, np)
    without = _pixels.convert_channels(source, texels, have, want, None)
    assert isinstance(with_numpy, np.ndarray) and isinstance(without, bytes)
    assert with_numpy.tobytes() == without
    expected = bytearray()
    for i in range(texels):
        expected += source[i * have : i * have + 3] + (b"\xff" if want == 4 else b"")
    assert without == bytes(expected)


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("size", [(1, 1), (3, 7), (4, 4), (5, 4), (8, 3), (9, 10), (16, 12)])
def test_pad_repeats_the_last_column_and_row(image_bytes, fmt: str, size: tuple) -> None:
    w, h = size
    c = CHANNELS[fmt]
    image = np.frombuffer(image_bytes(w, h, c, seed=w * 31 + h), np.uint8).reshape(h, w, c)
    padded = np.pad(image, ((0, -h % 4), (0, -w % 4), (0, 0)), mode="edge")
    expected = reference(fmt, padded.tobytes(), padded.shape[1], padded.shape[0], 3)
    assert bcforge.encode(image, fmt, solid_threshold=3, pad=True) == expected
    assert bcforge.encode(image.tobytes(), fmt, w, h, 3, pad=True) == expected
    assert bcforge.encode(image, fmt, solid_threshold=3) == reference(fmt, image.tobytes(), w, h, 3)


@pytest.mark.parametrize("fmt", FORMATS)
def test_sizes_without_whole_blocks_give_nothing(fmt: str) -> None:
    for w, h in ((0, 0), (3, 100), (100, 3), (0, 8)):
        assert bcforge.encode(bytes(w * h * 4), fmt, w, h, channels=4) == b""
    assert bcforge.encode(b"", fmt, 0, 0, pad=True) == b""


def test_a_longer_flat_buffer_is_read_like_the_library(image_bytes) -> None:
    texels = image_bytes(8, 8, 3) + b"\x00" * 100
    assert bcforge.encode_bc1(texels, 8, 8) == reference("bc1", texels, 8, 8)


@pytest.mark.parametrize("fmt", FORMATS)
def test_concurrent_threads_get_the_sequential_bytes(image_bytes, fmt: str) -> None:
    images = [image_bytes(128, 64, CHANNELS[fmt], seed=s) for s in range(12)]
    sequential = [bcforge.encode(px, fmt, 128, 64, 2) for px in images]
    with ThreadPoolExecutor(max_workers=6) as pool:
        concurrent = list(pool.map(lambda px: bcforge.encode(px, fmt, 128, 64, 2), images * 3))
    assert concurrent == sequential * 3
