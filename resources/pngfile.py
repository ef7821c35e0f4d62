"""The PNG encoder and file writer of the picture scripts: RGBA rows of 0..255 integers become one
IDAT chunk of unfiltered rows; only the standard library is used."""

import os
import struct
import sys
import zlib


def png(rows):
    """A PNG file of the rows (each a list of R, G, B, A values, four per pixel)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]) // 4, len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def shape_png(inside, size, colour, subsamples=4):
    """A size x size PNG of one colour whose alpha is the share of each pixel that inside(x, y)
    covers, sampled subsamples x subsamples times per pixel."""
    n = subsamples * subsamples
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            hits = sum(1 for sy in range(subsamples) for sx in range(subsamples)
                       if inside(px + (sx + 0.5) / subsamples, py + (sy + 0.5) / subsamples))
            row += list(colour) + [round(255 * hits / n)]
        rows.append(row)
    return png(rows)


def write_if_changed(path, data):
    """Writes data to path unless the file holds it already: unchanged pictures keep their time
    stamps, so the resources are not rebuilt for nothing."""
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def output_folder(script):
    """The folder named on the command line, created when missing."""
    if len(sys.argv) != 2:
        sys.exit("usage: %s OUTPUT_FOLDER" % script)
    os.makedirs(sys.argv[1], exist_ok=True)
    return sys.argv[1]
