#!/usr/bin/env bash
# Seeds for TurnsFuzz: saved parts of the game-turn driver as a running game holds them (both
# speed tables, after the mode byte 0), and a net turn of four players' packets (mode byte 3: in
# the game; 1: in the lobby), so the fuzzer starts next to the checks.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def part(lengths, speed, drift, pending, lead, end_turn):
    b = struct.pack("<II", 100, 11)
    for length in lengths:
        b += struct.pack("<If", length, struct.unpack("<f", struct.pack("<f", 200.0 / length))[0])
    b += struct.pack("<IIfIH", speed, speed, drift, 100, 0)
    b += struct.pack("<IfIIIIIIII", 1234, pending, 0, 123400, end_turn, 600, lead, lead, 0, 1)
    return b
single = [40, 49, 59, 71, 85, 100, 117, 135, 155, 177, 200]
network = [70, 75, 80, 86, 92, 100, 109, 118, 128, 139, 150]
def packet(game_turn, sender, area, checksum):
    return struct.pack("<IIIIH", 99, game_turn, 0, sender, 1) + area + struct.pack("<I", checksum)
def turn(mode, packets):
    lengths = bytes(len(p) // 2 for p in packets)
    return bytes([mode]) + lengths + b"".join(packets)
commands = [
    struct.pack("<HH", 0, 0x4001) + struct.pack("<HHff", 37, 12, 10.0, 20.0),
    struct.pack("<HH9fH", 0x8006, 4, 1, 2, 3, 4, 5, 1, 0, 0, 0, 0),
    struct.pack("<Hff", 46, 0.5, 0.5) + struct.pack("<HH", 21, 3),
    struct.pack("<H", 13) + struct.pack("<HHIHHHff", 35, 0x4001, 3, 0xFFFF, 0xFFFF, 0xFFFF, 1, 2),
]
seeds = {
    "single": b"\x00" + part(single, 5, 0.0, 1.0, 1, 0),
    "network": b"\x00" + part(network, 10, 0.25, 0.5, 3, 1300),
    "fast": b"\x00" + part(single, 0, -0.49, 5.0, 1, 0),
    "turn": turn(3, [packet(0, s, commands[s], 0xFFFFFFFF) for s in range(4)]),
    "lobby": turn(1, [packet(0, s, b"\x00\x00", 0) for s in range(4)]),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
