#!/usr/bin/env bash
# Seeds for TextTableFuzz: a few small text tables made by `kdata text build`.
# Usage: TextTableFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "no kdata at $kdata: the fuzz run starts without seeds" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '1\tStart\n' >"$work/one.txt"
printf '5\tfirst five\n2\t\n5\tsecond five\n4294967295\tlast id\n' >"$work/ids.txt"
printf '10\t<PlayerName> (player <PlayerNumber>) joined.\n11\tline\\none\\ttab\\\\slash\\r\n' \
    >"$work/placeholders.txt"
printf '20\tGr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80\n21\t\xd0\x97\xd0\xb4\n' >"$work/utf8.txt"
: >"$work/empty.txt"

for source in "$work"/*.txt; do
    name=$(basename "$source" .txt)
    "$kdata" text build "$source" "$corpus/$name.kte"
done
