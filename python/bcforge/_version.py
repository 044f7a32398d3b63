"""The package's version: the library's, BCFORGE_VERSION_STRING in include/bcforge.h.

In the project's tree it is read from the header. A built package holds the value itself:
setup.py writes this module anew into every wheel and source archive it makes."""
from __future__ import annotations

import re
from pathlib import Path

HEADER = Path(__file__).resolve().parents[2] / "include" / "bcforge.h"


def header_version(header: Path = HEADER) -> str:
    """The BCFORGE_VERSION_STRING the header defines."""
    text = header.read_text(encoding="utf-8")
    match = re.search(r'^#define BCFORGE_VERSION_STRING "([0-9]+\.[0-9]+\.[0-9]+)"$', text, re.MULTILINE)
    if match is None:
        raise RuntimeError(f"{header} defines no BCFORGE_VERSION_STRING")
    return match.group(1)


__version__ = header_version()
