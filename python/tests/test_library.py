"""Finding the library, its prototypes, the version."""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import bcforge
from bcforge import _library

PACKAGE_PARENT = str(Path(bcforge.__file__).resolve().parent.parent)


def _import_in_child(env_library: str, cwd: Path) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k != "BCFORGE_LIBRARY"}
    env.update(BCFORGE_LIBRARY=env_library, PYTHONPATH=PACKAGE_PARENT)
    return subprocess.run([sys.executable, "-c", "import bcforge; print(bcforge.library_path)"],
                          env=env, cwd=cwd, capture_output=True, text=True)


def test_a_missing_library_file_is_an_import_error(tmp_path: Path) -> None:
    missing = tmp_path / "nowhere" / "libbcforge.so"
    child = _import_in_child(str(missing), tmp_path)
    assert child.returncode != 0
    assert "ImportError: bcforge: cannot load the bcforge shared library. Tried:" in child.stderr
    assert f"BCFORGE_LIBRARY={missing} (no such file)" in child.stderr
    assert "Set BCFORGE_LIBRARY to the full path of an existing libbcforge, or unset it." in child.stderr


def test_library_variable_is_loaded(tmp_path: Path) -> None:
    child = _import_in_child(bcforge.library_path, tmp_path)
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == os.path.abspath(bcforge.library_path)


def test_a_file_that_is_no_library_is_refused(tmp_path: Path) -> None:
    fake = tmp_path / "libbcforge.so"
    fake.write_bytes(b"not a library")
    with pytest.raises(ImportError) as raised:
        _library.load(tmp_path / "empty_package", {"BCFORGE_LIBRARY": str(fake)})
    assert "BCFORGE_LIBRARY must name a bcforge shared library" in str(raised.value)
    assert str(fake) in str(raised.value)


def test_a_library_without_the_entry_points_is_refused(tmp_path: Path) -> None:
    other = ctypes.util.find_library("m") or ctypes.util.find_library("c")
    if other is None:
        pytest.skip("no system C library to stand in")
    with pytest.raises(ImportError, match="lacks encode_bc1"):
        _library.load(tmp_path, {}, system=[other])


def test_nothing_found_lists_every_path_tried(tmp_path: Path) -> None:
    with pytest.raises(ImportError) as raised:
        _library.load(tmp_path, {}, system=["libbcforge-absent.so.9"])
    message = str(raised.value)
    for name in _library.bundled_names():
        assert str(tmp_path / name) in message
    assert "BCFORGE_LIBRARY (not set)" in message
    assert "libbcforge-absent.so.9" in message


def _package_with_bundled_copy(tmp_path: Path) -> Path:
    package = tmp_path / "package"
    package.mkdir()
    (package / _library.bundled_names()[0]).write_bytes(Path(bcforge.library_path).read_bytes())
    return package


def test_bundled_library_comes_before_the_system(tmp_path: Path) -> None:
    package = _package_with_bundled_copy(tmp_path)
    _, path = _library.load(package, {}, system=["libbcforge.so.1"])
    assert path == str(package / _library.bundled_names()[0])
    _, path = _library.load(package, {"BCFORGE_LIBRARY": ""}, system=["libbcforge.so.1"])   # empty: unset
    assert path == str(package / _library.bundled_names()[0])


def test_library_variable_wins_over_the_bundled_copy(tmp_path: Path) -> None:
    package = _package_with_bundled_copy(tmp_path)
    chosen = tmp_path / "elsewhere" / "libbcforge-chosen.so"
    chosen.parent.mkdir()
    chosen.write_bytes(Path(bcforge.library_path).read_bytes())
    _, path = _library.load(package, {"BCFORGE_LIBRARY": str(chosen)})
    assert path == str(chosen)


@pytest.mark.parametrize("content, message", [(None, "(no such file)"), (b"not a library", "must name a bcforge")])
def test_an_unusable_library_variable_is_not_replaced_by_the_bundled_copy(tmp_path: Path, content, message) -> None:
    package = _package_with_bundled_copy(tmp_path)
    chosen = tmp_path / "libbcforge.so"
    if content is not None:
        chosen.write_bytes(content)
    with pytest.raises(ImportError) as raised:
        _library.load(package, {"BCFORGE_LIBRARY": str(chosen)})
    assert message in str(raised.value)
    assert str(chosen) in str(raised.value)
    assert str(package) not in str(raised.value)    # the bundled copy was never tried


def test_all_six_functions_have_prototypes() -> None:
    u8 = ctypes.POINTER(ctypes.c_uint8)
    i32 = ctypes.c_int32
    for name in ("encode_bc1", "encode_bc5", "encode_bc7_rgba"):
        assert getattr(bcforge._lib, name).argtypes == [u8, i32, i32, u8]
        assert getattr(bcforge._lib, name + "_ex").argtypes == [u8, i32, i32, i32, u8]
        assert getattr(bcforge._lib, name).restype is None
        assert getattr(bcforge._lib, name + "_ex").restype is None


def test_plain_entry_points_match_threshold_zero(image_bytes) -> None:
    """The bindings use the _ex functions; the plain ones must agree at threshold 0."""
    for plain, fmt, channels in (("encode_bc1", "bc1", 3), ("encode_bc5", "bc5", 3), ("encode_bc7_rgba", "bc7", 4)):
        texels = image_bytes(16, 8, channels)
        out = (ctypes.c_uint8 * (8 * (8 if fmt == "bc1" else 16)))()
        src = (ctypes.c_uint8 * len(texels)).from_buffer_copy(texels)
        getattr(bcforge._lib, plain)(src, 16, 8, out)
        assert bytes(out) == bcforge.encode(texels, fmt, 16, 8)


def header_version() -> str:
    """MAJOR.MINOR.PATCH from the library header's three numbers."""
    text = (Path(__file__).resolve().parents[2] / "include" / "bcforge.h").read_text()
    parts = [re.search(rf"^#define BCFORGE_VERSION_{part} ([0-9]+)$", text, re.MULTILINE)
             for part in ("MAJOR", "MINOR", "PATCH")]
    assert all(parts), "include/bcforge.h lacks a BCFORGE_VERSION_MAJOR, _MINOR or _PATCH"
    return ".".join(match.group(1) for match in parts if match)


def test_version_is_the_library_headers() -> None:
    assert bcforge.__version__ == header_version()
    expected = os.environ.get("BCFORGE_EXPECTED_VERSION")  # CMake's project version, under CTest
    if expected:
        assert bcforge.__version__ == expected
