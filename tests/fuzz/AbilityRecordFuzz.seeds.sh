#!/usr/bin/env bash
# Seeds for AbilityRecordFuzz: an ability object's handle and record of versions 102 (with and
# without the expansion bit), 101 and 100, with affected units, static objects and buildings, made
# magic objects (one of them none) and summoned units.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(version, expansion):
    counter = [0]
    def m():
        counter[0] += 1
        return b"GOOD" + bytes([counter[0] - 1])
    def i(*v):
        return struct.pack("<%di" % len(v), *v)
    def f(*v):
        return struct.pack("<%df" % len(v), *v)
    out = i(0x4123) + struct.pack("<I", version | (0x80000000 if expansion else 0)) + m() + m()
    out += i(100) + f(1, 0, 0, 0) + f(10, 0, 20) + f(0, 0, 0) + f(1, 1, 1) + f(1, 1, 1)
    out += i(3, 2, 1, 0x8007)
    if version >= 101:
        out += i(0)
    out += i(0x431F, 5, 120, -1, 1, 0, 0) + m()
    out += i(3, 7, 8, 9) + i(0) + i(1, 12) + i(2, 3, 4) + m()
    out += i(3, -1, 0x031F, 0) + i(2, 0x0107, 0x0207) + m()
    return out
seeds = {"v102": record(102, 0), "v102-expansion": record(102, 1), "v101": record(101, 0), "v100": record(100, 1)}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
