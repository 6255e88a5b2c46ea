#pragma once
// A type row's damage multiplier for a damage kind 0..5: the rows keep them in the order of
// kinds 1, 5, 0, 3, 2, 4 under their own names. A kind past 5 reads kind 5's.
#include <cstdint>

template <class Row> float DamageMultiplierOf(const Row& row, int32_t kind) {
    switch (kind) {
    case 0: return row.m_DamageMultiplierKind0;
    case 1: return row.m_DamageMultiplierKind1;
    case 2: return row.m_DamageMultiplierKind2;
    case 3: return row.m_DamageMultiplierKind3;
    case 4: return row.m_DamageMultiplierKind4;
    default: return row.m_DamageMultiplierKind5;
    }
}
