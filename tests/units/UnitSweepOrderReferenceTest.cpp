// The sweep order of found units against the sort it replaced, kept here as the reference: an
// insertion sort whose comparison looks both units up by handle. Random lists of handles, the
// units' places on a coarse grid most of the time (equal x and equal y come up often, and -0 beside
// 0), some handles naming no unit, some listed twice, now and then a place that is not a number:
// the handles must come out in the same order, and so must any part of them sorted alone.
#include "units/UnitSweepOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace unit_sweep_order_test {
namespace {

struct Place {
    float x, y;
};

// The reference: the comparison as first written, a lookup per unit per comparison.
struct Reference {
    const std::map<uint32_t, Place>* pUnits;

    int ComesFirst(uint32_t a, uint32_t b) const {
        const auto ia = pUnits->find(a), ib = pUnits->find(b);
        const Place* pA = ia == pUnits->end() ? nullptr : &ia->second;
        const Place* pB = ib == pUnits->end() ? nullptr : &ib->second;
        if (!pA || !pB) return pA != nullptr;
        if (pA->x != pB->x) return pA->x < pB->x;
        if (pA->y != pB->y) return pA->y < pB->y;
        return a < b;
    }
    void Sort(std::vector<uint32_t>& found) const {
        for (uint32_t i = 1; i < found.size(); ++i) {
            const uint32_t key = found[i];
            uint32_t j = i;
            for (; j > 0 && ComesFirst(key, found[j - 1]); --j) found[j] = found[j - 1];
            found[j] = key;
        }
    }
};

std::vector<uint32_t> SortedByKeys(const std::map<uint32_t, Place>& units,
                                   const std::vector<uint32_t>& found) {
    std::vector<UnitSweepKey> keys(found.size()), scratch(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const auto it = units.find(found[i]);
        keys[i].m_Handle = found[i];
        keys[i].m_Found = it != units.end();
        if (keys[i].m_Found) keys[i].m_X = it->second.x, keys[i].m_Y = it->second.y;
    }
    SortInSweepOrder(keys.data(), uint32_t(keys.size()), scratch.data());
    std::vector<uint32_t> out(found.size());
    for (size_t i = 0; i < found.size(); ++i) out[i] = keys[i].m_Handle;
    return out;
}

struct Case {
    const char* name;
    uint32_t largest;   // list sizes up to this
    int gridPercent;    // places on the coarse grid
    int missingPercent; // handles naming no unit
    int twicePercent;   // handles listed twice
    int nanPermille;    // places that are not numbers
};

const Case kCases[] = {
    {"spread", 300, 10, 0, 0, 0},
    {"on a grid", 300, 90, 0, 0, 0},
    {"with missing units", 400, 60, 15, 0, 0},
    {"with handles twice", 400, 60, 5, 10, 0},
    {"small lists", 20, 70, 10, 5, 0},
    {"with places not numbers", 200, 60, 10, 5, 20},
};

TEST(UnitSweepOrder, SortsAsTheInsertionSortWithLookupsDid) {
    for (const Case& c : kCases) {
        std::mt19937 rng(73);
        auto chance = [&](int percent) { return int(rng() % 100) < percent; };
        for (int round = 0; round < 100; ++round) {
            std::map<uint32_t, Place> units;
            std::vector<uint32_t> found;
            const uint32_t n = rng() % (c.largest + 1);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t handle = (rng() % 4000) + 1;
                if (chance(c.twicePercent) && !found.empty()) {
                    found.push_back(found[rng() % found.size()]);
                    continue;
                }
                found.push_back(handle);
                if (chance(c.missingPercent) || units.count(handle)) continue;
                Place p;
                if (chance(c.gridPercent)) {
                    p.x = float(int(rng() % 7) - 3) * 2.0f;
                    p.y = float(int(rng() % 7) - 3) * 2.0f;
                    if (p.x == 0.0f && chance(50)) p.x = -0.0f;
                } else {
                    p.x = std::uniform_real_distribution<float>(-50.0f, 50.0f)(rng);
                    p.y = std::uniform_real_distribution<float>(-50.0f, 50.0f)(rng);
                }
                if (int(rng() % 1000) < c.nanPermille)
                    (chance(50) ? p.x : p.y) = std::numeric_limits<float>::quiet_NaN();
                units[handle] = p;
            }
            std::vector<uint32_t> expected = found;
            Reference{&units}.Sort(expected);
            ASSERT_EQ(SortedByKeys(units, found), expected)
                << c.name << ", round " << round << ", " << n << " found";
            // A call for help sorts only the units it keeps (all places numbers): they must
            // come out as the kept part of the whole list's order.
            if (c.nanPermille) continue;
            const uint32_t salt = rng();
            auto keep = [&](uint32_t h) { return units.count(h) && (h * 2654435761u ^ salt) % 3; };
            std::vector<uint32_t> kept, keptExpected;
            for (uint32_t h : found)
                if (keep(h)) kept.push_back(h);
            for (uint32_t h : expected)
                if (keep(h)) keptExpected.push_back(h);
            ASSERT_EQ(SortedByKeys(units, kept), keptExpected)
                << c.name << ", round " << round << ", " << kept.size() << " kept";
        }
    }
}

// Lists made to walk every merge width: sizes around each run and power-of-two boundary.
TEST(UnitSweepOrder, EveryLengthAroundTheMergeWidths) {
    std::mt19937 rng(7);
    for (uint32_t n = 0; n <= 140; ++n) {
        std::map<uint32_t, Place> units;
        std::vector<uint32_t> found;
        for (uint32_t i = 0; i < n; ++i) {
            found.push_back(i + 1);
            units[i + 1] = Place{float(rng() % 5), float(rng() % 3)};
        }
        std::vector<uint32_t> expected = found;
        Reference{&units}.Sort(expected);
        ASSERT_EQ(SortedByKeys(units, found), expected) << n << " found";
    }
}

} // namespace
} // namespace unit_sweep_order_test
