#!/usr/bin/env bash
# Seeds for ProfileFuzz: small INI files, some with the odd lines the reader must survive.
# Usage: ProfileFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
printf '[Game]\nVolume=80\nName="Anne Marie"\n\n[Video]\nWidth=1024\n' >"$corpus/typical"
printf '\xEF\xBB\xBF[GAME]\r\n  volume = -4294967295 \r\n;comment\r\n[Game]\r\nVolume=1\r\n' >"$corpus/bom-crlf-case"
printf '[Broken\nkey\n=value\n[]\n[Fuzz Section]\nFuzzKey=\x27quoted\x27\n[Fuzz Section]\n' >"$corpus/broken"
printf 'Volume=3\n[Game' >"$corpus/no-section-no-break"
