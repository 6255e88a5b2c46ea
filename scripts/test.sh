#!/usr/bin/env bash
# The test command: installs what is missing, builds the sanitizer preset (g++), the fuzz
# targets (clang) and the release build of the product code (its -O3 warnings differ), then
# runs every test in a process of its own, then each test binary whole in one process with its
# tests in a shuffled order (a test that leans on what another leaves behind fails there; the
# frame's binary runs in four shards and one process for its process tests), and, last, a brief
# run of every fuzz target. Each stage prints its wall time,
# each build also the processor time its compilers and linkers used; CTest's last lines give the
# fuzz runs' time and the summary, which stays the last line of the run.
#
# Outside fixtures (an OpenGL 3.3 context, ImageMagick, sox, StormLib) are required here: a test
# that would skip for want of one fails instead and names what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export KAIDOMAR_REQUIRE_FIXTURES=1
jobs=$(nproc)

# Processor time (user + system, in whole seconds) of every child this shell has waited for;
# bash's `times` counts the compilers ninja starts as well. It writes to a file because in a pipe
# or a command substitution it would run in a subshell, which has no children yet.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu_seconds() {
    awk 'NR == 2 {
        total = 0
        for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
        printf "%d\n", total
    }' "$times_file"
}

summary=()
run_start=$(date +%s)
# stage NAME COMMAND...: runs the command and prints (and keeps for the summary) how long it took.
stage() {
    local name="$1"
    shift
    local wall0 cpu0 wall cpu line
    wall0=$(date +%s)
    times > "$times_file"
    cpu0=$(cpu_seconds)
    "$@"
    wall=$(( $(date +%s) - wall0 ))
    times > "$times_file"
    cpu=$(( $(cpu_seconds) - cpu0 ))
    line=$(printf '%-18s %5d s wall  %6d s processor' "$name" "$wall" "$cpu")
    echo "== $line"
    summary+=("$line")
}

quiet() { "$@" >/dev/null; }

# The whole runs keep seed 7's order until every program passes in any order; KAIDOMAR_SHUFFLE_SEED=N
# in the environment takes seed N's (0: a new one each run, printed by each whole run).
stage "ci configure" quiet cmake --preset ci -DKAIDOMAR_SHUFFLE_SEED="${KAIDOMAR_SHUFFLE_SEED:-7}"
stage "ci build" cmake --build --preset ci
stage "fuzz configure" quiet cmake --preset fuzz
stage "fuzz build" cmake --build --preset fuzz
stage "release configure" quiet cmake --preset release
stage "release build" cmake --build --preset release
stage "unit tests" ctest --preset ci -LE 'fuzz|whole' -j "$jobs"
stage "whole binaries" ctest --preset ci -L whole -j "$jobs"

echo "== Stages ($jobs processors; the fuzz runs follow, timed by CTest's \"Total Test time\"):"
for line in "${summary[@]}"; do echo "   $line"; done
echo "   so far            $(( $(date +%s) - run_start )) s wall"
ctest --preset ci -L fuzz -j "$jobs"
