#!/usr/bin/env python3
"""Writes the demo tree's mesh (the kdata model source content/demo/models/tree.msh.txt): a
trunk and a crown of two four-sided cones, about 5.5 units tall. Faces are wound clockwise seen
from outside, as the other demo meshes; the trunk's faces take their texture from the bark strip
of tree.tga (u below 0.25), the crown's from its leaves. Run from the top folder after changing
the shape here."""

import struct

OUT = "content/demo/models/tree.msh.txt"

positions = []
corners = []  # (position index, uv index)
UVS = [(0.02, 0.02), (0.22, 0.02), (0.02, 0.98),   # bark
       (0.3, 0.02), (0.98, 0.02), (0.3, 0.98)]     # leaves


def point(p):
    positions.append(p)
    return len(positions) - 1


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def triangle(a, b, c, centre, uv):
    """One face of a convex solid, turned so that it is clockwise seen from outside."""
    pa, pb, pc = positions[a], positions[b], positions[c]
    middle = tuple((x + y + z) / 3 for x, y, z in zip(pa, pb, pc))
    if dot(cross(sub(pb, pa), sub(pc, pa)), sub(middle, centre)) > 0:
        b, c = c, b
    corners.extend([(a, uv), (b, uv + 1), (c, uv + 2)])


def trunk(half, top):
    low = [point((x, y, 0.0)) for x, y in ((-half, -half), (half, -half), (half, half), (-half, half))]
    high = [point((x, y, top)) for x, y in ((-half, -half), (half, -half), (half, half), (-half, half))]
    centre = (0.0, 0.0, top / 2)
    for i in range(4):
        j = (i + 1) % 4
        triangle(low[i], low[j], high[j], centre, 0)
        triangle(low[i], high[j], high[i], centre, 0)


def cone(half, base, apex):
    ring = [point((x, y, base)) for x, y in ((-half, -half), (half, -half), (half, half), (-half, half))]
    tip = point((0.0, 0.0, apex))
    centre = (0.0, 0.0, base + (apex - base) / 4)
    for i in range(4):
        triangle(ring[i], ring[(i + 1) % 4], tip, centre, 3)
    triangle(ring[0], ring[1], ring[2], centre, 3)
    triangle(ring[0], ring[2], ring[3], centre, 3)


def sharing(index, entries):
    counts = [0] * entries
    for e in index:
        counts[e] += 1
    order = [v for e in range(entries) for v, i in enumerate(index) if i == e]
    return counts, order


def line(name, values):
    return f"{name} {len(values)}" + "".join(f" {v}" for v in values)


def number(x):
    """As the dump prints it: the single-precision value to nine digits."""
    return f"{struct.unpack('<f', struct.pack('<f', x))[0]:.9g}"


if __name__ == "__main__":
    trunk(0.25, 1.6)
    cone(1.5, 1.2, 3.9)
    cone(1.05, 3.0, 5.5)
    V = len(corners)
    pos_index = [p for p, _ in corners]
    uv_index = [u for _, u in corners]
    text = ["mesh 1", 'name "tree"', 'material "tree.mat"',
            f"baseCounts 4 {len(positions)} 0 1 {len(UVS)}", "animatedCounts 4 0 0 0 0"]
    text += ["position " + " ".join(number(c) for c in p) for p in positions]
    text += ["colour 1 1 1 1", "packed 4294967295"]
    text += [f"uv {number(u)} {number(v)}" for u, v in UVS]
    text += [line("triangles", list(range(V))), line("posIndex", pos_index), "normIndex 0",
             line("colIndex", [0] * V), line("uvIndex", uv_index)]
    for index, entries in ((pos_index, len(positions)), (None, 0), ([0] * V, 1),
                           (uv_index, len(UVS))):
        counts, order = sharing(index or [], entries)
        text += [line("shareCounts", counts), line("shareVertices", order)]
    text += ["animations 1", "animation", '  name "still"', "  frames 1", "  flags 0",
             "  duration 0", "  times 0"]
    with open(OUT, "w") as f:
        f.write("\n".join(text) + "\n")
