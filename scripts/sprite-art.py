#!/usr/bin/env python3
"""Writes the demo's sprite shot (Data_Projectiles row 30): its texture ShotSpark.tga, two 16 x 16
cells side by side (an orange spark, then a yellow one, each an opaque 12 x 12 square on a clear
edge), for Data_Materials row 8 under content/demo/terrain/textures, and its flip-book
ShotSpark.uva (two frames, ten a second, looping; version 1, the material gives the texture)
under content/demo/archives/interface/Interface/uvas/Console. Run from the top folder."""

import os

TEXTURES = "content/demo/terrain/textures"
UVAS = "content/demo/archives/interface/Interface/uvas/Console"
FRAMES = [(0xFF, 0x80, 0x00), (0xFF, 0xFF, 0x40)]


def pixel(x, y):
    cell, cx = divmod(x, 16)
    if 2 <= cx < 14 and 2 <= y < 14:
        r, g, b = FRAMES[cell]
        return (r << 24) | (g << 16) | (b << 8) | 0xFF
    return 0


if __name__ == "__main__":
    rows = [" ".join(f"{pixel(x, y):08X}" for x in range(32)) for y in range(16)]
    with open(os.path.join(TEXTURES, "ShotSpark.tga.src"), "w") as f:
        f.write("\n".join(["width 32", "height 16", "bits 32", "descriptor 0x28",
                           "id sprite shot spark", "pixels"] + rows) + "\n")
    os.makedirs(UVAS, exist_ok=True)
    with open(os.path.join(UVAS, "ShotSpark.uva.src"), "w") as f:
        f.write("# The sprite shot's two sparks, ten a second, looping. Written by "
                "scripts/sprite-art.py.\nversion 1\nframeCount 2\ncolumns 2\nplayMode 1\n"
                "secondsPerFrame 0.1\ncellWidth 0.5\ncellHeight 1\nstartMode 0\n")
