#!/usr/bin/env bash
# Makes GAME the game folder of the whole-game fuzz targets (FuzzGame.h): a copy of the ci
# build's demo game folder (the one the demo.game test keeps current) and the set-up record
# "Skirmish". Called by those targets' seeds scripts.
# Usage: fuzz-game.sh GAME CI_BUILD_DIR
set -euo pipefail
game="$1"
cibuild="$2"
here="$(cd "$(dirname "$0")/../.." && pwd)"
# Current already under CTest (the demo.game fixture); by hand, the first of two targets builds it
# while the other waits on the lock.
flock "$cibuild/demo-game.lock" "$here/scripts/build-demo.sh" --shared "$cibuild" "$cibuild/demo-game" >/dev/null
rm -rf "$game"
cp -rL "$cibuild/demo-game" "$game"
(cd "$here" && "$cibuild/tools/kdata/kdata" record build gamesetup content/demo/setups/Skirmish.txt \
    "$game/Skirmish" >/dev/null)
