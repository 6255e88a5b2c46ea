/*
 * Keeps boxes as pairs of endpoints sorted along x and y in 16-bit steps, and answers nearest,
 * rectangle and point queries by walking outward from the query position. One class links
 * endpoints into lists with marker endpoints as starting places, so boxes can change later; the
 * other gathers boxes between BeginBuild and EndBuild, sorts them into arrays and binary-searches
 * those. View types hide that difference from the shared search templates, which mark keys in bit
 * arrays owned by the index. Queries rewrite those arrays, so one must finish before another
 * starts on the same index.
 */
#include "SweepIndexReference.h"

#include "k_standard/K_Memory.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace sweep_reference {

namespace {

// End-of-axis value inside the walks. It lies outside the 16-bit index range, so it cannot be
// mistaken for an endpoint index.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// As a limit this lets everything through: the largest squared gap on one axis is 65535 squared,
// far below it.
constexpr uint64_t kUnbounded = ~uint64_t(0);

// Bits are packed 32 to a word: bit 37 is bit 5 of word 1 (37 >> 5 = 1, 37 & 31 = 5).
inline int TestBit(const uint32_t* pWords, uint32_t bit) {
    return (pWords[bit >> 5] >> (bit & 31)) & 1u;
}
inline void SetBit(uint32_t* pWords, uint32_t bit) {
    pWords[bit >> 5] |= 1u << (bit & 31);
}
inline void ClearBit(uint32_t* pWords, uint32_t bit) {
    pWords[bit >> 5] &= ~(1u << (bit & 31));
}

float ClampTo(float value, float limit) {
    if (!(value > 0.0f)) return 0.0f; // NaN as well
    return value > limit ? limit : value;
}

// (v + half quantum) x (1 / quantum), truncated; a value past the top (a size larger than the
// map) saturates instead of wrapping.
uint32_t QuantiseUnclamped(float value, float halfQuantum, float inverseQuantum) {
    // Zero, negative and NaN input all end here, so the conversion at the end never sees a
    // negative number.
    if (!(value > 0.0f)) return 0;
    // Adding half a quantum makes the truncation round to the nearest step. With a quantum of 0.5,
    // 10.3 becomes (10.3 + 0.25) * 2 = 21.1 and is stored as 21.
    const float scaled = (value + halfQuantum) * inverseQuantum;
    // Written as a negated comparison so that infinity and NaN also saturate instead of reaching
    // the integer conversion, which is undefined for them.
    if (!(scaled < 65535.0f)) return 65535;
    return uint32_t(scaled);
}

// The squared-distance limits of a nearest search with a maximum distance: only entries within
// the limit in total may become the best (not merely those within it on each axis), and the walk
// still reaches the edges of an entry that contains the point but is wider than the limit.
void NearestLimits(const float* pMaxDistance, float halfQuantum, float inverseQuantum,
                   uint64_t largestSizeSquared, uint64_t& best, uint64_t& bound) {
    best = kUnbounded;
    bound = kUnbounded;
    // A null pointer and a distance that is zero, negative or NaN all mean a search without a
    // limit.
    if (!pMaxDistance || !(*pMaxDistance > 0.0f)) return;
    const uint64_t limit = QuantiseUnclamped(*pMaxDistance, halfQuantum, inverseQuantum);
    // The search accepts a total only when it is strictly below best, so the extra 1 keeps an
    // entry exactly at the limit. With a limit of 3, best is 10 and a total of 9 still wins.
    best = limit * limit + 1;
    bound = limit * limit > largestSizeSquared ? limit * limit : largestSizeSquared;
}

// The walks over one axis, the same for the linked and the array form.
struct LinkedAxisView {
    // Entry endpoints come in pairs at even and odd indexes, with the markers stored after all of
    // them. Prev and Next turn the stored 0xFFFF into kNone, so the templates test one end value
    // for both views.
    const ReferenceSweepEndpoint* m_pEndpoints;
    uint32_t Key(uint32_t e) const { return m_pEndpoints[e].m_Key; }
    uint32_t Value(uint32_t e) const { return m_pEndpoints[e].m_Value; }
    uint32_t Prev(uint32_t e) const {
        const uint16_t p = m_pEndpoints[e].m_Prev;
        return p == 0xFFFF ? kNone : p;
    }
    uint32_t Next(uint32_t e) const {
        const uint16_t n = m_pEndpoints[e].m_Next;
        return n == 0xFFFF ? kNone : n;
    }
    // An entry endpoint e belongs to slot e / 2: its interval is [value(2s), value(2s+1)].
    int Contains(uint32_t e, uint32_t a) const {
        // Clearing the low bit gives the low endpoint from either end of the pair. This holds only
        // for entry endpoints; markers have no partner, which is why the nearest search skips
        // endpoints without a key before calling Contains.
        const uint32_t first = e & ~1u;
        return m_pEndpoints[first].m_Value <= a && a <= m_pEndpoints[first + 1].m_Value;
    }
};

// In sorted arrays the neighbours are simply the adjacent indexes. m_Count covers the whole
// allocated array, including the two keyless end stops and positions that a build did not fill.
struct ArrayAxisView {
    const ReferenceStaticSweepEndpoint* m_pEndpoints;
    uint32_t m_Count;
    int32_t m_Largest; // quantised largest size on this axis
    uint32_t Key(uint32_t e) const { return m_pEndpoints[e].m_Key; }
    uint32_t Value(uint32_t e) const { return m_pEndpoints[e].m_Value; }
    uint32_t Prev(uint32_t e) const { return e == 0 ? kNone : e - 1; }
    uint32_t Next(uint32_t e) const { return e + 1 >= m_Count ? kNone : e + 1; }
    // No slot numbering here: the partner endpoint is searched within the largest size.
    int Contains(uint32_t e, uint32_t a) const {
        const uint32_t key = m_pEndpoints[e].m_Key;
        const int32_t c = m_pEndpoints[e].m_Value;
        const int32_t q = int32_t(a);
        // An edge exactly on the query value counts as containing it, so no partner is needed.
        if (c == q) return 1;
        // With e below the query, the interval can contain it only if the partner lies above, so
        // the scan goes up to c + m_Largest. With c = 20, q = 26 and a largest size of 10 it stops
        // past 30; a partner at 28 gives 1, one at 24 gives 0. If no partner turns up, e is taken
        // as the high end and the answer is 0.
        if (c < q && q - c <= m_Largest) {
            for (uint32_t i = e + 1;
                 i < m_Count && int32_t(m_pEndpoints[i].m_Value) <= c + m_Largest; ++i)
                if (m_pEndpoints[i].m_Key == key) return int32_t(m_pEndpoints[i].m_Value) >= q;
            return 0;
        }
        // The mirror case: e is above the query, so the partner is looked for downward. The low
        // limit is held at 0, since stored values have no negative range.
        if (c > q && c - q <= m_Largest) {
            const int32_t low = c - m_Largest > 0 ? c - m_Largest : 0;
            // The decrement sits inside the condition, so the body starts at e - 1 and the loop
            // ends cleanly at index 0 with an unsigned counter.
            for (uint32_t i = e; i-- > 0 && int32_t(m_pEndpoints[i].m_Value) >= low;)
                if (m_pEndpoints[i].m_Key == key) return q >= int32_t(m_pEndpoints[i].m_Value);
            return 0;
        }
        return 0;
    }
};

// Working memory lent by the index for one query. The two bit arrays hold one bit per key and are
// cleared by the searches; m_pGap is not cleared, because a gap is read only after a bit set in
// the same query shows that it was written.
struct QueryScratch {
    uint32_t* m_pSeenX;
    uint32_t* m_pSeenY;
    uint16_t* m_pGap;
    uint32_t m_WordCount;
    void Clear(uint32_t* pWords) const { std::memset(pWords, 0, m_WordCount * sizeof(uint32_t)); }
};

// Four cursors step in the order left x, right x, left y, right y, one endpoint each per sweep,
// until every cursor has run off its axis or stopped. An entry becomes a candidate when it is met
// on its second axis; ties keep the entry found first. Totals are 64-bit: two full-range gaps
// squared do not fit in 32 bits.
template <class View>
uint32_t NearestSearch(const View& x, const View& y, uint32_t startX, uint32_t startY, uint32_t qx,
                       uint32_t qy, SweepCallback callback, void* pUser, uint64_t bound,
                       uint64_t best, uint64_t largestSquared, const QueryScratch& scratch,
                       uint64_t& bestOut) {
    scratch.Clear(scratch.m_pSeenX);
    scratch.Clear(scratch.m_pSeenY);
    // The start is the first endpoint at or above the query, so the left cursors begin one before
    // it and the right cursors on it. No endpoint is visited by both cursors of an axis.
    uint32_t cursors[4] = {startX == kNone ? kNone : x.Prev(startX), startX,
                           startY == kNone ? kNone : y.Prev(startY), startY};
    uint32_t bestKey = kSweepNoKey;
    for (;;) {
        int moved = 0;
        for (int c = 0; c < 4; ++c) {
            uint32_t e = cursors[c];
            if (e == kNone) continue;
            moved = 1;
            const View& axis = c < 2 ? x : y;
            const int left = (c & 1) == 0;
            const uint32_t key = axis.Key(e);
            const uint32_t next = left ? axis.Prev(e) : axis.Next(e);
            // Here the callback is a filter: returning 0 rejects the entry. It runs each time an
            // endpoint of the key is met, so it can be called more than once for one entry and
            // should answer the same way each time. A rejected or keyless endpoint is stepped
            // over, not treated as the end of the axis.
            if (key == kSweepNoKey || (callback && !callback(key, pUser))) {
                cursors[c] = next;
                continue;
            }
            const uint32_t q = c < 2 ? qx : qy;
            const uint32_t value = axis.Value(e);
            // The subtraction is ordered because the values are unsigned. The result is at most
            // 65535, so it fits the 16-bit gap array further down.
            uint64_t d = value > q ? value - q : q - value;
            // Values along a cursor's direction only get farther from the query, so once one is
            // out of bounds the whole direction is finished. This uses the distance to the edge
            // itself, before containment can turn it into 0.
            if (d * d > bound) {
                cursors[c] = kNone;
                continue;
            }
            // Distance is measured to the box, not to its edges: on an axis where the box covers
            // the query, the gap is 0.
            if (axis.Contains(e, q)) d = 0;
            uint32_t* pThis = c < 2 ? scratch.m_pSeenX : scratch.m_pSeenY;
            const uint32_t* pOther = c < 2 ? scratch.m_pSeenY : scratch.m_pSeenX;
            // The entry was already met on the other axis, so both gaps are known and a total can
            // be formed. With a stored gap of 3 and d = 4 the total is 25. No bit is set on this
            // axis, so an entry keeps its bit only on the axis where it was met first.
            if (TestBit(pOther, key)) {
                const uint64_t gap = scratch.m_pGap[key];
                const uint64_t total = gap * gap + d * d;
                if (total < best) {
                    best = total;
                    bestKey = key;
                    // The bound shrinks with each better entry but never below the largest size
                    // squared. With a largest size of 40 and a best total of 25 it stays at 1600,
                    // so a box whose edges are 30 away on both sides of the query is still reached
                    // and gets a gap of 0 on that axis.
                    bound = total > largestSquared ? total : largestSquared;
                }
            } else if (TestBit(pThis, key)) {
                // Met again on its first axis, from the other end or the other direction: keep the
                // smaller of the two gaps.
                if (d < scratch.m_pGap[key]) scratch.m_pGap[key] = uint16_t(d);
            } else {
                // First meeting in this query. The gap must be written together with the bit,
                // since it may still hold a number from an earlier query.
                scratch.m_pGap[key] = uint16_t(d);
                SetBit(pThis, key);
            }
            cursors[c] = next;
        }
        // A full round in which all four cursors were already at kNone ends the search.
        if (!moved) break;
    }
    bestOut = best;
    return bestKey;
}

// One axis of a rectangle or point query in quantised units. The two reaches limit the hunt for
// entries that cover the whole window without an edge in it. With a largest size of 10 and a
// window of 100 to 104, such an entry ends at 110 at most and starts at 94 at least, so 96 to 106
// is found by walking no farther than those values.
struct AxisWindow {
    uint32_t m_Start;   // first endpoint with value >= the low end of the query
    uint32_t m_Low;     // quantised low end (point: the point)
    uint32_t m_High;    // quantised high end (point: the point)
    uint32_t m_Forward; // forward reach of the spanning walk
    uint32_t m_Back;    // backward reach of the spanning walk
};

// x: A = keys with an edge inside, plus those with edges on both sides within the largest size.
template <class View> void MarkX(const View& x, const AxisWindow& w, uint32_t* pA, uint32_t* pB) {
    // The three loops form one pass outward: e carries on from the window into the forward reach,
    // then restarts just before the window and goes back. Edges equal to either end of the window
    // count as inside.
    uint32_t e = w.m_Start;
    for (; e != kNone && x.Value(e) <= w.m_High; e = x.Next(e))
        if (x.Key(e) != kSweepNoKey) SetBit(pA, x.Key(e));
    for (; e != kNone && x.Value(e) <= w.m_Forward; e = x.Next(e))
        if (x.Key(e) != kSweepNoKey) SetBit(pB, x.Key(e));
    // A key met below the window that is also in pB has edges on both sides, so it spans the
    // window and joins pA. The order matters: pB must be complete before this loop tests it.
    for (e = w.m_Start == kNone ? kNone : x.Prev(w.m_Start); e != kNone && x.Value(e) >= w.m_Back;
         e = x.Prev(e))
        if (x.Key(e) != kSweepNoKey && TestBit(pB, x.Key(e))) SetBit(pA, x.Key(e));
}

template <class View>
void ReportY(const View& y, const AxisWindow& w, int insideReports, uint32_t* pA, uint32_t* pB,
             SweepCallback callback, void* pUser) {
    // Reports keys that MarkX or PointSearch left in pA and that also match on y. The callback's
    // return value is ignored here, and a null callback just leaves nothing to call. It runs in
    // the middle of the walk while pA and pB are in use, so it must not query or change the same
    // index.
    uint32_t e = w.m_Start;
    if (insideReports) {
        for (; e != kNone && y.Value(e) <= w.m_High; e = y.Next(e)) {
            const uint32_t key = y.Key(e);
            if (key != kSweepNoKey && TestBit(pA, key)) {
                // Clearing the bit before the call means a key is reported once, even when both of
                // its edges lie in the window or the spanning part meets it again.
                ClearBit(pA, key);
                if (callback) callback(key, pUser);
            }
        }
    }
    // With insideReports at 0 this loop starts at the window itself, so an edge at the point's own
    // value is recorded as a forward edge.
    for (; e != kNone && y.Value(e) <= w.m_Forward; e = y.Next(e))
        if (y.Key(e) != kSweepNoKey) SetBit(pB, y.Key(e));
    for (e = w.m_Start == kNone ? kNone : y.Prev(w.m_Start); e != kNone && y.Value(e) >= w.m_Back;
         e = y.Prev(e)) {
        const uint32_t key = y.Key(e);
        if (key != kSweepNoKey && TestBit(pB, key) && TestBit(pA, key)) {
            ClearBit(pA, key);
            if (callback) callback(key, pUser);
        }
    }
}

template <class View>
void RectSearch(const View& x, const View& y, const AxisWindow& wx, const AxisWindow& wy,
                SweepCallback callback, void* pUser, const QueryScratch& scratch) {
    // The two arrays are not split by axis here as they are in the nearest search: pA holds the
    // keys that match on x, and pB holds forward edges for the axis being walked.
    uint32_t* pA = scratch.m_pSeenX;
    uint32_t* pB = scratch.m_pSeenY;
    scratch.Clear(pA);
    scratch.Clear(pB);
    MarkX(x, wx, pA, pB);
    // The x walk's forward marks must go, or an entry with only a lower edge on y could look as if
    // it spanned the window there.
    scratch.Clear(pB);
    ReportY(y, wy, 1, pA, pB, callback, pUser);
}

// An entry counts when it has an edge on each side of the point on both axes, an edge at the
// point's own quantised value counting as the forward side.
template <class View>
void PointSearch(const View& x, const View& y, const AxisWindow& wx, const AxisWindow& wy,
                 SweepCallback callback, void* pUser, const QueryScratch& scratch) {
    uint32_t* pA = scratch.m_pSeenX;
    uint32_t* pB = scratch.m_pSeenY;
    scratch.Clear(pA);
    scratch.Clear(pB);
    // For an entry from 10 to 20, point 20 counts: 20 is met going forward and 10 going back.
    // Point 10 does not, because both edges are then on the forward side. The y walk follows the
    // same rule.
    for (uint32_t e = wx.m_Start; e != kNone && x.Value(e) <= wx.m_Forward; e = x.Next(e))
        if (x.Key(e) != kSweepNoKey) SetBit(pB, x.Key(e));
    for (uint32_t e = wx.m_Start == kNone ? kNone : x.Prev(wx.m_Start);
         e != kNone && x.Value(e) >= wx.m_Back; e = x.Prev(e))
        if (x.Key(e) != kSweepNoKey && TestBit(pB, x.Key(e))) SetBit(pA, x.Key(e));
    scratch.Clear(pB);
    ReportY(y, wy, 0, pA, pB, callback, pUser);
}

void SwapIfGreater(float& low, float& high) {
    if (low > high) {
        const float t = low;
        low = high;
        high = t;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ReferenceSweepIndex

ReferenceSweepIndex::ReferenceSweepIndex()
    : m_MapWidth(0), m_MapHeight(0), m_KeyRange(0), m_Capacity(0), m_LargestWidth(0),
      m_LargestHeight(0), m_Quantum(0), m_HalfQuantum(0), m_InverseQuantum(0), m_X(), m_Y(),
      m_pFreeSlots(nullptr), m_SlotsInUse(0), m_LargestSizeSquared(0), m_SeenWordCount(0),
      m_pSeenX(nullptr), m_pSeenY(nullptr), m_pGap(nullptr) {}

// Prepares an empty index and returns 1, or returns 0 for sizes, spacing, key range or capacity it
// cannot hold. After a failure m_pFreeSlots is null, which the other public operations test before
// doing anything.
int ReferenceSweepIndex::Init(float width, float height, float markerSpacing, uint32_t keyRange,
                              uint32_t capacity) {
    Free();
    if (!(width > 0.0f) || !(height > 0.0f) || !(markerSpacing > 0.0f) || keyRange == 0 ||
        keyRange > 0xFFFF || capacity == 0)
        return 0;
    // Gives a marker at each end plus the inner ones: size 100 with spacing 10 gives 11 markers. A
    // size below the spacing still gets 2, so the later division by markers - 1 is never by zero.
    // A count too large to use becomes 0xFFFF, which the link limit check then rejects.
    auto markerCount = [markerSpacing](float size) -> uint32_t {
        if (!(size >= markerSpacing)) return 2;
        const float count = size / markerSpacing;
        return count < 32768.0f ? uint32_t(count) + 1 : 0xFFFFu;
    };
    const uint32_t mx = markerCount(width);
    const uint32_t my = markerCount(height);
    // Endpoint links are 16-bit with 0xFFFF as "none".
    if (2 * uint64_t(capacity) + (mx > my ? mx : my) >= 0xFFFF) return 0;

    m_MapWidth = width;
    m_MapHeight = height;
    m_KeyRange = keyRange;
    m_Capacity = capacity;
    // Both axes share the quantum of the longer side, so quantised gaps on x and y can be squared
    // and added. The shorter axis then uses only part of the 16-bit range. These three values must
    // be set before setUp, which calls Quantise.
    m_Quantum = (width > height ? width : height) / 65535.0f;
    m_HalfQuantum = m_Quantum / 2.0f;
    m_InverseQuantum = 1.0f / m_Quantum;

    auto setUp = [this, capacity](Axis& axis, uint32_t markers, float size) {
        // Indexes below 2 * capacity belong to entries, two per slot, and the markers follow.
        // Markers get a value and links below but no key, which is how the searches know to step
        // over them.
        const uint32_t total = 2 * capacity + markers;
        axis.m_pEndpoints =
            static_cast<ReferenceSweepEndpoint*>(K_Alloc(total * sizeof(ReferenceSweepEndpoint)));
        for (uint32_t e = 0; e < total; ++e) axis.m_pEndpoints[e] = {0xFFFF, 0, 0xFFFF, 0xFFFF};
        axis.m_pMarkers = static_cast<int32_t*>(K_Alloc(markers * sizeof(int32_t)));
        axis.m_MarkerCount = int32_t(markers);
        // The step is stretched so the last marker lands on the map's end: size 105 with spacing
        // 10 gives 11 markers 10.5 apart.
        axis.m_MarkerStep = size / float(markers - 1);
        axis.m_QuantisedStep =
            uint16_t(QuantiseUnclamped(axis.m_MarkerStep, m_HalfQuantum, m_InverseQuantum));
        axis.m_MapSize = size;
        for (uint32_t i = 0; i < markers; ++i) {
            const uint32_t e = 2 * capacity + i;
            axis.m_pMarkers[i] = int32_t(e);
            axis.m_pEndpoints[e].m_Value = Quantise(float(i) * axis.m_MarkerStep, size);
            axis.m_pEndpoints[e].m_Prev = i == 0 ? 0xFFFF : uint16_t(e - 1);
            axis.m_pEndpoints[e].m_Next = i + 1 == markers ? 0xFFFF : uint16_t(e + 1);
        }
        axis.m_FirstMarker = uint16_t(2 * capacity);
        axis.m_LastMarker = uint16_t(2 * capacity + markers - 1);
    };
    setUp(m_X, mx, width);
    setUp(m_Y, my, height);

    m_pFreeSlots = static_cast<uint16_t*>(K_Alloc(capacity * sizeof(uint16_t)));
    // The free list stores the even index of each slot's low endpoint, so a slot number can be
    // used directly as an endpoint index.
    for (uint32_t s = 0; s < capacity; ++s) m_pFreeSlots[s] = uint16_t(2 * s);
    m_SlotsInUse = 0;
    m_SeenWordCount = keyRange / 8 + 1;
    m_pSeenX = static_cast<uint32_t*>(K_AllocZeroed(m_SeenWordCount, sizeof(uint32_t)));
    m_pSeenY = static_cast<uint32_t*>(K_AllocZeroed(m_SeenWordCount, sizeof(uint32_t)));
    m_pGap = static_cast<uint16_t*>(K_AllocZeroed(keyRange, sizeof(uint16_t)));
    return 1;
}

void ReferenceSweepIndex::Free() {
    K_Free(m_X.m_pEndpoints);
    K_Free(m_X.m_pMarkers);
    K_Free(m_Y.m_pEndpoints);
    K_Free(m_Y.m_pMarkers);
    K_Free(m_pFreeSlots);
    K_Free(m_pSeenX);
    K_Free(m_pSeenY);
    K_Free(m_pGap);
    m_MapWidth = m_MapHeight = 0.0f;
    m_KeyRange = m_Capacity = 0;
    m_LargestWidth = m_LargestHeight = 0.0f;
    m_Quantum = m_HalfQuantum = m_InverseQuantum = 0.0f;
    m_X = Axis{};
    m_Y = Axis{};
    m_pFreeSlots = nullptr;
    m_SlotsInUse = 0;
    m_LargestSizeSquared = 0;
    m_SeenWordCount = 0;
    m_pSeenX = m_pSeenY = nullptr;
    m_pGap = nullptr;
}

uint16_t ReferenceSweepIndex::Quantise(float value, float limit) const {
    // Clamping first means a box that sticks out of the map has its outer edge stored at the map
    // border.
    return uint16_t(QuantiseUnclamped(ClampTo(value, limit), m_HalfQuantum, m_InverseQuantum));
}

int ReferenceSweepIndex::IsLiveSlot(int32_t sweepSlot) const {
    // A live slot is an even index in the entry range whose x endpoint has a key. Keys stay below
    // 0xFFFF because Init limits the key range, so that value can mark a free slot.
    return sweepSlot >= 0 && uint32_t(sweepSlot) < 2 * m_Capacity && (sweepSlot & 1) == 0 &&
           m_X.m_pEndpoints[sweepSlot].m_Key != 0xFFFF;
}

// Value 0 goes straight after the first marker; any other value starts at the marker below it
// and goes in front of the first endpoint that is not below it.
void ReferenceSweepIndex::Link(Axis& axis, uint32_t endpoint, uint16_t value) {
    ReferenceSweepEndpoint* p = axis.m_pEndpoints;
    p[endpoint].m_Value = value;
    uint32_t before;
    if (value == 0) {
        // The first marker must stay at the head of the list, so a value of 0 cannot go in front
        // of it even though the two values are equal.
        before = p[axis.m_FirstMarker].m_Next;
        if (before == 0xFFFF) before = kNone;
    } else {
        // Scales the value to a marker index: with 11 markers, 20000 * 10 / 65535 gives marker 3.
        // On the shorter axis the markers have lower values than this scale assumes, so the walk
        // forward is longer but still starts no later than it should.
        uint32_t marker = uint32_t(value) * uint32_t(axis.m_MarkerCount - 1) / 65535u;
        if (marker >= uint32_t(axis.m_MarkerCount)) marker = axis.m_MarkerCount - 1;
        before = uint32_t(axis.m_pMarkers[marker]);
        while (before != kNone && p[before].m_Value < value)
            before = p[before].m_Next == 0xFFFF ? kNone : p[before].m_Next;
    }
    if (before == kNone) { // past the last marker: only a value above the map's own can get here
        const uint32_t last = axis.m_LastMarker;
        p[endpoint].m_Prev = uint16_t(last);
        p[endpoint].m_Next = 0xFFFF;
        p[last].m_Next = uint16_t(endpoint);
        return;
    }
    // Placing the endpoint in front of the first one that is not below it keeps the list in
    // non-decreasing order. Among equal values the newest comes first.
    const uint16_t prev = p[before].m_Prev;
    p[endpoint].m_Prev = prev;
    p[endpoint].m_Next = uint16_t(before);
    p[before].m_Prev = uint16_t(endpoint);
    if (prev != 0xFFFF) p[prev].m_Next = uint16_t(endpoint);
}

namespace {
// Joins the two neighbours and clears the endpoint's own links. Its key and value stay as they
// are, so the caller has to reset or rewrite them.
void Unlink(ReferenceSweepEndpoint* p, uint32_t e) {
    const uint16_t prev = p[e].m_Prev;
    const uint16_t next = p[e].m_Next;
    if (prev != 0xFFFF) p[prev].m_Next = next;
    if (next != 0xFFFF) p[next].m_Prev = prev;
    p[e].m_Prev = p[e].m_Next = 0xFFFF;
}
// Links an endpoint that is currently out of the list directly behind another. The caller must
// have set a value that keeps the order, because nothing is compared here.
void LinkAfter(ReferenceSweepEndpoint* p, uint32_t e, uint32_t after) {
    const uint16_t next = p[after].m_Next;
    p[e].m_Prev = uint16_t(after);
    p[e].m_Next = next;
    p[after].m_Next = uint16_t(e);
    if (next != 0xFFFF) p[next].m_Prev = uint16_t(e);
}
// The counterpart of LinkAfter, with the same demands on the caller.
void LinkBefore(ReferenceSweepEndpoint* p, uint32_t e, uint32_t before) {
    const uint16_t prev = p[before].m_Prev;
    p[e].m_Next = uint16_t(before);
    p[e].m_Prev = prev;
    p[before].m_Prev = uint16_t(e);
    if (prev != 0xFFFF) p[prev].m_Next = uint16_t(e);
}
} // namespace

// Short moves (within one marker step) re-sort by a local walk; anything else links anew.
void ReferenceSweepIndex::Move(Axis& axis, uint32_t endpoint, float coordinate) {
    ReferenceSweepEndpoint* p = axis.m_pEndpoints;
    const uint16_t a = Quantise(coordinate, axis.m_MapSize);
    const uint16_t old = p[endpoint].m_Value;
    const uint16_t prev = p[endpoint].m_Prev; // never none: the first marker leads every axis
    const uint16_t next = p[endpoint].m_Next; // never none: the last marker ends every axis
    const uint16_t prevValue = prev == 0xFFFF ? 0 : p[prev].m_Value;
    const uint16_t nextValue = next == 0xFFFF ? 0xFFFF : p[next].m_Value;
    // Still between its neighbours, so only the value changes. Between 100 and 140, a move from
    // 120 to 130 leaves the links alone.
    if (nextValue >= a && a >= prevValue) {
        p[endpoint].m_Value = a;
        return;
    }
    // Moving down: walk back to the first endpoint not above the new value and link behind it. The
    // walk starts at the neighbour and leads away, so the place found is never the moving endpoint
    // and stays valid after the Unlink.
    if (a < prevValue && uint32_t(old - a) <= axis.m_QuantisedStep) {
        uint32_t at = prev;
        while (p[at].m_Value > a && p[at].m_Prev != 0xFFFF) at = p[at].m_Prev;
        Unlink(p, endpoint);
        p[endpoint].m_Value = a;
        LinkAfter(p, endpoint, at);
        return;
    }
    // Moving up works the same way in the other direction. The walk can also stop because the list
    // ends, so the value found decides on which side to link.
    if (a > nextValue && uint32_t(a - old) <= axis.m_QuantisedStep) {
        uint32_t at = next;
        while (p[at].m_Value < a && p[at].m_Next != 0xFFFF) at = p[at].m_Next;
        Unlink(p, endpoint);
        p[endpoint].m_Value = a;
        if (p[at].m_Value >= a)
            LinkBefore(p, endpoint, at);
        else
            LinkAfter(p, endpoint, at);
        return;
    }
    // For long moves, starting from a marker avoids stepping over every endpoint in between.
    Unlink(p, endpoint);
    Link(axis, endpoint, a);
}

// The first endpoint in order whose value is at least the query's, found from the marker below
// the coordinate.
uint32_t ReferenceSweepIndex::FindStart(const Axis& axis, float coordinate, uint16_t value) const {
    const ReferenceSweepEndpoint* p = axis.m_pEndpoints;
    // The coordinate must already lie within the map and match the quantised value passed along.
    // With a step of 10, 25 starts at marker 2, which stands at 20.
    float index = coordinate / axis.m_MarkerStep;
    uint32_t marker = index > 0.0f ? uint32_t(index) : 0;
    if (marker >= uint32_t(axis.m_MarkerCount)) marker = axis.m_MarkerCount - 1;
    uint32_t e = uint32_t(axis.m_pMarkers[marker]);
    // The marker may itself be at or above the value, and endpoints with an equal value can stand
    // in front of it. Walking back while the previous one still qualifies makes the result the
    // first of them, which the point and rectangle searches rely on to split forward from
    // backward.
    if (p[e].m_Value >= value) {
        while (p[e].m_Prev != 0xFFFF && p[p[e].m_Prev].m_Value >= value) e = p[e].m_Prev;
        return e;
    }
    while (e != kNone && p[e].m_Value < value) e = p[e].m_Next == 0xFFFF ? kNone : p[e].m_Next;
    return e;
}

// The largest sizes only grow until Free; removing the biggest box does not lower them. A size
// that is too large only makes walks longer, while one that is too small would cut them short.
void ReferenceSweepIndex::RaiseLargest(float width, float height) {
    int rose = 0;
    if (width > m_LargestWidth) {
        m_LargestWidth = width;
        rose = 1;
    }
    if (height > m_LargestHeight) {
        m_LargestHeight = height;
        rose = 1;
    }
    if (rose) {
        // Squares are 64-bit because the nearest search compares them with 64-bit totals. The
        // larger of the two serves as the floor for its bound on both axes.
        const uint64_t qw = QuantiseUnclamped(m_LargestWidth, m_HalfQuantum, m_InverseQuantum);
        const uint64_t qh = QuantiseUnclamped(m_LargestHeight, m_HalfQuantum, m_InverseQuantum);
        m_LargestSizeSquared = qh * qh > qw * qw ? qh * qh : qw * qw;
    }
}

// Takes a slot from the free list, gives its four endpoints the key and links them by value.
// Returns 0 and leaves sweepSlot alone when the index is not initialised or is full, or the key is
// out of range. Query marks are kept per key, so each live entry needs a key of its own.
int ReferenceSweepIndex::InsertBox(float x, float y, float halfX, float halfY, uint32_t key,
                                   int32_t& sweepSlot) {
    if (!m_pFreeSlots || m_SlotsInUse >= m_Capacity || key >= m_KeyRange) return 0;
    // Entries of m_pFreeSlots from m_SlotsInUse onward are free, which makes it a stack: the slot
    // released last is handed out first.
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

// Takes the four endpoints out of both lists and returns the slot. A number that is not a live
// slot changes nothing.
void ReferenceSweepIndex::RemoveSlot(int32_t& sweepSlot) {
    if (!m_pFreeSlots || !IsLiveSlot(sweepSlot)) return;
    const uint32_t e = uint32_t(sweepSlot);
    for (Axis* pAxis : {&m_X, &m_Y}) {
        Unlink(pAxis->m_pEndpoints, e);
        Unlink(pAxis->m_pEndpoints, e + 1);
        // Clearing the keys is what makes IsLiveSlot reject this slot until it is handed out
        // again.
        pAxis->m_pEndpoints[e].m_Key = 0xFFFF;
        pAxis->m_pEndpoints[e + 1].m_Key = 0xFFFF;
    }
    m_pFreeSlots[--m_SlotsInUse] = uint16_t(e);
    // 0xFFFF is odd and beyond the entry range, so a second removal or a later update with this
    // variable does nothing.
    sweepSlot = 0xFFFF;
}

// The largest sizes are raised here as on insert: an entry that grew past them would otherwise
// be missed by the spanning part of rectangle and point queries and could stop a nearest search
// before reaching it.
void ReferenceSweepIndex::UpdateBox(float x, float y, float halfX, float halfY,
                                    const int32_t& sweepSlot) {
    if (!m_pFreeSlots || !IsLiveSlot(sweepSlot)) return;
    // Slot and key stay the same; each of the four endpoints is moved on its own. One may pass its
    // partner for a moment, which does no harm because pairs are found by index, not by list
    // position.
    const uint32_t e = uint32_t(sweepSlot);
    Move(m_X, e, x - halfX);
    Move(m_X, e + 1, x + halfX);
    Move(m_Y, e, y - halfY);
    Move(m_Y, e + 1, y + halfY);
    RaiseLargest(2.0f * halfX, 2.0f * halfY);
}

uint32_t ReferenceSweepIndex::FindNearest(SweepCallback callback, void* pUser, float x, float y,
                                          float* pMaxDistance) {
    if (!m_pFreeSlots) return kSweepNoKey;
    // A point outside the map is moved to its border, so the search starts and measures from
    // there. FindStart also needs a coordinate within the map.
    x = ClampTo(x, m_MapWidth);
    y = ClampTo(y, m_MapHeight);
    const uint16_t qx = Quantise(x, m_MapWidth);
    const uint16_t qy = Quantise(y, m_MapHeight);
    uint64_t best;
    uint64_t bound;
    NearestLimits(pMaxDistance, m_HalfQuantum, m_InverseQuantum, m_LargestSizeSquared, best, bound);
    const QueryScratch scratch{m_pSeenX, m_pSeenY, m_pGap, m_SeenWordCount};
    uint64_t found = 0;
    const uint32_t key =
        NearestSearch(LinkedAxisView{m_X.m_pEndpoints}, LinkedAxisView{m_Y.m_pEndpoints},
                      FindStart(m_X, x, qx), FindStart(m_Y, y, qy), qx, qy, callback, pUser, bound,
                      best, m_LargestSizeSquared, scratch, found);
    // The distance doubles as input limit and result. It is overwritten only when an entry was
    // found, converted back to map units: a total of 25 with a quantum of 0.5 gives 2.5.
    if (key != kSweepNoKey && pMaxDistance) *pMaxDistance = std::sqrt(float(found)) * m_Quantum;
    return key;
}

void ReferenceSweepIndex::QueryRect(SweepCallback callback, void* pUser, const SweepRect& rect) {
    if (!m_pFreeSlots) return;
    // The corners may be given in either order. After clamping, a rectangle wholly outside the map
    // shrinks onto the border and matches entries whose edges were stored there.
    float xmin = rect.x0, xmax = rect.x1, ymin = rect.y0, ymax = rect.y1;
    SwapIfGreater(xmin, xmax);
    SwapIfGreater(ymin, ymax);
    // u is the backward and v the forward reach for entries that span the rectangle. When the
    // rectangle is more than twice as wide as the largest entry, u is greater than v and they are
    // swapped; nothing can span it then, and both spanning walks end at once.
    float u = rect.x1 - m_LargestWidth, v = rect.x0 + m_LargestWidth;
    float w = rect.y1 - m_LargestHeight, t = rect.y0 + m_LargestHeight;
    SwapIfGreater(u, v);
    SwapIfGreater(w, t);
    xmin = ClampTo(xmin, m_MapWidth);
    xmax = ClampTo(xmax, m_MapWidth);
    ymin = ClampTo(ymin, m_MapHeight);
    ymax = ClampTo(ymax, m_MapHeight);
    const uint16_t qxmin = Quantise(xmin, m_MapWidth);
    const uint16_t qymin = Quantise(ymin, m_MapHeight);
    const AxisWindow wx{FindStart(m_X, xmin, qxmin), qxmin, Quantise(xmax, m_MapWidth),
                        Quantise(v, m_MapWidth), Quantise(u, m_MapWidth)};
    const AxisWindow wy{FindStart(m_Y, ymin, qymin), qymin, Quantise(ymax, m_MapHeight),
                        Quantise(t, m_MapHeight), Quantise(w, m_MapHeight)};
    RectSearch(LinkedAxisView{m_X.m_pEndpoints}, LinkedAxisView{m_Y.m_pEndpoints}, wx, wy, callback,
               pUser, QueryScratch{m_pSeenX, m_pSeenY, m_pGap, m_SeenWordCount});
}

void ReferenceSweepIndex::QueryPoint(SweepCallback callback, void* pUser, float x, float y) {
    if (!m_pFreeSlots) return;
    // Unlike the other two queries, a point outside the map is not moved to the border but finds
    // nothing. NaN fails the comparisons as well.
    if (!(x >= 0.0f && x <= m_MapWidth && y >= 0.0f && y <= m_MapHeight)) return;
    const uint16_t qx = Quantise(x, m_MapWidth);
    const uint16_t qy = Quantise(y, m_MapHeight);
    // Low and high are the same value here. Both edges of an entry that covers the point lie
    // within one largest size of it, which sets the two reaches.
    const AxisWindow wx{FindStart(m_X, x, qx), qx, qx, Quantise(x + m_LargestWidth, m_MapWidth),
                        Quantise(x - m_LargestWidth, m_MapWidth)};
    const AxisWindow wy{FindStart(m_Y, y, qy), qy, qy, Quantise(y + m_LargestHeight, m_MapHeight),
                        Quantise(y - m_LargestHeight, m_MapHeight)};
    PointSearch(LinkedAxisView{m_X.m_pEndpoints}, LinkedAxisView{m_Y.m_pEndpoints}, wx, wy,
                callback, pUser, QueryScratch{m_pSeenX, m_pSeenY, m_pGap, m_SeenWordCount});
}

// ---------------------------------------------------------------------------------------------
// ReferenceStaticSweepIndex

ReferenceStaticSweepIndex::ReferenceStaticSweepIndex()
    : m_Built(0), m_Capacity(0), m_MapWidth(0), m_MapHeight(0), m_LargestWidth(0),
      m_LargestHeight(0), m_QuantisedLargestWidth(0), m_QuantisedLargestHeight(0), m_Quantum(0),
      m_HalfQuantum(0), m_InverseQuantum(0), m_pBuildX(nullptr), m_pBuildY(nullptr),
      m_BuildCount(0), m_pEndpointsX(nullptr), m_pEndpointsY(nullptr), m_LargestSizeSquared(0),
      m_SeenWordCount(0), m_pSeenX(nullptr), m_pSeenY(nullptr), m_pGap(nullptr) {}

// Allocates the arrays for up to capacity boxes plus two end stops. Queries return nothing until a
// build has been finished.
int ReferenceStaticSweepIndex::Init(float width, float height, uint32_t capacity) {
    Free();
    // Array indexes are kept in the two 16-bit halves of the sweep slot field.
    if (!(width > 0.0f) || !(height > 0.0f) || 2 * uint64_t(capacity) + 2 >= 0xFFFF) return 0;
    m_Capacity = capacity;
    m_MapWidth = width;
    m_MapHeight = height;
    m_Quantum = (width > height ? width : height) / 65535.0f;
    m_HalfQuantum = m_Quantum / 2.0f;
    m_InverseQuantum = 1.0f / m_Quantum;
    const uint32_t total = 2 * capacity + 2;
    m_pEndpointsX = static_cast<ReferenceStaticSweepEndpoint*>(
        K_Alloc(total * sizeof(ReferenceStaticSweepEndpoint)));
    m_pEndpointsY = static_cast<ReferenceStaticSweepEndpoint*>(
        K_Alloc(total * sizeof(ReferenceStaticSweepEndpoint)));
    // After a first build that fills only part of the arrays, the rest keeps this top value and no
    // key. The arrays then stay sorted over their full length, which the binary search covers.
    for (uint32_t i = 0; i < total; ++i) m_pEndpointsX[i] = m_pEndpointsY[i] = {0xFFFF, 0xFFFF};
    m_SeenWordCount = capacity / 8 + 1;
    m_pSeenX = static_cast<uint32_t*>(K_AllocZeroed(m_SeenWordCount, sizeof(uint32_t)));
    m_pSeenY = static_cast<uint32_t*>(K_AllocZeroed(m_SeenWordCount, sizeof(uint32_t)));
    m_pGap = static_cast<uint16_t*>(K_AllocZeroed(capacity + 1, sizeof(uint16_t)));
    return 1;
}

void ReferenceStaticSweepIndex::Free() {
    K_Free(m_pBuildX);
    K_Free(m_pBuildY);
    K_Free(m_pEndpointsX);
    K_Free(m_pEndpointsY);
    K_Free(m_pSeenX);
    K_Free(m_pSeenY);
    K_Free(m_pGap);
    m_Built = 0;
    m_Capacity = 0;
    m_MapWidth = m_MapHeight = 0.0f;
    m_LargestWidth = m_LargestHeight = 0.0f;
    m_QuantisedLargestWidth = m_QuantisedLargestHeight = 0;
    m_Quantum = m_HalfQuantum = m_InverseQuantum = 0.0f;
    m_pBuildX = m_pBuildY = nullptr;
    m_BuildCount = 0;
    m_pEndpointsX = m_pEndpointsY = nullptr;
    m_LargestSizeSquared = 0;
    m_SeenWordCount = 0;
    m_pSeenX = m_pSeenY = nullptr;
    m_pGap = nullptr;
}

uint16_t ReferenceStaticSweepIndex::Quantise(float value, float limit) const {
    return uint16_t(QuantiseUnclamped(ClampTo(value, limit), m_HalfQuantum, m_InverseQuantum));
}

// Starts collecting boxes, dropping any unfinished build; the index must have been initialised.
// Queries find nothing until EndBuild. The largest sizes carry over from earlier builds, which can
// only lengthen the walks.
void ReferenceStaticSweepIndex::BeginBuild() {
    if (!m_pEndpointsX) return;
    K_Free(m_pBuildX);
    K_Free(m_pBuildY);
    const uint32_t total = 2 * m_Capacity + 2;
    m_pBuildX = static_cast<BuildEndpoint*>(K_Alloc(total * sizeof(BuildEndpoint)));
    m_pBuildY = static_cast<BuildEndpoint*>(K_Alloc(total * sizeof(BuildEndpoint)));
    // Two keyless stops at the lowest and highest values. The top one guarantees that a binary
    // search for any 16-bit value finds an endpoint. Their null slot pointer tells CopyBuild that
    // there is nothing to write back.
    m_pBuildX[0] = m_pBuildY[0] = {0xFFFF, 0, nullptr};
    m_pBuildX[1] = m_pBuildY[1] = {0xFFFF, 0xFFFF, nullptr};
    m_BuildCount = 2;
    m_Built = 0;
}

// Adds a box to the open build and returns 0 if none is open, the build is full or the key is not
// below capacity. pSweepSlot must stay valid until EndBuild, which writes the final positions
// through it; until then both of its halves hold 0xFFFF.
int ReferenceStaticSweepIndex::AddBox(float x, float y, float halfX, float halfY, uint32_t key,
                                      int32_t* pSweepSlot) {
    if (!m_pBuildX || key >= m_Capacity || m_BuildCount + 2 > 2 * m_Capacity + 2) return 0;
    m_pBuildX[m_BuildCount] = {uint16_t(key), Quantise(x - halfX, m_MapWidth), pSweepSlot};
    m_pBuildX[m_BuildCount + 1] = {uint16_t(key), Quantise(x + halfX, m_MapWidth), pSweepSlot};
    m_pBuildY[m_BuildCount] = {uint16_t(key), Quantise(y - halfY, m_MapHeight), pSweepSlot};
    m_pBuildY[m_BuildCount + 1] = {uint16_t(key), Quantise(y + halfY, m_MapHeight), pSweepSlot};
    m_BuildCount += 2;
    *pSweepSlot = int32_t(0xFFFFFFFFu);
    int rose = 0;
    if (2.0f * halfX > m_LargestWidth) {
        m_LargestWidth = 2.0f * halfX;
        // The array view compares whole quantised values, so the largest sizes are also kept in
        // that form. They are needed here for the squared size too.
        m_QuantisedLargestWidth =
            int32_t(QuantiseUnclamped(m_LargestWidth, m_HalfQuantum, m_InverseQuantum));
        rose = 1;
    }
    if (2.0f * halfY > m_LargestHeight) {
        m_LargestHeight = 2.0f * halfY;
        m_QuantisedLargestHeight =
            int32_t(QuantiseUnclamped(m_LargestHeight, m_HalfQuantum, m_InverseQuantum));
        rose = 1;
    }
    if (rose) {
        const uint64_t qw = uint64_t(m_QuantisedLargestWidth);
        const uint64_t qh = uint64_t(m_QuantisedLargestHeight);
        m_LargestSizeSquared = qh * qh > qw * qw ? qh * qh : qw * qw;
    }
    return 1;
}

// Quicksort by value around the median of the first, middle and last values, insertion sort
// for runs of 16 or fewer. Equal values keep no particular order, but always the same one.
void ReferenceStaticSweepIndex::SortBuild(BuildEndpoint* pItems, uint32_t count) {
    while (count > 16) {
        const uint32_t last = count - 1;
        const uint32_t mid = last / 2;
        // These three swaps leave the first value at or below the pivot and the last at or above
        // it, so the first scan from each end is sure to stop inside the range.
        if (pItems[mid].m_Value < pItems[0].m_Value) std::swap(pItems[mid], pItems[0]);
        if (pItems[last].m_Value < pItems[0].m_Value) std::swap(pItems[last], pItems[0]);
        if (pItems[last].m_Value < pItems[mid].m_Value) std::swap(pItems[last], pItems[mid]);
        const uint16_t pivot = pItems[mid].m_Value;
        // Both scans also stop on values equal to the pivot, so long runs of equal endpoints are
        // split near the middle instead of all falling on one side.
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
        // Recursing into the smaller part halves the count at least each time, so the depth grows
        // only with the logarithm of the count. The larger part is handled by the loop without
        // using more stack.
        if (leftCount < count - leftCount) {
            SortBuild(pItems, leftCount);
            pItems += leftCount;
            count -= leftCount;
        } else {
            SortBuild(pItems + leftCount, count - leftCount);
            count = leftCount;
        }
    }
    // What is left holds 16 items or fewer. The strict comparison ends each shift at the first
    // value that is not greater.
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
// of its first y endpoint (low half); both halves are 0xFFFF until written.
void ReferenceStaticSweepIndex::CopyBuild(BuildEndpoint* pBuild, uint32_t count,
                                          ReferenceStaticSweepEndpoint* pOut, int isX) {
    for (uint32_t i = 0; i < count; ++i) {
        pOut[i] = {pBuild[i].m_Key, pBuild[i].m_Value};
        int32_t* pSlot = pBuild[i].m_pSweepSlot;
        if (!pSlot) continue;
        uint32_t slot = uint32_t(*pSlot);
        // The array is walked in ascending order, so the first write is the lower edge and the
        // second endpoint finds the half already filled. First positions 5 on x and 9 on y give
        // 0x00050009. Init keeps indexes below 0xFFFF, so a real position is never taken for an
        // unwritten half.
        if (isX && (slot >> 16) == 0xFFFF) slot = (slot & 0xFFFF) | (i << 16);
        if (!isX && (slot & 0xFFFF) == 0xFFFF) slot = (slot & 0xFFFF0000u) | i;
        *pSlot = int32_t(slot);
    }
}

// Sorts both axes, copies key and value into the query arrays and hands out the sweep slots. The
// build arrays, and the slot pointers in them, are dropped afterwards. Without an open build the
// call does nothing.
void ReferenceStaticSweepIndex::EndBuild() {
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

// Blanks the keys of an entry but leaves its endpoints where they are. Nothing shifts, so the
// positions stored in other objects' slots stay valid and the order is kept; searches step over
// the blanked places.
void ReferenceStaticSweepIndex::RemoveSlot(int32_t& sweepSlot) {
    if (!m_Built) return;
    const uint32_t slot = uint32_t(sweepSlot);
    const uint32_t total = 2 * m_Capacity + 2;
    const uint32_t firstX = slot >> 16;
    const uint32_t firstY = slot & 0xFFFF;
    if (firstX >= total || firstY >= total) return; // in no index (0xFFFF halves)
    const uint16_t key = m_pEndpointsX[firstX].m_Key;
    // A position that is already blank, or x and y positions with different keys, means the slot
    // does not describe a live entry here, and nothing is changed.
    if (key == 0xFFFF || m_pEndpointsY[firstY].m_Key != key) return;
    for (ReferenceStaticSweepEndpoint* p : {m_pEndpointsX, m_pEndpointsY}) {
        const uint32_t first = p == m_pEndpointsX ? firstX : firstY;
        p[first].m_Key = 0xFFFF;
        // The stored position is the lower edge, so the partner can only come later in the array.
        // It is found by its key, because the slot records just the first position on each axis.
        for (uint32_t i = first + 1; i < total; ++i)
            if (p[i].m_Key == key) {
                p[i].m_Key = 0xFFFF;
                break;
            }
    }
    sweepSlot = int32_t(0xFFFFFFFFu);
}

namespace {
// Finds the first index whose value is at least the one asked for. For 7 in 3, 7, 7, 9 the range
// narrows from 0..4 to 0..2, then 0..1, and ends at index 1, the first of the equal values.
uint32_t LowerBound(const ReferenceStaticSweepEndpoint* p, uint32_t count, uint32_t value) {
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (p[mid].m_Value < value)
            low = mid + 1;
        else
            high = mid;
    }
    return low < count ? low : kNone;
}
} // namespace

// Same contract as the linked index: the callback filters, and pMaxDistance is both limit and
// result. The point needs no separate clamping, because the start is found from the quantised
// value and Quantise already clamps.
uint32_t ReferenceStaticSweepIndex::FindNearest(SweepCallback callback, void* pUser, float x,
                                                float y, float* pMaxDistance) {
    if (!m_Built) return kSweepNoKey;
    const uint32_t total = 2 * m_Capacity + 2;
    const uint16_t qx = Quantise(x, m_MapWidth);
    const uint16_t qy = Quantise(y, m_MapHeight);
    uint64_t best;
    uint64_t bound;
    NearestLimits(pMaxDistance, m_HalfQuantum, m_InverseQuantum, m_LargestSizeSquared, best, bound);
    const ArrayAxisView ax{m_pEndpointsX, total, m_QuantisedLargestWidth};
    const ArrayAxisView ay{m_pEndpointsY, total, m_QuantisedLargestHeight};
    uint64_t found = 0;
    const uint32_t key = NearestSearch(
        ax, ay, LowerBound(m_pEndpointsX, total, qx), LowerBound(m_pEndpointsY, total, qy), qx, qy,
        callback, pUser, bound, best, m_LargestSizeSquared,
        QueryScratch{m_pSeenX, m_pSeenY, m_pGap, m_SeenWordCount}, found);
    if (key != kSweepNoKey && pMaxDistance) *pMaxDistance = std::sqrt(float(found)) * m_Quantum;
    return key;
}

void ReferenceStaticSweepIndex::QueryRect(SweepCallback callback, void* pUser,
                                          const SweepRect& rect) {
    if (!m_Built) return;
    const uint32_t total = 2 * m_Capacity + 2;
    float xmin = rect.x0, xmax = rect.x1, ymin = rect.y0, ymax = rect.y1;
    SwapIfGreater(xmin, xmax);
    SwapIfGreater(ymin, ymax);
    // The same spanning reaches and swap as in the linked index. They use the unclamped corners
    // and are clamped when quantised.
    float u = rect.x1 - m_LargestWidth, v = rect.x0 + m_LargestWidth;
    float w = rect.y1 - m_LargestHeight, t = rect.y0 + m_LargestHeight;
    SwapIfGreater(u, v);
    SwapIfGreater(w, t);
    const uint16_t qxmin = Quantise(xmin, m_MapWidth);
    const uint16_t qymin = Quantise(ymin, m_MapHeight);
    const AxisWindow wx{LowerBound(m_pEndpointsX, total, qxmin), qxmin, Quantise(xmax, m_MapWidth),
                        Quantise(v, m_MapWidth), Quantise(u, m_MapWidth)};
    const AxisWindow wy{LowerBound(m_pEndpointsY, total, qymin), qymin, Quantise(ymax, m_MapHeight),
                        Quantise(t, m_MapHeight), Quantise(w, m_MapHeight)};
    RectSearch(ArrayAxisView{m_pEndpointsX, total, m_QuantisedLargestWidth},
               ArrayAxisView{m_pEndpointsY, total, m_QuantisedLargestHeight}, wx, wy, callback,
               pUser, QueryScratch{m_pSeenX, m_pSeenY, m_pGap, m_SeenWordCount});
}

void ReferenceStaticSweepIndex::QueryPoint(SweepCallback callback, void* pUser, float x, float y) {
    if (!m_Built) return;
    // As in the linked index, a point outside the map reports nothing.
    if (!(x >= 0.0f && x <= m_MapWidth && y >= 0.0f && y <= m_MapHeight)) return;
    const uint32_t total = 2 * m_Capacity + 2;
    const uint16_t qx = Quantise(x, m_MapWidth);
    const uint16_t qy = Quantise(y, m_MapHeight);
    const AxisWindow wx{LowerBound(m_pEndpointsX, total, qx), qx, qx,
                        Quantise(x + m_LargestWidth, m_MapWidth),
                        Quantise(x - m_LargestWidth, m_MapWidth)};
    const AxisWindow wy{LowerBound(m_pEndpointsY, total, qy), qy, qy,
                        Quantise(y + m_LargestHeight, m_MapHeight),
                        Quantise(y - m_LargestHeight, m_MapHeight)};
    PointSearch(ArrayAxisView{m_pEndpointsX, total, m_QuantisedLargestWidth},
                ArrayAxisView{m_pEndpointsY, total, m_QuantisedLargestHeight}, wx, wy, callback,
                pUser, QueryScratch{m_pSeenX, m_pSeenY, m_pGap, m_SeenWordCount});
}

} // namespace sweep_reference
