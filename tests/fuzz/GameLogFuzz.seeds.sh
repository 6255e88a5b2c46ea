#!/usr/bin/env bash
# Seeds for GameLogFuzz: game logs of a few records of each kind, so the fuzzer starts next to
# the count, kind and length checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def log(records):
    b = b"GLOG" + struct.pack("<II", 1, len(records))
    for kind, data in records:
        b += struct.pack("<II", kind, len(data)) + data
    return b
seeds = {
    "empty": log([]),
    "orders": log([(4, bytes(range(76))), (4, b"\x01" * 76)]),
    "mixed": log([(0, b"\x00" * 1108), (2, b"\x02" * 132), (3, b"\x03" * 192), (8, b"\x08" * 200),
                  (1, b"building"), (9, b"ai")]),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
