/*
 * Brings a unit up to date with the techniques its owner has learned, walking the id blocks of the
 * unit type's clan. Each newly applying technique is marked in the unit's own bit set and its
 * health effect applied at once; sight is refreshed at the end.
 */
#include "units/Unit.h"

#include "k_standard/K_Fixed.h"
#include "units/UnitSeams.h"
#include "units/UnitTechniques.h"
#include "world/GameGlobals.h"

namespace unit_techniques_internal {
constexpr int32_t kHealthEffect = 13;
} // namespace unit_techniques_internal

void Unit::ApplyLearnedTechniques(int32_t player) {
    using namespace unit_techniques_internal;
    const Data_Units* pRow = GetTypeRecord();
    if (!pRow) return;
    const int32_t playerClan = gUnitSeams.m_pPlayers->GetPlayerClan(player);
    int32_t first[2], last[2];
    // Clan 0, for example, yields ids 0 to 24 and 70 to 72; a clan without blocks yields 0 and the
    // loop is skipped.
    const int blocks = unit_techniques::ClanTechniqueBlocks(pRow->m_Clan, first, last);
    for (int b = 0; b < blocks; ++b)
        for (int32_t t = first[b]; t <= last[b]; ++t) {
            // Skipping techniques already held keeps a repeated call from scaling health twice.
            if (uint32_t(t) >= m_Techniques.GetBitCount() || m_Techniques.Test(uint32_t(t))) continue;
            if (!gUnitSeams.m_pPlayers->HasTechnique(player, t)) continue;
            const Data_Techniques* p = gDatLoader.FindTechniquesRecord(t);
            if (!p) continue;
            int applies = p->m_Clan != -1 && p->m_Clan == playerClan;
            for (int32_t type : p->m_UnitType) applies |= type == m_Type;
            // A clan-wide technique never reaches horses.
            if (p->m_Clan != -1 && IsHorseType(m_Type)) applies = 0;
            if (!applies) continue;
            m_Techniques.Set(uint32_t(t));
            const int32_t kinds[4] = {p->m_EffectKind1, p->m_EffectKind2, p->m_EffectKind3, p->m_EffectKind4};
            const float values[4] = {p->m_EffectValue1, p->m_EffectValue2, p->m_EffectValue3, p->m_EffectValue4};
            int32_t slot = -1;
            for (int32_t k = 0; k < 4; ++k)
                if (kinds[k] == kHealthEffect) slot = k;
            // Scales current health, so 1.25 turns 100 into 125. With several health slots only
            // the last counts.
            if (slot >= 0) m_Health = FixedMul(m_Health, FloatToFixed(values[slot]));
        }
    m_AnimationStarted = 1;
    SetSightRadius(float(GetSightRange(this)));
}

