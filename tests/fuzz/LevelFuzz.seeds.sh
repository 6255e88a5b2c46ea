#!/usr/bin/env bash
# Seeds for LevelFuzz: level files of every layout from 0.49 to 0.70 (stored and imploded
# vertex blocks, odd sizes, water, pathing with sector maps and grids, camera paths absent), a
# texture set and a roadblock part, written by the level writer through a throw-away program,
# and the demo level built from its source.
# Usage: LevelFuzz.seeds.sh CORPUS_DIR CI_BUILD_DIR
set -euo pipefail
corpus="$1"
here="$(cd "$(dirname "$0")/../.." && pwd)"
if ! command -v c++ >/dev/null; then
    echo "LevelFuzz seeds: no C++ compiler; fuzzing from an empty corpus" >&2
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/seeds.cpp" <<'CPP'
#include "formats/LevelWriter.h"
#include "formats/SectorMapWriter.h"
#include <cstdio>
#include <string>
static void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
int main(int, char** argv) {
    const std::string folder = argv[1];
    const float versions[] = {0.49f, 0.50f, 0.53f, 0.54f, 0.56f, 0.57f, 0.58f, 0.59f, 0.61f,
                              0.62f, 0.63f, 0.64f, 0.65f, 0.66f, 0.67f, 0.69f, 0.70f};
    int n = 0;
    for (float version : versions)
        for (int implode = 0; implode < 2; ++implode) {
            LevelSource s;
            s.version = version;
            s.name = u"seed";
            s.terrain.verticesX = 4 + implode;
            s.terrain.verticesY = 3;
            s.terrain.implode = implode;
            s.terrain.hasWaterLevels = true;
            s.terrain.waterLevels = {{1, 0.5f}};
            s.terrain.tileNames = {u"a00.tga"};
            for (uint32_t i = 0; i < s.terrain.verticesX * 3; ++i) {
                TerrainVertexSource v;
                v.height = float(i % 3);
                v.waterRegion = i % 3 == 0;
                v.flags |= i % 3 == 0 ? 1 : 0;
                v.tileNameIndex = 0;
                s.terrain.vertices.push_back(v);
            }
            s.names = {u"one", u"two"};
            s.units.present = true;
            s.units.records.resize(2);
            s.startPositions.present = true;
            s.startPositions.records.resize(1);
            s.hasPathing = true;
            PathingEntrySource e;
            e.name = u"PATHING_CATEGORY_WALKER";
            e.hasBits = true;
            e.bits = {true, false};
            e.hasGrid = true;
            e.gridWidth = 2;
            e.gridHeight = 1;
            e.gridCells = {true, true};
            SectorMapSource m;
            m.width = 2;
            m.height = 1;
            m.rows = SectorRowsFromCells(2, 1, {0, 0});
            SectorMapSource::Sector sector;
            sector.endColumn = 2;
            sector.endRow = 1;
            m.sectors = {sector};
            SectorMapSource::Area area;
            m.areas = {area};
            e.hasSectorMap = true;
            e.sectorMapBlock = WriteSectorMapBlock(m);
            s.pathing = {e};
            s.hasSectorValues = true;
            s.sectorValues = {1.0f};
            s.oldPairsPresent = true;
            s.oldPairCount = 2;
            s.oldPairs = {{1.0f, 2.0f}, {3.0f, 4.0f}};
            s.oldGrids = {{2, 1, {true, false}}};
            s.oldSectorMapsPresent = true;
            s.oldSectorMaps = {e.sectorMapBlock};
            s.oldBitArraysPresent = true;
            s.oldBitArrays = {{true}, {false, true}};
            s.lights.present = true;
            s.lights.records.resize(1);
            // The thumbnail is most of the file; keep the seeds small where it does not matter.
            Save(folder + "/level" + std::to_string(n++), BuildLevelFile(s));
        }
    TextureSetSource set;
    set.entries.resize(2);
    set.entries[1].textureIndex = 3;
    set.entries[1].groundType = 6;
    Save(folder + "/textureset", BuildTextureSet(set));
    Save(folder + "/roadblocks", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    return 0;
}
CPP
c++ -std=c++20 -I"$here/tools" -I"$here/Code" -I"$here/COMMON" "$work/seeds.cpp" \
    "$here/tools/formats/LevelWriter.cpp" "$here/tools/formats/SectorMapWriter.cpp" \
    "$here/tools/formats/DclImplode.cpp" "$here/Code/world/LevelRecords.cpp" \
    "$here/COMMON/k_standard/K_Crc32.cpp" "$here/COMMON/k_standard/K_Decompress.cpp" -o "$work/seeds"
"$work/seeds" "$corpus"
# The demo level, when the build's data tool is there to make it from its source.
if [ -n "${2:-}" ] && [ -x "$2/tools/kdata/kdata" ]; then
    "$2/tools/kdata/kdata" level build "$here/content/demo/levels/Demo" "$corpus/demo" || true
fi
