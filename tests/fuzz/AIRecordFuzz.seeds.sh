#!/usr/bin/env bash
# Seeds for AIRecordFuzz: a computer player's record with three sector entries, with and without
# the expansion's unit-type table, its home party in use with a two-point route, one war party in
# use and the others not.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(expansion):
    counter = [0]
    def m():
        counter[0] += 1
        return b"GOOD" + bytes([counter[0] - 1])
    def i(*v):
        return struct.pack("<%di" % len(v), *v)
    def f(*v):
        return struct.pack("<%df" % len(v), *v)
    def party(owner, mission, route):
        out = m() + i(100, owner, mission)
        if owner == -1:
            return out
        out += i(0, 0, 0, 5, 5, 7, 0, 0x0107, 1, 0) + f(10, 0, 20) + i(0) + f(2.5)
        out += i(10, 1, 2, 3, 4, -1, -1, 3, 1, 0, 1) + i(9) + f(*([1.5] * 27))
        out += i(len(route)) + b"".join(f(*p) for p in route) + f(0, 0, 0) + f(5, 0, 5) + i(1)
        out += f(100.0) + i(0, 1, 0, 0, 1000, 150000) + i(0, 0, 0, 2, 3)
        out += i(*range(6)) + i(*range(18)) + i(2) + i(32)
        out += b"".join(i(0x0107 + 0x100 * k if k < 2 else -1, 1 if k < 2 else 0, 0, 0, 0) for k in range(32))
        return out
    out = m() + struct.pack("<I", 100 | (0x80000000 if expansion else 0)) + i(3)
    for s in range(3):
        out += i(s, 4, 3, 100) + f(10.0 * s, 0, 5) + i(10) + i(*range(10))
    out += i(12) + f(*([1.0] * 12))
    if expansion:
        out += i(4, 1, 0, 1, 1)
    out += i(0, -1, 1, -1, 0, 30000, 0, 20000, 0, 40000, 0, 10000, 0, 0) + f(0.5, 2.0)
    out += i(-1, 0, 0, 0, 1, 0) + i(0, 0, -1, 0, 0, 0, 0)
    out += m() + i(100) + i(0, 0, 0, 0, 100) + f(0, 0, 0) + i(0) + f(0, 0, 0, 0) + i(0, 0, 1, 1, 1, 0, 0, 0)
    out += f(10, 0, 5) + f(20, 0, 5)
    out += party(2, 0, [(1, 0, 1), (2, 0, 2)]) + i(8)
    for k in range(8):
        out += party(2, 3, []) if k == 1 else party(-1, -1, [])
    return out
seeds = {"plain": record(0), "expansion": record(1)}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
