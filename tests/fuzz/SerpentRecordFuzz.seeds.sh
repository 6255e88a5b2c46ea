#!/usr/bin/env bash
# Seeds for SerpentRecordFuzz: the serpent charge manager's part of version 101 (the full table
# with wasting units, and an empty table) and of version 100 (a smaller table).
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def part(version, rows, columns, wasting):
    i = lambda *v: struct.pack("<%di" % len(v), *v)
    empty = 0 if version == 100 else -1
    refs = [0x4001 + n if n % 3 else empty for n in range(rows * columns + rows)]
    return i(version, rows, columns) + (i(*refs) if refs else b"") + i(len(wasting)) + (i(*wasting) if wasting else b"")
seeds = {"v101": part(101, 10, 3, [0x4007, -1, 0x8009]), "v101-empty": part(101, 0, 0, []),
         "v100": part(100, 4, 2, [0x0107])}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
