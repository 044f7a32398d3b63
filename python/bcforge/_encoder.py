"""The three encoders: checked input in, the library's blocks out."""
from __future__ import annotations

import ctypes
from typing import Any, Optional, Tuple

from . import _pixels
from ._formats import Format
from ._library import U8_POINTER


def _pointer(data: Any) -> Tuple[Any, Any]:
    """A uint8 pointer to the first byte of a C-contiguous buffer, and what keeps it valid."""
    if isinstance(data, bytes):
        return ctypes.cast(ctypes.c_char_p(data), U8_POINTER), data
    view = memoryview(data)
    if not view.readonly:
        array = (ctypes.c_uint8 * view.nbytes).from_buffer(view)
        return ctypes.cast(array, U8_POINTER), array
    interface = getattr(data, "__array_interface__", None)
    if interface is not None and interface.get("strides") is None:
        return ctypes.cast(interface["data"][0], U8_POINTER), data
    copy = view.tobytes()
    return ctypes.cast(ctypes.c_char_p(copy), U8_POINTER), copy


def encode(
    lib: ctypes.CDLL,
    format: Format,
    pixels: Any,
    width: Optional[int],
    height: Optional[int],
    solid_threshold: int,
    pad: bool,
    channels: Optional[int],
) -> bytes:
    threshold = _pixels.check_int("solid_threshold", solid_threshold, _pixels.INT32_MIN, _pixels.INT32_MAX)
    texels = _pixels.prepare(pixels, width, height, channels, format.channels, pad)
    blocks = (texels.width // 4) * (texels.height // 4)
    if blocks == 0:
        return b""
    out = bytearray(blocks * format.block_bytes)
    src, keep_src = _pointer(texels.data)
    dst, keep_dst = _pointer(out)
    # ctypes releases the GIL for the call: other threads keep running while this one encodes.
    getattr(lib, format.function)(src, texels.width, texels.height, threshold, dst)
    del keep_src, keep_dst
    return bytes(out)
