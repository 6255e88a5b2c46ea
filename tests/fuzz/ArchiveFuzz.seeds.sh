#!/usr/bin/env bash
# Seeds for ArchiveFuzz: a few small archives packed by the data tool from the ci build.
# Usage: ArchiveFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "ArchiveFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/empty"
"$kdata" v2e pack "$work/empty" "$corpus/empty.v2e" >/dev/null

mkdir -p "$work/text/Models/Units" "$work/text/interface"
for i in 1 2 3 4 5 6; do echo "unit=archer$i hp=40 speed=3 cost=25"; done >"$work/text/Models/Units/archer.txt"
printf 'Hello, world\r\n' >"$work/text/interface/English.txt"
printf 'x' >"$work/text/a.mdl"
"$kdata" v2e pack "$work/text" "$corpus/text.v2e" >/dev/null

mkdir -p "$work/mixed/sound" "$work/mixed/levels/one"
# Noise that does not compress, the same on every run (a plain linear congruential generator).
x=7 noise=""
for _ in $(seq 1 300); do
    x=$(((x * 1103515245 + 12345) % 2147483648))
    noise+=$(printf '\\%03o' $(((x >> 16) & 255)))
done
printf "$noise" >"$work/mixed/sound/noise.wav"
: >"$work/mixed/levels/one/empty.lvl"
for i in $(seq 1 40); do printf 'tile %d grass\n' "$((i % 5))"; done >"$work/mixed/levels/one/map.txt"
"$kdata" v2e pack "$work/mixed" "$corpus/mixed.v2e" >/dev/null
