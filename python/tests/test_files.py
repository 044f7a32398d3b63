"""What save_dds and save_ktx2 do to the files they meet, by the bcforge tool's rules: a device, a
FIFO or a link to one is never replaced, a link to a regular file is written through, and every
valid name can be written; and what load_dds and load_ktx2 read: the header, then only what it
declares."""
from __future__ import annotations

import os
import stat
import subprocess
import sys
from pathlib import Path
from typing import Callable

import pytest

import bcforge

BLOCK = bytes(range(16))   # one BC7 block: a 4 x 4 texture


def _save_dds(path: object) -> None:
    bcforge.save_dds(path, BLOCK, 4, 4, "bc7")


def _save_ktx2(path: object) -> None:
    bcforge.save_ktx2(path, BLOCK, 4, 4, "bc7")


SAVERS = [pytest.param(_save_dds, id="save_dds"), pytest.param(_save_ktx2, id="save_ktx2")]
posix_only = pytest.mark.skipif(os.name != "posix", reason="FIFOs, device nodes and /proc are POSIX")


def _python(script: str, *args: str) -> subprocess.CompletedProcess:
    """script run by this interpreter with this package, its standard output a pipe."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(bcforge.__file__))))
    return subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True, env=env, timeout=120)


def _left(folder: Path) -> list:
    """Hidden temporaries left in folder."""
    return [p.name for p in folder.iterdir() if p.name.startswith(".")]


@posix_only
@pytest.mark.parametrize("save", SAVERS)
def test_devices_fifos_and_links_to_them_are_never_replaced(tmp_path: Path, save: Callable[[object], None]) -> None:
    os.mkfifo(tmp_path / "fifo.dds")
    (tmp_path / "null.dds").symlink_to("/dev/null")
    (tmp_path / "to_fifo.dds").symlink_to("fifo.dds")
    (tmp_path / "folder.dds").mkdir()
    (tmp_path / "dangling.dds").symlink_to("missing/nothing.dds")
    for name, kind in (("fifo.dds", "a FIFO"), ("null.dds", "a character device"), ("to_fifo.dds", "a FIFO"),
                       ("folder.dds", "is a directory"), ("dangling.dds", "missing file")):
        with pytest.raises(OSError, match=kind):
            save(tmp_path / name)
    assert stat.S_ISFIFO(os.lstat(tmp_path / "fifo.dds").st_mode)
    assert os.readlink(tmp_path / "null.dds") == "/dev/null"
    assert os.readlink(tmp_path / "to_fifo.dds") == "fifo.dds"
    assert (tmp_path / "folder.dds").is_dir()
    assert _left(tmp_path) == []


@posix_only
@pytest.mark.parametrize("save", ["save_dds", "save_ktx2"])
def test_a_link_to_the_own_standard_output_is_never_replaced(tmp_path: Path, save: str) -> None:
    """/proc/self/fd/1 is the writer's standard output: here a pipe."""
    (tmp_path / "self.dds").symlink_to("/proc/self/fd/1")
    script = f"import bcforge, sys\ntry:\n    bcforge.{save}(sys.argv[1], bytes(16), 4, 4, 'bc7')\nexcept OSError as e:\n" \
             "    sys.stderr.write(str(e))\n    sys.exit(3)\n"
    result = _python(script, str(tmp_path / "self.dds"))
    assert result.returncode == 3, result.stderr
    assert "a FIFO, not a regular file" in result.stderr
    assert os.readlink(tmp_path / "self.dds") == "/proc/self/fd/1"
    assert _left(tmp_path) == []


@pytest.mark.parametrize("save", SAVERS)
def test_a_link_to_a_regular_file_is_written_through(tmp_path: Path, save: Callable[[object], None]) -> None:
    (tmp_path / "assets").mkdir()
    (tmp_path / "assets" / "tex.dds").write_bytes(b"old")
    try:
        (tmp_path / "tex.dds").symlink_to(Path("assets") / "tex.dds")
    except OSError:
        pytest.skip("no symbolic links here")
    save(tmp_path / "tex.dds")
    assert (tmp_path / "tex.dds").is_symlink()
    assert (tmp_path / "assets" / "tex.dds").read_bytes() != b"old"
    assert _left(tmp_path) == [] and _left(tmp_path / "assets") == []


@pytest.mark.parametrize("save", SAVERS)
def test_every_valid_name_can_be_written(tmp_path: Path, save: Callable[[object], None]) -> None:
    limit = os.pathconf(tmp_path, "PC_NAME_MAX") if hasattr(os, "pathconf") else 255
    for length in (100, 235, 240, limit - 1, limit):
        name = "n" * (length - 4) + ".dds"
        save(tmp_path / name)
        assert (tmp_path / name).stat().st_size > 16
        os.unlink(tmp_path / name)
    # A name cut for the temporary file keeps whole UTF-8 characters.
    name = "\u00e9" * ((limit - 4) // 2) + ".dds"
    save(tmp_path / name)
    assert list(p.name for p in tmp_path.iterdir()) == [name]


READ_ENDLESS = """
import resource, sys
import bcforge
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
try:
    bcforge.{load}("/dev/zero")
except ValueError as e:
    print("ValueError", e)
except MemoryError:
    print("MemoryError")
"""


@posix_only
@pytest.mark.parametrize("load", ["load_dds", "load_ktx2"])
def test_an_endless_input_is_refused_from_its_header(load: str) -> None:
    result = _python(READ_ENDLESS.format(load=load))
    assert result.stdout.startswith("ValueError /dev/zero: not a "), result.stdout + result.stderr
