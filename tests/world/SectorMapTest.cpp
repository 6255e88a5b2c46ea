// Sector maps loaded from blocks made by the sector-map writer: both layouts, the point lookup
// with its border retries, reachability with roadblocks, portal points, and blocks that must
// fail cleanly.
#include "formats/SectorMapWriter.h"
#include "k_standard/K_File.h"
#include "support/TempDir.h"
#include "world/SectorMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Source = SectorMapSource;
constexpr uint16_t N = 0xFFFF;

// 6 x 3 cells (12 x 6 world units):
//   row 0:  S0 S0 S1 S1 S2 S2
//   row 1:  S0 -- S1 -- S2 S3
//   row 2:  -- -- S3 S3 -- --
// Areas 0, 1, 2 form a chain through portals S0-S1-S2; area 1 is the roadblock (key 7);
// S3 (area 3) has no portal.
Source Fixture(bool newLayout, bool storeMatrices = false) {
    Source src;
    src.newLayout = newLayout;
    src.width = 6;
    src.height = 3;
    const std::vector<uint16_t> cells = {0, 0, 1, 1, 2, 2, 0, N, 1, N, 2, 3, N, N, 3, 3, N, N};
    src.rows = SectorRowsFromCells(6, 3, cells);
    src.rowsWord = 0xABCD;
    auto portal = [](uint32_t neighbour, float x) {
        Source::Portal p;
        p.neighbour = neighbour;
        p.values = {1, 2, 3};
        p.x0 = x;
        p.y0 = 0;
        p.x1 = x;
        p.y1 = 2;
        return p;
    };
    Source::Sector s[4];
    for (uint32_t i = 0; i < 4; ++i) {
        s[i].id = i;
        s[i].area = i;
        s[i].centre[0] = float(2 * i + 1);
        s[i].centre[1] = 1;
        s[i].block[19] = uint8_t(i + 1);
        s[i].endColumn = 6;
        s[i].endRow = 3;
    }
    s[0].portals = {portal(1, 4)};
    s[1].portals = {portal(0, 4), portal(2, 8)};
    s[1].roadblockKey = 7;
    s[2].portals = {portal(1, 8)};
    if (!newLayout) {
        // The old layout mixes all three sector forms; only version 101 carries a key.
        s[0].version = 0;
        s[2].version = -2;
        s[3].version = 12345;
    }
    src.sectors.assign(s, s + 4);
    if (newLayout) {
        for (uint32_t i = 0; i < 4; ++i) {
            Source::Area a;
            a.id = i;
            src.areas.push_back(a);
        }
        src.areas[0].neighbours = {1};
        src.areas[1].neighbours = {0, 2};
        src.areas[1].roadblockKey = 7;
        src.areas[2].neighbours = {1};
    }
    if (storeMatrices) {
        src.storeMatrices = true;
        src.liveMatrix.assign(16, false);
        for (uint32_t start : {0u, 1u, 2u})
            for (uint32_t a : {0u, 1u, 2u}) src.liveMatrix[a + 4 * start] = true;
        src.liveMatrix[3 + 4 * 3] = true;
        src.staticMatrix = src.liveMatrix;
    }
    return src;
}

class SectorMapTest : public ::testing::Test {
protected:
    // The block is placed after a few bytes of other level data, as the level loader does.
    int Load(SectorMap& map, const std::vector<uint8_t>& block, size_t cut = SIZE_MAX) {
        std::string bytes = "LEVELHDR";
        bytes.append(reinterpret_cast<const char*>(block.data()), std::min(cut, block.size()));
        m_Dir.WriteFile("level.bin", bytes);
        K_File file;
        if (!file.Open(m_Dir.Engine("level.bin").c_str()) || !file.Seek(8)) return -1;
        return map.Load(file);
    }
    testing_support::TempDir m_Dir;
};

struct LayoutCase {
    const char* name;
    bool newLayout;
    bool storeMatrices;
    uint32_t firstWord;
};
const LayoutCase kLayouts[] = {{"new, derived matrices", true, false, 0},
                               {"new, stored matrices", true, true, 0},
                               {"old, width first", false, false, 0},
                               {"old, marker 500001 then width", false, false, 500001}};

TEST_F(SectorMapTest, BothLayoutsLoadAndAnswerReachabilityWithRoadblocks) {
    const K_Vector3 inS0(1, 1, 0), inS1(5, 1, 0), inS2(9, 1, 0), inS3(5, 5, 0);
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        Source src = Fixture(c.newLayout, c.storeMatrices);
        src.firstWord = c.firstWord;
        SectorMap map;
        ASSERT_EQ(Load(map, WriteSectorMapBlock(src)), 1);
        EXPECT_EQ(map.GetSectorCount(), 4u);
        EXPECT_EQ(map.GetAreaCount(), 4u);
        EXPECT_EQ(map.GetWidth(), 6u);
        EXPECT_EQ(map.GetHeight(), 3u);
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(map.GetArea(s), s);
        EXPECT_EQ(map.GetArea(4), kNoArea);
        EXPECT_EQ(map.GetArea(kNoSector), kNoArea);
        EXPECT_EQ(map.GetSector(1)->m_Block[19], 2);

        EXPECT_TRUE(map.CanReach(inS0, inS2));
        EXPECT_FALSE(map.CanReach(inS0, inS3));
        EXPECT_FALSE(map.CanReach(inS0, K_Vector3(3, 3, 0))); // no sector there
        map.SetRoadblockOpen(7, 0);
        EXPECT_FALSE(map.GetSector(1)->IsOpen());
        EXPECT_TRUE(map.GetSector(0)->IsOpen()); // no key: always open
        EXPECT_FALSE(map.CanReach(inS0, inS2));
        EXPECT_FALSE(map.CanReach(inS0, inS1));
        EXPECT_TRUE(map.CanReach(inS1, inS1)); // a closed area reaches itself
        EXPECT_TRUE(map.AreasConnectedStatic(0, 2));
        EXPECT_FALSE(map.AreasConnected(0, 2));
        map.SetRoadblockOpen(-1, 1); // no roadblock: nothing
        EXPECT_FALSE(map.AreasConnected(0, 2));
        map.SetRoadblockOpen(7, 1);
        EXPECT_TRUE(map.CanReach(inS0, inS2));
        EXPECT_FALSE(map.AreasConnected(0, kNoArea));
        EXPECT_FALSE(map.AreasConnectedStatic(kNoArea, kNoArea));
    }
}

// An old-layout sector map whose roadblock sector is the only link: the areas, their neighbours
// and both matrices come from the sectors alone.
TEST_F(SectorMapTest, OldFormSectorsHaveNoPortalRectangles) {
    SectorMap map;
    ASSERT_EQ(Load(map, WriteSectorMapBlock(Fixture(false))), 1);
    const PathSector* pOld = map.GetSector(0);   // version 0: old form
    const PathSector* pNoKey = map.GetSector(2); // version -2: rectangles, no key
    ASSERT_TRUE(pOld && pNoKey);
    EXPECT_FALSE(pOld->HasPortalRects());
    EXPECT_TRUE(pNoKey->HasPortalRects());
    EXPECT_EQ(pNoKey->m_RoadblockKey, -1);
    // Without rectangles the portal points fall back to the sector's centre.
    const K_Vector2 centre = pOld->PortalCentre(0);
    EXPECT_EQ(centre.x, 1.0f);
    EXPECT_EQ(centre.y, 1.0f);
    const K_Vector2 clipped = pOld->ClipToPortal(0, K_Vector2(0, 0), K_Vector2(9, 9));
    EXPECT_EQ(clipped.x, 1.0f);
    uint32_t portal = 99;
    EXPECT_EQ(pOld->FindPortal(1, &portal), 1);
    EXPECT_EQ(portal, 0u);
    EXPECT_EQ(pOld->FindPortal(2, &portal), 0);
    EXPECT_EQ(pOld->m_pPortals[0].m_ValueCount, 3u);
    EXPECT_EQ(pOld->m_pPortals[0].m_pValues[2], 3);
}

TEST_F(SectorMapTest, PortalPoints) {
    SectorMap map;
    ASSERT_EQ(Load(map, WriteSectorMapBlock(Fixture(true))), 1);
    const PathSector* pSector = map.GetSector(1); // portal 0: segment (4, 0) - (4, 2)
    struct Case {
        K_Vector2 a, b, expected;
    };
    const Case cases[] = {
        {{3, 0.5f}, {5, 1.5f}, {4, 1}}, // crosses inside the segment
        {{3, -3}, {5, -1}, {4, 0}},     // crosses below it: clamped to the end
        {{3, 0}, {3, 2}, {4, 1}},       // parallel: the centre
    };
    for (const Case& c : cases) {
        const K_Vector2 p = pSector->ClipToPortal(0, c.a, c.b);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }
    const K_Vector2 centre = pSector->PortalCentre(1); // (8, 0) - (8, 2)
    EXPECT_EQ(centre.x, 8.0f);
    EXPECT_EQ(centre.y, 1.0f);

    Source src = Fixture(true);
    src.sectors[0].portals[0].x1 = 4;
    src.sectors[0].portals[0].y1 = 0; // a point, not a segment
    ASSERT_EQ(Load(map, WriteSectorMapBlock(src)), 1);
    const K_Vector2 point = map.GetSector(0)->ClipToPortal(0, K_Vector2(0, 5), K_Vector2(9, 5));
    EXPECT_EQ(point.x, 4.0f);
    EXPECT_EQ(point.y, 0.0f);
}

TEST_F(SectorMapTest, FindSectorRetriesOnlyOnCellBorders) {
    SectorMap map;
    EXPECT_EQ(map.FindSector(1, 1), kNoSector); // nothing loaded
    ASSERT_EQ(Load(map, WriteSectorMapBlock(Fixture(true))), 1);
    struct Case {
        float x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, 1, 0},                  // middle of a cell
        {3, 3, N},                  // a cell without sector, not on a border
        {3.5f, 2.5f, N}, {2, 3, 0}, // on x = 2: its own cell has none, (1, 3) has S0
        {6, 3, 1},                  // on x = 6: (5, 3) has S1
        {2, 5, N},                  // (1, 5) and (3, 5) have none either
        {3, 2, 0},                  // on y = 2: own cell (1, 1) empty, (3, 1) has S0
        {8, 4, 3},                  // corner: (7, 3) none, (7, 5) has S3
        {10, 4, 2},                 // corner: (9, 3) has S2 before (11, 5) is tried
        {4, 4, 3},                  // own cell has a sector: no retry
        {12, 1, 2},                 // right edge: own column is past the map, (11, 1) has S2
        {1, 6, N},                  // bottom edge: (1, 5) none, (1, 7) not tried
        {-1, 1, N},                 // negative: outside, although truncation gives column 0
        {-0.5f, 1, N},   {1e30f, 1, N},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.FindSector(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST_F(SectorMapTest, BadBlocksFailCleanly) {
    struct Case {
        const char* name;
        void (*mutate)(Source&);
    };
    const Case cases[] = {
        {"width 0", [](Source& s) { s.width = 0; }},
        {"width 257", [](Source& s) { s.width = 257; }},
        {"height 0", [](Source& s) { s.height = 0; }},
        {"portal to a missing sector", [](Source& s) { s.sectors[0].portals[0].neighbour = 4; }},
        {"sector in a missing area", [](Source& s) { s.sectors[2].area = 4; }},
        {"sector bounds past the map", [](Source& s) { s.sectors[1].endColumn = 7; }},
        {"area version 99", [](Source& s) { s.areas[2].version = 99; }},
        {"area id not its index", [](Source& s) { s.areas[2].id = 3; }},
        {"area neighbour missing", [](Source& s) { s.areas[0].neighbours = {4}; }},
        {"fewer rows than the height", [](Source& s) { s.rows.pop_back(); }},
        {"more rows than the height", [](Source& s) { s.rows.push_back(s.rows[0]); }},
        {"run of a missing sector", [](Source& s) { s.rows[1][0].sector = 4; }},
        {"runs past the width",
         [](Source& s) {
             s.rows[2].push_back({N, 0});
         }},
        {"matrix of the wrong size",
         [](Source& s) {
             s.storeMatrices = true;
             s.liveMatrix.assign(17, true);
             s.staticMatrix.assign(16, true);
         }},
    };
    for (const Case& c : cases) {
        Source src = Fixture(true);
        c.mutate(src);
        SectorMap map;
        ASSERT_EQ(Load(map, WriteSectorMapBlock(Fixture(true))), 1);
        EXPECT_EQ(Load(map, WriteSectorMapBlock(src)), 0) << c.name;
        // Nothing of the earlier map or the failed one is left.
        EXPECT_EQ(map.GetSectorCount(), 0u) << c.name;
        EXPECT_EQ(map.FindSector(1, 1), kNoSector) << c.name;
        EXPECT_FALSE(map.AreasConnected(0, 0)) << c.name;
    }

    // Old layout: area ids must run 0 .. count - 1.
    Source gap = Fixture(false);
    gap.sectors[3].area = 5;
    SectorMap map;
    EXPECT_EQ(Load(map, WriteSectorMapBlock(gap)), 0);
}

// Counts that the bytes cannot hold fail before anything is allocated for them.
TEST_F(SectorMapTest, HugeCountsFail) {
    const std::vector<uint8_t> good = WriteSectorMapBlock(Fixture(true));
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    // Offsets in the new layout: 0 marker, 4 width, 8 height, 12 sectors, 16 areas, 20 the first
    // sector (version, id, area, portal count at 32).
    const size_t offsets[] = {12, 16, 32};
    for (size_t at : offsets)
        for (uint32_t value : {0xFFFFFFFFu, 0x10000000u, 0xFFFFu}) {
            SectorMap map;
            EXPECT_EQ(Load(map, patched(at, value)), 0) << at << " " << value;
        }
}

TEST_F(SectorMapTest, EveryTruncationFails) {
    for (const LayoutCase& c : kLayouts) {
        Source src = Fixture(c.newLayout, c.storeMatrices);
        src.firstWord = c.firstWord;
        const std::vector<uint8_t> block = WriteSectorMapBlock(src);
        // From 1: a disk file refuses a seek to its very end, so an empty block cannot be placed.
        for (size_t cut = 1; cut < block.size(); ++cut) {
            SectorMap map;
            ASSERT_EQ(Load(map, block, cut), 0) << c.name << " cut at " << cut;
        }
    }
}

} // namespace
