#!/usr/bin/env bash
# Seeds for ObjectRecordFuzz: objects' saved parts (a boulder, a rice field), saved objects as
# the manager reads them (type, owner, handle, then the part), and a level whose three placement
# lists hold paired props, boulders on the slope and a rice field, and forest alerts (its first
# three bytes are the lists' counts).
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def root(x, y):
    return struct.pack("<i4f12f", 100, 1, 0, 0, 0, x, y, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1)
def part(kind, x, y):
    b = struct.pack("<iii", 100, kind, 1) + root(x, y)
    b += struct.pack("<iIII", 0, 0, 0, 0xFFFCFCFC) + struct.pack("<iiii", 20 << 16, -1, 0, 0)
    b += struct.pack("<3f4f4f3f3ffI", x, y, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    b += struct.pack("<i4f3f3fffIfiII", 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1.0, 0, 50.0, 0, 0, 0)
    b += struct.pack("<iifiiIIIii", 0, -1, 0, -1, -1, 0, 0, 0, 0, 0)
    b += struct.pack("<iiiIIiIii", 1, 0, 0xFFFF, 300, 0, -1, 0, 0, 0)
    assert len(b) == 336
    return b
def saved(kind, slot, x, y):
    return struct.pack("<iii", kind, 1, slot) + part(kind, x, y)
def placement(kind, x, y, tail):
    return struct.pack("<4f3fi", 1, 0, 0, 0, x, y, 0, kind).ljust(40, b"\0") + tail
paired = placement(10, 5, 5, struct.pack("<i3f", -1, 70, 8, 0)) + b"\0" * 4
level = bytes([1, 3, 2]) + paired
level += placement(41, 20, 20, struct.pack("<i3f", -1, 1, 1, 1))
level += placement(42, 50, 30, struct.pack("<i3f", -1, 1, 1, 1))
level += placement(56, 10, 40, struct.pack("<i3f", -1, 2, 2, 2))
level += placement(6, 30, 30, struct.pack("<ifi", -1, 12.0, 1)).ljust(56, b"\0")
level += placement(6, 35, 10, struct.pack("<ifi", -1, 8.0, 0)).ljust(56, b"\0")
seeds = {
    "boulder": part(41, 20, 20),
    "rice": part(56, 10, 10),
    "saved": saved(41, 3, 20, 20) + saved(56, 4000, 1, 1) + saved(55, 7, 2, 2),
    "level": level,
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
