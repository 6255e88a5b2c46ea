// Arbitrary bytes read as a pathing sector-map block, then every query the path finder and the
// orders make: point lookups over the whole map and past its edges, areas, both matrices, the
// portal points of every sector, and roadblock changes. Anything may fail; nothing may read or
// write out of bounds, leak, or hang.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "world/SectorMap.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("sectormapfuzz");
    return s_Scratch;
}

void Exercise(SectorMap& map) {
    volatile uint32_t sink = 0;
    const float width = float(map.GetWidth()) * 2.0f;
    const float height = float(map.GetHeight()) * 2.0f;
    for (float y = -2.0f; y <= height + 2.0f; y += 1.0f)
        for (float x = -2.0f; x <= width + 2.0f; x += 1.0f) {
            const uint32_t sector = map.FindSector(x, y);
            if (sector != kNoSector && sector >= map.GetSectorCount()) std::abort();
            const uint32_t area = map.GetArea(sector);
            sink = sink + area + uint32_t(map.AreasConnected(area, 0)) +
                   uint32_t(map.AreasConnectedStatic(0, area));
        }
    for (uint32_t s = 0; s < map.GetSectorCount(); ++s) {
        const PathSector* pSector = map.GetSector(s);
        for (uint32_t k = 0; k <= pSector->m_PortalCount; ++k) {
            const K_Vector2 c = pSector->PortalCentre(k);
            const K_Vector2 p = pSector->ClipToPortal(k, K_Vector2(0, 0), K_Vector2(width, height));
            sink = sink + uint32_t(c.x == p.x);
        }
        uint32_t portal;
        sink = sink + uint32_t(pSector->FindPortal(s, &portal));
        map.SetRoadblockOpen(pSector->m_RoadblockKey, int(s & 1));
    }
    sink = sink + uint32_t(map.CanReach(K_Vector3(1, 1, 0), K_Vector3(width - 1, height - 1, 0)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    SectorMap map;
    if (!map.Load(file)) {
        if (map.GetSectorCount() || map.GetAreaCount() || map.FindSector(1, 1) != kNoSector)
            std::abort();
        return 0;
    }
    Exercise(map);
    return 0;
}
