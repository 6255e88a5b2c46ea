#!/usr/bin/env bash
# Seeds for NetCommandFuzz: command areas of a few records each, so the fuzzer starts next to
# the size and payload checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
seeds = {
    "selection": struct.pack("<HH", 0, 0x4001) + struct.pack("<H", 2) + struct.pack("<HH", 21, 3),
    "move": struct.pack("<HHff", 37, 12, 10.0, 20.0) + struct.pack("<H", 0x800D),
    "place": struct.pack("<HH9fH", 0x8006, 4, 1, 2, 3, 4, 5, 1, 0, 0, 0, 0),
    "gear": struct.pack("<HHIHHHff", 35, 0x4001, 3, 0xFFFF, 0xFFFF, 0xFFFF, 1.5, 2.5),
    "signals": struct.pack("<Hff", 46, 0.5, 0.5) + struct.pack("<Hff", 47, 0.0, 1.0),
    "short": struct.pack("<HB", 0, 1),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
