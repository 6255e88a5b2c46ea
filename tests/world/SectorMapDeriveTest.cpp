// Sector maps derived from passability grids, loaded as the game loads them: every passable
// cell lies in exactly one sector and no other cell in any, and CanReach between cells equals a
// flood fill over the grid. Passability derived from a terrain's slopes and water.
#include "formats/SectorMapDerive.h"
#include "k_standard/K_File.h"
#include "support/TempDir.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sector_derive_test {

// Connected sets of passable cells (4-neighbours): a label per cell, -1 for blocked.
std::vector<int> FloodLabels(uint32_t w, uint32_t h, const std::vector<bool>& passable) {
    std::vector<int> label(size_t(w) * h, -1);
    int next = 0;
    for (uint32_t start = 0; start < w * h; ++start) {
        if (!passable[start] || label[start] >= 0) continue;
        std::vector<uint32_t> stack = {start};
        label[start] = next;
        while (!stack.empty()) {
            const uint32_t c = stack.back();
            stack.pop_back();
            const uint32_t x = c % w, y = c / w;
            const uint32_t around[4] = {x > 0 ? c - 1 : c, x + 1 < w ? c + 1 : c, y > 0 ? c - w : c,
                                        y + 1 < h ? c + w : c};
            for (uint32_t n : around)
                if (passable[n] && label[n] < 0) {
                    label[n] = next;
                    stack.push_back(n);
                }
        }
        ++next;
    }
    return label;
}

TEST(SectorMapDeriveTest, SectorsCoverThePassableCellsAndReachMatchesAFloodFill) {
    struct GridCase {
        uint32_t w, h;
        double density;
        uint32_t seed;
    };
    const GridCase cases[] = {{1, 1, 1.0, 1},    {5, 3, 0.6, 2},   {37, 23, 0.7, 3},
                              {64, 64, 0.55, 4}, {100, 9, 0.9, 5}, {256, 256, 0.8, 6}};
    testing_support::ScratchFile scratch("sectors.bin");
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        std::mt19937 random(c.seed);
        std::bernoulli_distribution open(c.density);
        std::vector<bool> passable(size_t(c.w) * c.h);
        for (size_t i = 0; i < passable.size(); ++i) passable[i] = open(random);
        SectorMapSource source;
        ASSERT_TRUE(DeriveSectorMap(c.w, c.h, passable, source));
        scratch.WriteBytes(WriteSectorMapBlock(source));
        K_File file;
        ASSERT_EQ(file.Open(scratch.Path()), 1);
        SectorMap map;
        ASSERT_EQ(map.Load(file), 1);

        std::vector<uint32_t> cellSector(passable.size());
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                const uint32_t sector = map.FindSector(2.0f * x + 1.0f, 2.0f * y + 1.0f);
                cellSector[y * c.w + x] = sector;
                if (!passable[y * c.w + x]) {
                    ASSERT_EQ(sector, kNoSector) << x << ", " << y;
                    continue;
                }
                ASSERT_NE(sector, kNoSector) << x << ", " << y;
                const PathSector* s = map.GetSector(sector);
                ASSERT_TRUE(x >= s->m_FirstColumn && x < s->m_EndColumn && y >= s->m_FirstRow &&
                            y < s->m_EndRow);
            }
        // Each sector's rectangle holds its own cells only.
        for (uint32_t i = 0; i < map.GetSectorCount(); ++i) {
            const PathSector* s = map.GetSector(i);
            EXPECT_LE(s->m_EndColumn - s->m_FirstColumn, kDerivedSectorSide);
            for (uint32_t y = s->m_FirstRow; y < s->m_EndRow; ++y)
                for (uint32_t x = s->m_FirstColumn; x < s->m_EndColumn; ++x)
                    ASSERT_EQ(cellSector[y * c.w + x], i);
        }
        const std::vector<int> label = FloodLabels(c.w, c.h, passable);
        std::uniform_int_distribution<uint32_t> cell(0, c.w * c.h - 1);
        for (int i = 0; i < 3000; ++i) {
            const uint32_t a = cell(random), b = cell(random);
            const K_Vector3 p(2.0f * (a % c.w) + 1.0f, 2.0f * (a / c.w) + 1.0f, 0.0f);
            const K_Vector3 q(2.0f * (b % c.w) + 1.0f, 2.0f * (b / c.w) + 1.0f, 0.0f);
            const bool expected = label[a] >= 0 && label[a] == label[b];
            ASSERT_EQ(map.CanReach(p, q) != 0, expected) << a << " to " << b;
        }
    }
    // Sides a sector map cannot have.
    SectorMapSource source;
    EXPECT_FALSE(DeriveSectorMap(0, 4, {}, source));
    EXPECT_FALSE(DeriveSectorMap(257, 1, std::vector<bool>(257, true), source));
    EXPECT_FALSE(DeriveSectorMap(4, 4, std::vector<bool>(15, true), source));
}

TEST(SectorMapDeriveTest, PassabilityFromSlopesAndWater) {
    Terrain terrain;
    ASSERT_EQ(terrain.Create(4, 2), 1);
    // Flat but for a steep step between columns 2 and 3; vertex column 0 of row 0..2 is water.
    for (uint32_t y = 0; y <= 2; ++y)
        for (uint32_t x = 0; x <= 4; ++x) {
            TerrainVertex* v = terrain.GetVertex(x, y);
            v->m_Height = x >= 3 ? 10.0f : 0.0f;
            if (x == 0) {
                v->m_WaterRegion = 1;
                v->m_Flags |= kTerrainSubmerged;
            }
        }
    terrain.RebuildAllPatches(1, 1);
    const std::vector<bool> land = DerivePassability(terrain, 0.7f, false);
    const std::vector<bool> water = DerivePassability(terrain, 0.7f, true);
    // Cell 0 touches water, cell 2 climbs the step; cells 1 and 3 are flat and dry.
    const std::vector<bool> expectedLand = {false, true, false, true, false, true, false, true};
    EXPECT_EQ(land, expectedLand);
    EXPECT_EQ(water, std::vector<bool>(8, false)); // no cell has all four corners under water
    for (uint32_t y = 0; y <= 2; ++y) {
        terrain.GetVertex(1, y)->m_WaterRegion = 1;
        terrain.GetVertex(1, y)->m_Flags |= kTerrainSubmerged;
    }
    const std::vector<bool> lake = DerivePassability(terrain, 0.7f, true);
    EXPECT_TRUE(lake[0]);
    EXPECT_TRUE(lake[4]);
    EXPECT_FALSE(lake[1]);
}

} // namespace sector_derive_test
