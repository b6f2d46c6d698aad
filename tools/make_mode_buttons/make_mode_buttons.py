#!/usr/bin/env python3
"""Makes the pictures of the map and mission editors' mode buttons in the
sample game folder: for each mode a 32 x 32 picture per button state,
"/interface/editor/<mode>_<state>.tga" (normal, pressed, focused,
disabled), a light sign on the state's face inside a dark rim.

The signs are drawn here as character pictures (no outside art), 'X' for
the sign and anything else for the face; each stands at the given place of
the picture's inside, or in its middle. Written as 32-bit TGA files with the
skin maker's writer.

Run from the checkout:
  python3 tools/make_mode_buttons/make_mode_buttons.py data/resource
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "make_skin"))
import make_skin  # noqa: E402

SIDE = 32
RIM = 0xFF141414

# Each state: its face and its sign.
STATES = {
    "normal": (0xFF465A78, 0xFFE6E6E6),
    "pressed": (0xFFC89628, 0xFF141414),
    "focused": (0xFF6482AA, 0xFFFFFFFF),
    "disabled": (0xFF505050, 0xFF8C8C8C),
}

# --- The map editor's modes ------------------------------------------------------

# The entity mode: a box seen from above, its diagonals crossing.
ENTITY_MAP = (9, 9, [
    "XXXXXXXXXXXXXX",
    "XX..........XX",
    "X.X........X.X",
    "X..X......X..X",
    "X...X....X...X",
    "X....X..X....X",
    "X.....XX.....X",
    "X.....XX.....X",
    "X....X..X....X",
    "X...X....X...X",
    "X..X......X..X",
    "X.X........X.X",
    "XX..........XX",
    "XXXXXXXXXXXXXX",
])

# The terrain mode: a hill.
LAND = (7, 16, [
    "........XXX",
    ".......XXXXX",
    "......XXXXXXX",
    ".....XXXXXXXXX",
    "...XXXXXXXXXXXXX",
    "..XXXXXXXXXXXXXXX",
    ".XXXXXXXXXXXXXXXXX",
    ".XXXXXXXXXXXXXXXXX",
    ".XXXXXXXXXXXXXXXXX",
])

# The camera clipping mode: a frame cut by its diagonal.
CLIP = (7, 7, [
    "XXXXXXXXXXXXXXXXXX",
    "XXX..............X",
    "XXXX.............X",
    "X.XXX............X",
    "X..XXX...........X",
    "X...XXX..........X",
    "X....XXX.........X",
    "X.....XXX........X",
    "X......XXX.......X",
    "X.......XXX......X",
    "X........XXX.....X",
    "X.........XXX....X",
    "X..........XXX...X",
    "X...........XXX..X",
    "X............XXX.X",
    "X.............XXXX",
    "X..............XXX",
    "XXXXXXXXXXXXXXXXXX",
])

# The buildings' mode: a house.
EDIFICE = (9, 7, [
    "......XX",
    "......XX",
    ".....XXXX",
    "....XX..XX",
    "...XX....XX",
    "...X......X",
    "..XX......XX",
    ".XX........XX",
    "XXXXXXXXXXXXXX",
    ".X..........X",
    ".X..........X",
    ".X..........X",
    ".X..........X",
    ".X..........X",
    ".X..........X",
    ".X..........X",
    ".X..........X",
    ".XXXXXXXXXXXX",
])

# --- The mission editor's modes --------------------------------------------------

# The view mode (game speed, the camera): an eye.
VIEW = (None, None, [
    "........XXXXXX........",
    ".....XXX......XXX.....",
    "...XX.....XX.....XX...",
    ".XX......XXXX......XX.",
    "X.......XXXXXX.......X",
    "X.......XXXXXX.......X",
    ".XX......XXXX......XX.",
    "...XX.....XX.....XX...",
    ".....XXX......XXX.....",
    "........XXXXXX........",
])

# The actors' mode: a figure.
ACTOR = (None, None, [
    "....XXXX....",
    "...XXXXXX...",
    "...XXXXXX...",
    "....XXXX....",
    ".XXXXXXXXXX.",
    "XXXXXXXXXXXX",
    "XX.XXXXXX.XX",
    "XX.XXXXXX.XX",
    "XX.XXXXXX.XX",
    "XX.XXXXXX.XX",
    "...XX..XX...",
    "...XX..XX...",
    "...XX..XX...",
    "...XX..XX...",
    "...XX..XX...",
])

# The squads' mode: three figures, the middle one in front.
SQUAD = (None, None, [
    ".XX.............XX.",
    "XXXX...........XXXX",
    "XXXX....XXX....XXXX",
    ".XX....XXXXX....XX.",
    "XXXX...XXXXX...XXXX",
    "XXXX....XXX....XXXX",
    "XXXX.XXXXXXXXX.XXXX",
    "X..X.XXXXXXXXX.X..X",
    "X..X.XX.XXX.XX.X..X",
    "X..X.XX.XXX.XX.X..X",
    ".......XX.XX.......",
    ".......XX.XX.......",
    ".......XX.XX.......",
])

# The waypoints' mode: a flag on its pole.
WAYPOINT = (None, None, [
    "XX............",
    "XXXXXXXXXXXXXX",
    "XXXXXXXXXXXXX.",
    "XXXXXXXXXXXX..",
    "XXXXXXXXXXXXX.",
    "XXXXXXXXXXXXXX",
    "XX............",
    "XX............",
    "XX............",
    "XX............",
    "XX............",
    "XX............",
    "XX............",
    "XX............",
    "XXXXXX........",
])

# The zones' mode: an area's outline with its corner points.
ZONE = (None, None, [
    "XXX..........XXX...",
    "XXXXXXXXXXXXXXXX...",
    "XXX..........XXX...",
    ".X............X....",
    ".X.............X...",
    ".X..............X..",
    ".X...............X.",
    ".X..............XXX",
    ".X..............XXX",
    ".X..............XXX",
    ".X.............X...",
    ".X............X....",
    "XXX..........X.....",
    "XXXXXXXXXXXXXX.....",
    "XXX................",
])

# The triggers' mode: a lightning bolt.
TRIGGER = (None, None, [
    ".......XXXXXX",
    "......XXXXXX.",
    "......XXXXX..",
    ".....XXXXX...",
    ".....XXXX....",
    "....XXXX.....",
    "....XXXXXXXX.",
    "...XXXXXXXX..",
    "........XXX..",
    ".......XXX...",
    "......XXX....",
    ".....XXX.....",
    "....XX.......",
    "...XX........",
    "..X..........",
])

# The camera paths' mode: a film camera with its two reels.
CAMERA = (None, None, [
    "..XXXX...XXXX......",
    ".X....X.X....X.....",
    ".X....X.X....X.....",
    "..XXXX...XXXX......",
    "XXXXXXXXXXXXXX.....",
    "XXXXXXXXXXXXXX...XX",
    "XXXXXXXXXXXXXX.XXXX",
    "XXXXXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXX.XXXX",
    "XXXXXXXXXXXXXX...XX",
    "XXXXXXXXXXXXXX.....",
])

# The covers' mode: a shield.
COVER = (None, None, [
    "XXXXXXXXXXXXXX",
    "X.....XX.....X",
    "X.....XX.....X",
    "X.....XX.....X",
    "XXXXXXXXXXXXXX",
    "X.....XX.....X",
    "X.....XX.....X",
    ".X....XX....X.",
    ".X....XX....X.",
    "..X...XX...X..",
    "...X..XX..X...",
    "....X.XX.X....",
    ".....XXXX.....",
    "......XX......",
])

MODES = {
    "entity_map": ENTITY_MAP,
    "land": LAND,
    "clip": CLIP,
    "edifice": EDIFICE,
    "view": VIEW,
    "entity_mission": ACTOR,
    "squad": SQUAD,
    "waypoint": WAYPOINT,
    "zone": ZONE,
    "trigger": TRIGGER,
    "camera": CAMERA,
    "cover": COVER,
}


def sign_at(sign):
    """The sign's rows and its top-left corner in the picture."""
    left, top, rows = sign
    width = max(len(row) for row in rows)
    if left is None:
        left = (SIDE - width) // 2
    if top is None:
        top = (SIDE - len(rows)) // 2
    return left, top, rows


def picture(sign, face, ink):
    left, top, rows = sign_at(sign)

    def pixel(x, y):
        if x in (0, SIDE - 1) or y in (0, SIDE - 1):
            return RIM
        row = y - top
        column = x - left
        if 0 <= row < len(rows) and 0 <= column < len(rows[row]) and rows[row][column] == "X":
            return ink
        return face

    return pixel


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_mode_buttons.py <resource folder>\n")
        return 2
    root = sys.argv[1]
    for mode, sign in MODES.items():
        for state, (face, ink) in STATES.items():
            name = "/interface/editor/%s_%s.tga" % (mode, state)
            make_skin.write(root, name, make_skin.tga(SIDE, SIDE, picture(sign, face, ink)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
