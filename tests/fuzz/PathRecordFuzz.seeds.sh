#!/usr/bin/env bash
# Seeds for PathRecordFuzz: a paths part followed by a pathing-groups part, built by kdata from
# text, and each part alone.
# Usage: PathRecordFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
kdata="$2/tools/kdata/kdata"
if [ ! -x "$kdata" ]; then
    echo "PathRecordFuzz seeds: no kdata in $2; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/paths.txt" <<'TEXT'
FirstMarker 0
Path 5
Waypoint 0 0 0 0 0 1 0 0 10 20 0
Waypoint 0.5 0.5 0 1 7 0 1 0 10 30 0
Path 1999
Path 0
Waypoint 1 2 3 4 5 6 7 8 9 10 11
TEXT
cat >"$work/groups.txt" <<'TEXT'
FirstMarker 1
Group 499 1.5 10 20 0
Member 0x4001
Member 2
Group 0 0x7F7FFFFF 0 0 0
TEXT
"$kdata" path build paths "$work/paths.txt" "$work/paths.bin"
"$kdata" path build groups "$work/groups.txt" "$work/groups.bin"
cat "$work/paths.bin" "$work/groups.bin" >"$corpus/both.bin"
cp "$work/paths.bin" "$corpus/paths.bin"
sed 's/FirstMarker 1/FirstMarker 0/' "$work/groups.txt" >"$work/groups0.txt"
"$kdata" path build groups "$work/groups0.txt" "$corpus/groups.bin"
