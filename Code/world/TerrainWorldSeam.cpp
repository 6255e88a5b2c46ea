/*
 * Answers the world model's terrain queries from one level map's terrain. InstallLevelTerrain
 * stores the map in a static seam object and points gWorldSeams at it, or at a plain TerrainSeam
 * when there is no map. Terrain queries look the terrain up again through GetTerrain on every
 * call, so nothing is cached here, and a null result becomes zero or an empty view. Fog colour and
 * shade base are read from the map itself and need no terrain.
 */
#include "world/TerrainWorldSeam.h"

#include "world/LevelMap.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"

// A terrain without a vertex array counts as no terrain, which is why callers can index
// GetVertices() without a null check of their own.
Terrain* LevelTerrainSeam::GetTerrain() const {
    Terrain* pTerrain = m_pMap ? m_pMap->GetTerrain() : nullptr;
    return pTerrain && pTerrain->GetVertices() ? pTerrain : nullptr;
}

int32_t LevelTerrainSeam::GetVertexColumns() {
    const Terrain* pTerrain = GetTerrain();
    return pTerrain ? int32_t(pTerrain->GetVerticesX()) : 0;
}

int32_t LevelTerrainSeam::GetVertexRows() {
    const Terrain* pTerrain = GetTerrain();
    return pTerrain ? int32_t(pTerrain->GetVerticesY()) : 0;
}

float LevelTerrainSeam::GetWorldWidth() {
    const Terrain* pTerrain = GetTerrain();
    return pTerrain ? float(pTerrain->GetWorldWidth()) : 0.0f;
}

float LevelTerrainSeam::GetWorldHeight() {
    const Terrain* pTerrain = GetTerrain();
    return pTerrain ? float(pTerrain->GetWorldHeight()) : 0.0f;
}

float LevelTerrainSeam::GetHeight(float x, float y) {
    const Terrain* pTerrain = GetTerrain();
    return pTerrain ? pTerrain->GetHeight(x, y) : 0.0f;
}

float LevelTerrainSeam::GetVertexHeight(uint32_t vertex) {
    const Terrain* pTerrain = GetTerrain();
    // The index is unsigned, so this one comparison covers both ends of the grid.
    if (!pTerrain || vertex >= pTerrain->GetVerticesX() * pTerrain->GetVerticesY()) return 0.0f;
    return pTerrain->GetVertices()[vertex].m_Height;
}

int LevelTerrainSeam::IsCoverVertex(uint32_t vertex) {
    const Terrain* pTerrain = GetTerrain();
    return pTerrain ? pTerrain->TestVertexBit(vertex) : 0;
}

TerrainVertexView LevelTerrainSeam::GetVertexView() {
    const Terrain* pTerrain = GetTerrain();
    if (!pTerrain) return {};
    TerrainVertexView view;
    // Points at the height inside the first record; height i lies i * m_Stride bytes further on.
    // The view aliases the terrain's own array, so it must not outlive it.
    view.m_pHeights = reinterpret_cast<const uint8_t*>(&pTerrain->GetVertices()[0].m_Height);
    view.m_Stride = uint32_t(sizeof(TerrainVertex));
    view.m_VertexCount = pTerrain->GetVerticesX() * pTerrain->GetVerticesY();
    view.m_pCoverWords = pTerrain->GetVertexBits().GetWords();
    view.m_CoverCount = pTerrain->GetVertexBits().GetBitCount();
    return view;
}

void LevelTerrainSeam::SetVertexFogColour(uint32_t vertex, uint32_t argb) {
    if (Terrain* pTerrain = GetTerrain()) pTerrain->SetVertexFogColour(vertex, argb);
}

int LevelTerrainSeam::GetVisibleVertices(int first, uint32_t* pIndexes) {
    const Terrain* pTerrain = GetTerrain();
    // pIndexes needs room for nine entries, the most one call writes.
    return pTerrain && first >= 0 ? pTerrain->GetVisibleVertices(uint32_t(first), pIndexes) : 0;
}

void LevelTerrainSeam::GetLevelFogColour(float* pRgb) {
    // Only a missing map falls back to the base class; a map without terrain still gives its own
    // colour.
    if (!m_pMap) return TerrainSeam::GetLevelFogColour(pRgb);
    pRgb[0] = m_pMap->m_FogColor.r;
    pRgb[1] = m_pMap->m_FogColor.g;
    pRgb[2] = m_pMap->m_FogColor.b;
}

float LevelTerrainSeam::GetLevelFogShadeBase() {
    return m_pMap ? m_pMap->m_FogShadeBase : 0.0f;
}

int32_t LevelTerrainSeam::GetClimate() {
    const Terrain* pTerrain = GetTerrain();
    return pTerrain ? pTerrain->m_Climate : 0;
}

int LevelTerrainSeam::GetWaterRegionAt(float x, float y, int32_t& region) {
    const Terrain* pTerrain = GetTerrain();
    uint32_t id = 0;
    // On a miss the caller's region is left untouched.
    if (!pTerrain || !pTerrain->GetWaterRegionAt(x, y, &id)) return 0;
    region = int32_t(id);
    return 1;
}

// A region id counts once, where it first appears among the water levels; 0 is no region.
int32_t LevelTerrainSeam::GetWaterBodyCount() {
    // Body indexes run without gaps from 0, so the first index that yields 0 is the count.
    int32_t count = 0;
    while (GetWaterBodyId(count) != 0) ++count;
    return count;
}

int32_t LevelTerrainSeam::GetWaterBodyId(int32_t index) {
    const Terrain* pTerrain = GetTerrain();
    if (!pTerrain || index < 0) return 0;
    int32_t seen = 0;
    const auto* pHead = pTerrain->GetWaterLevels().GetHeadNode();
    for (const auto* n = pHead; n; n = n->m_pNext) {
        const uint32_t id = n->m_Data.m_RegionId;
        // Ids above 0x7FFFFFFF would turn negative in the int32_t result, so they are skipped like
        // 0.
        if (id == 0 || id > 0x7FFFFFFFu) continue;
        int first = 1;
        for (const auto* m = pHead; m != n; m = m->m_pNext)
            if (m->m_Data.m_RegionId == id) first = 0;
        // seen advances only on a first appearance. With ids 5, 0, 5, 9, index 0 gives 5, index 1
        // gives 9 and index 2 gives 0, so the count is 2.
        if (first && seen++ == index) return int32_t(id);
    }
    return 0;
}

void LevelTerrainSeam::SetCoverBit(uint32_t vertex) {
    if (Terrain* pTerrain = GetTerrain()) pTerrain->SetVertexBit(vertex);
}

void LevelTerrainSeam::ClearCoverBit(uint32_t vertex) {
    if (Terrain* pTerrain = GetTerrain()) pTerrain->ClearVertexBit(vertex);
}

void LevelTerrainSeam::RemoveCover(WorldObject* pStaticObject) {
    // Only static objects have footprints.
    Terrain* pTerrain = GetTerrain();
    // The kind test has to come before the downcast to StaticObject.
    if (pTerrain && pStaticObject && pStaticObject->GetKind() == kObjectKindStaticObject)
        pTerrain->MarkStaticObjectsInBox(static_cast<StaticObject*>(pStaticObject));
}

namespace kterrain_seam {
LevelTerrainSeam s_Seam;
TerrainSeam s_Empty;
} // namespace kterrain_seam

void InstallLevelTerrain(LevelMap* pMap) {
    // The map is held as a raw pointer, not owned. Installing null also clears it here, so a kept
    // pointer to this seam no longer reaches the old level.
    kterrain_seam::s_Seam.SetLevelMap(pMap);
    gWorldSeams.m_pTerrain = pMap ? static_cast<TerrainSeam*>(&kterrain_seam::s_Seam)
                                  : &kterrain_seam::s_Empty;
}
