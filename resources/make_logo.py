#!/usr/bin/env python3
"""Draws the product logo of the control strip, pellarologo.png (368 x 112 pixels, transparent
background): a stage lamp throwing a beam to the right, beside the name PELLARO in block letters.

Shapes are sampled 4 x 4 per pixel; the PNG encoder is pngfile.py's."""

import math
import os
import sys

sys.dont_write_bytecode = True  # nothing cached beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngfile import output_folder, png, write_if_changed  # noqa: E402

WIDTH, HEIGHT = 368, 112
SUBSAMPLES = 4

# Block letters on a 5 x 7 grid; '#' is a filled cell.
LETTERS = {
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
}
WORD = "PELLARO"
CELL = 5.5             # letter cell size in pixels
LETTER_GAP = 1.5       # cells between letters
WORD_X, WORD_Y = 118.0, (HEIGHT - 7 * CELL) / 2.0

LAMP_X, LAMP_Y, LAMP_R = 34.0, HEIGHT / 2.0, 20.0
TEXT_COLOUR = (0.93, 0.93, 0.95)
BODY_COLOUR = (0.20, 0.21, 0.25)
LENS_COLOUR = (1.0, 0.86, 0.45)


def in_word(x, y):
    col = (x - WORD_X) / CELL
    row = int(math.floor((y - WORD_Y) / CELL))
    if col < 0 or row < 0 or row >= 7:
        return False
    pitch = 5 + LETTER_GAP
    index = int(col // pitch)
    if index >= len(WORD):
        return False
    cx = int(math.floor(col - index * pitch))
    return cx < 5 and LETTERS[WORD[index]][row][cx] == "#"


def beam_alpha(x, y):
    """The beam: a cone from the lens widening to the right, fading with distance."""
    dx = x - LAMP_X
    if dx <= 0:
        return 0.0
    half = 12.0 + dx * 0.42
    dy = abs(y - LAMP_Y)
    if dy > half:
        return 0.0
    edge = min(1.0, (half - dy) / 6.0)
    return 0.45 * edge * max(0.0, 1.0 - dx / (WIDTH - LAMP_X))


def sample(x, y):
    """Straight RGBA at a point, 0..1."""
    r = math.hypot(x - LAMP_X, y - LAMP_Y)
    if in_word(x, y):
        return TEXT_COLOUR + (1.0,)
    if r <= LAMP_R * 0.62:
        return LENS_COLOUR + (1.0,)
    if r <= LAMP_R:
        return BODY_COLOUR + (1.0,)
    a = beam_alpha(x, y)
    return LENS_COLOUR + (a,) if a > 0.0 else (0.0, 0.0, 0.0, 0.0)


def logo():
    rows = []
    n = SUBSAMPLES * SUBSAMPLES
    for py in range(HEIGHT):
        row = []
        for px in range(WIDTH):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    c = sample(px + (sx + 0.5) / SUBSAMPLES, py + (sy + 0.5) / SUBSAMPLES)
                    for i in range(3):
                        total[i] += c[i] * c[3]
                    total[3] += c[3]
            a = total[3] / n
            rgb = [total[i] / total[3] if total[3] > 0.0 else 0.0 for i in range(3)]
            row += [round(rgb[0] * 255), round(rgb[1] * 255), round(rgb[2] * 255), round(a * 255)]
        rows.append(row)
    return png(rows)


def main():
    folder = output_folder("make_logo.py")
    write_if_changed(os.path.join(folder, "pellarologo.png"), logo())


if __name__ == "__main__":
    main()
