#!/usr/bin/env bash
# Seeds for HitCommandFuzz: a state byte, then records of a length byte and a command: blows of
# command 0 (factor, bone) and 1 (impact kind, factor, bone) at full, half and odd strengths,
# from an engaged, a firing and an idle striker, with and without a target on a horse.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def rec(*words):
    body = b"".join(struct.pack("<f", w) if isinstance(w, float) else struct.pack("<i", w) for w in words)
    return bytes([len(body)]) + body
seeds = {
    "engaged": bytes([0x05]) + rec(0, 1.0, -1) + rec(1, 3, 0.5, 0),
    "firing": bytes([0x0E]) + rec(0, 1.0, 2) + rec(1, 16, 2.0, -1),
    "idle": bytes([0x04]) + rec(0, 1.0, -1),
    "rider": bytes([0x15]) + rec(0, 1.0, -1) * 12,
    "horse": bytes([0x25]) + rec(1, 99, float("nan"), 7) + rec(0, 1e30, 1000),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
