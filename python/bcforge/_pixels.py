"""Turning what callers hand in (buffers, NumPy arrays, Pillow images) into the tightly packed
texels the library reads, with every check the library itself leaves to its caller."""
from __future__ import annotations

import importlib
import operator
import sys
from typing import Any, NamedTuple, Optional, Protocol, Tuple

INT32_MAX = 2**31 - 1
INT32_MIN = -(2**31)


class Texels(NamedTuple):
    """Packed texels of the encoder's texel size, top row first, C-contiguous."""

    data: Any   # bytes, bytearray, a contiguous memoryview or a C-contiguous uint8 NumPy array
    width: int
    height: int


class ImageLike(Protocol):
    """What is used of a Pillow image (PIL.Image.Image)."""

    @property
    def mode(self) -> str: ...
    @property
    def size(self) -> Tuple[int, int]: ...
    def convert(self, __mode: str) -> "ImageLike": ...
    def tobytes(self) -> bytes: ...


def check_int(name: str, value: object, low: int, high: int) -> int:
    try:
        if isinstance(value, bool):
            raise TypeError
        number = operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise ValueError(f"{name} must be between {low} and {high}, got {number}")
    return number


def _is_pillow_image(value: object) -> bool:
    image_module = sys.modules.get("PIL.Image")
    return image_module is not None and isinstance(value, image_module.Image)


def _straight_grey(image: ImageLike) -> ImageLike:
    """Premultiplied grey (La) as straight RGBA, its alpha divided out as Pillow divides it out
    of RGBa: Pillow converts La to few modes, and to none of them in some versions."""
    grey, alpha = image.split()  # type: ignore[attr-defined]
    merge = importlib.import_module("PIL.Image").merge
    return merge("RGBa", (grey, grey, grey, alpha)).convert("RGBA")  # type: ignore[no-any-return]


def _from_pillow(image: ImageLike, channels: int) -> Tuple[bytes, int, int]:
    """Texels of any 8-bit Pillow mode, converted as Pillow converts them to RGB or RGBA.

    Grey (L, LA, La, 1), palette (P, PA), CMYK, YCbCr, LAB, HSV, RGBX and RGBa all encode; a
    mode that is not 8 bits per channel (I;16, I, F) or that Pillow cannot convert is refused
    with a TypeError naming it.
    """
    mode = image.mode
    ImageMode = importlib.import_module("PIL.ImageMode")
    try:
        typestr = ImageMode.getmode(mode).typestr
    except KeyError:
        typestr = None
    if typestr not in ("|u1", "|b1"):
        raise TypeError(
            f"Pillow image mode {mode!r} is not 8 bits per channel; convert it to an 8-bit mode first"
        )
    target = "RGB" if channels == 3 else "RGBA"
    try:
        if mode == "La":
            image = _straight_grey(image)
        if image.mode != target:
            image = image.convert(target)
    except ValueError as error:
        raise TypeError(f"Pillow image mode {mode!r} cannot be converted to {target} ({error})") from None
    width, height = image.size
    return image.tobytes(), width, height


def describe_buffer(value: object) -> str:
    dtype = getattr(value, "dtype", None)
    return f"dtype {dtype}" if dtype is not None else f"buffer format {memoryview(value).format!r}"  # type: ignore[arg-type]


def _buffer_image(
    pixels: Any, width: Optional[int], height: Optional[int], channels: Optional[int], native: int
) -> Tuple[Any, int, int, int]:
    try:
        view = memoryview(pixels)
    except TypeError:
        raise TypeError(
            "pixels must be bytes, bytearray, memoryview, a uint8 NumPy array of shape"
            f" (height, width, 3 or 4) or a Pillow image, not {type(pixels).__name__}"
        ) from None
    if view.itemsize != 1 or view.format.lstrip("@=<>!") != "B":
        raise TypeError(f"pixels must hold uint8 values, got {describe_buffer(pixels)}")

    if view.ndim == 3:
        rows, cols, depth = view.shape  # type: ignore[misc]
        if depth not in (3, 4):
            raise ValueError(f"pixels must have shape (height, width, 3 or 4), got {view.shape}")
        for name, given, actual in (("width", width, cols), ("height", height, rows)):
            if given is not None and given != actual:
                raise ValueError(f"{name}={given} does not match the array's shape {view.shape}")
        if channels is not None and channels != depth:
            raise ValueError(f"channels={channels} does not match the array's shape {view.shape}")
        width, height, channels = cols, rows, depth
    elif view.ndim == 1:
        if width is None or height is None:
            raise TypeError("width and height are required when pixels is a flat buffer")
        channels = native if channels is None else channels
    else:
        raise ValueError(
            f"pixels must be a flat buffer or have shape (height, width, 3 or 4), got shape {view.shape}"
        )

    needed = width * height * channels
    if view.nbytes < needed:
        raise ValueError(
            f"pixels holds {view.nbytes} bytes; a {width} x {height} image of {channels}-byte"
            f" texels needs {needed}"
        )
    if not view.c_contiguous:
        data: Any = view.tobytes()                  # strided: one packed copy
    elif view.ndim == 1 and isinstance(pixels, (bytes, bytearray)):
        data = pixels
    elif hasattr(pixels, "__array_interface__"):
        data = pixels                               # keeps read-only arrays copy-free
    else:
        data = view.cast("B")
    return data, width, height, channels


def _numpy() -> Any:
    """NumPy if it can be imported (it is optional), else None."""
    try:
        return importlib.import_module("numpy")
    except ImportError:
        return None


def convert_channels(data: Any, texels: int, have: int, want: int, numpy: Any) -> Any:
    """RGBA to RGB drops alpha; RGB to RGBA adds an opaque alpha of 255.

    With the NumPy module given, one vectorised copy into a flat uint8 array; with None, byte
    slices, many times slower.
    """
    if numpy is not None:
        source = numpy.frombuffer(data, numpy.uint8, count=texels * have).reshape(texels, have)
        out = numpy.empty((texels, want), numpy.uint8)
        for c in range(3):   # one strided pass per channel: several times faster than 3-byte rows
            out[:, c] = source[:, c]
        if want == 4:
            out[:, 3] = 255
        return out.reshape(-1)
    source = memoryview(data).cast("B")[: texels * have].tobytes()
    packed = bytearray(b"\xff" * (texels * want))
    for c in range(min(have, want)):
        packed[c::want] = source[c::have]
    return bytes(packed)


def pad_to_blocks(data: Any, width: int, height: int, channels: int) -> Texels:
    """Pads to whole 4x4 blocks by repeating the last column and then the last row."""
    padded_width, padded_height = -(-width // 4) * 4, -(-height // 4) * 4
    if (padded_width, padded_height) == (width, height) or width == 0 or height == 0:
        return Texels(data, width, height)
    for name, size in (("width", padded_width), ("height", padded_height)):
        if size > INT32_MAX:
            raise ValueError(f"{name} padded to whole blocks ({size}) exceeds {INT32_MAX}")
    source = memoryview(data).cast("B")
    row, padded_row = width * channels, padded_width * channels
    edge = padded_width - width
    out = bytearray(padded_row * padded_height)
    for y in range(height):
        start = y * row
        out[y * padded_row : y * padded_row + row] = source[start : start + row]
        out[y * padded_row + row : (y + 1) * padded_row] = bytes(source[start + row - channels : start + row]) * edge
    last = out[(height - 1) * padded_row : height * padded_row]
    for y in range(height, padded_height):
        out[y * padded_row : (y + 1) * padded_row] = last
    return Texels(out, padded_width, padded_height)


def prepare(
    pixels: Any,
    width: Optional[int],
    height: Optional[int],
    channels: Optional[int],
    want: int,
    pad: bool,
) -> Texels:
    """Checked, packed texels of `want` bytes each, padded to whole blocks when asked."""
    if width is not None:
        width = check_int("width", width, 0, INT32_MAX)
    if height is not None:
        height = check_int("height", height, 0, INT32_MAX)
    if channels is not None:
        channels = check_int("channels", channels, 3, 4)
    if _is_pillow_image(pixels):
        if channels is not None:
            raise ValueError("channels applies only to flat buffers, not to Pillow images")
        data, actual_width, actual_height = _from_pillow(pixels, want)
        for name, given, actual in (("width", width, actual_width), ("height", height, actual_height)):
            if given is not None and given != actual:
                raise ValueError(f"{name}={given} does not match the image's size {pixels.size}")
        width = check_int("width", actual_width, 0, INT32_MAX)
        height = check_int("height", actual_height, 0, INT32_MAX)
        have = want
    else:
        data, width, height, have = _buffer_image(pixels, width, height, channels, want)
    if have != want:
        data = convert_channels(data, width * height, have, want, _numpy())
    if pad:
        return pad_to_blocks(data, width, height, want)
    return Texels(data, width, height)
