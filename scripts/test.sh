#!/usr/bin/env bash
# The test command: installs what is missing, builds the sanitizer preset (g++), the fuzz
# targets (clang) and the release build the run command uses (its -O3 warnings differ), then runs
# every test, the brief fuzz runs among them. It prints how long the
# builds took; CTest's last lines give the test time and the summary.
# Outside fixtures (an OpenGL 3.3 context, ImageMagick) are required here: a test that would skip
# for want of one fails instead and names what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export KAIDOMAR_REQUIRE_FIXTURES=1
start=$(date +%s)
cmake --preset ci >/dev/null
cmake --build --preset ci
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
cmake --preset release >/dev/null
cmake --build --preset release
echo "Build took $(( $(date +%s) - start )) s"
ctest --preset ci
