#!/usr/bin/env bash
# Seeds for AbilityRowsFuzz: a count byte, ability, gear and projectile rows a byte per field
# (0x80 then four raw bytes for a wide value), then four-byte records (operation, three
# arguments): an aura that gathers allies, a damage bolt with charges, a stance pair, a heal over
# time and gear switched on, arrows shot at a unit, a point and from the ground, and a shell that
# splits into the arrows, each with turns between.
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
PFIELDS = 89  # projectile fields 1..91 but the two names (2 and 5), a byte each
def projectile(**at):
    fields = [0] * PFIELDS
    for k, v in at.items():
        n = int(k[1:])
        fields[n - 1 - (n > 2) - (n > 5)] = v
    out = b""
    for v in fields:
        out += struct.pack("<b", v) if -128 < v < 128 else b"\x80" + struct.pack("<i", v)
    return out
def bits(value):
    return struct.unpack("<i", struct.pack("<f", value))[0]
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
    # Projectile 0: the bow's arrow (speed 20 = 80 / 4, arc form 3, gravity 1 = 4 / 4, pierce 3);
    # projectile 1: a straight shell splitting into three to five arrows (speed 4 to 8) where it lands.
    "arrows": bytes([0x80]) + heal + projectile(f6=11, f7=80, f9=3, f12=4, f86=3)
    + projectile(f7=80, f9=4, f79=0, f80=10, f81=3, f82=5, f83=bits(4.0), f84=bits(8.0), f59=5, f60=5, f63=5, f64=5)
    + ops((14, 10, 1, 0), TURN, (14, 10, 1, 4), (14, 10, 5, 8), TURN, TURN, (14, 4, 2, 5), TURN, TURN, TURN, TURN, TURN, TURN, TURN, TURN, TURN, TURN, TURN, TURN),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
