"""Throughput of python3 -m vivetone.batch on one machine against ipmhost apply
--out-dir on the same files: 200 JPEG pictures of 6 megapixels, made here at
run time (in --work, kept for the next run), and the batch with 1, 2, 4 and 8
worker processes, each file rendered on cores / workers threads.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/bench_batch.py \\
        --ipmhost build/release/bin/ipmhost [--work DIR] [--files 200] [--workers 1,2,4,8] [--repeat 1]

Prints a Markdown table (seconds: the best of --repeat runs, wall time,
cluster start-up included) and the machine's conditions. --smoke runs it on
a few tiny pictures so that it cannot rot; it measures nothing.
"""

import argparse
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

SIZE = (2000, 3000)  # 6 megapixels
DISTINCT = 8  # different pictures among the files; the others are copies of them


def cores():
    return len(os.sched_getaffinity(0))


def make_pictures(folder, count, size):
    """`count` JPEG files of `size`, made from DISTINCT pictures of gradients and noise."""
    folder.mkdir(parents=True, exist_ok=True)
    names = [folder / f"photo{i:03}.jpg" for i in range(count)]
    if all(name.exists() for name in names):
        return names
    height, width = size
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    for i in range(min(DISTINCT, count)):
        rng = np.random.default_rng(i)
        planes = [(np.sin(x / (97 + 13 * c + i) + y / (71 + i)) * 0.4 + 0.5) * 255 for c in range(3)]
        pixels = np.clip(np.stack(planes, -1) + rng.normal(0, 12, (height, width, 3)), 0, 255).astype(np.uint8)
        ppm = folder / "base.ppm"
        with open(ppm, "wb") as file:
            file.write(f"P6\n{width} {height}\n255\n".encode())
            file.write(pixels.tobytes())
        subprocess.run(["vips", "copy", str(ppm), f"{names[i]}[Q=92]"], check=True)
        ppm.unlink()
    for i in range(DISTINCT, count):
        shutil.copyfile(names[i % DISTINCT], names[i])
    return names


def warm(names):
    """Reads every input once, so that every run finds them in the page cache."""
    for name in names:
        with open(name, "rb") as file:
            while file.read(1 << 22):
                pass


def timed(command, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.monotonic()
    done = subprocess.run(command, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"bench_batch: {' '.join(command)} failed: {done.stderr}")
    shutil.rmtree(out, ignore_errors=True)
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ipmhost", required=True)
    parser.add_argument("--work", default=None, help="folder of the pictures (default: a temporary one)")
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--filter", default="skylight")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    size = (24, 32) if args.smoke else SIZE
    files = 3 if args.smoke else args.files
    workers = [1] if args.smoke else [int(w) for w in args.workers.split(",")]

    temporary = None
    if args.work is None or args.smoke:
        temporary = tempfile.TemporaryDirectory(prefix="vivetone-bench-")
        work = temporary.name
    else:
        work = args.work
    from pathlib import Path

    work = Path(work)
    names = make_pictures(work / "in", files, size)
    warm(names)
    megapixels = files * size[0] * size[1] / 1e6
    load_before = os.getloadavg()

    runs = [("ipmhost apply --out-dir", cores(),
             [args.ipmhost, "apply", args.filter, str(work / "in"), "--out-dir", str(work / "out"), "--quiet"])]
    for count in workers:
        threads = max(1, round(cores() / count))
        runs.append((f"vivetone.batch, {count} worker{'s' if count > 1 else ''}", threads,
                     [sys.executable, "-m", "vivetone.batch", args.filter, str(work / "in"), "--out-dir",
                      str(work / "out"), "--workers", str(count), "--threads", str(threads), "--quiet"]))
    best = {}
    for _ in range(args.repeat):  # in rounds of all, so that a busy moment spreads over them
        for label, _, command in runs:
            seconds = timed(command, work / "out")
            best[label] = min(best.get(label, seconds), seconds)
    load_after = os.getloadavg()

    reference = best[runs[0][0]]
    print(f"| {args.filter} | threads per file | seconds | files/s | MP/s | vs ipmhost |")
    print(f"|---|---|---|---|---|---|")
    for label, threads, _ in runs:
        seconds = best[label]
        print(f"| {label} | {threads} | {seconds:.1f} | {files / seconds:.2f} | {megapixels / seconds:.0f} "
              f"| {reference / seconds:.2f} |")
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    print(f"\n{files} JPEG files of {size[1]}x{size[0]} ({megapixels:.0f} MP in all), filter {args.filter}, "
          f"best of {args.repeat}; {cores()} cores ({cpu}), {platform.python_implementation()} "
          f"{platform.python_version()}; load average {load_before[0]:.1f} before, {load_after[0]:.1f} after.")
    if temporary is not None:
        temporary.cleanup()


if __name__ == "__main__":
    main()
