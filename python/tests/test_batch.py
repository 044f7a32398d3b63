"""compress_files: the tool's outputs and --json records, on local processes and on a Dask
cluster of worker processes (loopback only), and a worker killed mid-batch costs a retry only."""
from __future__ import annotations

import json
import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Any, Dict, Iterator, List

import pytest

import bcforge

TOOL = os.environ.get("BCFORGE_TOOL", "")
CORPUS = Path(os.environ.get("BCFORGE_CORPUS", Path(__file__).resolve().parents[3] / "shared" / "corpus"))
needs_tool = pytest.mark.skipif(not TOOL, reason="BCFORGE_TOOL names no bcforge program")
IMAGES = ["game_bricks.png", "alpha_planet_sprite.png", "ui_console.png", "normal_organic.png"]
CLOCK_FIELDS = ("seconds", "encode_seconds")
OPTIONS: Dict[str, Any] = {"mipmaps": True, "colour_space": "srgb", "container": "ktx2", "zstd": 3}
TOOL_OPTIONS = ["--mipmaps", "--srgb", "--container", "ktx2", "--zstd", "3"]


def inputs(folder: Path) -> List[str]:
    """The corpus images, a file that is no image and one that is missing."""
    folder.mkdir()
    names = []
    for image in IMAGES:
        shutil.copy(CORPUS / image, folder / image)
        names.append(str(folder / image))
    (folder / "notes.png").write_text("not an image")
    return [*names, str(folder / "notes.png"), str(folder / "missing.png")]


def without_clock(records: List[Dict[str, Any]]) -> List[Dict[str, Any]]:
    """The records but their clock-based fields, outputs by name (each run has its folder)."""
    return [{k: Path(v).name if k == "output" else v for k, v in r.items() if k not in CLOCK_FIELDS}
            for r in records]


def tool_run(names: List[str], out_dir: Path) -> List[Dict[str, Any]]:
    run = subprocess.run([TOOL, "compress", *names, "-f", "bc7", *TOOL_OPTIONS, "--out-dir", str(out_dir), "--json"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return json.loads(run.stdout)["files"]


def outputs_of(folder: Path) -> Dict[str, bytes]:
    """Every file in the folder: no temporary may be left."""
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


@needs_tool
def test_local_processes_give_the_tools_files_and_records(tmp_path: Path) -> None:
    names = inputs(tmp_path / "in")
    want = tool_run(names, tmp_path / "tool")
    got = bcforge.compress_files(names, tmp_path / "local", "bc7", workers=2, **OPTIONS)
    assert without_clock(got) == without_clock(want)
    assert all(set(g) == set(w) for g, w in zip(got, want))
    assert [r.get("error") is None for r in got] == [True] * len(IMAGES) + [False, False]
    assert outputs_of(tmp_path / "local") == outputs_of(tmp_path / "tool")


def test_two_inputs_of_one_output_are_refused_before_any_work(tmp_path: Path) -> None:
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    for folder in ("a", "b"):
        shutil.copy(CORPUS / IMAGES[0], tmp_path / folder / "same.png")
    with pytest.raises(ValueError, match="already writes"):
        bcforge.compress_files([tmp_path / "a" / "same.png", tmp_path / "b" / "same.png"], tmp_path / "out", "bc7")
    assert not (tmp_path / "out").exists()


def test_an_output_never_replaces_an_input(tmp_path: Path) -> None:
    image = tmp_path / "x.dds"   # an image named as its own output
    shutil.copy(CORPUS / IMAGES[0], image)
    record, = bcforge.compress_files([image], tmp_path, "bc1", workers=1)
    assert record["error"] == "cannot write: is an input of this run: not overwritten"
    assert image.read_bytes() == (CORPUS / IMAGES[0]).read_bytes()


@pytest.fixture(scope="module")
def client() -> Iterator[Any]:
    dask = pytest.importorskip("distributed", reason="Dask's distributed (Debian: python3-distributed) is missing")
    cluster = dask.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                dashboard_address=None, worker_dashboard_address=None)
    with dask.Client(cluster) as connected:
        yield connected
    cluster.close()


@needs_tool
def test_a_dask_cluster_gives_the_local_files_and_records(tmp_path: Path, client: Any) -> None:
    names = inputs(tmp_path / "in")
    local = bcforge.compress_files(names, tmp_path / "local", "bc7", workers=2, **OPTIONS)
    remote = bcforge.compress_files(names, tmp_path / "cluster", "bc7", client=client, **OPTIONS)
    assert without_clock(remote) == without_clock(local) == without_clock(tool_run(names, tmp_path / "tool"))
    assert all(r["output"].startswith(str(tmp_path / "cluster")) for r in remote)
    assert outputs_of(tmp_path / "cluster") == outputs_of(tmp_path / "local") == outputs_of(tmp_path / "tool")


@needs_tool
def test_a_worker_killed_mid_batch_costs_a_retry_only(tmp_path: Path, client: Any) -> None:
    """One input is a FIFO: its task blocks reading it, its worker is killed, the task runs again on
    another worker, which then gets the image's bytes. Nothing partial is left anywhere."""
    names = inputs(tmp_path / "in")[:len(IMAGES)]
    fifo = tmp_path / "in" / "streamed.png"
    os.mkfifo(fifo)
    names.append(str(fifo))
    result: Dict[str, Any] = {}
    batch = threading.Thread(target=lambda: result.update(records=bcforge.compress_files(
        names, tmp_path / "cluster", "bc7", client=client, **OPTIONS)))
    batch.start()
    deadline = time.monotonic() + 60
    victim = None
    while victim is None and time.monotonic() < deadline:
        # Once the other files are written, the one task still running is the FIFO's.
        done = (tmp_path / "cluster").exists() and \
            len([p for p in (tmp_path / "cluster").iterdir() if not p.name.startswith(".")]) >= len(IMAGES)
        busy = [address for address, keys in client.processing().items() if keys]
        if done and len(busy) == 1:
            victim = busy[0]
        time.sleep(0.05)
    assert victim is not None, "the FIFO's task never started"
    pid = client.run(os.getpid, workers=[victim])[victim]
    os.kill(pid, signal.SIGKILL)
    # Every reader the FIFO gets from now on (the retried task, or a killed one's successor)
    # is served the image whole, until the batch is done.
    image = (CORPUS / IMAGES[0]).read_bytes()
    while batch.is_alive():
        try:
            descriptor = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:   # no reader yet
            time.sleep(0.02)
            continue
        os.set_blocking(descriptor, True)
        try:
            os.write(descriptor, image)
        except BrokenPipeError:
            pass
        finally:
            os.close(descriptor)
        batch.join(0.2)
    batch.join(120)
    assert not batch.is_alive()
    records = result["records"]
    assert all("error" not in r for r in records), records
    shutil.copy(CORPUS / IMAGES[0], tmp_path / "streamed.png")
    want_names = names[:-1] + [str(tmp_path / "streamed.png")]
    assert outputs_of(tmp_path / "cluster") == {
        Path(r["output"]).name: Path(r["output"]).read_bytes()
        for r in tool_run(want_names, tmp_path / "tool")}
