#!/usr/bin/env bash
# Seeds for MagicObjectRecordFuzz: a magic object's handle and record, with and without the
# expansion bit, with two, one and no ability objects.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(expansion, abilities):
    counter = [0]
    def m():
        counter[0] += 1
        return b"GOOD" + bytes([counter[0] - 1])
    def i(*v):
        return struct.pack("<%di" % len(v), *v)
    def f(*v):
        return struct.pack("<%df" % len(v), *v)
    out = i(0x831F) + struct.pack("<I", 100 | (0x80000000 if expansion else 0)) + m() + m()
    out += i(100) + f(1, 0, 0, 0) + f(10, 0, 20) + f(0, 0, 0) + f(1, 1, 1) + f(1, 1, 1)
    out += i(4, 4, 0, 3, 50, 1200) + f(0.5) + i(0, 1, 0x10000) + i(*abilities)
    return out
seeds = {"two": record(0, (0x4F9F, 0x0123)), "one": record(1, (0x4F9F, 0)), "none": record(0, (-1, 0))}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
