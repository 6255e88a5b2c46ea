#include "world/SweepIndex.h"

#include "k_standard/K_Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace sweep_internal {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint64_t kUnbounded = ~uint64_t(0);
constexpr uint32_t kTopQueryNumber = 0x3FFFFFFF; // the tag keeps the number in its upper 30 bits

// The nearest search's record of a key, in the low two bits of its tag.
constexpr uint32_t kKeyRefused = 0;
constexpr uint32_t kKeySeenFirstOnX = 1;
constexpr uint32_t kKeySeenFirstOnY = 2;
constexpr uint32_t kKeyReported = 3; // rectangle query: handed out already

float ClampTo(float value, float limit) {
    if (!(value > 0.0f)) return 0.0f; // NaN as well
    return value > limit ? limit : value;
}

// (v + half quantum) x (1 / quantum), truncated; a value past the top (a size larger than the
// map) saturates instead of wrapping.
uint32_t QuantiseUnclamped(float value, float halfQuantum, float inverseQuantum) {
    if (!(value > 0.0f)) return 0;
    const float scaled = (value + halfQuantum) * inverseQuantum;
    if (!(scaled < 65535.0f)) return kSweepTopValue;
    return uint32_t(scaled);
}

void SwapIfGreater(float& low, float& high) {
    if (low > high) {
        const float t = low;
        low = high;
        high = t;
    }
}

inline uint32_t Distance(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

inline int InRange(uint32_t value, uint32_t low, uint32_t high) {
    return int(value >= low) & int(value <= high);
}

// The walks need, per axis: the entry at a place, its neighbours, the first place at or above a
// value (from the markers, or by binary search), the query state of the entry at a place; the
// grid needs an entry's key and the places of its y endpoints.
struct OrderView {
    const SweepOrderEntry* m_pOrder[2];
    uint32_t m_Count[2];
    const uint16_t* m_pPlace[2];
    uint32_t m_FirstMarker;
    uint32_t m_MarkerCount[2];
    float m_MarkerStep[2];
    SweepEntryState* m_pStates; // per slot

    template <int A> uint32_t Key(uint32_t e) const { return m_pOrder[A][e].m_Key; }
    template <int A> uint32_t Value(uint32_t e) const { return m_pOrder[A][e].m_Value; }
    template <int A> uint32_t Prev(uint32_t e) const { return e == 0 ? kNone : e - 1; }
    template <int A> uint32_t Next(uint32_t e) const { return e + 1 >= m_Count[A] ? kNone : e + 1; }
    // From the marker below the coordinate, back over equal values or on to the first value
    // not below; kNone when every value is below.
    template <int A> uint32_t Start(float coordinate, uint32_t value) const {
        const SweepOrderEntry* p = m_pOrder[A];
        const float index = coordinate / m_MarkerStep[A];
        uint32_t marker = index > 0.0f ? uint32_t(index) : 0;
        if (marker >= m_MarkerCount[A]) marker = m_MarkerCount[A] - 1;
        uint32_t e = m_pPlace[A][m_FirstMarker + marker];
        if (p[e].m_Value >= value) {
            while (e > 0 && p[e - 1].m_Value >= value) --e;
            return e;
        }
        while (e < m_Count[A] && p[e].m_Value < value) ++e;
        return e < m_Count[A] ? e : kNone;
    }
    template <int A> const SweepOrderEntry& Entry(uint32_t e) const { return m_pOrder[A][e]; }
    template <int A> SweepEntryState& State(uint32_t e, uint32_t) const {
        return m_pStates[m_pOrder[A][e].m_Endpoint >> 1];
    }
    // A grid entry (slot): its key and the places of its two y endpoints.
    uint32_t GridKey(uint32_t slot) const { return m_pStates[slot].m_Key; }
    void YPlaces(uint32_t slot, uint32_t& first, uint32_t& second) const {
        first = m_pPlace[1][2 * slot];
        second = m_pPlace[1][2 * slot + 1];
    }
};

// Boundaries first and last, found by binary search.
struct ArrayView {
    const SweepOrderEntry* m_pEndpoints[2];
    uint32_t m_Count;
    uint32_t m_Largest[2];
    SweepEntryState* m_pStates; // per key
    const uint16_t* m_pYPlaces;

    template <int A> uint32_t Key(uint32_t e) const { return m_pEndpoints[A][e].m_Key; }
    template <int A> uint32_t Value(uint32_t e) const { return m_pEndpoints[A][e].m_Value; }
    template <int A> uint32_t Prev(uint32_t e) const { return e == 0 ? kNone : e - 1; }
    template <int A> uint32_t Next(uint32_t e) const { return e + 1 >= m_Count ? kNone : e + 1; }
    template <int A> uint32_t Start(float, uint32_t value) const {
        const SweepOrderEntry* p = m_pEndpoints[A];
        uint32_t low = 0, high = m_Count;
        while (low < high) {
            const uint32_t mid = low + (high - low) / 2;
            if (p[mid].m_Value < value)
                low = mid + 1;
            else
                high = mid;
        }
        return low < m_Count ? low : kNone;
    }
    template <int A> const SweepOrderEntry& Entry(uint32_t e) const { return m_pEndpoints[A][e]; }
    template <int A> SweepEntryState& State(uint32_t, uint32_t key) const { return m_pStates[key]; }
    // A grid entry (key): kSweepNoKey once removed.
    uint32_t GridKey(uint32_t key) const {
        const uint32_t place = m_pYPlaces[2 * key];
        return place < m_Count && m_pEndpoints[1][place].m_Key == key ? key : kSweepNoKey;
    }
    void YPlaces(uint32_t key, uint32_t& first, uint32_t& second) const {
        first = m_pYPlaces[2 * key];
        second = m_pYPlaces[2 * key + 1];
    }
};

inline int Contains(const SweepOrderEntry& entry, uint32_t q) {
    return int(!(entry.m_Flags & kSweepNeverContains)) & int(entry.m_Own[0] <= q) &
           int(q <= entry.m_Own[1]);
}

struct AxisWindow {
    uint32_t m_Low;     // quantised low end (point: the point)
    uint32_t m_High;    // quantised high end (point: the point)
    uint32_t m_Forward; // forward reach of the spanning walk
    uint32_t m_Back;    // backward reach of the spanning walk
};

// The state of one nearest search. Four cursors step in the order left x, right x, left y,
// right y, one endpoint each per sweep, until every cursor has run off its axis or stopped. An
// entry becomes a candidate when it is met on its second axis; ties keep the entry found first.
// Totals are 64-bit: two full-range gaps squared do not fit in 32 bits.
struct Nearest {
    uint32_t m_Tag;
    SweepCallback m_Callback;
    void* m_pUser;
    uint32_t m_Query[2];
    uint64_t m_Bound;
    uint64_t m_Best;
    uint64_t m_LargestSquared;
    uint32_t m_BestKey;

    // One cursor's step; returns where the cursor goes next (kNone: it is done). A cursor stops
    // at the first endpoint past the bound whatever its key: the bound never grows and the
    // distance only grows outwards, so every endpoint beyond would be skipped or stop it too.
    // The filter is asked only when an entry would become the best: what a refused entry leaves
    // in its own state is never read by another entry, so asking late gives the same answer,
    // and a refusal is kept for the rest of the search. The bookkeeping is written without
    // branches: which case applies depends on the data and cannot be predicted.
    template <int A, int kLeft, class View> uint32_t Step(const View& view, uint32_t e) {
        const uint32_t q = m_Query[A];
        const SweepOrderEntry& entry = view.template Entry<A>(e);
        const uint32_t d = Distance(entry.m_Value, q);
        if (uint64_t(d) * d > m_Bound) return kNone;
        const uint32_t next = kLeft ? view.template Prev<A>(e) : view.template Next<A>(e);
        const uint32_t key = entry.m_Key;
        if (key == kSweepNoKey) return next;
        SweepEntryState& state = view.template State<A>(e, key);
        constexpr uint32_t kSeenHere = A == 0 ? kKeySeenFirstOnX : kKeySeenFirstOnY;
        constexpr uint32_t kSeenThere = A == 0 ? kKeySeenFirstOnY : kKeySeenFirstOnX;
        const uint32_t tag = state.m_Tag;
        const uint32_t gap = state.m_Gap;
        const uint32_t fresh = uint32_t((tag & ~3u) != m_Tag);
        const uint32_t seen = tag & 3u;
        const uint32_t here = (fresh ^ 1u) & uint32_t(seen == kSeenHere);
        const uint32_t there = (fresh ^ 1u) & uint32_t(seen == kSeenThere);
        const uint32_t gapHere = d & (uint32_t(Contains(entry, q)) - 1u);
        const uint32_t least = gapHere < gap ? gapHere : gap;
        const uint32_t freshMask = 0u - fresh, hereMask = 0u - here;
        const uint32_t kept = (least & hereMask) | (gap & ~hereMask);
        state.m_Gap = uint16_t((gapHere & freshMask) | (kept & ~freshMask));
        state.m_Tag = ((m_Tag | kSeenHere) & freshMask) | (tag & ~freshMask);
        const uint64_t total = uint64_t(gap) * gap + uint64_t(gapHere) * gapHere;
        if (there & uint32_t(total < m_Best)) {
            if (m_Callback && !m_Callback(key, m_pUser)) {
                state.m_Tag = m_Tag | kKeyRefused;
                return next;
            }
            m_Best = total;
            m_BestKey = key;
            m_Bound = total > m_LargestSquared ? total : m_LargestSquared;
        }
        return next;
    }

    template <class View> void Run(const View& view, uint32_t startX, uint32_t startY) {
        uint32_t leftX = startX == kNone ? kNone : view.template Prev<0>(startX);
        uint32_t rightX = startX;
        uint32_t leftY = startY == kNone ? kNone : view.template Prev<1>(startY);
        uint32_t rightY = startY;
        while ((leftX & rightX & leftY & rightY) != kNone) {
            if (leftX != kNone) leftX = Step<0, 1>(view, leftX);
            if (rightX != kNone) rightX = Step<0, 0>(view, rightX);
            if (leftY != kNone) leftY = Step<1, 1>(view, leftY);
            if (rightY != kNone) rightY = Step<1, 0>(view, rightY);
        }
    }
};

} // namespace
} // namespace sweep_internal

// The queries of both kinds, written once over either kind's view of its endpoints.
struct SweepQueries {
    template <class View>
    static uint32_t FindNearest(SweepIndexBase& index, const View& view, SweepCallback callback,
                                void* pUser, float x, float y, float* pMaxDistance) {
        using namespace sweep_internal;
        x = ClampTo(x, index.m_MapWidth);
        y = ClampTo(y, index.m_MapHeight);
        const uint32_t qx = index.Quantise(x, index.m_MapWidth);
        const uint32_t qy = index.Quantise(y, index.m_MapHeight);
        Nearest search{
            index.NextQueryTag(),       callback,   pUser, {qx, qy}, kUnbounded, kUnbounded,
            index.m_LargestSizeSquared, kSweepNoKey};
        // With a maximum distance only entries within it in total may become the best (not
        // merely those within it on each axis), and the walk still reaches the edges of an entry
        // that contains the point but is wider than the limit.
        if (pMaxDistance && *pMaxDistance > 0.0f) {
            const uint64_t limit =
                QuantiseUnclamped(*pMaxDistance, index.m_HalfQuantum, index.m_InverseQuantum);
            search.m_Best = limit * limit + 1;
            search.m_Bound = limit * limit > index.m_LargestSizeSquared
                                 ? limit * limit
                                 : index.m_LargestSizeSquared;
        }
        search.Run(view, view.template Start<0>(x, qx), view.template Start<1>(y, qy));
        if (search.m_BestKey != kSweepNoKey && pMaxDistance)
            *pMaxDistance = std::sqrt(float(search.m_Best)) * index.m_Quantum;
        return search.m_BestKey;
    }

    // An entry overlaps the rectangle when it has an x edge inside [low, high] or edges on both
    // sides within the largest width (beyond the high end up to the forward reach, below the low
    // end down to the back reach), and the same on y. The keys come out in the order of the y
    // walk: the edges inside, ascending, then the spanning entries met walking down from the low
    // end. A small rectangle reads its candidates from the grid; a large one walks y only,
    // testing x on the values each place carries.
    // kOrdered hands out every key in the order above; kAny stops at the first key the
    // callback gives nonzero for (returning 1); kUnordered hands out every key, in no set order.
    enum RectMode { kOrdered, kAny, kUnordered };
    template <int Mode, class View>
    static int QueryRect(SweepIndexBase& index, const View& view, SweepCallback callback,
                         void* pUser, const SweepRect& rect) {
        using namespace sweep_internal;
        float xmin = rect.x0, xmax = rect.x1, ymin = rect.y0, ymax = rect.y1;
        SwapIfGreater(xmin, xmax);
        SwapIfGreater(ymin, ymax);
        float u = rect.x1 - index.m_LargestWidth, v = rect.x0 + index.m_LargestWidth;
        float w = rect.y1 - index.m_LargestHeight, t = rect.y0 + index.m_LargestHeight;
        SwapIfGreater(u, v);
        SwapIfGreater(w, t);
        xmin = ClampTo(xmin, index.m_MapWidth);
        xmax = ClampTo(xmax, index.m_MapWidth);
        ymin = ClampTo(ymin, index.m_MapHeight);
        ymax = ClampTo(ymax, index.m_MapHeight);
        const float width = index.m_MapWidth, height = index.m_MapHeight;
        const AxisWindow wx{index.Quantise(xmin, width), index.Quantise(xmax, width),
                            index.Quantise(v, width), index.Quantise(u, width)};
        const AxisWindow wy{index.Quantise(ymin, height), index.Quantise(ymax, height),
                            index.Quantise(t, height), index.Quantise(w, height)};
        auto onXValues = [&wx](uint32_t a, uint32_t b) {
            return InRange(a, wx.m_Low, wx.m_High) | InRange(b, wx.m_Low, wx.m_High) |
                   (Beyond(a, b, wx) & Below(a, b, wx));
        };
        // From the grid: the walk's place of each overlapping entry. Inside: its first y edge
        // inside, ascending. Spanning: its y edge below the low end, met walking down.
        auto fromGrid = [&](const uint16_t* pEdges, uint32_t first, uint32_t second, uint32_t v0,
                            uint32_t v1, uint32_t& place) -> int {
            if (!onXValues(pEdges[0], pEdges[1])) return 0;
            const int in0 = InRange(v0, wy.m_Low, wy.m_High),
                      in1 = InRange(v1, wy.m_Low, wy.m_High);
            if (in0 | in1) {
                place = in0 & in1 ? (first < second ? first : second) : in0 ? first : second;
                return 1;
            }
            if (!Beyond(v0, v1, wy)) return 0;
            const int below0 = int(v0 < wy.m_Low) & int(v0 >= wy.m_Back);
            const int below1 = int(v1 < wy.m_Low) & int(v1 >= wy.m_Back);
            if (!(below0 | below1)) return 0;
            place = below0 ? first : second;
            return 2;
        };
        int hit = 0;
        if (FromGrid<Mode>(index, view, wx, wy, fromGrid, callback, pUser, hit)) return hit;
        const uint32_t start = view.template Start<1>(ymin, wy.m_Low);
        if (start == kNone) return 0;
        auto onX = [&onXValues](const SweepOrderEntry& entry) {
            return onXValues(entry.m_Other[0], entry.m_Other[1]);
        };
        const uint32_t tag = index.NextQueryTag() | kKeyReported;
        uint32_t e = start;
        for (; e != kNone && view.template Value<1>(e) <= wy.m_High; e = view.template Next<1>(e)) {
            const SweepOrderEntry& entry = view.template Entry<1>(e);
            const uint32_t key = entry.m_Key;
            if (key == kSweepNoKey || !onX(entry)) continue;
            // Both y edges may lie inside: the first one met reports.
            SweepEntryState& state = view.template State<1>(e, key);
            if (state.m_Tag == tag) continue;
            state.m_Tag = tag;
            if (callback && callback(key, pUser) && Mode == kAny) return 1;
        }
        // A spanning entry has one edge below the low end and the other beyond the high end, so
        // it is met once here and was not met inside.
        for (e = view.template Prev<1>(start); e != kNone && view.template Value<1>(e) >= wy.m_Back;
             e = view.template Prev<1>(e)) {
            const SweepOrderEntry& entry = view.template Entry<1>(e);
            if (entry.m_Key == kSweepNoKey) continue;
            if (Beyond(entry.m_Own[0], entry.m_Own[1], wy) && onX(entry) && callback &&
                callback(entry.m_Key, pUser) && Mode == kAny)
                return 1;
        }
        return 0;
    }

    // An entry contains the point when it has an edge on each side of it on both axes within
    // the largest size, an edge at the point's own quantised value counting as the forward side.
    // The keys come out in the order of the walk down y from the point (from the grid, or the
    // walk).
    template <class View>
    static void QueryPoint(SweepIndexBase& index, const View& view, SweepCallback callback,
                           void* pUser, float x, float y) {
        using namespace sweep_internal;
        if (!(x >= 0.0f && x <= index.m_MapWidth && y >= 0.0f && y <= index.m_MapHeight)) return;
        const float width = index.m_MapWidth, height = index.m_MapHeight;
        const uint32_t qx = index.Quantise(x, width);
        const uint32_t qy = index.Quantise(y, height);
        const AxisWindow wx{qx, qx, index.Quantise(x + index.m_LargestWidth, width),
                            index.Quantise(x - index.m_LargestWidth, width)};
        const AxisWindow wy{qy, qy, index.Quantise(y + index.m_LargestHeight, height),
                            index.Quantise(y - index.m_LargestHeight, height)};
        auto fromGrid = [&](const uint16_t* pEdges, uint32_t first, uint32_t second, uint32_t v0,
                            uint32_t v1, uint32_t& place) -> int {
            const uint32_t a = pEdges[0], b = pEdges[1];
            if (!(AtOrBeyond(a, b, wx) & Below(a, b, wx) & AtOrBeyond(v0, v1, wy))) return 0;
            const int below0 = int(v0 < wy.m_Low) & int(v0 >= wy.m_Back);
            const int below1 = int(v1 < wy.m_Low) & int(v1 >= wy.m_Back);
            if (!(below0 | below1)) return 0;
            place = below0 ? first : second;
            return 2;
        };
        int hit = 0;
        if (FromGrid<kOrdered>(index, view, wx, wy, fromGrid, callback, pUser, hit)) return;
        const uint32_t start = view.template Start<1>(y, qy);
        if (start == kNone) return;
        for (uint32_t e = view.template Prev<1>(start);
             e != kNone && view.template Value<1>(e) >= wy.m_Back; e = view.template Prev<1>(e)) {
            const SweepOrderEntry& entry = view.template Entry<1>(e);
            if (entry.m_Key == kSweepNoKey) continue;
            const uint32_t a = entry.m_Other[0], b = entry.m_Other[1];
            if (AtOrBeyond(entry.m_Own[0], entry.m_Own[1], wy) && AtOrBeyond(a, b, wx) &&
                Below(a, b, wx) && callback)
                callback(entry.m_Key, pUser);
        }
    }

    static sweep_internal::OrderView ViewOf(const SweepIndex& index) {
        const SweepIndex::Axis& x = index.m_X;
        const SweepIndex::Axis& y = index.m_Y;
        return {{x.m_pOrder, y.m_pOrder},
                {x.m_Count, y.m_Count},
                {x.m_pPlace, y.m_pPlace},
                x.m_FirstMarker,
                {x.m_MarkerCount, y.m_MarkerCount},
                {x.m_MarkerStep, y.m_MarkerStep},
                index.m_pEntryStates};
    }
    static sweep_internal::ArrayView ViewOf(const StaticSweepIndex& index) {
        return {{index.m_pEndpointsX, index.m_pEndpointsY},
                2 * index.m_Capacity + 2,
                {index.m_QuantisedLargestWidth, index.m_QuantisedLargestHeight},
                index.m_pEntryStates,
                index.m_pYPlaces};
    }

private:
    using AxisWindow = sweep_internal::AxisWindow;

    // A small query reads its candidates from the grid cells that can hold the low corner of a
    // box with an edge in its windows, tests each as the walk would and reports them in the
    // walk's order: `test` gives 1 (reported walking up, by ascending place) or 2 (walking down,
    // by descending place, after the others) with the place, or 0. Returns 0, having done
    // nothing, when the windows cover too many cells for that to be cheaper than the walk.
    // Other modes than kOrdered hand each key to the callback as it is found (kAny: until it
    // gives nonzero, which sets `hit`).
    template <int Mode, class View, class Test>
    static int FromGrid(SweepIndexBase& index, const View& view, const AxisWindow& wx,
                        const AxisWindow& wy, Test test, SweepCallback callback, void* pUser,
                        int& hit) {
        constexpr uint32_t kMostCells = 64;
        uint32_t low[2], high[2];
        const AxisWindow* windows[2] = {&wx, &wy};
        for (int a = 0; a < 2; ++a) {
            const AxisWindow& w = *windows[a];
            uint32_t lowest = w.m_Low, highest = w.m_Low;
            for (uint32_t v : {w.m_High, w.m_Forward, w.m_Back}) {
                lowest = v < lowest ? v : lowest;
                highest = v > highest ? v : highest;
            }
            const uint32_t widest = index.m_GridWidest[a];
            low[a] = (lowest > widest ? lowest - widest : 0) >> kSweepGridShift;
            high[a] = highest >> kSweepGridShift;
        }
        if ((high[0] - low[0] + 1) * (high[1] - low[1] + 1) > kMostCells) return 0;
        uint32_t* pUp = index.m_pCandidates;
        uint32_t* pDown = index.m_pCandidates + index.m_EntryCount;
        uint32_t up = 0, down = 0;
        for (uint32_t cx = low[0]; cx <= high[0]; ++cx) {
            for (uint32_t cy = low[1]; cy <= high[1]; ++cy) {
                for (uint32_t entry = index.m_pGridHeads[cx * kSweepGridSide + cy];
                     entry != kSweepNoLink; entry = index.m_pGridLinks[2 * entry]) {
                    const uint32_t key = view.GridKey(entry);
                    if (key == kSweepNoKey) continue;
                    uint32_t first, second, place = 0;
                    view.YPlaces(entry, first, second);
                    const int side =
                        test(index.m_pEntryEdges + 4 * entry, first, second,
                             view.template Value<1>(first), view.template Value<1>(second), place);
                    if (Mode != kOrdered) {
                        if (side && callback && callback(key, pUser) && Mode == kAny) {
                            hit = 1;
                            return 1;
                        }
                        continue;
                    }
                    if (side == 1) pUp[up++] = place << 16 | key;
                    if (side == 2) pDown[down++] = place << 16 | key;
                }
            }
        }
        std::sort(pUp, pUp + up);
        std::sort(pDown, pDown + down);
        if (callback) {
            for (uint32_t i = 0; i < up; ++i) callback(pUp[i] & 0xFFFF, pUser);
            for (uint32_t i = down; i-- > 0;) callback(pDown[i] & 0xFFFF, pUser);
        }
        return 1;
    }

    // Whether either of an entry's two values on an axis lies in the part of the forward walk
    // past the high end, in the whole forward walk, or in the backward walk.
    static int Beyond(uint32_t a, uint32_t b, const AxisWindow& w) {
        return (int(a >= w.m_Low) & int(a > w.m_High) & int(a <= w.m_Forward)) |
               (int(b >= w.m_Low) & int(b > w.m_High) & int(b <= w.m_Forward));
    }
    static int AtOrBeyond(uint32_t a, uint32_t b, const AxisWindow& w) {
        using sweep_internal::InRange;
        return InRange(a, w.m_Low, w.m_Forward) | InRange(b, w.m_Low, w.m_Forward);
    }
    static int Below(uint32_t a, uint32_t b, const AxisWindow& w) {
        return (int(a < w.m_Low) & int(a >= w.m_Back)) | (int(b < w.m_Low) & int(b >= w.m_Back));
    }
};

// ---------------------------------------------------------------------------------------------
// SweepIndexBase

SweepIndexBase::SweepIndexBase()
    : m_MapWidth(0), m_MapHeight(0), m_LargestWidth(0), m_LargestHeight(0),
      m_QuantisedLargestWidth(0), m_QuantisedLargestHeight(0), m_Quantum(0), m_HalfQuantum(0),
      m_InverseQuantum(0), m_LargestSizeSquared(0), m_pEntryStates(nullptr), m_pEntryEdges(nullptr),
      m_EntryCount(0), m_QueryNumber(0), m_pGridHeads(nullptr), m_pGridLinks(nullptr),
      m_pGridCells(nullptr), m_GridWidest{0, 0}, m_pCandidates(nullptr) {}

void SweepIndexBase::InitCommon(float width, float height, uint32_t entryCount) {
    m_MapWidth = width;
    m_MapHeight = height;
    m_Quantum = (width > height ? width : height) / 65535.0f;
    m_HalfQuantum = m_Quantum / 2.0f;
    m_InverseQuantum = 1.0f / m_Quantum;
    m_pEntryStates =
        static_cast<SweepEntryState*>(K_AllocZeroed(entryCount, sizeof(SweepEntryState)));
    m_pEntryEdges = static_cast<uint16_t*>(K_AllocZeroed(4 * size_t(entryCount), sizeof(uint16_t)));
    const uint32_t cells = kSweepGridSide * kSweepGridSide;
    m_pGridHeads = static_cast<uint16_t*>(K_Alloc(cells * sizeof(uint16_t)));
    for (uint32_t i = 0; i < cells; ++i) m_pGridHeads[i] = kSweepNoLink;
    m_pGridLinks = static_cast<uint16_t*>(K_AllocZeroed(2 * size_t(entryCount), sizeof(uint16_t)));
    m_pGridCells = static_cast<uint32_t*>(K_Alloc(entryCount * sizeof(uint32_t) + 1));
    for (uint32_t i = 0; i < entryCount; ++i) m_pGridCells[i] = kSweepNoGridCell;
    m_GridWidest[0] = m_GridWidest[1] = 0;
    m_pCandidates = static_cast<uint32_t*>(K_Alloc(2 * size_t(entryCount) * sizeof(uint32_t) + 1));
    m_EntryCount = entryCount;
    m_QueryNumber = 0;
}

void SweepIndexBase::FreeCommon() {
    K_Free(m_pEntryStates);
    K_Free(m_pEntryEdges);
    K_Free(m_pGridHeads);
    K_Free(m_pGridLinks);
    K_Free(m_pGridCells);
    K_Free(m_pCandidates);
    m_pGridHeads = m_pGridLinks = nullptr;
    m_pGridCells = m_pCandidates = nullptr;
    m_GridWidest[0] = m_GridWidest[1] = 0;
    m_MapWidth = m_MapHeight = 0.0f;
    m_LargestWidth = m_LargestHeight = 0.0f;
    m_QuantisedLargestWidth = m_QuantisedLargestHeight = 0;
    m_Quantum = m_HalfQuantum = m_InverseQuantum = 0.0f;
    m_LargestSizeSquared = 0;
    m_pEntryStates = nullptr;
    m_pEntryEdges = nullptr;
    m_EntryCount = 0;
    m_QueryNumber = 0;
}

uint16_t SweepIndexBase::Quantise(float value, float limit) const {
    using namespace sweep_internal;
    return uint16_t(QuantiseUnclamped(ClampTo(value, limit), m_HalfQuantum, m_InverseQuantum));
}

void SweepIndexBase::RaiseLargest(float width, float height) {
    using sweep_internal::QuantiseUnclamped;
    int rose = 0;
    if (width > m_LargestWidth) {
        m_LargestWidth = width;
        m_QuantisedLargestWidth = QuantiseUnclamped(width, m_HalfQuantum, m_InverseQuantum);
        rose = 1;
    }
    if (height > m_LargestHeight) {
        m_LargestHeight = height;
        m_QuantisedLargestHeight = QuantiseUnclamped(height, m_HalfQuantum, m_InverseQuantum);
        rose = 1;
    }
    if (rose) {
        const uint64_t qw = m_QuantisedLargestWidth;
        const uint64_t qh = m_QuantisedLargestHeight;
        m_LargestSizeSquared = qh * qh > qw * qw ? qh * qh : qw * qw;
    }
}

void SweepIndexBase::GridPlace(uint32_t entry) {
    const uint16_t* pEdges = m_pEntryEdges + 4 * entry;
    uint32_t corner[2];
    for (int a = 0; a < 2; ++a) {
        const uint32_t p = pEdges[2 * a], q = pEdges[2 * a + 1];
        const uint32_t low = p < q ? p : q, width = p < q ? q - p : p - q;
        corner[a] = low >> kSweepGridShift;
        if (width > m_GridWidest[a]) m_GridWidest[a] = width;
    }
    const uint32_t cell = corner[0] * kSweepGridSide + corner[1];
    if (m_pGridCells[entry] == cell) return;
    GridRemove(entry);
    const uint16_t head = m_pGridHeads[cell];
    m_pGridLinks[2 * entry] = head;
    m_pGridLinks[2 * entry + 1] = kSweepNoLink;
    if (head != kSweepNoLink) m_pGridLinks[2 * head + 1] = uint16_t(entry);
    m_pGridHeads[cell] = uint16_t(entry);
    m_pGridCells[entry] = cell;
}

void SweepIndexBase::GridRemove(uint32_t entry) {
    const uint32_t cell = m_pGridCells[entry];
    if (cell == kSweepNoGridCell) return;
    const uint16_t next = m_pGridLinks[2 * entry], prev = m_pGridLinks[2 * entry + 1];
    if (prev != kSweepNoLink)
        m_pGridLinks[2 * prev] = next;
    else
        m_pGridHeads[cell] = next;
    if (next != kSweepNoLink) m_pGridLinks[2 * next + 1] = prev;
    m_pGridCells[entry] = kSweepNoGridCell;
}

// Query numbers start at 1, so a cleared tag is never current; when they run out, every tag is
// cleared and the count starts again.
uint32_t SweepIndexBase::NextQueryTag() {
    if (m_QueryNumber == sweep_internal::kTopQueryNumber) {
        for (uint32_t i = 0; i < m_EntryCount; ++i) m_pEntryStates[i].m_Tag = 0;
        m_QueryNumber = 0;
    }
    return ++m_QueryNumber << 2;
}

// ---------------------------------------------------------------------------------------------
// SweepIndex

SweepIndex::SweepIndex()
    : m_KeyRange(0), m_Capacity(0), m_X(), m_Y(), m_pFreeSlots(nullptr), m_SlotsInUse(0) {}

int SweepIndex::Init(float width, float height, float markerSpacing, uint32_t keyRange,
                     uint32_t capacity) {
    using sweep_internal::QuantiseUnclamped;
    Free();
    if (!(width > 0.0f) || !(height > 0.0f) || !(markerSpacing > 0.0f) || keyRange == 0 ||
        keyRange > kSweepNoKey || capacity == 0)
        return 0;
    auto markerCount = [markerSpacing](float size) -> uint32_t {
        if (!(size >= markerSpacing)) return 2;
        const float count = size / markerSpacing;
        return count < 32768.0f ? uint32_t(count) + 1 : kSweepNoLink;
    };
    const uint32_t mx = markerCount(width);
    const uint32_t my = markerCount(height);
    // Endpoint ids and places are 16-bit with kSweepNoLink as "none".
    if (2 * uint64_t(capacity) + (mx > my ? mx : my) >= kSweepNoLink) return 0;

    InitCommon(width, height, capacity);
    for (uint32_t s = 0; s < capacity; ++s) m_pEntryStates[s].m_Key = uint16_t(kSweepNoKey);
    m_KeyRange = keyRange;
    m_Capacity = capacity;

    // Marker i has value q(i x step); the markers start in order, alone.
    auto setUp = [this, capacity](Axis& axis, uint32_t markers, float size) {
        const uint32_t total = 2 * capacity + markers;
        axis.m_pOrder =
            static_cast<SweepOrderEntry*>(K_AllocZeroed(total, sizeof(SweepOrderEntry)));
        axis.m_pPlace = static_cast<uint16_t*>(K_AllocZeroed(total, sizeof(uint16_t)));
        axis.m_MarkerCount = markers;
        axis.m_MarkerStep = size / float(markers - 1);
        axis.m_QuantisedStep =
            uint16_t(QuantiseUnclamped(axis.m_MarkerStep, m_HalfQuantum, m_InverseQuantum));
        axis.m_FirstMarker = 2 * capacity;
        axis.m_MapSize = size;
        for (uint32_t i = 0; i < markers; ++i) {
            const uint32_t e = 2 * capacity + i;
            axis.m_pOrder[i] = {uint16_t(kSweepNoKey),
                                Quantise(float(i) * axis.m_MarkerStep, size),
                                uint16_t(e),
                                0,
                                {0, 0},
                                {0, 0}};
            axis.m_pPlace[e] = uint16_t(i);
        }
        axis.m_Count = markers;
    };
    setUp(m_X, mx, width);
    setUp(m_Y, my, height);

    m_pFreeSlots = static_cast<uint16_t*>(K_Alloc(capacity * sizeof(uint16_t)));
    for (uint32_t s = 0; s < capacity; ++s) m_pFreeSlots[s] = uint16_t(2 * s);
    m_SlotsInUse = 0;
    return 1;
}

void SweepIndex::Free() {
    K_Free(m_X.m_pOrder);
    K_Free(m_X.m_pPlace);
    K_Free(m_Y.m_pOrder);
    K_Free(m_Y.m_pPlace);
    K_Free(m_pFreeSlots);
    FreeCommon();
    m_KeyRange = m_Capacity = 0;
    m_X = Axis{};
    m_Y = Axis{};
    m_pFreeSlots = nullptr;
    m_SlotsInUse = 0;
}

int SweepIndex::IsLiveSlot(int32_t sweepSlot) const {
    return sweepSlot >= 0 && uint32_t(sweepSlot) < 2 * m_Capacity && (sweepSlot & 1) == 0 &&
           m_pEntryStates[sweepSlot >> 1].m_Key != kSweepNoKey;
}

namespace sweep_internal {
namespace {
// Places between two positions move up or down by one; the entry leaving `from` lands at `to`.
// The entries shift as one block; then each moved entry's place is written.
void MoveWithin(SweepOrderEntry* pOrder, uint16_t* pPlace, uint32_t from, uint32_t to) {
    const SweepOrderEntry moving = pOrder[from];
    if (from > to) {
        std::memmove(pOrder + to + 1, pOrder + to, size_t(from - to) * sizeof(SweepOrderEntry));
        for (uint32_t i = to + 1; i <= from; ++i) pPlace[pOrder[i].m_Endpoint] = uint16_t(i);
    } else if (from < to) {
        std::memmove(pOrder + from, pOrder + from + 1, size_t(to - from) * sizeof(SweepOrderEntry));
        for (uint32_t i = from; i < to; ++i) pPlace[pOrder[i].m_Endpoint] = uint16_t(i);
    }
    pOrder[to] = moving;
    pPlace[moving.m_Endpoint] = uint16_t(to);
}

// Takes endpoints e and e + 1 out of the order of `count` places in one pass: the others close
// up in their order, e + 1 is left at count - 2 and e at count - 1, as moving e to the last place
// and then e + 1 to the last place but one would leave them.
void TakeOut(SweepOrderEntry* pOrder, uint16_t* pPlace, uint32_t count, uint32_t e) {
    const uint32_t first = pPlace[e], second = pPlace[e + 1];
    const uint32_t low = first < second ? first : second;
    const uint32_t high = first < second ? second : first;
    const SweepOrderEntry takenFirst = pOrder[first], takenSecond = pOrder[second];
    std::memmove(pOrder + low, pOrder + low + 1, size_t(high - low - 1) * sizeof(SweepOrderEntry));
    std::memmove(pOrder + high - 1, pOrder + high + 1,
                 size_t(count - high - 1) * sizeof(SweepOrderEntry));
    for (uint32_t i = low; i < count - 2; ++i) pPlace[pOrder[i].m_Endpoint] = uint16_t(i);
    pOrder[count - 2] = takenSecond;
    pPlace[e + 1] = uint16_t(count - 2);
    pOrder[count - 1] = takenFirst;
    pPlace[e] = uint16_t(count - 1);
}
} // namespace
} // namespace sweep_internal

// Value 0 goes straight after the first marker; any other value starts at the marker below it
// and goes in front of the first endpoint after it that is not below it (so before equal values
// from there on), or last when there is none. An entry's two endpoints go in as if linked one
// after the other, the minimum edge first (so the maximum edge is placed with the minimum edge
// already in the order), in one shift of the order.
void SweepIndex::LinkPair(Axis& axis, uint32_t e, uint32_t key, uint16_t low, uint16_t high) {
    SweepOrderEntry* p = axis.m_pOrder;
    const uint32_t count = axis.m_Count;
    auto markerBelow = [&axis](uint16_t value) {
        const uint32_t marker = uint32_t(value) * (axis.m_MarkerCount - 1) / kSweepTopValue;
        return axis.m_FirstMarker + (marker < axis.m_MarkerCount ? marker : axis.m_MarkerCount - 1);
    };
    uint32_t first;
    if (low == 0) {
        first = axis.m_pPlace[axis.m_FirstMarker] + 1u;
    } else {
        first = axis.m_pPlace[markerBelow(low)];
        while (first < count && p[first].m_Value < low) ++first;
    }
    // The second search reads the order with the minimum edge at `first`.
    auto placeWith = [first](uint32_t at) { return at >= first ? at + 1 : at; };
    auto valueWith = [p, first, low](uint32_t at) {
        return at < first ? p[at].m_Value : at == first ? low : p[at - 1].m_Value;
    };
    uint32_t second;
    if (high == 0) {
        second = placeWith(axis.m_pPlace[axis.m_FirstMarker]) + 1u;
    } else {
        second = placeWith(axis.m_pPlace[markerBelow(high)]);
        while (second < count + 1 && valueWith(second) < high) ++second;
    }
    // Linked second in front of `second`, the maximum edge pushes the minimum edge on by one
    // when it goes at or before it.
    const uint32_t lowAt = second <= first ? first + 1 : first;
    const uint32_t lo = lowAt < second ? lowAt : second;
    const uint32_t hi = lowAt < second ? second : lowAt;
    std::memmove(p + hi + 1, p + hi - 1, size_t(count - (hi - 1)) * sizeof(SweepOrderEntry));
    std::memmove(p + lo + 1, p + lo, size_t(hi - 1 - lo) * sizeof(SweepOrderEntry));
    p[lowAt] = {uint16_t(key), low, uint16_t(e), 0, {0, 0}, {0, 0}};
    p[second] = {uint16_t(key), high, uint16_t(e + 1), 0, {0, 0}, {0, 0}};
    axis.m_Count = count + 2;
    for (uint32_t i = lo; i < count + 2; ++i) axis.m_pPlace[p[i].m_Endpoint] = uint16_t(i);
}

// Short moves (within one marker step) re-sort by a local walk; anything else links anew.
uint16_t SweepIndex::Move(Axis& axis, uint32_t endpoint, float coordinate) {
    SweepOrderEntry* p = axis.m_pOrder;
    const uint16_t a = Quantise(coordinate, axis.m_MapSize);
    const uint32_t place = axis.m_pPlace[endpoint];
    const uint16_t old = p[place].m_Value;
    // The first marker leads every axis; past the last place counts as the top value.
    const uint16_t prevValue = place == 0 ? 0 : p[place - 1].m_Value;
    const uint16_t nextValue = place + 1 >= axis.m_Count ? kSweepTopValue : p[place + 1].m_Value;
    if (nextValue >= a && a >= prevValue) {
        p[place].m_Value = a;
        return a;
    }
    if (a < prevValue && uint32_t(old - a) <= axis.m_QuantisedStep) {
        // After the last endpoint at or below the value, walking back (after equal values).
        uint32_t at = place - 1;
        while (p[at].m_Value > a && at > 0) --at;
        p[place].m_Value = a;
        sweep_internal::MoveWithin(p, axis.m_pPlace, place, at + 1);
        return a;
    }
    if (a > nextValue && uint32_t(a - old) <= axis.m_QuantisedStep) {
        // In front of the first endpoint at or above the value, walking on (before equal
        // values), or last.
        uint32_t at = place + 1;
        while (p[at].m_Value < a && at + 1 < axis.m_Count) ++at;
        p[place].m_Value = a;
        sweep_internal::MoveWithin(p, axis.m_pPlace, place, p[at].m_Value >= a ? at - 1 : at);
        return a;
    }
    // Anything longer links anew: the endpoint goes where linking would put it among the others,
    // found on the order as if it had left it, in one move from its place.
    const uint32_t key = p[place].m_Key;
    p[place] = {uint16_t(key), a, uint16_t(endpoint), 0, {0, 0}, {0, 0}};
    const uint32_t others = axis.m_Count - 1;
    auto without = [place](uint32_t at) { return at > place ? at - 1 : at; }; // a place among the others
    auto valueAt = [p, place](uint32_t at) { return p[at < place ? at : at + 1].m_Value; };
    uint32_t at;
    if (a == 0) {
        at = without(axis.m_pPlace[axis.m_FirstMarker]) + 1u;
    } else {
        uint32_t marker = uint32_t(a) * (axis.m_MarkerCount - 1) / kSweepTopValue;
        if (marker >= axis.m_MarkerCount) marker = axis.m_MarkerCount - 1;
        at = without(axis.m_pPlace[axis.m_FirstMarker + marker]);
        while (at < others && valueAt(at) < a) ++at;
    }
    sweep_internal::MoveWithin(p, axis.m_pPlace, place, at);
    return a;
}

int SweepIndex::InsertBox(float x, float y, float halfX, float halfY, uint32_t key,
                          int32_t& sweepSlot) {
    if (!m_pFreeSlots || m_SlotsInUse >= m_Capacity || key >= m_KeyRange) return 0;
    const uint32_t e = m_pFreeSlots[m_SlotsInUse++];
    m_pEntryStates[e >> 1].m_Key = uint16_t(key);
    uint16_t* pEdges = m_pEntryEdges + 2 * e;
    pEdges[0] = Quantise(x - halfX, m_MapWidth);
    pEdges[1] = Quantise(x + halfX, m_MapWidth);
    pEdges[2] = Quantise(y - halfY, m_MapHeight);
    pEdges[3] = Quantise(y + halfY, m_MapHeight);
    LinkPair(m_X, e, key, pEdges[0], pEdges[1]);
    LinkPair(m_Y, e, key, pEdges[2], pEdges[3]);
    CopyEdges(e);
    GridPlace(e >> 1);
    sweepSlot = int32_t(e);
    RaiseLargest(2.0f * halfX, 2.0f * halfY);
    return 1;
}

void SweepIndex::RemoveSlot(int32_t& sweepSlot) {
    if (!m_pFreeSlots || !IsLiveSlot(sweepSlot)) return;
    const uint32_t e = uint32_t(sweepSlot);
    for (Axis* pAxis : {&m_X, &m_Y}) {
        sweep_internal::TakeOut(pAxis->m_pOrder, pAxis->m_pPlace, pAxis->m_Count, e);
        pAxis->m_Count -= 2;
    }
    m_pEntryStates[e >> 1].m_Key = uint16_t(kSweepNoKey);
    GridRemove(e >> 1);
    m_pFreeSlots[--m_SlotsInUse] = uint16_t(e);
    sweepSlot = kNoSweepSlot;
}

// The largest sizes are raised here as on insert: an entry that grew past them would otherwise
// be missed by the spanning part of rectangle and point queries and could stop a nearest search
// before reaching it.
void SweepIndex::UpdateBox(float x, float y, float halfX, float halfY, const int32_t& sweepSlot) {
    if (!m_pFreeSlots || !IsLiveSlot(sweepSlot)) return;
    const uint32_t e = uint32_t(sweepSlot);
    uint16_t* pEdges = m_pEntryEdges + 2 * e;
    pEdges[0] = Move(m_X, e, x - halfX);
    pEdges[1] = Move(m_X, e + 1, x + halfX);
    pEdges[2] = Move(m_Y, e, y - halfY);
    pEdges[3] = Move(m_Y, e + 1, y + halfY);
    CopyEdges(e);
    GridPlace(e >> 1);
    RaiseLargest(2.0f * halfX, 2.0f * halfY);
}

void SweepIndex::CopyEdges(uint32_t e) {
    const uint16_t* pEdges = m_pEntryEdges + 2 * e;
    for (uint32_t endpoint : {e, e + 1}) {
        SweepOrderEntry& onX = m_X.m_pOrder[m_X.m_pPlace[endpoint]];
        SweepOrderEntry& onY = m_Y.m_pOrder[m_Y.m_pPlace[endpoint]];
        onX.m_Own[0] = onY.m_Other[0] = pEdges[0];
        onX.m_Own[1] = onY.m_Other[1] = pEdges[1];
        onY.m_Own[0] = onX.m_Other[0] = pEdges[2];
        onY.m_Own[1] = onX.m_Other[1] = pEdges[3];
    }
}

uint32_t SweepIndex::FindNearest(SweepCallback callback, void* pUser, float x, float y,
                                 float* pMaxDistance) {
    if (!m_pFreeSlots) return kSweepNoKey;
    return SweepQueries::FindNearest(*this, SweepQueries::ViewOf(*this), callback, pUser, x, y,
                                     pMaxDistance);
}

void SweepIndex::QueryRect(SweepCallback callback, void* pUser, const SweepRect& rect) {
    if (m_pFreeSlots)
        SweepQueries::QueryRect<SweepQueries::kOrdered>(*this, SweepQueries::ViewOf(*this), callback, pUser,
                                                        rect);
}

int SweepIndex::AnyInRect(SweepCallback test, void* pUser, const SweepRect& rect) {
    return m_pFreeSlots && test
               ? SweepQueries::QueryRect<SweepQueries::kAny>(*this, SweepQueries::ViewOf(*this), test, pUser, rect)
               : 0;
}

void SweepIndex::VisitRect(SweepCallback callback, void* pUser, const SweepRect& rect) {
    if (m_pFreeSlots)
        SweepQueries::QueryRect<SweepQueries::kUnordered>(*this, SweepQueries::ViewOf(*this), callback, pUser,
                                                          rect);
}

void SweepIndex::QueryPoint(SweepCallback callback, void* pUser, float x, float y) {
    if (m_pFreeSlots)
        SweepQueries::QueryPoint(*this, SweepQueries::ViewOf(*this), callback, pUser, x, y);
}

// ---------------------------------------------------------------------------------------------
// StaticSweepIndex

StaticSweepIndex::StaticSweepIndex()
    : m_Built(0), m_Capacity(0), m_pBuildX(nullptr), m_pBuildY(nullptr), m_BuildCount(0),
      m_pEndpointsX(nullptr), m_pEndpointsY(nullptr), m_pYPlaces(nullptr) {}

int StaticSweepIndex::Init(float width, float height, uint32_t capacity) {
    Free();
    // Array indexes are kept in the two 16-bit halves of the sweep slot field.
    if (!(width > 0.0f) || !(height > 0.0f) || 2 * uint64_t(capacity) + 2 >= kSweepNoLink) return 0;
    InitCommon(width, height, capacity);
    m_Capacity = capacity;
    const uint32_t total = 2 * capacity + 2;
    m_pEndpointsX = static_cast<SweepOrderEntry*>(K_Alloc(total * sizeof(SweepOrderEntry)));
    m_pEndpointsY = static_cast<SweepOrderEntry*>(K_Alloc(total * sizeof(SweepOrderEntry)));
    const SweepOrderEntry unused{
        uint16_t(kSweepNoKey), uint16_t(kSweepTopValue), 0, 0, {0, 0}, {0, 0}};
    for (uint32_t i = 0; i < total; ++i) m_pEndpointsX[i] = m_pEndpointsY[i] = unused;
    m_pYPlaces = static_cast<uint16_t*>(K_Alloc(2 * size_t(capacity) * sizeof(uint16_t) + 1));
    for (uint32_t i = 0; i < 2 * capacity; ++i) m_pYPlaces[i] = kSweepNoLink;
    return 1;
}

void StaticSweepIndex::Free() {
    K_Free(m_pBuildX);
    K_Free(m_pBuildY);
    K_Free(m_pEndpointsX);
    K_Free(m_pEndpointsY);
    K_Free(m_pYPlaces);
    FreeCommon();
    m_Built = 0;
    m_Capacity = 0;
    m_pBuildX = m_pBuildY = nullptr;
    m_BuildCount = 0;
    m_pEndpointsX = m_pEndpointsY = nullptr;
    m_pYPlaces = nullptr;
}

void StaticSweepIndex::BeginBuild() {
    if (!m_pEndpointsX) return;
    K_Free(m_pBuildX);
    K_Free(m_pBuildY);
    const uint32_t total = 2 * m_Capacity + 2;
    m_pBuildX = static_cast<BuildEndpoint*>(K_Alloc(total * sizeof(BuildEndpoint)));
    m_pBuildY = static_cast<BuildEndpoint*>(K_Alloc(total * sizeof(BuildEndpoint)));
    m_pBuildX[0] = m_pBuildY[0] = {uint16_t(kSweepNoKey), 0, nullptr};
    m_pBuildX[1] = m_pBuildY[1] = {uint16_t(kSweepNoKey), uint16_t(kSweepTopValue), nullptr};
    m_BuildCount = 2;
    m_Built = 0;
    // A new build starts empty: entries of an earlier build that are not added again must not
    // be found (the arrays are only written up to the new count).
    const SweepOrderEntry unused{
        uint16_t(kSweepNoKey), uint16_t(kSweepTopValue), 0, 0, {0, 0}, {0, 0}};
    for (uint32_t i = 0; i < total; ++i) m_pEndpointsX[i] = m_pEndpointsY[i] = unused;
    for (uint32_t key = 0; key < m_Capacity; ++key) {
        m_pYPlaces[2 * key] = m_pYPlaces[2 * key + 1] = kSweepNoLink;
        GridRemove(key);
    }
}

int StaticSweepIndex::AddBox(float x, float y, float halfX, float halfY, uint32_t key,
                             int32_t* pSweepSlot) {
    if (!m_pBuildX || key >= m_Capacity || m_BuildCount + 2 > 2 * m_Capacity + 2) return 0;
    const uint16_t edges[4] = {Quantise(x - halfX, m_MapWidth), Quantise(x + halfX, m_MapWidth),
                               Quantise(y - halfY, m_MapHeight), Quantise(y + halfY, m_MapHeight)};
    m_pBuildX[m_BuildCount] = {uint16_t(key), edges[0], pSweepSlot};
    m_pBuildX[m_BuildCount + 1] = {uint16_t(key), edges[1], pSweepSlot};
    m_pBuildY[m_BuildCount] = {uint16_t(key), edges[2], pSweepSlot};
    m_pBuildY[m_BuildCount + 1] = {uint16_t(key), edges[3], pSweepSlot};
    std::memcpy(m_pEntryEdges + 4 * key, edges, sizeof(edges));
    GridPlace(key);
    m_BuildCount += 2;
    *pSweepSlot = kNoStaticSweepSlot;
    RaiseLargest(2.0f * halfX, 2.0f * halfY);
    return 1;
}

// Quicksort by value around the median of the first, middle and last values, insertion sort
// for runs of 16 or fewer. Equal values keep no particular order, but always the same one.
void StaticSweepIndex::SortBuild(BuildEndpoint* pItems, uint32_t count) {
    while (count > 16) {
        const uint32_t last = count - 1;
        const uint32_t mid = last / 2;
        if (pItems[mid].m_Value < pItems[0].m_Value) std::swap(pItems[mid], pItems[0]);
        if (pItems[last].m_Value < pItems[0].m_Value) std::swap(pItems[last], pItems[0]);
        if (pItems[last].m_Value < pItems[mid].m_Value) std::swap(pItems[last], pItems[mid]);
        const uint16_t pivot = pItems[mid].m_Value;
        uint32_t i = 0, j = last;
        for (;;) {
            while (pItems[i].m_Value < pivot) ++i;
            while (pItems[j].m_Value > pivot) --j;
            if (i >= j) break;
            std::swap(pItems[i], pItems[j]);
            ++i;
            --j;
        }
        // [0, j] and [j + 1, count): the smaller part recurses, the larger one loops.
        const uint32_t leftCount = j + 1;
        if (leftCount < count - leftCount) {
            SortBuild(pItems, leftCount);
            pItems += leftCount;
            count -= leftCount;
        } else {
            SortBuild(pItems + leftCount, count - leftCount);
            count = leftCount;
        }
    }
    for (uint32_t i = 1; i < count; ++i) {
        const BuildEndpoint item = pItems[i];
        uint32_t j = i;
        while (j > 0 && pItems[j - 1].m_Value > item.m_Value) {
            pItems[j] = pItems[j - 1];
            --j;
        }
        pItems[j] = item;
    }
}

// Each object's sweep slot field gets the array index of its first x endpoint (high half) and
// of its first y endpoint (low half); both halves are all ones until written. Each place also
// gets its entry's values in ascending order, and the largest size on its axis (final by now)
// decides whether its interval can count as containing a value.
void StaticSweepIndex::CopyBuild(BuildEndpoint* pBuild, uint32_t count, SweepOrderEntry* pOut,
                                 int isX) {
    const uint32_t largest = isX ? m_QuantisedLargestWidth : m_QuantisedLargestHeight;
    for (uint32_t i = 0; i < count; ++i) {
        SweepOrderEntry& out = pOut[i];
        out = {pBuild[i].m_Key, pBuild[i].m_Value, 0, 0, {0, 0}, {0, 0}};
        if (out.m_Key != kSweepNoKey) {
            const uint16_t* pEdges = m_pEntryEdges + 4 * out.m_Key;
            const uint16_t* pOwn = isX ? pEdges : pEdges + 2;
            const uint16_t* pOther = isX ? pEdges + 2 : pEdges;
            out.m_Own[0] = pOwn[0] < pOwn[1] ? pOwn[0] : pOwn[1];
            out.m_Own[1] = pOwn[0] < pOwn[1] ? pOwn[1] : pOwn[0];
            out.m_Other[0] = pOther[0];
            out.m_Other[1] = pOther[1];
            if (uint32_t(out.m_Own[1] - out.m_Own[0]) > largest) out.m_Flags = kSweepNeverContains;
            uint16_t* pPlaces = m_pYPlaces + 2 * out.m_Key;
            if (!isX) pPlaces[pPlaces[0] == kSweepNoLink ? 0 : 1] = uint16_t(i);
        }
        int32_t* pSlot = pBuild[i].m_pSweepSlot;
        if (!pSlot) continue;
        uint32_t slot = uint32_t(*pSlot);
        if (isX && (slot >> 16) == kSweepNoLink) slot = (slot & 0xFFFF) | (i << 16);
        if (!isX && (slot & 0xFFFF) == kSweepNoLink) slot = (slot & 0xFFFF0000u) | i;
        *pSlot = int32_t(slot);
    }
}

void StaticSweepIndex::EndBuild() {
    if (!m_pBuildX) return;
    SortBuild(m_pBuildX, m_BuildCount);
    SortBuild(m_pBuildY, m_BuildCount);
    CopyBuild(m_pBuildX, m_BuildCount, m_pEndpointsX, 1);
    CopyBuild(m_pBuildY, m_BuildCount, m_pEndpointsY, 0);
    K_Free(m_pBuildX);
    K_Free(m_pBuildY);
    m_pBuildX = m_pBuildY = nullptr;
    m_BuildCount = 0;
    m_Built = 1;
}

void StaticSweepIndex::RemoveSlot(int32_t& sweepSlot) {
    if (!m_Built) return;
    const uint32_t slot = uint32_t(sweepSlot);
    const uint32_t total = 2 * m_Capacity + 2;
    const uint32_t firstX = slot >> 16;
    const uint32_t firstY = slot & 0xFFFF;
    if (firstX >= total || firstY >= total) return; // in no index (all-ones halves)
    const uint16_t key = m_pEndpointsX[firstX].m_Key;
    if (key == kSweepNoKey || m_pEndpointsY[firstY].m_Key != key) return;
    for (SweepOrderEntry* p : {m_pEndpointsX, m_pEndpointsY}) {
        const uint32_t first = p == m_pEndpointsX ? firstX : firstY;
        p[first].m_Key = uint16_t(kSweepNoKey);
        for (uint32_t i = first + 1; i < total; ++i)
            if (p[i].m_Key == key) {
                p[i].m_Key = uint16_t(kSweepNoKey);
                break;
            }
    }
    sweepSlot = kNoStaticSweepSlot;
}

uint32_t StaticSweepIndex::FindNearest(SweepCallback callback, void* pUser, float x, float y,
                                       float* pMaxDistance) {
    if (!m_Built) return kSweepNoKey;
    return SweepQueries::FindNearest(*this, SweepQueries::ViewOf(*this), callback, pUser, x, y,
                                     pMaxDistance);
}

void StaticSweepIndex::QueryRect(SweepCallback callback, void* pUser, const SweepRect& rect) {
    if (m_Built)
        SweepQueries::QueryRect<SweepQueries::kOrdered>(*this, SweepQueries::ViewOf(*this), callback, pUser,
                                                        rect);
}

int StaticSweepIndex::AnyInRect(SweepCallback test, void* pUser, const SweepRect& rect) {
    return m_Built && test
               ? SweepQueries::QueryRect<SweepQueries::kAny>(*this, SweepQueries::ViewOf(*this), test, pUser, rect)
               : 0;
}

void StaticSweepIndex::QueryPoint(SweepCallback callback, void* pUser, float x, float y) {
    if (m_Built)
        SweepQueries::QueryPoint(*this, SweepQueries::ViewOf(*this), callback, pUser, x, y);
}
