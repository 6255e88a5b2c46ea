#!/usr/bin/env bash
# Seeds for AISyncRecordFuzz: a snapshot with one computer player built by the data tool, and a
# few sources in its text form, so the fuzzer starts next to the field and section checks.
# Usage: AISyncRecordFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
mkdir -p "$corpus"
cat >"$corpus/source" <<'TXT'
RoundRobinIndex 3
RoundRobinReference 1250
StartTime 0
AI 2
PlayerId 2
MissionWeights 1 1 1 1 1 1 1 1 1 1 1 1
Mission -1 0 -1 0 65535 65535 65535
Economy 2
BasePosition 12.5 40 0
WarParty 2 7
Player 2
Waypoint 0x7FC00000 1 2
TXT
printf 'AI 9\nWarParty 2 8\nEconomy 1\nBasePosition 1 2\n' >"$corpus/refused-source"
if [ -x "$kdata" ]; then
    "$kdata" record build aisync "$corpus/source" "$corpus/snapshot"
fi
