#!/usr/bin/env python3
"""Makes the pictures of the sample game folder's skin: the mouse cursors
(among them the splitter's double arrow), the check box's ten-frame check
picture, a five-frame picture button, the scroll bar's and the slider's
parts, the splitter's line, the tree view's connectors, row separator and
row marks, the combo box's button, the dialog boxes' close button, the
pieces of the "shadow" frame, the pieces of the menus' "window2" frame with
its close button, and the menu background's logo.
Every picture is drawn here from a few shapes (no outside art) and written
as 32-bit TGA files (top row first, alpha kept); a strip of frames gets a
bitmap description (".ebm") listing its frames in order.

Run from the checkout:
  python3 tools/make_skin/make_skin.py data/resource
which rewrites the files below data/resource/interface/.
"""

import os
import struct
import sys

# Colours are 0xAARRGGBB.
CLEAR = 0x00000000


def tga(width, height, pixel):
    """The bytes of a TGA of the pixel function's colours."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            body += struct.pack("<I", pixel(x, y) & 0xFFFFFFFF)
    return header + bytes(body)


def write(root, name, data):
    path = os.path.join(root, name.lstrip("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def strip(root, folder, name, frames, width, height, axis=None):
    """Frames "<name>_NN.tga" and the description "<name>.ebm" naming them."""
    lines = ["{bitmap"]
    if axis:
        lines.append("  {Axis %d %d}" % axis)
    for index, pixel in enumerate(frames):
        frame = "%s_%02d.tga" % (name, index)
        write(root, folder + frame, tga(width, height, pixel))
        lines.append('  {Frame "%s"}' % frame)
    lines.append("}")
    write(root, folder + name + ".ebm", ("\n".join(lines) + "\n").encode())


# --- Cursors ---------------------------------------------------------------------


ARROW = [
    "X",
    "XX",
    "X.X",
    "X..X",
    "X...X",
    "X....X",
    "X.....X",
    "X......X",
    "X.......X",
    "X........X",
    "X.....XXXXX",
    "X..X..X",
    "X.X X..X",
    "XX  X..X",
    "X    X..X",
    "     XXX",
]


def arrow(x, y):
    """A white arrow with a black rim, its point at (0, 0)."""
    row = ARROW[y]
    c = row[x] if x < len(row) else " "
    return {"X": 0xFF000000, ".": 0xFFFFFFFF}.get(c, CLEAR)


def cross(x, y):
    """A plus sign for holding, centred on (8, 8)."""
    if 7 <= x <= 9 and 2 <= y <= 14 or 7 <= y <= 9 and 2 <= x <= 14:
        return 0xFF000000 if x in (7, 9) and not 7 <= y <= 9 or y in (7, 9) and not 7 <= x <= 9 else 0xFFFFFFFF
    return CLEAR


def hourglass(x, y):
    """Two triangles meeting at (8, 8)."""
    if y in (1, 15) and 2 <= x <= 14:
        return 0xFF000000
    if 2 <= y <= 14 and abs(x - 8) <= abs(y - 8):
        return 0xFFE0C060 if abs(x - 8) < abs(y - 8) else 0xFF000000
    return CLEAR


def sideways_white(x, y):
    """The white of the splitter cursor: an arrow head of three rows at each
    end and a one-row shaft between them, along y = 8."""
    if not 1 <= x <= 15:
        return False
    from_end = min(x - 1, 15 - x)
    return abs(y - 8) <= from_end if from_end < 3 else y == 8


def sideways(x, y):
    """A white double arrow left and right with a black rim, centred on (8, 8):
    the cursor over a splitter between two panes."""
    if sideways_white(x, y):
        return 0xFFFFFFFF
    near = any(sideways_white(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    return 0xFF000000 if near else CLEAR


# --- The check picture -------------------------------------------------------------
# Ten 13 x 13 frames; even frames sit on a dark face, odd ones on a light one:
# checked, unchecked, mixed, then checked and unchecked in the alternative
# pictures.

CHECK = 13
INK = {True: 0xFF1E232C, False: 0xFFE8ECF0}  # ink for a light face, for a dark one


def tick(light):
    ink = INK[light]

    def pixel(x, y):
        # A two-pixel stroke from (3, 6) down to (5, 9), then up to (10, 3).
        on = (3 <= x <= 5 and y in (x + 3, x + 4)) or (5 <= x <= 10 and y in (14 - x - 1, 14 - x))
        return ink if on else CLEAR

    return pixel


def empty_box(light):
    ink = INK[light]
    return lambda x, y: ink if x in (0, CHECK - 1) or y in (0, CHECK - 1) else CLEAR


def mixed(light):
    ink = INK[light]
    return lambda x, y: ink if 4 <= x <= 8 and 4 <= y <= 8 else CLEAR


def dot(light, filled):
    ink = INK[light]

    def pixel(x, y):
        d = (x - 6) ** 2 + (y - 6) ** 2
        return ink if (d <= 9 if filled else 12 <= d <= 25) else CLEAR

    return pixel


CHECK_FRAMES = [
    tick(False), tick(True),
    empty_box(False), empty_box(True),
    mixed(False), mixed(True),
    dot(False, True), dot(True, True),
    dot(False, False), dot(True, False),
]

# --- The picture button -------------------------------------------------------------
# Five 24 x 24 frames of a round button: normal, under the mouse, pressed,
# disabled, focused by the keyboard. Outside the disc is clear, so its hit
# mask takes the mouse over the disc alone.

BUTTON = 24


def disc(face, ring=None):
    def pixel(x, y):
        d = (x - 11.5) ** 2 + (y - 11.5) ** 2
        if d > 11.5 ** 2:
            return CLEAR
        if ring is not None and d > 9.5 ** 2:
            return ring
        return face

    return pixel


BUTTON_FRAMES = [
    disc(0xFF4A5568),
    disc(0xFF5A6780),
    disc(0xFF3A4252),
    disc(0x803A3F48),
    disc(0xFF4A5568, ring=0xFFA0E0FF),
]

# --- The close button of dialog boxes' title bars ----------------------------------------
# Five 12 x 12 frames in the picture button's order: a square face with a
# light cross.

CLOSE = 12
CLOSE_INK = 0xFFDDE3EA


def close_box(face):
    def pixel(x, y):
        if 3 <= x <= 8 and (y == x or y == 11 - x):
            return CLOSE_INK
        return face

    return pixel


CLOSE_FRAMES = [
    close_box(0xFF4A5568),
    close_box(0xFF5A6780),
    close_box(0xFF3A4252),
    close_box(0x803A3F48),
    close_box(0xFF52607A),
]

# --- The "shadow" frame ----------------------------------------------------------------

SHADOW = 0x60000000
SHADOW_PIECES = {
    "top_left": (4, 4),
    "top": (1, 4),
    "top_right": (4, 4),
    "left": (4, 1),
    "right": (4, 1),
    "bottom_left": (4, 4),
    "bottom": (1, 4),
    "bottom_right": (4, 4),
}


# --- The menus' "window2" frame and the menu background's logo ---------------------
# Flat colours, so a pixel test can tell the pieces apart: a bronze rim as
# thick as the corner pieces, a dark inside, a faint stain of "dirt" that
# reaches past the frame's top-left corner, a close button (five frames:
# normal, under the mouse, pressed, disabled, focused by the keyboard).

WINDOW2_BORDER = 8
WINDOW2_RIM = 0xFF8C6A3C
WINDOW2_INSIDE = 0xFF3A3428
WINDOW2_DIRT = 0x40605040
WINDOW2_CLOSE = 16
WINDOW2_CLOSE_FRAMES = [0xFF8C6A3C, 0xFFB08A50, 0xFF6A5030, 0xFF4A4038, 0xFFA07C48]
LOGO = (64, 32)
LOGO_COLOUR = 0xFFC8A050


def close_cross(face):
    def pixel(x, y):
        if abs(x - y) <= 1 or abs(x + y - (WINDOW2_CLOSE - 1)) <= 1:
            return 0xFFF0E6C8
        return face

    return pixel


# --- Scroll bar and slider -------------------------------------------------------------
# Each picture is a flat colour, so a pixel test can tell the parts apart. The
# buttons (thumbs, arrows) are five-frame strips: normal, under the mouse,
# pressed, disabled, focused by the keyboard.

SCROLL_SIDE = 12  # the thickness of both controls
SCROLL_THUMB = 20  # the scroll bar's thumb along the axis
SLIDER_THUMB = 8
SLIDER_END = 4


def flat(colour):
    return lambda x, y: colour


def button_frames(normal, over, pressed):
    return [flat(normal), flat(over), flat(pressed), flat(0x80606060), flat(normal)]


SCROLL_PARTS = {
    # name: (frames, length along the axis)
    "point": (button_frames(0xFFB0C4DE, 0xFFC8D8F0, 0xFF8090A8), SCROLL_THUMB),
    "background": ([flat(0xFF1A1F28)], SCROLL_SIDE),
    "prev": (button_frames(0xFF6A7890, 0xFF7A88A0, 0xFF5A6880), SCROLL_SIDE),
    "next": (button_frames(0xFF6A7891, 0xFF7A88A1, 0xFF5A6881), SCROLL_SIDE),
}
SLIDER_PARTS = {
    "point": (button_frames(0xFFE0E4EA, 0xFFF0F4FA, 0xFFC0C4CA), SLIDER_THUMB),
    "background": ([flat(0xFF202630)], SLIDER_END),
    "filler": ([flat(0xFF3C8CDC)], SLIDER_END),
    "side1": ([flat(0xFF606874)], SLIDER_END),
    "side2": ([flat(0xFF606875)], SLIDER_END),
}


# --- Splitter ----------------------------------------------------------------------
# The line a splitter draws between two panes (the property editors' name and
# value columns) is one flat pixel stretched along it.

SPLITTER = 0xFF5A6478


# --- Tree view and combo box --------------------------------------------------------------
# The connectors are one flat pixel each, stretched to their lines (the two
# colours differ by one so a pixel test can tell them apart); so is the line
# between the rows of a tree (the property editors' rows), a little lighter
# than the rows' face. A switched-off
# row shows a red bar, a folder that cannot be toggled a hollow square. The
# combo box's button is a five-frame strip with a downward triangle.

CONNECTOR_HORIZONTAL = 0xFF8C9AB4
CONNECTOR_VERTICAL = 0xFF8C9AB5
ROW_SEPARATOR = 0xFF38425A
COMBO_BUTTON = 16


def turn_mark(x, y):
    return 0xFFD04040 if 3 <= y <= 6 else CLEAR


def node_square(x, y):
    return 0xFF8C9AB4 if x in (0, 8) or y in (0, 8) else CLEAR


def arrow_button(face):
    def pixel(x, y):
        if 6 <= y <= 10 and abs(x - 7.5) <= 10 - y:
            return 0xFFDDE3EA
        return face

    return pixel


COMBO_BUTTON_FRAMES = [
    arrow_button(0xFF4A5568),
    arrow_button(0xFF5A6780),
    arrow_button(0xFF3A4252),
    arrow_button(0xFF3A3F48),
    arrow_button(0xFF52607A),
]


def scroll_pictures(root, folder, parts):
    """The "h_" and "v_" strip of every part: along x, then along y."""
    for name, (frames, along) in parts.items():
        strip(root, folder, "h_" + name, frames, along, SCROLL_SIDE)
        strip(root, folder, "v_" + name, frames, SCROLL_SIDE, along)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_skin.py <resource folder>\n")
        return 2
    root = sys.argv[1]
    write(root, "/interface/cursor/default.tga", tga(16, 16, arrow))
    strip(root, "/interface/cursor/", "hold", [cross], 16, 16, axis=(8, 8))
    strip(root, "/interface/cursor/", "busy", [hourglass], 16, 16, axis=(8, 8))
    strip(root, "/interface/cursor/", "splitter", [sideways], 16, 16, axis=(8, 8))
    strip(root, "/interface/skin/default/", "checkbox", CHECK_FRAMES, CHECK, CHECK)
    strip(root, "/interface/skin/default/", "button", BUTTON_FRAMES, BUTTON, BUTTON)
    strip(root, "/interface/skin/default/", "close", CLOSE_FRAMES, CLOSE, CLOSE)
    scroll_pictures(root, "/interface/skin/default/scrollbar/", SCROLL_PARTS)
    scroll_pictures(root, "/interface/skin/default/slider/", SLIDER_PARTS)
    for name in ("splitter_vertical", "splitter_horizontal"):
        strip(root, "/interface/skin/default/splitter/", name, [flat(SPLITTER)], 1, 1)
    strip(root, "/interface/skin/default/treeview/", "connector_horizontal", [flat(CONNECTOR_HORIZONTAL)], 1, 1)
    strip(root, "/interface/skin/default/treeview/", "connector_vertical", [flat(CONNECTOR_VERTICAL)], 1, 1)
    strip(root, "/interface/skin/default/treeview/", "separator", [flat(ROW_SEPARATOR)], 1, 1)
    strip(root, "/interface/skin/editor/", "treeitem_turn", [turn_mark], 10, 10)
    strip(root, "/interface/skin/editor/", "treeitem_node", [node_square], 9, 9)
    strip(root, "/interface/skin/default/", "combobox_button", COMBO_BUTTON_FRAMES, COMBO_BUTTON, COMBO_BUTTON)
    for piece, (w, h) in SHADOW_PIECES.items():
        write(root, "/interface/skin/game/frame/shadow/%s.tga" % piece, tga(w, h, lambda x, y: SHADOW))
    window2 = "/interface/skin/game/frame/window2/"
    for piece in ("top", "bottom", "left", "right", "top_left", "top_right", "bottom_left", "bottom_right"):
        write(root, window2 + piece + ".tga", tga(WINDOW2_BORDER, WINDOW2_BORDER, flat(WINDOW2_RIM)))
    write(root, window2 + "client.tga", tga(4, 4, flat(WINDOW2_INSIDE)))
    write(root, window2 + "dirt.tga", tga(4, 4, flat(WINDOW2_DIRT)))
    strip(root, window2, "close", [close_cross(face) for face in WINDOW2_CLOSE_FRAMES], WINDOW2_CLOSE, WINDOW2_CLOSE)
    write(root, "/interface/logo_small.tga", tga(LOGO[0], LOGO[1], flat(LOGO_COLOUR)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
