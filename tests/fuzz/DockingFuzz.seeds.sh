#!/usr/bin/env bash
# Seeds for DockingFuzz: docking parts of versions 7, 6 and 5 as a game writes them (mode bytes
# 6, 4 and 2), an empty one, and a few spawn points of each kind (mode byte 1), so the fuzzer
# starts next to the checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def entry(words):
    return struct.pack("<15i", 16389, 1, 16384, 65536, 131072, 100, 80, -1, 12, 100, 1, 0, 0, 4, 6)[: words * 4]
def part(mode, words, n, marker):
    return bytes([mode]) + struct.pack("<I", n) + b"".join(entry(words) for _ in range(n)) + b"GOOD" + bytes([marker])
def point(x, y, radius, kind, count):
    return struct.pack("<fffiii", x, y, 0.0, int(radius * 65536), kind, count)
seeds = {
    "v7": part(6, 15, 2, 9),
    "v6": part(4, 13, 1, 0),
    "v5-empty": part(2, 13, 0, 3),
    "spawn": bytes([1]) + point(30, 30, 4, 0, 3) + point(20, 60, 8, 11, 2) + point(40, 40, 2, 30, 1)
             + point(45, 20, 5, 12, 2) + point(70, 70, 3, 43, 1),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
