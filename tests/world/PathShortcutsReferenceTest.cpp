// The path finder's shortcuts against the slow answers they stand for. The sector table of the
// cell look-up against the row runs it is read from, on random rows and after rows change; and
// the bounded "is the path longer than this" against the full plan's length, on generated maps
// with islands, closed roadblocks and points off the map, in obstacles and on cell borders, at
// limits around each path's own length.
#include "PathGeneratedMap.h"
#include "k_standard/K_Memory.h"
#include "support/TempDir.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/SectorMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace path_shortcuts_test {
namespace {

// Random runs for each row: sectors or kNoSector, lengths 1..256, covering at most `width` (so
// some rows stop short and columns past them have no sector).
void FillRandomRows(SectorRows& rows, uint32_t width, uint32_t height, std::mt19937& rng) {
    rows.Free();
    rows.m_RowCount = height;
    rows.m_pRowSizes = static_cast<uint32_t*>(K_Alloc(height * sizeof(uint32_t)));
    rows.m_ppRows = static_cast<uint8_t**>(K_Alloc(height * sizeof(uint8_t*)));
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> bytes;
        uint32_t covered = 0;
        const uint32_t stop = rng() % 5 == 0 ? uint32_t(rng() % (width + 1)) : width;
        while (covered < stop) {
            uint32_t length = 1 + rng() % (rng() % 3 == 0 ? 256 : 12);
            if (covered + length > stop) length = stop - covered;
            const uint32_t sector = rng() % 6 == 0 ? kNoSector : uint32_t(rng() % 3000);
            bytes.push_back(uint8_t(sector & 0xFF));
            bytes.push_back(uint8_t(sector >> 8));
            bytes.push_back(uint8_t(length - 1));
            covered += length;
        }
        rows.m_pRowSizes[y] = uint32_t(bytes.size());
        rows.m_ppRows[y] = static_cast<uint8_t*>(K_Alloc(bytes.size() + 1));
        std::copy(bytes.begin(), bytes.end(), rows.m_ppRows[y]);
    }
}

void ExpectTableMatchesRuns(const SectorRows& rows, uint32_t width, const char* when) {
    for (uint32_t y = 0; y < rows.m_RowCount + 2; ++y)
        for (uint32_t x = 0; x < width + 3; ++x)
            ASSERT_EQ(rows.Lookup(x, y), rows.LookupRuns(x, y))
                << when << ": cell " << x << ", " << y;
}

TEST(PathShortcuts, TheSectorTableAnswersAsTheRowRunsDo) {
    std::mt19937 rng(73);
    const uint32_t sizes[][2] = {{1, 1}, {7, 3}, {64, 64}, {300, 17}, {256, 256}};
    for (const auto& size : sizes) {
        SectorRows rows;
        FillRandomRows(rows, size[0], size[1], rng);
        rows.FillCells(size[0]);
        ASSERT_EQ(rows.m_CellColumns, size[0]);
        ExpectTableMatchesRuns(rows, size[0], "filled");
        // Rows rewritten one at a time, as opening a cell does, the table told after each.
        for (int change = 0; change < 20; ++change) {
            const uint32_t y = rng() % size[1];
            SectorRows one;
            FillRandomRows(one, size[0], 1, rng);
            std::swap(rows.m_ppRows[y], one.m_ppRows[0]);
            std::swap(rows.m_pRowSizes[y], one.m_pRowSizes[0]);
            rows.FillCellRow(y);
            ExpectTableMatchesRuns(rows, size[0], "after a row changed");
        }
    }
}

// Points of every kind a caller may ask about: cell centres, cell borders (even whole numbers),
// anywhere, inside obstacles, and a little off the map.
K_Vector3 RandomPoint(std::mt19937& rng, float side) {
    const int kind = int(rng() % 4);
    const uint32_t cells = uint32_t(side / 2.0f);
    if (kind == 0)
        return K_Vector3(2.0f * float(rng() % cells) + 1.0f, 2.0f * float(rng() % cells) + 1.0f,
                         0.0f);
    if (kind == 1)
        return K_Vector3(2.0f * float(rng() % (cells + 1)), 2.0f * float(rng() % (cells + 1)),
                         0.0f);
    std::uniform_real_distribution<float> any(kind == 2 ? 0.0f : -4.0f,
                                              kind == 2 ? side : side + 4.0f);
    return K_Vector3(any(rng), any(rng), 0.0f);
}

TEST(PathShortcuts, IsPathLongerThanAnswersAsThePlannedLengthDoes) {
    struct Map {
        uint32_t seed, side, obstacles, maxObstacle, roadblocks;
    };
    // Open ground, a maze of obstacles cutting off islands, and roadblocks some of them closed.
    const Map maps[] = {{11, 48, 20, 6, 0}, {12, 64, 260, 9, 0}, {13, 64, 120, 8, 6}};
    testing_support::TempDir dir;
    std::mt19937 rng(2026);
    for (const Map& m : maps) {
        path_generated::GeneratedMap map;
        ASSERT_TRUE(map.Generate(m.seed, m.side, m.obstacles, m.maxObstacle, m.roadblocks,
                                 dir.Native("map.bin")));
        for (int32_t key = 1; key <= int32_t(m.roadblocks); key += 2)
            map.m_Map.SetRoadblockOpen(key, 0);
        const float side = 2.0f * float(m.side);
        ASSERT_EQ(InitPathPool(side, side), 1);
        SectorPathFinder finder(&map.m_Map, &map.m_Grid, side, side);
        uint32_t beyondLine = 0, withinLine = 0;
        for (int i = 0; i < 600; ++i) {
            const K_Vector3 from = RandomPoint(rng, side), to = RandomPoint(rng, side);
            const float length = finder.GetPathLength(from, to);
            const float direct = from.DistanceXY(to);
            const float limits[] = {0.0f,
                                    1.0f,
                                    10.0f,
                                    50.0f,
                                    direct,
                                    std::nextafter(direct, 0.0f),
                                    std::nextafter(direct, FLT_MAX),
                                    direct * 0.9f,
                                    length,
                                    std::nextafter(length, 0.0f),
                                    std::nextafter(length, FLT_MAX)};
            for (float limit : limits) {
                ASSERT_EQ(finder.IsPathLongerThan(from, to, limit),
                          !(finder.GetPathLength(from, to) <= limit))
                    << "map " << m.seed << ", from " << from.x << ", " << from.y << " to " << to.x
                    << ", " << to.y << ", limit " << limit << ", planned length " << length;
                (direct > limit * 1.01f + 0.01f ? beyondLine : withinLine) += 1;
            }
        }
        ShutdownPathPool();
        // Limits below the straight line (where the answer may come without a plan) and above it
        // both came up often.
        EXPECT_GT(beyondLine, 500u) << "map " << m.seed;
        EXPECT_GT(withinLine, 500u) << "map " << m.seed;
    }
}

} // namespace
} // namespace path_shortcuts_test
