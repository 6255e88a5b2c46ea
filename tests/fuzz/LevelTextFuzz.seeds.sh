#!/usr/bin/env bash
# Seeds for LevelTextFuzz: the demo level's source (its level.txt, then "--" and its heights),
# and a small source with a derived grid (blocked under a static object) and sector map.
# Usage: LevelTextFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
demo="$here/content/demo/levels/Demo"
{ cat "$demo/level.txt"; printf -- '--\n'; cat "$demo/terrain-heights.txt"; } >"$corpus/demo"
printf 'version 0.70\nvertices 3 3\narray staticObjects\nstaticObject type=0 name=0 pos=1,1,0\ncategory PATHING_CATEGORY_WALKER\ngrid derive 0.8 land statics 0 0.5\nsectors derive\ncategory PATHING_CATEGORY_AI\ngrid grid.txt 3 3\n--\n0 0 1\n2 0 0\n0 0 0\n' >"$corpus/small"
