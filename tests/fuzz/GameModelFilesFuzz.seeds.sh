#!/usr/bin/env bash
# Seeds for GameModelFilesFuzz: the demo soldier on the walker's skeleton and the demo stable on its
# own, built by the data tool of the ci build; each seed is the definition's length (two bytes,
# little-endian), the definition and the skeleton.
# Usage: GameModelFilesFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
models="$(cd "$(dirname "$0")/../.." && pwd)/content/demo/models"
if [ ! -x "$kdata" ]; then
    echo "GameModelFilesFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed() { # NAME DEFINITION SKELETON
    "$kdata" model build "$models/$2.txt" "$work/$2"
    "$kdata" model build "$models/$3.txt" "$work/$3"
    python3 - "$work/$2" "$work/$3" "$corpus/$1" <<'PY'
import struct, sys
definition = open(sys.argv[1], "rb").read()
skeleton = open(sys.argv[2], "rb").read()
open(sys.argv[3], "wb").write(struct.pack("<H", len(definition)) + definition + skeleton)
PY
}
seed soldier soldier.mdf walker.jnt
seed stable stable.mdf stable.jnt
