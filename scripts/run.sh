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
# The demo game folder is built again only when what it comes from changed (its sources, the
# build script, the data tool): its stamp holds the digest of the last whole build. The folder
# is built over in place, so the player's INI file and saved games stay.
demo=build/release/game
stamp="$(scripts/build-demo.sh --stamp build/release)"
if [ "$(cat "$demo/.stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -f "$demo/.stamp"
    scripts/build-demo.sh build/release "$demo"
    echo "$stamp" > "$demo/.stamp"
fi
game="${1:-build/release/game}"
[ $# -gt 0 ] && shift
# The program's folder is the game folder: the game finds its INI file, data file and archives
# beside its own file, so it runs from a copy placed there.
[ -d "$game" ] || { echo "run.sh: no game folder $game" >&2; exit 2; }
# Copied beside and renamed over, so that a copy of the game that is still running keeps its file.
cp build/release/Code/kaidomar "$game/.kaidomar.new"
mv -f "$game/.kaidomar.new" "$game/kaidomar"
exec "$game/kaidomar" "$@"
