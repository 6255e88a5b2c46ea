#!/usr/bin/env bash
# Seeds for UnitRecordFuzz: a unit's reference and record of versions 102, 101 and 100, with and
# without a path and a group, its order queue holding the base and moves of arrival-test slots
# -1 to 6 (or the base alone), two attackers, one follower and a carried ability.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(version, path, group, moves):
    counter = [0]
    def m():
        counter[0] += 1
        return b"GOOD" + bytes([counter[0] - 1])
    def i(*v):
        return struct.pack("<%di" % len(v), *v)
    def f(*v):
        return struct.pack("<%df" % len(v), *v)
    def between():
        return m() + m()
    def base():
        return i(100) + f(1, 0, 0, 0) + f(*([2.5] * 12))
    def order(kind, slot):
        params = [0] * 14
        if kind == 2:
            params[9] = slot
        return i(kind, 0, 1, 0, 0, *params)
    queue = [order(1, 0)] + [order(2, s) for s in moves]
    bits = struct.pack("<II3I", 3, 82, 1 | (1 << 5), 0, 1 << 17)
    out = i(0x0107, version) + m() + m() + i(3, 1) + f(10, 0, 20) + f(1, 0, 0, 0)
    out += between() + bytes(96) + f(0, 1, 0) + bytes(12) + i(100, 0, 0) + f(0, 0, 0) + i(0, -1, -1)
    if version >= 101:
        out += i(1)
    out += base()
    out += between() + i(100) + m() + m() + m() + m() + i(10) + m() + m()
    out += i(len(queue)) + b"".join(queue) + m() + m() + i(1) + m()
    out += between() + i(2, 0x0207, 0x0307)
    out += between() + i(1, 0, 0) + f(0, 0, 1) + i(0) + f(0.5) + i(0, 1, 1, 3, 1, 0, 0) + f(1) + i(0, 0, -1)
    out += between() + i(100, 40)
    out += between() + i(-1, 0) + f(10, 0, 20) + f(1, 0, 0, 0) + f(1, 0, 0, 0)
    out += between() + i(0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0) + i(1, 0x0207) + f(0, 0, 0) + i(0)
    out += between() + i(102, 0, 0, 0, 0, 0, 0xFFFF, 0, 0) + bits + f(0, 1) + i(0) + f(1, 1)
    out += between() + i(*([0] * 16)) + f(10, 0, 20) + i(0, 0, -1, -1, -1, 0) + f(0, 0, 0) + i(0, -1)
    out += f(0, 0, 0) + i(0, 0, 0)
    out += between() + i(0, 0, 0, 0)
    out += between() + i(2, -1, 0xFFFF)
    out += between() + i(0, 0, 0, 0, 0) + m() + i(1, 0x0309) + m() + i(0)
    out += between() + i(path, group)
    if path:
        out += i(5)
    if group:
        out += i(2)
    out += f(0) + f(0, 0, 0) + f(0, 0, 1, 0.5, 1, 120) + f(*([0.25] * 8)) + f(0, 0, 0) + f(0, 0, 0) + f(3)
    out += f(*([0] * 15)) + i(0, 0, 1, 0, 0, 0, 0, 0) + base()
    if version == 102:
        out += between() + i(2, 0) + f(0.5)
    return out + m()
seeds = {"v102": record(102, 1, 1, range(-1, 7)), "v101": record(101, 1, 0, [3]),
         "v100": record(100, 0, 0, []), "v102-base": record(102, 0, 1, [])}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
