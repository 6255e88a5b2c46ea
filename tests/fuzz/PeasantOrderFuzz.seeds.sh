#!/usr/bin/env bash
# Seeds for PeasantOrderFuzz: records of 16 bytes (operation, unit, building, flags, three words,
# then small values): a peasant sent to build and repair, a plan placed on open ground, a
# building set alight and burnt down with turns between, hits of every kind, NaN fire.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def rec(op, unit, building, flags, w1=0, w2=0.0, tail=b"\0\0\0\0"):
    a = struct.pack("<i", w1) if isinstance(w1, int) else struct.pack("<f", w1)
    b = struct.pack("<f", w2) if isinstance(w2, float) else struct.pack("<i", w2)
    return bytes([op, unit, building, flags]) + a + b + tail
turn = rec(7, 0, 0, 0, 0, 0.0, b"\0\0\0\3")
seeds = {
    "build": rec(0x40, 0, 3, 0) + turn * 8 + rec(0x20, 1, 0, 0) + turn * 8,
    "place": rec(0x30, 0, 0, 0, 20, 0.0, bytes([60, 75, 80, 95])) + turn * 10,
    "burn": rec(4, 0, 0, 0, 0, 1.0) + turn * 20 + rec(2, 2, 0, 0, 50 << 16, 0.5, b"\5\3\1\0") + turn * 4,
    "kinds": b"".join(rec(2, 2, 1, 0, 30 << 16, 0.0, bytes([3, k + 2, k & 1, 0])) for k in range(-2, 9)),
    "nan": rec(4, 0, 2, 0, 0, float("nan")) + rec(5, 0, 2, 0, 0, float("inf")) + rec(3, 0, 2, 0, -1) + turn,
    "enter": rec(0x63, 0, 0, 0) + turn * 6 + rec(0x79, 2, 2, 0) + turn * 6 + rec(0x84, 1, 1, 0) + turn * 4,
    "absorb": rec(0x9A, 2, 0, 0, 0, 0.0, b"\0\0\1\0") + turn * 6 + rec(0xA5, 3, 0, 0, 0, 0.0, b"\0\0\2\0") + turn * 6,
    "fire": rec(4, 0, 0, 0, 0, 0.9) + rec(0x10, 0, 0, 0) + turn * 12,
    # a soldier sent up the watchtower (order 34), turns, then down (35), and the tower killed
    "tower": rec(0xBB, 2, 1, 0) + turn * 12 + rec(0xC6, 2, 1, 0) + turn * 4 + rec(0xBB, 2, 1, 0)
             + turn * 12 + rec(6, 2, 1, 0) + turn * 8,
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
