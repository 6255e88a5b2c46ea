#!/usr/bin/env bash
# Seeds for MatchClientFuzz: a list reply with two servers, a re-query reply, chat traffic and a
# query for the reporter.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def text(s):
    b = s.encode()
    return struct.pack("<H", len(b)) + b
def rec(target, payload):
    return bytes([target, len(payload)]) + payload
answers = "\\hostname\\Ann\\numplayers\\2\\maxplayers\\4\\player_0\\Ann\\team_0\\1\\\\clan_0\\Lotus"
seeds = {
    "list": rec(0, b"\x66" + struct.pack("<I", 2))
            + rec(0, b"\x67" + text("127.0.0.1") + struct.pack("<H", 5) + text(answers))
            + rec(0, b"\x67" + text("10.0.0.2") + struct.pack("<H", 6) + text("\\usedPlayerSlotCount\\3"))
            + rec(0, b"\x68") + rec(0, b"\x6a" + text("127.0.0.1") + struct.pack("<H", 5) + text(answers)),
    "chat": rec(1, b"\x6c" + text("Ann")) + rec(1, b"\x6e\x01")
            + rec(1, b"\x71\x01\x02\x00" + text("Ann") + text("Bo")) + rec(1, b"\x6f" + text("Cy"))
            + rec(1, b"\x72" + text("Bo") + text("hello") + b"\x00") + rec(1, b"\x6b\x00")
            + rec(1, b"\x6d" + text(":s 332 hi")),
    "query": rec(2, b"\x69" + struct.pack("<IB", 7, 3)) + rec(2, b"\x64"),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
