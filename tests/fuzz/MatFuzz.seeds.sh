#!/usr/bin/env bash
# Seeds for MatFuzz: a material file of every version (1 to 6), with and without texture names,
# written by the material writer (which needs nothing but the standard library) through a
# throw-away program.
# Usage: MatFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v c++ >/dev/null; then
    echo "MatFuzz seeds: no C++ compiler; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/seeds.cpp" <<'CPP'
#include "formats/MatWriter.h"
#include <string>
int main(int, char** argv) {
    const std::string folder = argv[1];
    for (uint32_t version = 1; version <= 6; ++version) {
        for (int textured = 0; textured < 2; ++textured) {
            MatSource s;
            s.version = version;
            s.name = "seed" + std::to_string(version) + ".mat";
            s.specular = 0x80FFFFFF;
            s.power = 4.0f;
            s.minFilter = 1;
            s.addressing = 1;
            s.textureFactor = 0x80808080;
            if (textured) {
                s.flags = 1;
                s.texture = "missing.tga";
                s.stageMask = 0x09;
                s.stages[0].texture = "a.tga";
                s.stages[3].texture = "b.tga";
            }
            for (int i = 0; i < 8; ++i) s.stages[i].wordB = 32 + i * 4096;
            const std::string path =
                folder + "/v" + std::to_string(version) + (textured ? "-textured" : "") + ".mat";
            if (!MatWriter::WriteFile(path, MatWriter::Build(s))) return 1;
        }
    }
    return 0;
}
CPP
c++ -std=c++20 -I"$here/tools" "$work/seeds.cpp" "$here/tools/formats/MatWriter.cpp" -o "$work/seeds"
"$work/seeds" "$corpus"
