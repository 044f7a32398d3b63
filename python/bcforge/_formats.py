"""The three block formats and what the encoders and the DDS container need to know of each."""
from __future__ import annotations

import enum
from typing import NamedTuple, Union


class _Layout(NamedTuple):
    channels: int       # bytes per source texel the library reads
    block_bytes: int    # bytes per encoded 4x4 block
    function: str       # exported name of the threshold-taking encoder


_LAYOUTS = {
    "bc1": _Layout(3, 8, "encode_bc1_ex"),
    "bc5": _Layout(3, 16, "encode_bc5_ex"),
    "bc7": _Layout(4, 16, "encode_bc7_rgba_ex"),
}


class Format(str, enum.Enum):
    """A block format. Compares equal to its lower-case name ("bc1", "bc5", "bc7")."""

    BC1 = "bc1"
    BC5 = "bc5"
    BC7 = "bc7"

    @property
    def channels(self) -> int:
        """Bytes per texel of the encoder's input: 3 (RGB) for BC1 and BC5, 4 (RGBA) for BC7."""
        return _LAYOUTS[self.value].channels

    @property
    def block_bytes(self) -> int:
        """Bytes per encoded 4x4 block: 8 for BC1, 16 for BC5 and BC7."""
        return _LAYOUTS[self.value].block_bytes

    @property
    def function(self) -> str:
        return _LAYOUTS[self.value].function

    def __str__(self) -> str:
        return self.value

    @classmethod
    def parse(cls, value: Union["Format", str]) -> "Format":
        """A Format from itself or its name in any case ("BC7", "bc7")."""
        if isinstance(value, cls):
            return value
        if isinstance(value, str):
            try:
                return cls(value.lower())
            except ValueError:
                pass
        names = ", ".join(repr(f.value) for f in cls)
        raise ValueError(f"unknown block format {value!r}; expected one of {names}")


class ColourSpace(str, enum.Enum):
    """How a texture's colour values are to be read. Compares equal to its name.

    "linear" values are used as stored (normal maps, masks, data); "srgb" values are
    sRGB-encoded colour, which the GPU decodes to linear light when it samples the texture.
    Only BC1 and BC7 have sRGB forms; BC5 is always linear.
    """

    LINEAR = "linear"
    SRGB = "srgb"

    def __str__(self) -> str:
        return self.value

    @classmethod
    def parse(cls, value: Union["ColourSpace", str]) -> "ColourSpace":
        """A ColourSpace from itself or its name in any case ("sRGB", "linear")."""
        if isinstance(value, cls):
            return value
        if isinstance(value, str):
            try:
                return cls(value.lower())
            except ValueError:
                pass
        names = ", ".join(repr(c.value) for c in cls)
        raise ValueError(f"unknown colour space {value!r}; expected one of {names}")

    def check_format(self, format: Format) -> None:
        """Raises ValueError when `format` has no form in this colour space (BC5 in sRGB)."""
        if self is ColourSpace.SRGB and format is Format.BC5:
            raise ValueError("BC5 has no sRGB form: it holds two linear channels (normal maps, masks)")
