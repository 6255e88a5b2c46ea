#pragma once
// The learned techniques that act on a unit: a clan's blocks of technique ids, and a walk over
// the effect pairs of the techniques the unit has learned in them. Shared by the turn update and
// the type queries.
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace unit_techniques {

// The clan's block, then its block among the later techniques; 0 blocks for a clan without
// techniques.
int ClanTechniqueBlocks(int32_t clan, int32_t (&first)[2], int32_t (&last)[2]);

// Calls visit(technique row, kind, value) for every effect pair of every learned technique of
// the clan's blocks, in id order.
template <class Visit> void ForEachLearnedPair(const Unit& unit, int32_t clan, Visit visit) {
    int32_t first[2], last[2];
    const int blocks = ClanTechniqueBlocks(clan, first, last);
    for (int b = 0; b < blocks; ++b)
        for (int32_t t = first[b]; t <= last[b]; ++t) {
            if (uint32_t(t) >= unit.m_Techniques.GetBitCount() || !unit.m_Techniques.Test(uint32_t(t)))
                continue;
            const Data_Techniques* p = gDatLoader.FindTechniquesRecord(t);
            if (!p) continue;
            const int32_t kinds[4] = {p->m_EffectKind1, p->m_EffectKind2, p->m_EffectKind3,
                                      p->m_EffectKind4};
            const float values[4] = {p->m_EffectValue1, p->m_EffectValue2, p->m_EffectValue3,
                                     p->m_EffectValue4};
            for (int k = 0; k < 4; ++k) visit(*p, kinds[k], values[k]);
        }
}

} // namespace unit_techniques
