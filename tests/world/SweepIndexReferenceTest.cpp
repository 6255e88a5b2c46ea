// The sweep indexes against their first implementation, kept as a reference in this folder: long
// random runs of inserts, moves, growth and removals mixed with nearest, rectangle and point
// queries, where every query must hand out the same keys in the same order (nearest: the same key
// and the same distance written back). Positions sit on a coarse grid much of the time so that
// equal edges and equal distances, where the walk order decides, come up often. The rectangle
// searches for callers that need no order (any key that passes a test, every key in no set
// order) must see the keys of the reference's rectangle query, the first search stopping at the
// first key that passes.
#include "world/SweepIndex.h"

#include "SweepIndexReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace sweep_reference_test {
namespace {

using sweep_reference::ReferenceStaticSweepIndex;
using sweep_reference::ReferenceSweepIndex;

struct Calls {
    std::vector<uint32_t> keys;
    uint32_t rejectModulus = 0; // nearest filter: keys with key % modulus == remainder refused
    uint32_t rejectRemainder = 0;
};

int Record(uint32_t key, void* pUser) {
    static_cast<Calls*>(pUser)->keys.push_back(key);
    return 1;
}

int Filter(uint32_t key, void* pUser) {
    const Calls* pCalls = static_cast<const Calls*>(pUser);
    return pCalls->rejectModulus == 0 || key % pCalls->rejectModulus != pCalls->rejectRemainder;
}

struct Box {
    float x, y, halfX, halfY;
};

// Places and sizes: on a grid of `step` most of the time (many equal quantised edges), anywhere
// otherwise, a little off the map at times.
struct Dice {
    std::mt19937 rng;
    float width, height, step;

    int Chance(int percent) { return int(rng() % 100) < percent; }
    float Uniform(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(rng);
    }
    float Coordinate(float size) {
        if (Chance(60)) {
            const int cells = int(size / step);
            return float(int(rng() % uint32_t(cells + 3)) - 1) * step;
        }
        return Uniform(-3.0f, size + 3.0f);
    }
    float Half(float largest) {
        if (Chance(10)) return 0.0f;
        if (Chance(50)) return float(1 + rng() % 4) * step / 2.0f;
        return Uniform(0.0f, largest);
    }
    Box RandomBox(float largest) {
        return {Coordinate(width), Coordinate(height), Half(largest), Half(largest)};
    }
    // Query coordinates also include far outside, exact map edges and NaN.
    float QueryCoordinate(float size) {
        const int pick = int(rng() % 100);
        if (pick < 2) return std::numeric_limits<float>::quiet_NaN();
        if (pick < 4) return size;
        if (pick < 6) return 0.0f;
        if (pick < 8) return Uniform(-4.0f * size, 5.0f * size);
        return Coordinate(size);
    }
};

int RecordAndFilter(uint32_t key, void* pUser) {
    static_cast<Calls*>(pUser)->keys.push_back(key);
    return Filter(key, pUser);
}

// The searches that need no order against the reference's keys for the same rectangle.
template <class Index>
void CompareUnorderedRect(Index& index, const std::vector<uint32_t>& referenceKeys, Dice& dice,
                          const SweepRect& rect, int query) {
    std::vector<uint32_t> expected = referenceKeys;
    std::sort(expected.begin(), expected.end());
    if constexpr (requires(Calls c) { index.VisitRect(Record, &c, rect); }) {
        Calls unordered;
        index.VisitRect(Record, &unordered, rect);
        std::sort(unordered.keys.begin(), unordered.keys.end());
        ASSERT_EQ(unordered.keys, expected) << "rectangle in no order, query " << query;
    }
    Calls any;
    any.rejectModulus = 1 + dice.rng() % 4; // 1 refuses every key
    any.rejectRemainder = dice.rng() % any.rejectModulus;
    int expectHit = 0;
    for (uint32_t key : expected) expectHit |= Filter(key, &any);
    const int hit = index.AnyInRect(RecordAndFilter, &any, rect);
    ASSERT_EQ(hit, expectHit) << "any in rectangle, query " << query;
    std::vector<uint32_t> shown = any.keys;
    for (size_t i = 0; i + 1 < shown.size(); ++i)
        ASSERT_FALSE(Filter(shown[i], &any)) << "any in rectangle went on past a hit, query " << query;
    std::sort(shown.begin(), shown.end());
    ASSERT_TRUE(std::adjacent_find(shown.begin(), shown.end()) == shown.end())
        << "any in rectangle showed a key twice, query " << query;
    ASSERT_TRUE(std::includes(expected.begin(), expected.end(), shown.begin(), shown.end()))
        << "any in rectangle showed a key outside it, query " << query;
    if (!hit) {
        ASSERT_EQ(shown, expected) << "any in rectangle missed a key, query " << query;
    }
}

// Runs one nearest, rectangle or point query on both indexes and compares the answers.
template <class Index, class Reference>
void CompareQuery(Index& index, Reference& reference, Dice& dice, uint32_t keyRange, int query) {
    const int kind = int(dice.rng() % 3);
    if (kind == 0) {
        const float x = dice.QueryCoordinate(dice.width), y = dice.QueryCoordinate(dice.height);
        Calls filter, referenceFilter;
        if (dice.Chance(40)) {
            filter.rejectModulus = 2 + dice.rng() % 5;
            filter.rejectRemainder = dice.rng() % filter.rejectModulus;
            if (dice.Chance(5)) filter.rejectModulus = 1; // refuses everything
        }
        referenceFilter = filter;
        const int limitKind = int(dice.rng() % 5);
        float limit = 0.0f;
        if (limitKind == 1) limit = -1.0f;
        if (limitKind == 2) limit = dice.Uniform(0.0f, 4.0f * dice.step);
        if (limitKind == 3) limit = float(1 + dice.rng() % 8) * dice.step;
        float distance = limit, referenceDistance = limit;
        const int useFilter = dice.Chance(85);
        const uint32_t key = index.FindNearest(useFilter ? Filter : nullptr, &filter, x, y,
                                               limitKind == 4 ? nullptr : &distance);
        const uint32_t expected =
            reference.FindNearest(useFilter ? Filter : nullptr, &referenceFilter, x, y,
                                  limitKind == 4 ? nullptr : &referenceDistance);
        ASSERT_EQ(key, expected) << "nearest, query " << query << " at " << x << ", " << y
                                 << " limit " << limit;
        ASSERT_EQ(std::memcmp(&distance, &referenceDistance, sizeof(float)), 0)
            << "nearest distance, query " << query;
        ASSERT_TRUE(key == kSweepNoKey || key < keyRange);
        return;
    }
    Calls calls, referenceCalls;
    if (kind == 1) {
        SweepRect rect{dice.QueryCoordinate(dice.width), dice.QueryCoordinate(dice.height), 0, 0};
        if (dice.Chance(70)) { // mostly small rectangles around the corner, either way round
            rect.x1 = rect.x0 + dice.Uniform(-6.0f, 6.0f) * dice.step;
            rect.y1 = rect.y0 + dice.Uniform(-6.0f, 6.0f) * dice.step;
        } else {
            rect.x1 = dice.QueryCoordinate(dice.width);
            rect.y1 = dice.QueryCoordinate(dice.height);
        }
        index.QueryRect(Record, &calls, rect);
        reference.QueryRect(Record, &referenceCalls, rect);
        ASSERT_EQ(calls.keys, referenceCalls.keys)
            << "rectangle, query " << query << " " << rect.x0 << ", " << rect.y0 << " - " << rect.x1
            << ", " << rect.y1;
        CompareUnorderedRect(index, referenceCalls.keys, dice, rect, query);
        return;
    }
    const float x = dice.QueryCoordinate(dice.width), y = dice.QueryCoordinate(dice.height);
    index.QueryPoint(Record, &calls, x, y);
    reference.QueryPoint(Record, &referenceCalls, x, y);
    ASSERT_EQ(calls.keys, referenceCalls.keys) << "point, query " << query << " " << x << ", " << y;
}

struct DynamicCase {
    float width, height, spacing, step, largest;
    uint32_t keyRange, capacity, population;
    int steps; // a little over half of them queries
    uint32_t seed;
};

TEST(SweepIndexReference, DynamicIndexHandsOutTheSameKeysInTheSameOrderAsTheReference) {
    const DynamicCase cases[] = {
        // Crowded: few places, many equal edges and tied distances.
        {64.0f, 64.0f, 5.0f, 2.0f, 3.0f, 64, 64, 60, 30000, 1},
        // A game-sized map with a sparse key range and a capacity below it.
        {512.0f, 384.0f, 5.0f, 1.0f, 2.5f, 4000, 600, 550, 50000, 2},
        // Coarse markers, wide boxes, entries that grow by update.
        {300.0f, 500.0f, 10.0f, 4.0f, 12.0f, 500, 500, 300, 40000, 3},
        // Smaller than one marker step on y, quantum set by the width.
        {1000.0f, 3.0f, 5.0f, 0.5f, 1.0f, 200, 150, 140, 40000, 4},
    };
    for (const DynamicCase& c : cases) {
        SCOPED_TRACE(c.seed);
        SweepIndex index;
        ReferenceSweepIndex reference;
        ASSERT_EQ(index.Init(c.width, c.height, c.spacing, c.keyRange, c.capacity), 1);
        ASSERT_EQ(reference.Init(c.width, c.height, c.spacing, c.keyRange, c.capacity), 1);
        Dice dice{std::mt19937(c.seed), c.width, c.height, c.step};

        struct Held {
            Box box;
            int32_t slot = kNoSweepSlot, referenceSlot = kNoSweepSlot;
        };
        std::vector<Held> held(c.keyRange);
        std::vector<uint32_t> inUse;
        auto insert = [&]() {
            const uint32_t key = dice.rng() % c.keyRange;
            Held& h = held[key];
            if (h.slot != kNoSweepSlot) return;
            h.box = dice.RandomBox(c.largest);
            const int ok = index.InsertBox(h.box.x, h.box.y, h.box.halfX, h.box.halfY, key, h.slot);
            ASSERT_EQ(ok, reference.InsertBox(h.box.x, h.box.y, h.box.halfX, h.box.halfY, key,
                                              h.referenceSlot));
            if (ok) inUse.push_back(key);
        };
        for (uint32_t i = 0; i < c.population * 2 && inUse.size() < c.population; ++i) insert();

        for (int query = 0; query < c.steps; ++query) {
            const int pick = int(dice.rng() % 100);
            if (pick < 55 || inUse.empty()) {
                CompareQuery(index, reference, dice, c.keyRange, query);
                if (::testing::Test::HasFatalFailure()) return;
                continue;
            }
            const size_t at = dice.rng() % inUse.size();
            Held& h = held[inUse[at]];
            if (pick < 62) {
                index.RemoveSlot(h.slot);
                reference.RemoveSlot(h.referenceSlot);
                ASSERT_EQ(h.slot, kNoSweepSlot);
                inUse[at] = inUse.back();
                inUse.pop_back();
            } else if (pick < 70) {
                insert();
            } else {
                if (pick < 85) { // a short step
                    h.box.x += dice.Uniform(-1.5f, 1.5f) * c.spacing;
                    h.box.y += dice.Uniform(-1.5f, 1.5f) * c.spacing;
                } else if (pick < 95) { // a jump
                    h.box.x = dice.Coordinate(c.width);
                    h.box.y = dice.Coordinate(c.height);
                } else { // a new size, at times past every size so far
                    h.box.halfX = dice.Half(c.largest * (dice.Chance(20) ? 3.0f : 1.0f));
                    h.box.halfY = dice.Half(c.largest);
                }
                index.UpdateBox(h.box.x, h.box.y, h.box.halfX, h.box.halfY, h.slot);
                reference.UpdateBox(h.box.x, h.box.y, h.box.halfX, h.box.halfY, h.referenceSlot);
            }
        }
        EXPECT_EQ(index.GetSlotsInUse(), reference.GetSlotsInUse());
        EXPECT_EQ(index.GetLargestWidth(), reference.GetLargestWidth());
    }
}

struct StaticCase {
    float width, height, step, largest;
    float sameHalf; // above 0: every box this size, so that quantising makes some a unit wider
    uint32_t capacity, population;
    int queries;
    uint32_t seed;
};

TEST(SweepIndexReference, StaticIndexHandsOutTheSameKeysInTheSameOrderAsTheReference) {
    const StaticCase cases[] = {
        {64.0f, 48.0f, 2.0f, 3.0f, 0.0f, 80, 80, 10000, 11},
        {512.0f, 512.0f, 1.0f, 4.0f, 0.0f, 2000, 1500, 12000, 12},
        {200.0f, 900.0f, 4.0f, 15.0f, 0.0f, 400, 300, 8000, 13},
        {300.0f, 300.0f, 0.37f, 1.0f, 0.9161f, 600, 600, 8000, 14},
    };
    for (const StaticCase& c : cases) {
        SCOPED_TRACE(c.seed);
        StaticSweepIndex index;
        ReferenceStaticSweepIndex reference;
        ASSERT_EQ(index.Init(c.width, c.height, c.capacity), 1);
        ASSERT_EQ(reference.Init(c.width, c.height, c.capacity), 1);
        Dice dice{std::mt19937(c.seed), c.width, c.height, c.step};
        // Queries before the build hand out nothing from either.
        CompareQuery(index, reference, dice, c.capacity, -1);

        std::vector<int32_t> slots(c.capacity), referenceSlots(c.capacity);
        std::vector<uint32_t> inUse;
        index.BeginBuild();
        reference.BeginBuild();
        for (uint32_t key = 0; key < c.capacity && inUse.size() < c.population; ++key) {
            if (dice.Chance(20)) continue; // gaps in the key range
            Box b = dice.RandomBox(c.largest);
            if (c.sameHalf > 0.0f) b.halfX = b.halfY = c.sameHalf;
            ASSERT_EQ(index.AddBox(b.x, b.y, b.halfX, b.halfY, key, &slots[key]), 1);
            ASSERT_EQ(reference.AddBox(b.x, b.y, b.halfX, b.halfY, key, &referenceSlots[key]), 1);
            inUse.push_back(key);
        }
        index.EndBuild();
        reference.EndBuild();
        ASSERT_EQ(slots, referenceSlots);

        for (int query = 0; query < c.queries; ++query) {
            if (dice.Chance(5) && !inUse.empty()) {
                const size_t at = dice.rng() % inUse.size();
                index.RemoveSlot(slots[inUse[at]]);
                reference.RemoveSlot(referenceSlots[inUse[at]]);
                inUse[at] = inUse.back();
                inUse.pop_back();
                continue;
            }
            CompareQuery(index, reference, dice, c.capacity, query);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

} // namespace
} // namespace sweep_reference_test
