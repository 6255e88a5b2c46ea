#!/usr/bin/env bash
# Seeds for WeatherFuzz: the weather's part as a plain and an expansion game write it, so the
# fuzzer starts next to the version and range checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
seeds = {
    "plain": struct.pack("<Ifffii", 100, 62.5, 12.0, 80.0, 3, 0),
    "expansion": struct.pack("<IIfffii", 0x80000064, 1, 100.0, 200.0, 100.0, 10, 95),
}
os.makedirs(corpus, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
