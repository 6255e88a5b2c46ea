#!/usr/bin/env python3
"""Writes the rice fields' flip-books (kdata tga and uva sources) into content/demo/terrain/
textures: three frames side by side, one per look of a field (0 ripe and golden, 1 grown and
green, 2 young shoots), stalks on a clear background; the snowy book shows the same fields
under a white frost. Run from the top folder after changing a picture here."""

import os

OUT = "content/demo/terrain/textures"
SIDE = 16
FRAMES = 3
# Stalk height (pixels from the bottom) and colours per frame.
LOOKS = [(14, 0xC8A83CFF, 0xE6CC5AFF), (11, 0x3C8C32FF, 0x58AA44FF), (5, 0x64B450FF, 0x82C864FF)]


def stalk(frame, x, y):
    """The colour of pixel (x, y) of a frame; rows count from the top."""
    height, dark, light = LOOKS[frame]
    if x % 3 == 2:
        return 0
    top = SIDE - height - (x * 5 % 3)
    if y < top:
        return 0
    return light if (x + y) % 4 == 0 else dark


def frost(colour):
    if not colour:
        return 0
    r, g, b = colour >> 24 & 255, colour >> 16 & 255, colour >> 8 & 255
    return ((r + 255) // 2) << 24 | ((g + 255) // 2) << 16 | ((b + 255) // 2) << 8 | 255


def picture(name, ident, pixel):
    rows = []
    for y in range(SIDE):
        rows.append(" ".join(f"{pixel(x // SIDE, x % SIDE, y):08X}" for x in range(SIDE * FRAMES)))
    text = [f"width {SIDE * FRAMES}", f"height {SIDE}", "bits 32", "descriptor 0x28",
            f"id {ident}", "pixels"] + rows
    with open(os.path.join(OUT, name + ".src"), "w") as f:
        f.write("\n".join(text) + "\n")


def book(name, texture, comment):
    text = [f"# {comment}", "version 3", f"frameCount {FRAMES}", f"columns {FRAMES}",
            "playMode 0", "secondsPerFrame 0", f"cellWidth {1 / FRAMES:.9g}", "cellHeight 1",
            "startMode 0", f"texture {texture}", "rotation 0"]
    with open(os.path.join(OUT, name + ".src"), "w") as f:
        f.write("\n".join(text) + "\n")


if __name__ == "__main__":
    picture("Rice.tga", "demo rice looks", stalk)
    picture("Snow_Rice.tga", "demo snowy rice looks", lambda f, x, y: frost(stalk(f, x, y)))
    book("Rice.uva", "Rice.tga", "The rice fields' three looks: ripe, grown, young.")
    book("Snow_Rice.uva", "Snow_Rice.tga", "The rice fields' three looks under frost.")
