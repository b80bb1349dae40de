"""The GIMP plug-in in GIMP's batch mode against ipmhost apply.

The plug-in is installed into a fresh, temporary GIMP profile; one run of
gimp-console calls every filter's procedure through Script-Fu with values
other than the defaults on 8- and 16-bit, grey and RGB pictures, with and
without alpha, on the whole layer and inside a rectangular selection, and
exports each result. Every exported pixel must equal ipmhost apply with the
same values on the same picture (outside a selection: the original pixel).
Calls with values outside a control's range must fail with GIMP's calling
error and leave the plug-in working; "Repeat last" (the last values' run
mode) must use the values of the previous call.

    batch_test.py --cmake CMAKE --build BUILD --modules DIR --ipmhost EXE --photo PNG --gimp gimp-console-2.10
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy

# Values other than the defaults for each filter, in the order of its
# procedure's parameters (the controls' order in the filter's UI document).
SETTINGS = {
    "vt2::ReflectorSoftGold": [("slider4val", 70), ("slider3val", 60), ("slider2val", 35), ("slider1val", 200)],
    "vt2::PhotoStylerVaritone": [("popup", 3), ("slider1val", 60), ("slider2adv", 20), ("slider1adv", 40)],
    "vt2::GraduatedOrange": [("popup", 2), ("slider4val", 60), ("slider3val", 20), ("slider2val", 55),
                             ("slider1val", 135), ("slider2adv", 15), ("slider1adv", 25)],
    "vt2::Foliage": [("popup", 1), ("slider1val", 80)],
    "vt2::SkylightFilter": [("slider1val", 40)],
    "vt2::WhiteNeutralizer": [("advancedColor1", (250, 230, 170)), ("slider2val", 50), ("slider1val", 45),
                              ("slider2adv", 10), ("slider1adv", 20)],
}

# Pictures: name, colour channels, bits, alpha. Selections: x, y, width, height.
PICTURES = [
    ("rgb8", 3, 8, False), ("grey8", 1, 8, False), ("rgb16", 3, 16, False),
    ("grey16", 1, 16, False), ("rgba8", 3, 8, True), ("greya16", 1, 16, True),
]
SELECTION = (37, 21, 90, 70)
# Every filter on 8-bit RGB, whole and selected, and again with the last
# values; each other picture through the filters that read it in different
# ways: a position-dependent dither (Graduated Orange), margins (the
# Reflector), a colour parameter (White Neutralizer), a point filter.
PLAN = {
    "rgb8": [(f, s) for f in SETTINGS for s in (None, SELECTION)],
    "rgb16": [(f, None) for f in SETTINGS],
    "grey8": [("vt2::ReflectorSoftGold", None), ("vt2::SkylightFilter", None)],
    "grey16": [("vt2::GraduatedOrange", SELECTION), ("vt2::WhiteNeutralizer", None)],
    "rgba8": [("vt2::GraduatedOrange", SELECTION), ("vt2::Foliage", None)],
    "greya16": [("vt2::ReflectorSoftGold", None), ("vt2::PhotoStylerVaritone", SELECTION)],
}
WIDTH, HEIGHT = 200, 150

# Out-of-range values: procedure, parameter values, the text GIMP's error must hold.
BAD_CALLS = [
    ("plug-in-vt2-skylight-filter", "400", "400 is outside 0..100"),
    ("plug-in-vt2-photo-styler-varitone", "7 60 20 40", "7 is outside 0..6"),
    ("plug-in-vt2-reflector-soft-gold", "70 60 35 -1", "-1 is outside 0..360"),
]


def procedure_name(identifier):
    """vt2::SkylightFilter -> plug-in-vt2-skylight-filter (as the plug-in names them)."""
    prefix, name = identifier.split("::")
    words = "".join("-" + c.lower() if c.isupper() and i > 0 else c.lower() for i, c in enumerate(name))
    return "plug-in-" + prefix + "-" + words


def script_value(value):
    return "'(%d %d %d)" % value if isinstance(value, tuple) else str(value)


def ipmhost_value(value):
    return "#%02X%02X%02X" % value if isinstance(value, tuple) else str(value)


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


def read_pixels(path):
    """A picture's samples as an array (height, width, bands) of uint8 or uint16."""
    # The vips file format: a 64-byte header (width, height and bands at
    # bytes 4, 8 and 12, the sample format at 20: 0 uchar, 2 ushort), then
    # the samples, native-endian.
    native = path + ".v"
    run(["vips", "copy", path, native])
    header = numpy.fromfile(native, dtype=numpy.int32, count=16)
    width, height, bands, sample_format = header[1], header[2], header[3], header[5]
    if sample_format not in (0, 2):
        raise ValueError("%s: sample format %d, neither 8- nor 16-bit unsigned" % (path, sample_format))
    dtype = numpy.uint16 if sample_format == 2 else numpy.uint8
    samples = numpy.fromfile(native, dtype=dtype, count=int(width * height * bands), offset=64)
    return samples.reshape(int(height), int(width), int(bands))


def write_pixels(samples, path):
    raw = path + ".raw"
    samples.tofile(raw)
    bits16 = samples.dtype == numpy.uint16
    colour = samples.shape[2] >= 3
    interpretation = ("rgb16" if colour else "grey16") if bits16 else ("srgb" if colour else "b-w")
    run(["vips", "rawload", raw, path + ".v", str(samples.shape[1]), str(samples.shape[0]), str(samples.shape[2]),
         "--format", "ushort" if bits16 else "uchar", "--interpretation", interpretation])
    run(["vips", "copy", path + ".v", path + "[strip]"])


def make_pictures(photo, folder):
    """The test pictures, cut from the photo: every sample level in use, alpha never 0."""
    cut = os.path.join(folder, "cut.v")
    run(["vips", "crop", photo, cut, "60", "40", str(WIDTH), str(HEIGHT)])
    rgb = read_pixels(cut)[:, :, :3].astype(numpy.uint32)
    # 16-bit samples with low bits that differ from pixel to pixel.
    ripple = (numpy.arange(WIDTH * HEIGHT, dtype=numpy.uint32).reshape(HEIGHT, WIDTH, 1) * 37) % 256
    alpha = (numpy.add.outer(numpy.arange(HEIGHT), numpy.arange(WIDTH)) % 255 + 1).astype(numpy.uint32)[:, :, None]
    paths = {}
    for name, channels, bits, has_alpha in PICTURES:
        colour = rgb if channels == 3 else (rgb.sum(axis=2, keepdims=True) // 3)
        if bits == 16:
            colour = colour * 256 + ripple
        planes = [colour]
        if has_alpha:
            planes.append(alpha * 257 if bits == 16 else alpha)
        samples = numpy.concatenate(planes, axis=2).astype(numpy.uint16 if bits == 16 else numpy.uint8)
        paths[name] = os.path.join(folder, name + ".png")
        write_pixels(samples, paths[name])
    return paths


def install_plugin(cmake, build, folder):
    """The plug-in as cmake --install puts it (under a DESTDIR in the
    temporary folder): oru-vivetone/ with modules/ beside the executable.
    Answers the gimprc that adds its plug-ins folder to GIMP's."""
    root = os.path.join(folder, "installed")
    run([cmake, "--install", build, "--component", "gimp-plugin"], env=dict(os.environ, DESTDIR=root))
    plugins = None
    for place, _, files in os.walk(root):
        if os.path.basename(place) == "oru-vivetone" and "oru-vivetone" in files:
            plugins = os.path.dirname(place)
            if not [m for m in os.listdir(os.path.join(place, "modules")) if m.endswith(".ipm")]:
                raise RuntimeError("cmake --install put no module beside the plug-in in " + place)
    if plugins is None:
        raise RuntimeError("cmake --install put no oru-vivetone/oru-vivetone under " + root)
    gimprc = os.path.join(folder, "gimprc")
    with open(gimprc, "w") as out:
        out.write('(plug-in-path "${gimp_dir}/plug-ins:${gimp_plug_in_dir}/plug-ins:%s")\n' % plugins)
    return gimprc


def batch_step(source, output, call, selection=None):
    """Script-Fu that copies the loaded picture `source`, selects, filters
    (`call` on image and drawable) and exports."""
    select = ""
    if selection:
        select = "(gimp-image-select-rectangle image CHANNEL-OP-REPLACE %d %d %d %d)" % selection
    return ("(let* ((image (car (gimp-image-duplicate {0})))"
            " (drawable (car (gimp-image-get-active-drawable image))))"
            " {2} ({3})"
            " (file-png-save2 RUN-NONINTERACTIVE image drawable \"{1}\" \"{1}\" 0 1 0 0 0 0 0 0 1)"
            " (gimp-image-delete image))").format(source, output, select, call)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--cmake", "--build", "--modules", "--ipmhost", "--photo", "--gimp"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="gimp-batch-")
    try:
        return check(args, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check(args, folder):
    pictures = make_pictures(args.photo, folder)
    gimprc = install_plugin(args.cmake, args.build, folder)

    cases = []  # (output, expected from ipmhost, source, selection)
    steps = {identifier: [] for identifier in SETTINGS}  # Script-Fu, grouped by filter
    calls = {}
    for identifier, settings in SETTINGS.items():
        values = " ".join(script_value(value) for _, value in settings)
        calls[identifier] = "%s RUN-NONINTERACTIVE image drawable %s" % (procedure_name(identifier), values)
    for picture, runs in PLAN.items():
        for identifier, selection in runs:
            stem = os.path.join(folder, "%s-%s" % (procedure_name(identifier), picture))
            expected = stem + "-ipmhost.png"
            if not os.path.exists(expected):
                run([args.ipmhost, "apply", identifier, pictures[picture], expected, "--modules", args.modules] +
                    [option for control, value in SETTINGS[identifier]
                     for option in ("--set", "%s=%s" % (control, ipmhost_value(value)))])
            output = stem + ("-selection" if selection else "") + ".png"
            steps[identifier].append(batch_step(picture, output, calls[identifier], selection))
            cases.append((output, expected, pictures[picture], selection))
    for identifier, settings in SETTINGS.items():
        # Repeat last: the last values' run mode takes the values of the
        # calls before, whatever its parameters say.
        ignored = " ".join("'(0 0 0)" if isinstance(value, tuple) else "0" for _, value in settings)
        procedure = procedure_name(identifier)
        output = os.path.join(folder, "%s-repeat.png" % procedure)
        steps[identifier].append(
            batch_step("rgb8", output, "%s RUN-WITH-LAST-VALS image drawable %s" % (procedure, ignored)))
        cases.append((output, os.path.join(folder, "%s-rgb8-ipmhost.png" % procedure), pictures["rgb8"], None))

    # One command a filter (each command starts Script-Fu anew, which takes
    # a while), each picture loaded once a command; each bad call in a
    # command of its own, since its error ends the command.
    load = " ".join("(%s (car (gimp-file-load RUN-NONINTERACTIVE \"%s\" \"%s\")))" % (name, path, path)
                    for name, path in pictures.items())
    commands = []
    bad = []
    for procedure, values, message in BAD_CALLS:
        output = os.path.join(folder, "%s-bad.png" % procedure)
        call = "%s RUN-NONINTERACTIVE image drawable %s" % (procedure, values)
        commands.append("(let* (%s) %s)" % (load, batch_step("rgb8", output, call)))
        bad.append((output, message))
    commands += ["(let* (%s) %s)" % (load, " ".join(group)) for group in steps.values()]

    environment = dict(os.environ, GIMP2_DIRECTORY=os.path.join(folder, "profile"))
    gimp = [args.gimp, "-i", "-d", "-f", "--gimprc", gimprc]
    for command in commands:
        gimp += ["-b", command]
    gimp += ["-b", "(gimp-quit 0)"]
    finished = subprocess.run(gimp, capture_output=True, text=True, env=environment, cwd=folder, timeout=1200)
    log = finished.stdout + finished.stderr

    failures = []
    if finished.returncode != 0:
        failures.append("gimp-console exited with %d" % finished.returncode)
    for word in ("crashed", "terminated", "Segmentation"):
        if word in log:
            failures.append("the log says the plug-in %s" % word)
    for output, message in bad:
        if os.path.exists(output):
            failures.append("%s: a call with a bad value went through" % os.path.basename(output))
        if ("Calling error for procedure" not in log) or (message not in log):
            failures.append("GIMP's calling error does not say \"%s\"" % message)
    for output, expected_path, source_path, selection in cases:
        failures += compare(output, expected_path, source_path, selection)
    if failures:
        print("\n".join(failures))
        print("---- gimp-console's output ----\n" + log)
        return 1
    print("%d filtered pictures equal ipmhost's, %d bad calls refused" % (len(cases), len(bad)))
    return 0


def compare(output, expected_path, source_path, selection):
    name = os.path.basename(output)
    if not os.path.exists(output):
        return ["%s: not exported" % name]
    got = read_pixels(output)
    expected = read_pixels(expected_path)
    if selection:
        x, y, width, height = selection
        inside = expected
        expected = read_pixels(source_path).copy()
        expected[y:y + height, x:x + width] = inside[y:y + height, x:x + width]
    if got.shape != expected.shape or got.dtype != expected.dtype:
        return ["%s: %s %s, expected %s %s" % (name, got.shape, got.dtype, expected.shape, expected.dtype)]
    differ = numpy.argwhere(got != expected)
    if len(differ) == 0:
        return []
    y, x, band = differ[0]
    return ["%s: %d samples differ, first at (%d, %d) band %d: %d, expected %d"
            % (name, len(differ), x, y, band, got[y, x, band], expected[y, x, band])]


if __name__ == "__main__":
    sys.exit(main())
