#!/usr/bin/env bash
# Seeds for AIProfilesPartFuzz: the part with no profile and with two named ones.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
i = lambda *v: struct.pack("<%di" % len(v), *v)
def text(s):
    return b"\0" + i(len(s) + 1) + (s + "\0").encode("utf-16-le")
def part(profiles):
    out = b"GOOD\0" + i(100, 2, len(profiles))
    for name, file in profiles:
        out += text(name) + text(file) + i(*range(11))
    return out
seeds = {"none": part([]), "two": part([("Steady", "Steady.aip"), ("Rusher", "Rusher.aip")])}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)
PY
