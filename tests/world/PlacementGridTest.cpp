// Building placement tests over a small made-up world: the map and cell rules, the cell marks,
// the nudge rule on all 512 blocked patterns against the rule written out here, the snap past a
// post, and the ring search's order of positions.
#include "world/PlacementGrid.h"

#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace placement_grid_test {

// 64 x 64 world units; blocked cells and blocking boxes of one kind.
class FakeWorld : public PlacementWorld {
public:
    float GetWorldWidth() override { return 64.0f; }
    float GetWorldHeight() override { return 64.0f; }
    int HasPassabilityGrid() override { return 1; }
    int IsCellBlocked(int32_t col, int32_t row) override { return m_Cells.count({col, row}) ? 1 : 0; }
    void QueryBlockers(int kind, const SweepRect& r, int, int forComputer, BlockerCallback callback,
                       void* pUser) override {
        if (kind == kPlacementBuildings && forComputer) m_Queries.push_back(r);
        if (kind != kPlacementObjects) return;
        for (const PlacementBox& b : m_Boxes) {
            if (b.m_CentreX + b.m_HalfX <= std::fmin(r.x0, r.x1) || b.m_CentreX - b.m_HalfX >= std::fmax(r.x0, r.x1) ||
                b.m_CentreY + b.m_HalfY <= std::fmin(r.y0, r.y1) || b.m_CentreY - b.m_HalfY >= std::fmax(r.y0, r.y1))
                continue;
            if (!callback(b, pUser)) return;
        }
    }
    std::set<std::pair<int32_t, int32_t>> m_Cells;
    std::vector<PlacementBox> m_Boxes;
    std::vector<SweepRect> m_Queries;
};

class PlacementGridTest : public ::testing::Test {
protected:
    void SetUp() override { SetPlacementWorld(&m_World); }
    void TearDown() override { SetPlacementWorld(nullptr); }
    FakeWorld m_World;
    PlacementGrid m_Grid;
};

TEST_F(PlacementGridTest, MapEdgesCellsAndFootprintSize) {
    struct Case {
        float x, y, w, h;
        int clear;
    };
    const Case cases[] = {
        {5, 5, 10, 10, 1},     // left edge at 0
        {59, 30, 10, 10, 0},   // right edge at exactly 64: the bound is strict
        {58.9f, 30, 10, 10, 1},
        {30, 30, 20, 20, 1},   // 11 x 11 cells
        {30, 30, 22, 4, 0},    // 12 columns would run past the grid
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_Grid.IsClear(c.x, c.y, 0, c.w, c.h, 0), c.clear) << c.x << " " << c.w;
        EXPECT_EQ(m_Grid.IsClearForComputer(c.x, c.y, 0, c.w, c.h, 0), c.clear) << c.x << " " << c.w;
    }
    SetPlacementWorld(nullptr);
    EXPECT_EQ(m_Grid.IsClear(30, 30, 0, 4, 4, 0), 0) << "no map";
    SetPlacementWorld(&m_World);

    m_World.m_Cells.insert({15, 15});
    EXPECT_EQ(m_Grid.IsClear(30, 30, 0, 4, 4, 0), 0);
    // Footprint 26..34 x 26..31: its top row (cell 15, y 30..32) is clipped at y 31, so a box
    // lying above 31 inside that cell does not mark it.
    m_World.m_Cells.clear();
    m_World.m_Boxes = {{33.0f, 31.5f, 0.5f, 0.4f}, {27.0f, 27.0f, 0.5f, 0.5f}};
    EXPECT_EQ(m_Grid.MarkBlockedCells(30, 28.5f, 0, 8, 5, 0), 0);
    EXPECT_EQ(m_Grid.m_FirstColumn, 13);
    EXPECT_EQ(m_Grid.m_FirstRow, 13);
    EXPECT_TRUE(m_Grid.IsCellMarked(13, 13));
    EXPECT_FALSE(m_Grid.IsCellMarked(16, 15));
    int marked = 0;
    for (int32_t row = 13; row <= 15; ++row)
        for (int32_t col = 13; col <= 17; ++col) marked += m_Grid.IsCellMarked(col, row);
    EXPECT_EQ(marked, 1);
}

// The rule written out by compass name, one blocked pattern at a time.
bool WrittenOutNudgeable(uint32_t p) {
    const char* names[9] = {"NW", "N", "NE", "W", "C", "E", "SW", "S", "SE"};
    std::set<std::string> blocked;
    for (int i = 0; i < 9; ++i)
        if (p & (1u << i)) blocked.insert(names[i]);
    const auto has = [&](const char* a) { return blocked.count(a) > 0; };
    const std::vector<std::vector<const char*>> never = {
        {"C"},           {"W", "E"},        {"W", "NE", "S"},  {"W", "N", "SE"}, {"W", "NE", "SE"},
        {"N", "S"},      {"N", "SW", "SE"}, {"N", "SW", "E"},
    };
    for (const auto& combination : never) {
        bool all = true;
        for (const char* name : combination) all = all && has(name);
        if (all) return false;
    }
    if (!has("NW")) return true;
    const bool oneFreeCorner = !has("NE") || !has("SW") || !has("SE");
    return oneFreeCorner && !(has("E") && has("S")) && !(has("E") && has("SW")) &&
           (!has("NE") || !has("S"));
}

TEST_F(PlacementGridTest, NudgeRuleOnEveryBlockedPattern) {
    int nudgeable = 0;
    for (uint32_t p = 0; p < 512; ++p) {
        EXPECT_EQ(PlacementGrid::IsNudgeable(p) != 0, WrittenOutNudgeable(p)) << p;
        nudgeable += WrittenOutNudgeable(p);
    }
    EXPECT_GT(nudgeable, 0);
    EXPECT_LT(nudgeable, 256);
}

TEST_F(PlacementGridTest, SnapsPastAPostAndNeverPastABlockedCentre) {
    // A 9 x 9 footprint at (30, 30): left 25.5. A post 1 unit wide at x 25.5..26.5 in the
    // middle of the left column.
    m_World.m_Boxes = {{26.0f, 30.0f, 0.5f, 0.5f}};
    float result[6];
    ASSERT_EQ(m_Grid.FindNudgedPlacement(30, 30, 0, 9, 9, 0, result), 1);
    EXPECT_NEAR(result[3] - 30.0f, 26.5f - 25.5f + 0.2f, 1e-5f);
    EXPECT_EQ(result[4], 30.0f);
    EXPECT_EQ(result[0], 30.0f);
    EXPECT_EQ(m_Grid.IsClear(result[3], result[4], 0, 9, 9, 0), 1);

    m_World.m_Boxes = {{30.0f, 30.0f, 0.5f, 0.5f}};
    ASSERT_EQ(m_Grid.FindNudgedPlacement(30, 30, 0, 9, 9, 0, result), 0);
    EXPECT_EQ(m_Grid.m_NoNudge, 1);
    EXPECT_EQ(result[3], 30.0f);
}

TEST_F(PlacementGridTest, RingSearchTestsTheCentreOnceThenAlternatesAroundTheStart) {
    // Every spot is blocked by a building: the search walks all rings up to radius 4.
    m_World.m_Boxes.clear();
    struct AlwaysBuilding : FakeWorld {
        void QueryBlockers(int kind, const SweepRect& r, int p, int c, BlockerCallback cb, void* u) override {
            FakeWorld::QueryBlockers(kind, r, p, c, cb, u);
            if (kind == kPlacementBuildings) cb(PlacementBox{0, 0, 1, 1}, u);
        }
    } world;
    SetPlacementWorld(&world);
    K_Vector3 out;
    EXPECT_EQ(FindPlacementNear(m_Grid, K_Vector3(30, 30, 0), 1.0f, out, 0, nullptr, 4.0f), 0);
    // 1 + trunc(2 pi + 0.5) + trunc(4 pi + 0.5) positions.
    ASSERT_EQ(world.m_Queries.size(), 1u + 6u + 13u);
    const auto centre = [](const SweepRect& r) {
        return std::make_pair((r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f);
    };
    EXPECT_EQ(centre(world.m_Queries[0]), std::make_pair(30.0f, 30.0f));
    const float step = 6.2831855f / 6.0f;
    const float angles[4] = {0.0f, step, -step, 2.0f * step};
    for (int k = 0; k < 4; ++k) {
        const auto c = centre(world.m_Queries[1 + k]);
        EXPECT_NEAR(c.first, 30.0f + 2.0f * std::cos(angles[k]), 1e-4f) << k;
        EXPECT_NEAR(c.second, 30.0f + 2.0f * std::sin(angles[k]), 1e-4f) << k;
    }

    // Facing an object due south: the first ring position lies south of the centre.
    world.m_Queries.clear();
    struct Facing : WorldObject {
    } south;
    south.m_Position.Set(30, 10, 0);
    FindPlacementNear(m_Grid, K_Vector3(30, 30, 0), 1.0f, out, 0, &south, 2.0f);
    ASSERT_GE(world.m_Queries.size(), 2u);
    const auto first = centre(world.m_Queries[1]);
    EXPECT_NEAR(first.first, 30.0f, 1e-4f);
    EXPECT_NEAR(first.second, 28.0f, 1e-4f);

    SetPlacementWorld(&m_World);
    EXPECT_EQ(FindPlacementNear(m_Grid, K_Vector3(30, 30, 0), 1.0f, out, 0, nullptr, 4.0f), 1);
    EXPECT_EQ(out.x, 30.0f);
    EXPECT_EQ(out.y, 30.0f);
}

} // namespace placement_grid_test
