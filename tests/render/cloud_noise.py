#!/usr/bin/env python3
"""Tileable diamond-square noise of the cloud layers, written apart from the engine's code: the
Mersenne Twister seeded by the linear-congruential fill, single-precision arithmetic, then the
noise centred on its mean and stored as one byte a texel. Prints the n x n bytes in hex.
Usage: cloud_noise.py N SEED"""
import random
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def generator(seed):
    x = (seed | 1) & 0xFFFFFFFF
    state = [x]
    for _ in range(623):
        x = (x * 69069) & 0xFFFFFFFF
        state.append(x)
    g = random.Random()
    g.setstate((3, tuple(state + [624]), None))
    return g


def next_float(g, a, b):
    u = float(g.getrandbits(32))
    return f32(a + (u * (b - a)) / 4294967295.0)


def noise(n, seed, amplitude=1.0, h=0.7):
    g = generator(seed)
    grid = [[0.0] * (n + 1) for _ in range(n + 1)]
    d = f32(2.0 ** -h)
    s = f32(d * amplitude)
    e = n // 2
    while e > 0:
        for r in range(e, n, 2 * e):
            for c in range(e, n, 2 * e):
                total = f32(f32(f32(grid[r - e][c - e] + grid[r - e][c + e]) + grid[r + e][c - e])
                            + grid[r + e][c + e])
                grid[r][c] = f32(f32(total / 4.0) + f32(s * next_float(g, -0.5, 0.5)))
        for r in range(0, n, e):
            first = e if (r // e) % 2 == 0 else 0
            for c in range(first, n, 2 * e):
                up = grid[n - e if r == 0 else r - e][c]
                left = grid[r][n - e if c == 0 else c - e]
                total = f32(f32(f32(up + grid[r + e][c]) + left) + grid[r][c + e])
                value = f32(f32(total / 4.0) + f32(s * next_float(g, -0.5, 0.5)))
                grid[r][c] = value
                if r == 0:
                    grid[n][c] = value
                if c == 0:
                    grid[r][n] = value
        e //= 2
        s = f32(s * d)
    return grid


def store(grid, n):
    total = 0.0
    for row in grid:
        for v in row:
            total += v
    mean = f32(total / float((n + 1) * (n + 1)))
    out = []
    for j in range(n):
        for k in range(n):
            v = min(max(f32(grid[j][k] - mean), f32(-0.4)), f32(0.4))
            g = f32(f32(f32(v + f32(0.4)) * f32(1.6249999)) - f32(0.3))
            g = min(max(g, 0.0), 1.0)
            out.append(int(f32(g * 255.0)))
    return out


if __name__ == "__main__":
    n, seed = int(sys.argv[1]), int(sys.argv[2])
    print(" ".join("%02x" % b for b in store(noise(n, seed), n)))
