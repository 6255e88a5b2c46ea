#!/usr/bin/env bash
# Seeds for CrypRecordFuzz: the cryp manager's part of version 101 (with gathering units and
# raisers, and an expansion game's empty one) and of version 100.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def part(version, gathering, raisers):
    i = lambda *v: struct.pack("<%di" % len(v), *v)
    out = struct.pack("<I", version) + i(10) + i(*([-1] * 10)) + i(*range(10)) + i(10, 3) + i(*([0] * 10))
    out += i(*([0x0107, 0x10000] * 30)) + i(0, 1, 0)
    out += i(len(gathering)) + b"".join(i(*g) for g in gathering)
    out += i(len(raisers)) + b"".join(i(*r) for r in raisers)
    return out
seeds = {"v101": part(101, [(0x0107, 1, 300), (0x4207, 3, 900)], [(0x0107, 0x0207)]),
         "v101-expansion": part(101 | 0x80000000, [], []), "v100": part(100, [(0, 0, 0)], [(0, 0x0309)])}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
