#!/usr/bin/env bash
# Seeds for BuildingRecordFuzz: sync records of 204 bytes (every unnamed byte 0, the word at 172
# -1): a complete hall with a unit inside, and a watchtower with a strike pending and a rally
# point.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(words):
    b = bytearray(204)
    for offset, fmt, value in words:
        struct.pack_into(fmt, b, offset, value)
    struct.pack_into("<i", b, 172, -1)
    return bytes(b)
hall = record([(0, "<I", 0x4000), (4, "<f", 30.0), (8, "<f", 40.0), (28, "<f", 1.0), (48, "<i", 20),
               (52, "<i", 1), (64, "<i", 655400), (68, "<i", 65536), (96, "<h", 1), (140, "<i", 5),
               (144, "<I", 0x4012), (148, "<i", 25 << 16)])
tower = record([(0, "<I", 0x4001), (28, "<f", 1.0), (44, "<i", 1), (48, "<i", 13), (52, "<i", 1),
                (76, "<i", 1), (80, "<f", 70.25), (84, "<f", 12.0), (108, "<i", 1), (112, "<i", 1500),
                (116, "<f", 61.0), (140, "<i", -1), (144, "<I", 0xFFFF)])
for name, data in {"hall": hall, "tower": tower}.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
