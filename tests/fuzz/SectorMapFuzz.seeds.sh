#!/usr/bin/env bash
# Seeds for SectorMapFuzz: small sector-map blocks in both layouts, written by the sector-map
# writer (which needs nothing but the standard library) through a throw-away program.
# Usage: SectorMapFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v c++ >/dev/null; then
    echo "SectorMapFuzz seeds: no C++ compiler; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/seeds.cpp" <<'CPP'
#include "formats/SectorMapWriter.h"
#include <cstdio>
#include <string>
int main(int, char** argv) {
    const std::string folder = argv[1];
    for (int variant = 0; variant < 4; ++variant) {
        SectorMapSource src;
        src.newLayout = variant < 2;
        src.firstWord = variant == 3 ? 500001 : 0;
        src.width = 4;
        src.height = 2;
        src.rows = SectorRowsFromCells(4, 2, {0, 0, 1, 1, 0, 0xFFFF, 1, 2});
        for (unsigned i = 0; i < 3; ++i) {
            SectorMapSource::Sector s;
            s.version = src.newLayout ? 101 : (i == 0 ? 101 : i == 1 ? -2 : 0);
            s.id = i;
            s.area = i;
            s.endColumn = 4;
            s.endRow = 2;
            s.roadblockKey = i == 1 ? 3 : -1;
            SectorMapSource::Portal p;
            p.neighbour = (i + 1) % 3;
            p.values = {7};
            p.x0 = 4;
            p.x1 = 4;
            p.y1 = 2;
            s.portals.push_back(p);
            src.sectors.push_back(s);
            if (src.newLayout) {
                SectorMapSource::Area a;
                a.id = i;
                a.roadblockKey = s.roadblockKey;
                a.neighbours = {(i + 1) % 3};
                src.areas.push_back(a);
            }
        }
        if (variant == 1) {
            src.storeMatrices = true;
            src.liveMatrix.assign(9, true);
            src.staticMatrix.assign(9, true);
        }
        const auto bytes = WriteSectorMapBlock(src);
        FILE* f = std::fopen((folder + "/seed" + std::to_string(variant)).c_str(), "wb");
        if (!f) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return 0;
}
CPP
c++ -std=c++20 -I"$here/tools" "$work/seeds.cpp" "$here/tools/formats/SectorMapWriter.cpp" \
    -o "$work/seeds"
"$work/seeds" "$corpus"
