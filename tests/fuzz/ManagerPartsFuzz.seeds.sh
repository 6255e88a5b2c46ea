#!/usr/bin/env bash
# Seeds for ManagerPartsFuzz: each part as its writer makes it for a game without buildings,
# shots or gear (counts 0, the managers' tables at their defaults), the first byte choosing it;
# the world objects', ability objects' and magic objects' parts empty and with one entry.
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
base = struct.pack("<i4f3f3f3f3f", 100, 1, 0, 0, 0, 20, 20, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1)
seeds["objects-empty"] = part(5, struct.pack("<ii", 100, 0))
record = struct.pack("<iii", 100, 10, 1) + base + bytes(256)
seeds["objects-one"] = part(5, struct.pack("<ii", 100, 1) + struct.pack("<iii", 10, 1, 0x4007) + record)
counter[0] = 0
seeds["abilities-empty"] = part(6, struct.pack("<i", 101) + marker() + struct.pack("<i", 0))
counter[0] = 0
body = struct.pack("<i", 101) + marker() + struct.pack("<ii", 1, 0x4005) + struct.pack("<i", 102)
body += marker() + marker() + base + struct.pack("<6i", 50, 0, 1, -1, 0, -1) + bytes(24)
body += marker() + struct.pack("<4i", 1, 0, 0, 0)[:4] + struct.pack("<i", 0x4001)
body += struct.pack("<3i", 0, 0, 0) + marker() + struct.pack("<ii", 0, 0) + marker()
seeds["abilities-one"] = part(6, body)
counter[0] = 0
seeds["magic-empty"] = part(7, struct.pack("<i", 100) + marker() + struct.pack("<i", 0))
counter[0] = 0
body = struct.pack("<i", 100) + marker() + struct.pack("<ii", 1, 0x4003) + struct.pack("<i", 100)
body += marker() + marker() + base + struct.pack("<4i", 0, 0, 0, 2)
body += struct.pack("<iifiii", 0, 0, 1.0, 0, 1, 10 << 16) + struct.pack("<ii", 0x4005, 0)
seeds["magic-one"] = part(7, body)
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
