#!/usr/bin/env bash
# Seeds for LevelCatalogueFuzz: the demo level as the one file of an input (expansion off and
# on), two copies of it under names that sort apart, and a header cut short.
# Usage: LevelCatalogueFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '\x00\x00\x05Short' >"$corpus/empty-level"
if [ -n "${2:-}" ] && [ -x "$2/tools/kdata/kdata" ]; then
    "$2/tools/kdata/kdata" level build "$here/content/demo/levels/Demo" "$work/demo" >/dev/null
    # One file: flags, count 0 (one file), name byte (length 4, extension .rnw), name, level.
    { printf '\x00\x00\x04Demo'; cat "$work/demo"; } >"$corpus/demo"
    { printf '\x03\x00\x14Demo'; cat "$work/demo"; } >"$corpus/demo-kme"
    size=$(stat -c %s "$work/demo")
    if [ "$size" -lt 65536 ]; then
        lo=$(printf '\\x%02x' $((size & 255)))
        hi=$(printf '\\x%02x' $((size >> 8)))
        { printf "\\x04\\x01\\x02Bb$lo$hi"; cat "$work/demo"; printf '\x02Aa'; cat "$work/demo"; } >"$corpus/two"
    fi
    head -c 60 "$work/demo" | { printf '\x00\x00\x03Cut'; cat; } >"$corpus/cut"
fi
