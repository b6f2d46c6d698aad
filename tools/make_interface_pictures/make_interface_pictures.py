#!/usr/bin/env python3
"""Makes the in-game interface's pictures in the sample game folder: the
arrow the scene view shows toward the current objective
"/interface/scene/objectives/arrow_obj" (pointing left: the view turns it
toward the objective) and the four aim marks of "/set/interface.set" under
"/interface/scene/aim/" (busy, ground, normal, target), each a 32 x 32
frame with its hot spot at the middle.

Drawn here from formulas (no outside art), written as 32-bit TGA files with
the skin maker's writer.

Run from the checkout:
  python3 tools/make_interface_pictures/make_interface_pictures.py data/resource
"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "make_skin"))
import make_skin  # noqa: E402

ARROW = 32
MARK = 32
OUTLINE = 0xFF202020
ARROW_FACE = 0xFFFFD020


def arrow(x, y):
    """A left-pointing triangle head on a short shaft, dark-edged."""
    cx, cy = x + 0.5, y + 0.5
    half = abs(cy - ARROW / 2)

    def inside(grow):
        head = 2 - grow <= cx <= 18 + grow and half <= (cx - 2) * 0.75 + grow
        shaft = 18 - grow <= cx <= 30 + grow and half <= 4 + grow
        return head or shaft

    if inside(0):
        return ARROW_FACE
    if inside(1.5):
        return OUTLINE
    return make_skin.CLEAR


def ring(colour, cross):
    """A ring of radius 10 about the middle, with cross hairs when asked."""

    def pixel(x, y):
        d = math.hypot(x + 0.5 - MARK / 2, y + 0.5 - MARK / 2)
        if 9.0 <= d <= 11.0:
            return colour
        if 8.0 <= d < 9.0 or 11.0 < d <= 12.0:
            return OUTLINE
        if cross and (abs(x + 0.5 - MARK / 2) < 1 or abs(y + 0.5 - MARK / 2) < 1) and 3.0 <= d <= 7.0:
            return colour
        return make_skin.CLEAR

    return pixel


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_interface_pictures.py <resource folder>\n")
        return 2
    root = sys.argv[1]
    make_skin.write(root, "/interface/scene/objectives/arrow_obj.tga", make_skin.tga(ARROW, ARROW, arrow))
    marks = {
        "busy": ring(0xFFFF8000, False),
        "ground": ring(0xFF40FF40, False),
        "normal": ring(0xFFFFFFFF, True),
        "target": ring(0xFFFF3030, True),
    }
    for name, pixel in marks.items():
        make_skin.strip(root, "/interface/scene/aim/", name, [pixel], MARK, MARK, axis=(MARK // 2, MARK // 2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
