#!/usr/bin/env bash
# Seeds for BuildingPlacementFuzz: level building entries of 60 bytes (rotation w, x, y, z,
# position, type, two unused words, name index, owner, fire and hit-point percents): a keep and a
# hall, an empty entry, an unknown type and an owner outside 0..9, a position off the map.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def entry(t, owner, x=50.0, y=50.0, fire=0, hp=100, rot=(1.0, 0.0, 0.0, 0.0), name=-1):
    return struct.pack("<4f3f5i2I", *rot, x, y, 0.0, t, 0, 0, name, owner, fire, hp)
seeds = {
    "town": entry(5, 0, 20.0, 20.0) + entry(20, 3, 60.0, 40.0, 30, 75),
    "refused": entry(-1, 0) + entry(7, 0) + entry(20, 12) + entry(6, 9, 150.0, -3.0, 200, 400),
    "turned": entry(6, 0, rot=(0.0, 0.0, 0.0, 0.0)) + entry(20, 0, rot=(0.7071, 0.0, 0.0, 0.7071)),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
