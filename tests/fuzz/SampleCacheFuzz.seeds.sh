#!/usr/bin/env bash
# Seeds for SampleCacheFuzz: files of the sizes of the demo's sound-effect sources, through a cache whose budget
# holds some of them: register, acquire (hits, misses, heap copies), release, a file rewritten
# shorter after it was registered, clears with and without references held.
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
python3 - "$corpus" "$here/content/demo/sound/SFX" <<'PY'
import os, struct, sys
corpus, sfx = sys.argv[1], sys.argv[2]
sizes = sorted(os.path.getsize(os.path.join(sfx, f)) % 4096 or 100 for f in os.listdir(sfx))[:4]
while len(sizes) < 4: sizes.append(300)
def write(k, length, seed): return bytes([1 | k << 4]) + struct.pack("<H", length) + bytes([seed])
def op(code, k=0, *extra): return bytes([code | k << 4, *extra])
budget = struct.pack("<H", sizes[0] + sizes[1])
steps = b"".join(write(k, sizes[k], 11 * k) for k in range(4))
steps += b"".join(op(2, k) for k in range(4)) + op(3)
steps += op(4, 0) + op(4, 1) + op(4, 2) + op(4, 0) + op(5, 0, 1) + op(4, 3)
steps += write(2, sizes[2] // 2, 9) + op(4, 2) + op(6) + op(5, 0, 0) + op(5, 0, 0) + op(5, 0, 0)
steps += op(5, 0, 0) + op(6) + op(0, 0, 0, 8)
with open(os.path.join(corpus, "demo-sfx"), "wb") as out:
    out.write(budget + steps)
with open(os.path.join(corpus, "no-arena"), "wb") as out:
    out.write(b"\0\0" + write(1, 50, 3) + op(2, 1) + op(4, 1) + op(4, 1) + op(5, 0, 0) + op(6))
PY
