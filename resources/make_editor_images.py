#!/usr/bin/env python3
"""Draws the small pictures of the editor's panels into the given folder, as PNG files:
  next.png    a right-pointing arrow (32 x 32) for the step buttons;
  prev.png    the same arrow pointing left.

The PNG encoder is pngfile.py's."""

import os
import sys

sys.dont_write_bytecode = True  # nothing cached beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngfile import output_folder, shape_png, write_if_changed  # noqa: E402

ARROW_SIZE = 32


def inside_arrow(x, y, pointing_right):
    """A triangle with its tip at the middle of one side, 4 px in from the edges."""
    if not pointing_right:
        x = ARROW_SIZE - x
    left, right, top, bottom = 8.0, ARROW_SIZE - 6.0, 5.0, ARROW_SIZE - 5.0
    if x < left or x > right:
        return False
    half = (bottom - top) / 2.0 * (right - x) / (right - left)
    return abs(y - ARROW_SIZE / 2.0) <= half


def arrow(pointing_right):
    return shape_png(lambda x, y: inside_arrow(x, y, pointing_right), ARROW_SIZE, (235, 235, 240))


def main():
    folder = output_folder("make_editor_images.py")
    write_if_changed(os.path.join(folder, "next.png"), arrow(True))
    write_if_changed(os.path.join(folder, "prev.png"), arrow(False))


if __name__ == "__main__":
    main()
