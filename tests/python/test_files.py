"""vivetone.apply_file: the file ipmhost apply writes, byte for byte, and its
errors, leaving nothing behind."""

import os
import shutil

import numpy as np
import pytest

import vivetone
from conftest import ipmhost, ipmhost_error, picture, set_options, write_picture

FILE_CASES = [
    ("skylight", {"strength": 45}, 3, np.uint8, "png", "jpg"),
    ("photo styler", {"style": "sepia"}, 3, np.uint16, "tif", "tif"),
    ("graduated orange", {"tint": 3}, 4, np.uint8, "png", "png"),
    ("white neutralizer", {"white_point": (1.0, 0.9, 0.7)}, 1, np.uint16, "pgm", "png"),
]


@pytest.mark.parametrize("name, controls, channels, dtype, into, out", FILE_CASES)
def test_files_are_those_ipmhost_apply_writes(folder, name, controls, channels, dtype, into, out):
    infile = folder / f"in.{into}"
    write_picture(infile, picture(45, 70, channels, dtype, seed=channels))
    ipmhost("apply", name, infile, folder / f"ipmhost.{out}", *set_options(controls))
    vivetone.apply_file(name, infile, folder / f"vivetone.{out}", **controls)
    assert (folder / f"vivetone.{out}").read_bytes() == (folder / f"ipmhost.{out}").read_bytes()


def test_quality_and_strip_are_ipmhosts(folder):
    infile = folder / "in.png"
    write_picture(infile, picture(30, 40, 3))
    ipmhost("apply", "foliage", infile, folder / "ipmhost.jpg", "--quality", "55", "--strip")
    vivetone.Filter("foliage").apply_file(infile, folder / "vivetone.jpg", quality=55, strip=True)
    assert (folder / "vivetone.jpg").read_bytes() == (folder / "ipmhost.jpg").read_bytes()


def _prepare(folder):
    good = folder / "in.png"
    write_picture(good, picture(20, 30, 3))
    damaged = folder / "damaged.png"
    damaged.write_bytes(good.read_bytes()[:400])
    (folder / "text.png").write_text("not a picture")
    alpha = folder / "alpha.png"
    write_picture(alpha, picture(20, 30, 4))
    return good


# (input, output) -> the exception ipmhost's failure or refusal becomes.
FILE_ERRORS = [
    ("missing.png", "out.png", vivetone.FileError),
    ("damaged.png", "out.png", vivetone.FileError),
    ("text.png", "out.png", vivetone.FileError),
    ("in.png", "text.png/out.png", vivetone.FileError),  # a missing folder is made; a file in the way is not
    ("alpha.png", "out.jpg", vivetone.UsageError),  # alpha into JPEG is refused, not dropped
    ("in.png", "out.gif", vivetone.UsageError),
    ("in.png", "in.png", vivetone.UsageError),
    ("in.png", ".", vivetone.UsageError),
]


@pytest.mark.parametrize("infile, outfile, error", FILE_ERRORS)
def test_file_errors_raise_ipmhosts_message_and_leave_nothing(folder, monkeypatch, infile, outfile, error):
    _prepare(folder)
    monkeypatch.chdir(folder)
    before = sorted(os.listdir(folder))
    expected = ipmhost_error("apply", "skylight", infile, outfile)
    with pytest.raises(error) as raised:
        vivetone.apply_file("skylight", infile, outfile)
    assert str(raised.value) == expected
    assert isinstance(raised.value, OSError if error is vivetone.FileError else ValueError)
    assert sorted(os.listdir(folder)) == before  # no output, no temporary file, the input untouched


def test_a_failed_or_cancelled_run_keeps_the_existing_output(folder):
    good = _prepare(folder)
    target = folder / "out.png"
    target.write_bytes(b"the earlier result")
    with pytest.raises(vivetone.FileError):
        vivetone.apply_file("skylight", folder / "damaged.png", target)
    token = vivetone.CancelToken()
    token.set()
    with pytest.raises(vivetone.Cancelled):
        vivetone.apply_file("skylight", good, target, cancel=token)
    assert target.read_bytes() == b"the earlier result"
    assert sorted(os.listdir(folder)) == ["alpha.png", "damaged.png", "in.png", "out.png", "text.png"]


def test_a_file_cancelled_during_its_render_leaves_nothing(folder):
    import threading

    large = folder / "large.pgm"
    write_picture(large, np.zeros((3000, 3000), np.uint8))
    token = vivetone.CancelToken()
    setter = threading.Timer(0.05, token.set)
    setter.start()
    with pytest.raises(vivetone.Cancelled):
        vivetone.apply_file("reflector", large, folder / "out.png", threads=1, cancel=token)
    setter.join()
    assert os.listdir(folder) == ["large.pgm"]


def test_presets_and_recorded_settings_are_taken_as_ipmhost_takes_them(folder):
    infile = folder / "in.png"
    write_picture(infile, picture(30, 40, 3))
    preset = folder / "look.txt"
    preset.write_text("filter: vt2::GraduatedOrange\ntint = amber\nslider4val=20\n")
    ipmhost("apply", "graduated", infile, folder / "ipmhost.png", "--preset", preset, "--set", "direction=10")
    vivetone.apply_file("graduated", infile, folder / "vivetone.png", preset=preset, direction=10)
    assert (folder / "vivetone.png").read_bytes() == (folder / "ipmhost.png").read_bytes()
    recorded = vivetone.Filter("graduated").load(settings_from=folder / "ipmhost.png").settings
    assert recorded == vivetone.Filter("graduated", preset=preset, direction=10).settings

    for source in ({"preset": preset}, {"settings_from": infile}, {"preset": folder / "missing.txt"}):
        option = "--preset" if "preset" in source else "--settings-from"
        expected = ipmhost_error("apply", "skylight", infile, folder / "out.png", option, next(iter(source.values())))
        with pytest.raises(vivetone.Error) as raised:
            vivetone.Filter("skylight", **source)
        assert str(raised.value) == expected


def test_modules_are_found_in_a_folder_given(folder):
    modules = folder / "modules"
    modules.mkdir()
    skylight = vivetone.Filter("skylight").info["module"]
    shutil.copy(skylight, modules)
    found = vivetone.filters(modules=modules)
    assert found[0]["module"] == str(modules / os.path.basename(skylight))
    assert vivetone.module_folders(modules=modules)[0] == str(modules)
    with pytest.raises(vivetone.UsageError, match="unknown filter"):
        vivetone.Filter("nosuch", modules=modules)
