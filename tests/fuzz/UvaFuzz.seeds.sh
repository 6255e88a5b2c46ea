#!/usr/bin/env bash
# Seeds for UvaFuzz: UV-animation files of versions 1 to 3 (rectangle and triangle frames, every
# play mode, rotations, a texture name) built by kdata from the text its dump prints, and the
# demo's UV animations when they are there.
# Usage: UvaFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if [ ! -x "$kdata" ]; then
    echo "UvaFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for version in 1 2 3; do
    for mode in 0 1 2 3 4; do
        source="$work/v$version-$mode.txt"
        {
            echo "version $version"
            echo "frameCount $((mode * 3 + 2))"
            echo "columns $((mode + 1))"
            echo "uGap 0.01"
            echo "playMode $mode"
            echo "triangleFrames $((mode % 2))"
            echo "secondsPerFrame 0.05"
            echo "cellWidth 0.25"
            echo "cellHeight 0.25"
            echo "startMode $((mode % 4))"
            echo "texture $([ "$mode" = 2 ] && echo atlas.tga)"
            echo "rotation $mode"
        } > "$source"
        "$kdata" uva build "$source" "$corpus/v$version-mode$mode.uva"
    done
done
find "$here/content/demo" -name '*.uva.src' -print0 | while IFS= read -r -d '' source; do
    "$kdata" uva build "$source" "$corpus/demo-$(basename "$source" .src)"
done
