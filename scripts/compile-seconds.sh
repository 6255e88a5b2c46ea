#!/usr/bin/env bash
# Measures how long one compile of every source file takes under the `ci` preset's flags (no
# unity build, no compiler cache) and writes cmake/compile-seconds.txt, which sizes the unity
# batches. It counts processor seconds (user + system), which a busy machine changes far less
# than wall time. Run it again when files have grown or moved; files it has not measured are
# estimated from their size meanwhile.
# Usage: scripts/compile-seconds.sh [JOBS]
set -euo pipefail

# As the compiler launcher: run the compile, then append "source seconds" to the log.
if [ "${1:-}" = "--compile" ]; then
    shift
    source_file=""
    previous=""
    for argument in "$@"; do
        [ "$previous" = "-c" ] && source_file="$argument"
        previous="$argument"
    done
    status=0
    "$@" || status=$?
    # `times` into a file: in a pipe it would run in a subshell, which has no children.
    times > "$KAIDOMAR_COMPILE_SECONDS_LOG.$$"
    awk -v file="$source_file" 'NR == 2 {
        total = 0
        for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
        printf "%s %.1f\n", file, total
    }' "$KAIDOMAR_COMPILE_SECONDS_LOG.$$" >> "$KAIDOMAR_COMPILE_SECONDS_LOG"
    rm -f "$KAIDOMAR_COMPILE_SECONDS_LOG.$$"
    exit $status
fi

cd "$(dirname "$0")/.."
root="$PWD"
jobs="${1:-$(nproc)}"
build="$root/build/compile-seconds"
log="$build/seconds.log"
rm -rf "$build"
mkdir -p "$build"
cmake --preset ci -B "$build" -DCMAKE_UNITY_BUILD=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$root/scripts/compile-seconds.sh;--compile" \
    -DCMAKE_C_COMPILER_LAUNCHER="$root/scripts/compile-seconds.sh;--compile" >/dev/null
# Every file that compiles is measured; one that does not compile on its own (a missing include
# that a unity batch hides) is named by ninja and estimated meanwhile.
KAIDOMAR_COMPILE_SECONDS_LOG="$log" CCACHE_DISABLE=1 ninja -C "$build" -k 0 -j "$jobs" ||
    echo "compile-seconds.sh: some files did not compile on their own (see above)" >&2

{
    echo "# Processor seconds of one compile of each file under the \`ci\` preset (no unity build),"
    echo "# written by scripts/compile-seconds.sh; cmake/Kaidomar.cmake sizes the unity batches by them."
    sed "s|^$root/||" "$log" | sort
} > cmake/compile-seconds.txt
echo "wrote cmake/compile-seconds.txt ($(wc -l < "$log") files)"
