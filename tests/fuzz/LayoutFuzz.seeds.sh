#!/usr/bin/env bash
# Seeds for LayoutFuzz: screen layouts built by kdata from the text form its dump prints: an
# empty screen, and a version-2 screen with a text table, an image and a tooltip element.
# Usage: LayoutFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "LayoutFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base='s "Picture"
f 0.25
f 0.5
f 0.0001
f 1
f 0
f 0
f 0
f 0.125
f 0.0625
u 7
u 1
c 0xFFFFFFFF
c 0xFF808080
c 0xFFFFFF00
i -1
i 2
u 1
L 2 100 101'
{
    echo "version 1"
    echo 'texttable ""'
} > "$work/empty.txt"
{
    echo "version 2"
    echo 'texttable "Menu.txt"'
    echo "list 0"
    echo "record"
    echo "$base"
    echo "u 1"
    echo 's "Pointer.uva"'
    echo "list 10"
    echo "record"
    for v in "u 1" "u 5" "c 0xC0000000" "c 0xFFFFFFFF" "f 0.1" "f 0.1" "f 0.3" "f 0.1" \
             "f 0.01" "f 0.01" "f 0.28" "u 1" "u 0" "c 0xFFFFFFFF" "f 0.02" "u 200" "u 200" \
             "u 500" 's "Tip"' 's ""' 's "Sans.kfr"' "V 1"; do
        echo "$v"
    done
} > "$work/screen.txt"
for name in empty screen; do
    "$kdata" layout build "$work/$name.txt" "$corpus/$name.ksr"
done
# The demo screen: one control of every kind.
demo="$(dirname "$0")/../../content/demo/archives/interface/Interface"
"$kdata" layout build "$demo/DemoScreen.ksr.src" "$corpus/demo-screen.ksr"
