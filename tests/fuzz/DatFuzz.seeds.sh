#!/usr/bin/env bash
# Seeds for DatFuzz: the demo data file and a few small variations, built by the data tool from
# the ci build.
# Usage: DatFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if [ ! -x "$kdata" ]; then
    echo "DatFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$kdata" dat build "$here/content/demo/data" "$corpus/demo.dat" >/dev/null

# The same tables with the dense ones emptied: a small file whose every table is still there.
mkdir -p "$work/small"
for source in "$here"/content/demo/data/*.tsv; do
    head -n 1 "$source" >"$work/small/$(basename "$source")"
done
"$kdata" dat build "$work/small" "$corpus/empty-tables.dat" >/dev/null

# A few rows in tables of every field kind, and an extra table past the 82.
cp -r "$work/small" "$work/rows"
printf '0\tRock.tga\n1\t\n2\tTextures\\\\tree.tga\n' >>"$work/rows/63_Data_Textures.tsv"
printf '0\t7\n44\t1\n0\t2\n' >>"$work/rows/18_Data_Creatures.tsv"
printf 'Id:int\tF:float\tD:double\tC:char16\tS:int16\tB:uint8\tT:string\n1\t0.5\t-2.25\tx\t-3\t200\ttext\n' \
    >"$work/rows/82_Data_Extra.tsv"
"$kdata" dat build "$work/rows" "$corpus/rows.dat" >/dev/null
