#!/usr/bin/env python3
"""Writes the front end's map placeholder (a kdata tga source) into
content/demo/archives/interface/Interface/uvas/menu: the picture a map thumbnail shows when no
level is chosen or the chosen one is not found. A folded paper map, blank but for a faint grid
and a compass cross, under a dark frame. Run from the top folder after changing it here."""

import os

OUT = "content/demo/archives/interface/Interface/uvas/menu"
NAME = "minimap_temp"
SIZE = 64

FRAME = (0x30, 0x24, 0x18)
PAPER = (0x8C, 0x7A, 0x58)
FOLD = (0x7A, 0x69, 0x4A)
GRID = (0x74, 0x64, 0x46)
CROSS = (0x4A, 0x3A, 0x28)


def rgba(r, g, b, a=0xFF):
    return (int(r) << 24) | (int(g) << 16) | (int(b) << 8) | int(a)


def pixel(x, y):
    if x < 3 or y < 3 or x >= SIZE - 3 or y >= SIZE - 3:
        return rgba(*FRAME)
    # The compass cross at the centre.
    cx, cy = x - SIZE // 2, y - SIZE // 2
    if (abs(cx) <= 1 and abs(cy) <= 9) or (abs(cy) <= 1 and abs(cx) <= 9):
        return rgba(*CROSS)
    # The folds: the paper in thirds across, halves down.
    if x in (SIZE // 3, 2 * SIZE // 3) or y == SIZE // 2:
        return rgba(*FOLD)
    if x % 8 == 0 or y % 8 == 0:
        return rgba(*GRID)
    return rgba(*PAPER)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    rows = [" ".join(f"{pixel(x, y):08X}" for x in range(SIZE)) for y in range(SIZE)]
    text = [f"width {SIZE}", f"height {SIZE}", "bits 32", "descriptor 0x28",
            "id map thumbnail placeholder", "pixels"] + rows
    with open(os.path.join(OUT, NAME + ".tga.src"), "w") as f:
        f.write("\n".join(text) + "\n")
