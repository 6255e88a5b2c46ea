#!/usr/bin/env bash
# Seeds for ReceivedLevelFuzz: the first byte sets the loss (low four bits, percent dropped) and
# the repeats (next three bits); the rest is the file sent: nothing, a few bytes, three chunks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
seeds = {
    "empty-clean": b"\x00",
    "short-lossy": b"\x35" + b"level",
    "chunks": b"\x1a" + bytes(range(256)) * 3,
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
