#!/usr/bin/env bash
# Seeds for PeasantRecordFuzz: the peasant manager's 200-byte record with one player due, and a
# record of every word at its widest.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
due = bytearray(200)
for index, value in ((2, 61000), (10, 1), (12, 1), (22, 40), (32, 12), (42, 31000)):
    struct.pack_into("<I", due, 4 * index, value)
seeds = {"due": bytes(due), "wide": b"\xff" * 200}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
