#!/usr/bin/env bash
# Seeds for NetCommandExecuteFuzz: packets (sender, length, command area) that select the test
# world's units (handles 1..8) and give them moves, smart orders, building and gear commands, so
# the fuzzer starts inside the executors rather than at the splitter's checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def packet(sender, area):
    return bytes([sender, len(area)]) + area

select = b"".join(struct.pack("<HH", 0, h) for h in (1, 2, 4, 5, 3))
seeds = {
    "move": packet(1, select + struct.pack("<HHff", 37, 0x0C, 30.0, 40.0)),
    "smart-unit": packet(1, select + struct.pack("<HHffH", 38, 0, 30.0, 20.0, 7)
                         + struct.pack("<HHffH", 38, 0x04, 30.0, 20.0, 3)),
    "smart-building": packet(1, select + struct.pack("<HHHffH", 39, 0, 1, 5.0, 5.0, 0x101)
                             + struct.pack("<HHHffH", 39, 0, 0, 5.0, 5.0, 0x202)),
    "smart-object": packet(1, select + struct.pack("<HHHffH", 40, 0, 1, 5.0, 5.0, 0x31)
                           + struct.pack("<HHffH", 51, 0, 5.0, 5.0, 0x32)),
    "orders": packet(1, select + struct.pack("<HHffH", 42, 0, 1.0, 1.0, 0x31)
                     + struct.pack("<HHHHHff", 15, 0, 4, 3, 0, 1.0, 2.0)
                     + struct.pack("<HHffH", 48, 0, 1.0, 1.0, 2)
                     + struct.pack("<HHH", 0x8012, 0, 0x101)),
    "buildings": packet(1, struct.pack("<HHI", 5, 0x101, 1) + struct.pack("<HHH", 16, 3, 0x101)
                        + struct.pack("<HH", 24, 0x202) + struct.pack("<HHH", 26, 85, 0x101)
                        + struct.pack("<HHHff", 30, 0x101, 0, 1.0, 1.0)
                        + struct.pack("<HH", 3, 0x101) + struct.pack("<HH", 34, 2)),
    "gear": packet(1, struct.pack("<HH", 17, 1)
                   + struct.pack("<HHIHHHff", 35, 1, 3, 0xFFFF, 0xFFFF, 0xFFFF, 1.5, 2.5)
                   + struct.pack("<HH", 36, 5)),
    "two-senders": packet(2, struct.pack("<HH", 0, 3) + struct.pack("<HH", 0, 6)
                          + struct.pack("<HHff", 44, 0, 9.0, 9.0))
                   + packet(1, select + struct.pack("<HH", 13, 0) + struct.pack("<H", 45)),
    "place": packet(1, select + struct.pack("<HH9fH", 6, 5, 1, 2, 3, 4, 5, 1, 0, 0, 0, 0)),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
