#!/usr/bin/env bash
# Seeds for DrawnPassabilityFuzz: a few drawn grids with roadblocks open and closed.
# Usage: DrawnPassabilityFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
printf '....\n....\n' >"$corpus/open.txt"
printf '....##....\n....ab....\n....##....\n' >"$corpus/gates.txt"
printf 'zZ.b\nc.Bq\n' >"$corpus/letters.txt"
printf '..#.\r\n..A.\r\n..#.\r\n' >"$corpus/crlf.txt"
