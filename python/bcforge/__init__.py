"""bcforge: 8-bit images to BC1, BC5 and BC7 (mode 6) GPU textures, and BC3 and BC4 texture files.

compress makes a whole DDS or KTX2 file, byte for byte what `bcforge compress` writes: from a
path, the bytes of a PNG, JPEG or TGA file, a uint8 NumPy array of shape (H, W), (H, W, 2),
(H, W, 3) or (H, W, 4), or a Pillow image; with mipmaps filtered in linear light, renormalised
normal maps, alpha coverage and Zstandard. decode and describe read DDS and KTX2 files back;
compress_files runs many files on local processes or a Dask cluster.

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
from typing import TYPE_CHECKING, Any, Optional, Tuple, Union

from . import _batch, _encoder, _library, _texture
from ._batch import compress_files
from ._formats import ColourSpace, Format
from ._texture import TextureInfo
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
    "TextureInfo",
    "__version__",
    "compress",
    "compress_files",
    "decode",
    "describe",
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


def compress(
    source: Any,
    format: Union[Format, str],
    *,
    mipmaps: bool = False,
    mip_levels: Optional[int] = None,
    mip_filter: str = "kaiser",
    colour_space: Union[ColourSpace, str] = "linear",
    normal: bool = False,
    alpha_coverage: Optional[float] = None,
    container: str = "dds",
    zstd: Optional[int] = None,
    solid_threshold: int = 0,
    threads: Optional[int] = None,
    channel: Optional[str] = None,
    swizzle: Optional[str] = None,
    flip_y: bool = False,
    resize: Optional[Tuple[int, int]] = None,
    max_size: Optional[int] = None,
    pow2: bool = False,
    wrap: bool = False,
    cubemap: bool = False,
    array: bool = False,
) -> bytes:
    """The complete DDS or KTX2 file `bcforge compress` writes for the same image and options.

    source: a path (str or os.PathLike; read as the tool reads it), the bytes of a PNG, JPEG or
    TGA file, a uint8 array of shape (H, W) (grey), (H, W, 2) (grey, alpha), (H, W, 3) or
    (H, W, 4), or a Pillow image. format: "bc1", "bc3", "bc4", "bc5" or "bc7". channel: BC4's
    one channel, "r" (the default; a grey image's grey), "g", "b" or "a". mipmaps: the full chain down to
    1x1; mip_levels: its first N levels instead. mip_filter: "kaiser" or "box". colour_space:
    "srgb" (BC1, BC3, BC7: sRGB formats, mipmaps filtered in linear light) or "linear". normal: a
    normal map (BC5). alpha_coverage: BC7 or BC3 with mipmaps, the alpha-test threshold whose coverage
    every level keeps. container: "dds" or "ktx2"; zstd: 1 to 22 supercompresses a KTX2 file's
    levels. threads: the OpenMP team of every parallel region (None: the runtime's default); the
    bytes never depend on it. What is done to each image first, in this order: swizzle, four of
    r, g, b, a, 0 and 1 ("rgb1", "bgra", "rrr1"); flip_y, green inverted; resize=(W, H) exactly,
    or max_size=N (the larger side at most N) and pow2 (sides to their nearest powers of two).
    wrap: the mip filter (and resampling) repeats the image, for tiling textures. cubemap=True:
    source is a list of six faces, +X, -X, +Y, -Y, +Z, -Z; array=True: a list of layers (six
    faces a layer with cubemap=True); every one of one size, mipmapped alike. Bad options or input raise ValueError (TypeError for a source of
    another kind), a file that cannot be read OSError. The GIL is released during the work.
    """
    o = _texture.options(format, mipmaps=mipmaps, mip_levels=mip_levels, mip_filter=mip_filter,
                         colour_space=colour_space, normal=normal, alpha_coverage=alpha_coverage,
                         container=container, zstd=zstd, solid_threshold=solid_threshold, threads=threads,
                         channel=channel, swizzle=swizzle, flip_y=flip_y, resize=resize, max_size=max_size,
                         pow2=pow2, wrap=wrap)
    o.shape = (_texture.SHAPE_CUBE if cubemap else 0) | (_texture.SHAPE_ARRAY if array else 0)
    return _texture.compress_file(source, o).data


def decode(source: Any, level: int = 0, face: int = 0, layer: int = 0) -> Any:
    """One level of a DDS or KTX2 file (a path or its bytes) as a uint8 array of shape (H, W, 4):
    BC4 as grey, BC5 as red and green with blue 0, alpha 255 where the file is opaque. face: of a
    cube map, 0 to 5 (+X, -X, +Y, -Y, +Z, -Z); layer: of an array."""
    with _texture._Reader(source) as reader:
        return reader.decode(level, face, layer)


def describe(source: Any) -> TextureInfo:
    """What a DDS or KTX2 file (a path or its bytes) holds: container, format, size, every
    level's size, colour space, opacity, alpha mode, supercompression, faces and layers."""
    with _texture._Reader(source) as reader:
        return reader.describe()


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
