#!/usr/bin/env bash
# Seeds for TgaFuzz: small TGA files made by ImageMagick, 16, 24 and 32 bits, both orientations.
# Usage: TgaFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
    echo "TgaFuzz seeds: no ImageMagick at $convert; fuzzing from an empty corpus" >&2
    exit 0
fi
"$convert" -size 5x3 gradient:red-blue -alpha set -channel A -evaluate set 50% "$corpus/rgba32.tga"
"$convert" -size 7x2 gradient:green-yellow -alpha off "$corpus/rgb24.tga"
"$convert" -size 4x4 plasma:fractal -seed 1 -alpha off -depth 5 "$corpus/rgb16.tga"
"$convert" -size 3x5 gradient:white-black -orient TopLeft "$corpus/topleft.tga"
