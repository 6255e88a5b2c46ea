#!/usr/bin/env bash
# Seeds for ScriptPartFuzz: a base and an expansion scripts part with one script (globals, a
# waypoint, a vector, two event records) and a part without a script, so the fuzzer starts next
# to the counts, the layout version and the markers.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
class Part:
    def __init__(self):
        self.b = b""
        self.markers = 0
    def u32(self, *values):
        for v in values:
            self.b += struct.pack("<I", v & 0xFFFFFFFF)
        return self
    def f32(self, *values):
        for v in values:
            self.b += struct.pack("<f", v)
        return self
    def text(self, s):
        if not s:
            self.b += b"\0" + struct.pack("<I", 0)
        else:
            self.b += b"\0" + struct.pack("<I", len(s) + 1) + (s + "\0").encode("utf-16-le")
        return self
    def marker(self):
        self.b += b"GOOD" + bytes([self.markers & 0xFF])
        self.markers += 1
        return self
def part(name, expansion, script):
    p = Part().text(name)
    if expansion:
        p.u32(20 | 0x80000000, 100)
    else:
        p.u32(20)
    p.u32(*([7] * 20)).u32(*([0] * 20)).u32(0)
    if script:
        p.u32(0, 4, 1, 0x4005, 0x8003, 9, 0xFFFFFFFF).u32(*([0] * 10))
        p.u32(1).f32(1.5, 2.5).marker().marker()
        p.u32(1).f32(1.0, 2.0, 3.0).marker()
        p.u32(2).u32(6, 4, 0x4001).u32(41, 20, 0, 5, 7, 0xFFFFFFFF, 1)
    p.marker()
    p.u32(1, 0x4005).text("Gate").marker()
    p.u32(1).f32(4.0, 5.0, 6.0).text("Hill").marker()
    p.u32(1).f32(1, 2, 3, 4, 5, 6).text("View").marker()
    if expansion:
        p.u32(100, 5000, 1).text("Hold").marker()
    return p.b
seeds = {
    "base": part("Demo", 0, True),
    "expansion": part("Demo", 1, True),
    "noscript": part("", 0, False),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
