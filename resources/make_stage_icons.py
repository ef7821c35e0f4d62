#!/usr/bin/env python3
"""Draws the stage plot's button pictures into the given folder, 32 x 32 white shapes on a
transparent ground (the buttons tint and fade them): eye.png (live view), monitor.png (projector),
edit.png (a pencil), new.png (a plus), keyboard.png (rename), smaller.png and bigger.png (a square
with an inward or outward arrow), text.png (a letter T), beams.png (a lamp and its cone),
bucket.png (a paint bucket), layout.png (a grid of squares), crop.png (alignment: bars on a line)
and bin.png (a waste bin). Shapes are unions of simple parts, sampled 4 x 4 per pixel; only the
standard library is used (pngfile.py encodes the rows)."""

import math
import os
import sys

sys.dont_write_bytecode = True  # nothing cached beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngfile import output_folder, shape_png, write_if_changed  # noqa: E402

SIZE = 32


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, t):
    return lambda x, y: box(x0, y0, x1, y1)(x, y) and not box(x0 + t, y0 + t, x1 - t, y1 - t)(x, y)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, t):
    return lambda x, y: r - t <= math.hypot(x - cx, y - cy) <= r


def segment(x0, y0, x1, y1, t):
    """A line of width t from (x0, y0) to (x1, y1)."""
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (x0 + k * dx), y - (y0 + k * dy)) <= t / 2
    return inside


def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def inside(x, y):
        d1, d2, d3 = side(ax, ay, bx, by, x, y), side(bx, by, cx, cy, x, y), side(cx, cy, ax, ay, x, y)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    return inside


def union(*parts):
    return lambda x, y: any(p(x, y) for p in parts)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def eye():
    outline = lambda x, y: ((x - 16) / 14) ** 2 + ((y - 16) / 8) ** 2 <= 1
    inner = lambda x, y: ((x - 16) / 12) ** 2 + ((y - 16) / 6) ** 2 <= 1
    return union(minus(outline, inner), disc(16, 16, 4.5))


def monitor():
    return union(frame(3, 5, 29, 23, 2.5), box(14, 23, 18, 27), box(9, 26, 23, 28.5))


def pencil():
    return union(segment(8, 24, 23, 9, 6), triangle(4, 28, 5.5, 21, 11, 26.5))


def plus():
    return union(box(14, 5, 18, 27), box(5, 14, 27, 18))


def keyboard():
    keys = [box(6 + 5 * i, 11, 9 + 5 * i, 14) for i in range(5)]
    keys += [box(8 + 5 * i, 16, 11 + 5 * i, 19) for i in range(4)]
    return union(frame(2, 7, 30, 26, 2), box(10, 21, 22, 23), *keys)


def arrows(outward):
    if outward:
        return union(frame(11, 11, 21, 21, 2), segment(4, 4, 10, 10, 2.5), triangle(3, 3, 10, 3, 3, 10),
                     segment(28, 28, 22, 22, 2.5), triangle(29, 29, 22, 29, 29, 22))
    return union(frame(11, 11, 21, 21, 2), segment(3, 3, 9, 9, 2.5), triangle(10, 10, 3, 10, 10, 3),
                 segment(29, 29, 23, 23, 2.5), triangle(22, 22, 29, 22, 22, 29))


def letter_t():
    return union(box(6, 5, 26, 9), box(14, 5, 18, 27), box(11, 25, 21, 27))


def beams():
    return union(box(12, 3, 20, 9), triangle(12, 10, 20, 10, 28, 29), triangle(12, 10, 4, 29, 28, 29))


def bucket():
    body = triangle(6, 11, 24, 11, 21, 28)
    body2 = triangle(6, 11, 9, 28, 21, 28)
    return union(body, body2, ring(15, 11, 8, 2), disc(27, 22, 3))


def layout():
    return union(*[box(4 + 10 * i, 4 + 10 * j, 11 + 10 * i, 11 + 10 * j) for i in range(3) for j in range(3)])


def crop():
    return union(box(4, 4, 7, 28), box(10, 8, 26, 13), box(10, 18, 20, 23))


def bin_():
    return union(box(5, 6, 27, 9), box(12, 3, 20, 6), minus(box(8, 10, 24, 29), union(box(12, 13, 13.5, 26),
                                                                                      box(15.5, 13, 17, 26),
                                                                                      box(19, 13, 20.5, 26))))


def main():
    folder = output_folder("make_stage_icons.py")
    pictures = {
        "eye.png": eye(), "monitor.png": monitor(), "edit.png": pencil(), "new.png": plus(),
        "keyboard.png": keyboard(), "smaller.png": arrows(False), "bigger.png": arrows(True),
        "text.png": letter_t(), "beams.png": beams(), "bucket.png": bucket(), "layout.png": layout(),
        "crop.png": crop(), "bin.png": bin_(),
    }
    for name, shape in pictures.items():
        write_if_changed(os.path.join(folder, name), shape_png(shape, SIZE, (255, 255, 255)))


if __name__ == "__main__":
    main()
