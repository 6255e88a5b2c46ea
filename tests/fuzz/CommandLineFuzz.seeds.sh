#!/usr/bin/env bash
# Seeds for CommandLineFuzz: command lines split at zero bytes, as the process gets them.
# Usage: CommandLineFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
printf 'kaidomar\x00-connect\x0010.0.0.2\x00-port\x007175\x00-name\x00anne-marie' >"$corpus/join"
printf 'kaidomar\x00+host\x00-password\x00secret\x00/room\x00"Lobby 2"\x00-nogamespy' >"$corpus/host"
printf 'kaidomar\x00-map\x00Maps\\First.lvl\x00-skipsplash\x00-password=glued' >"$corpus/level"
printf 'kaidomar -connect 256.1.1.1 -port 70000 "-name" "a b"' >"$corpus/text-bad-host"
printf 'kaidomar\x00-host\x00-name\x00-connect\x00-password' >"$corpus/keys-without-values"
