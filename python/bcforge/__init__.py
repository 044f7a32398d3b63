"""bcforge: 8-bit images to BC1, BC5 and BC7 (mode 6) GPU textures.

Each encoder takes a bytes-like object of tightly packed texels (top row first, with width and
height), a uint8 NumPy array of shape (height, width, 3 or 4), or a Pillow image, and returns
the encoded blocks: (width // 4) * (height // 4) of them, block-row-major, no header. Partial
blocks at the right and bottom edges are dropped, as by the C library, unless pad=True, which
first extends the image to whole blocks by repeating its last column and last row.

BC1 and BC5 read RGB texels (alpha, if given, is dropped; BC5 uses only red and green). BC7
reads RGBA texels (RGB input gets an alpha of 255). Bad input raises TypeError or ValueError
before anything reaches the library. The encoders release the GIL while they run.
"""
from __future__ import annotations

import os
from pathlib import Path
from typing import TYPE_CHECKING, Any, Optional, Union

from . import _encoder, _library
from ._formats import ColourSpace, Format
from ._version import __version__
from .dds import DdsTexture, load_dds, save_dds
from .ktx2 import KtxTexture, load_ktx2, save_ktx2

if TYPE_CHECKING:
    import numpy
    import numpy.typing

    from ._pixels import ImageLike

    # Also accepted: any other object with the buffer protocol holding uint8 values.
    Pixels = Union[bytes, bytearray, memoryview, "numpy.typing.NDArray[numpy.uint8]", ImageLike]
else:
    Pixels = Any

__all__ = [
    "ColourSpace",
    "DdsTexture",
    "KtxTexture",
    "Format",
    "Pixels",
    "__version__",
    "encode",
    "encode_bc1",
    "encode_bc5",
    "encode_bc7",
    "library_path",
    "load_dds",
    "load_ktx2",
    "save_dds",
    "save_ktx2",
]

_lib, library_path = _library.load(Path(__file__).resolve().parent, os.environ)
"""The file (or, from the system's library path, the name) the library was loaded from."""


def encode(
    pixels: Pixels,
    format: Union[Format, str],
    width: Optional[int] = None,
    height: Optional[int] = None,
    solid_threshold: int = 0,
    *,
    pad: bool = False,
    channels: Optional[int] = None,
) -> bytes:
    """Encodes to `format` ("bc1", "bc5" or "bc7"); see encode_bc1 for the arguments."""
    return _encoder.encode(_lib, Format.parse(format), pixels, width, height, solid_threshold, pad, channels)


def encode_bc1(
    pixels: Pixels,
    width: Optional[int] = None,
    height: Optional[int] = None,
    solid_threshold: int = 0,
    *,
    pad: bool = False,
    channels: Optional[int] = None,
) -> bytes:
    """BC1 blocks (8 bytes each, opaque) from RGB texels.

    width and height are required for a flat buffer and, if given, must match an array's shape
    or an image's size. solid_threshold: a block whose largest channel range is at most this
    value is written as one flat colour; 0 keeps only blocks of 16 equal texels flat, a negative
    value none. pad: extend to whole 4x4 blocks by edge repetition instead of dropping partial
    blocks. channels: texel size of a flat buffer, 3 (the default here) or 4.
    """
    return _encoder.encode(_lib, Format.BC1, pixels, width, height, solid_threshold, pad, channels)


def encode_bc5(
    pixels: Pixels,
    width: Optional[int] = None,
    height: Optional[int] = None,
    solid_threshold: int = 0,
    *,
    pad: bool = False,
    channels: Optional[int] = None,
) -> bytes:
    """BC5 blocks (16 bytes each: red, then green) from RGB texels; blue is never read.

    The arguments are those of encode_bc1; the solid threshold applies to red and green apart.
    """
    return _encoder.encode(_lib, Format.BC5, pixels, width, height, solid_threshold, pad, channels)


def encode_bc7(
    pixels: Pixels,
    width: Optional[int] = None,
    height: Optional[int] = None,
    solid_threshold: int = 0,
    *,
    pad: bool = False,
    channels: Optional[int] = None,
) -> bytes:
    """BC7 mode 6 blocks (16 bytes each) from RGBA texels.

    The arguments are those of encode_bc1, with 4 the default channels of a flat buffer; the
    alpha range counts double against the solid threshold. Opaque texels may decode with alpha
    254: save such textures with save_dds(..., alpha=False).
    """
    return _encoder.encode(_lib, Format.BC7, pixels, width, height, solid_threshold, pad, channels)
