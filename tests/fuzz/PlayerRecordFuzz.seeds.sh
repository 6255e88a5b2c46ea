#!/usr/bin/env bash
# Seeds for PlayerRecordFuzz, the first byte choosing: a player's record of versions 102 and 100
# (the latter also of an expansion game, with the two expansion words), named, with three
# techniques learned (0); the statistics block of part versions 101 (1) and 102 (2).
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
def statistics(version, count, summons):
    out = b"GOOD\x00" + struct.pack("<i", count)
    for i in range(count):
        out += struct.pack("<13I", *range(i, i + 13)) + struct.pack("<i", summons)
        out += struct.pack("<%dI" % summons, *([7] * summons)) + struct.pack("<I", 3)
        if version == 102:
            out += struct.pack("<%dI" % (2 * count), *range(2 * count))
    return out + b"GOOD\x01"
seeds = {"v102": b"\x00" + record(102, 0), "v100": b"\x00" + record(100, 0),
         "v100-expansion": b"\x00" + record(100, 1),
         "statistics-101": b"\x01" + statistics(101, 10, 5),
         "statistics-102": b"\x02" + statistics(102, 10, 5),
         "statistics-102-short": b"\x02" + statistics(102, 3, 2)}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
