#!/usr/bin/env bash
# Seeds for KeyMapFuzz: the demo's default key file as build-demo.sh builds it, a short one, and
# a profile-like block with bytes after it.
# Usage: KeyMapFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "KeyMapFuzz seeds: $kdata is not built; fuzzing from an empty corpus" >&2
    exit 0
fi
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$kdata" key build "$here/content/demo/keys/Korvath Keys.key.txt" "$corpus/demo.key"
printf 'count 2\nkey A 3 1\nkey ESCAPE 0 0\n' > "$work/short.txt"
"$kdata" key build "$work/short.txt" "$corpus/short.key"
printf 'count 1\nkey F1 48 1\ntrailing 0102030405\n' > "$work/profile.txt"
"$kdata" key build "$work/profile.txt" "$corpus/profile.key"
