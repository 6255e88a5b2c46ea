#!/usr/bin/env python3
"""Writes the demo's two set-up levels (kdata level sources) into content/demo/extra-levels: a
three-player level, "Three Fords" (Delta), and an expansion-rules level, "Hill Terraces"
(Terraces.kme, two players). Both are small rolling meadows with each side's start round the
rim; their map pictures are drawn from the heights. Run from the top folder after changing them
here."""

import math
import os

OUT = "content/demo/extra-levels"
SIZE = 41  # vertices a side; a cell is two world units


def height(x, y, hills):
    h = 2.0
    for hx, hy, top in hills:
        d = math.hypot(x - hx, y - hy)
        h += top * max(0.0, 1.0 - d / 9.0)
    return round(h * 4) / 4


def rgb565(r, g, b):
    return (int(r) >> 3) << 11 | (int(g) >> 2) << 5 | int(b) >> 3


def write_level(folder, name, text, players, starts, hills):
    path = os.path.join(OUT, folder)
    os.makedirs(path, exist_ok=True)
    heights = [[height(x, y, hills) for x in range(SIZE)] for y in range(SIZE)]
    with open(os.path.join(path, "terrain-heights.txt"), "w") as f:
        for row in heights:
            f.write(" ".join(f"{h:g}" for h in row) + "\n")
    top = max(max(row) for row in heights)
    with open(os.path.join(path, "thumbnail.txt"), "w") as f:
        for ty in range(128):
            row = []
            for tx in range(128):
                h = heights[ty * SIZE // 128][tx * SIZE // 128]
                shade = (h - 2.0) / (top - 2.0) if top > 2.0 else 0.0
                row.append(f"{rgb565(0x50 + 0x60 * shade, 0x88 + 0x40 * shade, 0x30 + 0x30 * shade):04X}")
            f.write(" ".join(row) + "\n")
    relations = lambda p: ",".join("1" if q == p else "0" for q in range(10))
    lines = [
        f"# {text} Written by scripts/extra-levels.py.",
        "version 0.7",
        f"name {name}",
        f"text {text}",
        f"headerWords 0 0 {players} 0 0 0",
        "flagWord 0x0000",
        "thumbnail thumbnail.txt",
        "terrain yes",
        "tileName grass00.tga",
        "tileName dirt00.tga",
        "textureSet Demo",
        "detailVariant 0",
        "lightDirections -0.5 -0.3 -0.8 0.4 0.6 -0.7 0 0 -1",
        "lightColors 0xFFC0C0B0 0xFF404850 0xFF000000",
        "waterLevels present",
        "waterLevel 1 1",
        "rainLevel 40",
        "weather 100 90 0 100",
        "cloudDirection 1 0.5 0",
        "precipitation 0",
        "terrainWords 0x00000000 0x00000000",
        f"vertices {SIZE} {SIZE}",
        "waterPattern 7",
        "vertexBlock imploded",
        "storedColors 0xFFFFFFFF 0xFF26805F",
        "storedValues 0 4 32",
        "fogColor 0x4C408080",
        "fogShadeBase 0.3",
        "objectName ",
        "array players",
    ]
    for p in range(players):
        lines.append(f"player player={p} clan=0 vector=0,0,0 value=0x00000000 flag=0x00000000 "
                     f"relations={relations(p)}")
    lines.append("array startPositions")
    for x, y in starts:
        lines.append(f"startPosition pos={x},{y},2 words=0x00000000,0x00000000")
    lines.append("pathing present")
    for category, grid in (("AI", "land"), ("BUILDING_PLACEMENT", "land"), ("FLOATER", "water"),
                           ("WALKER", "land")):
        lines += [f"category PATHING_CATEGORY_{category}", "word 0x00000000", "values 0 0",
                  f"grid derive 0.85 {grid}"]
        if category != "BUILDING_PLACEMENT":
            lines.append("sectors derive")
    with open(os.path.join(path, "level.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    write_level("Delta", "Three Fords", "Three meadows round a low hill, a side on each.", 3,
                [(16, 16), (64, 16), (40, 64)], [(20, 20, 1.5)])
    write_level("Terraces.kme", "Hill Terraces", "Two slopes facing across a saddle.", 2,
                [(14, 40), (66, 40)], [(20, 8, 3.0), (20, 32, 3.0)])
