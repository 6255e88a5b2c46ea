#!/usr/bin/env bash
# Seeds for TurnsFuzz: saved parts of the game-turn driver as a running game holds them (both
# speed tables), so the fuzzer starts next to the checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def part(lengths, speed, drift, pending, lead, end_turn):
    b = struct.pack("<II", 100, 11)
    for length in lengths:
        b += struct.pack("<If", length, struct.unpack("<f", struct.pack("<f", 200.0 / length))[0])
    b += struct.pack("<IIfIH", speed, speed, drift, 100, 0)
    b += struct.pack("<IfIIIIIIII", 1234, pending, 0, 123400, end_turn, 600, lead, lead, 0, 1)
    return b
single = [40, 49, 59, 71, 85, 100, 117, 135, 155, 177, 200]
network = [70, 75, 80, 86, 92, 100, 109, 118, 128, 139, 150]
seeds = {
    "single": part(single, 5, 0.0, 1.0, 1, 0),
    "network": part(network, 10, 0.25, 0.5, 3, 1300),
    "fast": part(single, 0, -0.49, 5.0, 1, 0),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
