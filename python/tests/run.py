"""Runs the package's tests for CTest; exits 77 (CTest's skip) when pytest, NumPy or Pillow is
missing, so a machine without them reports the test as skipped rather than passed or failed."""
import importlib
import os
import sys


def main() -> int:
    missing = []
    for module in ("pytest", "numpy", "PIL"):
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append(module)
    if missing:
        print(f"SKIP: {sys.executable} lacks {', '.join(missing)} (Debian: python3-pytest python3-numpy python3-pil)")
        return 77
    import pytest
    return int(pytest.main(["-q", os.path.dirname(os.path.abspath(__file__)), *sys.argv[1:]]))


# Only when run: the worker processes of compress_files import this module again.
if __name__ == "__main__":
    sys.exit(main())
