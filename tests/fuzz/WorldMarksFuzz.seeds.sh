#!/usr/bin/env bash
# Seeds for WorldMarksFuzz: rows of plain values (a decal fading in and out, a beam, two placed
# effects), written as the target reads them.
# Usage: WorldMarksFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import struct, sys, os
corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
def decal(material):
    return struct.pack('<i4f', material, 4, 4, 6, 6) + struct.pack('<9f', 0, 0, 1, 1, 0, 1, 2, 10, 0) \
        + struct.pack('<2f', 0, 0) + struct.pack('<i', 0) + struct.pack('<f', 1) + struct.pack('<3i', 0, 0, 1)
lod = struct.pack('<2f', 1, 1)
def beam(kind, blend):
    return struct.pack('<3i', kind, 2, 5) + struct.pack('<20f', *([1.0] * 20)) + struct.pack('<3i', 4, 10, blend) + struct.pack('<f', 1)
effects = struct.pack('<i', 0)
decals = b''.join(struct.pack('<5f', 10, 10, 0, 0, 1) + struct.pack('<I', 0) + struct.pack('<i', 0) + struct.pack('<2f', 2, 2) for _ in range(4))
# Each frame: time step, detail level, beam type, start point, lifetime, next point.
frames = b''.join(struct.pack('<IiI3ff3f', 500, 100, 0, 5, 5, 1, 1.0, 6, 7, 1) for _ in range(6))
placed = struct.pack('<4f3fiIII3f', 1, 0, 0, 0, 20, 20, 0, 0, 0, 0, 0, 1, 1, 1) * 2
with open(os.path.join(corpus, 'plain'), 'wb') as f:
    f.write(decal(0) + decal(1) + lod + beam(0, 1) + beam(1, 0) + effects + decals + frames + placed)
PY
