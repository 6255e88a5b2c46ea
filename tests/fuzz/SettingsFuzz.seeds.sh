#!/usr/bin/env bash
# Seeds for SettingsFuzz: small settings files in the format's own form, some of them broken.
# Usage: SettingsFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
printf '# Kaidomar settings\n\n[Software\\Korvath Works\\Kaidomar\\Version 1.0]\n"ScrollSpeed"=dword:3f800000\n"Difficulty"=dword:00000002\n"LastProfile"="Player \\"One\\"\\x0a"\n' >"$corpus/typical"
printf '[A]\r\n"x"=DWORD:ff\r\n[a]\r\n"X"="\\\\"\r\n' >"$corpus/crlf-and-case"
printf '"orphan"=dword:1\n[Broken\n"b"=dword:2\n  [Sec]ond] \n"c"="\\x4"\n"d"=dword:123456789\n' >"$corpus/broken"
printf '[K]\n"\\x00\\x1f\\x7f\\xff"="\\x00"\n' >"$corpus/escapes"
