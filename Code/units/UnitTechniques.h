#pragma once
// The learned techniques that act on a unit: a clan's blocks of technique ids, and a walk over
// the effect pairs of the techniques the unit has learned in them. Shared by the turn update and
// the type queries.
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "k_standard/K_BitArray.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"

#include <cstdint>

namespace unit_techniques {

// The clan's block, then its block among the later techniques; 0 blocks for a clan without
// techniques.
int ClanTechniqueBlocks(int32_t clan, int32_t (&first)[2], int32_t (&last)[2]);

// Calls visit(t) for every set bit t of `bits` from first to last (both included, bits past the
// array's count are clear), in ascending order. It reads a word at a time: most units have
// learned nothing, and a turn asks about their techniques many times.
template <class Visit>
void ForEachSetBit(const K_BitArray& bits, int32_t first, int32_t last, Visit visit) {
    const uint32_t count = bits.GetBitCount();
    if (first < 0) first = 0;
    if (last < first || uint32_t(first) >= count) return;
    const uint32_t end = uint32_t(last) < count ? uint32_t(last) + 1u : count;
    const uint32_t* pWords = bits.GetWords();
    for (uint32_t t = uint32_t(first); t < end; ++t) {
        const uint32_t rest = pWords[t / 32] >> (t % 32);
        if (!rest) {
            t |= 31u; // on to the next word
            continue;
        }
        t += uint32_t(__builtin_ctz(rest));
        if (t >= end) return;
        visit(t);
    }
}

// Calls visit(technique row, kind, value) for every effect pair of every learned technique of
// the clan's blocks, in id order.
template <class Visit> void ForEachLearnedPair(const Unit& unit, int32_t clan, Visit visit) {
    int32_t first[2], last[2];
    const int blocks = ClanTechniqueBlocks(clan, first, last);
    for (int b = 0; b < blocks; ++b)
        ForEachSetBit(unit.m_Techniques, first[b], last[b], [&](uint32_t t) {
            const Data_Techniques* p = gDatLoader.FindTechniquesRecord(int32_t(t));
            if (!p) return;
            const int32_t kinds[4] = {p->m_EffectKind1, p->m_EffectKind2, p->m_EffectKind3,
                                      p->m_EffectKind4};
            const float values[4] = {p->m_EffectValue1, p->m_EffectValue2, p->m_EffectValue3,
                                     p->m_EffectValue4};
            for (int k = 0; k < 4; ++k) visit(*p, kinds[k], values[k]);
        });
}

} // namespace unit_techniques
