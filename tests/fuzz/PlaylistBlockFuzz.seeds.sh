#!/usr/bin/env bash
# Seeds for PlaylistBlockFuzz: an empty block, a block with each key's list as a profile writes
# it, and one whose counts and ids run past the tables, with edit bytes after it.
# Usage: PlaylistBlockFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import struct, sys
out = sys.argv[1]
def block(lists, shuffles=(0, 0, 0, 0), counts=None):
    flags, orders = [0] * 96, [0] * 96
    for s, tracks in enumerate(lists):
        for p, t in enumerate(tracks):
            flags[s * 24 + t] = 1
            orders[s * 24 + p] = t
    counts = counts or [len(l) for l in lists]
    return struct.pack("<200i", *(flags + orders + list(counts) + list(shuffles)))
open(out + "/empty.bin", "wb").write(bytes(800))
open(out + "/profile.bin", "wb").write(block([[0, 1], [0, 1, 5], [3], [23, 4, 0]], (0, 1, 0, 1)))
odd = bytearray(block([[0], [], [2], []], counts=[900, -3, 24, 25]))
struct.pack_into("<i", odd, 4 * 97, 77)
open(out + "/odd.bin", "wb").write(bytes(odd) + bytes([8, 9, 8, 0x88, 0x80, 0xBF, 40]))
PY
