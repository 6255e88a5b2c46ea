#!/usr/bin/env bash
# Seeds for LobbyFuzz: the first byte picks the road (0 host, 1 another player, 2 and 3 direct
# messages), then messages next to their size, range and text checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def text(s):
    return s.encode("utf-16-le") + b"\x00\x00"
seeds = {
    "host-slots": b"\x00" + struct.pack("<HHH", 24, 2, 1) + struct.pack("<HH", 1, 2) + text("Kenji")
                  + struct.pack("<HHHI", 3, 2, 5, 1) + struct.pack("<HHH", 9, 2, 4),
    "host-options": b"\x00" + struct.pack("<HH", 12, 4) + struct.pack("<HI", 28, 1)
                    + struct.pack("<HI", 29, 0) + struct.pack("<HH", 14, 3) + struct.pack("<HI", 21, 1),
    "host-level": b"\x00" + struct.pack("<HII", 4, 0, 100) + text("Dunes.rnw"),
    "host-computer": b"\x00" + struct.pack("<HH11fI", 26, 4, *([50.0] * 11), 1) + text("Turtle"),
    "host-start": b"\x00" + struct.pack("<HII", 5, 99, 7) + struct.pack("<HH", 27, 3),
    "player-own": b"\x01" + struct.pack("<HHH", 2, 3, 4) + struct.pack("<HH", 0, 0) + text("hi"),
    "player-other": b"\x01" + struct.pack("<HHH", 7, 1, 5),
    "direct-ping": b"\x03" + struct.pack("<HH", 0, 9),
    "direct-chat": b"\x03" + struct.pack("<H", 2) + text("hello"),
    "direct-password": b"\x02" + struct.pack("<H", 4) + text("lotus"),
    "direct-level": b"\x02" + struct.pack("<H", 5) + text("Dunes.rnw"),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
