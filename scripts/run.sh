#!/usr/bin/env bash
# The run command: installs what is missing, builds the release preset and the demo game folder,
# then starts the game on that folder (or on the game folder given as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release
scripts/build-demo.sh build/release build/release/game
game="${1:-build/release/game}"
[ $# -gt 0 ] && shift
exec build/release/Code/kaidomar --game "$game" "$@"
