#!/usr/bin/env python3
"""The "Windows modules under Wine" table from ipm_level_bench's output.

    levels_table.py --native FILE... --windows FILE... [--machine TEXT] [--picture TEXT]
                    [--readme README.md]

Each FILE is one run of ipm_level_bench (natively, or the Windows build under
Wine); the runs alternate, and each render's figure is its best over all runs
of its build. The table sets the Windows modules' levels beside each other
and beside the native x86-64 build's, with the targets: at the SSE2 level,
8-bit, one thread, each point filter at least 3 x its own ANSIC level and at
least 0.7 x the native SSE2 level, the Reflector at least 2 x its ANSIC level.
A native set labelled "before" (the modules of an earlier build) adds the
native SSE2 level before and after. With --readme the table replaces the part
of that file between its two marker lines; it is printed either way.
"""

import argparse
import sys

BEGIN = "<!-- levels table: written by scripts/bench.sh, do not edit by hand -->"
END = "<!-- end of the levels table -->"
LEVELS = ("ANSIC", "SSE", "SSE2")
DEPTHS = ("rgb8", "rgb16")
REFLECTOR = "ReflectorSoftGold"


def read_runs(paths):
    """{(label, filter, level, depth): (best Mpx/s, checksum)}, the picture, the rounds."""
    best, picture, rounds = {}, "", 0
    for path in paths:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if parts[:1] == ["picture"]:
                    picture = f"{parts[1]} × {parts[2]} ({' '.join(parts[3:])})"
                if parts[:1] == ["rounds"]:
                    rounds += int(parts[1])
                if len(parts) != 7 or parts[0] != "render":
                    continue
                key = tuple(parts[1:5])
                rate, checksum = float(parts[5]), parts[6]
                if key not in best or rate > best[key][0]:
                    best[key] = (rate, checksum)
    return best, picture, rounds


def ratio(a, b):
    return a / b if a and b else None


def fmt(v, digits=0):
    return "–" if v is None else f"{v:.{digits}f}"


def table(native, windows, picture, rounds, machine):
    filters = sorted({k[1] for k in windows} | {k[1] for k in native})
    rate = lambda runs_, label, f, level, depth: runs_.get((label, f, level, depth), (None, None))[0]
    out = []
    if machine:
        out += [machine, ""]
    out += [f"Picture {picture}, one thread, the host's request grid for each filter, Mpx/s; each "
            f"figure the best of {rounds[0]} native and {rounds[1]} Windows rounds, the runs of the two "
            "builds alternating. Windows: the 32-bit DLLs and the benchmark built with mingw-w64 and run "
            "under Wine; native: the x86-64 build.", ""]
    out += ["| Filter | Depth | Windows ANSIC | Windows SSE | Windows SSE2 | SSE2 / ANSIC "
            "| native ANSIC | native SSE2 | Windows SSE2 / native SSE2 |",
            "|---|---|---|---|---|---|---|---|---|"]
    for f in filters:
        for depth in DEPTHS:
            w = [rate(windows, "modules", f, level, depth) for level in LEVELS]
            n = [rate(native, "modules", f, level, depth) for level in LEVELS]
            out.append(f"| {f} | {depth} | {fmt(w[0])} | {fmt(w[1])} | {fmt(w[2])} | "
                       f"{fmt(ratio(w[2], w[0]), 2)} | {fmt(n[0])} | {fmt(n[2])} | "
                       f"{fmt(ratio(w[2], n[2]), 2)} |")

    out += ["", "| Target (SSE2 level, 8-bit, one thread) | Measured | |", "|---|---|---|"]
    for f in filters:
        if f.endswith("-noblur"):
            continue
        w_ansic = rate(windows, "modules", f, "ANSIC", "rgb8")
        w_sse2 = rate(windows, "modules", f, "SSE2", "rgb8")
        n_sse2 = rate(native, "modules", f, "SSE2", "rgb8")
        goals = [(2.0 if f == REFLECTOR else 3.0, ratio(w_sse2, w_ansic), "its ANSIC level")]
        if f != REFLECTOR:
            goals.append((0.7, ratio(w_sse2, n_sse2), "the native x86-64 SSE2 level"))
        for goal, measured, what in goals:
            note = ""
            if f == REFLECTOR:
                alone = ratio(rate(windows, "modules", f + "-noblur", "SSE2", "rgb8"),
                              rate(windows, "modules", f + "-noblur", "ANSIC", "rgb8"))
                note = f" (the kernel without the host's blur: {fmt(alone, 2)} ×)"
            met = measured is not None and measured >= goal
            out.append(f"| {f}: Windows ≥ {goal:g} × {what} | {fmt(measured, 2)} ×{note} | "
                       f"{'met' if met else '**not met**'} |")

    compared = [k for k in windows if k[0] == "modules" and windows[k][1] != "-" and k in native]
    differing = sorted(k for k in compared if windows[k][1] != native[k][1])
    out.append("")
    if differing:
        out.append("Pixels: the Windows modules' checksums differ from the native ones for " +
                   ", ".join(f"{k[1]} {k[2]} {k[3]}" for k in differing) + ".")
    else:
        out.append(f"Pixels: the checksums of all {len(compared)} renders (every module, level and depth) "
                   "are the same under Wine as natively.")

    if any(k[0] == "before" for k in native):
        out += ["", "The native x86-64 SSE2 level before this change and after it, in the same rounds:", "",
                "| Filter | Depth | before | after | after / before |", "|---|---|---|---|---|"]
        for f in filters:
            for depth in DEPTHS:
                before = rate(native, "before", f, "SSE2", depth)
                after = rate(native, "modules", f, "SSE2", depth)
                if before is None:
                    continue
                out.append(f"| {f} | {depth} | {fmt(before)} | {fmt(after)} | {fmt(ratio(after, before), 3)} |")
    return "\n".join(out) + "\n"


def write_readme(path, text):
    with open(path) as f:
        readme = f.read()
    if BEGIN not in readme or END not in readme:
        sys.exit(f"levels_table.py: {path} has no marker lines for the table")
    head, rest = readme.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(path, "w") as f:
        f.write(head + BEGIN + "\n\n" + text + "\n" + END + tail)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--native", nargs="+", required=True)
    parser.add_argument("--windows", nargs="+", required=True)
    parser.add_argument("--machine", default="")
    parser.add_argument("--picture", help="what the picture is, in place of its file name")
    parser.add_argument("--readme")
    args = parser.parse_args()
    native, picture, native_rounds = read_runs(args.native)
    if args.picture:
        picture = picture.split(" (")[0] + f" ({args.picture})"
    windows, _, windows_rounds = read_runs(args.windows)
    if not windows or not native:
        sys.exit("levels_table.py: no renders in the runs")
    text = table(native, windows, picture, (native_rounds, windows_rounds), args.machine)
    if args.readme:
        write_readme(args.readme, text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
