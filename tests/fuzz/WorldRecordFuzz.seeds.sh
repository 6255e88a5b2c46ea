#!/usr/bin/env bash
# Seeds for WorldRecordFuzz: a static object's saved part of each version, the fog of war's
# part of each version, and a level with a few records in each of the five placement lists
# (its first five bytes are the lists' counts, the sixth the pool size in eights).
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def root():
    return struct.pack("<i4f12f", 100, 1, 0, 0, 0, 10, 12, 0, 0, 0, 0, 2, 2, 2, 1, 1, 1)
def static(version, kind):
    b = struct.pack("<ii", version, kind) + root() + struct.pack("<iii", 0x30000, 0x640000, 0)
    if version == 101:
        b += struct.pack("<i", -1)
    b += struct.pack("<3fB2i2f6I", 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 2000)
    return b
def placed(kind, x, y):
    return struct.pack("<4f3fi", 1, 0, 0, 0, x, y, 0, kind).ljust(40, b"\0") + struct.pack("<i3f", -1, 1, 1, 1)
def unscaled(kind, x, y):
    return struct.pack("<4f3fi", 1, 0, 0, 0, x, y, 0, kind).ljust(40, b"\0") + struct.pack("<i", -1).ljust(24, b"\0")
level = bytes([3, 1, 1, 1, 1, 2])
level += placed(7, 10, 10) + placed(14, 20, 20) + placed(21, 30, 30)
level += unscaled(28, 40, 40)
level += struct.pack("<i3f", -1, 25, 5, 0).ljust(20, b"\0")
level += struct.pack("<iii3ffi", 0, 0, -1, 50, 50, 0, 2.5, 3).ljust(40, b"\0")
level += struct.pack("<i3fB", -1, 60, 60, 0, 1).ljust(20, b"\0") + struct.pack("<f", 0.5)
seeds = {
    "static101": static(101, 14),
    "static100": static(100, 29),
    "fog101": struct.pack("<iii", 101, 1, 3) + struct.pack("<9i", 0, 1, 2, 1, 0, 2, 2, 1, 0),
    "fog100": struct.pack("<ii", 100, 0),
    "level": level,
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
