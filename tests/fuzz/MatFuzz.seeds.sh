#!/usr/bin/env bash
# Seeds for MatFuzz: a material file of every version (1 to 6), with and without texture names,
# built by kdata from the text form its dump prints.
# Usage: MatFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "MatFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for version in 1 2 3 4 5 6; do
    for textured in 0 1; do
        source="$work/v$version-$textured.txt"
        {
            echo "version $version"
            echo "name seed$version.mat"
            echo "specular 0x80FFFFFF"
            echo "power 4"
            echo "minFilter 1"
            echo "addressing 1"
            echo "textureFactor 0x80808080"
            if [ "$textured" = 1 ]; then
                echo "flags 1"
                echo "texture missing.tga"
                echo "stageMask 0x09"
            fi
            for i in 0 1 2 3 4 5 6 7; do
                name=""
                [ "$textured" = 1 ] && [ "$i" = 0 ] && name=" a.tga"
                [ "$textured" = 1 ] && [ "$i" = 3 ] && name=" b.tga"
                echo "stage $i 0 $((32 + i * 4096))$name"
            done
        } > "$source"
        suffix=""
        [ "$textured" = 1 ] && suffix="-textured"
        "$kdata" mat build "$source" "$corpus/v$version$suffix.mat"
    done
done
