#!/usr/bin/env bash
# Seeds for FontFuzz: small font sets built by kdata from the text form its dump prints, one
# with a Korean face that gets jamo pages, one with a narrow page name and trailing bytes, and
# the demo's font set.
# Usage: FontFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "FontFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/plain.txt" <<'TEXT'
valid 1
letterSpacing 0.001
lineSpacing 0.0125
font 12 0.046875
page "Sans12_0.tga"
glyph 0 0x0020 4 0.015625 0 0
glyph 0 0x0041 7 0.02734375 0.015625 0
glyph 0 0x00E9 6 0.0234375 0.04296875 0
font 16 0.0625
page "Sans16_0.tga"
glyph 0 0x0041 9 0.03515625 0 0
TEXT
cat > "$work/korean.txt" <<'TEXT'
valid 1
letterSpacing 0
lineSpacing 0
font 11 0.04296875
page "DezeZivurev611_0.tga"
glyph 0 0x0041 7 0.02734375 0 0
glyph 3 0xD55C 10 0.0390625 0 0
TEXT
cat > "$work/narrow.txt" <<'TEXT'
valid 7
letterSpacing 0.5
lineSpacing 0.25
font 24 0.09375
page-bytes 0106000000612e74676100
glyph 0 0x0030 12 0.046875 0 0
trailing 0a0b0c
TEXT
for name in plain korean narrow; do
    "$kdata" font build "$work/$name.txt" "$corpus/$name.kfr"
done
# The demo's font set, as build-demo.sh renders it (when the face is installed).
face=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ -f "$face" ]; then
    here="$(cd "$(dirname "$0")/../.." && pwd)"
    cat "$here"/content/demo/archives/interface/Interface_Text/*.ktE.txt > "$work/chars.txt"
    "$kdata" font render "$face" 12,16,24 "$work/chars.txt" "$work/demo"
    "$kdata" font build "$work/demo/DejaVuSans.txt" "$corpus/demo.kfr"
fi
# The last byte picks the locale: an odd one is Korean.
cp "$corpus/korean.kfr" "$corpus/korean-odd.kfr"
printf '\x01' >> "$corpus/korean-odd.kfr"
