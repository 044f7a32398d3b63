"""KTX 2.0 files of one BC1, BC5 or BC7 texture, as the bcforge tool writes them.

vkFormat BC1_RGB_UNORM 131 / BC1_RGB_SRGB 132, BC5_UNORM 141, BC7_UNORM 145 / BC7_SRGB 146; a Data
Format Descriptor with the format's colour model, its samples, the linear or sRGB transfer
function and BT.709 primaries; a KTXwriter key, and for opaque BC7 the key KTXswizzle "rgb1"
(alpha is sampled as 1). The block data is the top level only, whole blocks covering the image,
as encode_*(pad=True) returns. Zstandard supercompression (scheme 2)
needs the `zstandard` module (Debian: python3-zstandard) to write or read.
"""
from __future__ import annotations

import importlib
import os
import struct
from typing import Any, Dict, NamedTuple, Tuple, Union

from ._files import PathLike, read_declared, write_atomically
from ._formats import ColourSpace, Format
from ._pixels import check_int
from ._version import __version__
from .dds import checked_blocks, level_size

IDENTIFIER = b"\xabKTX 20\xbb\r\n\x1a\n"
HEADER_SIZE = 80
LEVEL_ENTRY_SIZE = 24
SUPERCOMPRESSION_NONE = 0
SUPERCOMPRESSION_ZSTD = 2

_LINEAR, _SRGB = ColourSpace.LINEAR, ColourSpace.SRGB
VK_FORMAT_OF: Dict[Tuple[Format, ColourSpace], int] = {
    (Format.BC1, _LINEAR): 131,
    (Format.BC1, _SRGB): 132,
    (Format.BC5, _LINEAR): 141,
    (Format.BC7, _LINEAR): 145,
    (Format.BC7, _SRGB): 146,
}
_FORMAT_OF_VK = {vk: key for key, vk in VK_FORMAT_OF.items()}
# Data Format Descriptor: colour models and each format's samples (bit offset, bit length - 1,
# channel); every sample spans the whole value range, 0 to 0xFFFFFFFF.
_MODEL = {Format.BC1: 128, Format.BC5: 132, Format.BC7: 134}
_SAMPLES = {Format.BC1: [(0, 63, 0)], Format.BC5: [(0, 63, 0), (64, 63, 1)], Format.BC7: [(0, 127, 0)]}
_TRANSFER = {_LINEAR: 1, _SRGB: 2}
_PRIMARIES_BT709 = 1
_DFD_VERSION = 2   # the basic descriptor block of data format descriptors, version 1.3


class KtxTexture(NamedTuple):
    """One texture's top level: its blocks, its size in texels, its format and colour space."""

    data: bytes
    width: int
    height: int
    format: Format
    colour_space: ColourSpace = ColourSpace.LINEAR


def data_format_descriptor(format: Format, colour_space: ColourSpace) -> bytes:
    """dfdTotalSize and one basic descriptor block for the format and colour space."""
    samples = _SAMPLES[format]
    block_size = 24 + 16 * len(samples)
    words = [4 + block_size, 0, _DFD_VERSION | block_size << 16,
             _MODEL[format] | _PRIMARIES_BT709 << 8 | _TRANSFER[colour_space] << 16,
             3 | 3 << 8, format.block_bytes, 0]
    for offset, length, channel in samples:
        words += [offset | length << 16 | channel << 24, 0, 0, 0xFFFFFFFF]
    return struct.pack(f"<{len(words)}I", *words)


def _key_values(alpha_is_one: bool) -> bytes:
    """Key/value data sorted by key: KTXswizzle "rgb1" when alpha is to be sampled as 1, then
    KTXwriter; each entry padded to 4 bytes."""
    entries = [b"KTXswizzle\0rgb1\0"] if alpha_is_one else []
    entries.append(b"KTXwriter\0" + f"bcforge {__version__}".encode() + b"\0")
    out = b""
    for entry in entries:
        out += struct.pack("<I", len(entry)) + entry
        out += bytes(-len(out) % 4)
    return out


def _zstandard() -> Any:
    try:
        return importlib.import_module("zstandard")
    except ImportError:
        raise RuntimeError("Zstandard supercompression needs the zstandard module (Debian: python3-zstandard)") from None


def ktx2_bytes(
    data: Union[bytes, bytearray, memoryview],
    width: int,
    height: int,
    format: Union[Format, str],
    *,
    colour_space: Union[ColourSpace, str] = ColourSpace.LINEAR,
    zstd_level: int = 0,
    alpha: bool = True,
) -> bytes:
    """The complete KTX2 file of one level (see save_ktx2)."""
    fmt = Format.parse(format)
    space = ColourSpace.parse(colour_space)
    space.check_format(fmt)
    width = check_int("width", width, 1, 0xFFFFFFFF)
    height = check_int("height", height, 1, 0xFFFFFFFF)
    zstd_level = check_int("zstd_level", zstd_level, 0, 22)
    level = bytes(checked_blocks(data, width, height, fmt))
    stored = bytes(_zstandard().ZstdCompressor(level=zstd_level).compress(level)) if zstd_level else level
    dfd, kvd = data_format_descriptor(fmt, space), _key_values(fmt is Format.BC7 and not alpha)
    dfd_offset = HEADER_SIZE + LEVEL_ENTRY_SIZE
    kvd_offset = dfd_offset + len(dfd)
    start = kvd_offset + len(kvd)
    alignment = 1 if zstd_level else fmt.block_bytes
    start += -start % alignment
    header = IDENTIFIER + struct.pack(
        "<9I4I2Q", VK_FORMAT_OF[fmt, space], 1, width, height, 0, 0, 1, 1,
        SUPERCOMPRESSION_ZSTD if zstd_level else SUPERCOMPRESSION_NONE,
        dfd_offset, len(dfd), kvd_offset, len(kvd), 0, 0,
    )
    index = struct.pack("<3Q", start, len(stored), len(level))
    head = header + index + dfd + kvd
    return head + bytes(start - len(head)) + stored


def save_ktx2(
    path: PathLike,
    data: Union[bytes, bytearray, memoryview],
    width: int,
    height: int,
    format: Union[Format, str],
    *,
    colour_space: Union[ColourSpace, str] = ColourSpace.LINEAR,
    zstd_level: int = 0,
    alpha: bool = True,
) -> None:
    """Writes one texture as KTX 2.0, atomically (a temporary file beside `path`, renamed over it).

    `data` must be the whole blocks covering the image (encode with pad=True when a size is not
    a multiple of 4), as bytes or a uint8 array. `colour_space` "srgb" gives BC1 and BC7 their
    sRGB vkFormat and transfer function; BC5 is linear only and refuses "srgb". `zstd_level` 1
    to 22 supercompresses the level with Zstandard (needs the zstandard module); 0 stores the
    blocks as they are. `alpha` matters for BC7 only: False marks the texture opaque with the key
    KTXswizzle "rgb1", which it should be when every source alpha was 255 (the encoder may store
    254); an engine then samples its alpha as 1.
    """
    blob = ktx2_bytes(data, width, height, format, colour_space=colour_space, zstd_level=zstd_level, alpha=alpha)
    write_atomically(path, blob)


def parse_ktx2(blob: bytes, name: str = "KTX2 data") -> KtxTexture:
    """The top level of a BC1, BC5 or BC7 KTX2 file held in memory."""
    if len(blob) < HEADER_SIZE or not blob.startswith(IDENTIFIER):
        raise ValueError(f"{name}: not a KTX2 file" if not blob.startswith(IDENTIFIER[: len(blob)])
                         else f"{name}: truncated: {len(blob)} bytes is shorter than a KTX2 header")
    (vk, type_size, width, height, depth, layers, faces, levels, scheme,
     dfd_offset, dfd_length, kvd_offset, kvd_length, _sgd_offset, _sgd_length) = struct.unpack_from("<9I4I2Q", blob, 12)
    if vk not in _FORMAT_OF_VK:
        raise ValueError(f"{name}: unsupported vkFormat {vk}; BC1 (131, 132), BC5 (141) and BC7 (145, 146) are read")
    fmt, space = _FORMAT_OF_VK[vk]
    if type_size != 1 or width == 0 or height == 0:
        raise ValueError(f"{name}: corrupt KTX2 header (typeSize {type_size}, size {width} x {height})")
    if depth != 0 or layers > 1 or faces != 1:
        raise ValueError(f"{name}: unsupported: only 2-D textures are read, not volumes, arrays or cube maps")
    levels = max(1, levels)
    if levels > max(width, height).bit_length():
        raise ValueError(f"{name}: corrupt KTX2 header ({levels} mip levels for {width} x {height})")
    if scheme not in (SUPERCOMPRESSION_NONE, SUPERCOMPRESSION_ZSTD):
        raise ValueError(f"{name}: unsupported supercompression scheme {scheme}; none (0) and Zstandard (2) are read")
    if len(blob) < HEADER_SIZE + LEVEL_ENTRY_SIZE * levels:
        raise ValueError(f"{name}: truncated: the level index is incomplete")
    if dfd_offset + dfd_length > len(blob) or dfd_length < 28:
        raise ValueError(f"{name}: corrupt KTX2 header (data format descriptor outside the file)")
    (word2,) = struct.unpack_from("<I", blob, dfd_offset + 12)
    if word2 & 0xFF != _MODEL[fmt] or (word2 >> 16) & 0xFF != _TRANSFER[space]:
        raise ValueError(f"{name}: the data format descriptor contradicts vkFormat {vk}")
    offset, length, inflated = struct.unpack_from("<3Q", blob, HEADER_SIZE)
    expected = level_size(width, height, fmt)
    if offset + length > len(blob):
        raise ValueError(f"{name}: truncated: level 0 lies outside the file")
    if inflated != expected or (scheme == SUPERCOMPRESSION_NONE and length != expected):
        raise ValueError(f"{name}: corrupt level index: level 0 holds {inflated} bytes, {expected} expected")
    taken = [(0, HEADER_SIZE + LEVEL_ENTRY_SIZE * levels, "the header"),
             (dfd_offset, dfd_offset + dfd_length, "the data format descriptor")]
    if kvd_length:
        taken.append((kvd_offset, kvd_offset + kvd_length, "the key/value data"))
    for begin, end, what in taken:
        if offset < end and begin < offset + length:
            raise ValueError(f"{name}: corrupt level index: level 0 overlaps {what}")
    if scheme == SUPERCOMPRESSION_NONE and offset % fmt.block_bytes:
        raise ValueError(f"{name}: corrupt level index: level 0 starts at {offset}, not at a multiple of its blocks")
    stored = blob[offset : offset + length]
    if scheme == SUPERCOMPRESSION_ZSTD:
        zstandard = _zstandard()
        try:
            # What the frame says it holds, before anything of that size is made.
            claimed = zstandard.get_frame_parameters(stored).content_size
            if claimed not in (expected, zstandard.CONTENTSIZE_UNKNOWN):
                raise ValueError(f"{name}: corrupt Zstandard data in level 0: its frame claims {claimed} bytes,"
                                 f" {expected} expected")
            top = zstandard.ZstdDecompressor().decompress(stored, max_output_size=expected)
        except zstandard.ZstdError as e:
            raise ValueError(f"{name}: corrupt Zstandard data in level 0: {e}") from None
        if len(top) != expected:
            raise ValueError(f"{name}: level 0 inflates to {len(top)} bytes, {expected} expected")
    else:
        top = stored
    return KtxTexture(bytes(top), width, height, fmt, space)


def load_ktx2(path: PathLike) -> KtxTexture:
    """(data, width, height, format, colour_space) of a BC1, BC5 or BC7 KTX2 file: the top level's blocks.

    Reads what save_ktx2 and the bcforge tool write, stored as it is or Zstandard-supercompressed
    (with the zstandard module). Raises ValueError for a truncated, corrupt or unsupported file.
    Of a file with mip maps, only the top level is returned. The file is read as far as its
    header, data format descriptor and top level reach, never further.
    """
    return parse_ktx2(read_declared(path, HEADER_SIZE + LEVEL_ENTRY_SIZE * 32, _declared_bytes), os.fspath(path))


def _declared_bytes(head: bytes) -> int:
    """How far parse_ktx2 reads a file: its header and level index, its data format descriptor
    and level 0 (all of the first bytes when they are no KTX2 header: parse_ktx2 says why)."""
    if len(head) < HEADER_SIZE + LEVEL_ENTRY_SIZE or not head.startswith(IDENTIFIER):
        return len(head)
    (levels,) = struct.unpack_from("<I", head, 40)
    dfd_offset, dfd_length = struct.unpack_from("<2I", head, 48)
    offset, length = struct.unpack_from("<2Q", head, HEADER_SIZE)
    index_end = HEADER_SIZE + LEVEL_ENTRY_SIZE * min(max(1, levels), 32)   # a side of 2^32 has 33 at most
    return int(max(index_end, dfd_offset + dfd_length, offset + length))

