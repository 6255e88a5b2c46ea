#!/usr/bin/env python3
"""Writes the demo models' textures (kdata tga sources) into content/demo/models: the figures'
and the blocks' own pictures, and their team textures, white where the picture keeps its own
colour and black where the owner's colour goes (the game recolours the black pixels). Every
face of the demo meshes maps the triangle (0, 0), (1, 0), (0, 1) of its texture. Run from the
top folder after changing a picture here."""

import os

OUT = "content/demo/models"
SIDE = 16


def write(name, ident, pixel):
    rows = []
    for y in range(SIDE):
        rows.append(" ".join(f"{pixel(x, y):08X}" for x in range(SIDE)))
    text = [f"width {SIDE}", f"height {SIDE}", "bits 32", "descriptor 0x28", f"id {ident}",
            "pixels"] + rows
    with open(os.path.join(OUT, name + ".src"), "w") as f:
        f.write("\n".join(text) + "\n")


def inside(x, y, border):
    """Within the mapped triangle, at least `border` texels from its edges."""
    return x >= border and y >= border and x + y <= SIDE - 1 - border


# The figures: light cloth with a darker hem; the owner's colour over the cloth.
def walker(x, y):
    return 0xE8E4DCFF if inside(x, y, 1) else 0x8C7A62FF


def walker_team(x, y):
    return 0x000000FF if inside(x, y, 2) else 0xFFFFFFFF


# The blocks: pale stone laid in courses, a band under the top in the owner's colour.
def block(x, y):
    mortar = y % 4 == 3 or (x + (4 if (y // 4) % 2 else 0)) % 8 == 7
    return 0x9C8E78FF if mortar else 0xD8CCB4FF


def block_far(x, y):
    return 0xCCBFA6FF


# The tree: a strip of bark (u below 0.25) beside leaves in two greens.
def tree(x, y):
    if x < 4:
        return 0x6B4A2EFF if (y + x) % 3 else 0x553A22FF
    return 0x2F6B2AFF if (x * 7 + y * 5) % 4 else 0x3E8436FF


def block_team(x, y):
    return 0x000000FF if 2 <= y <= 5 else 0xFFFFFFFF


if __name__ == "__main__":
    write("walker.tga", "demo figure", walker)
    write("walker_team.tga", "demo figure team colour", walker_team)
    write("block.tga", "demo block", block)
    write("block_far.tga", "demo block far", block_far)
    write("block_team.tga", "demo block team colour", block_team)
    write("tree.tga", "demo tree", tree)
