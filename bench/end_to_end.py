#!/usr/bin/env python3
"""End to end: `ipmhost apply --runstats` beside `vips maplut` on the same files.

    end_to_end.py --ipmhost BIN --modules DIR --work DIR --out results.json
                  [--size WxH] [--sample PHOTO] [--repeat N] [--filters A,B]

Makes the pictures in the work folder (a JPEG, a PPM and a 16-bit TIFF of
the given size, from the sample photograph enlarged, or from noise when
there is none), then runs every filter and `vips maplut` (a look-up table per
channel, the cheapest tone operation) and `vips copy` on each file, each
at its default threads, `repeat` times. Wall time and peak resident memory
come from the child's own resource usage.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

DEFAULT_FILTERS = ["SkylightFilter", "Foliage", "PhotoStylerVaritone", "GraduatedOrange",
                   "WhiteNeutralizer", "ReflectorSoftGold"]


def run_measured(command):
    """Runs `command` under wait4, so that its own peak memory is known.
    Returns (seconds, peak KiB, what it wrote to stderr)."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            try:
                devnull = os.open(os.devnull, os.O_WRONLY)
                os.dup2(devnull, 1)
                os.dup2(errors.fileno(), 2)
                os.execvp(command[0], command)
            finally:
                os._exit(127)
        _, status, usage = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
        errors.seek(0)
        text = errors.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.stderr.write(text)
        raise SystemExit("failed: " + " ".join(command))
    return seconds, usage.ru_maxrss, text.strip()  # ru_maxrss is in KiB on Linux


def vips(*args):
    subprocess.run(["vips"] + [str(a) for a in args], check=True)


def make_pictures(work, size, sample):
    width, height = size
    base = os.path.join(work, "base.v")
    if sample and os.path.exists(sample):
        # Enlarged to exactly width x height (the sample's shape may differ).
        info = subprocess.run(["vipsheader", "-f", "width", sample], check=True,
                              capture_output=True, text=True)
        info_h = subprocess.run(["vipsheader", "-f", "height", sample], check=True,
                                capture_output=True, text=True)
        sw, sh = int(info.stdout), int(info_h.stdout)
        vips("resize", sample, base, width / sw, "--vscale", height / sh)
    else:
        noise = os.path.join(work, "noise.v")
        vips("gaussnoise", noise, width, height, "--sigma", 40, "--mean", 128)
        vips("bandjoin", " ".join([noise] * 3), os.path.join(work, "noise3.v"))
        vips("cast", os.path.join(work, "noise3.v"), base, "uchar")
    pictures = {}
    pictures["jpeg"] = os.path.join(work, "picture.jpg")
    vips("copy", base, pictures["jpeg"] + "[Q=90,strip]")
    pictures["ppm"] = os.path.join(work, "picture.ppm")
    vips("copy", base, pictures["ppm"])
    wide = os.path.join(work, "wide.v")
    vips("linear", base, wide, 257, 0)
    wide16 = os.path.join(work, "wide16.v")
    vips("cast", wide, wide16, "ushort")
    pictures["tiff16"] = os.path.join(work, "picture16.tif")
    vips("copy", wide16, pictures["tiff16"] + "", "--interpretation", "rgb16")
    # Tables for vips maplut, one per channel: 256 entries for 8-bit files,
    # 65536 for 16-bit.
    vips("identity", os.path.join(work, "lut8.v"), "--bands", "3")
    vips("identity", os.path.join(work, "lut16.v"), "--ushort", "--bands", "3")
    for name in ["noise.v", "noise3.v", "wide.v", "wide16.v"]:
        path = os.path.join(work, name)
        if os.path.exists(path):
            os.remove(path)
    return pictures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ipmhost", required=True)
    parser.add_argument("--modules", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--sample", default="")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--filters", default=",".join(DEFAULT_FILTERS))
    args = parser.parse_args()
    size = tuple(int(v) for v in args.size.split("x"))
    os.makedirs(args.work, exist_ok=True)
    pictures = make_pictures(args.work, size, args.sample)
    outputs = os.path.join(args.work, "out")
    os.makedirs(outputs, exist_ok=True)

    extension = {"jpeg": ".jpg", "ppm": ".ppm", "tiff16": ".tif"}
    save_options = {"jpeg": "[Q=90]", "ppm": "", "tiff16": ""}
    results = {"size": list(size), "pictures": {}, "runs": []}
    for kind, path in pictures.items():
        sample_bytes = 2 if kind == "tiff16" else 1
        results["pictures"][kind] = {
            "file": os.path.basename(path),
            "file_bytes": os.path.getsize(path),
            "decoded_bytes": size[0] * size[1] * 3 * sample_bytes,
        }
        lut = os.path.join(args.work, "lut16.v" if sample_bytes == 2 else "lut8.v")
        target = os.path.join(outputs, "out" + extension[kind])
        commands = [("vips", "maplut", ["vips", "maplut", path, target + save_options[kind], lut]),
                    ("vips", "copy", ["vips", "copy", path, target + save_options[kind]])]
        for name in args.filters.split(","):
            commands.append(("ipmhost", name, [args.ipmhost, "--modules", args.modules, "-q",
                                               "apply", name, path, target, "--runstats"]))
        # Round after round of every command, so that a slow spell of the
        # machine falls on all of them rather than on one.
        measured = [([], [], []) for _ in commands]
        for _ in range(args.repeat):
            for (tool, what, command), (seconds, peaks, said) in zip(commands, measured):
                # Every run writes a new file: replacing one costs either
                # program the same file-system work on top (the old file's
                # pages, and the write-back ext4 forces on a replaced file).
                if os.path.exists(target):
                    os.remove(target)
                s, peak, text = run_measured(command)
                seconds.append(s)
                peaks.append(peak)
                said.append(text)
        for (tool, what, command), (seconds, peaks, said) in zip(commands, measured):
            results["runs"].append({"picture": kind, "tool": tool, "what": what,
                                    "seconds": seconds, "peak_kib": peaks, "stderr": said})
            print("%-7s %-8s %-20s %s s, peak %d MiB" % (
                kind, tool, what, " ".join("%.3f" % s for s in seconds), max(peaks) // 1024),
                flush=True)
    with open(args.out, "w") as f:
        json.dump(results, f, indent=1)
    shutil.rmtree(outputs, ignore_errors=True)


if __name__ == "__main__":
    main()
