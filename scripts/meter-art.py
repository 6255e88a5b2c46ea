#!/usr/bin/env python3
"""Writes the demo's meter art (kdata tga and uva sources) into
content/demo/archives/interface/Interface/uvas/Console: one 128 x 64 sheet, Console_Meter.tga,
and one flip-book per piece over its cell of the sheet, as the meters draw them in one batch with
one material: the unit and building bar frames (drawn black, so only their alpha shows: square
with softened corners), the bar fill (shaded white, tinted by the bar's colour), each clan's
selection corner (a box outline in the clan's colour; every corner of a selection shows one
corner of the box) and the group digits 1 .. 9 and 0 (white on a dark outline). Each cell's
coordinates stop half a texel inside it, so that filtering never reaches a neighbour. Run from
the top folder after changing a picture here."""

import os

OUT = "content/demo/archives/interface/Interface/uvas/Console"
SHEET = "Console_Meter"
WIDTH, HEIGHT = 128, 64

CLEAR = 0x00000000
WHITE = 0xFFFFFFFF


def rgba(r, g, b, a=0xFF):
    return (r << 24) | (g << 16) | (b << 8) | a


def grey(level):
    return rgba(level, level, level)


# The fill's rows, top to bottom: a highlight, the body (what the bar's middle shows: 0xE0 of
# the bar's colour) and a shadow.
FILL_ROWS = [0xFF, 0xF0, 0xE0, 0xE0, 0xE0, 0xE0, 0xC0, 0xA0]

# The clans' corner colours (clans 0, 3, 2 and 5: the D, S, L and W art).
CORNERS = {"D": (0xE8, 0xA8, 0x48), "S": (0x90, 0xE0, 0x70), "L": (0x80, 0xC8, 0xF8),
           "W": (0xD8, 0x98, 0xE8)}
CORNER_BAND = 5  # texels of colour along each edge of the 16-texel box

# 5 x 7 digits, drawn twice their size.
DIGITS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
}

# The cells: name -> (x, y, width, height) in texels.
CELLS = {
    "Console_Meter_Small": (0, 0, 32, 8),
    "Console_Meter_Large": (32, 0, 64, 8),
    "Console_Meter_Full": (96, 0, 16, 8),
    "Console_D_Corner": (0, 8, 16, 16),
    "Console_S_Corner": (16, 8, 16, 16),
    "Console_L_Corner": (32, 8, 16, 16),
    "Console_W_Corner": (48, 8, 16, 16),
}
for i, digit in enumerate("1234567890"):
    CELLS[f"Console_Group_{digit}"] = (12 * i, 24, 12, 16)


def frame(x, y, w, h):
    """A bar frame: opaque, its four corner texels half."""
    corner = (x in (0, w - 1)) and (y in (0, h - 1))
    return rgba(0xFF, 0xFF, 0xFF, 0x80 if corner else 0xFF)


def fill(x, y, w, h):
    return grey(FILL_ROWS[y])


def corner(colour):
    def pixel(x, y, w, h):
        edge = min(x, y, w - 1 - x, h - 1 - y)
        if edge < CORNER_BAND:
            return rgba(*colour)
        if edge == CORNER_BAND:
            return rgba(0x18, 0x18, 0x18, 0xC0)  # a dark line inside the colour
        return CLEAR
    return pixel


def digit(rows):
    def lit(x, y):
        gx, gy = (x - 1) // 2, (y - 1) // 2
        return 0 <= gx < 5 and 0 <= gy < 7 and x >= 1 and y >= 1 and rows[gy][gx] == "1"

    def pixel(x, y, w, h):
        if lit(x, y):
            return WHITE
        near = any(lit(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
        return rgba(0x10, 0x10, 0x10) if near else CLEAR
    return pixel


def painter(name):
    if name in ("Console_Meter_Small", "Console_Meter_Large"):
        return frame
    if name == "Console_Meter_Full":
        return fill
    if name.endswith("_Corner"):
        return corner(CORNERS[name.split("_")[1]])
    return digit(DIGITS[name[-1]])


def main():
    os.makedirs(OUT, exist_ok=True)
    sheet = [[CLEAR] * WIDTH for _ in range(HEIGHT)]
    for name, (x0, y0, w, h) in CELLS.items():
        paint = painter(name)
        for y in range(h):
            for x in range(w):
                sheet[y0 + y][x0 + x] = paint(x, y, w, h)
        with open(os.path.join(OUT, name + ".uva.src"), "w") as f:
            f.write(f"# {name}: one frame over its cell ({x0}, {y0}, {w} x {h}) of {SHEET}.tga."
                    " Written by scripts/meter-art.py.\n"
                    f"version 2\nframeCount 1\n"
                    f"uOrigin {(x0 + 0.5) / WIDTH!r}\nvOrigin {(y0 + 0.5) / HEIGHT!r}\n"
                    f"cellWidth {(w - 1) / WIDTH!r}\ncellHeight {(h - 1) / HEIGHT!r}\n"
                    f"texture {SHEET}.tga\n")
    rows = [" ".join(f"{p:08X}" for p in row) for row in sheet]
    text = [f"width {WIDTH}", f"height {HEIGHT}", "bits 32", "descriptor 0x28",
            "id the meters' sheet: bar frames and fill, clan corners, group digits",
            "pixels"] + rows
    with open(os.path.join(OUT, SHEET + ".tga.src"), "w") as f:
        f.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
