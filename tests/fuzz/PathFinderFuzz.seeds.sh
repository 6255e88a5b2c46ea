#!/usr/bin/env bash
# Seeds for PathFinderFuzz: the sector-map fuzzer's small maps, which plan through portals.
# Usage: PathFinderFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
exec "$(dirname "$0")/SectorMapFuzz.seeds.sh" "$@"
