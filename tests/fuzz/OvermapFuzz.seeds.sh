#!/usr/bin/env bash
# Seeds for OvermapFuzz: a script's usual run on each map kind (enter, owners, tooltips, enable,
# select, hover, click, exit), and one whose ids, clans and types run past their tables.
# Usage: OvermapFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import sys
out = sys.argv[1]
def calls(*pairs):
    return bytes(b & 0xFF for pair in pairs for b in pair)
# member, argument: 0 enter, 2 owner (clan in the high nibble), 3 tooltip, 4|0x10 enable,
# 5 all, 11 select, 12 click, 13 hover, 1 exit
usual = calls((0, 0), (0x12, 5), (7, 0), (3, 5), (0x14, 5), (0x14, 6), (11, 0), (13, 5), (12, 5), (1, 0))
wide = calls((0, 3), (5, 1), (11, 0), (12, 44), (13, 45), (0x16, 40), (1, 0))
odd = calls((0, 9), (0, -1), (0xF2, 47), (0x14, -5), (0x18, 9), (9, 0), (5, 0), (12, 0), (0, 4), (11, 0), (12, 127), (1, 0), (1, 0))
for name, data in (("usual", usual), ("wide", wide), ("odd", odd)):
    open(out + "/" + name + ".bin", "wb").write(data)
PY
