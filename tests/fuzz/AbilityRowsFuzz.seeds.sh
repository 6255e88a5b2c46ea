#!/usr/bin/env bash
# Seeds for AbilityRowsFuzz: a count byte, ability and gear rows a byte per field (0x80 then four
# raw bytes for a wide value), then four-byte records (operation, three arguments): an aura that
# gathers allies, a damage bolt with charges, a stance pair, a heal over time and gear switched
# on, each with turns between.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
FIELDS = 177  # fields 2..178 (the name takes no bytes), a byte each
def row(pick, **at):
    fields = [0] * FIELDS
    fields[35 - 2] = 100  # the chance: certain unless a seed says otherwise
    for k, v in at.items():
        fields[int(k[1:]) - 2] = v
    out = bytes([pick])
    for v in fields:
        if -128 < v < 128:
            out += struct.pack("<b", v)
        else:
            out += b"\x80" + struct.pack("<i", v)
    return out
def gear(ability, kind):
    return bytes([0, 0, 0, ability, 1]) + bytes([kind & 0xFF, 0, 0])
def ops(*records):
    return b"".join(bytes(r) for r in records)
TURN = (15, 0, 0, 0)
aura = row(3, f10=1, f11=5, f37=1, f43=1, f6=1, f8=0)
bolt = row(4, f10=1, f11=4, f38=1, f43=1, f8=2, f7=1)
stance = row(5, f6=1, f9=2, f139=1, f140=1)
heal = row(6, f6=1, f9=0)
seeds = {
    "aura": bytes([0x11]) + aura + bolt + gear(0, 0) + ops((0, 0, 0, 0), (2, 0, 0, 0), TURN, TURN, (10, 1, 30, 30), TURN),
    "bolt": bytes([0x02]) + aura + bolt + stance + ops((1, 1, 1, 9), (2, 0, 0, 0), TURN, (4, 0, 1, 0), TURN),
    "stances": bytes([0x23]) + stance + stance + heal + bolt + gear(1, 0) + gear(2, 1)
    + ops((0, 0, 0, 0), (0, 0, 1, 0), (2, 0, 0, 0), (2, 1, 0, 0), (6, 0, 0, 0), (7, 0, 3, 0), TURN, (8, 0, 1, 30), TURN, (9, 0, 0, 0), TURN),
    "wide": bytes([0x11]) + row(7, f11=0x7F800000, f24=0x7FC00000, f8=-5, f126=3) + bolt + gear(0, 2)
    + ops((0, 2, 0, 0), (2, 0, 0, 0), TURN, (11, 2, 0, 1), (13, 2, 0, 0), TURN),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
