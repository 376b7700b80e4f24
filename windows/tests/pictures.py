"""Small picture helpers for the Windows checks: reads the probe's 32-bit BMP files and the
Linux editor's PNG picture, writes PNG files, and compares a picture taken at a higher display
scale with one at 100 %. Pixels are (red, green, blue) tuples in rows."""

import struct
import zlib

import numpy

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Picture:
    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def at(self, x, y):
        return self.rows[y][x]


def read_bmp(path):
    """A 32-bit BI_RGB bitmap, top-down or bottom-up."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(f"{path} is not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 32 or compression != 0 or width <= 0 or height == 0:
        raise ValueError(f"{path}: {bits}-bit, compression {compression}, {width} x {height} is not what the probe writes")
    rows = []
    for y in range(abs(height)):
        line = data[offset + y * width * 4: offset + (y + 1) * width * 4]
        rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
    if height > 0:
        rows.reverse()
    return Picture(width, abs(height), rows)


def read_png(path):
    """An 8-bit RGB or RGBA PNG without interlacing (what the editor snapshot writes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != PNG_SIGNATURE:
        raise ValueError(f"{path} is not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8: pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: PNG depth {depth}, colour type {colour}, interlace {interlace} not supported")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1: (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return Picture(width, height, rows)


def write_png(path, picture):
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in picture.rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def pixels(picture):
    """The picture's pixels as a height x width x 3 array of floats."""
    return numpy.asarray(picture.rows, dtype=numpy.float64).reshape(picture.height, picture.width, 3)


def _area_means(values, count, axis):
    """Splits the axis into count equal spans and gives each span's mean, a pixel partly inside a
    span counting with the part inside (the integral of the pixels as boxes)."""
    length = values.shape[axis]
    edges = numpy.arange(count + 1) * (length / count)
    whole = numpy.minimum(numpy.floor(edges).astype(int), length - 1)
    sums = numpy.insert(numpy.cumsum(values, axis=axis), 0, 0.0, axis=axis)
    shape = [1] * values.ndim
    shape[axis] = count + 1
    integral = sums.take(whole, axis=axis) + (edges - whole).reshape(shape) * values.take(whole, axis=axis)
    return numpy.diff(integral, axis=axis) / (length / count)


def shrink(values, width, height):
    """The pixels (an array from pixels()) averaged down to width x height: each new pixel is
    the mean of the area of the picture it covers, as the picture looks from further away."""
    return _area_means(_area_means(values, height, 0), width, 1)

