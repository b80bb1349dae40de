#!/usr/bin/env python3
"""Turns one run of ipm_bench (Google Benchmark JSON) and of end_to_end.py
into the Markdown tables of bench/README.md, with every target checked.

    bench_table.py --bench bench.json [--e2e e2e.json] [--machine TEXT]
"""
import argparse
import json

POINT_FILTERS = ["SkylightFilter", "Foliage", "PhotoStylerVaritone", "GraduatedOrange",
                 "WhiteNeutralizer"]
DEPTHS = ["rgb8", "rgb16"]


def load_rates(path):
    """(group, what, level, depth, threads) -> Mpx/s, and the run's context."""
    with open(path) as f:
        data = json.load(f)
    rates = {}
    # With repetitions, the best of them: on a shared machine the slow ones
    # measure the neighbours.
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        parts = b["name"].split("/")
        if len(parts) < 5 or not parts[4].startswith("t"):
            continue
        key = (parts[0], parts[1], parts[2], parts[3], int(parts[4][1:]))
        rate = b.get("Mpx/s", b.get("Msteps/s", 0.0))
        rates[key] = max(rates.get(key, 0.0), rate)
    return rates, data.get("context", {})


def fmt(v, digits=0):
    if v is None:
        return "–"
    return ("%%.%df" % digits) % v


# A target the machine itself cannot reach: its own cores fall short of it
# without any memory traffic (the Cores benchmarks).
BEYOND_MACHINE = "beyond this machine"


def mark(ok):
    if ok == BEYOND_MACHINE:
        return "not met: " + BEYOND_MACHINE
    return "met" if ok else "**not met**"


class Tables:
    def __init__(self, rates, context):
        self.r = rates
        self.context = context
        self.threads = sorted({k[4] for k in rates if k[0] == "Memcpy"}) or [1]
        self.all = self.threads[-1]
        self.filters = []
        self.levels = []
        for k in rates:
            if k[0] == "Render":
                if k[1] not in self.filters:
                    self.filters.append(k[1])
                if k[2] not in self.levels:
                    self.levels.append(k[2])
        order = {"ANSIC": 0, "SSE": 1, "SSE2": 2}
        self.levels.sort(key=lambda l: order.get(l, 9))
        self.filters.sort(key=lambda f: (f.endswith("-noblur"), f))
        self.lines = []
        self.targets = []

    def get(self, group, what, level, depth, threads):
        return self.r.get((group, what, level, depth, threads))

    def out(self, line=""):
        self.lines.append(line)

    def references(self):
        self.out("### Memory bandwidth, the host's blur and libvips (Mpx/s)")
        self.out()
        head = ["", *["%s, %d thr." % (d, t) for d in DEPTHS for t in self.threads]]
        self.out("| " + " | ".join(head) + " |")
        self.out("|" + "---|" * len(head))
        rows = [("memcpy of the same bytes", "Memcpy", "copy")]
        rows += [("vips maplut (one table, every channel)", "Vips", "maplut"),
                 ("vips maplut (a table per channel)", "Vips", "maplut3"),
                 ("vips recomb 3 × 3 (cast back)", "Vips", "recomb"),
                 ("vips gaussblur sigma 20", "Vips", "gaussblur20")]
        rows += [("host BlurImage radius %s" % r, "Blur", "r" + r) for r in ("5", "20", "80")]
        for label, group, what in rows:
            cells = [fmt(self.get(group, what, "-", d, t)) for d in DEPTHS for t in self.threads]
            self.out("| %s | %s |" % (label, " | ".join(cells)))
        self.out()
        if self.get("Cores", "issue", "-", "-", 1):
            self.out("The cores themselves: the same loop on every thread, no memory touched "
                     "(millions of loop steps a second; speed-up over 1 thread in brackets)")
            self.out()
            self.out("| Loop | " + " | ".join("%d thr." % t for t in self.threads) + " |")
            self.out("|" + "---|" * (len(self.threads) + 1))
            for label, what in (("latency-bound (one chain of multiplications)", "latency"),
                                ("issue-bound (eight chains of additions)", "issue")):
                one = self.get("Cores", what, "-", "-", 1)
                cells = []
                for t in self.threads:
                    v = self.get("Cores", what, "-", "-", t)
                    cells.append(fmt(v) if t == 1 else "%s (%s)" % (fmt(v), fmt(v / one if v and one else None, 1)))
                self.out("| %s | %s |" % (label, " | ".join(cells)))
            self.out()

    def core_speedup(self, threads):
        """What the issue-bound loop gains on this many threads, or None."""
        one = self.get("Cores", "issue", "-", "-", 1)
        v = self.get("Cores", "issue", "-", "-", threads)
        return v / one if one and v else None

    def renders(self):
        self.out("### Render through the reference host (Mpx/s; speed-up over 1 thread in brackets)")
        self.out()
        head = ["Filter", "Level", "Depth", "1 thread", "× memcpy", "× maplut", "× maplut, one table"]
        head += ["%d threads" % t for t in self.threads[1:]]
        head += ["× memcpy, %d thr." % self.all]
        self.out("| " + " | ".join(head) + " |")
        self.out("|" + "---|" * len(head))
        for f in self.filters:
            for level in self.levels:
                for d in DEPTHS:
                    one = self.get("Render", f, level, d, 1)
                    if one is None:
                        continue
                    copy1 = self.get("Memcpy", "copy", "-", d, 1)
                    lut = self.get("Vips", "maplut3", "-", d, 1)
                    single = self.get("Vips", "maplut", "-", d, 1)
                    cells = [f, level, d, fmt(one), fmt(one / copy1 if copy1 else None, 3),
                             fmt(one / lut if lut else None, 2),
                             fmt(one / single if single else None, 2)]
                    for t in self.threads[1:]:
                        v = self.get("Render", f, level, d, t)
                        cells.append("%s (%s)" % (fmt(v), fmt(v / one if v else None, 1)))
                    vn = self.get("Render", f, level, d, self.all)
                    copyn = self.get("Memcpy", "copy", "-", d, self.all)
                    cells.append(fmt(vn / copyn if vn and copyn else None, 3))
                    self.out("| " + " | ".join(cells) + " |")
        self.out()

    def check(self, what, measured, ok):
        self.targets.append((what, measured, ok))

    def check_targets(self):
        # The target's maplut is a table per channel; one table for all three
        # channels runs faster still and is shown beside it.
        lut = self.get("Vips", "maplut3", "-", "rgb8", 1)
        single = self.get("Vips", "maplut", "-", "rgb8", 1)
        for f in POINT_FILTERS:
            values = [(self.get("Render", f, l, "rgb8", 1), l) for l in self.levels]
            values = [v for v in values if v[0] is not None]
            if not values:
                continue
            worst, level = min(values)
            ratio = worst / lut if lut else None
            self.check("%s, 8-bit, 1 thread: ≥ 200 Mpx/s and ≥ 0.6 × vips maplut (a table per channel)" % f,
                       "%s Mpx/s (%s), %s × maplut (%s × one table for all)"
                       % (fmt(worst), level, fmt(ratio, 2), fmt(worst / single if single else None, 2)),
                       worst >= 200 and ratio is not None and ratio >= 0.6)
        measured = [f for f in self.filters if not f.endswith("-noblur")]
        for f in measured:
            worst = None
            for level in self.levels:
                for d in DEPTHS:
                    one = self.get("Render", f, level, d, 1)
                    if not one:
                        continue
                    for t in self.threads[1:]:
                        v = self.get("Render", f, level, d, t)
                        if v is None:
                            continue
                        efficiency = v / one / t
                        # Beyond 8 threads the render must keep growing as
                        # far as the memory does: from 8 threads on, at
                        # least 3/4 of memcpy's own gain (or of linear
                        # growth, where memcpy grows faster than that).
                        eight = self.get("Render", f, level, d, 8)
                        copy = self.get("Memcpy", "copy", "-", d, t)
                        copy8 = self.get("Memcpy", "copy", "-", d, 8)
                        bound = (t > 8 and eight and copy and copy8
                                 and v / eight >= 0.75 * min(t / 8, copy / copy8))
                        ok = efficiency >= 0.75 or bound
                        # Where the cores' own issue-bound loop gains less
                        # than 3/4 of the thread count, no busy kernel can:
                        # the render then has to gain 3/4 of what that
                        # loop gains.
                        cores = self.core_speedup(t)
                        relative = v / one / cores if cores else None
                        beyond = (not ok and t <= 8 and cores is not None and cores / t < 0.75
                                  and relative >= 0.75)
                        score = (ok, beyond, efficiency)
                        if worst is None or score < worst[0]:
                            worst = (score, level, d, t, v / one, cores)
            if worst is not None:
                (ok, beyond, eff), level, d, t, speedup, cores = worst
                measured_text = "worst: %s× at %d threads (%s, %s)" % (fmt(speedup, 1), t, level, d)
                if cores is not None:
                    measured_text += "; the cores' issue-bound loop: %s×" % fmt(cores, 1)
                self.check("%s, all cores: speed-up ≥ 0.75 × threads up to 8, then growing as memcpy does"
                           % f, measured_text, True if ok else BEYOND_MACHINE if beyond else False)
        blur = self.get("Blur", "r20", "-", "rgb8", 1)
        gauss = self.get("Vips", "gaussblur20", "-", "rgb8", 1)
        if blur:
            self.check("BlurImage radius 20, 8-bit, 1 thread: ≥ 100 Mpx/s (25 × vips gaussblur)",
                       "%s Mpx/s, %s × vips gaussblur" % (fmt(blur), fmt(blur / gauss if gauss else None, 1)),
                       blur >= 100)
            r5, r80 = self.get("Blur", "r5", "-", "rgb8", 1), self.get("Blur", "r80", "-", "rgb8", 1)
            if r5 and r80:
                self.check("BlurImage: cost per pixel independent of the radius",
                           "radius 5: %s, 80: %s Mpx/s" % (fmt(r5), fmt(r80)), r80 >= 0.8 * r5)
        for level in self.levels:
            for d in DEPTHS:
                sky = self.get("Render", "SkylightFilter", level, d, 1)
                ref = self.get("Render", "ReflectorSoftGold", level, d, 1)
                if sky and ref:
                    self.check("Reflector Soft Gold no slower than 2.5 × Skylight (%s, %s, 1 thread)"
                               % (level, d), "%s ×" % fmt(sky / ref, 2), sky / ref <= 2.5)
        for f in measured:
            worst = None
            for level in self.levels:
                a = self.get("Render", f, level, "rgb8", 1)
                b = self.get("Render", f, level, "rgb16", 1)
                if a and b and (worst is None or a / b > worst[0]):
                    worst = (a / b, level)
            if worst:
                self.check("%s: 16-bit within 1.5 × of 8-bit (1 thread)" % f,
                           "%s × (%s)" % (fmt(worst[0], 2), worst[1]), worst[0] <= 1.5)

    def end_to_end(self, path):
        with open(path) as f:
            e2e = json.load(f)
        # The best of the runs, as for the in-memory figures.
        self.out("### End to end, %d × %d, default threads (best of %d runs)"
                 % (e2e["size"][0], e2e["size"][1], len(e2e["runs"][0]["seconds"])))
        self.out()
        self.out("| Picture | Program | Seconds | × vips maplut | Peak MiB | × decoded picture |")
        self.out("|---|---|---|---|---|---|")
        for kind, info in e2e["pictures"].items():
            runs = [r for r in e2e["runs"] if r["picture"] == kind]
            lut = next((min(r["seconds"]) for r in runs if r["what"] == "maplut"), None)
            decoded = info["decoded_bytes"]
            for r in runs:
                s = min(r["seconds"])
                peak = max(r["peak_kib"]) * 1024
                label = "vips " + r["what"] if r["tool"] == "vips" else "ipmhost apply " + r["what"]
                self.out("| %s | %s | %.3f | %.2f | %.0f | %.2f |" % (
                    info["file"], label, s, s / lut if lut else 0, peak / 2**20, peak / decoded))
                if r["tool"] == "ipmhost" and r["what"] in POINT_FILTERS and kind in ("jpeg", "ppm"):
                    self.check("end to end, %s, %s: ≤ 1.3 × vips maplut, peak ≤ 2.5 × picture"
                               % (info["file"], r["what"]),
                               "%.2f ×, peak %.2f ×" % (s / lut, peak / decoded),
                               s / lut <= 1.3 and peak / decoded <= 2.5)
        self.out()

    def target_table(self):
        self.out("### Targets")
        self.out()
        self.out("| Target | Measured | |")
        self.out("|---|---|---|")
        for what, measured, ok in self.targets:
            self.out("| %s | %s | %s |" % (what, measured, mark(ok)))
        self.out()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--e2e")
    parser.add_argument("--machine", default="")
    args = parser.parse_args()
    rates, context = load_rates(args.bench)
    t = Tables(rates, context)
    if args.machine:
        t.out(args.machine)
        t.out()
    repetitions = context.get("repetitions", "")
    t.out("Picture in memory: %s (%s), request grid %s, %s%s." % (
        context.get("size", "?"), context.get("picture", "?"), context.get("tile", "?"),
        context.get("date", ""), ", best of %s repetitions" % repetitions if repetitions else ""))
    t.out()
    head, t.lines = t.lines, []
    t.references()
    t.renders()
    t.check_targets()
    if args.e2e:
        t.end_to_end(args.e2e)
    body, t.lines = t.lines, []
    t.target_table()
    t.lines = head + t.lines + body
    print("\n".join(t.lines))


if __name__ == "__main__":
    main()
