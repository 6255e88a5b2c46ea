#!/usr/bin/env bash
# Seeds for GameSetupFuzz: set-up headers of both layouts as a save writes them (every text
# padded in front, a two-player skirmish in slots 0 and 1), so the fuzzer starts next to the
# text and value checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def text(s):
    s = s[:255]
    return (" " * (255 - len(s)) + s + "\0").encode("utf-16-le")
def slot(in_use, name, clan, team, colour, kind):
    return (struct.pack("<i", in_use) + text(name) + struct.pack("<iii", 2, 2, clan) +
            struct.pack("<HHiHHii", team, 0, 0, colour, 0, kind, 0))
def header(expansion):
    b = text("Demo.klv") + text("Demo") + text("Skirmish") + struct.pack("<i", 0) + text("")
    b += text("") + struct.pack("<i", 0) + text("") + struct.pack("<ii", 0, 1)
    if expansion:
        b += struct.pack("<i", 1)
    b += struct.pack("<iiii", 0, 0, 1234, 0)
    b += struct.pack("<10H", 3, 2, 1, 2, 0, 2, 2, 1, 2, 0)
    b += struct.pack("<10i", *([10] * 10)) + struct.pack("<ii", 0, 1)
    b += slot(1, "Akemi", 0, 1, 0, 3) + slot(1, "Computer", 5, 2, 1, 1)
    b += b"".join(slot(0, "", 0, 0, 0, 0) for _ in range(8))
    return b
seeds = {"v14": header(True), "v10": header(False)}
assert len(seeds["v14"]) == 8656 and len(seeds["v10"]) == 8652
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
