#!/usr/bin/env bash
# Seeds for MusicRecordFuzz: the music player's part with its three themes and 24 slots (three in
# use), and one with fewer themes and slots.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
i = lambda *v: struct.pack("<%di" % len(v), *v)
f = lambda *v: struct.pack("<%df" % len(v), *v)
def part(themes, tracks, used):
    playlist = [(5 + 7 * k) % 24 for k in range(tracks)]
    flags = [1 if k < used else 0 for k in range(tracks)]
    return (i(100, 1, 2, -1, len(themes)) + f(*themes) + i(tracks) + i(*playlist) + i(*flags) +
            i(0, used, 1))
seeds = {"full": part([1.0, 0.5, 0.75], 24, 3), "short": part([0.25], 4, 2)}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
