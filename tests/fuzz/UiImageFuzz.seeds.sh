#!/usr/bin/env bash
# Seeds for UiImageFuzz: UI images built by kdata from the text form its dump prints, one with
# a wide name and one with a narrow name and trailing bytes.
# Usage: UiImageFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "UiImageFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'reserved 0\nsize 0.04 0.0533333346\nhotspot 0 0\nanimation "Pointer.uva"\n' > "$work/wide.txt"
printf 'reserved 7\nsize 0.1 0.1\nhotspot 0.5 0.5\nanimation 1 782e757661\ntrailing 0a0b\n' > "$work/narrow.txt"
for name in wide narrow; do
    "$kdata" uiimage build "$work/$name.txt" "$corpus/$name.kui"
done
# The demo pointer.
demo="$(dirname "$0")/../../content/demo/archives/interface/Interface"
"$kdata" uiimage build "$demo/Pointer.kui.src" "$corpus/demo-pointer.kui"
