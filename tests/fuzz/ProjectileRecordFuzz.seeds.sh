#!/usr/bin/env bash
# Seeds for ProjectileRecordFuzz: sync records of 192 bytes (bytes 24..39 and 120..131 0): an
# arrow in flight from unit 0x4005 of player 2, and a shell resting on the ground after two hits.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def record(words):
    b = bytearray(192)
    for offset, fmt, value in words:
        struct.pack_into(fmt, b, offset, value)
    return bytes(b)
arrow = record([(0, "<f", 10.0), (4, "<f", 12.5), (8, "<f", 1.0), (12, "<f", 20.0), (20, "<f", 4.9),
                (40, "<i", 3), (44, "<i", 2), (48, "<I", 4200), (52, "<i", 2), (56, "<I", 0x4005),
                (76, "<f", 40.0), (80, "<f", 12.5), (116, "<f", 1.0), (144, "<f", 1.0),
                (172, "<f", 5.0), (176, "<i", 1), (184, "<i", 1)])
shell = record([(0, "<f", 33.0), (4, "<f", 7.0), (40, "<i", 1), (44, "<i", 2), (52, "<i", 9),
                (56, "<I", 0xFFFF), (60, "<i", -1), (72, "<i", 2), (100, "<f", 33.0), (116, "<f", 1.5),
                (160, "<f", 0.25), (164, "<i", 1), (168, "<i", 1799), (180, "<f", 3.0)])
for name, data in {"arrow": arrow, "shell": shell}.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
