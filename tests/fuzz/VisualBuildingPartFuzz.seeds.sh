#!/usr/bin/env bash
# Seeds for VisualBuildingPartFuzz: the part with no copy (the reader's own checks refuse or take
# the rest as the fuzzer finds them).
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
with open(os.path.join(corpus, "empty"), "wb") as out:
    out.write(struct.pack("<i", 100) + b"GOOD\0" + struct.pack("<i", 0))
PY
