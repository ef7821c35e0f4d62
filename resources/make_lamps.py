#!/usr/bin/env python3
"""Draws the two pictures of the panels' output-status lamp, 21 x 23 pixels each: the lamp unlit
(statuslamp_off.png) and lit (statuslamp_on.png), written as PNG files into the given folder.

The lamp is a round green light in a dark bezel, drawn with 4 x 4 supersampling; only the standard
library is used (pngfile.py encodes the rows)."""

import math
import os
import sys

from pngfile import output_folder, png, write_if_changed

WIDTH, HEIGHT = 21, 23
CENTRE_X, CENTRE_Y = WIDTH / 2.0, HEIGHT / 2.0
BEZEL_RADIUS = 9.5
LENS_RADIUS = 7.5
SUBSAMPLES = 4


def blend(under, over):
    """Paints the RGBA colour over on top of under (straight alpha, 0..1 floats)."""
    a = over[3] + under[3] * (1.0 - over[3])
    if a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    rgb = [(over[i] * over[3] + under[i] * under[3] * (1.0 - over[3])) / a for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], a)


def lens_colour(x, y, lit):
    """The lens at a point: a radial shade from a highlight up and left of the centre."""
    hx, hy = CENTRE_X - 2.5, CENTRE_Y - 2.5
    d = min(1.0, math.hypot(x - hx, y - hy) / (LENS_RADIUS * 1.6))
    if lit:
        inner, outer = (0.85, 1.0, 0.80), (0.10, 0.80, 0.20)
    else:
        inner, outer = (0.25, 0.35, 0.27), (0.06, 0.14, 0.08)
    return tuple(inner[i] + (outer[i] - inner[i]) * d for i in range(3)) + (1.0,)


def pixel(px, py, lit):
    colour = (0.0, 0.0, 0.0, 0.0)
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            x = px + (sx + 0.5) / SUBSAMPLES
            y = py + (sy + 0.5) / SUBSAMPLES
            r = math.hypot(x - CENTRE_X, y - CENTRE_Y)
            c = (0.0, 0.0, 0.0, 0.0)
            if r <= BEZEL_RADIUS:
                c = (0.12, 0.12, 0.14, 1.0)
            if r <= LENS_RADIUS:
                c = lens_colour(x, y, lit)
            # Premultiplied sums, so that the edge pixels average correctly.
            for i in range(3):
                total[i] += c[i] * c[3]
            total[3] += c[3]
    n = SUBSAMPLES * SUBSAMPLES
    a = total[3] / n
    if a > 0.0:
        colour = (total[0] / n / a, total[1] / n / a, total[2] / n / a, a)
    if lit:
        # A soft glow around the lit lens.
        r = math.hypot(px + 0.5 - CENTRE_X, py + 0.5 - CENTRE_Y)
        glow = max(0.0, 1.0 - max(0.0, r - BEZEL_RADIUS) / 1.5) * 0.35 if r > BEZEL_RADIUS else 0.0
        if glow > 0.0:
            colour = blend((0.2, 0.9, 0.3, glow), colour)
    return colour


def lamp(lit):
    rows = []
    for py in range(HEIGHT):
        row = []
        for px in range(WIDTH):
            r, g, b, a = pixel(px, py, lit)
            row += [round(r * 255), round(g * 255), round(b * 255), round(a * 255)]
        rows.append(row)
    return png(rows)


def main():
    folder = output_folder("make_lamps.py")
    for name, lit in (("statuslamp_off.png", False), ("statuslamp_on.png", True)):
        write_if_changed(os.path.join(folder, name), lamp(lit))


if __name__ == "__main__":
    main()
