#!/usr/bin/env bash
# Seeds for ManagerPartsFuzz: each part as its writer makes it for a game without buildings,
# shots or gear (counts 0, the managers' tables at their defaults), the first byte choosing it.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
counter = [0]
def marker():
    counter[0] += 1
    return b"GOOD" + bytes([counter[0] - 1])
def part(select, body):
    return bytes([select]) + body
seeds = {}
counter[0] = 0
body = struct.pack("<i", 100) + marker() + struct.pack("<i", 0) + bytes(10 * 84 * 4)
body += marker() + struct.pack("<i", 0) + marker() + struct.pack("<i", 10) + bytes(40)
seeds["buildings"] = part(0, body)
counter[0] = 0
seeds["projectiles"] = part(1, marker() + struct.pack("<ii", 100, 0))
counter[0] = 0
seeds["gear"] = part(2, struct.pack("<i", 100) + marker() + struct.pack("<i", 0))
cryp = struct.pack("<ii", 101, 10) + struct.pack("<10i", *([-1] * 10)) + bytes(40)
cryp += struct.pack("<ii", 10, 3) + bytes(40) + struct.pack("<iI", -1, 50 << 16) * 30
cryp += bytes(12) + struct.pack("<ii", 0, 0)
seeds["cryp"] = part(3, cryp)
keep = struct.pack("<ii", 101, 10) + struct.pack("<10i", *([-1] * 10)) + struct.pack("<i", 10)
keep += struct.pack("<10i", *([1] * 10)) * 2 + bytes(120) + struct.pack("<ii", 10, 6)
keep += struct.pack("<5i", -1, 0, 0, 0, 1) * 60
seeds["keep"] = part(4, keep)
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
