#!/usr/bin/env bash
# Seeds for GameCommandsFuzz (and its game folder): packets of both players that use the
# watchtowers' powers, switch and use the units' gear, select, group, move and attack, with the
# turns between them. 0xFEnn names the nn-th live id: 0 and 1 the towers, then the units with
# gear, then the other units and the buildings.
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
"$here/tests/fuzz/fuzz-game.sh" "$3" "$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def live(n):
    return 0xFE00 + n

def packet(sender, turns, area):
    return bytes([sender | (turns << 2), len(area)]) + area

def select(*ns):
    return b"".join(struct.pack("<HH", 0, live(n)) for n in ns)

seeds = {
    "towers": packet(0, 2, struct.pack("<HH", 32, live(0))) + packet(1, 15, struct.pack("<HH", 32, live(1)))
              + packet(0, 0, struct.pack("<HH", 30, live(0))) + packet(0, 15, struct.pack("<HH", 24, live(0))),
    "gear": b"".join(packet(s, 3, select(*range(2, 8))
                            + b"".join(struct.pack("<HH", 17, live(n)) for n in range(2, 8)))
                     + b"".join(packet(s, 1,
                         struct.pack("<HHIHHHff", 35, live(n), 3, 0xFFFF, 0xFFFF, 0xFFFF, 40.0, 40.0)
                         + struct.pack("<HHIHHHff", 35, live(n), 0, live(10), 0xFFFF, 0xFFFF, 0.0, 0.0))
                         for n in range(2, 8))
                     for s in (0, 1))
            + packet(0, 10, struct.pack("<HH", 36, live(4))),
    "groups": packet(0, 1, select(2, 3, 4, 5) + struct.pack("<HH", 21, 1) + struct.pack("<H", 2)
                     + select(6) + struct.pack("<HH", 22, 1) + struct.pack("<HH", 23, 1))
              + packet(0, 1, struct.pack("<HH", 3, live(0)) + struct.pack("<H", 4) + struct.pack("<HH", 1, live(3))),
    "fight": b"".join(packet(s, 8, select(*range(2, 12)) + struct.pack("<HHffH", 38, 0, 40.0, 40.0, live(12 + s))
                             + struct.pack("<HHff", 37, 0x0C, 60.0, 45.0) + struct.pack("<HHff", 44, 0, 70.0, 46.0))
                      for s in (0, 1)),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
