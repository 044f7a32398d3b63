"""The package's files, by the bcforge tool's rules: a texture is read as far as its header
declares it and no further; a write is all or nothing, never replaces a device, a FIFO or any
other file that is not a regular one, goes through a symbolic link to its target, and makes its
temporary file under a name that fits the folder's name limit."""
from __future__ import annotations

import errno
import os
import stat
from typing import Callable, Union

PathLike = Union[str, "os.PathLike[str]"]

_FIRST_READ = 1 << 20   # a stream's first share; the buffer then doubles as the bytes arrive

_KINDS = {stat.S_IFCHR: "a character device", stat.S_IFBLK: "a block device", stat.S_IFIFO: "a FIFO",
          stat.S_IFSOCK: "a socket"}


def read_declared(path: PathLike, header_bytes: int, declared: Callable[[bytes], int]) -> bytes:
    """The file's first header_bytes bytes (fewer when it is shorter), then as many more as
    declared(first bytes) says the file holds, never more: a regular file's size bounds what is
    taken, a stream's bytes are taken as they come. declared may raise for a header it refuses."""
    with open(path, "rb") as file:
        blob = bytearray(file.read(header_bytes))
        want = declared(bytes(blob))
        info = os.fstat(file.fileno())
        if stat.S_ISREG(info.st_mode):
            want = min(want, info.st_size)
        while len(blob) < want:
            chunk = file.read(min(want - len(blob), max(len(blob), _FIRST_READ)))
            if not chunk:
                break
            blob += chunk
    return bytes(blob)


def _replaced_path(target: str) -> str:
    """The file a write to target replaces: target itself, or the file its link leads to."""
    try:
        info = os.stat(target)   # through links
    except FileNotFoundError:
        if os.path.islink(target):
            raise FileNotFoundError(errno.ENOENT, "is a symbolic link to a missing file", target) from None
        return target
    if stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(errno.EISDIR, "is a directory", target)
    if not stat.S_ISREG(info.st_mode):
        kind = _KINDS.get(stat.S_IFMT(info.st_mode), "a special file")
        raise OSError(errno.EINVAL, f"is {kind}, not a regular file: not replaced", target)
    return os.path.realpath(target) if os.path.islink(target) else target


def _temporary_path(directory: str, name: str) -> str:
    """'.NAME.PID-RANDOM.tmp' in directory, NAME shortened (at a whole UTF-8 character) so that
    the whole fits the folder's name limit."""
    unique = f".{os.getpid():x}-{os.urandom(4).hex()}.tmp"
    try:
        limit = os.pathconf(directory or ".", "PC_NAME_MAX")
    except (AttributeError, OSError, ValueError):
        limit = 255
    encoded = os.fsencode(name)
    keep = min(len(encoded), max(0, limit - 1 - len(unique)))
    while 0 < keep < len(encoded) and encoded[keep] & 0xC0 == 0x80:
        keep -= 1
    return os.path.join(directory, "." + os.fsdecode(encoded[:keep]) + unique)


def write_atomically(path: PathLike, *parts: Union[bytes, memoryview]) -> None:
    """Writes parts to a temporary file beside the file replaced, then renames it over that file,
    so that a failed or interrupted write never leaves a partial file under the final name.
    Refuses a directory, a device, a FIFO and every other file that is not a regular one (a link
    to one included) with an OSError; a link to a regular file is written through."""
    target = _replaced_path(os.fspath(path))
    directory, name = os.path.split(os.path.abspath(target))
    temporary = _temporary_path(directory, name)
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0), 0o666)
    try:
        with os.fdopen(descriptor, "wb") as file:
            for part in parts:
                file.write(part)
            file.flush()
            os.fsync(file.fileno())
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
