"""What a Dask worker runs for ``vivetone.batch``: one picture file a task.

The file is read from and written to the storage the worker sees (shared
with the other machines); no pixels pass through the scheduler. Each worker
process loads the modules once (the package keeps them) and keeps one
filter object, with the batch's settings, per thread.
"""

import threading

import vivetone

_filters = threading.local()


def _filter(recipe):
    """The filter of the batch ``recipe`` for this thread, made at its first task."""
    cached = getattr(_filters, "by_recipe", None)
    if cached is None:
        cached = _filters.by_recipe = {}
    key = (recipe["filter"], tuple(recipe["modules"]), tuple(recipe["settings"]))
    if key not in cached:
        cached[key] = vivetone.Filter(recipe["filter"], modules=recipe["modules"]).set_assignments(recipe["settings"])
    return cached[key]


def render_file(input_path, output_path, named_input, recipe):
    """Filters one file; ``("done", "")`` or ``("failed", message)``.

    A file that fails is an outcome, not an exception: retrying it elsewhere
    would fail again. What ends the worker itself (it is killed) is not
    caught here: the scheduler gives the task to another worker, and the
    temporary file left behind never reaches the output's name.
    """
    try:
        _filter(recipe).apply_file(input_path, output_path, threads=recipe["threads"], quality=recipe["quality"],
                                   strip=recipe["strip"], named_input=named_input)
    except vivetone.Error as error:
        return "failed", str(error)
    return "done", ""
