#!/usr/bin/env bash
# Seeds for GearRecordFuzz: a battle gear item's record of version 101 (a unit in the world with
# an ability object, a unit outside it) and of version 100.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(version, unit, ability):
    i = lambda *v: struct.pack("<%di" % len(v), *v)
    return i(version) + b"GOOD\x00" + i(2, unit) + b"GOOD\x01" + i(2, 0x4007, 1, ability)
seeds = {"v101": record(101, 0x4007, 0x8F9F), "v101-outside": record(101, -1, -1), "v100": record(100, 0, 0)}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
