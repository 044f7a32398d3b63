"""Bundles the built shared libraries into the package when they are given.

libbcforge comes from BCFORGE_LIBRARY (a full path) or, failing that, from the CMake release
build beside this directory (../build/release/lib); the pipeline library bcforge_texture likewise
from BCFORGE_TEXTURE_LIBRARY or that build. Each is copied into the package under the name the
package loads it by, and the wheel is then tagged for this platform. Without them the package is
pure Python and finds the libraries at run time (the variables, or the system's library path).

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

def library_names(name):
    """The name the package loads a library by, and where a build puts it."""
    if sys.platform == "win32":
        return f"{name}.dll", (f"bin/{name}.dll", f"bin/lib{name}.dll")
    if sys.platform == "darwin":
        return f"lib{name}.dylib", (f"lib/lib{name}.dylib",)
    return f"lib{name}.so", (f"lib/lib{name}.so",)


def library_to_bundle(variable, built):
    chosen = os.environ.get(variable)
    if chosen:
        path = Path(chosen)
        if not path.is_file():
            sys.exit(f"{variable}={chosen}: no such file")
        return path
    for relative in built:
        path = HERE.parent / "build" / "release" / relative
        if path.is_file():
            return path
    return None


BUNDLED_NAME, BUILT = library_names("bcforge")
LIBRARY = library_to_bundle("BCFORGE_LIBRARY", BUILT)
TEXTURE_NAME, TEXTURE_BUILT = library_names("bcforge_texture")
TEXTURE_LIBRARY = library_to_bundle("BCFORGE_TEXTURE_LIBRARY", TEXTURE_BUILT)
if LIBRARY is None:
    print("bcforge: no shared library bundled; it will be looked up at run time", file=sys.stderr)
elif TEXTURE_LIBRARY is None:
    print("bcforge: no bcforge_texture bundled; compress and decode look it up at run time", file=sys.stderr)


class BuildPyWithLibrary(build_py):
    def run(self):
        super().run()
        write_version(self.build_lib)
        for library, name in ((LIBRARY, BUNDLED_NAME), (TEXTURE_LIBRARY, TEXTURE_NAME)):
            if library is not None:
                self.copy_file(str(library.resolve()), str(Path(self.build_lib) / "bcforge" / name))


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
