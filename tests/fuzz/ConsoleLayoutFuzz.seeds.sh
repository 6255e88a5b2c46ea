#!/usr/bin/env bash
# Seeds for ConsoleLayoutFuzz: the demo's four clan console layouts.
# Usage: ConsoleLayoutFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "ConsoleLayoutFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
demo="$(dirname "$0")/../../content/demo/archives/interface/Interface"
for name in ConsoleVovivu ConsoleSerpent ConsoleLotus ConsoleVado; do
    "$kdata" layout build "$demo/$name.ksr.src" "$corpus/$name.ksr"
done
