"""What the package's tests share: ipmhost to compare with, and small pictures
written and read as real files (PNM by hand, PNG and TIFF through the vips
command, so that no Python imaging library is needed)."""

import os
import shutil
import subprocess

import numpy as np
import pytest

IPMHOST = os.environ.get("IPMHOST", "ipmhost")
VIPS = shutil.which("vips") or "vips"


def ipmhost(*args, check=True):
    """Runs ipmhost; its CompletedProcess (text)."""
    done = subprocess.run([IPMHOST, *map(str, args)], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"ipmhost {' '.join(map(str, args))} failed: {done.stderr}")
    return done


def ipmhost_error(*args):
    """The message ipmhost gives for a refused or failed apply, without its prefix."""
    done = ipmhost(*args, check=False)
    assert done.returncode != 0, done
    line = done.stderr.strip().splitlines()[0]
    assert line.startswith("ipmhost: "), line
    return line[len("ipmhost: "):]


def picture(height, width, channels, dtype=np.uint8, seed=0):
    """A picture with gradients, noise and clipped areas, so every filter changes it."""
    rng = np.random.default_rng(seed)
    top = np.iinfo(dtype).max
    y, x = np.mgrid[0:height, 0:width]
    planes = []
    for c in range(channels):
        ramp = (x * (c + 1) * 0.7 + y * (3 - c) * 0.9) / (width + height) * top
        noise = rng.integers(0, top // 8, size=(height, width))
        planes.append(np.clip(ramp + noise, 0, top))
    image = np.stack(planes, axis=-1).astype(dtype)
    image[: height // 6, : width // 5] = top  # highlights
    image[-height // 6:, -width // 5:] = 0  # shadows
    return image if channels > 1 else image[..., 0]


def write_pnm(path, array):
    height, width = array.shape[:2]
    channels = 1 if array.ndim == 2 else array.shape[2]
    magic = {1: b"P5", 3: b"P6"}[channels]
    maxval = 255 if array.dtype == np.uint8 else 65535
    with open(path, "wb") as file:
        file.write(magic + f"\n{width} {height}\n{maxval}\n".encode())
        file.write(array.astype(array.dtype.newbyteorder(">")).tobytes())


def read_pnm(path):
    with open(path, "rb") as file:
        data = file.read()
    fields, start = [], 0
    while len(fields) < 4:
        while data[start:start + 1].isspace():
            start += 1
        if data[start:start + 1] == b"#":  # a comment, to the end of its line
            start = data.index(b"\n", start)
            continue
        end = start
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[start:end])
        start = end
    magic, width, height, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    channels = {b"P5": 1, b"P6": 3}[magic]
    dtype = np.dtype(np.uint8) if maxval < 256 else np.dtype(">u2")
    samples = np.frombuffer(data[start + 1:], dtype=dtype, count=width * height * channels)
    shape = (height, width) if channels == 1 else (height, width, channels)
    return samples.reshape(shape).astype(dtype.newbyteorder("="))


def write_picture(path, array):
    """`array` as the picture file `path` (PNM, PNG, TIFF, JPEG), alpha included."""
    path = str(path)
    channels = 1 if array.ndim == 2 else array.shape[2]
    colour, alpha = (array, None) if channels in (1, 3) else (array[..., :-1], array[..., -1])
    if colour.ndim == 3 and colour.shape[2] == 1:
        colour = colour[..., 0]
    if path.endswith((".pgm", ".ppm", ".pnm")) and alpha is None:
        write_pnm(path, colour)
        return
    colour_file = path + ".colour.pnm"
    write_pnm(colour_file, np.ascontiguousarray(colour))
    if alpha is None:
        subprocess.run([VIPS, "copy", colour_file, path], check=True)
    else:
        alpha_file = path + ".alpha.pgm"
        write_pnm(alpha_file, np.ascontiguousarray(alpha))
        subprocess.run([VIPS, "bandjoin", f"{colour_file} {alpha_file}", path], check=True)
        os.unlink(alpha_file)
    os.unlink(colour_file)


def read_picture(path):
    """The samples of a picture file, as write_picture takes them."""
    path = str(path)
    bands = int(subprocess.run(["vipsheader", "-f", "bands", path], capture_output=True, text=True,
                               check=True).stdout)
    colour_bands = 1 if bands <= 2 else 3
    colour_file = path + ".colour.pnm"
    subprocess.run([VIPS, "extract_band", path, colour_file, "0", "--n", str(colour_bands)], check=True)
    colour = read_pnm(colour_file)
    os.unlink(colour_file)
    if bands == colour_bands:
        return colour
    alpha_file = path + ".alpha.pgm"
    subprocess.run([VIPS, "extract_band", path, alpha_file, str(colour_bands)], check=True)
    alpha = read_pnm(alpha_file)
    os.unlink(alpha_file)
    if colour.ndim == 2:
        colour = colour[..., None]
    return np.concatenate([colour, alpha[..., None]], axis=-1)


def set_options(controls):
    """ipmhost's --set options for keyword settings."""
    import vivetone

    options = []
    for assignment in vivetone.assignments(**controls):
        options += ["--set", assignment]
    return options


@pytest.fixture
def folder(tmp_path):
    return tmp_path
