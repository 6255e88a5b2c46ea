/*
 * Serves the static objects from a loaded map: placement lists as encoded bytes in one reused
 * buffer, names from the map's table, and reports of named objects to an optional sink. It also
 * passes on which pathing cells may open when a static object goes. InstallLevelStatics puts the
 * seam into gWorldSeams and remembers the one it replaced, so that uninstalling can put it back.
 */
#include "world/LevelStaticSeam.h"

#include "k_standard/K_Memory.h"
#include "k_standard/K_String.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"
#include "world/PathingCategories.h"
#include "world/SectorMap.h"
#include "world/StaticObject.h"
#include "world/WorldObject.h"

#include <cmath>
#include <vector>

namespace klevel_statics {

LevelStaticSeam s_Seam;
LevelSeam* s_pPrevious = nullptr;
void (*s_NamedObjectSink)(const K_String& name, uint32_t handle) = nullptr;

} // namespace klevel_statics

LevelStaticSeam::~LevelStaticSeam() {
    FreeRecords();
}

void LevelStaticSeam::SetLevelMap(LevelMap* pMap) {
    FreeRecords();
    m_pMap = pMap;
}

void LevelStaticSeam::FreeRecords() {
    K_Free(m_pRecords);
    m_pRecords = nullptr;
}

// The buffer stays owned by this object, so a caller must finish walking one list before asking
// for another. Without a map, or for an unknown list, the count is 0 and the result null.
const uint8_t* LevelStaticSeam::GetStaticPlacements(int list, uint32_t& count) {
    FreeRecords();
    count = 0;
    if (!m_pMap) return nullptr;
    switch (list) {
    case kPlacedStaticObjects:
        m_pRecords = m_pMap->m_StaticObjects.Encode(count);
        break;
    case kUnscaledStaticObjects:
        m_pRecords = m_pMap->m_StaticObjects2.Encode(count);
        break;
    case kWaterSources:
        m_pRecords = m_pMap->m_Markers70.Encode(count);
        break;
    case kSpawnPoints:
        m_pRecords = m_pMap->m_SpawnPoints.Encode(count);
        break;
    case kType61Objects:
        m_pRecords = m_pMap->m_Markers61.Encode(count);
        break;
    default:
        break;
    }
    return m_pRecords;
}

void LevelStaticSeam::ReleaseStaticPlacements(int list) {
    FreeRecords();
    if (!m_pMap) return;
    switch (list) {
    case kPlacedStaticObjects:
        m_pMap->ReleaseStaticObjects();
        break;
    case kUnscaledStaticObjects:
        m_pMap->ReleaseStaticObjects2();
        break;
    case kWaterSources:
        m_pMap->ReleaseMarkers70();
        break;
    case kSpawnPoints:
        m_pMap->ReleaseSpawnPoints();
        break;
    case kType61Objects:
        m_pMap->ReleaseMarkers61();
        break;
    default:
        break;
    }
}

void LevelStaticSeam::GetObjectName(int32_t index, K_String& name) {
    // A negative index, a missing map or a name the table lacks gives a default K_String, so the
    // caller's old text never stays behind.
    const K_String* pName = m_pMap && index >= 0 ? m_pMap->GetObjectName(uint32_t(index)) : nullptr;
    name = pName ? *pName : K_String();
}

void LevelStaticSeam::AddNamedObject(const K_String& name, WorldObject* pObject) {
    if (klevel_statics::s_NamedObjectSink && pObject)
        klevel_statics::s_NamedObjectSink(name, pObject->GetHandle());
}

void LevelStaticSeam::OpenCellsLeftBy(WorldObject* pStaticObject) {
    if (!m_pMap || !pStaticObject) return;
    const K_Vector3 at = pStaticObject->m_Position;
    // Standing objects far off cannot keep a cell within the reach.
    constexpr float kNear = 4.0f * float(kOpenReachCells + 2);
    // Collects the other static objects that still block, within a square of half side kNear. The
    // object itself and remains are left out, so they cannot hold its cells closed.
    std::vector<K_Vector2> standing;
    K_List<StaticObject*>::Node* pCursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(pCursor); p;
         p = gStaticObjectManager.NextObject(pCursor))
        if (p != pStaticObject && p->m_Type != kStaticTypeRemains && p->BlocksMovement() &&
            std::fabs(p->m_Position.x - at.x) < kNear && std::fabs(p->m_Position.y - at.y) < kNear)
            standing.push_back(K_Vector2(p->m_Position.x, p->m_Position.y));
    for (uint32_t c = 0; c < kPathingCategoryCount; ++c) {
        SectorMap* pSectors = m_pMap->GetSectorMap(int32_t(c));
        const PassabilityGrid* pGrid = m_pMap->GetPassabilityGrid(int32_t(c));
        // A category that lacks its sectors or its grid is skipped.
        if (pSectors && pGrid)
            ::OpenCellsLeftBy(*pSectors, *pGrid, at.x, at.y, standing.data(),
                              uint32_t(standing.size()));
    }
}

void SetLevelNamedObjectSink(void (*sink)(const K_String& name, uint32_t handle)) {
    klevel_statics::s_NamedObjectSink = sink;
}

void InstallLevelStatics(LevelMap* pMap) {
    using namespace klevel_statics;
    s_Seam.SetLevelMap(pMap);
    if (pMap) {
        // Saved only when another seam is in place; otherwise a second install in a row would
        // record this seam as its own predecessor.
        if (gWorldSeams.m_pLevel != &s_Seam) s_pPrevious = gWorldSeams.m_pLevel;
        gWorldSeams.m_pLevel = &s_Seam;
    } else if (gWorldSeams.m_pLevel == &s_Seam && s_pPrevious) {
        gWorldSeams.m_pLevel = s_pPrevious;
    }
}
