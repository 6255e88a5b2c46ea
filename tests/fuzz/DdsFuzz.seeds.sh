#!/usr/bin/env bash
# Seeds for DdsFuzz: small DDS files made by ImageMagick, uncompressed and DXT1/DXT5, with and
# without mip levels.
# Usage: DdsFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
convert=/usr/bin/convert
if [ ! -x "$convert" ]; then
    echo "DdsFuzz seeds: no ImageMagick at $convert; fuzzing from an empty corpus" >&2
    exit 0
fi
"$convert" -size 5x3 gradient:red-blue -alpha set -define dds:compression=none -define dds:mipmaps=0 "$corpus/argb.dds"
"$convert" -size 6x2 gradient:green-yellow -alpha off -define dds:compression=none -define dds:mipmaps=0 "$corpus/rgb.dds"
"$convert" -size 8x8 gradient:white-black -alpha off -define dds:compression=dxt1 -define dds:mipmaps=0 "$corpus/dxt1.dds"
"$convert" -size 9x7 gradient:red-blue -alpha set -channel A -evaluate set 40% -define dds:compression=dxt5 "$corpus/dxt5-mips.dds"
