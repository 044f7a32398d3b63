"""Finding and loading the shared libraries: libbcforge with the C prototypes of its six
functions, and the pipeline library bcforge_texture, found the same way."""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from pathlib import Path
from typing import Any, Callable, List, Mapping, Optional, Sequence, Tuple

ENV_VAR = "BCFORGE_LIBRARY"
TEXTURE_ENV_VAR = "BCFORGE_TEXTURE_LIBRARY"

U8_POINTER = ctypes.POINTER(ctypes.c_uint8)

# name -> takes a solid threshold
_FUNCTIONS = {
    "encode_bc1": False,
    "encode_bc1_ex": True,
    "encode_bc5": False,
    "encode_bc5_ex": True,
    "encode_bc7_rgba": False,
    "encode_bc7_rgba_ex": True,
}


def bundled_names(name: str = "bcforge") -> Tuple[str, ...]:
    """File names the package looks for beside its own modules, in order."""
    if sys.platform == "win32":
        return (f"{name}.dll", f"lib{name}.dll")
    if sys.platform == "darwin":
        return (f"lib{name}.dylib",)
    return (f"lib{name}.so",)


def system_names(name: str = "bcforge") -> Tuple[str, ...]:
    """Names handed to the system loader, which searches its own library path."""
    if sys.platform == "win32":
        plain = [f"{name}.dll", f"lib{name}.dll"]
    elif sys.platform == "darwin":
        plain = [f"lib{name}.1.dylib", f"lib{name}.dylib"]
    else:
        plain = [f"lib{name}.so.1", f"lib{name}.so"]
    found = ctypes.util.find_library(name)
    if found and found not in plain:
        plain.append(found)
    return tuple(plain)


def declare(lib: ctypes.CDLL) -> None:
    """Give each of the six functions its C prototype (all return void)."""
    for name, takes_threshold in _FUNCTIONS.items():
        function = getattr(lib, name)
        sizes = [ctypes.c_int32, ctypes.c_int32] + ([ctypes.c_int32] if takes_threshold else [])
        function.argtypes = [U8_POINTER, *sizes, U8_POINTER]
        function.restype = None


Prototypes = Mapping[str, Tuple[Any, List[Any]]]


def _declare_all(lib: ctypes.CDLL, prototypes: Prototypes) -> None:
    for name, (restype, argtypes) in prototypes.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes


def _try_load(path: str, tried: List[str], functions: Sequence[str] = tuple(_FUNCTIONS),
              prepare: Callable[[ctypes.CDLL], None] = declare) -> Optional[ctypes.CDLL]:
    try:
        lib = ctypes.CDLL(path)
    except OSError as error:
        tried.append(f"{path} ({error})")
        return None
    missing = [name for name in functions if not hasattr(lib, name)]
    if missing:
        tried.append(f"{path} (loaded, but lacks {', '.join(missing)})")
        return None
    prepare(lib)
    return lib


def _failure(tried: Sequence[str], advice: str, library: str = "bcforge") -> ImportError:
    lines = "\n".join(f"  {entry}" for entry in tried)
    return ImportError(f"bcforge: cannot load the {library} shared library. Tried:\n{lines}\n{advice}")


def load(
    package_dir: Path,
    environ: Mapping[str, str],
    system: Optional[Sequence[str]] = None,
) -> Tuple[ctypes.CDLL, str]:
    """The library and the path or name it was loaded from.

    A BCFORGE_LIBRARY that is set (and not empty) names the one file used, whether or not the
    package bundles a copy: a file that does not exist, or is no bcforge library for this
    machine, is an ImportError, never silently replaced by another copy. Unset, the library
    beside the package is used, else the system loader's. `system` defaults to
    system_names(), computed only when the search gets that far.
    """
    tried: List[str] = []
    chosen = environ.get(ENV_VAR)
    if chosen:
        path = os.path.abspath(chosen)
        if not os.path.isfile(path):
            tried.append(f"{ENV_VAR}={chosen} (no such file)")
            raise _failure(tried, f"Set {ENV_VAR} to the full path of an existing libbcforge, or unset it.")
        lib = _try_load(path, tried)
        if lib is None:
            raise _failure(tried, f"{ENV_VAR} must name a bcforge shared library built for this machine.")
        return lib, path
    tried.append(f"{ENV_VAR} (not set)")

    for name in bundled_names():
        bundled = package_dir / name
        if bundled.is_file():
            lib = _try_load(str(bundled), tried)
            if lib is not None:
                return lib, str(bundled)
        else:
            tried.append(f"{bundled} (no such file)")

    for name in system if system is not None else system_names():
        lib = _try_load(name, tried)
        if lib is not None:
            return lib, name
    raise _failure(
        tried,
        f"Install the package with the library bundled, set {ENV_VAR} to the library's full path,"
        " or put libbcforge on the system's library path.",
    )


def load_texture(package_dir: str, environ: Mapping[str, str], prototypes: Prototypes) -> Tuple[ctypes.CDLL, str]:
    """The pipeline library and where it came from, looked up as load() looks up libbcforge:
    BCFORGE_TEXTURE_LIBRARY when set (that file or an ImportError), else beside the package,
    else the system loader's."""
    tried: List[str] = []

    def attempt(path: str) -> Optional[ctypes.CDLL]:
        return _try_load(path, tried, tuple(prototypes), lambda lib: _declare_all(lib, prototypes))

    chosen = environ.get(TEXTURE_ENV_VAR)
    if chosen:
        path = os.path.abspath(chosen)
        lib = attempt(path) if os.path.isfile(path) else None
        if lib is None:
            if not os.path.isfile(path):
                tried.append(f"{TEXTURE_ENV_VAR}={chosen} (no such file)")
            raise _failure(tried, f"{TEXTURE_ENV_VAR} must name a bcforge_texture library built for this machine.",
                           "bcforge_texture")
        return lib, path
    tried.append(f"{TEXTURE_ENV_VAR} (not set)")
    for name in bundled_names("bcforge_texture"):
        bundled = os.path.join(package_dir, name)
        if os.path.isfile(bundled):
            lib = attempt(bundled)
            if lib is not None:
                return lib, bundled
        else:
            tried.append(f"{bundled} (no such file)")
    for name in system_names("bcforge_texture"):
        lib = attempt(name)
        if lib is not None:
            return lib, name
    raise _failure(tried, f"Install the package with the libraries bundled, set {TEXTURE_ENV_VAR} to the library's"
                   " full path, or put libbcforge_texture on the system's library path.", "bcforge_texture")
