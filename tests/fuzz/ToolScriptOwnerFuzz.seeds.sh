#!/usr/bin/env bash
# Seeds for ToolScriptOwnerFuzz: runs of (owner and source byte, length byte, record) with the
# world commands at a live unit, a dead one and none, from the turn and from a frame.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def rec(lead, *words):
    body = b"".join(struct.pack("<f", w) if isinstance(w, float) else struct.pack("<i", w) for w in words)
    return bytes([lead, len(body)]) + body
seeds = {
    "drop": rec(0, 5, 9, 0, 0) + rec(1, 5, 52, 1, 0) + rec(2, 5, 55, 0, 0),
    "make": rec(2, 6, 1, 20.0, 30.0) + rec(2, 6, 79, float("nan"), 1.0),
    "kill": rec(0, 21) + rec(1, 21),
    "frame": rec(4, 6, 1, 20.0, 30.0) + rec(4, 21) + rec(4, 5, 9, 0, 0) + rec(4, 12),
    "blows": rec(0, 0, 1.5, -1) + rec(0, 1, 3, 0.5, 2),
    "short": rec(0, 5, 9) + rec(0, 6, 1),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
