"""The Oru Vivetone 2.0 filters for Python: numpy arrays and picture files.

    import vivetone
    picture = vivetone.apply("skylight", picture, strength=40)    # an H x W x 3 uint8 array
    vivetone.apply_file("photo styler", "in.tif", "out.tif", style="sepia")

A filter is named as ``ipmhost`` takes it (``"vt2::SkylightFilter"``,
``"SkylightFilter"``, ``"skylight filter"``, a start no other filter's
starts with, or a module's path), a control by its name (``slider1val``) or
its alias with underscores for hyphens (``light_direction``). A slider takes
a whole number, a pop-up its item's number or name (``style="sepia"``), a
colour ``(red, green, blue)`` of components 0..1 or ``"#RRGGBB"``.

The modules are looked for in the folders given with ``modules=``, then in
those of ``IPM_MODULE_PATH``, then beside the package (the build tree's
``modules/``, or the installed ``lib/oru-vivetone/modules/``).

Errors are exceptions with ipmhost's messages, all of them ``vivetone.Error``:
``UsageError`` (also a ``ValueError``) for a bad filter, control, value or
array; ``FileError`` (also an ``OSError``) for a file that cannot be read,
is damaged, or cannot be written; ``FilterError`` for a module or render that
failed; ``Cancelled`` for a render stopped by its ``CancelToken``. Ctrl-C
stops a render too, and raises ``KeyboardInterrupt``.

Renders run without the GIL: separate ``Filter`` objects render at once from
Python threads; calls on one ``Filter`` wait for each other.
"""

import json as _json
import numbers as _numbers
import os as _os

from . import _native
from ._native import CancelToken, Cancelled, Error, FileError, FilterError, UsageError

__all__ = [
    "CancelToken", "Cancelled", "Error", "FileError", "Filter", "FilterError", "UsageError",
    "apply", "apply_file", "describe", "filters", "module_folders",
]


def _folders(modules):
    if modules is None:
        return []
    if isinstance(modules, (str, _os.PathLike)):
        return [_os.fspath(modules)]
    return [_os.fspath(folder) for folder in modules]


def _assignment(control, value):
    """``CONTROL=VALUE`` as ``ipmhost apply --set`` takes it."""
    if isinstance(value, bool):
        raise UsageError(f"{control}={value!r}: a control takes a number, an item's name or a colour, "
                         f"not True or False")
    if isinstance(value, (str, _numbers.Integral)):
        return f"{control}={value}"
    if isinstance(value, _numbers.Real):
        return f"{control}={float(value)!r}"  # refused with the control's range, as --set refuses it
    try:
        components = [float(component) for component in value]
    except (TypeError, ValueError):
        raise UsageError(f"{control}={value!r}: a control takes a whole number, an item's name, "
                         f"or (red, green, blue) of components 0..1") from None
    return f"{control}=" + ",".join(repr(component) for component in components)


def assignments(**controls):
    """The ``CONTROL=VALUE`` texts of keyword settings, as ``--set`` takes them."""
    return [_assignment(control, value) for control, value in controls.items()]


class Filter:
    """One filter object with its settings; it renders arrays and picture files.

    ``Filter("photo styler", style="sepia")``; ``check=True`` turns the host's
    checking layer on (slower: for finding a module's faults). The settings
    come as ``ipmhost apply`` takes them, the later winning: those a picture's
    XMP recorded (``settings_from=``), a preset file (``preset=``), then the
    keywords.
    """

    def __init__(self, name, *, modules=None, check=False, settings_from=None, preset=None, **controls):
        self._made_as = (_os.fspath(name), _folders(modules), bool(check))
        self._native = _native.Filter(*self._made_as)
        self._native.apply_settings_sources(_os.fspath(settings_from or ""), _os.fspath(preset or ""),
                                            assignments(**controls))

    def __reduce__(self):
        # Pickled as what makes it again, with its settings (for a task that
        # carries it to a Dask worker, say); the modules are found there.
        name, modules, check = self._made_as
        return _remade, (name, modules, check, assignments(**self.settings))

    def set(self, **controls):
        """Sets controls by keyword (``strength=40``); the others keep their values."""
        return self.set_assignments(assignments(**controls))

    def set_assignments(self, texts):
        """Sets controls from ``CONTROL=VALUE`` texts, as ``ipmhost apply --set`` takes them."""
        self._native.apply_settings_sources("", "", list(texts))
        return self

    def load(self, *, settings_from=None, preset=None):
        """Sets controls from a picture's recorded settings, then from a preset file,
        as ``ipmhost apply --settings-from PICTURE --preset FILE`` does."""
        self._native.apply_settings_sources(_os.fspath(settings_from or ""), _os.fspath(preset or ""), [])
        return self

    @property
    def info(self):
        """identifier, name, category, module and description."""
        return self._native.info

    @property
    def name(self):
        return self._native.info["name"]

    @property
    def settings(self):
        """Every control by its own name, with the value the filter reads now."""
        return self._native.settings()

    def describe(self):
        """What ``ipmhost info --json`` says: the filter, its controls and its statistics."""
        return _json.loads(self._native.description_json())

    @property
    def controls(self):
        """Each control: name, alias, caption, kind, range, usual range, default, items ..."""
        return self.describe()["controls"]

    @property
    def statistics(self):
        """The clipping statistics of the last render (filters with the advanced tab):
        label, text ("0.4%"), percent (a float, None before a render), caption, meaning."""
        return self._native.statistics()

    def apply(self, array, *, threads=0, cancel=None, out=None):
        """The filtered picture, as a new array (or in ``out``, which may be ``array``).

        ``array``: uint8 or uint16, H x W (grey) or H x W x C with C 1 or 2 (grey,
        with alpha) or 3 or 4 (RGB, with alpha), any strides; alpha is kept.
        ``threads``: 0 for one per core, else at most that many.
        """
        return self._native.apply(array, int(threads), cancel, out)

    def apply_file(self, in_path, out_path, *, threads=0, quality=90, strip=False, cancel=None, named_input=True):
        """Filters a picture file as ``ipmhost apply IN OUT`` does: same reading,
        metadata and atomic writing (``out_path`` appears only when complete).

        ``quality``: JPEG quality 1..100; ``strip``: drop ICC, EXIF and XMP;
        ``named_input=False``: the file was found in a folder, so a pipe is refused.
        """
        self._native.apply_file(_os.fspath(in_path), _os.fspath(out_path), int(threads), int(quality),
                                bool(strip), cancel, bool(named_input))


def _remade(name, modules, check, settings):
    return Filter(name, modules=modules, check=check).set_assignments(settings)


def filters(*, modules=None):
    """Every filter found: identifier, name, category, module and description."""
    return _native.filters(_folders(modules))


def describe(filter, *, modules=None):
    """What ``ipmhost info --json FILTER`` says of a filter and its controls."""
    return Filter(filter, modules=modules).describe()


def module_folders(*, modules=None):
    """The folders searched for modules, in order."""
    return _native.module_folders(_folders(modules))


def apply(filter, array, *, threads=0, cancel=None, out=None, modules=None, **controls):
    """``filter`` with ``controls`` over ``array`` (see ``Filter.apply``)."""
    return Filter(filter, modules=modules, **controls).apply(array, threads=threads, cancel=cancel, out=out)


def apply_file(filter, in_path, out_path, *, threads=0, quality=90, strip=False, cancel=None, modules=None,
               **controls):
    """``filter`` with ``controls`` over a picture file (see ``Filter.apply_file``)."""
    Filter(filter, modules=modules, **controls).apply_file(in_path, out_path, threads=threads, quality=quality,
                                                           strip=strip, cancel=cancel)
