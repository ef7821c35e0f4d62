#!/usr/bin/env python3
"""Draws the pictures of the effect panels into the given folder: the eye that marks a visible
shape in the Effects list (eye2.png, 32 x 32, dark grey on transparent), the sound-trigger and oscillator
marks that a bar slider shows when its property has them (speaker.png, oscillate.png, each 18 x 18
pixels, white, with a black shadow picture of the same shape: speakershadow.png,
oscillateshadow.png) and the grain tiled over panel titles (noise.png, 64 x 64 grey pixels of
varying alpha, the same on every run). Shapes are drawn with 4 x 4 supersampling; only the standard
library is used (pngfile.py encodes the rows)."""

import math
import os
import random
import sys

from pngfile import png, write_if_changed

SIZE = 18
SUBSAMPLES = 4


def inside_speaker(x, y):
    """The speaker: a box and a cone opening to the right, then two sound waves."""
    if 3.0 <= x <= 6.0 and 6.5 <= y <= 11.5:
        return True
    if 6.0 <= x <= 10.0:
        half = 2.5 + (x - 6.0) * 1.1
        if abs(y - 9.0) <= half:
            return True
    r = math.hypot(x - 9.0, y - 9.0)
    angle = abs(math.atan2(y - 9.0, x - 9.0))
    for radius in (4.0, 6.5):
        if x > 10.5 and angle < 0.85 and abs(r - radius) <= 0.7:
            return True
    return False


def inside_wave(x, y):
    """One period and a half of a sine, drawn as a 1.8-pixel line."""
    if x < 1.5 or x > 16.5:
        return False
    # Distance to the curve, sampled along x.
    best = 99.0
    for k in range(-12, 13):
        px = x + k * 0.2
        py = 9.0 - 5.0 * math.sin((px - 1.5) / 15.0 * 3.0 * math.pi)
        best = min(best, math.hypot(px - x, py - y))
    return best <= 0.9


def inside_eye(x, y):
    """An almond outline 2.4 pixels wide around an iris with a clear pupil."""
    cx, cy = 16.0, 16.0
    dx = (x - cx) / 14.5
    if abs(dx) >= 1.0:
        return False
    # The lids: two arcs meeting at the corners; the half height of the eye at this x.
    half = 9.0 * (1.0 - dx * dx)
    lid = abs(abs(y - cy) - half) <= 1.2
    r = math.hypot(x - cx, y - cy)
    iris = 2.2 <= r <= 5.5
    return lid or iris


def icon(inside, colour, size=SIZE):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            hits = sum(1 for sy in range(SUBSAMPLES) for sx in range(SUBSAMPLES)
                       if inside(px + (sx + 0.5) / SUBSAMPLES, py + (sy + 0.5) / SUBSAMPLES))
            row += list(colour) + [round(255 * hits / (SUBSAMPLES * SUBSAMPLES))]
        rows.append(row)
    return png(rows)


def noise():
    generator = random.Random(1234)
    rows = []
    for _ in range(64):
        row = []
        for _ in range(64):
            grey = generator.randrange(96, 160)
            row += [grey, grey, grey, generator.randrange(0, 256)]
        rows.append(row)
    return png(rows)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fx_icons.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    white, black = (255, 255, 255), (0, 0, 0)
    pictures = {
        "eye2.png": icon(inside_eye, (48, 48, 48), 32),
        "speaker.png": icon(inside_speaker, white),
        "speakershadow.png": icon(inside_speaker, black),
        "oscillate.png": icon(inside_wave, white),
        "oscillateshadow.png": icon(inside_wave, black),
        "noise.png": noise(),
    }
    for name, data in pictures.items():
        write_if_changed(os.path.join(folder, name), data)


if __name__ == "__main__":
    main()
