"""compress, decode and describe: the tool's bytes for the tool's options, from every kind of
source, and the tool's texels for every level read back."""
from __future__ import annotations

import os
import subprocess
from pathlib import Path
from typing import Any, Dict, List, Tuple

import numpy
import pytest
from PIL import Image

import bcforge

TOOL = os.environ.get("BCFORGE_TOOL", "")
CORPUS = Path(os.environ.get("BCFORGE_CORPUS", Path(__file__).resolve().parents[3] / "shared" / "corpus"))
needs_tool = pytest.mark.skipif(not TOOL, reason="BCFORGE_TOOL names no bcforge program")


def generated(mode: str, width: int = 45, height: int = 30, seed: int = 3) -> Image.Image:
    """Edges, gradients, noise and partial alpha, of a size off whole blocks."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width]
    rgba = numpy.stack([x * 255 // width, numpy.where(y < height // 2, 40, 200), rng.integers(0, 256, (height, width)),
                        (x + y) * 7 % 256], axis=2).astype(numpy.uint8)
    return Image.fromarray(rgba, "RGBA").convert(mode)


def tool_bytes(tmp_path: Path, image: Path, args: List[str], container: str) -> bytes:
    out = tmp_path / f"tool.{container}"
    subprocess.run([TOOL, "compress", str(image), *args, "-o", str(out), "-q"], check=True)
    return out.read_bytes()


# (keywords of compress, the tool's options for them)
OPTION_CASES: List[Tuple[Dict[str, Any], List[str]]] = [
    ({}, []),
    ({"mipmaps": True, "colour_space": "srgb"}, ["--mipmaps", "--srgb"]),
    ({"mip_levels": 3, "mip_filter": "box", "solid_threshold": 12}, ["--mip-levels", "3", "--mip-filter", "box",
                                                                    "--solid-threshold", "12"]),
    ({"mipmaps": True, "container": "ktx2", "zstd": 9, "colour_space": "srgb"},
     ["--mipmaps", "--container", "ktx2", "--zstd", "9", "--srgb"]),
    ({"mipmaps": True, "container": "ktx2"}, ["--mipmaps", "--container", "ktx2"]),
    ({"swizzle": "bgra", "container": "ktx2"}, ["--swizzle", "bgra", "--container", "ktx2"]),
    ({"swizzle": "rrr1", "flip_y": True, "mipmaps": True}, ["--swizzle", "rrr1", "--flip-y", "--mipmaps"]),
    ({"resize": (64, 40), "mipmaps": True, "container": "ktx2"}, ["--resize", "64x40", "--mipmaps", "--container",
                                                                  "ktx2"]),
    ({"max_size": 50, "pow2": True, "wrap": True, "mipmaps": True}, ["--max-size", "50", "--pow2", "--wrap",
                                                                     "--mipmaps"]),
    ({"pow2": True, "flip_y": True, "container": "ktx2"}, ["--pow2", "--flip-y", "--container", "ktx2"]),
    ({"wrap": True, "mip_levels": 3, "max_size": 33}, ["--wrap", "--mip-levels", "3", "--max-size", "33"]),
]
FORMAT_CASES = [("bc1", {}, []), ("bc7", {}, []),
                ("bc5", {"normal": True}, ["--normal"]),
                ("bc7", {"alpha_coverage": 0.5, "mipmaps": True}, ["--alpha-coverage", "0.5", "--mipmaps"]),
                ("bc3", {}, []),
                ("bc3", {"alpha_coverage": 0.3, "mipmaps": True}, ["--alpha-coverage", "0.3", "--mipmaps"]),
                ("bc4", {}, []),
                *[("bc4", {"channel": c}, ["--channel", c]) for c in "rgba"]]
IMAGES = ["game_bricks.png", "alpha_planet_sprite.png", "normal_roof_tiles.png", "photo_forest_path.png"]


def cases() -> List[Any]:
    """Every image in every format, the option sets taken in turn (each meets every format)."""
    out = []
    for i, image in enumerate(IMAGES):
        for j, (fmt, extra, extra_args) in enumerate(FORMAT_CASES):
            for keywords, args in [OPTION_CASES[(i + j) % len(OPTION_CASES)], OPTION_CASES[(i + j + 2) % len(OPTION_CASES)]]:
                if fmt in ("bc4", "bc5") and keywords.get("colour_space") == "srgb":
                    continue
                if "alpha_coverage" in extra and ("mip_levels" in keywords or "mipmaps" in keywords):
                    keywords = {k: v for k, v in keywords.items() if k not in ("mip_levels", "mipmaps")}
                    args = [a for n, a in enumerate(args) if a not in ("--mipmaps", "--mip-levels") and
                            not (n and args[n - 1] == "--mip-levels")]
                out.append(pytest.param(image, fmt, {**keywords, **extra}, [*args, *extra_args],
                                        id=f"{image}-{fmt}-{'-'.join(a.strip('-') for a in args + extra_args) or 'plain'}"))
    return out


@needs_tool
@pytest.mark.parametrize("image,fmt,keywords,args", cases())
def test_the_tools_bytes_from_a_path_bytes_an_array_and_an_image(tmp_path: Path, image: str, fmt: str,
                                                                 keywords: Dict[str, Any], args: List[str]) -> None:
    path = CORPUS / image
    container = keywords.get("container", "dds")
    want = tool_bytes(tmp_path, path, ["-f", fmt, *args], container)
    assert bcforge.compress(path, fmt, **keywords) == want
    assert bcforge.compress(str(path), fmt, **keywords) == want
    assert bcforge.compress(path.read_bytes(), fmt, **keywords) == want
    with Image.open(path) as opened:
        assert bcforge.compress(opened, fmt, **keywords) == want
        assert bcforge.compress(numpy.asarray(opened), fmt, **keywords) == want


@needs_tool
@pytest.mark.parametrize("mode", ["L", "LA", "RGB", "RGBA"])
def test_every_layout_of_array_is_its_png(tmp_path: Path, mode: str) -> None:
    image = generated(mode)
    png = tmp_path / f"{mode}.png"
    image.save(png)
    array = numpy.asarray(image)
    for fmt, keywords, args in [("bc7", {"mipmaps": True}, ["--mipmaps"]), ("bc1", {"colour_space": "srgb"}, ["--srgb"])]:
        assert bcforge.compress(array, fmt, **keywords) == tool_bytes(tmp_path, png, ["-f", fmt, *args], "dds")
    # A view with rows apart (every other column) is read through its strides.
    wide = numpy.repeat(array, 2, axis=1)
    assert bcforge.compress(wide[:, ::2], "bc7") == bcforge.compress(array, "bc7")


@needs_tool
@pytest.mark.parametrize("container,keywords", [("dds", {}), ("ktx2", {"zstd": 5})])
@pytest.mark.parametrize("fmt", ["bc1", "bc3", "bc4", "bc5", "bc7"])
def test_every_level_decodes_to_the_tools_texels(tmp_path: Path, container: str, keywords: Dict[str, Any],
                                                 fmt: str) -> None:
    source = generated("RGBA", 37, 21)
    data = bcforge.compress(numpy.asarray(source), fmt, mipmaps=True, container=container, **keywords)
    texture = tmp_path / f"t.{container}"
    texture.write_bytes(data)
    info = bcforge.describe(data)
    assert info == bcforge.describe(texture)
    assert (info.container, info.format, info.width, info.height) == (container, fmt, 37, 21)
    assert info.levels == tuple((max(1, 37 >> n), max(1, 21 >> n)) for n in range(6))
    assert info.opaque == (fmt not in ("bc3", "bc7")) and info.supercompression == ("zstd" if keywords else "none")
    for level, (width, height) in enumerate(info.levels):
        png = tmp_path / f"level{level}.png"
        subprocess.run([TOOL, "decompress", str(texture), "--level", str(level), "-o", str(png)], check=True,
                       stdout=subprocess.DEVNULL)
        got = bcforge.decode(texture, level)
        assert got.shape == (height, width, 4)
        with Image.open(png) as want:
            expected = numpy.asarray(want.convert("RGBA"))
        channels = 2 if fmt == "bc5" else 4   # the tool's PNG of BC5 has blue rebuilt from 0
        assert numpy.array_equal(got[..., :channels], expected[..., :channels])
        assert numpy.array_equal(bcforge.decode(data, level), got)


def faces(count: int, size: Tuple[int, int] = (24, 24)) -> List[Image.Image]:
    return [generated("RGBA", *size, seed=seed) for seed in range(count)]


# (cubemap, array, surfaces, format, keywords, the tool's options for them)
SURFACE_CASES = [
    (True, False, 6, "bc7", {"mipmaps": True, "colour_space": "srgb"}, ["--mipmaps", "--srgb"]),
    (True, False, 6, "bc1", {"container": "ktx2", "zstd": 4}, ["--container", "ktx2", "--zstd", "4"]),
    (False, True, 3, "bc4", {"channel": "a", "mipmaps": True}, ["--channel", "a", "--mipmaps"]),
    (False, True, 1, "bc3", {"container": "ktx2", "mip_levels": 2}, ["--container", "ktx2", "--mip-levels", "2"]),
    (True, True, 12, "bc5", {"resize": (16, 16), "container": "ktx2"}, ["--resize", "16x16", "--container", "ktx2"]),
    (True, True, 12, "bc3", {"swizzle": "gbra", "wrap": True, "mipmaps": True}, ["--swizzle", "gbra", "--wrap",
                                                                                 "--mipmaps"]),
]


@needs_tool
@pytest.mark.parametrize("cubemap,array,count,fmt,keywords,args", SURFACE_CASES)
def test_cube_maps_and_arrays_are_the_tools(tmp_path: Path, cubemap: bool, array: bool, count: int, fmt: str,
                                            keywords: Dict[str, Any], args: List[str]) -> None:
    images = faces(count)
    paths = []
    for n, image in enumerate(images):
        paths.append(tmp_path / f"surface{n}.png")
        image.save(paths[-1])
    container = keywords.get("container", "dds")
    texture = tmp_path / f"tool.{container}"
    shape = ["--cubemap"] * cubemap + ["--array"] * array
    subprocess.run([TOOL, "compress", *map(str, paths), "-f", fmt, *shape, *args, "-o", str(texture), "-q"],
                   check=True)
    data = bcforge.compress([numpy.asarray(i) for i in images], fmt, cubemap=cubemap, array=array, **keywords)
    assert data == texture.read_bytes()
    assert bcforge.compress(paths, fmt, cubemap=cubemap, array=array, **keywords) == data
    info = bcforge.describe(data)
    assert (info.faces, info.layers, info.array) == (6 if cubemap else 1, count // (6 if cubemap else 1), array)
    last_level = len(info.levels) - 1
    for face, layer, level in [(0, 0, 0), (info.faces - 1, info.layers - 1, last_level),
                               (info.faces // 2, info.layers // 2, 0)]:
        png = tmp_path / "want.png"
        subprocess.run([TOOL, "decompress", str(texture), "--level", str(level), "--face", str(face), "--layer",
                        str(layer), "-o", str(png)], check=True, stdout=subprocess.DEVNULL)
        got = bcforge.decode(data, level, face=face, layer=layer)
        with Image.open(png) as want:
            expected = numpy.asarray(want.convert("RGBA"))
        channels = 2 if fmt == "bc5" else 4
        assert numpy.array_equal(got[..., :channels], expected[..., :channels]), (face, layer, level)
    with pytest.raises(ValueError, match="no face 6|no face 1"):
        bcforge.decode(data, 0, face=info.faces)
    with pytest.raises(ValueError, match="no layer"):
        bcforge.decode(data, 0, layer=info.layers)


def test_surface_refusals() -> None:
    with pytest.raises(ValueError, match="count is 5"):
        bcforge.compress([numpy.asarray(i) for i in faces(5)], "bc7", cubemap=True)
    with pytest.raises(ValueError, match="count is 7"):
        bcforge.compress([numpy.asarray(i) for i in faces(7)], "bc7", cubemap=True, array=True)
    with pytest.raises(ValueError, match="not square"):
        bcforge.compress([numpy.asarray(i) for i in faces(6, (24, 16))], "bc7", cubemap=True)
    with pytest.raises(ValueError, match="source 1: 16x16, not the 24x24 of source 0"):
        bcforge.compress([numpy.asarray(faces(1)[0]), numpy.zeros((16, 16, 4), numpy.uint8)], "bc7", array=True)
    with pytest.raises(TypeError, match="list of sources"):
        bcforge.compress(numpy.zeros((8, 8, 4), numpy.uint8), "bc7", array=True)
    with pytest.raises(TypeError, match="list of sources"):
        bcforge.compress([numpy.zeros((8, 8, 4), numpy.uint8)], "bc7")
    with pytest.raises(ValueError, match="source 2: .*not a PNG, JPEG or TGA image"):
        bcforge.compress([numpy.zeros((8, 8, 4), numpy.uint8)] * 2 + [b"GIF89a" + bytes(20)], "bc7", array=True)


def test_refusals() -> None:
    array = numpy.zeros((8, 8, 4), numpy.uint8)
    with pytest.raises(ValueError, match="sRGB"):
        bcforge.compress(array, "bc5", colour_space="srgb")
    with pytest.raises(ValueError, match="BC4 has no sRGB"):
        bcforge.compress(array, "bc4", colour_space="srgb")
    with pytest.raises(ValueError, match="BC4's one channel"):
        bcforge.compress(array, "bc7", channel="g")
    with pytest.raises(ValueError, match="channel must be one of"):
        bcforge.compress(array, "bc4", channel="x")
    with pytest.raises(ValueError, match="format must be one of"):
        bcforge.compress(array, "bc6")
    with pytest.raises(ValueError, match="alpha_coverage"):
        bcforge.compress(array, "bc7", alpha_coverage=0.5)
    with pytest.raises(ValueError, match="alpha_coverage"):
        bcforge.compress(array, "bc1", alpha_coverage=0.5, mipmaps=True)
    with pytest.raises(ValueError, match="KTX2"):
        bcforge.compress(array, "bc7", zstd=3)
    with pytest.raises(ValueError, match="give one of them"):
        bcforge.compress(array, "bc7", mipmaps=True, mip_levels=2)
    with pytest.raises(ValueError, match="not a PNG, JPEG or TGA image"):
        bcforge.compress(b"GIF89a" + bytes(20), "bc7")
    with pytest.raises(OSError, match="No such file"):
        bcforge.compress("/nonexistent/image.png", "bc7")
    with pytest.raises(ValueError, match="shape"):
        bcforge.compress(numpy.zeros((4, 4, 5), numpy.uint8), "bc7")
    with pytest.raises(TypeError, match="uint8"):
        bcforge.compress(numpy.zeros((4, 4), numpy.float32), "bc7")
    with pytest.raises(TypeError):
        bcforge.compress(12, "bc7")
    for keywords, match in [({"swizzle": "rgbx"}, "swizzle"), ({"swizzle": "rgb"}, "swizzle"),
                            ({"resize": (0, 8)}, "resize"), ({"resize": (16384, 16385)}, "resize"),
                            ({"resize": (8, 8), "max_size": 4}, "resize sets the size exactly"),
                            ({"resize": (8, 8), "pow2": True}, "resize sets the size exactly"),
                            ({"max_size": 0}, "max_size"), ({"max_size": 16385}, "max_size")]:
        with pytest.raises(ValueError, match=match):
            bcforge.compress(array, "bc7", **keywords)
    data = bcforge.compress(array, "bc7")
    with pytest.raises(ValueError, match="no mip level 1"):
        bcforge.decode(data, 1)
    with pytest.raises(ValueError):
        bcforge.decode(data[:-1])


@pytest.mark.parametrize("fmt,space", [("bc1", "linear"), ("bc1", "srgb"), ("bc5", "linear"), ("bc7", "linear"),
                                       ("bc7", "srgb")])
@pytest.mark.parametrize("mode", ["RGB", "RGBA"])
def test_the_single_level_writers_and_readers_are_the_librarys(tmp_path: Path, fmt: str, space: str,
                                                               mode: str) -> None:
    """save_dds and save_ktx2 write pre-encoded blocks: for blocks the encoder made, their files
    are the library's byte for byte, and load_dds and load_ktx2 read what describe reads."""
    image = generated(mode, 37, 21)
    array = numpy.asarray(image)
    blocks = bcforge.encode(array, fmt, pad=True)
    alpha = fmt == "bc7" and mode == "RGBA"
    for container, save, load, zstd in [("dds", bcforge.save_dds, bcforge.load_dds, None),
                                        ("ktx2", bcforge.save_ktx2, bcforge.load_ktx2, None),
                                        ("ktx2", bcforge.save_ktx2, bcforge.load_ktx2, 7)]:
        path = tmp_path / f"t.{container}"
        extra = {"zstd_level": zstd} if zstd else {}
        save(path, blocks, 37, 21, fmt, alpha=alpha, colour_space=space, **extra)
        made = bcforge.compress(array, fmt, colour_space=space, container=container, zstd=zstd)
        assert path.read_bytes() == made
        loaded = load(path)
        info = bcforge.describe(path)
        assert (loaded.width, loaded.height, loaded.format, loaded.colour_space) == \
            (info.width, info.height, info.format, info.colour_space)
        assert info.opaque == (not alpha)
