#!/usr/bin/env bash
# Runs one libFuzzer target for a fixed time on its corpus. Seeds come from
# tests/fuzz/NAME.seeds.sh (given the corpus folder, the ci build folder and a scratch folder the
# target finds through KAIDOMAR_FUZZ_GAME, where the whole-game targets' seeds put a game folder)
# when it exists.
# Usage: fuzz-run.sh FUZZ_BINARY SECONDS CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
binary="$1"
seconds="$2"
corpus="$3"
cibuild="$4"
name=$(basename "$binary")
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -x "$binary" ]; then
    echo "fuzz target $binary is not built (scripts/test.sh builds the fuzz preset)" >&2
    exit 1
fi
rm -rf "$corpus"
mkdir -p "$corpus"
export KAIDOMAR_FUZZ_GAME="$(dirname "$corpus")/$name-game"
rm -rf "$KAIDOMAR_FUZZ_GAME"
seeds="$here/tests/fuzz/$name.seeds.sh"
[ -x "$seeds" ] && "$seeds" "$corpus" "$cibuild" "$KAIDOMAR_FUZZ_GAME"
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp"
artifacts="$(dirname "$corpus")/$name-artifacts/"
mkdir -p "$artifacts"
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus"
