#!/usr/bin/env bash
# Seeds for ScriptQueuedCallsFuzz: blocks of none, one and a few queued calls, some naming scripts
# that are not loaded, so the fuzzer starts next to the count and index checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def block(calls):
    return struct.pack("<I", len(calls)) + b"".join(struct.pack("<IIII", *c) for c in calls)
seeds = {
    "empty": block([]),
    "one": block([(0, 1, 2, 3)]),
    "mixed": block([(1, 5, 6, 7), (2, 1, 1, 1), (0, 8, 0xFFFFFFFF, 9), (0xFFFFFFFF, 0, 0, 0)]),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
