#pragma once
// Small checks the war-party files share.
#include "ai/AIWarParty.h"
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

// A kind's effectiveness for a mission: the row holds one value per mission in the order 2, 5,
// 4, 1, 0, 6, 9, 10, 7, 8, 11; mission 3 rates every kind 10.
inline int32_t MissionEffectiveness(int32_t kind, int32_t mission) {
    static const int kColumn[12] = {4, 3, 0, -1, 2, 1, 5, 8, 9, 6, 7, 10};
    if (mission == kMissionAssault) return 10;
    if (mission < 0 || mission > 11) return 0;
    const Data_UnitToWarPartyEffectiveness* pRow = gDatLoader.FindUnitToWarPartyEffectivenessRecord(kind);
    return pRow ? pRow->m_Weight[kColumn[mission]] : 0;
}

} // namespace warparty_internal
