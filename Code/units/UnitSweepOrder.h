#pragma once
// The order in which the target scans and the calls for help weigh the units a unit-index query
// found: by x, then y, then handle; a handle that names no unit any more goes after every unit,
// keeping the place the query gave it among the others like it. Every peer weighs candidates in
// this order and the first wins each tie, so the order is part of the game's results.
//
// The keys are read once per query (a unit looked up by handle per comparison made the sort the
// dearest part of a big fight) and sorted stably: with this comparison a strict weak order, any
// stable sort gives the one order an insertion sort gives. A place that is not a number compares
// with nothing; should one come up, the insertion sort itself decides, as it always did.
#include <cstdint>

struct UnitSweepKey {
    float m_X = 0.0f, m_Y = 0.0f;
    uint32_t m_Handle = 0;
    int32_t m_Found = 0; // 0: the handle names no unit
};

inline int ComesFirstInSweep(const UnitSweepKey& a, const UnitSweepKey& b) {
    if (!a.m_Found || !b.m_Found) return a.m_Found != 0;
    if (a.m_X != b.m_X) return a.m_X < b.m_X;
    if (a.m_Y != b.m_Y) return a.m_Y < b.m_Y;
    return a.m_Handle < b.m_Handle;
}

namespace unit_sweep_order {

inline void InsertionSort(UnitSweepKey* pKeys, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i) {
        const UnitSweepKey key = pKeys[i];
        uint32_t j = i;
        for (; j > 0 && ComesFirstInSweep(key, pKeys[j - 1]); --j) pKeys[j] = pKeys[j - 1];
        pKeys[j] = key;
    }
}

// Runs of kRun sorted by insertion, then merged pairwise (the left run wins ties: stable).
constexpr uint32_t kRun = 16;

inline void Merge(const UnitSweepKey* pFrom, UnitSweepKey* pTo, uint32_t begin, uint32_t middle,
                  uint32_t end) {
    uint32_t i = begin, j = middle, out = begin;
    while (i < middle && j < end)
        pTo[out++] = ComesFirstInSweep(pFrom[j], pFrom[i]) ? pFrom[j++] : pFrom[i++];
    while (i < middle) pTo[out++] = pFrom[i++];
    while (j < end) pTo[out++] = pFrom[j++];
}

} // namespace unit_sweep_order

// Sorts count keys into sweep order; pScratch holds count keys.
inline void SortInSweepOrder(UnitSweepKey* pKeys, uint32_t count, UnitSweepKey* pScratch) {
    using namespace unit_sweep_order;
    for (uint32_t i = 0; i < count; ++i)
        if (pKeys[i].m_Found && (pKeys[i].m_X != pKeys[i].m_X || pKeys[i].m_Y != pKeys[i].m_Y)) {
            InsertionSort(pKeys, count);
            return;
        }
    for (uint32_t begin = 0; begin < count; begin += kRun)
        InsertionSort(pKeys + begin, count - begin < kRun ? count - begin : kRun);
    UnitSweepKey* pFrom = pKeys;
    UnitSweepKey* pTo = pScratch;
    for (uint32_t width = kRun; width < count; width *= 2) {
        for (uint32_t begin = 0; begin < count; begin += 2 * width) {
            const uint32_t middle = begin + width < count ? begin + width : count;
            const uint32_t end = begin + 2 * width < count ? begin + 2 * width : count;
            Merge(pFrom, pTo, begin, middle, end);
        }
        UnitSweepKey* pSwap = pFrom;
        pFrom = pTo;
        pTo = pSwap;
    }
    if (pFrom != pKeys)
        for (uint32_t i = 0; i < count; ++i) pKeys[i] = pFrom[i];
}
