"""Bad input is refused with a clear message before anything reaches the library."""
from __future__ import annotations

import numpy as np
import pytest
from PIL import Image

import bcforge

RGB_4X4 = bytes(48)


class _NoLibrary:
    """Stands in for the library: any use of it fails the test."""

    def __getattr__(self, name: str):
        pytest.fail(f"{name} was reached with bad input")


CASES = [
    # (id, format, args, kwargs, exception, message fragment)
    ("int", "bc1", (12345,), {}, TypeError, "pixels must be bytes"),
    ("str", "bc1", ("abc", 1, 1), {}, TypeError, "not str"),
    ("list", "bc7", ([0] * 64, 4, 4), {}, TypeError, "not list"),
    ("float_array", "bc1", (np.zeros((4, 4, 3)),), {}, TypeError, "dtype float64"),
    ("uint16_array", "bc5", (np.zeros((4, 4, 3), np.uint16),), {}, TypeError, "dtype uint16"),
    ("int8_array", "bc7", (np.zeros((4, 4, 4), np.int8),), {}, TypeError, "dtype int8"),
    ("2d_array", "bc1", (np.zeros((4, 12), np.uint8),), {}, ValueError, "got shape (4, 12)"),
    ("4d_array", "bc1", (np.zeros((1, 4, 4, 3), np.uint8),), {}, ValueError, "got shape (1, 4, 4, 3)"),
    ("two_channels", "bc5", (np.zeros((4, 4, 2), np.uint8),), {}, ValueError, "(height, width, 3 or 4)"),
    ("five_channels", "bc7", (np.zeros((4, 4, 5), np.uint8),), {}, ValueError, "(height, width, 3 or 4)"),
    ("flat_without_size", "bc1", (RGB_4X4,), {}, TypeError, "width and height are required"),
    ("flat_without_height", "bc1", (RGB_4X4, 4), {}, TypeError, "width and height are required"),
    ("short_rgb", "bc1", (bytes(47), 4, 4), {}, ValueError, "holds 47 bytes; a 4 x 4 image of 3-byte texels needs 48"),
    ("short_rgba", "bc7", (bytes(63), 4, 4), {}, ValueError, "holds 63 bytes; a 4 x 4 image of 4-byte texels needs 64"),
    ("short_as_rgba", "bc1", (RGB_4X4, 4, 4), {"channels": 4}, ValueError, "needs 64"),
    ("width_mismatch", "bc1", (np.zeros((4, 8, 3), np.uint8), 4), {}, ValueError, "width=4 does not match"),
    ("height_mismatch", "bc1", (np.zeros((4, 8, 3), np.uint8), 8, 8), {}, ValueError, "height=8 does not match"),
    ("channels_mismatch", "bc1", (np.zeros((4, 4, 3), np.uint8),), {"channels": 4}, ValueError, "channels=4"),
    ("channels_two", "bc1", (RGB_4X4, 4, 4), {"channels": 2}, ValueError, "channels must be between 3 and 4"),
    ("negative_width", "bc1", (RGB_4X4, -4, 4), {}, ValueError, "width must be between 0 and 2147483647"),
    ("width_over_int32", "bc1", (RGB_4X4, 2**31, 1), {}, ValueError, "width must be between 0 and 2147483647"),
    ("height_over_int32", "bc7", (RGB_4X4, 1, 2**31), {}, ValueError, "height must be between"),
    ("float_width", "bc1", (RGB_4X4, 4.0, 4), {}, TypeError, "width must be an integer, not float"),
    ("bool_height", "bc1", (RGB_4X4, 4, True), {}, TypeError, "height must be an integer, not bool"),
    ("threshold_over_int32", "bc1", (RGB_4X4, 4, 4, 2**31), {}, ValueError, "solid_threshold must be between"),
    ("threshold_under_int32", "bc1", (RGB_4X4, 4, 4, -(2**31) - 1), {}, ValueError, "solid_threshold must be"),
    ("threshold_str", "bc1", (RGB_4X4, 4, 4, "1"), {}, TypeError, "solid_threshold must be an integer"),
    ("pillow_16_bit", "bc1", (Image.new("I;16", (4, 4)),), {}, TypeError, "not 8 bits per channel"),
    ("pillow_float", "bc7", (Image.new("F", (4, 4)),), {}, TypeError, "not 8 bits per channel"),
    ("pillow_size_mismatch", "bc1", (Image.new("RGB", (4, 4)), 8), {}, ValueError, "width=8 does not match"),
    ("pillow_channels", "bc1", (Image.new("RGB", (4, 4)),), {"channels": 3}, ValueError, "only to flat buffers"),
    ("unknown_format", "bc3", (RGB_4X4, 4, 4), {}, ValueError, "unknown block format 'bc3'"),
]


@pytest.mark.parametrize("fmt, args, kwargs, error, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_input_is_refused_before_the_library(monkeypatch, fmt, args, kwargs, error, message) -> None:
    monkeypatch.setattr(bcforge, "_lib", _NoLibrary())
    with pytest.raises(error) as raised:
        bcforge.encode(args[0], fmt, *args[1:], **kwargs)
    assert message in str(raised.value)


@pytest.mark.parametrize("function", (bcforge.encode_bc1, bcforge.encode_bc5, bcforge.encode_bc7))
def test_named_encoders_check_too(monkeypatch, function) -> None:
    monkeypatch.setattr(bcforge, "_lib", _NoLibrary())
    with pytest.raises(ValueError, match="needs"):
        function(bytes(10), 4, 4)
