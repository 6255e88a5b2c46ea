#!/usr/bin/env python3
"""Independent reference for the terrain's simulation numbers.

Builds a pseudo-random height field (with colours, shades and light scales) from a seed, and
prints what the terrain must compute from it: both triangle planes and the normal of every
vertex, the lit colour of every vertex, and heights (with the chosen triangle's normal) at
random points in and around the map. Every float operation is rounded to single precision
after it is done, in the order the rules give, so the results must match the engine bit for
bit. fmod and the triangle choice are done in double, as the rules say.

Usage: terrain_reference.py CELLS_X CELLS_Y SEED
Output lines (floats as 8 hex digits of their single-precision bits):
  V cellsX cellsY
  v height color direct ambient flags            one per vertex, rows first
  p index a1 b1 c1 d1 a2 b2 c2 d2                planes of every vertex record
  n index nx ny nz
  s index argb                                   lit colour (light colours 0.75 and 0.25)
  q x y height nx ny nz                          normal "-" when outside
"""
import math
import struct
import sys


def f(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


class Lcg:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next24(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return self.state >> 40


def cross(a, b):
    return (f(f(a[1] * b[2]) - f(a[2] * b[1])),
            f(f(a[2] * b[0]) - f(a[0] * b[2])),
            f(f(a[0] * b[1]) - f(a[1] * b[0])))


def normalize(v):
    length = f(math.sqrt(f(f(f(v[0] * v[0]) + f(v[1] * v[1])) + f(v[2] * v[2]))))
    if length == 0.0:
        return v
    r = f(1.0 / length)
    return (f(v[0] * r), f(v[1] * r), f(v[2] * r))


def plane_from(normal, point):
    dot = f(f(f(normal[0] * point[0]) + f(normal[1] * point[1])) + f(normal[2] * point[2]))
    return (normal[0], normal[1], normal[2], -dot)


def plane_of(a, b, point):
    return plane_from(normalize(cross(a, b)), point)


def main():
    cx, cy, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    vx, vy = cx + 1, cy + 1
    rng = Lcg(seed)
    heights, colors, direct, ambient, flags = [], [], [], [], []
    for i in range(vx * vy):
        r = rng.next24()
        if r % 7 == 3:
            h = 2.5  # flat stretches give zero slopes and signed zeros
        else:
            h = f((r / 16777216.0) * 30.0 - 8.0)
        heights.append(h)
        colors.append(rng.next24())
        direct.append(rng.next24() & 0xFF)
        ambient.append(rng.next24() & 0xFF)
        flags.append((rng.next24() & 0xFF) << 12)

    def h(c, r):
        return heights[r * vx + c]

    p1 = [None] * (vx * vy)
    p2 = [None] * (vx * vy)
    for r in range(cy):
        for c in range(cx):
            h00, h10, h01, h11 = h(c, r), h(c + 1, r), h(c, r + 1), h(c + 1, r + 1)
            x0, y0 = float(2 * c), float(2 * r)
            p1[r * vx + c] = plane_of((2.0, 0.0, f(h10 - h00)), (0.0, 2.0, f(h01 - h00)),
                                      (x0, y0, h00))
            p2[r * vx + c] = plane_of((0.0, 2.0, f(h11 - h10)), (-2.0, 2.0, f(h01 - h10)),
                                      (f(x0 + 2.0), f(y0 + 2.0), h11))
    # Far corner: a cell whose four heights are all its own.
    hc = h(cx, cy)
    corner = vy * vx - 1
    p2[corner] = plane_of((0.0, 2.0, 0.0), (-2.0, 2.0, 0.0), (float(2 * cx + 2), float(2 * cy + 2), hc))

    normals = []
    for r in range(vy):
        for c in range(vx):
            used = []
            if c < cx and r < cy:
                used.append(p1[r * vx + c])
            if r < cy and c > 0:
                used += [p1[r * vx + c - 1], p2[r * vx + c - 1]]
            if r > 0 and c > 0:
                used.append(p2[(r - 1) * vx + c - 1])
            if r > 0 and c < cx:
                used += [p1[(r - 1) * vx + c], p2[(r - 1) * vx + c]]
            s = (0.0, 0.0, 0.0)
            for p in used:
                s = (f(s[0] + p[0]), f(s[1] + p[1]), f(s[2] + p[2]))
            n = float(len(used))
            normals.append(normalize((f(s[0] / n), f(s[1] / n), f(s[2] / n))))

    # The last column and row continue the neighbouring upper-right triangle through the vertex
    # (the last row's rule last); their plane2 is the same plane except at the far corner.
    for r in range(vy):
        for c in range(vx):
            if c != cx and r != cy:
                continue
            i = r * vx + c
            src = p2[(r - 1) * vx + c] if r == cy else p2[r * vx + c - 1]
            p1[i] = plane_from(src[:3], (float(2 * c), float(2 * r), heights[i]))
            if i != corner:
                p2[i] = p1[i]

    def shade(i):
        R = f(((colors[i] >> 16) & 0xFF) / 255.0)
        G = f(((colors[i] >> 8) & 0xFF) / 255.0)
        B = f((colors[i] & 0xFF) / 255.0)
        L = f(((flags[i] >> 12) & 0xFF) / 255.0)
        s1 = f(f(direct[i] / 255.0) * L)
        s2 = f(ambient[i] / 255.0)
        out = 0xFF000000
        for shift, comp in ((16, R), (8, G), (0, B)):
            lit = f(f(f(0.75 * s1) * comp) + f(f(0.25 * s2) * comp))
            lit = min(max(lit, 0.0), 1.0)
            out |= round(f(lit * 255.0)) << shift
        return out

    print('V %d %d' % (cx, cy))
    for i in range(vx * vy):
        print('v %08x %06x %d %d %08x' % (bits(heights[i]), colors[i], direct[i], ambient[i], flags[i]))
    for i in range(vx * vy):
        print('p %d %s' % (i, ' '.join('%08x' % bits(v) for v in p1[i] + p2[i])))
        print('n %d %s' % (i, ' '.join('%08x' % bits(v) for v in normals[i])))
        print('s %d %08x' % (i, shade(i)))

    for k in range(4000):
        x = f((rng.next24() / 16777216.0) * (2 * cx + 8) - 4.0)
        y = f((rng.next24() / 16777216.0) * (2 * cy + 8) - 4.0)
        if k % 7 == 0:
            x = float(2 * (rng.next24() % (cx + 1)))  # vertex columns and rows exactly
        if k % 11 == 0:
            y = f(float(2 * (rng.next24() % (cy + 1))) + 2.0 - math.fmod(x, 2.0))  # fx + fy = 2
        hx, hy = f(0.5 * x), f(0.5 * y)
        c, r = math.trunc(hx), math.trunc(hy)
        if hx <= -1.0 or hy <= -1.0 or c > cx or r > cy:
            print('q %08x %08x %08x -' % (bits(x), bits(y), 0))
            continue
        i = r * vx + c
        p = p1[i] if math.fmod(x, 2.0) + math.fmod(y, 2.0) < 2.0 else p2[i]
        z = f(-f(f(f(p[0] * x) + f(p[1] * y)) + p[3]) / p[2])
        print('q %08x %08x %08x %08x %08x %08x' % (bits(x), bits(y), bits(z), bits(p[0]), bits(p[1]), bits(p[2])))


main()
