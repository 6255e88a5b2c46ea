#!/usr/bin/env bash
# Seeds for PlayerRecordFuzz: a player's record of versions 102 and 100 (the latter also of an
# expansion game, with the two expansion words), named, with three techniques learned.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(version, expansion):
    counter = [0]
    def marker():
        counter[0] += 1
        return b"GOOD" + bytes([counter[0] - 1])
    name = b"\x00" + struct.pack("<I", 4) + "Aki\0".encode("utf-16-le")
    bits = struct.pack("<II3I", 3, 82, 1 | (1 << 5), 0, 1 << 17)
    empty = struct.pack("<II3I", 0, 82, 0, 0, 0)
    out = struct.pack("<I", version | (0x80000000 if expansion else 0)) + marker()
    out += struct.pack("<ii", 2, 1) + name + marker() + bytes(108) + marker()
    out += struct.pack("<7i", 2, 0, 4, 1, 1, 0, 0) + name + struct.pack("<i3f", 1, 10.0, 0.0, 20.0)
    out += struct.pack("<iI", 0, 0)
    if version == 102 or expansion:
        out += bytes(8)
    out += struct.pack("<ii", 5, 2)
    if version == 102:
        out += bytes(8)
    out += marker() + struct.pack("<4I", 100, 200, 300, 400) + bytes(480) + bytes(32)
    out += marker() + struct.pack("<3I2fi3f2I", 1, 2, 3, 0.5, 10.0, 2, 4.0, 5.0, 0.0, 3, 0)
    out += marker() + bits + empty + struct.pack("<27f", *([1.5] * 27))
    return out
for name, (version, expansion) in {"v102": (102, 0), "v100": (100, 0), "v100-expansion": (100, 1)}.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(record(version, expansion))
PY
