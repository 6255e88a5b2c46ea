#!/usr/bin/env bash
# Seeds for SetupFileFuzz: the default hand-off file, one with absent players and a name of
# control characters (built by kdata from text), and level player records.
# Usage: SetupFileFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "SetupFileFuzz seeds: no kdata in $2; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
    echo "LocalPlayer 8"
    for i in 0 1 2 3 4 5 6 7 8 9; do
        echo "Player $i Known 0 Team -1 Won 0 Stats 0 0 0 0 0 0 0 0 0 0 0 0 0 0 Name Player $i"
    done
} >"$work/default.txt"
"$kdata" setup build "$work/default.txt" "$corpus/default.bin"
{
    echo "LocalPlayer 2"
    echo "Player 0 absent"
    echo "Player 1 Known 1 Team 2 Won 1 Stats 1 2 3 4 5 6 7 8 9 10 11 12 13 14 Units 0x0009 0xD800"
    for i in 2 3 4 5 6 7 8 9; do echo "Player $i absent"; done
} >"$work/mixed.txt"
"$kdata" setup build "$work/mixed.txt" "$corpus/mixed.bin"
# Players: an odd first byte, two level records (indexes 0 and 9, clan 0), one start position.
{
    printf '\x01\x02\x01\x03\x00'
    head -c 12 /dev/zero; printf '\x00\x00\x00\x00'; head -c 56 /dev/zero
    head -c 12 /dev/zero; printf '\x09\x00\x00\x00'; head -c 56 /dev/zero
    head -c 20 /dev/zero
} >"$corpus/players.bin"
