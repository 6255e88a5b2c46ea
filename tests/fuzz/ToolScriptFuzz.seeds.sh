#!/usr/bin/env bash
# Seeds for ToolScriptFuzz: command-record files as kdata toolscript writes them (a melee blow, a
# footstep, sounds, a burst with its twelve words, a toggled child with an extra word) and a few
# refused ones (a length cut short, an unknown id, an id without a handler).
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def rec(*words):
    body = b"".join(struct.pack("<f", w) if isinstance(w, float) else struct.pack("<i", w) for w in words)
    return struct.pack("<I", len(body)) + body
seeds = {
    "blows": rec(0, 1.5, -1) + rec(1, 3, 0.5, 2) + rec(11),
    "sounds": rec(40, 607) + rec(39, 12) + rec(41, 3) + rec(42, 17),
    "burst": rec(17, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5),
    "children": rec(7) + rec(12) + rec(8, 2) + rec(50, 2, 0xABCD) + rec(46) + rec(27, 10),
    "cut": rec(40, 607)[:-2],
    "unknown": rec(60, 1),
    "nohandler": rec(29),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
