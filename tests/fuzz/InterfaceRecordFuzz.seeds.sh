#!/usr/bin/env bash
# Seeds for InterfaceRecordFuzz: the interface's part of version 102 (an 82-bit technique set with
# two techniques allowed, demolish off), 101 (a goal) and 100 (mode and flag only).
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
i = lambda *v: struct.pack("<%di" % len(v), *v)
words = [0, 0, 0]
for bit in (3, 81):
    words[bit // 32] |= 1 << (bit % 32)
techniques = struct.pack("<5I", 2, 82, *words)
seeds = {"v102": i(102, 1, 0, -1) + techniques + i(0), "v101": i(101, 2, 0, 4), "v100": i(100, 0, 1)}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
