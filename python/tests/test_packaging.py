"""A wheel built with a library bundles it, is tagged for the platform, and loads it first."""
from __future__ import annotations

import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

import bcforge

SOURCE = Path(__file__).resolve().parent.parent
HEADER = SOURCE.parent / "include" / "bcforge.h"


def _have_build_tools() -> bool:
    try:
        import setuptools  # noqa: F401
        import wheel  # noqa: F401
    except ImportError:
        return False
    return subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode == 0


@pytest.mark.skipif(sys.platform == "win32", reason="the wheel test covers the Linux layout")
@pytest.mark.skipif(not _have_build_tools(), reason="needs pip, setuptools and wheel")
def test_wheel_bundles_and_loads_the_library(tmp_path: Path) -> None:
    if not os.path.isfile(bcforge.library_path):
        pytest.skip("the library under test was not loaded from a file")
    # The package's folder beside the library header, as in the project's tree.
    source = tmp_path / "project" / "python"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("tests", "build", "*.egg-info", "__pycache__", "*.so"))
    (tmp_path / "project" / "include").mkdir()
    shutil.copy(HEADER, tmp_path / "project" / "include")
    env = dict(os.environ, BCFORGE_LIBRARY=bcforge.library_path, PIP_NO_INDEX="1", PIP_NO_CACHE_DIR="1",
               PIP_DISABLE_PIP_VERSION_CHECK="1")
    build = subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", str(tmp_path / "dist"), str(source)],
        env=env, capture_output=True, text=True)
    assert build.returncode == 0, build.stdout + build.stderr
    (wheel_path,) = (tmp_path / "dist").glob("*.whl")
    assert wheel_path.name.startswith(f"bcforge-{bcforge.__version__}-py3-none-")
    assert not wheel_path.name.endswith("-any.whl")
    names = zipfile.ZipFile(wheel_path).namelist()
    assert {"bcforge/libbcforge.so", "bcforge/py.typed", "bcforge/__init__.py"} <= set(names)
    texture = bool(os.environ.get("BCFORGE_TEXTURE_LIBRARY"))
    assert ("bcforge/libbcforge_texture.so" in names) == texture
    # No header beside an installed package: the wheel carries the version itself.
    assert zipfile.ZipFile(wheel_path).read("bcforge/_version.py") == f'__version__ = "{bcforge.__version__}"\n'.encode()

    site = tmp_path / "site"
    install = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-deps", "--target", str(site), str(wheel_path)],
        env=env, capture_output=True, text=True)
    assert install.returncode == 0, install.stdout + install.stderr
    child_env = {k: v for k, v in os.environ.items() if k not in ("BCFORGE_LIBRARY", "BCFORGE_TEXTURE_LIBRARY")}
    child_env["PYTHONPATH"] = str(site)
    child = subprocess.run(
        [sys.executable, "-c",
         "import bcforge; print(bcforge.library_path); print(bcforge.encode_bc1(bytes([10, 20, 30]) * 16, 4, 4).hex());"
         "print(bcforge.__version__)"],
        env=child_env, cwd=tmp_path, capture_output=True, text=True)
    assert child.returncode == 0, child.stderr
    assert child.stdout.split() == [str(site / "bcforge" / "libbcforge.so"), "a408a40800000000", bcforge.__version__]
    if texture:   # the pipeline library, from the bundle too
        child = subprocess.run(
            [sys.executable, "-c", "import bcforge, numpy; data = bcforge.compress(numpy.zeros((4, 4, 4), 'uint8'), 'bc7');"
             "print(bcforge._texture.library_path, data[:4].hex())"],
            env=child_env, cwd=tmp_path, capture_output=True, text=True)
        assert child.returncode == 0, child.stderr
        assert child.stdout.split() == [str(site / "bcforge" / "libbcforge_texture.so"), "44445320"]
