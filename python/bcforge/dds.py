"""DDS files of one BC1, BC5 or BC7 texture, with the headers the bcforge tool writes.

Linear BC1 uses the legacy 'DXT1' pixel format; BC5, BC7 and the sRGB forms of BC1 and BC7
carry the DX10 extension header (DXGI formats BC5_UNORM 83, BC7_UNORM 98, BC1_UNORM_SRGB 72,
BC7_UNORM_SRGB 99). The block data is the top level only, whole blocks covering the image:
ceil(width / 4) x ceil(height / 4) of them, as encode_*(pad=True) returns.
"""
from __future__ import annotations

import os
import struct
from typing import Dict, NamedTuple, Tuple, Union

from ._files import read_declared, write_atomically
from ._formats import ColourSpace, Format
from ._pixels import INT32_MAX, check_int, describe_buffer

PathLike = Union[str, "os.PathLike[str]"]

MAGIC = b"DDS "
HEADER_SIZE = 124
PIXEL_FORMAT_SIZE = 32
DX10_SIZE = 20

DDSD_CAPS = 0x1
DDSD_HEIGHT = 0x2
DDSD_WIDTH = 0x4
DDSD_PIXELFORMAT = 0x1000
DDSD_MIPMAPCOUNT = 0x20000
DDSD_LINEARSIZE = 0x80000
DDSD_DEPTH = 0x800000
DDPF_FOURCC = 0x4
DDSCAPS_TEXTURE = 0x1000
DDSCAPS2_CUBEMAP = 0x200
DDSCAPS2_VOLUME = 0x200000

DXGI_FORMAT_BC1_TYPELESS = 70
DXGI_FORMAT_BC1_UNORM = 71
DXGI_FORMAT_BC1_UNORM_SRGB = 72
DXGI_FORMAT_BC5_TYPELESS = 82
DXGI_FORMAT_BC5_UNORM = 83
DXGI_FORMAT_BC7_TYPELESS = 97
DXGI_FORMAT_BC7_UNORM = 98
DXGI_FORMAT_BC7_UNORM_SRGB = 99
D3D10_RESOURCE_DIMENSION_TEXTURE2D = 3
D3D10_RESOURCE_MISC_TEXTURECUBE = 0x4
DDS_ALPHA_MODE_STRAIGHT = 1
DDS_ALPHA_MODE_OPAQUE = 3

_LINEAR, _SRGB = ColourSpace.LINEAR, ColourSpace.SRGB
_DXGI_OF: Dict[Tuple[Format, ColourSpace], int] = {
    (Format.BC1, _LINEAR): DXGI_FORMAT_BC1_UNORM,
    (Format.BC1, _SRGB): DXGI_FORMAT_BC1_UNORM_SRGB,
    (Format.BC5, _LINEAR): DXGI_FORMAT_BC5_UNORM,
    (Format.BC7, _LINEAR): DXGI_FORMAT_BC7_UNORM,
    (Format.BC7, _SRGB): DXGI_FORMAT_BC7_UNORM_SRGB,
}
# Typeless formats say nothing of the colour space; they are read as linear.
_FORMAT_OF_DXGI: Dict[int, Tuple[Format, ColourSpace]] = {
    **{dxgi: key for key, dxgi in _DXGI_OF.items()},
    DXGI_FORMAT_BC1_TYPELESS: (Format.BC1, _LINEAR),
    DXGI_FORMAT_BC5_TYPELESS: (Format.BC5, _LINEAR),
    DXGI_FORMAT_BC7_TYPELESS: (Format.BC7, _LINEAR),
}
# Older writers' names for BC1 and BC5 without the DX10 header.
_FORMAT_OF_FOURCC: Dict[bytes, Format] = {b"DXT1": Format.BC1, b"ATI2": Format.BC5, b"BC5U": Format.BC5}


class DdsTexture(NamedTuple):
    """One texture's top level: its blocks, its size in texels, its format and colour space."""

    data: bytes
    width: int
    height: int
    format: Format
    colour_space: ColourSpace = ColourSpace.LINEAR


def level_size(width: int, height: int, format: Format) -> int:
    """Bytes of block data for one level: whole blocks covering width x height texels."""
    return max(1, -(-width // 4)) * max(1, -(-height // 4)) * format.block_bytes


def checked_blocks(data: Union[bytes, bytearray, memoryview], width: int, height: int, format: Format) -> memoryview:
    """The bytes of `data`, which must be bytes-like or a uint8 array (never an array of wider
    values viewed as bytes) and the whole blocks covering width x height texels."""
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"block data must be bytes or a uint8 array, not {type(data).__name__}") from None
    if view.itemsize != 1 or view.format.lstrip("@=<>!") != "B":
        raise TypeError(f"block data must be bytes or a uint8 array, got {describe_buffer(data)}")
    payload = view.cast("B")
    expected = level_size(width, height, format)
    if payload.nbytes != expected:
        hint = ""
        if payload.nbytes == (width // 4) * (height // 4) * format.block_bytes:
            hint = "; the partial blocks at the edges are missing: encode with pad=True"
        raise ValueError(
            f"a {width} x {height} {format} texture needs {expected} bytes of blocks, got {payload.nbytes}{hint}"
        )
    return payload


def dds_header(
    width: int, height: int, format: Format, alpha: bool = True, colour_space: ColourSpace = ColourSpace.LINEAR
) -> bytes:
    """The magic, the 124-byte header and, for all but linear BC1, the DX10 header."""
    colour_space.check_format(format)
    legacy = format is Format.BC1 and colour_space is ColourSpace.LINEAR
    linear_size = level_size(width, height, format)
    if linear_size > 0xFFFFFFFF:
        raise ValueError(f"a {width} x {height} {format} texture is too large for a DDS header")
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE
    fourcc = b"DXT1" if legacy else b"DX10"
    header = struct.pack(
        "<4s7I44x2I4s5I4I4x",
        MAGIC, HEADER_SIZE, flags, height, width, linear_size, 0, 1,   # depth 0, one mip level
        PIXEL_FORMAT_SIZE, DDPF_FOURCC, fourcc, 0, 0, 0, 0, 0,
        DDSCAPS_TEXTURE, 0, 0, 0,
    )
    if legacy:
        return header
    alpha_mode = DDS_ALPHA_MODE_STRAIGHT if format is Format.BC7 and alpha else DDS_ALPHA_MODE_OPAQUE
    return header + struct.pack(
        "<5I", _DXGI_OF[format, colour_space], D3D10_RESOURCE_DIMENSION_TEXTURE2D, 0, 1, alpha_mode
    )


def save_dds(
    path: PathLike,
    data: Union[bytes, bytearray, memoryview],
    width: int,
    height: int,
    format: Union[Format, str],
    *,
    alpha: bool = True,
    colour_space: Union[ColourSpace, str] = ColourSpace.LINEAR,
) -> None:
    """Writes one texture atomically: a temporary file beside `path`, renamed over it.

    `data` must be the whole blocks covering the image (encode with pad=True when a size is not
    a multiple of 4). `alpha` matters for BC7 only: False marks the texture opaque, which it
    should be when every source alpha was 255 (the encoder may store 254). BC1 and BC5 are
    always opaque. `colour_space` "srgb" marks BC1 or BC7 colour as sRGB-encoded (DXGI formats
    72 and 99, so BC1 then gets the DX10 header too); BC5 is linear only and refuses "srgb".
    The blocks are the same either way: the colour space only tells the reader how to use them.
    """
    fmt = Format.parse(format)
    space = ColourSpace.parse(colour_space)
    space.check_format(fmt)
    width = check_int("width", width, 1, INT32_MAX)
    height = check_int("height", height, 1, INT32_MAX)
    payload = checked_blocks(data, width, height, fmt)
    header = dds_header(width, height, fmt, alpha, space)

    write_atomically(path, header, payload)


def _mip_chain_size(width: int, height: int, levels: int, format: Format) -> int:
    total = 0
    for _ in range(levels):
        total += level_size(width, height, format)
        width, height = max(1, width // 2), max(1, height // 2)
    return total


def _header(blob: bytes, name: str) -> Tuple[Format, ColourSpace, int, int, int, int]:
    """Format, colour space, width, height, offset of the blocks and mip levels, from a DDS
    file's headers (its first bytes); raises ValueError for a header that is not read."""
    if len(blob) < 4 + HEADER_SIZE:
        raise ValueError(f"{name}: truncated: {len(blob)} bytes is shorter than a DDS header")
    (magic, size, flags, height, width, _pitch, depth, mips) = struct.unpack_from("<4s7I", blob)
    (pf_size, pf_flags, fourcc) = struct.unpack_from("<2I4s", blob, 76)
    (caps2,) = struct.unpack_from("<I", blob, 112)
    if magic != MAGIC:
        raise ValueError(f"{name}: not a DDS file")
    if size != HEADER_SIZE or pf_size != PIXEL_FORMAT_SIZE:
        raise ValueError(f"{name}: corrupt DDS header (sizes {size} and {pf_size})")
    if width == 0 or height == 0 or width > INT32_MAX or height > INT32_MAX:
        raise ValueError(f"{name}: unsupported size {width} x {height}")
    if caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME) or (flags & DDSD_DEPTH and depth > 1):
        raise ValueError(f"{name}: unsupported: only 2-D textures are read, not cube maps or volumes")
    if not pf_flags & DDPF_FOURCC:
        raise ValueError(f"{name}: unsupported: uncompressed pixel format")
    offset = 4 + HEADER_SIZE
    space = ColourSpace.LINEAR
    if fourcc in _FORMAT_OF_FOURCC:
        fmt = _FORMAT_OF_FOURCC[fourcc]
    elif fourcc == b"DX10":
        if len(blob) < offset + DX10_SIZE:
            raise ValueError(f"{name}: truncated: the DX10 header is incomplete")
        dxgi, dimension, misc, array_size, _alpha = struct.unpack_from("<5I", blob, offset)
        offset += DX10_SIZE
        if dxgi not in _FORMAT_OF_DXGI:
            raise ValueError(
                f"{name}: unsupported DXGI format {dxgi}; BC1 (70, 71, 72 sRGB), BC5 (82, 83) and"
                " BC7 (97, 98, 99 sRGB) are read"
            )
        if dimension != D3D10_RESOURCE_DIMENSION_TEXTURE2D or misc & D3D10_RESOURCE_MISC_TEXTURECUBE or array_size > 1:
            raise ValueError(f"{name}: unsupported: only single 2-D textures are read, not arrays or cube maps")
        fmt, space = _FORMAT_OF_DXGI[dxgi]
    else:
        shown = fourcc.decode("latin-1")
        raise ValueError(f"{name}: unsupported pixel format {shown!r}; 'DXT1', 'ATI2', 'BC5U' and 'DX10' are read")
    levels = max(1, mips) if flags & DDSD_MIPMAPCOUNT else 1
    if levels > max(width, height).bit_length():
        raise ValueError(f"{name}: corrupt DDS header ({levels} mip levels for {width} x {height})")
    return fmt, space, width, height, offset, levels


def _declared_bytes(blob: bytes, name: str) -> int:
    """The size a DDS file has by its headers: the headers and every mip level."""
    fmt, _, width, height, offset, levels = _header(blob, name)
    return offset + _mip_chain_size(width, height, levels, fmt)


def parse_dds(blob: bytes, name: str = "DDS data") -> DdsTexture:
    """The top level of a BC1, BC5 or BC7 DDS file held in memory."""
    fmt, space, width, height, offset, levels = _header(blob, name)
    expected = _mip_chain_size(width, height, levels, fmt)   # bytes after it are ignored
    present = len(blob) - offset
    if present < expected:
        raise ValueError(f"{name}: truncated: {present} bytes of blocks, {expected} expected")
    top = blob[offset : offset + level_size(width, height, fmt)]
    return DdsTexture(top, width, height, fmt, space)


def load_dds(path: PathLike) -> DdsTexture:
    """(data, width, height, format, colour_space) of a BC1, BC5 or BC7 DDS file: the top level's blocks.

    Reads what save_dds writes, linear or sRGB (colour_space "srgb" for DXGI formats 72 and 99,
    "linear" otherwise), the legacy 'ATI2' and 'BC5U' names of BC5 and the typeless DXGI
    formats (read as linear); arrays, cube maps and volumes are refused. Raises
    ValueError for a truncated, corrupt or unsupported file. Of a file with mip maps, only the
    top level is returned. The file is read as far as its headers declare, never further.
    """
    name = os.fspath(path)
    blob = read_declared(path, 4 + HEADER_SIZE + DX10_SIZE, lambda head: _declared_bytes(head, name))
    return parse_dds(blob, name)
