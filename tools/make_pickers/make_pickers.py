#!/usr/bin/env python3
"""Makes the pictures of the editor's value pickers in the sample game
folder: the colour palette "/interface/editor/pickrgb" (hue across, from the
pure hue at the top to mid grey at the bottom), the half sphere of the
direction picker "/interface/editor/pickdir" (lit from straight above, so
the centre is brightest and the rim darkest, on a dark grey ground) and the
colour picker's cursor "/interface/cursor/pick" (a ring with a cross, its
hot spot at the centre).

Drawn here from formulas (no outside art), written as 32-bit TGA files with
the skin maker's writer.

Run from the checkout:
  python3 tools/make_pickers/make_pickers.py data/resource
"""

import colorsys
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "make_skin"))
import make_skin  # noqa: E402

PALETTE = 128
SPHERE = 128
GROUND = 0xFF202020


def argb(r, g, b):
    return 0xFF000000 | (r << 16) | (g << 8) | b


def palette(x, y):
    """Hue along x; towards the bottom the hue fades into mid grey."""
    hue = x / PALETTE
    fade = y / (PALETTE - 1)
    r, g, b = colorsys.hsv_to_rgb(hue, 1.0, 1.0)
    mix = [round(255 * (c * (1 - fade) + 0.5 * fade)) for c in (r, g, b)]
    return argb(*mix)


def half_sphere(x, y):
    """The upper half of a unit sphere seen from above: brightness is the
    height of the surface, with a little light left at the rim."""
    half = SPHERE / 2
    dx = (x + 0.5 - half) / half
    dy = (y + 0.5 - half) / half
    r2 = dx * dx + dy * dy
    if r2 > 1.0:
        return GROUND
    level = round(60 + 195 * math.sqrt(1.0 - r2))
    return argb(level, level, level)


def pick_cursor(x, y):
    """A ring of radius 5 around (8, 8) with short cross hairs inside."""
    d = math.hypot(x - 8, y - 8)
    if 4.5 <= d <= 6.0:
        return 0xFF000000
    if 3.5 <= d < 4.5 or 6.0 < d <= 7.0:
        return 0xFFFFFFFF
    if (x == 8 and abs(y - 8) <= 2) or (y == 8 and abs(x - 8) <= 2):
        return 0xFF000000
    return make_skin.CLEAR


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_pickers.py <resource folder>\n")
        return 2
    root = sys.argv[1]
    make_skin.write(root, "/interface/editor/pickrgb.tga", make_skin.tga(PALETTE, PALETTE, palette))
    make_skin.write(root, "/interface/editor/pickdir.tga", make_skin.tga(SPHERE, SPHERE, half_sphere))
    make_skin.strip(root, "/interface/cursor/", "pick", [pick_cursor], 16, 16, axis=(8, 8))
    return 0


if __name__ == "__main__":
    sys.exit(main())
