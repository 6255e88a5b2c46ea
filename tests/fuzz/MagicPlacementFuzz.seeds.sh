#!/usr/bin/env bash
# Seeds for MagicPlacementFuzz: level magic-object placements of 60 bytes (rotation w, x, y, z,
# position, type, two words, name index, player, scale): objects of each type, an empty
# placement, a type without a row and a player outside 0..9, a position off the map.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(t, player, x=50.0, y=50.0, rot=(1.0, 0.0, 0.0, 0.0), name=0):
    return struct.pack("<4f3fiIIII3f", *rot, x, y, 0.0, t, 0, 0, name, player, 1.0, 1.0, 1.0)
seeds = {
    "three": record(0, 0, 20.0, 20.0) + record(1, 3, 60.0, 40.0) + record(2, 9, 30.0, 70.0),
    "refused": record(-1, 0) + record(7, 0) + record(1, 12) + record(0, 4, 150.0, -3.0),
    "limit": record(1, 2) * 3,
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
