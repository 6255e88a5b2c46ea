#!/usr/bin/env bash
# Compiles the readable sources in content/demo into a game folder with the tools of a build.
# Usage: build-demo.sh BUILD_DIR GAME_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
game="$2"
mkdir -p "$game"
# The demo sources gain their compile steps as the formats they use are written.
# The game data file "Kaidomar.Dat": one source file per table.
"$build/tools/kdata/kdata" dat build content/demo/data "$game/Kaidomar.Dat"
: "$build"
