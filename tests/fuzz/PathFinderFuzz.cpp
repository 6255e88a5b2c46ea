// Arbitrary bytes read as a pathing sector-map block (the loader keeps counts and indexes in
// range; portal links, portal rectangles, sector bounds and centres stay arbitrary), then paths
// planned across it with a passability grid of the map's size, of a smaller size and empty,
// with roadblocks open and closed. Anything may fail; nothing may read or write out of bounds,
// hang, or keep a path or waypoint taken.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "world/BitGrid.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/SectorMap.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("pathfinderfuzz");
    return s_Scratch;
}

void CheckPools() {
    if (GetFreePathCount() != kPathPoolSize || GetFreeWaypointCount() != kPathWaypointPoolSize)
        std::abort();
}

void PlanAcross(SectorMap& map, const BitGrid& grid, uint32_t salt) {
    const float width = float(map.GetWidth()) * 2.0f;
    const float height = float(map.GetHeight()) * 2.0f;
    SectorPathFinder finder(&map, &grid, width, height);
    volatile float sink = 0.0f;
    constexpr int kSteps = 5;
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
            // Points from just outside the map to just past its far edges, some on cell borders.
            const float sx = -1.0f + (width + 2.0f) * float(i) / kSteps;
            const float sy = -1.0f + (height + 2.0f) * float((i + salt) % (kSteps + 1)) / kSteps;
            const float gx = width - (width + 2.0f) * float(j) / kSteps + 0.5f;
            const float gy = float(2 * ((j * 7 + salt) % (map.GetHeight() + 1)));
            const K_Vector3 s(sx, sy, 0), g(gx, gy, 0);
            Path* pPath = Path::Create(s, g, &finder, int((i + j + salt) & 1));
            if (pPath) {
                for (PathWaypoint* w = pPath->FirstWaypoint(); w; w = w->GetNext())
                    sink = sink + w->m_Position.x + w->m_LegDirection.y;
                sink = sink + pPath->GetLength(s);
                Path::Release(pPath);
            }
            sink = sink + finder.GetPathLength(g, s);
            K_Vector3 out;
            sink = sink + float(finder.FindPassableNeighbour(s, &out));
            CheckPools();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    SectorMap map;
    if (!map.Load(file)) return 0;
    // The pools live for the whole run, as for a whole game; every plan must give back all it took.
    static const int s_PoolsLive = InitPathPool(512.0f, 512.0f);
    if (!s_PoolsLive) std::abort();
    const uint32_t salt = size ? data[size - 1] : 0;
    BitGrid grid;
    for (int pass = 0; pass < 3; ++pass) {
        // The grid as wide as the map with a pattern from the input, then narrower, then empty.
        grid.Reset();
        if (pass < 2) {
            grid.m_Width = int32_t(map.GetWidth() >> pass);
            grid.m_Height = int32_t(map.GetHeight());
            grid.m_Bits.Resize(uint32_t(grid.m_Width * grid.m_Height) + 1);
            for (uint32_t bit = 0; bit < uint32_t(grid.m_Width * grid.m_Height); ++bit)
                if ((bit * 2654435761u + salt) % 7 != 0) grid.m_Bits.Set(bit);
        }
        PlanAcross(map, grid, salt + uint32_t(pass));
        for (uint32_t s = 0; s < map.GetSectorCount(); ++s)
            map.SetRoadblockOpen(map.GetSector(s)->m_RoadblockKey, int((s + salt + pass) & 1));
    }
    return 0;
}
