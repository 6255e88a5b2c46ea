// The sweep indexes against a brute-force oracle that uses the indexes' own metric: 16-bit
// quantised box edges, per-axis gaps to the nearest edge, squared sums. Coordinates are multiples
// of 0.25, so the float sums of centre and half extent are exact and only the quantisation
// decides. The callback order of the queries is pinned by hand-worked fixtures.
#include "world/SweepIndex.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Entry {
    K_Vector3 m_Position;
    K_Vector3 m_BaseHalfExtents;
    int32_t m_SweepSlot = 0xFFFF;
    bool m_In = false;
};

// The quantisation as the indexes define it: q(v) = trunc((v + quantum / 2) / quantum) after
// clamping v to the map, quantum = max(width, height) / 65535.
struct Quantiser {
    float m_Width, m_Height, m_Quantum, m_Half, m_Inverse;
    Quantiser(float width, float height)
        : m_Width(width), m_Height(height), m_Quantum(std::max(width, height) / 65535.0f),
          m_Half(m_Quantum / 2.0f), m_Inverse(1.0f / m_Quantum) {}
    int64_t Q(float v, float limit) const {
        v = std::clamp(v, 0.0f, limit);
        return int64_t((v + m_Half) * m_Inverse);
    }
    int64_t QX(float v) const { return Q(v, m_Width); }
    int64_t QY(float v) const { return Q(v, m_Height); }
};

struct QBox {
    int64_t x0, x1, y0, y1;
};

QBox BoxOf(const Quantiser& q, const Entry& e) {
    return {
        q.QX(e.m_Position.x - e.m_BaseHalfExtents.x), q.QX(e.m_Position.x + e.m_BaseHalfExtents.x),
        q.QY(e.m_Position.y - e.m_BaseHalfExtents.y), q.QY(e.m_Position.y + e.m_BaseHalfExtents.y)};
}

int64_t Gap(int64_t q, int64_t low, int64_t high) {
    return q < low ? low - q : q > high ? q - high : 0;
}

struct Calls {
    std::vector<uint32_t> keys;
    uint32_t rejectBelow = 0; // keys below it are refused by the nearest-search filter
};

int Record(uint32_t key, void* pUser) {
    static_cast<Calls*>(pUser)->keys.push_back(key);
    return 1;
}

int Filter(uint32_t key, void* pUser) {
    return key >= static_cast<Calls*>(pUser)->rejectBelow;
}

std::vector<uint32_t> Sorted(std::vector<uint32_t> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

float Grid(std::mt19937& rng, float low, float high) {
    std::uniform_int_distribution<int> d(int(low * 4), int(high * 4));
    return float(d(rng)) / 4.0f;
}

// Checks every query kind at many random places against the oracle over the entries in use.
template <class Index>
void CheckAgainstOracle(Index& index, const std::vector<Entry>& entries, const Quantiser& q,
                        std::mt19937& rng, int rounds) {
    const float w = q.m_Width, h = q.m_Height;
    for (int round = 0; round < rounds; ++round) {
        // Rectangle, corners in either order, partly off the map at times.
        const SweepRect rect{Grid(rng, -8, w + 8), Grid(rng, -8, h + 8), Grid(rng, -8, w + 8),
                             Grid(rng, -8, h + 8)};
        {
            const int64_t rx0 = q.QX(std::min(rect.x0, rect.x1)),
                          rx1 = q.QX(std::max(rect.x0, rect.x1));
            const int64_t ry0 = q.QY(std::min(rect.y0, rect.y1)),
                          ry1 = q.QY(std::max(rect.y0, rect.y1));
            std::vector<uint32_t> expected;
            for (uint32_t k = 0; k < entries.size(); ++k) {
                if (!entries[k].m_In) continue;
                const QBox b = BoxOf(q, entries[k]);
                if (b.x0 <= rx1 && b.x1 >= rx0 && b.y0 <= ry1 && b.y1 >= ry0) expected.push_back(k);
            }
            Calls calls;
            index.QueryRect(Record, &calls, rect);
            ASSERT_EQ(Sorted(calls.keys), expected) << "rect round " << round;
        }
        // Point: an entry counts when min < point <= max on both axes (quantised).
        {
            const float px = Grid(rng, -1, w + 1), py = Grid(rng, -1, h + 1);
            std::vector<uint32_t> expected;
            const bool onMap = px >= 0 && px <= w && py >= 0 && py <= h;
            for (uint32_t k = 0; onMap && k < entries.size(); ++k) {
                if (!entries[k].m_In) continue;
                const QBox b = BoxOf(q, entries[k]);
                const int64_t qx = q.QX(px), qy = q.QY(py);
                if (b.x0 < qx && qx <= b.x1 && b.y0 < qy && qy <= b.y1) expected.push_back(k);
            }
            Calls calls;
            index.QueryPoint(Record, &calls, px, py);
            ASSERT_EQ(Sorted(calls.keys), expected) << "point round " << round;
        }
        // Nearest, with a filter and, every other round, a maximum distance.
        {
            const float px = Grid(rng, -6, w + 6), py = Grid(rng, -6, h + 6);
            const int64_t qx = q.QX(px), qy = q.QY(py);
            Calls calls;
            calls.rejectBelow = uint32_t(round % 5 == 0 ? entries.size() / 3 : 0);
            const bool limited = round % 2 == 1;
            const float limit = Grid(rng, 0.25f, 60.0f);
            const int64_t qlimit = int64_t((limit + q.m_Half) * q.m_Inverse);
            int64_t best = -1;
            for (uint32_t k = 0; k < entries.size(); ++k) {
                if (!entries[k].m_In || k < calls.rejectBelow) continue;
                const QBox b = BoxOf(q, entries[k]);
                const int64_t gx = Gap(qx, b.x0, b.x1), gy = Gap(qy, b.y0, b.y1);
                const int64_t total = gx * gx + gy * gy;
                if (limited && total > qlimit * qlimit) continue;
                if (best < 0 || total < best) best = total;
            }
            float distance = limited ? limit : 0.0f;
            const uint32_t key = index.FindNearest(Filter, &calls, px, py, &distance);
            if (best < 0) {
                ASSERT_EQ(key, kSweepNoKey) << "nearest round " << round;
                continue;
            }
            ASSERT_LT(key, entries.size()) << "nearest round " << round;
            ASSERT_TRUE(entries[key].m_In);
            ASSERT_GE(key, calls.rejectBelow);
            const QBox b = BoxOf(q, entries[key]);
            const int64_t gx = Gap(qx, b.x0, b.x1), gy = Gap(qy, b.y0, b.y1);
            ASSERT_EQ(gx * gx + gy * gy, best) << "nearest round " << round;
            ASSERT_FLOAT_EQ(distance, std::sqrt(float(best)) * q.m_Quantum);
        }
    }
}

Entry RandomEntry(std::mt19937& rng, float w, float h, float maxHalf) {
    Entry e;
    e.m_Position = K_Vector3(Grid(rng, -4, w + 4), Grid(rng, -4, h + 4), 0);
    e.m_BaseHalfExtents = K_Vector3(Grid(rng, 0, maxHalf), Grid(rng, 0, maxHalf), 0);
    return e;
}

TEST(SweepIndex, QueriesMatchTheQuantisedOracleThroughInsertsMovesGrowthAndRemovals) {
    const float w = 256.0f, h = 192.0f;
    const Quantiser q(w, h);
    SweepIndex index;
    ASSERT_EQ(index.Init(w, h, 5.0f, 400, 300), 1);
    std::mt19937 rng(20261214);
    std::vector<Entry> entries(400);
    // Keys are spread over the key range; only 300 fit.
    for (uint32_t k = 0; k < 300; ++k) {
        entries[k] = RandomEntry(rng, w, h, 3.0f);
        ASSERT_EQ(index.Insert(&entries[k], k), 1);
        entries[k].m_In = true;
    }
    CheckAgainstOracle(index, entries, q, rng, 150);

    for (int pass = 0; pass < 6; ++pass) {
        for (uint32_t k = 0; k < 300; ++k) {
            Entry& e = entries[k];
            if (!e.m_In) continue;
            // Short moves (within a marker step), long jumps, and entries that grow past every
            // size inserted so far.
            if (k % 3 == 0)
                e.m_Position = K_Vector3(Grid(rng, -4, w + 4), Grid(rng, -4, h + 4), 0);
            else
                e.m_Position += K_Vector3(Grid(rng, -4, 4), Grid(rng, -4, 4), 0);
            if (k % 17 == unsigned(pass))
                e.m_BaseHalfExtents = K_Vector3(Grid(rng, 3, 12 + 4 * pass), Grid(rng, 3, 12), 0);
            index.Update(&e);
        }
        for (uint32_t k = pass; k < 300; k += 29) {
            if (entries[k].m_In) {
                index.Remove(&entries[k]);
                EXPECT_EQ(entries[k].m_SweepSlot, 0xFFFF);
                entries[k].m_In = false;
            } else {
                entries[k] = RandomEntry(rng, w, h, 3.0f);
                ASSERT_EQ(index.Insert(&entries[k], k), 1);
                entries[k].m_In = true;
            }
        }
        CheckAgainstOracle(index, entries, q, rng, 60);
    }
}

// A rectangle inside a box that has no edge within it is found only through the largest size;
// the box reached that size by an update, not an insert.
TEST(SweepIndex, AnEntryThatGrewByUpdateStillCoversASmallRectangle) {
    SweepIndex index;
    ASSERT_EQ(index.Init(100.0f, 100.0f, 5.0f, 16, 16), 1);
    Entry small{K_Vector3(80, 80, 0), K_Vector3(0.5f, 0.5f, 0)};
    Entry grown{K_Vector3(30, 30, 0), K_Vector3(0.5f, 0.5f, 0)};
    ASSERT_EQ(index.Insert(&small, 1), 1);
    ASSERT_EQ(index.Insert(&grown, 2), 1);
    grown.m_BaseHalfExtents = K_Vector3(10, 10, 0);
    index.Update(&grown);

    Calls rect, point;
    index.QueryRect(Record, &rect, SweepRect{29, 29, 31, 31});
    index.QueryPoint(Record, &point, 30.25f, 30.25f);
    EXPECT_EQ(rect.keys, std::vector<uint32_t>{2});
    EXPECT_EQ(point.keys, std::vector<uint32_t>{2});
    float distance = 0;
    EXPECT_EQ(index.FindNearest(nullptr, nullptr, 30, 30, &distance), 2u);
    EXPECT_EQ(distance, 0.0f);
}

// Hand-worked from the walk: x marks the keys overlapping [10, 20] (key 9 only through the
// spanning walk), then y reports in order of its walk: the edges inside [20, 40] ascending
// (1 at 22, 9 at 28, 3 at 30, 5 at 36), then the backward spanning walk (7 at 10).
TEST(SweepIndex, RectangleAndPointQueriesReportInWalkOrder) {
    struct Box {
        uint32_t key;
        float x0, x1, y0, y1;
    };
    const Box boxes[] = {{3, 10, 20, 30, 34},      {1, 12, 18, 22, 26}, {7, 14, 16, 10, 50},
                         {5, 11, 13, 36, 38},      {2, 40, 45, 25, 27}, {9, 5, 30, 28, 29},
                         {4, 14.5f, 15.5f, 31, 33}};
    SweepIndex index;
    ASSERT_EQ(index.Init(100.0f, 100.0f, 5.0f, 16, 16), 1);
    StaticSweepIndex fixed;
    ASSERT_EQ(fixed.Init(100.0f, 100.0f, 16), 1);
    fixed.BeginBuild();
    Entry entries[7];
    Entry fixedEntries[7];
    for (int i = 0; i < 7; ++i) {
        const Box& b = boxes[i];
        entries[i].m_Position = K_Vector3((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, 0);
        entries[i].m_BaseHalfExtents = K_Vector3((b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2, 0);
        fixedEntries[i] = entries[i];
        ASSERT_EQ(index.Insert(&entries[i], b.key), 1);
        ASSERT_EQ(fixed.Add(&fixedEntries[i], b.key), 1);
    }
    fixed.EndBuild();

    // Point (15, 32): the backward y walk meets key 4 at 31, key 3 at 30, key 7 at 10.
    const std::vector<uint32_t> rectOrder{1, 9, 3, 4, 5, 7};
    const std::vector<uint32_t> pointOrder{4, 3, 7};
    Calls rect, point, rectStatic, pointStatic;
    index.QueryRect(Record, &rect, SweepRect{20, 40, 10, 20});
    index.QueryPoint(Record, &point, 15, 32);
    fixed.QueryRect(Record, &rectStatic, SweepRect{10, 20, 20, 40});
    fixed.QueryPoint(Record, &pointStatic, 15, 32);
    EXPECT_EQ(rect.keys, rectOrder);
    EXPECT_EQ(point.keys, pointOrder);
    EXPECT_EQ(rectStatic.keys, rectOrder);
    EXPECT_EQ(pointStatic.keys, pointOrder);
}

// Two entries at the same quantised distance from a point (x, 50) between the markers at 50 and
// 55: key 8 ends 4 to the left, key 2 starts 4 to the right, both straddle y. Key 8 is seen
// first (on x), but key 2 becomes a candidate first: the left y cursor meets key 2's lower edge
// in the first sweep and the right x cursor completes it in the second, before the left y cursor
// reaches key 8. The tie keeps key 2.
TEST(SweepIndex, NearestTiesKeepTheCandidateCompletedFirst) {
    const Quantiser q(100.0f, 100.0f);
    float x = 0;
    for (float c = 51.25f; c <= 53.75f && x == 0; c += 0.25f)
        if (q.QX(c) - q.QX(c - 4) == q.QX(c + 4) - q.QX(c)) x = c;
    ASSERT_NE(x, 0.0f) << "no point with equal quantised gaps";
    SweepIndex index;
    ASSERT_EQ(index.Init(100.0f, 100.0f, 5.0f, 16, 16), 1);
    Entry right{K_Vector3(x + 6, 50, 0), K_Vector3(2, 2, 0)};
    Entry left{K_Vector3(x - 6, 50, 0), K_Vector3(2, 2, 0)};
    ASSERT_EQ(index.Insert(&right, 2), 1);
    ASSERT_EQ(index.Insert(&left, 8), 1);
    EXPECT_EQ(index.FindNearest(nullptr, nullptr, x, 50, nullptr), 2u);
}

TEST(SweepIndex, NearestSearchLimitsAndFilters) {
    SweepIndex index;
    ASSERT_EQ(index.Init(100.0f, 100.0f, 5.0f, 16, 16), 1);
    // Key 1 is 6 away on each axis (8.49 in all), key 2 is 9 away on x only.
    Entry diagonal{K_Vector3(57, 57, 0), K_Vector3(1, 1, 0)};
    Entry straight{K_Vector3(40, 50, 0), K_Vector3(1, 1, 0)};
    ASSERT_EQ(index.Insert(&diagonal, 1), 1);
    ASSERT_EQ(index.Insert(&straight, 2), 1);

    struct Case {
        float limit;
        uint32_t expected;
    };
    // 0 is unbounded; below 8.49 key 1 is within reach on each axis but not in all, so nothing.
    const Case cases[] = {
        {0.0f, 1}, {10.0f, 1}, {8.6f, 1}, {8.4f, kSweepNoKey}, {7.0f, kSweepNoKey}};
    for (const Case& c : cases) {
        float distance = c.limit;
        EXPECT_EQ(index.FindNearest(nullptr, nullptr, 50, 50, &distance), c.expected) << c.limit;
        if (c.expected == 1)
            EXPECT_NEAR(distance, 8.485f, 0.01f);
        else
            EXPECT_EQ(distance, c.limit);
    }
    Calls none;
    none.rejectBelow = 100;
    EXPECT_EQ(index.FindNearest(Filter, &none, 50, 50, nullptr), kSweepNoKey);
}

TEST(SweepIndex, AFullIndexRefusesAndIgnoresObjectsItDoesNotHold) {
    SweepIndex index;
    ASSERT_EQ(index.Init(512.0f, 512.0f, 5.0f, 4000, 2000), 1);
    std::vector<Entry> entries(2001);
    for (uint32_t k = 0; k < 2000; ++k) {
        entries[k].m_Position = K_Vector3(float(k % 500), float(k / 4), 0);
        entries[k].m_BaseHalfExtents = K_Vector3(0.5f, 0.5f, 0);
        ASSERT_EQ(index.Insert(&entries[k], k), 1);
    }
    Entry& extra = entries[2000];
    extra.m_Position = K_Vector3(10, 10, 0);
    EXPECT_EQ(index.Insert(&extra, 3999), 0);
    EXPECT_EQ(extra.m_SweepSlot, 0xFFFF);
    // Not in the index: both are ignored, and the slots held by others stay theirs.
    extra.m_Position = K_Vector3(300, 300, 0);
    index.Update(&extra);
    index.Remove(&extra);
    EXPECT_EQ(index.GetSlotsInUse(), 2000u);
    Calls calls;
    index.QueryPoint(Record, &calls, entries[7].m_Position.x + 0.25f,
                     entries[7].m_Position.y + 0.25f);
    EXPECT_EQ(calls.keys, std::vector<uint32_t>{7});

    // A removed object removed again, and a world object that never entered.
    index.Remove(&entries[7]);
    index.Remove(&entries[7]);
    EXPECT_EQ(index.GetSlotsInUse(), 1999u);
    WorldObject object;
    object.m_SweepSlot = kNoSweepSlot;
    index.Update(&object);
    index.Remove(&object);
    EXPECT_EQ(index.GetSlotsInUse(), 1999u);
    ASSERT_EQ(index.Insert(&object, 3000), 1);
    EXPECT_TRUE(object.IsInSweepIndex());
}

TEST(SweepIndex, PointsOnAndBeyondTheBorder) {
    SweepIndex index;
    ASSERT_EQ(index.Init(100.0f, 80.0f, 5.0f, 8, 8), 1);
    Entry corner{K_Vector3(100, 80, 0), K_Vector3(2, 2, 0)}; // clamped to [98, 100] x [78, 80]
    ASSERT_EQ(index.Insert(&corner, 3), 1);
    Calls on, beyond;
    index.QueryPoint(Record, &on, 100.0f, 80.0f);
    index.QueryPoint(Record, &beyond, 100.25f, 79.0f);
    EXPECT_EQ(on.keys, std::vector<uint32_t>{3});
    EXPECT_TRUE(beyond.keys.empty());
}

TEST(StaticSweepIndex, QueriesMatchTheQuantisedOracleBeforeAndAfterRemovals) {
    const float w = 200.0f, h = 240.0f;
    const Quantiser q(w, h);
    StaticSweepIndex index;
    ASSERT_EQ(index.Init(w, h, 600), 1);
    std::mt19937 rng(7);
    std::vector<Entry> entries(600);
    index.BeginBuild();
    for (uint32_t k = 0; k < 500; ++k) {
        entries[k] = RandomEntry(rng, w, h, k % 50 == 0 ? 10.0f : 2.0f);
        // Many equal edges: a coarse grid for a third of them.
        if (k % 3 == 0)
            entries[k].m_Position = K_Vector3(float(k % 20) * 10, float(k % 24) * 10, 0);
        ASSERT_EQ(index.Add(&entries[k], k), 1);
        EXPECT_EQ(uint32_t(entries[k].m_SweepSlot), 0xFFFFFFFFu);
        entries[k].m_In = true;
    }
    EXPECT_FALSE(index.IsBuilt());
    index.EndBuild();
    ASSERT_TRUE(index.IsBuilt());
    CheckAgainstOracle(index, entries, q, rng, 200);

    for (uint32_t k = 0; k < 500; k += 3) {
        index.Remove(&entries[k]);
        entries[k].m_In = false;
        index.Remove(&entries[k]); // a second removal changes nothing
    }
    Entry never;
    never.m_SweepSlot = int32_t(0xFFFFFFFFu);
    index.Remove(&never);
    CheckAgainstOracle(index, entries, q, rng, 200);
}

// A second build over the same index holds only what it adds: the first build's entries are
// neither reported nor found nearest.
TEST(StaticSweepIndex, ASecondBuildForgetsTheFirst) {
    StaticSweepIndex index;
    ASSERT_EQ(index.Init(100.0f, 100.0f, 8), 1);
    Entry first[3] = {{K_Vector3(10, 10, 0), K_Vector3(1, 1, 0)},
                      {K_Vector3(50, 50, 0), K_Vector3(2, 2, 0)},
                      {K_Vector3(90, 20, 0), K_Vector3(1, 3, 0)}};
    index.BeginBuild();
    for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(index.Add(&first[k], k), 1);
    index.EndBuild();
    Entry second{K_Vector3(70, 70, 0), K_Vector3(1, 1, 0)};
    index.BeginBuild();
    ASSERT_EQ(index.Add(&second, 5), 1);
    index.EndBuild();

    Calls whole, small, point;
    index.QueryRect(Record, &whole, SweepRect{0, 0, 100, 100});
    index.QueryRect(Record, &small, SweepRect{48, 48, 52, 52});
    index.QueryPoint(Record, &point, 10.25f, 10.25f);
    EXPECT_EQ(whole.keys, std::vector<uint32_t>{5});
    EXPECT_TRUE(small.keys.empty());
    EXPECT_TRUE(point.keys.empty());
    EXPECT_EQ(index.FindNearest(nullptr, nullptr, 50, 50, nullptr), 5u);
}

TEST(StaticSweepIndex, RefusesKeysAndEntriesPastItsCapacity) {
    StaticSweepIndex index;
    ASSERT_EQ(index.Init(64.0f, 64.0f, 2), 1);
    Entry e[3];
    for (Entry& entry : e) entry.m_Position = K_Vector3(10, 10, 0);
    Calls calls;
    index.QueryRect(Record, &calls, SweepRect{0, 0, 64, 64}); // not built: nothing
    index.BeginBuild();
    EXPECT_EQ(index.Add(&e[0], 2), 0);
    EXPECT_EQ(index.Add(&e[0], 0), 1);
    EXPECT_EQ(index.Add(&e[1], 1), 1);
    EXPECT_EQ(index.Add(&e[2], 1), 0);
    index.EndBuild();
    index.QueryRect(Record, &calls, SweepRect{0, 0, 64, 64});
    EXPECT_EQ(Sorted(calls.keys), (std::vector<uint32_t>{0, 1}));
}

} // namespace
