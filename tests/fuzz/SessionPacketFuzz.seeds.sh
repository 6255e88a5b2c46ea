#!/usr/bin/env bash
# Seeds for SessionPacketFuzz: the first byte picks the road (odd: on a connection, even:
# connectionless), then a session packet of a few types next to their length checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
seeds = {
    "join-request": b"\x01" + struct.pack("<B9I", 2, 1, 0, 8, 256, 256, 256, 256, 256, 4),
    "joiner-data": b"\x01" + b"\x03player",
    "turn-data": b"\x01" + b"\x15" + b"\x63" * 22,
    "leave": b"\x01" + struct.pack("<BI", 16, 5),
    "player-list": b"\x01" + struct.pack("<BIH", 9, 1, 1) + bytes(7),
    "report": b"\x01" + struct.pack("<BII", 17, 4, 8) + bytes(36),
    "offer": b"\x01" + struct.pack("<B5I", 22, 1, 10, 0, 0, 0) + b"lvl\x00",
    "discovery": b"\x00" + struct.pack("<BBII", 0, 0, 1, 0),
    "ping": b"\x00" + struct.pack("<BI", 27, 9),
    "reply": b"\x00" + struct.pack("<BIII", 1, 1, 0, 0) + b"desc",
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
