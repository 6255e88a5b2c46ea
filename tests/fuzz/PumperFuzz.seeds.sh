#!/usr/bin/env bash
# Seeds for PumperFuzz: a few well-formed datagram records (op 0: from the connected peer) of
# every packet type, and some pumping, so the fuzzer starts next to the checks that matter.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def rec(op, payload):
    return bytes([op, len(payload)]) + payload
seeds = {
    "direct": rec(0, b"\x00\x02\x00hi"),
    "reject": rec(0, b"\x01\x00" + b"\x00" * 8),
    "request": rec(1, b"\x02" + struct.pack("<III", 2, 5, 9)),
    "accept": rec(0, b"\x03" + b"\x00" * 16),
    "confirm": rec(0, b"\x04" + b"\x00" * 22),
    "close": rec(2, b"\x06" + b"\x00" * 10) + rec(2, b"\x08" + b"\x00" * 10),
    "data": rec(2, b"\x0a" + b"\x00" * 4 + b"\x00\x00\x02\x00ok\x01\x00"),
    "unreliable": rec(2, b"\x09" + b"\x00" * 4 + b"\x01\x00z"),
    "acks": rec(2, b"\x0e" + b"\x00" * 4 + b"\x01\x00\x05\x00"),
    "traffic": bytes([4, 7, 3, 1, 4, 8, 5, 2, 3, 200, 7, 1]),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
