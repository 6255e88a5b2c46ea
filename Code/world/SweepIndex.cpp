#include "world/SweepIndex.h"

#include "k_standard/K_Memory.h"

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
    return value >= low && value <= high;
}

// The walks need, per axis: key, value and neighbours of an endpoint, the first endpoint at or
// above a value, whether an entry's interval contains a value, and the entry's two values on
// either axis, reached from any of its endpoints.
struct LinkedView {
    const SweepEndpoint* m_pEndpoints[2];
    const int32_t* m_pMarkers[2];
    uint32_t m_MarkerCount[2];
    float m_MarkerStep[2];

    template <int A> uint32_t Key(uint32_t e) const { return m_pEndpoints[A][e].m_Key; }
    template <int A> uint32_t Value(uint32_t e) const { return m_pEndpoints[A][e].m_Value; }
    template <int A> uint32_t Prev(uint32_t e) const {
        const uint16_t p = m_pEndpoints[A][e].m_Prev;
        return p == kSweepNoLink ? kNone : p;
    }
    template <int A> uint32_t Next(uint32_t e) const {
        const uint16_t n = m_pEndpoints[A][e].m_Next;
        return n == kSweepNoLink ? kNone : n;
    }
    // From the marker below the coordinate, back over equal values or on to the first value
    // not below; kNone when every value is below.
    template <int A> uint32_t Start(float coordinate, uint32_t value) const {
        const SweepEndpoint* p = m_pEndpoints[A];
        const float index = coordinate / m_MarkerStep[A];
        uint32_t marker = index > 0.0f ? uint32_t(index) : 0;
        if (marker >= m_MarkerCount[A]) marker = m_MarkerCount[A] - 1;
        uint32_t e = uint32_t(m_pMarkers[A][marker]);
        if (p[e].m_Value >= value) {
            while (p[e].m_Prev != kSweepNoLink && p[p[e].m_Prev].m_Value >= value) e = p[e].m_Prev;
            return e;
        }
        while (e != kNone && p[e].m_Value < value) e = Next<A>(e);
        return e;
    }
    // Slot s owns endpoints 2s and 2s + 1 on both axes: its interval is [value(2s), value(2s+1)].
    template <int A> int Contains(uint32_t e, uint32_t, uint32_t q) const {
        const SweepEndpoint* p = m_pEndpoints[A] + (e & ~1u);
        return p[0].m_Value <= q && q <= p[1].m_Value;
    }
    template <int A> void Edges(uint32_t e, uint32_t, uint32_t& a, uint32_t& b) const {
        const SweepEndpoint* p = m_pEndpoints[A] + (e & ~1u);
        a = p[0].m_Value;
        b = p[1].m_Value;
    }
};

// No slot numbering in the arrays: an entry's values come from the per-key copy kept at Add.
// Its interval counts as containing a value only when the entry is no wider than the largest
// size, as if the partner endpoint were searched for within that size.
struct ArrayView {
    const StaticSweepEndpoint* m_pEndpoints[2];
    uint32_t m_Count;
    uint32_t m_Largest[2];
    const uint16_t* m_pKeyEdges;

    template <int A> uint32_t Key(uint32_t e) const { return m_pEndpoints[A][e].m_Key; }
    template <int A> uint32_t Value(uint32_t e) const { return m_pEndpoints[A][e].m_Value; }
    template <int A> uint32_t Prev(uint32_t e) const { return e == 0 ? kNone : e - 1; }
    template <int A> uint32_t Next(uint32_t e) const { return e + 1 >= m_Count ? kNone : e + 1; }
    template <int A> uint32_t Start(float, uint32_t value) const {
        const StaticSweepEndpoint* p = m_pEndpoints[A];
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
    template <int A> int Contains(uint32_t, uint32_t key, uint32_t q) const {
        uint32_t a, b;
        Edges<A>(0, key, a, b);
        const uint32_t low = a < b ? a : b, high = a < b ? b : a;
        return low <= q && q <= high && high - low <= m_Largest[A];
    }
    template <int A> void Edges(uint32_t, uint32_t key, uint32_t& a, uint32_t& b) const {
        a = m_pKeyEdges[4 * key + 2 * A];
        b = m_pKeyEdges[4 * key + 2 * A + 1];
    }
};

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
    SweepKeyState* m_pKeys;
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
    // The filter is asked once per key and its answer kept for the rest of the search.
    template <int A, int kLeft, class View> uint32_t Step(const View& view, uint32_t e) {
        const uint32_t q = m_Query[A];
        const uint32_t d = Distance(view.template Value<A>(e), q);
        if (uint64_t(d) * d > m_Bound) return kNone;
        const uint32_t next = kLeft ? view.template Prev<A>(e) : view.template Next<A>(e);
        const uint32_t key = view.template Key<A>(e);
        if (key == kSweepNoKey) return next;
        SweepKeyState& state = m_pKeys[key];
        const uint32_t seenHere = A == 0 ? kKeySeenFirstOnX : kKeySeenFirstOnY;
        if ((state.m_Tag & ~3u) != m_Tag) {
            if (m_Callback && !m_Callback(key, m_pUser)) {
                state.m_Tag = m_Tag | kKeyRefused;
                return next;
            }
            state.m_Tag = m_Tag | seenHere;
            state.m_Gap = uint16_t(d != 0 && !view.template Contains<A>(e, key, q) ? d : 0);
            return next;
        }
        const uint32_t seen = state.m_Tag & 3u;
        if (seen == kKeyRefused) return next;
        const uint32_t gapHere = d != 0 && !view.template Contains<A>(e, key, q) ? d : 0;
        if (seen == seenHere) {
            if (gapHere < state.m_Gap) state.m_Gap = uint16_t(gapHere);
            return next;
        }
        const uint64_t gap = state.m_Gap;
        const uint64_t total = gap * gap + uint64_t(gapHere) * gapHere;
        if (total < m_Best) {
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
        Nearest search{index.m_pKeyStates, index.NextQueryTag(), callback, pUser, {qx, qy},
                       kUnbounded, kUnbounded, index.m_LargestSizeSquared, kSweepNoKey};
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
    // end. Only y is walked; the x test reads the entry's two x values.
    template <class View>
    static void QueryRect(SweepIndexBase& index, const View& view, SweepCallback callback,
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
        const uint32_t start = view.template Start<1>(ymin, wy.m_Low);
        if (start == kNone) return;
        auto onX = [&view, &wx](uint32_t e, uint32_t key) {
            uint32_t a, b;
            view.template Edges<0>(e, key, a, b);
            if (InRange(a, wx.m_Low, wx.m_High) || InRange(b, wx.m_Low, wx.m_High)) return 1;
            return int(Beyond(a, b, wx) && Below(a, b, wx));
        };
        const uint32_t tag = index.NextQueryTag() | kKeyReported;
        uint32_t e = start;
        for (; e != kNone && view.template Value<1>(e) <= wy.m_High; e = view.template Next<1>(e)) {
            const uint32_t key = view.template Key<1>(e);
            if (key == kSweepNoKey || !onX(e, key)) continue;
            // Both y edges may lie inside: the first one met reports.
            SweepKeyState& state = index.m_pKeyStates[key];
            if (state.m_Tag == tag) continue;
            state.m_Tag = tag;
            if (callback) callback(key, pUser);
        }
        // A spanning entry has one edge below the low end and the other beyond the high end, so
        // it is met once here and was not met inside.
        for (e = view.template Prev<1>(start); e != kNone && view.template Value<1>(e) >= wy.m_Back;
             e = view.template Prev<1>(e)) {
            const uint32_t key = view.template Key<1>(e);
            if (key == kSweepNoKey) continue;
            uint32_t a, b;
            view.template Edges<1>(e, key, a, b);
            if (Beyond(a, b, wy) && onX(e, key) && callback) callback(key, pUser);
        }
    }

    // An entry contains the point when it has an edge on each side of it on both axes within
    // the largest size, an edge at the point's own quantised value counting as the forward side.
    // The keys come out in the order of the walk down y from the point.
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
        const uint32_t start = view.template Start<1>(y, qy);
        if (start == kNone) return;
        for (uint32_t e = view.template Prev<1>(start);
             e != kNone && view.template Value<1>(e) >= wy.m_Back; e = view.template Prev<1>(e)) {
            const uint32_t key = view.template Key<1>(e);
            if (key == kSweepNoKey) continue;
            uint32_t a, b;
            view.template Edges<1>(e, key, a, b);
            if (!AtOrBeyond(a, b, wy)) continue;
            view.template Edges<0>(e, key, a, b);
            if (AtOrBeyond(a, b, wx) && Below(a, b, wx) && callback) callback(key, pUser);
        }
    }

    static sweep_internal::LinkedView ViewOf(const SweepIndex& index) {
        const SweepIndex::Axis& x = index.m_X;
        const SweepIndex::Axis& y = index.m_Y;
        return {{x.m_pEndpoints, y.m_pEndpoints},
                {x.m_pMarkers, y.m_pMarkers},
                {uint32_t(x.m_MarkerCount), uint32_t(y.m_MarkerCount)},
                {x.m_MarkerStep, y.m_MarkerStep}};
    }
    static sweep_internal::ArrayView ViewOf(const StaticSweepIndex& index) {
        return {{index.m_pEndpointsX, index.m_pEndpointsY},
                2 * index.m_Capacity + 2,
                {index.m_QuantisedLargestWidth, index.m_QuantisedLargestHeight},
                index.m_pKeyEdges};
    }

private:
    using AxisWindow = sweep_internal::AxisWindow;
    // Whether either of an entry's two values on an axis lies in the part of the forward walk
    // past the high end, in the whole forward walk, or in the backward walk.
    static int Beyond(uint32_t a, uint32_t b, const AxisWindow& w) {
        return (a >= w.m_Low && a > w.m_High && a <= w.m_Forward) ||
               (b >= w.m_Low && b > w.m_High && b <= w.m_Forward);
    }
    static int AtOrBeyond(uint32_t a, uint32_t b, const AxisWindow& w) {
        using sweep_internal::InRange;
        return InRange(a, w.m_Low, w.m_Forward) || InRange(b, w.m_Low, w.m_Forward);
    }
    static int Below(uint32_t a, uint32_t b, const AxisWindow& w) {
        return (a < w.m_Low && a >= w.m_Back) || (b < w.m_Low && b >= w.m_Back);
    }
};

// ---------------------------------------------------------------------------------------------
// SweepIndexBase

SweepIndexBase::SweepIndexBase()
    : m_MapWidth(0), m_MapHeight(0), m_LargestWidth(0), m_LargestHeight(0),
      m_QuantisedLargestWidth(0), m_QuantisedLargestHeight(0), m_Quantum(0), m_HalfQuantum(0),
      m_InverseQuantum(0), m_LargestSizeSquared(0), m_pKeyStates(nullptr), m_KeyCount(0),
      m_QueryNumber(0) {}

void SweepIndexBase::InitCommon(float width, float height, uint32_t keyCount) {
    m_MapWidth = width;
    m_MapHeight = height;
    m_Quantum = (width > height ? width : height) / 65535.0f;
    m_HalfQuantum = m_Quantum / 2.0f;
    m_InverseQuantum = 1.0f / m_Quantum;
    m_pKeyStates = static_cast<SweepKeyState*>(K_AllocZeroed(keyCount, sizeof(SweepKeyState)));
    m_KeyCount = keyCount;
    m_QueryNumber = 0;
}

void SweepIndexBase::FreeCommon() {
    K_Free(m_pKeyStates);
    m_MapWidth = m_MapHeight = 0.0f;
    m_LargestWidth = m_LargestHeight = 0.0f;
    m_QuantisedLargestWidth = m_QuantisedLargestHeight = 0;
    m_Quantum = m_HalfQuantum = m_InverseQuantum = 0.0f;
    m_LargestSizeSquared = 0;
    m_pKeyStates = nullptr;
    m_KeyCount = 0;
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

// Query numbers start at 1, so a cleared tag is never current; when they run out, every tag is
// cleared and the count starts again.
uint32_t SweepIndexBase::NextQueryTag() {
    if (m_QueryNumber == sweep_internal::kTopQueryNumber) {
        std::memset(m_pKeyStates, 0, m_KeyCount * sizeof(SweepKeyState));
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
    // Endpoint links are 16-bit with kSweepNoLink as "none".
    if (2 * uint64_t(capacity) + (mx > my ? mx : my) >= kSweepNoLink) return 0;

    InitCommon(width, height, keyRange);
    m_KeyRange = keyRange;
    m_Capacity = capacity;

    auto setUp = [this, capacity](Axis& axis, uint32_t markers, float size) {
        const uint32_t total = 2 * capacity + markers;
        axis.m_pEndpoints = static_cast<SweepEndpoint*>(K_Alloc(total * sizeof(SweepEndpoint)));
        for (uint32_t e = 0; e < total; ++e)
            axis.m_pEndpoints[e] = {uint16_t(kSweepNoKey), 0, kSweepNoLink, kSweepNoLink};
        axis.m_pMarkers = static_cast<int32_t*>(K_Alloc(markers * sizeof(int32_t)));
        axis.m_MarkerCount = int32_t(markers);
        axis.m_MarkerStep = size / float(markers - 1);
        axis.m_QuantisedStep =
            uint16_t(QuantiseUnclamped(axis.m_MarkerStep, m_HalfQuantum, m_InverseQuantum));
        axis.m_MapSize = size;
        for (uint32_t i = 0; i < markers; ++i) {
            const uint32_t e = 2 * capacity + i;
            axis.m_pMarkers[i] = int32_t(e);
            axis.m_pEndpoints[e].m_Value = Quantise(float(i) * axis.m_MarkerStep, size);
            axis.m_pEndpoints[e].m_Prev = i == 0 ? kSweepNoLink : uint16_t(e - 1);
            axis.m_pEndpoints[e].m_Next = i + 1 == markers ? kSweepNoLink : uint16_t(e + 1);
        }
        axis.m_FirstMarker = uint16_t(2 * capacity);
        axis.m_LastMarker = uint16_t(2 * capacity + markers - 1);
    };
    setUp(m_X, mx, width);
    setUp(m_Y, my, height);

    m_pFreeSlots = static_cast<uint16_t*>(K_Alloc(capacity * sizeof(uint16_t)));
    for (uint32_t s = 0; s < capacity; ++s) m_pFreeSlots[s] = uint16_t(2 * s);
    m_SlotsInUse = 0;
    return 1;
}

void SweepIndex::Free() {
    K_Free(m_X.m_pEndpoints);
    K_Free(m_X.m_pMarkers);
    K_Free(m_Y.m_pEndpoints);
    K_Free(m_Y.m_pMarkers);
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
           m_X.m_pEndpoints[sweepSlot].m_Key != kSweepNoKey;
}

// Value 0 goes straight after the first marker; any other value starts at the marker below it
// and goes in front of the first endpoint that is not below it.
void SweepIndex::Link(Axis& axis, uint32_t endpoint, uint16_t value) {
    using sweep_internal::kNone;
    SweepEndpoint* p = axis.m_pEndpoints;
    p[endpoint].m_Value = value;
    uint32_t before;
    if (value == 0) {
        before = p[axis.m_FirstMarker].m_Next;
        if (before == kSweepNoLink) before = kNone;
    } else {
        uint32_t marker = uint32_t(value) * uint32_t(axis.m_MarkerCount - 1) / 65535u;
        if (marker >= uint32_t(axis.m_MarkerCount)) marker = axis.m_MarkerCount - 1;
        before = uint32_t(axis.m_pMarkers[marker]);
        while (before != kNone && p[before].m_Value < value)
            before = p[before].m_Next == kSweepNoLink ? kNone : p[before].m_Next;
    }
    if (before == kNone) { // past the last marker: only a value above the map's own can get here
        const uint32_t last = axis.m_LastMarker;
        p[endpoint].m_Prev = uint16_t(last);
        p[endpoint].m_Next = kSweepNoLink;
        p[last].m_Next = uint16_t(endpoint);
        return;
    }
    const uint16_t prev = p[before].m_Prev;
    p[endpoint].m_Prev = prev;
    p[endpoint].m_Next = uint16_t(before);
    p[before].m_Prev = uint16_t(endpoint);
    if (prev != kSweepNoLink) p[prev].m_Next = uint16_t(endpoint);
}

namespace sweep_internal {
namespace {
void Unlink(SweepEndpoint* p, uint32_t e) {
    const uint16_t prev = p[e].m_Prev;
    const uint16_t next = p[e].m_Next;
    if (prev != kSweepNoLink) p[prev].m_Next = next;
    if (next != kSweepNoLink) p[next].m_Prev = prev;
    p[e].m_Prev = p[e].m_Next = kSweepNoLink;
}
void LinkAfter(SweepEndpoint* p, uint32_t e, uint32_t after) {
    const uint16_t next = p[after].m_Next;
    p[e].m_Prev = uint16_t(after);
    p[e].m_Next = next;
    p[after].m_Next = uint16_t(e);
    if (next != kSweepNoLink) p[next].m_Prev = uint16_t(e);
}
void LinkBefore(SweepEndpoint* p, uint32_t e, uint32_t before) {
    const uint16_t prev = p[before].m_Prev;
    p[e].m_Next = uint16_t(before);
    p[e].m_Prev = prev;
    p[before].m_Prev = uint16_t(e);
    if (prev != kSweepNoLink) p[prev].m_Next = uint16_t(e);
}
} // namespace
} // namespace sweep_internal

// Short moves (within one marker step) re-sort by a local walk; anything else links anew.
void SweepIndex::Move(Axis& axis, uint32_t endpoint, float coordinate) {
    using namespace sweep_internal;
    SweepEndpoint* p = axis.m_pEndpoints;
    const uint16_t a = Quantise(coordinate, axis.m_MapSize);
    const uint16_t old = p[endpoint].m_Value;
    const uint16_t prev = p[endpoint].m_Prev; // never none: the first marker leads every axis
    const uint16_t next = p[endpoint].m_Next; // never none: the last marker ends every axis
    const uint16_t prevValue = prev == kSweepNoLink ? 0 : p[prev].m_Value;
    const uint16_t nextValue = next == kSweepNoLink ? kSweepNoLink : p[next].m_Value;
    if (nextValue >= a && a >= prevValue) {
        p[endpoint].m_Value = a;
        return;
    }
    if (a < prevValue && uint32_t(old - a) <= axis.m_QuantisedStep) {
        uint32_t at = prev;
        while (p[at].m_Value > a && p[at].m_Prev != kSweepNoLink) at = p[at].m_Prev;
        Unlink(p, endpoint);
        p[endpoint].m_Value = a;
        LinkAfter(p, endpoint, at);
        return;
    }
    if (a > nextValue && uint32_t(a - old) <= axis.m_QuantisedStep) {
        uint32_t at = next;
        while (p[at].m_Value < a && p[at].m_Next != kSweepNoLink) at = p[at].m_Next;
        Unlink(p, endpoint);
        p[endpoint].m_Value = a;
        if (p[at].m_Value >= a)
            LinkBefore(p, endpoint, at);
        else
            LinkAfter(p, endpoint, at);
        return;
    }
    Unlink(p, endpoint);
    Link(axis, endpoint, a);
}

int SweepIndex::InsertBox(float x, float y, float halfX, float halfY, uint32_t key,
                          int32_t& sweepSlot) {
    if (!m_pFreeSlots || m_SlotsInUse >= m_Capacity || key >= m_KeyRange) return 0;
    const uint32_t e = m_pFreeSlots[m_SlotsInUse++];
    for (Axis* pAxis : {&m_X, &m_Y}) {
        pAxis->m_pEndpoints[e].m_Key = uint16_t(key);
        pAxis->m_pEndpoints[e + 1].m_Key = uint16_t(key);
    }
    Link(m_X, e, Quantise(x - halfX, m_MapWidth));
    Link(m_X, e + 1, Quantise(x + halfX, m_MapWidth));
    Link(m_Y, e, Quantise(y - halfY, m_MapHeight));
    Link(m_Y, e + 1, Quantise(y + halfY, m_MapHeight));
    sweepSlot = int32_t(e);
    RaiseLargest(2.0f * halfX, 2.0f * halfY);
    return 1;
}

void SweepIndex::RemoveSlot(int32_t& sweepSlot) {
    if (!m_pFreeSlots || !IsLiveSlot(sweepSlot)) return;
    const uint32_t e = uint32_t(sweepSlot);
    for (Axis* pAxis : {&m_X, &m_Y}) {
        sweep_internal::Unlink(pAxis->m_pEndpoints, e);
        sweep_internal::Unlink(pAxis->m_pEndpoints, e + 1);
        pAxis->m_pEndpoints[e].m_Key = uint16_t(kSweepNoKey);
        pAxis->m_pEndpoints[e + 1].m_Key = uint16_t(kSweepNoKey);
    }
    m_pFreeSlots[--m_SlotsInUse] = uint16_t(e);
    sweepSlot = kNoSweepSlot;
}

// The largest sizes are raised here as on insert: an entry that grew past them would otherwise
// be missed by the spanning part of rectangle and point queries and could stop a nearest search
// before reaching it.
void SweepIndex::UpdateBox(float x, float y, float halfX, float halfY, const int32_t& sweepSlot) {
    if (!m_pFreeSlots || !IsLiveSlot(sweepSlot)) return;
    const uint32_t e = uint32_t(sweepSlot);
    Move(m_X, e, x - halfX);
    Move(m_X, e + 1, x + halfX);
    Move(m_Y, e, y - halfY);
    Move(m_Y, e + 1, y + halfY);
    RaiseLargest(2.0f * halfX, 2.0f * halfY);
}

uint32_t SweepIndex::FindNearest(SweepCallback callback, void* pUser, float x, float y,
                                 float* pMaxDistance) {
    if (!m_pFreeSlots) return kSweepNoKey;
    return SweepQueries::FindNearest(*this, SweepQueries::ViewOf(*this), callback, pUser, x, y,
                                     pMaxDistance);
}

void SweepIndex::QueryRect(SweepCallback callback, void* pUser, const SweepRect& rect) {
    if (m_pFreeSlots) SweepQueries::QueryRect(*this, SweepQueries::ViewOf(*this), callback, pUser, rect);
}

void SweepIndex::QueryPoint(SweepCallback callback, void* pUser, float x, float y) {
    if (m_pFreeSlots) SweepQueries::QueryPoint(*this, SweepQueries::ViewOf(*this), callback, pUser, x, y);
}

// ---------------------------------------------------------------------------------------------
// StaticSweepIndex

StaticSweepIndex::StaticSweepIndex()
    : m_Built(0), m_Capacity(0), m_pBuildX(nullptr), m_pBuildY(nullptr), m_BuildCount(0),
      m_pEndpointsX(nullptr), m_pEndpointsY(nullptr), m_pKeyEdges(nullptr) {}

int StaticSweepIndex::Init(float width, float height, uint32_t capacity) {
    Free();
    // Array indexes are kept in the two 16-bit halves of the sweep slot field.
    if (!(width > 0.0f) || !(height > 0.0f) || 2 * uint64_t(capacity) + 2 >= kSweepNoLink)
        return 0;
    InitCommon(width, height, capacity);
    m_Capacity = capacity;
    const uint32_t total = 2 * capacity + 2;
    m_pEndpointsX = static_cast<StaticSweepEndpoint*>(K_Alloc(total * sizeof(StaticSweepEndpoint)));
    m_pEndpointsY = static_cast<StaticSweepEndpoint*>(K_Alloc(total * sizeof(StaticSweepEndpoint)));
    const StaticSweepEndpoint unused{uint16_t(kSweepNoKey), uint16_t(kSweepTopValue)};
    for (uint32_t i = 0; i < total; ++i) m_pEndpointsX[i] = m_pEndpointsY[i] = unused;
    m_pKeyEdges = static_cast<uint16_t*>(K_AllocZeroed(4 * size_t(capacity) + 4, sizeof(uint16_t)));
    return 1;
}

void StaticSweepIndex::Free() {
    K_Free(m_pBuildX);
    K_Free(m_pBuildY);
    K_Free(m_pEndpointsX);
    K_Free(m_pEndpointsY);
    K_Free(m_pKeyEdges);
    FreeCommon();
    m_Built = 0;
    m_Capacity = 0;
    m_pBuildX = m_pBuildY = nullptr;
    m_BuildCount = 0;
    m_pEndpointsX = m_pEndpointsY = nullptr;
    m_pKeyEdges = nullptr;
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
    std::memcpy(m_pKeyEdges + 4 * key, edges, sizeof(edges));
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
// of its first y endpoint (low half); both halves are all ones until written.
void StaticSweepIndex::CopyBuild(BuildEndpoint* pBuild, uint32_t count, StaticSweepEndpoint* pOut,
                                 int isX) {
    for (uint32_t i = 0; i < count; ++i) {
        pOut[i] = {pBuild[i].m_Key, pBuild[i].m_Value};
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
    for (StaticSweepEndpoint* p : {m_pEndpointsX, m_pEndpointsY}) {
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
    if (m_Built) SweepQueries::QueryRect(*this, SweepQueries::ViewOf(*this), callback, pUser, rect);
}

void StaticSweepIndex::QueryPoint(SweepCallback callback, void* pUser, float x, float y) {
    if (m_Built) SweepQueries::QueryPoint(*this, SweepQueries::ViewOf(*this), callback, pUser, x, y);
}
