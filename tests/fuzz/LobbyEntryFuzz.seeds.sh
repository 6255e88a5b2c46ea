#!/usr/bin/env bash
# Seeds for LobbyEntryFuzz: advertisements of internal version 1.0 and 1.024, one short, one
# not joinable and one garbled (records end at byte 0), and the chat server's greeting line.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
def advert(fields):
    return "\x1e".join(fields).encode() + b"\x1e"
base = ["1", "1.50q", "Ann's game", "2 / 6", "Hills.rnw", "1", "0", "1", "2", "3", "1", "2", "0", "1", "4", "0"]
seeds = {
    "old": advert(base + ["1.0"]),
    "new": advert(base + ["1.024", "3", "5", "2"]) + b"\x00" + advert(["1", "W1.50q", "Bo"] + base[3:] + ["1.024", "1", "4", "0"]),
    "short": advert(base[:9]) + b"\x00" + advert(["0"] + base[1:] + ["1.0"]),
    "garbled": advert(["1", "1.50q", "%s%n", "x", "", "?"] + ["zz"] * 10 + ["nan", "-1", "99999999999", "1e40"]),
    "greeting": b":s 332 Welcome to the lobby\x00Bo: psst <secret>",
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
