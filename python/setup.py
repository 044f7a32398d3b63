"""Bundles the built shared library into the package when one is given.

The library comes from BCFORGE_LIBRARY (a full path) or, failing that, from the CMake release
build beside this directory (../build/release/lib). It is copied into the package under the
name the package loads it by, and the wheel is then tagged for this platform. Without a library
the package is pure Python and finds the library at run time (BCFORGE_LIBRARY or the system's
library path).

The version is the library's, from include/bcforge.h (bcforge/_version.py reads it there); every
wheel and source archive gets it written into its own bcforge/_version.py.
"""
import importlib.util
import os
import re
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
VERSION_MODULE = Path("bcforge") / "_version.py"


def package_version():
    """The library header's version (bcforge/_version.py reads it), or in a source archive the
    value written into that module when the archive was made."""
    text = (HERE / VERSION_MODULE).read_text(encoding="utf-8")
    written = re.fullmatch(r'__version__ = "([^"]+)"\n', text)
    if written:
        return written.group(1)
    spec = importlib.util.spec_from_file_location("bcforge_version", HERE / VERSION_MODULE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.__version__


VERSION = package_version()


def write_version(package_root):
    """A built package has no header beside it: its _version.py is the value alone. (The file
    there may be a hard link to this tree's own, which must stay as it is.)"""
    target = Path(package_root) / VERSION_MODULE
    target.unlink(missing_ok=True)
    target.write_text(f'__version__ = "{VERSION}"\n', encoding="utf-8")

if sys.platform == "win32":
    BUNDLED_NAME, BUILT = "bcforge.dll", ("bin/bcforge.dll", "bin/libbcforge.dll")
elif sys.platform == "darwin":
    BUNDLED_NAME, BUILT = "libbcforge.dylib", ("lib/libbcforge.dylib",)
else:
    BUNDLED_NAME, BUILT = "libbcforge.so", ("lib/libbcforge.so",)


def library_to_bundle():
    chosen = os.environ.get("BCFORGE_LIBRARY")
    if chosen:
        path = Path(chosen)
        if not path.is_file():
            sys.exit(f"BCFORGE_LIBRARY={chosen}: no such file")
        return path
    for relative in BUILT:
        path = HERE.parent / "build" / "release" / relative
        if path.is_file():
            return path
    return None


LIBRARY = library_to_bundle()
if LIBRARY is None:
    print("bcforge: no shared library bundled; it will be looked up at run time", file=sys.stderr)


class BuildPyWithLibrary(build_py):
    def run(self):
        super().run()
        write_version(self.build_lib)
        if LIBRARY is not None:
            target = Path(self.build_lib) / "bcforge" / BUNDLED_NAME
            self.copy_file(str(LIBRARY.resolve()), str(target))


class BcforgeDistribution(Distribution):
    """With a native library inside, the package is installed as platform-specific."""

    def has_ext_modules(self):
        return LIBRARY is not None


class SdistWithVersion(sdist):
    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        write_version(base_dir)


commands = {"build_py": BuildPyWithLibrary, "sdist": SdistWithVersion}
try:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        """The library is called through ctypes, so the wheel fits any Python 3 on this platform."""

        def get_tag(self):
            python, abi, platform = super().get_tag()
            return (python, abi, platform) if LIBRARY is None else ("py3", "none", platform)

    commands["bdist_wheel"] = PlatformWheel
except ImportError:
    pass

setup(version=VERSION, cmdclass=commands, distclass=BcforgeDistribution)
