"""Shared fixtures: an independent ctypes reference into the library, and seeded images."""
from __future__ import annotations

import ctypes
import random
from typing import Callable

import pytest

import bcforge

# The library's own entry points, declared here apart from the package's bindings.
_REFERENCE = ctypes.CDLL(bcforge.library_path)
for _name in ("encode_bc1_ex", "encode_bc5_ex", "encode_bc7_rgba_ex"):
    getattr(_REFERENCE, _name).argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32,
                                           ctypes.c_int32, ctypes.c_char_p]
    getattr(_REFERENCE, _name).restype = None

_FUNCTION = {"bc1": "encode_bc1_ex", "bc5": "encode_bc5_ex", "bc7": "encode_bc7_rgba_ex"}
BLOCK_BYTES = {"bc1": 8, "bc5": 16, "bc7": 16}
CHANNELS = {"bc1": 3, "bc5": 3, "bc7": 4}


def reference(fmt: str, texels: bytes, width: int, height: int, threshold: int = 0) -> bytes:
    """The library's output for packed texels of the format's own texel size."""
    assert len(texels) >= width * height * CHANNELS[fmt]
    out = ctypes.create_string_buffer((width // 4) * (height // 4) * BLOCK_BYTES[fmt])
    getattr(_REFERENCE, _FUNCTION[fmt])(texels, width, height, threshold, out)
    return out.raw


@pytest.fixture
def image_bytes() -> Callable[[int, int, int], bytes]:
    """Seeded texels with some flat runs, so that thresholds change the output."""

    def make(width: int, height: int, channels: int, seed: int = 1) -> bytes:
        rng = random.Random(seed)
        out = bytearray()
        for _ in range(width * height):
            out += bytes(rng.choice((16, 17, rng.randrange(256))) for _ in range(channels))
        return bytes(out)

    return make
