"""Many files to one folder, as `bcforge compress --out-dir` does, on a local process pool or a
Dask cluster. Each task reads its input, compresses it through the pipeline library and writes
its output atomically; it returns the record the tool's --json prints for the file, an error
included, so one failed file never stops the others."""
from __future__ import annotations

import importlib
import os
import time
from typing import Any, Dict, List, Optional, Sequence, Tuple

from . import _texture
from ._files import PathLike, write_atomically

_EXTENSIONS = {"dds": ".dds", "ktx2": ".ktx2"}


def output_name(input: PathLike, out_dir: PathLike, container: str) -> str:
    """NAME.dds or NAME.ktx2 in out_dir, NAME the input's file name without its last extension."""
    base = os.path.basename(os.fspath(input))
    stem, extension = os.path.splitext(base)
    if not stem:   # ".name": a name with no extension
        stem = extension
    return os.path.join(os.fspath(out_dir), stem + _EXTENSIONS[container])


def _identity(path: str) -> Optional[Tuple[int, int]]:
    try:
        info = os.stat(path)
    except OSError:
        return None
    return info.st_dev, info.st_ino


def _shared_output(outputs: Sequence[str]) -> Optional[Tuple[int, int]]:
    """The first pair of outputs that are one file: the same name by the folder's case rule (the
    names folded where the folder ignores case), or the same existing file."""
    seen: Dict[Any, int] = {}
    for later, path in enumerate(outputs):
        keys: List[Any] = [os.path.normcase(os.path.abspath(path))]
        identity = _identity(path)
        if identity is not None:
            keys.append(identity)
        for key in keys:
            if key in seen:
                return seen[key], later
        for key in keys:
            seen[key] = later
    return None


def compress_one(input: str, output: str, format: str, options: Dict[str, Any],
                 inputs: Sequence[Tuple[int, int]]) -> Dict[str, Any]:
    """One file: read, compressed, written atomically; its record, a failure's included."""
    start = time.perf_counter()
    try:
        made = _texture.compress_file(input, _texture.options(format, **options))
    except (OSError, ValueError, MemoryError) as error:
        reason = error.strerror if isinstance(error, OSError) and error.strerror else str(error)
        if isinstance(error, ValueError) and reason.startswith(f"{input}: "):
            reason = reason[len(input) + 2:]
        return {"input": input, "output": output, "error": reason}
    try:
        if _identity(output) in inputs:
            raise OSError(0, "is an input of this run: not overwritten")
        write_atomically(output, made.data)
    except OSError as error:
        return {"input": input, "output": output, "error": f"cannot write: {error.strerror or error}"}
    o = _texture.options(format, **options)
    return {"input": input, "output": output, "format": str(format).lower(),
            "colour_space": "srgb" if o.colour_space else "linear",
            "size": {"width": made.width, "height": made.height},
            "container": "ktx2" if o.container else "dds", "levels": made.levels, "bytes": len(made.data),
            "seconds": time.perf_counter() - start, "encode_seconds": made.encode_seconds}


# Rounds of a batch on a cluster: a task whose worker died, or whose record was lost with its
# worker before it reached the client, runs again (its output is rewritten with the same bytes).
_CLUSTER_ROUNDS = 4


def _on_cluster(client: Any, names: List[str], outputs: List[str], format: str, options: Dict[str, Any],
                identities: List[Tuple[int, int]]) -> List[Dict[str, Any]]:
    """The batch as tasks of a Dask cluster, each record taken as soon as its task is done."""
    as_completed = importlib.import_module("distributed").as_completed   # the client's own package
    records: List[Optional[Dict[str, Any]]] = [None] * len(names)
    pending = list(range(len(names)))
    for _ in range(_CLUSTER_ROUNDS):
        if not pending:
            break
        futures = {client.submit(compress_one, names[i], outputs[i], format, options, identities, pure=False,
                                 retries=2): i for i in pending}
        for future in as_completed(list(futures)):
            if future.status == "finished":
                try:
                    records[futures[future]] = future.result()
                except Exception:   # lost after it finished: the next round runs it again
                    pass
            future.release()
        pending = [i for i in pending if records[i] is None]
    for i in pending:
        records[i] = {"input": names[i], "output": outputs[i], "error": "lost with its workers on every attempt"}
    return [r for r in records if r is not None]


def usable_cores() -> int:
    """Cores this process may run on (its CPU affinity where the system says), at least 1."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


def compress_files(inputs: Sequence[PathLike], out_dir: PathLike, format: str, *, client: Any = None,
                   workers: Optional[int] = None, **options: Any) -> List[Dict[str, Any]]:
    """Compresses every input to out_dir/NAME.dds (or .ktx2 with container="ktx2") and returns
    one record per input, in the inputs' order (see the module's description). options are
    compress's keywords. Without a client the files run on `workers` local processes (default:
    the usable cores), each call's team a share of the cores unless threads is given; with a
    dask.distributed Client they run as tasks of its cluster, whose workers must reach the inputs
    and out_dir by the same paths."""
    names = [os.fspath(i) for i in inputs]
    container = options.get("container", "dds")
    _texture.options(format, **options)  # refused here, before any task, as the tool checks first
    if not isinstance(container, str) or container.lower() not in _EXTENSIONS:
        raise ValueError(f"container must be 'dds' or 'ktx2', not {container!r}")
    outputs = [output_name(name, out_dir, container.lower()) for name in names]
    shared = _shared_output(outputs)
    if shared is not None:
        earlier, later = shared
        raise ValueError(f"{names[later]}: another input ({names[earlier]}) already writes {outputs[later]}")
    out = os.fspath(out_dir)
    if os.path.lexists(out) and not os.path.isdir(out):
        raise NotADirectoryError(0, "not a folder", out)
    os.makedirs(out, exist_ok=True)
    identities = [i for i in (_identity(name) for name in names) if i is not None]
    format = str(format.value if hasattr(format, "value") else format).lower()
    if client is not None:
        return _on_cluster(client, names, outputs, format, options, identities)
    import concurrent.futures
    import multiprocessing
    count = max(1, min(workers or usable_cores(), len(names) or 1))
    local = dict(options)
    if local.get("threads") is None:
        local["threads"] = max(1, usable_cores() // count)
    # No fork of a process whose OpenMP runtime may already hold threads: a fresh process each.
    methods = multiprocessing.get_all_start_methods()
    context = multiprocessing.get_context("forkserver" if "forkserver" in methods else "spawn")
    with concurrent.futures.ProcessPoolExecutor(max_workers=count, mp_context=context) as pool:
        futures = [pool.submit(compress_one, name, output, format, local, identities)
                   for name, output in zip(names, outputs)]
        return [future.result() for future in futures]

