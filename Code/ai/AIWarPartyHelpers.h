#pragma once
// Small checks the war-party files share.
#include "database/DatLoader.h"
#include "k_standard/K_Vector.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"

namespace warparty_internal {

inline int IsLive(const Unit* p) {
    return p && !p->IsDeadOrDying();
}

inline float PartyDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline int SamePoint(const K_Vector3& a, const K_Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// A spell caster: its type's computer-player category is 1.
inline int IsCasterType(int32_t type) {
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    return pRow && pRow->m_AICategory == 1;
}

inline int IsRangedType(int32_t type) {
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    return pRow && pRow->m_FightsAtRange != 0;
}

inline int32_t ClanOfType(int32_t type) {
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    return pRow ? pRow->m_Clan : -1;
}

} // namespace warparty_internal
