"""python3 -m vivetone.batch on a Dask cluster of several worker processes:
ipmhost's outputs, failures reported and counted, resumed runs, and a worker
killed while it writes."""

import os
import re
import subprocess
import sys
import time

import numpy as np
import pytest

from conftest import ipmhost, picture, write_picture

SETTINGS = ["--set", "strength=70", "--set", "light-direction=120"]


def batch(*args, timeout=240):
    """Runs the batch command as users do; its CompletedProcess."""
    return subprocess.run([sys.executable, "-m", "vivetone.batch", *map(str, args)], capture_output=True, text=True,
                          timeout=timeout)


def mixed_folder(folder, count, size=(36, 52)):
    """Pictures of every kind ipmhost reads, and one damaged file."""
    kinds = [(3, np.uint8, "png"), (1, np.uint16, "tif"), (4, np.uint16, "png"), (3, np.uint8, "jpg"),
             (1, np.uint8, "pgm"), (3, np.uint16, "ppm")]
    folder.mkdir()
    for i in range(count):
        channels, dtype, extension = kinds[i % len(kinds)]
        write_picture(folder / f"p{i:02}.{extension}", picture(*size, channels, dtype, seed=i))
    (folder / "corrupt.png").write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 40)


def same_outputs(ours, theirs):
    names = sorted(os.listdir(theirs))
    assert sorted(os.listdir(ours)) == names  # no temporary file left either
    for name in names:
        assert (ours / name).read_bytes() == (theirs / name).read_bytes(), name


def test_a_batch_on_a_local_cluster_writes_ipmhosts_files_and_resumes(tmp_path):
    inputs, ours, theirs = tmp_path / "in", tmp_path / "out", tmp_path / "ipmhost"
    mixed_folder(inputs, 9)
    done = ipmhost("apply", "reflector", inputs, "--out-dir", theirs, *SETTINGS, check=False)
    assert done.returncode == 1

    first = batch("reflector", inputs, "--out-dir", ours, *SETTINGS, "--workers", 3, "--threads", 1)
    assert first.returncode == 1, first.stderr
    assert re.search(r"corrupt\.png: .*", first.stderr)
    assert "10 files: 9 done, 1 failed, 0 skipped" in first.stderr
    same_outputs(ours, theirs)

    # Run again: the outputs there are complete, so only the damaged file is tried.
    os.unlink(ours / "p03.jpg")
    again = batch("reflector", inputs, "--out-dir", ours, *SETTINGS, "--workers", 2)
    assert again.returncode == 1
    assert "10 files: 1 done, 1 failed, 8 skipped" in again.stderr
    same_outputs(ours, theirs)

    (inputs / "corrupt.png").unlink()
    everything = batch("reflector", inputs, "--out-dir", ours, *SETTINGS, "--workers", 2, "--overwrite")
    assert everything.returncode == 0, everything.stderr
    assert "9 files: 9 done, 0 failed, 0 skipped" in everything.stderr
    same_outputs(ours, theirs)


def test_a_preset_reaches_the_workers_as_its_values(tmp_path):
    inputs, ours, theirs = tmp_path / "in", tmp_path / "out", tmp_path / "ipmhost"
    mixed_folder(inputs, 3)
    (inputs / "corrupt.png").unlink()
    preset = tmp_path / "look.json"
    preset.write_text('{"filter": "vt2::PhotoStylerVaritone", "controls": {"popup": 4, "slider1val": 55}}')
    ipmhost("apply", "photo styler", inputs, "--out-dir", theirs, "--preset", preset, "--set", "style=cyan")
    done = batch("photo styler", inputs, "--out-dir", ours, "--preset", preset, "--set", "style=cyan",
                 "--workers", 2)
    assert done.returncode == 0, done.stderr
    same_outputs(ours, theirs)


REFUSED = [
    (["nosuchfilter", "IN", "--out-dir", "OUT"], "unknown filter \"nosuchfilter\""),
    (["skylight", "IN", "--out-dir", "OUT", "--set", "strength=400"], "--set strength=400: out of range"),
    (["skylight", "IN"], "--out-dir"),
    (["skylight", "IN", "--out-dir", "OUT", "--workers", "0"], "--workers"),
    (["skylight", "IN", "--out-dir", "OUT", "--preset", "PRESET"], "other.txt:1:"),
]


@pytest.mark.parametrize("args, message", REFUSED)
def test_a_refused_command_line_exits_2_before_any_work(tmp_path, args, message):
    inputs = tmp_path / "in"
    mixed_folder(inputs, 1)
    (tmp_path / "other.txt").write_text("filter: Foliage\n")
    places = {"IN": str(inputs), "OUT": str(tmp_path / "out"), "PRESET": str(tmp_path / "other.txt")}
    args = [places.get(a, a) for a in args]
    refused = batch(*args)
    assert refused.returncode == 2, refused.stderr
    assert message in refused.stderr
    assert not (tmp_path / "out").exists() or not os.listdir(tmp_path / "out")


def test_a_worker_killed_while_it_writes_leaves_the_run_complete(tmp_path):
    from distributed import Client, LocalCluster

    inputs, ours, theirs = tmp_path / "in", tmp_path / "out", tmp_path / "ipmhost"
    mixed_folder(inputs, 12, size=(700, 900))
    (inputs / "corrupt.png").unlink()
    assert ipmhost("apply", "reflector", inputs, "--out-dir", theirs, *SETTINGS).returncode == 0

    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=50) as cluster, Client(cluster) as client:
        workers = set(client.run(os.getpid).values())
        run = subprocess.Popen([sys.executable, "-m", "vivetone.batch", "reflector", str(inputs), "--out-dir",
                                str(ours), *SETTINGS, "--scheduler", cluster.scheduler_address, "--threads", "1"],
                               stderr=subprocess.PIPE, text=True)
        # A temporary output names its writer: end that worker while it writes.
        killed = None
        deadline = time.monotonic() + 120
        while killed is None and time.monotonic() < deadline and run.poll() is None:
            for name in os.listdir(ours) if ours.exists() else []:
                match = re.search(r"\.ipmhost-([0-9]+)-", name)
                if match and int(match.group(1)) in workers:
                    killed = int(match.group(1))
                    os.kill(killed, 9)
                    break
            time.sleep(0.002)
        stderr = run.communicate(timeout=240)[1]
    assert killed is not None, "no worker was caught writing"
    assert run.returncode == 0, stderr
    assert "12 files: 12 done, 0 failed, 0 skipped" in stderr
    same_outputs(ours, theirs)
