"""Runs the package's tests for CTest; exits 77 (CTest's skip) when pytest, NumPy or Pillow is
missing, so a machine without them reports the test as skipped rather than passed or failed."""
import importlib
import os
import sys

missing = []
for module in ("pytest", "numpy", "PIL"):
    try:
        importlib.import_module(module)
    except ImportError:
        missing.append(module)
if missing:
    print(f"SKIP: {sys.executable} lacks {', '.join(missing)} (Debian: python3-pytest python3-numpy python3-pil)")
    sys.exit(77)

import pytest  # noqa: E402

sys.exit(pytest.main(["-q", os.path.dirname(os.path.abspath(__file__)), *sys.argv[1:]]))
