#!/usr/bin/env bash
# Seeds for KdataSourceFuzz: the demo's screen layout and UI image sources, and each of the
# demo's data tables as the source of its own place, each behind its selector bytes.
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
interface="$here/content/demo/archives/interface/Interface"
n=0
for source in "$interface"/*.ksr.src; do
    { printf '\x00\x00'; cat "$source"; } >"$corpus/layout-$(basename "$source" .ksr.src)"
done
for source in "$interface"/*.kui.src; do
    { printf '\x01\x00'; cat "$source"; } >"$corpus/uiimage-$(basename "$source" .kui.src)"
done
for source in $(ls "$here/content/demo/data"/*.tsv | sort); do
    # The fuzz target reads the tables in directory order, as the data tool does.
    printf -v pick '\\x%02x' $((n % 256))
    { printf "\x02$pick"; cat "$source"; } >"$corpus/table-$(basename "$source" .tsv)"
    n=$((n + 1))
done
# Materials, UV animations, images and particle systems: the demo's sources of each.
for pair in "mat.txt:\x03" "uva.src:\x04" "tga.src:\x05" "particle.src:\x06"; do
    kind="${pair%%:*}"
    # Eight of each (counted here: a pipe cut short by head would fail the script).
    taken=0
    while IFS= read -r -d '' source && [ "$taken" -lt 8 ]; do
        { printf "${pair#*:}\x00"; cat "$source"; } >"$corpus/${kind%%.*}-$(basename "$source" ".$kind")"
        taken=$((taken + 1))
    done < <(find "$here/content/demo" -name "*.$kind" -print0 | sort -z)
done
