"""A filter over many picture files on a Dask cluster.

    python3 -m vivetone.batch FILTER INPUTS... --out-dir DIR [--set CONTROL=VALUE ...]
                              [--scheduler ADDRESS | --workers N] [--threads N] [--overwrite]

Every input (a folder stands for its pictures) becomes the file of its name
in DIR, as ``ipmhost apply INPUTS... --out-dir DIR`` makes it: one task per
file, on a cluster of ``--workers`` local processes, or on the cluster of
the scheduler at ADDRESS, whose workers must see the same paths (shared
storage) and have the package and the modules. Workers read and write the
files themselves; the scheduler only hands out names.

Outputs appear only when complete (written to a temporary file, renamed into
place), so a run can be started again after any failure: an output that
exists is complete, and is skipped unless ``--overwrite``. A worker that dies
leaves no output behind, and its file is given to another worker.

Exit status as ipmhost's: 0 every file done (or skipped), 1 some failed, 2 the
command line was refused, 130 interrupted.
"""

import argparse
import os
import re
import sys

import vivetone
from vivetone import _batch_worker, _native

PROGRAM = "vivetone.batch"
EXIT_OK, EXIT_FAILURE, EXIT_USAGE, EXIT_CANCELLED = 0, 1, 2, 130

# The temporary name of an output being written: ".STEM.ipmhost-PID-XXXXXX.EXT"
# (the stem cut short where the folder's limit on names needs it).
_TEMPORARY = re.compile(r"\.ipmhost-[0-9]+-[A-Za-z0-9]{6}(\.[^.]*)?$")


def _cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def _parser():
    parser = argparse.ArgumentParser(
        prog=f"python3 -m {PROGRAM}",
        description="Applies a filter to picture files on a Dask cluster, one task per file.",
        epilog="Exit status: 0 done, 1 some files failed, 2 the command line was refused, 130 interrupted.")
    parser.add_argument("filter", metavar="FILTER", help="identifier, name, start of a name, or module path")
    parser.add_argument("inputs", metavar="INPUT", nargs="+", help="picture files, or folders of them")
    parser.add_argument("--out-dir", required=True, metavar="DIR", help="the outputs, each under its input's name")
    parser.add_argument("--set", dest="settings", action="append", default=[], metavar="CONTROL=VALUE",
                        help="a control's value, as ipmhost apply --set takes it (repeatable)")
    parser.add_argument("--preset", metavar="FILE", help="control values from a preset file; --set wins over it")
    parser.add_argument("--settings-from", metavar="PICTURE",
                        help="control values an earlier run recorded in PICTURE; a preset and --set win over them")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running Dask scheduler (tcp://host:8786); without it, a local cluster")
    parser.add_argument("--workers", type=int, default=None, metavar="N",
                        help="worker processes of the local cluster (default: one per 2 cores, at least 1)")
    parser.add_argument("--threads", type=int, default=None, metavar="N",
                        help="render threads per file (default: locally, cores / workers, rounded; on a scheduler's "
                             "cluster, one per core of the worker's machine)")
    parser.add_argument("--overwrite", action="store_true", help="render files whose output exists, too")
    parser.add_argument("--quality", type=int, default=90, metavar="Q", help="JPEG quality 1..100 (default 90)")
    parser.add_argument("--strip", action="store_true", help="drop ICC profile, EXIF and XMP")
    parser.add_argument("--modules", action="append", default=[], metavar="DIR",
                        help="search DIR for modules first (repeatable)")
    parser.add_argument("--retries", type=int, default=1, metavar="N",
                        help="tries again of a task whose worker raised an unexpected error (default 1)")
    parser.add_argument("--quiet", action="store_true", help="no progress bar (it shows only on a terminal anyway)")
    return parser


def _say(text):
    print(f"{PROGRAM}: {text}", file=sys.stderr, flush=True)


class _Progress:
    """One line on a terminal: a bar, files finished of all, and the counts."""

    def __init__(self, total, enabled):
        self.total = total
        self.enabled = enabled and sys.stderr.isatty()
        self.counts = {"done": 0, "failed": 0, "skipped": 0}
        self._shown = False

    def count(self, outcome):
        self.counts[outcome] += 1
        self.draw()

    def draw(self):
        if not self.enabled:
            return
        finished = sum(self.counts.values())
        width = 30
        filled = width * finished // max(self.total, 1)
        sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {finished}/{self.total} files  "
                         f"{self.counts['done']} done  {self.counts['failed']} failed  "
                         f"{self.counts['skipped']} skipped\033[K")
        sys.stderr.flush()
        self._shown = True

    def clear(self):
        if self._shown:
            sys.stderr.write("\r\033[K")
            sys.stderr.flush()
            self._shown = False

    def report(self, text):
        self.clear()
        _say(text)
        self.draw()


def _absolute(path):
    return os.path.abspath(os.path.expanduser(path))


def _filter_argument(name):
    # A module path, as ipmhost tells one from a filter's name, is made
    # absolute: workers may run elsewhere.
    return _absolute(name) if "/" in name or name.endswith(".ipm") else name


def _leftovers(outputs):
    """Temporary files of these outputs, left by a worker that was killed while writing."""
    by_folder = {}
    for output in outputs:
        folder, name = os.path.split(output)
        stem, extension = os.path.splitext(name)
        by_folder.setdefault(folder, []).append("." + stem)
    found = []
    for folder, stems in by_folder.items():
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            marker = _TEMPORARY.search(name)
            if marker is None or not name.startswith("."):
                continue
            start = name[:marker.start()]
            if any(stem.startswith(start) for stem in stems):
                found.append(os.path.join(folder, name))
    return found


def _cluster(args, threads):
    """The client, and the local cluster it runs on (None with a scheduler)."""
    import dask
    from distributed import Client, LocalCluster

    if args.scheduler:
        return Client(args.scheduler), None
    # A worker killed while it renders is replaced and its file given to
    # another; one that dies on the same file three times fails that file.
    dask.config.set({"distributed.scheduler.allowed-failures": 3})
    cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None,
                           silence_logs=40, memory_limit=0)
    return Client(cluster), cluster


def _run(client, todo, recipe, progress):
    from distributed import as_completed

    inputs = [job[0] for job in todo]
    futures = client.map(_batch_worker.render_file, inputs, [job[1] for job in todo], [not job[3] for job in todo],
                         recipe=recipe, pure=False, retries=recipe["retries"])
    by_future = dict(zip(futures, inputs))
    try:
        for future in as_completed(futures):
            try:
                outcome, message = future.result()
            except Exception as error:  # the task itself gave up: its worker died, or it raised
                outcome, message = "failed", f"{by_future[future]}: {type(error).__name__}: {error}"
            if outcome == "failed":
                progress.report(message)
            progress.count(outcome)
    except BaseException:
        client.cancel(futures)
        raise


def run(argv=None):
    """The batch command; returns its exit status."""
    parser = _parser()
    try:
        args = parser.parse_args(argv)
    except SystemExit as exit:
        return EXIT_OK if exit.code in (0, None) else EXIT_USAGE
    if args.workers is not None and args.workers < 1:
        parser.print_usage(sys.stderr)
        _say("--workers: takes 1 or more")
        return EXIT_USAGE
    if args.threads is not None and not 0 <= args.threads <= 1024:
        _say("--threads: takes 0 (one per core) to 1024")
        return EXIT_USAGE
    if not 1 <= args.quality <= 100:
        _say("--quality: takes 1..100")
        return EXIT_USAGE
    # Files side by side scale further than threads within one file (whose
    # decoding and saving run one row at a time): two threads a worker.
    workers = args.workers or max(1, _cores() // 2)
    if not args.scheduler:
        args.workers = workers
    # Workers x threads about the cores: each file's decoding and saving run
    # beside its render threads.
    if args.threads is not None:
        threads = args.threads
    else:
        threads = 0 if args.scheduler else max(1, round(_cores() / workers))
    modules = [_absolute(folder) for folder in args.modules]
    recipe = {"filter": _filter_argument(args.filter), "modules": modules, "settings": args.settings,
              "threads": threads, "quality": args.quality, "strip": args.strip, "retries": args.retries}

    # What ipmhost would refuse is refused here, before a cluster starts;
    # the workers get every control's value, so they need no preset file.
    try:
        local = vivetone.Filter(recipe["filter"], modules=modules, settings_from=args.settings_from,
                                preset=args.preset).set_assignments(args.settings)
        recipe["settings"] = vivetone.assignments(**local.settings)
        out_dir = _absolute(args.out_dir)
        try:
            os.makedirs(out_dir, exist_ok=True)
        except OSError as error:
            _say(f"{args.out_dir}: cannot create the output folder: {error.strerror}")
            return EXIT_FAILURE
        jobs = _native.plan_batch([_absolute(path) for path in args.inputs], out_dir)
    except vivetone.UsageError as error:
        _say(str(error))
        return EXIT_USAGE
    except vivetone.Error as error:
        _say(str(error))
        return EXIT_FAILURE

    progress = _Progress(len(jobs), not args.quiet)
    todo = []
    for job in jobs:
        input_path, output_path, problem, _, skipped = job
        if problem:
            progress.report(problem)
            progress.count("failed")
        elif skipped:
            progress.report(f"{input_path}: skipped: {skipped}")
            progress.count("skipped")
        elif os.path.exists(output_path) and not args.overwrite:
            progress.count("skipped")
        else:
            todo.append(job)

    status = EXIT_OK
    if todo:
        client, cluster = None, None
        try:
            client, cluster = _cluster(args, threads)
            _run(client, todo, recipe, progress)
        except KeyboardInterrupt:
            status = EXIT_CANCELLED
        finally:
            if client is not None:
                client.close()
            if cluster is not None:
                cluster.close()
    # Every task of the run has ended (its workers stopped, with a local
    # cluster): a temporary file of an output is a killed writer's.
    if status != EXIT_CANCELLED or not args.scheduler:
        for leftover in _leftovers([job[1] for job in todo]):
            try:
                os.unlink(leftover)
            except OSError:
                pass

    progress.clear()
    counts = progress.counts
    if status == EXIT_CANCELLED:
        _say("cancelled")
        return status
    _say(f"{len(jobs)} files: {counts['done']} done, {counts['failed']} failed, {counts['skipped']} skipped")
    return EXIT_FAILURE if counts["failed"] else EXIT_OK


def main():
    sys.exit(run())


if __name__ == "__main__":
    main()
