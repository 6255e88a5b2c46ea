#!/usr/bin/env bash
# Seeds for MatchServerFuzz: greeted connections that report, browse, re-query, chat and ask for
# a patch, so the fuzzer starts past the hello check.
set -euo pipefail
corpus="$1"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def text(s):
    b = s.encode()
    return struct.pack("<H", len(b)) + b
def rec(conn, payload):
    return bytes([conn, len(payload)]) + payload
def hello(role):
    return bytes([1, role]) + text("kaidomar") + text("Xk4p9Q")
seeds = {
    "report": rec(0, hello(2)) + rec(0, b"\x02" + text("\\hostname\\a")) + rec(1, hello(0))
              + rec(1, b"\x04") + rec(1, b"\x05" + text("127.0.0.1") + struct.pack("<HB", 1000, 2))
              + rec(0, b"\x06" + struct.pack("<I", 1) + text("\\x\\y")) + rec(0xF0, b""),
    "chat": rec(2, hello(1)) + rec(2, b"\x07" + text("Ann")) + rec(3, hello(1))
            + rec(3, b"\x07" + text("ann")) + rec(2, b"\x08" + text("#GSP!kaidomar"))
            + rec(2, b"\x09" + text("hi") + b"\x00") + rec(2, b"\x0a" + text("Ann") + text("x") + b"\x00"),
    "badkey": rec(4, bytes([1, 1]) + text("kaidomar") + text("guess!")) + rec(4, b"\x07" + text("E")),
    "patch": rec(5, hello(3)) + rec(5, b"\x0b" + text("1.50q")) + rec(5, b"\x0c"),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
