"""Whole texture files through the pipeline library (bcforge_texture.h): images to DDS or KTX2
bytes as `bcforge compress` writes them, and DDS or KTX2 files described and decoded."""
from __future__ import annotations

import ctypes
import os
import sys
from typing import Any, Dict, List, NamedTuple, Optional, Tuple, Union

from . import _library
from ._formats import ColourSpace, Format

PathLike = Union[str, "os.PathLike[str]"]

OK, INVALID_ARGUMENT, BAD_INPUT, TOO_LARGE, OUT_OF_MEMORY, IO_ERROR = range(6)
PIXELS, ENCODED, PATH = range(3)
THREADS_AT_MOST = 1
SHAPE_2D, SHAPE_CUBE, SHAPE_ARRAY, SHAPE_CUBE_ARRAY = range(4)
_FORMAT_CODE = {"bc1": 1, "bc3": 3, "bc4": 4, "bc5": 5, "bc7": 7}   # texture formats: the encoders' and BC3, BC4
_FORMAT_NAME = {code: name for name, code in _FORMAT_CODE.items()}
_CHANNELS = ("r", "g", "b", "a")
_CONTAINERS = ("dds", "ktx2")
_FILTERS = ("kaiser", "box")
_ALPHA_MODES = ("unknown", "straight", "premultiplied", "opaque", "custom")
_LAYOUT_OF_CHANNELS = {1: 1, 2: 2, 3: 3, 4: 4}   # grey, grey + alpha, RGB, RGBA
_PILLOW_LAYOUTS = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4}


class _Error(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("message", ctypes.c_char * 512)]


class _Image(ctypes.Structure):
    _fields_ = [("texels", ctypes.c_void_p), ("width", ctypes.c_uint32), ("height", ctypes.c_uint32),
                ("stride", ctypes.c_size_t), ("layout", ctypes.c_int)]


class _Source(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int), ("image", _Image), ("data", ctypes.c_void_p), ("size", ctypes.c_size_t),
                ("path", ctypes.c_char_p), ("read", ctypes.c_void_p), ("context", ctypes.c_void_p)]


class _Options(ctypes.Structure):
    _fields_ = [("struct_size", ctypes.c_size_t), ("format", ctypes.c_int), ("container", ctypes.c_int),
                ("mip_levels", ctypes.c_uint32), ("mip_filter", ctypes.c_int), ("colour_space", ctypes.c_int),
                ("normal", ctypes.c_int), ("alpha_coverage", ctypes.c_float), ("zstd_level", ctypes.c_int),
                ("solid_threshold", ctypes.c_int32), ("threads", ctypes.c_uint32), ("flags", ctypes.c_uint32),
                ("channel", ctypes.c_int), ("swizzle", ctypes.c_char * 4), ("flip_y", ctypes.c_int),
                ("resize_width", ctypes.c_uint32), ("resize_height", ctypes.c_uint32), ("max_size", ctypes.c_uint32),
                ("pow2", ctypes.c_int), ("wrap", ctypes.c_int), ("shape", ctypes.c_int)]


class _File(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("width", ctypes.c_uint32),
                ("height", ctypes.c_uint32), ("levels", ctypes.c_uint32), ("encode_seconds", ctypes.c_double),
                ("mip_seconds", ctypes.c_double)]


class _Level(ctypes.Structure):
    _fields_ = [("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("blocks", ctypes.c_void_p),
                ("size", ctypes.c_size_t)]


class _Info(ctypes.Structure):
    _fields_ = [("container", ctypes.c_int), ("format", ctypes.c_int), ("colour_space", ctypes.c_int),
                ("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("level_count", ctypes.c_uint32),
                ("opaque", ctypes.c_int), ("alpha_mode", ctypes.c_int), ("dxgi_format", ctypes.c_uint32),
                ("vk_format", ctypes.c_uint32), ("supercompression", ctypes.c_uint32),
                ("levels", ctypes.POINTER(_Level)), ("faces", ctypes.c_uint32), ("layers", ctypes.c_uint32),
                ("array", ctypes.c_int)]


PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    "bcforge_texture_options_init": (None, [ctypes.POINTER(_Options), ctypes.c_size_t]),
    "bcforge_texture_compress": (ctypes.c_int, [ctypes.POINTER(_Source), ctypes.c_size_t, ctypes.POINTER(_Options),
                                                ctypes.POINTER(ctypes.POINTER(_File)), ctypes.POINTER(_Error)]),
    "bcforge_texture_free": (None, [ctypes.POINTER(_File)]),
    "bcforge_texture_open": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p),
                                            ctypes.POINTER(_Error)]),
    "bcforge_texture_open_path": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                                 ctypes.POINTER(_Error)]),
    "bcforge_texture_describe": (ctypes.POINTER(_Info), [ctypes.c_void_p]),
    "bcforge_texture_decode": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_size_t,
                                              ctypes.POINTER(_Error)]),
    "bcforge_texture_surface_level": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                                     ctypes.c_uint32, ctypes.POINTER(_Level), ctypes.POINTER(_Error)]),
    "bcforge_texture_decode_surface": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                                      ctypes.c_uint32, ctypes.c_void_p, ctypes.c_size_t,
                                                      ctypes.POINTER(_Error)]),
    "bcforge_texture_close": (None, [ctypes.c_void_p]),
}

_lib: Optional[ctypes.CDLL] = None
library_path: Optional[str] = None


def _texture_library() -> ctypes.CDLL:
    """bcforge_texture, loaded on first use (encode_* need only libbcforge)."""
    global _lib, library_path
    if _lib is None:
        _lib, library_path = _library.load_texture(os.path.dirname(os.path.abspath(__file__)), os.environ, PROTOTYPES)
    return _lib


def _raise(status: int, error: _Error, filename: Optional[str] = None) -> None:
    message = error.message.decode("utf-8", "replace")
    if status == OUT_OF_MEMORY:
        raise MemoryError(message)
    if status == IO_ERROR:
        raise OSError(0, message, filename) if filename else OSError(message)
    raise ValueError(f"{filename}: {message}" if filename else message)


def _path_bytes(path: PathLike) -> bytes:
    """A path as the library takes it: UTF-8 on Windows, the file system's own bytes elsewhere."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        return text
    return text.encode("utf-8") if sys.platform == "win32" else os.fsencode(text)


def _is_pillow_image(value: object) -> bool:
    return type(value).__module__.startswith("PIL.") and hasattr(value, "tobytes") and hasattr(value, "mode")


def _pillow_texels(image: Any) -> Tuple[bytes, int, int, int]:
    """A Pillow image's texels in the layout nearest its mode: palette and other modes to RGB,
    or RGBA where they have alpha or transparency."""
    if image.mode not in _PILLOW_LAYOUTS:
        alpha = "A" in image.mode or "transparency" in image.info
        image = image.convert("RGBA" if alpha else "RGB")
    return image.tobytes(), image.width, image.height, _PILLOW_LAYOUTS[image.mode]


def _source(source: Any) -> Tuple[_Source, Any, Optional[str]]:
    """The C source for a path, encoded bytes, an array or a Pillow image, the object that keeps
    its memory alive during the call, and the name for messages."""
    s = _Source()
    if isinstance(source, (str, os.PathLike)):
        s.kind = PATH
        s.path = _path_bytes(source)
        return s, s.path, os.fspath(source)
    if isinstance(source, (bytes, bytearray, memoryview)):
        view = memoryview(source).cast("B")
        keep = (ctypes.c_char * len(view)).from_buffer_copy(view) if view.readonly else \
            (ctypes.c_char * len(view)).from_buffer(view)
        s.kind = ENCODED
        s.data = ctypes.addressof(keep)
        s.size = len(view)
        return s, keep, None
    if _is_pillow_image(source):
        texels, width, height, layout = _pillow_texels(source)
        keep = ctypes.create_string_buffer(texels, len(texels))
        s.kind = PIXELS
        s.image = _Image(ctypes.addressof(keep), width, height, 0, layout)
        return s, keep, None
    if hasattr(source, "__array_interface__"):
        import numpy
        array = numpy.asarray(source)
        if array.dtype != numpy.uint8:
            raise TypeError(f"arrays must be of dtype uint8, not {array.dtype}")
        if array.ndim == 2:
            array = array[:, :, None]
        if array.ndim != 3 or array.shape[2] not in _LAYOUT_OF_CHANNELS:
            raise ValueError(f"an array of shape (H, W), (H, W, 2), (H, W, 3) or (H, W, 4) is needed, "
                             f"not {tuple(numpy.shape(source))}")
        height, width, channels = array.shape
        if array.strides[2] != 1 or array.strides[1] != channels or array.strides[0] < width * channels:
            array = numpy.ascontiguousarray(array)
        s.kind = PIXELS
        s.image = _Image(array.ctypes.data, width, height, array.strides[0], _LAYOUT_OF_CHANNELS[channels])
        return s, array, None
    raise TypeError("source must be a path, the bytes of a PNG, JPEG or TGA file, a uint8 NumPy array or a "
                    f"Pillow image, not {type(source).__name__}")


def _choice(name: str, value: Any, names: Tuple[str, ...]) -> int:
    text = value.value if isinstance(value, ColourSpace) else value
    if isinstance(text, str) and text.lower() in names:
        return names.index(text.lower())
    raise ValueError(f"{name} must be one of {', '.join(repr(n) for n in names)}, not {value!r}")


def _whole(name: str, value: Any, low: int, high: int = 16384) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise ValueError(f"{name} must be a whole number from {low} to {high}, not {value!r}")
    return value


def options(format: Union[Format, str], *, mipmaps: bool = False, mip_levels: Optional[int] = None,
            mip_filter: str = "kaiser", colour_space: Union[ColourSpace, str] = "linear", normal: bool = False,
            alpha_coverage: Optional[float] = None, container: str = "dds", zstd: Optional[int] = None,
            solid_threshold: int = 0, threads: Optional[int] = None, channel: Optional[str] = None,
            swizzle: Optional[str] = None, flip_y: bool = False, resize: Optional[Tuple[int, int]] = None,
            max_size: Optional[int] = None, pow2: bool = False, wrap: bool = False) -> _Options:
    """The library's options for compress's keywords (checked by the library itself)."""
    o = _Options()
    _texture_library().bcforge_texture_options_init(ctypes.byref(o), ctypes.sizeof(o))
    names = tuple(_FORMAT_CODE)
    o.format = _FORMAT_CODE[names[_choice("format", format, names)]]
    if channel is not None:
        if o.format != _FORMAT_CODE["bc4"]:
            raise ValueError("channel chooses BC4's one channel: use format=\"bc4\" (swizzle rearranges the others)")
        o.channel = _choice("channel", channel, _CHANNELS)
    if mipmaps and mip_levels is not None:
        raise ValueError("mipmaps=True writes the full chain, mip_levels=N its first N levels: give one of them")
    if mip_levels is not None and (isinstance(mip_levels, bool) or not isinstance(mip_levels, int) or mip_levels < 1):
        raise ValueError(f"mip_levels must be a whole number of at least 1, not {mip_levels!r}")
    o.mip_levels = 0 if mipmaps else min(mip_levels or 1, 2 ** 32 - 1)
    o.mip_filter = _choice("mip_filter", mip_filter, _FILTERS)
    o.colour_space = _choice("colour_space", colour_space, ("linear", "srgb"))
    o.normal = bool(normal)
    o.alpha_coverage = -1.0 if alpha_coverage is None else float(alpha_coverage)
    o.container = _choice("container", container, _CONTAINERS)
    for name, value, low, high in (("zstd", zstd, 0, 2 ** 31 - 1), ("solid_threshold", solid_threshold, -2 ** 31,
                                                                    2 ** 31 - 1), ("threads", threads, 0, 2 ** 32 - 1)):
        if value is not None and (isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high):
            raise ValueError(f"{name} must be a whole number from {low} to {high}, not {value!r}")
    if swizzle is not None:
        if not isinstance(swizzle, str) or len(swizzle) != 4 or not swizzle.isascii():
            raise ValueError(f"swizzle must be four of r, g, b, a, 0 and 1, such as 'rgb1' or 'bgra', not {swizzle!r}")
        o.swizzle = swizzle.encode("ascii")
    o.flip_y = bool(flip_y)
    if resize is not None:
        if isinstance(resize, str) or len(resize) != 2:
            raise ValueError(f"resize must be (width, height), not {resize!r}")
        o.resize_width, o.resize_height = _whole("resize", resize[0], 1), _whole("resize", resize[1], 1)
    o.max_size = _whole("max_size", max_size, 1) if max_size is not None else 0
    o.pow2 = bool(pow2)
    o.wrap = bool(wrap)
    o.zstd_level = zstd or 0
    o.solid_threshold = solid_threshold
    o.threads = threads or 0
    return o


class Compressed(NamedTuple):
    """A texture file made by compress_file: its bytes and what the tool's --json says of it."""
    data: bytes
    width: int
    height: int
    levels: int
    encode_seconds: float


def compress_file(source: Any, o: _Options) -> Compressed:
    """One call of bcforge_texture_compress: one source, or a list of them for o.shape."""
    lib = _texture_library()
    many = isinstance(source, (list, tuple))
    if many != (o.shape != SHAPE_2D):
        raise TypeError("cubemap=True and array=True take a list of sources" if many is False else
                        "a list of sources is a cube map's faces (cubemap=True) or an array's layers (array=True)")
    items = list(source) if many else [source]
    made_sources = [_source(item) for item in items]
    sources = (_Source * max(1, len(items)))(*(s for s, _, _ in made_sources))
    made = ctypes.POINTER(_File)()
    error = _Error()
    status = lib.bcforge_texture_compress(sources, len(items), ctypes.byref(o), ctypes.byref(made),
                                          ctypes.byref(error))
    names = [name for _, _, name in made_sources]
    del made_sources
    if status != OK:
        _raise(status, error, names[0] if len(names) == 1 else None)
    try:
        f = made.contents
        return Compressed(ctypes.string_at(f.data, f.size), f.width, f.height, f.levels, f.encode_seconds)
    finally:
        lib.bcforge_texture_free(made)


class TextureInfo(NamedTuple):
    """What a DDS or KTX2 file holds."""
    container: str                      # "dds" or "ktx2"
    format: str                         # "bc1", "bc3", "bc4", "bc5" or "bc7"
    width: int
    height: int
    levels: Tuple[Tuple[int, int], ...]  # (width, height) of every level, the top first
    colour_space: str                   # "linear" or "srgb"
    opaque: bool                        # alpha reads as 1 (or the format has none)
    alpha_mode: str                     # "unknown", "straight", "premultiplied", "opaque" or "custom"
    supercompression: str               # "none" or "zstd" (KTX2)
    faces: int = 1                      # 6: a cube map (+X, -X, +Y, -Y, +Z, -Z)
    layers: int = 1                     # an array's layers (of cube maps, if faces is 6)
    array: bool = False                 # an array texture (of one layer, too)


class _Reader:
    """An open file of the library, closed when the block ends."""

    def __init__(self, source: Any):
        self.lib = _texture_library()
        self.handle = ctypes.c_void_p()
        error = _Error()
        name = None
        if isinstance(source, (str, os.PathLike)):
            name = os.fspath(source)
            status = self.lib.bcforge_texture_open_path(_path_bytes(source), ctypes.byref(self.handle),
                                                        ctypes.byref(error))
        elif isinstance(source, (bytes, bytearray, memoryview)):
            view = memoryview(source).cast("B")
            data = (ctypes.c_char * len(view)).from_buffer_copy(view) if view.readonly else \
                (ctypes.c_char * len(view)).from_buffer(view)
            status = self.lib.bcforge_texture_open(data, len(view), ctypes.byref(self.handle), ctypes.byref(error))
        else:
            raise TypeError(f"source must be a path or the bytes of a DDS or KTX2 file, not {type(source).__name__}")
        if status != OK:
            _raise(status, error, name)
        self.info = self.lib.bcforge_texture_describe(self.handle).contents

    def __enter__(self) -> "_Reader":
        return self

    def __exit__(self, *exc: object) -> None:
        self.lib.bcforge_texture_close(self.handle)

    def describe(self) -> TextureInfo:
        i = self.info
        return TextureInfo(
            container=_CONTAINERS[i.container], format=_FORMAT_NAME[i.format], width=i.width, height=i.height,
            levels=tuple((i.levels[n].width, i.levels[n].height) for n in range(i.level_count)),
            colour_space="srgb" if i.colour_space else "linear", opaque=bool(i.opaque),
            alpha_mode=_ALPHA_MODES[i.alpha_mode] if 0 <= i.alpha_mode < len(_ALPHA_MODES) else "unknown",
            supercompression="zstd" if i.supercompression == 2 else "none", faces=i.faces, layers=i.layers,
            array=bool(i.array))

    def blocks(self, level: int, face: int = 0, layer: int = 0) -> bytes:
        entry = _Level()
        error = _Error()
        status = self.lib.bcforge_texture_surface_level(self.handle, self._level(level), self._index("face", face),
                                                        self._index("layer", layer), ctypes.byref(entry),
                                                        ctypes.byref(error))
        if status != OK:
            _raise(status, error)
        return ctypes.string_at(entry.blocks, entry.size)

    def decode(self, level: int, face: int = 0, layer: int = 0) -> Any:
        import numpy
        entry = self.info.levels[self._level(level)]
        out = numpy.empty((entry.height, entry.width, 4), dtype=numpy.uint8)
        error = _Error()
        status = self.lib.bcforge_texture_decode_surface(self.handle, level, self._index("face", face),
                                                         self._index("layer", layer), out.ctypes.data, out.nbytes,
                                                         ctypes.byref(error))
        if status != OK:
            _raise(status, error)
        return out

    def _level(self, level: int) -> int:
        if isinstance(level, bool) or not isinstance(level, int) or not 0 <= level < self.info.level_count:
            raise ValueError(f"no mip level {level!r} (the file has {self.info.level_count})")
        return level

    @staticmethod
    def _index(name: str, value: int) -> int:
        """A face or layer number the library checks against the file (it says what the file has)."""
        if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value < 2 ** 32:
            raise ValueError(f"no {name} {value!r}")
        return value
