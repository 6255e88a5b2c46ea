/*
 * Hands out one placement list at a time as freshly encoded bytes in a single buffer, so a list
 * returned earlier dies with the next request, release or map change. InstallLevelObjects points
 * the global seam at this object, or resets it when there is no map.
 */
#include "world/LevelObjectSeam.h"

#include "k_standard/K_Memory.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"

namespace klevel_objects {

LevelObjectSeam s_Seam;

} // namespace klevel_objects

LevelObjectSeam::~LevelObjectSeam() {
    FreeRecords();
}

void LevelObjectSeam::SetLevelMap(LevelMap* pMap) {
    FreeRecords();
    m_pMap = pMap;
}

void LevelObjectSeam::FreeRecords() {
    K_Free(m_pRecords);
    m_pRecords = nullptr;
}

const uint8_t* LevelObjectSeam::GetObjectPlacements(int list, uint32_t& count) {
    FreeRecords();
    count = 0;
    if (!m_pMap) return nullptr;
    switch (list) {
    case kPairedObjects:
        m_pRecords = m_pMap->m_PairedObjects.Encode(count);
        break;
    case kPlacedObjects:
        m_pRecords = m_pMap->m_Objects.Encode(count);
        break;
    case kForestAlerts:
        m_pRecords = m_pMap->m_ForestAlerts.Encode(count);
        break;
    default:
        break;
    }
    return m_pRecords;
}

void LevelObjectSeam::ReleaseObjectPlacements(int list) {
    FreeRecords();
    if (!m_pMap) return;
    if (list == kPairedObjects) m_pMap->ReleasePairedObjects();
    if (list == kPlacedObjects) m_pMap->ReleaseObjects();
    if (list == kForestAlerts) m_pMap->ReleaseForestAlerts();
}

void InstallLevelObjects(LevelMap* pMap) {
    // The map is set before the seam is published, and on null the held buffer is freed before the
    // seam is reset.
    klevel_objects::s_Seam.SetLevelMap(pMap);
    if (pMap)
        gObjectSeam = &klevel_objects::s_Seam;
    else
        ResetObjectSeam();
}
