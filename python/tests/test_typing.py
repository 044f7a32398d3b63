"""The package type-checks strictly, and a caller's typical code checks against it."""
from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parent.parent / "bcforge"

CALLER = '''
import numpy as np
import bcforge

image = np.zeros((8, 8, 4), np.uint8)
blocks: bytes = bcforge.encode_bc7(image, solid_threshold=2, pad=True)
bcforge.save_dds("t.dds", blocks, 8, 8, bcforge.Format.BC7, alpha=False)
texture = bcforge.load_dds("t.dds")
width: int = texture.width
fmt: bcforge.Format = texture.format
space: bcforge.ColourSpace = texture.colour_space
bcforge.save_dds("s.dds", blocks, 8, 8, "bc7", colour_space=bcforge.ColourSpace.SRGB)
bcforge.encode_bc1(b"...", 4, 4, channels=3)
'''


def _mypy(target: str, cwd: Path) -> subprocess.CompletedProcess:
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(cwd / "cache"), target],
        cwd=cwd, capture_output=True, text=True, env={"MYPYPATH": str(PACKAGE.parent), "PATH": ""})


def test_strict_type_check(tmp_path: Path) -> None:
    pytest.importorskip("mypy")
    package = _mypy(str(PACKAGE), tmp_path)
    assert package.returncode == 0, package.stdout
    (tmp_path / "caller.py").write_text(CALLER)
    caller = _mypy("caller.py", tmp_path)
    assert caller.returncode == 0, caller.stdout
