"""vivetone over numpy arrays: the pixels of ipmhost apply, any strides, alpha,
16 bits, errors with ipmhost's messages, threads and cancelling."""

import re
import subprocess
import sys
import threading

import numpy as np
import pytest

import vivetone
from conftest import ipmhost, ipmhost_error, picture, read_picture, set_options, write_picture

# Each filter, with settings away from its defaults, over each kind of
# picture; the two filters whose dither restarts at every rectangle
# (Graduated Orange, the Reflector) check that the rectangles are ipmhost's.
PIXEL_CASES = [
    ("skylight", {"strength": 60}, 3, np.uint8, "png"),
    ("photo styler", {"style": "sepia", "color_strength": 70}, 3, np.uint16, "tif"),
    ("graduated orange", {"tint": "rose brown", "direction": 45}, 4, np.uint8, "png"),
    ("reflector", {"light_direction": 200, "strength": 80}, 1, np.uint16, "png"),
    ("foliage", {"coloring": 2}, 3, np.uint8, "tif"),
    ("white neutralizer", {"white_point": (1.0, 0.9, 0.6), "neutralize": 70}, 2, np.uint16, "png"),
    ("vt2::WhiteNeutralizer", {"advancedColor1": "#FFE0A0"}, 1, np.uint8, "tif"),
]


@pytest.mark.parametrize("name, controls, channels, dtype, extension", PIXEL_CASES)
def test_pixels_are_those_of_ipmhost_apply(folder, name, controls, channels, dtype, extension):
    source = picture(53, 301, channels, dtype, seed=channels)
    original = source.copy()
    infile, outfile = folder / f"in.{extension}", folder / f"out.{extension}"
    write_picture(infile, source)
    ipmhost("apply", name, infile, outfile, *set_options(controls))

    result = vivetone.apply(name, source, **controls)
    assert result.dtype == source.dtype and result.shape == source.shape
    np.testing.assert_array_equal(result, read_picture(outfile))
    np.testing.assert_array_equal(source, original)  # the input is only read
    assert (result != source).any()


def test_threads_and_instances_give_the_same_pixels():
    source = picture(120, 90, 3)
    single = vivetone.apply("reflector", source, threads=1)
    many = vivetone.Filter("reflector")
    for threads in (2, 7, 0):
        np.testing.assert_array_equal(many.apply(source, threads=threads), single)


@pytest.fixture(scope="module")
def rgb16():
    return picture(40, 64, 3, np.uint16, seed=5)


# Views an array library hands out: every one renders as its contiguous copy.
STRIDED_VIEWS = {
    "every other row and third column": lambda a: a[::2, ::3],
    "flipped upside down": lambda a: a[::-1],
    "mirrored": lambda a: a[:, ::-1],
    "channels reversed": lambda a: a[..., ::-1],
    "Fortran order": np.asfortranarray,
    "transposed": lambda a: a.transpose(1, 0, 2),
    "one channel of three": lambda a: a[..., 1],
    "broadcast row": lambda a: np.broadcast_to(a[:1], a.shape),
    "misaligned samples": lambda a: np.frombuffer(b"\0" + a.tobytes(), dtype=a.dtype, offset=1).reshape(a.shape),
}


@pytest.mark.parametrize("view", STRIDED_VIEWS.values(), ids=STRIDED_VIEWS.keys())
def test_any_strides_render_as_the_contiguous_copy(rgb16, view):
    strided = view(rgb16)
    expected = vivetone.apply("photo styler", np.ascontiguousarray(strided), style="cyan")
    np.testing.assert_array_equal(vivetone.apply("photo styler", strided, style="cyan"), expected)


def test_out_receives_the_render_in_place_or_into_a_view(rgb16):
    expected = vivetone.apply("skylight", rgb16)
    in_place = rgb16.copy()
    assert vivetone.apply("skylight", in_place, out=in_place) is in_place
    np.testing.assert_array_equal(in_place, expected)

    target = np.zeros((rgb16.shape[0], rgb16.shape[1] * 2, 3), rgb16.dtype)
    vivetone.apply("skylight", rgb16, out=target[:, ::2])
    np.testing.assert_array_equal(target[:, ::2], expected)
    assert not target[:, 1::2].any()


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16])
@pytest.mark.parametrize("colours", [1, 3])
def test_alpha_is_kept_and_unseen(dtype, colours):
    with_alpha = picture(33, 47, colours + 1, dtype, seed=9)
    with_alpha[..., -1] = np.arange(47, dtype=dtype)[None, :] * 5
    result = vivetone.apply("graduated orange", with_alpha, strength=90)
    np.testing.assert_array_equal(result[..., -1], with_alpha[..., -1])
    colour_only = np.ascontiguousarray(with_alpha[..., :colours])
    np.testing.assert_array_equal(result[..., :colours], vivetone.apply("graduated orange", colour_only, strength=90))


def test_sixteen_bit_results_keep_the_working_scale():
    result = vivetone.apply("skylight", picture(20, 30, 3, np.uint16), strength=100)
    assert result.max() <= 65504 and not (result & 31).any()


# Names and values ipmhost refuses: the same message, as a UsageError that is
# a ValueError.
SETTING_ERRORS = [
    ("nosuchfilter", {}),
    ("vt2::Skylight", {}),
    ("photo", {"stle": "sepia"}),
    ("photo", {"style": "sepai"}),
    ("skylight", {"strength": 101}),
    ("skylight", {"strength": -1}),
    ("skylight", {"strength": 4.5}),
    ("white neutralizer", {"white_point": (1.0, 2.0, 0.0)}),
    ("white neutralizer", {"white_point": "#GG0000"}),
    ("white neutralizer", {"neutralize": "#FFFFFF"}),
]


@pytest.mark.parametrize("name, controls", SETTING_ERRORS)
def test_bad_names_and_values_raise_ipmhosts_message(folder, name, controls):
    infile = folder / "in.png"
    write_picture(infile, picture(8, 8, 3))
    expected = ipmhost_error("apply", name, infile, folder / "out.png", *set_options(controls))
    with pytest.raises(vivetone.UsageError) as raised:
        vivetone.apply(name, picture(8, 8, 3), **controls)
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == expected


def test_a_value_no_control_takes_is_refused():
    for value in (True, None, object(), [1, 2]):
        with pytest.raises(vivetone.UsageError, match="strength="):
            vivetone.apply("skylight", picture(8, 8, 3), strength=value)


ARRAY_ERRORS = [
    (lambda: np.zeros((8, 8, 3), np.float32), {}, "samples of type float32"),
    (lambda: np.zeros((8, 8, 3), np.int16), {}, "samples of type int16"),
    (lambda: np.zeros((8, 8, 3), ">u2"), {}, "machine's byte order"),
    (lambda: np.zeros((8, 8, 5), np.uint8), {}, "shape (8, 8, 5)"),
    (lambda: np.zeros(64, np.uint8), {}, "shape (64,)"),
    (lambda: np.zeros((2, 8, 8, 3), np.uint8), {}, "shape (2, 8, 8, 3)"),
    (lambda: np.zeros((0, 8, 3), np.uint8), {}, "8 x 0"),
    (lambda: np.zeros((8, 8, 3), np.uint8), {"out": np.zeros((8, 8, 3), np.uint16)}, "out has the shape"),
    (lambda: np.zeros((8, 8, 3), np.uint8), {"out": np.zeros((8, 9, 3), np.uint8)}, "out has the shape"),
    (lambda: np.zeros((8, 8, 3), np.uint8), {"out": np.broadcast_to(np.zeros((1, 8, 3), np.uint8), (8, 8, 3))},
     "read-only"),
    (lambda: np.zeros((8, 8, 3), np.uint8), {"threads": -1}, "threads=-1"),
    (lambda: np.zeros((8, 8, 3), np.uint8), {"threads": 5000}, "threads=5000"),
]


@pytest.mark.parametrize("make, options, message", ARRAY_ERRORS)
def test_arrays_the_filters_cannot_take_are_refused(make, options, message):
    with pytest.raises(vivetone.UsageError, match=re.escape(message)):
        vivetone.apply("skylight", make(), **options)


def test_separate_filters_render_at_once_from_python_threads():
    jobs = [(name, controls, picture(150, 110, 3 if channels != 1 else 1, dtype, seed=i))
            for i, (name, controls, channels, dtype, _) in enumerate(PIXEL_CASES * 2)]
    expected = [vivetone.apply(name, source, **controls) for name, controls, source in jobs]
    results = [None] * len(jobs)
    shared = vivetone.Filter("reflector")
    shared_results = []

    def work(i):
        name, controls, source = jobs[i]
        results[i] = vivetone.Filter(name, **controls).apply(source, threads=2)
        shared_results.append(shared.apply(jobs[0][2]))  # one filter object, many threads: its calls wait

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(jobs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result, wanted in zip(results, expected):
        np.testing.assert_array_equal(result, wanted)
    reference = vivetone.apply("reflector", jobs[0][2])
    for result in shared_results:
        np.testing.assert_array_equal(result, reference)


def test_python_runs_on_while_a_filter_renders():
    # A render that held the GIL would stop this thread's loop until it ended.
    started, done = threading.Event(), threading.Event()

    def render():
        started.set()
        vivetone.apply("reflector", np.zeros((3000, 3000, 3), np.uint8), threads=1)
        done.set()

    thread = threading.Thread(target=render)
    thread.start()
    started.wait()
    turns = 0
    while not done.is_set():
        turns += 1
    thread.join()
    assert turns > 10000


def test_a_cancel_token_stops_the_render():
    token = vivetone.CancelToken()
    token.set()
    with pytest.raises(vivetone.Cancelled):
        vivetone.apply("skylight", picture(8, 8, 3), cancel=token)

    # Set from another thread while a long render runs (one thread, 16 MP).
    token.clear()
    large = np.zeros((4000, 4000, 3), np.uint8)
    setter = threading.Timer(0.05, token.set)
    setter.start()
    with pytest.raises(vivetone.Cancelled):
        vivetone.apply("reflector", large, threads=1, cancel=token)
    setter.join()
    token.clear()
    assert vivetone.apply("skylight", picture(8, 8, 3), cancel=token).shape == (8, 8, 3)


def test_ctrl_c_stops_a_render_and_raises_keyboard_interrupt():
    script = """
import os, signal, threading, numpy as np, vivetone
threading.Timer(0.1, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    vivetone.apply("reflector", np.zeros((6000, 6000, 3), np.uint8), threads=1)
except KeyboardInterrupt:
    print("interrupted")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.stdout.strip() == "interrupted", done.stderr


def test_statistics_are_those_ipmhost_prints(folder):
    source = picture(64, 80, 3, seed=3)
    infile = folder / "in.png"
    write_picture(infile, source)
    printed = ipmhost("apply", "photo styler", infile, folder / "out.png", "--set", "style=yellow", "--stats").stdout
    line = printed.splitlines()[0]

    styler = vivetone.Filter("photo styler", style="yellow")
    assert [s["percent"] for s in styler.statistics] == [None] * 4
    styler.apply(source)
    shown = "  ".join(f"{s['label']} {s['text']}" for s in styler.statistics)
    assert line == f"{infile}: {shown}"
    assert all(s["percent"] == float(s["text"].rstrip("%")) for s in styler.statistics)
    assert vivetone.Filter("skylight").statistics == []


def test_a_filter_pickles_with_its_settings():
    import pickle

    neutralizer = vivetone.Filter("white neutralizer", white_point=(1.0, 0.8, 0.55), balance=70)
    again = pickle.loads(pickle.dumps(neutralizer))
    assert again.settings == neutralizer.settings and again.info == neutralizer.info
    source = picture(20, 30, 3)
    np.testing.assert_array_equal(again.apply(source), neutralizer.apply(source))


def test_filters_and_their_controls_are_described_as_ipmhost_info_does():
    import json

    listed = vivetone.filters()
    assert {f["identifier"] for f in listed} >= {"vt2::SkylightFilter", "vt2::PhotoStylerVaritone"}
    for found in listed:
        assert vivetone.describe(found["identifier"]) == json.loads(
            ipmhost("info", found["identifier"], "--json").stdout)
    styler = vivetone.Filter("photo styler", style=6, color_strength=40)
    assert styler.settings == {"popup": 6, "slider1val": 40, "slider2adv": 0, "slider1adv": 0}
    assert [item["name"] for item in styler.controls[0]["items"]][-1] == "Sepia"
    assert vivetone.Filter("white neutralizer", white_point="#FF8000").settings["advancedColor1"] == (1.0, 128 / 255,
                                                                                                     0.0)
