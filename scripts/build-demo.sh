#!/usr/bin/env bash
# Compiles the readable sources in content/demo into a game folder with the tools of a build.
# Usage: build-demo.sh BUILD_DIR GAME_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
game="$2"
kdata="$build/tools/kdata/kdata"
mkdir -p "$game"

# The INI file holds the player's video and sound choices once the game has run: an existing
# one is kept.
[ -f "$game/Kaidomar.ini" ] || cp content/demo/Kaidomar.ini "$game/Kaidomar.ini"

# The game data file "Kaidomar.Dat": one source file per table.
"$kdata" dat build content/demo/data "$game/Kaidomar.Dat" >/dev/null

# The fourteen data archives start-up opens. Each is packed from content/demo/archives/<path>
# (the archive's path without ".V2E"); text tables there are sources ("NAME.txt" in the form
# `kdata text dump` prints) compiled to NAME. An archive without a source folder is empty.
archives=(
    models/Models2 effects/Effects2 levels/Levels_Single2 levels/Levels_Multi2
    interface/Interface2 interface/Interface_Text2 textures/Textures2
    interface/Interface models/Models effects/Effects levels/Levels_Single levels/Levels_Multi
    textures/Textures interface/Interface_Text
)
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
for archive in "${archives[@]}"; do
    source="content/demo/archives/$archive"
    rm -rf "$stage/members"
    mkdir -p "$stage/members"
    if [ -d "$source" ]; then
        (cd "$source" && find . -type f ! -name '.*' -print0) | while IFS= read -r -d '' file; do
            file="${file#./}"
            mkdir -p "$stage/members/$(dirname "$file")"
            case "$file" in
            *.txt) "$kdata" text build "$source/$file" "$stage/members/${file%.txt}" >/dev/null ;;
            # Effects: UV animations, particle systems and their textures, each named without
            # ".src".
            *.uva.src) "$kdata" uva build "$source/$file" "$stage/members/${file%.src}" ;;
            *.particle.src) "$kdata" particle build "$source/$file" "$stage/members/${file%.src}" ;;
            *.tga.src) "$kdata" tga build "$source/$file" "$stage/members/${file%.src}" ;;
            *) cp "$source/$file" "$stage/members/$file" ;;
            esac
        done
    fi
    mkdir -p "$game/$(dirname "$archive")"
    "$kdata" v2e pack "$stage/members" "$game/$archive.V2E" >/dev/null
done
