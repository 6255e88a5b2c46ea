#!/usr/bin/env bash
# Seeds for OrderQueueFuzz: stored queues (a count, then 76-byte records of nineteen
# little-endian words): an idle unit, a unit walking with an arrival test under a queued attack,
# a full queue, and a placing order whose P9 holds data.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def order(*words):
    words = list(words) + [0] * (19 - len(words))
    return struct.pack("<19i", *words)
def queue(*orders):
    return struct.pack("<i", len(orders)) + b"".join(orders)
idle = order(1, 1)
move = order(2, 1, 1, 0, 0, 0x3FC00000, 0x40000000, 1, 0x4007, 0, 0, 0, 0, 0x4007, 3)
attack = order(3, 1, 1, 0, 0, 0, 0, 0, 0x4003)
place = order(18, 2, 0, 0, 0, *range(1, 15))
seeds = {
    "idle": queue(idle),
    "walking": queue(idle, attack, move) + queue(idle, move),
    "full": queue(idle, *([attack] * 8), move),
    "place": queue(order(20, 1), place),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
