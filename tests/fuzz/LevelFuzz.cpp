// Arbitrary bytes opened as a level file (the whole load, then the header alone, then the data
// tool's field-by-field read and the rebuild from what it read), as a texture set and as the
// roadblock part of a saved game applied to a loaded level; a level that loads is then asked
// what the game asks of it. Anything may fail; nothing may read or write out of
// bounds, allocate beyond the file, leak, or hang.
#include "FuzzScratchFile.h"
#include "formats/LevelReader.h"
#include "formats/LevelWriter.h"
#include "formats/SectorMapWriter.h"
#include "k_standard/K_File.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("levelfuzz");
    return s_Scratch;
}

// A small level whose walker category has a roadblock sector, for the saved-game part.
LevelMap& Fixture() {
    static LevelMap* s_pMap = [] {
        static const FuzzScratchFile s_Level("levelfuzzfixture");
        SectorMapSource sectors;
        sectors.width = 2;
        sectors.height = 1;
        sectors.rows = SectorRowsFromCells(2, 1, {0, 1});
        for (uint32_t i = 0; i < 2; ++i) {
            SectorMapSource::Sector s;
            s.id = s.area = i;
            s.firstColumn = i;
            s.endColumn = i + 1;
            s.endRow = 1;
            s.roadblockKey = i == 1 ? 5 : -1;
            SectorMapSource::Portal p;
            p.neighbour = 1 - i;
            s.portals = {p};
            sectors.sectors.push_back(s);
            SectorMapSource::Area a;
            a.id = i;
            a.roadblockKey = s.roadblockKey;
            a.neighbours = {1 - i};
            sectors.areas.push_back(a);
        }
        LevelSource source;
        source.hasTerrain = false;
        source.hasPathing = true;
        PathingEntrySource walker;
        walker.name = u"PATHING_CATEGORY_WALKER";
        walker.hasSectorMap = true;
        walker.sectorMapBlock = WriteSectorMapBlock(sectors);
        source.pathing = {walker};
        const std::vector<uint8_t> bytes = BuildLevelFile(source);
        s_Level.Write(bytes.data(), bytes.size());
        LevelMap* pMap = new LevelMap();
        if (!pMap->Load(s_Level.EnginePath())) std::abort();
        return pMap;
    }();
    return *s_pMap;
}

void Exercise(LevelMap& map) {
    volatile uint32_t sink = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        sink = sink + uint32_t(map.GetObjectName(i) != nullptr);
        sink = sink + uint32_t(map.GetSectorValue(i) > 0.0f);
        sink = sink + uint32_t(map.CountFlaggedSectorCells(i));
    }
    for (int32_t c = 0; c < 4; ++c) {
        if (PassabilityGrid* pGrid = map.GetPassabilityGrid(c))
            for (uint32_t y = 0; y <= pGrid->m_Height; ++y)
                for (uint32_t x = 0; x <= pGrid->m_Width; x += 7)
                    sink = sink + uint32_t(pGrid->IsPassable(x, y));
    }
    Terrain* pTerrain = map.GetTerrain();
    if (!pTerrain) return;
    pTerrain->ResizeVertexBits();
    const float w = float(pTerrain->GetWorldWidth()), h = float(pTerrain->GetWorldHeight());
    for (float y = -3.0f; y <= h + 3.0f; y += 3.7f)
        for (float x = -3.0f; x <= w + 3.0f; x += 3.7f) {
            float value;
            sink = sink + uint32_t(pTerrain->GetHeight(x, y) > 0.0f);
            sink = sink + uint32_t(pTerrain->IsWaterAt(x, y, 1));
            sink = sink + uint32_t(pTerrain->GetWaterDepthAt(x, y, &value));
            sink = sink + uint32_t(pTerrain->GetGroundType(x, y));
            sink = sink + pTerrain->GetShadeAt(x, y);
        }
    sink = sink + uint32_t(pTerrain->IntersectSegment(
                      K_Vector3(-5, -5, 100), K_Vector3(w + 5, h + 5, -100), nullptr, nullptr));
    sink = sink + pTerrain->ComputeChecksum();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const K_String& path = Scratch().EnginePath();
    LevelMap& fixture = Fixture();
    Scratch().Write(data, size);
    {
        LevelMap map;
        if (map.Load(path)) Exercise(map);
        map.ReadHeader(path);
        map.Clear();
    }
    {
        LevelSource source;
        if (ReadLevelSource(path, source)) {
            volatile size_t rebuilt = BuildLevelFile(source).size();
            (void)rebuilt;
        }
    }
    {
        Terrain terrain;
        K_File file;
        if (file.Open(path.GetWide())) terrain.ReadTextureSet(file);
    }
    {
        K_File file;
        if (file.Open(path.GetWide())) fixture.ReadRoadblockRegions(file);
        fixture.GetSectorMap(3)->SetRoadblockOpen(5, 1);
    }
    return 0;
}
