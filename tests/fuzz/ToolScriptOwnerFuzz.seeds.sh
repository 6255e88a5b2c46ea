#!/usr/bin/env bash
# Seeds for ToolScriptOwnerFuzz: runs of (owner and source byte, length byte, record) with the
# world commands at a live unit, a dead one and none, from the turn and from a frame; the unit
# commands at the moving crypt keeper (lead 3), a horse (8) and the shadow steed (9); the gear's
# group, event and bone commands at the unit whose gear is on (lead 0) and the keeper (lead 3).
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
    "heal": rec(3, 2, 4) + rec(3, 2, 11) + rec(0, 2, 4) + rec(7, 2, 4),
    "burst": rec(3, 17, 0, 1, 2, 3, 4, 5, 0, 1, 0, 1, 9, -1) + rec(0, 17, 0, 1, 2, 3, 4, 5, 0, 1, 0, 1, 0, 1),
    "throw": rec(3, 25, 2, 1, 1) + rec(3, 25, 2, 1, 7) + rec(0, 25, 2, 1, 1),
    "shown": rec(0, 3, 7, 1, 1) + rec(3, 11) + rec(0, 38, 90, 1, 0) + rec(3, 38, 637, 1, 1),
    "horse": rec(8, 32, 0) + rec(9, 32, 0) + rec(0, 32, 0),
    "gear": rec(3, 14, 0, 1) + rec(3, 33, 5) + rec(3, 34, 235, 1) + rec(0, 34, 236, 0),
    "geared": rec(0, 14, 0, 1) + rec(0, 14, 0, 0) + rec(3, 14, 0, 1) + rec(4, 14, 0, 1),
    "events": rec(0, 33, 5) + rec(3, 33, 234) + rec(3, 33, 7) + rec(0, 34, 5, 1) + rec(3, 34, 234, 0)
              + rec(3, 34, 7, 1) + rec(0, 34, 5, 9) + rec(1, 33, 5),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
