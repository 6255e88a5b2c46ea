#!/usr/bin/env bash
# Seeds for MusicStateFuzz: the music part as the demo skirmish saves it (three themes, the 24
# tracks, the default playlist of three in use), one shuffled with a theme change pending and one
# with fewer themes and tracks, each followed by calls: updates as the clock moves, next and
# previous tracks, a theme change, shuffle.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
i = lambda *v: struct.pack("<%di" % len(v), *v)
f = lambda *v: struct.pack("<%df" % len(v), *v)
def part(themes, tracks, used, theme=2, pending=-1, shuffle=0, position=0):
    playlist = list(range(tracks))
    flags = [1 if k < used else 0 for k in range(tracks)]
    return (i(100, 1, theme, pending, len(themes)) + f(*themes) + i(tracks) + i(*playlist) +
            i(*flags) + i(shuffle, used, position))
calls = bytes([7, 40, 0, 7, 90, 1, 2, 1, 1, 7, 120, 4, 1, 0, 7, 200, 5, 3, 0])
seeds = {
    "demo": part([1.0, 1.0, 0.75], 24, 3) + calls,
    "shuffled": part([1.0, 0.5, 0.75], 24, 3, theme=0, pending=2, shuffle=1, position=2) + calls,
    "short": part([0.25], 4, 2, position=1) + calls,
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
