#!/usr/bin/env bash
# Seeds for AIProfileFuzz: the demo's profiles built by the data tool, and a few odd files.
# Usage: AIProfileFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if [ -x "$kdata" ]; then
    for profile in "$here"/content/demo/AIProfiles/*.txt; do
        "$kdata" aiprofile build "$profile" "$corpus/$(basename "$profile" .txt).ini"
    done
fi
printf '[AIPlayerSettings]\nName=Odd\nAggressiveness=1e40\nMemory=-3\nCleverness=abc\nHarassment=nan\n' >"$corpus/odd-values"
printf 'Name=No section\nAggressiveness=10\n' >"$corpus/no-section"
printf '[AIPlayerSettings]\r\nName=%0300d\r\nIntelligence=99.999999999\r\n' 7 >"$corpus/long-name"
