#!/usr/bin/env bash
# Seeds for PlayerProfileFuzz: the two demo profiles (versions 7 and 5) and one profile of each
# other version, built by `kdata profile build`.
# Usage: PlayerProfileFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "PlayerProfileFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$kdata" profile build "$here/content/demo/profiles/Demo Player.kmp.txt" "$corpus/v7.kmp"
"$kdata" profile build "$here/content/demo/profiles/Veteran.kmp.txt" "$corpus/v5.kmp"
table21="0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"
tables=""
for i in 1 2 3 4 5 6 7 8; do tables="${tables}table 1 ${table21#0 }
"; done
printf 'version 1\nproduct Kaidomar\nid 1\nname One\nvalues 0 1 1 1 0 2 2 1 2 0 0\n' > "$work/v1.txt"
printf 'version 2\nproduct Kaidomar\nid 1\nname Two\nvalues 2 0 1 1 1 0 2 2 1 2 0 0\n' > "$work/v2.txt"
printf 'version 3\nproduct Kaidomar\nid 1\nname Three\nvalues 2 0 1 1 1 0 2 2 1 2 0 0\n%s' "$tables" > "$work/v3.txt"
printf 'version 4\nproduct Kaidomar\nid 1\nname Four\nvalues 2 0 1 1 1 0 2 2 1 2 0 0\n%signored 0\nshuffle 1 0 0 0\n' "$tables" > "$work/v4.txt"
printf 'version 6\nproduct Kaidomar\nvalues 2 0 0 1 1 0 0 1 0 2 2 1 2 1 0 0 4 0 1\n%sshuffle 0 0 0 0\nkeycount 1\nkey A 3 1\nlevel Demo.rnw\n' "$tables" > "$work/v6.txt"
for v in 1 2 3 4 6; do "$kdata" profile build "$work/v$v.txt" "$corpus/v$v.kmp"; done
