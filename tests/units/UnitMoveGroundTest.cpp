// Keeping a unit on the map and on passable ground, and the probe of the way ahead.
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A 100 x 100 map whose passable ground is x < m_WallX; the passable neighbour of a point is
// that point pulled 1 inside the map and left of the wall.
class WalledFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 1; }
    int CanReach(const K_Vector3&, const K_Vector3& to) override {
        m_Asked.push_back(to);
        return to.x < m_WallX;
    }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3& p) override { return p.x < m_WallX; }
    int FindPassableNeighbour(const K_Vector3& p, K_Vector3* pOut) override {
        pOut->Set(std::fmin(std::fmax(p.x, 1.0f), std::fmin(99.0f, m_WallX - 1.0f)),
                  std::fmin(std::fmax(p.y, 1.0f), 99.0f), p.z);
        return 1;
    }
    float m_WallX = 1000.0f;
    std::vector<K_Vector3> m_Asked;
};

class UnitMoveGround : public ::testing::Test {
protected:
    void SetUp() override {
        PathingWorld world;
        world.m_pWalkerFinder = &m_Finder;
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
        m_Unit.InitMovement(&m_Finder);
    }
    void TearDown() override { SetPathingWorld(PathingWorld()); }
    WalledFinder m_Finder;
    Unit m_Unit;
};

TEST_F(UnitMoveGround, APointOffTheMapOrInItsLastTenthIsMovedBack) {
    struct Case {
        float m_X, m_Y;
        float m_ExpectedX, m_ExpectedY;
    };
    const Case cases[] = {
        {-0.05f, 50.0f, 1.0f, 50.0f},  // outside by 0.05
        {99.95f, 50.0f, 99.0f, 50.0f}, // inside, but in the last 0.1 band
        {99.85f, 50.0f, 99.85f, 50.0f},
        {50.0f, 99.95f, 50.0f, 99.0f},
        {0.0f, 0.0f, 0.0f, 0.0f}, // the near edges belong to the map
    };
    for (const Case& c : cases) {
        m_Unit.m_Position.Set(c.m_X, c.m_Y, 3.0f);
        m_Unit.KeepOnMap();
        EXPECT_FLOAT_EQ(m_Unit.m_Position.x, c.m_ExpectedX) << c.m_X << "," << c.m_Y;
        EXPECT_FLOAT_EQ(m_Unit.m_Position.y, c.m_ExpectedY) << c.m_X << "," << c.m_Y;
        EXPECT_FLOAT_EQ(m_Unit.m_Position.z, 3.0f); // height is the caller's
    }
}

TEST_F(UnitMoveGround, ImpassableGroundMovesTheUnitAndClosesTheWayAhead) {
    m_Finder.m_WallX = 40.0f;
    Unit rider;
    m_Unit.m_pRider = &rider;
    m_Unit.m_Position.Set(30.0f, 50.0f, 0.0f);
    m_Unit.KeepOnPassableGround();
    EXPECT_FLOAT_EQ(m_Unit.m_Position.x, 30.0f);
    EXPECT_EQ(m_Unit.m_WayAheadClear, 1);
    m_Unit.m_Position.Set(45.0f, 50.0f, 0.0f);
    m_Unit.KeepOnPassableGround();
    EXPECT_FLOAT_EQ(m_Unit.m_Position.x, 39.0f);
    EXPECT_EQ(m_Unit.m_WayAheadClear, 0);
    EXPECT_EQ(rider.m_WayAheadClear, 0);
    m_Unit.m_pRider = nullptr;
}

TEST_F(UnitMoveGround, TheProbeStopsAtTheFirstCellThatCannotBeReached) {
    struct Case {
        float m_WallX;
        int m_Clear;
        size_t m_CellsAsked;
    };
    // From (20.5, 50.5) toward +x: cells 10..15 on row 25 (their corners at x 20..30); a wall at
    // 25 stops the walk at cell 13 (x 26).
    const Case cases[] = {{1000.0f, 1, 6}, {25.0f, 0, 4}};
    for (const Case& c : cases) {
        m_Finder.m_WallX = c.m_WallX;
        m_Finder.m_Asked.clear();
        m_Unit.m_Position.Set(20.5f, 50.5f, 0.0f);
        m_Unit.m_LookAheadPoint.Set(60.0f, 50.5f, 0.0f);
        m_Unit.ProbeAhead(1);
        EXPECT_EQ(m_Unit.m_WayAheadClear, c.m_Clear) << c.m_WallX;
        EXPECT_EQ(m_Finder.m_Asked.size(), c.m_CellsAsked) << c.m_WallX;
    }
    // Unforced, nothing is probed again until the unit has moved 5 from the last probe.
    m_Finder.m_Asked.clear();
    m_Unit.m_Position.Set(24.4f, 50.5f, 0.0f);
    m_Unit.ProbeAhead(0);
    EXPECT_TRUE(m_Finder.m_Asked.empty());
    m_Unit.m_Position.Set(25.5f, 50.5f, 0.0f);
    m_Unit.ProbeAhead(0);
    EXPECT_FALSE(m_Finder.m_Asked.empty());
}

class FlyingHeights : public MoveCreatureSeam {
public:
    float GetFlyingHeight(Unit*) override { return m_Height; }
    float m_Height = 0.0f;
};

TEST_F(UnitMoveGround, FlyingCreaturesAreNotKeptOnWalkableGround) {
    FlyingHeights heights;
    gMoveSeams.m_pCreatures = &heights;
    m_Finder.m_WallX = 40.0f;
    struct Case {
        int32_t m_Type;
        float m_Height;
        float m_ExpectedX;
    };
    const Case cases[] = {{55, 12.0f, 45.0f}, {55, 0.0f, 39.0f}, {1, 12.0f, 39.0f}};
    for (const Case& c : cases) {
        m_Unit.m_Type = c.m_Type;
        heights.m_Height = c.m_Height;
        m_Unit.m_Position.Set(45.0f, 50.0f, 0.0f);
        m_Unit.KeepOnPassableGround();
        EXPECT_FLOAT_EQ(m_Unit.m_Position.x, c.m_ExpectedX) << c.m_Type << " " << c.m_Height;
    }
    m_Unit.m_Type = -1;
    ResetMoveSeams();
}

TEST_F(UnitMoveGround, TheDrawnFormsMoveOnlyTheDrawnPosition) {
    m_Finder.m_WallX = 40.0f;
    m_Unit.m_Position.Set(30.0f, 50.0f, 0.0f);
    m_Unit.m_DrawnPosition.Set(45.0f, 99.95f, 0.0f);
    m_Unit.m_WayAheadClear = 1;
    m_Unit.KeepDrawnOnMap();
    EXPECT_FLOAT_EQ(m_Unit.m_DrawnPosition.y, 99.0f);
    m_Unit.KeepDrawnOnPassableGround();
    EXPECT_FLOAT_EQ(m_Unit.m_DrawnPosition.x, 39.0f);
    EXPECT_FLOAT_EQ(m_Unit.m_Position.x, 30.0f);
    EXPECT_FLOAT_EQ(m_Unit.m_Position.y, 50.0f);
    EXPECT_EQ(m_Unit.m_WayAheadClear, 1);
}

TEST(UnitMoveTerrain, TheLevelTerrainAnswersTheMovesQuestions) {
    LevelMoveTerrainSeam none;
    EXPECT_EQ(none.CutsSegment(K_Vector3(2.0f, 2.0f, 1.0f), K_Vector3(12.0f, 2.0f, -1.0f)), 0);
    EXPECT_EQ(none.GetGroundType(2.0f, 2.0f), -1);
    Terrain terrain;
    ASSERT_EQ(terrain.Create(8, 8), 1); // 16 x 16, flat at height 0, no water, no ground types
    LevelMoveTerrainSeam seam(&terrain);
    EXPECT_EQ(seam.CutsSegment(K_Vector3(2.0f, 2.0f, 1.0f), K_Vector3(12.0f, 2.0f, 1.0f)), 0);
    EXPECT_EQ(seam.CutsSegment(K_Vector3(2.0f, 2.0f, 1.0f), K_Vector3(12.0f, 2.0f, -1.0f)), 1);
    EXPECT_FLOAT_EQ(seam.GetWaterDepth(4.0f, 4.0f), 0.0f);
    EXPECT_EQ(seam.GetGroundType(4.0f, 4.0f), -1);
}

TEST(UnitMoveExtents, ExtentsTakeTheGroundLengthAndTheRadiusFollowsThem) {
    Unit unit, horse;
    unit.SetExtents(K_Vector3(3.0f, 4.0f, 9.0f)); // the height does not count
    for (float e : unit.m_Extents) EXPECT_FLOAT_EQ(e, 5.0f);
    unit.UpdateRadius();
    EXPECT_FLOAT_EQ(unit.GetRadius(), 7.0710678f); // the ground length of (5, 5)
    // A rider's radius is its horse's as soon as the mount is set, riding or not.
    horse.SetExtents(K_Vector3(1.0f, 0.0f, 0.0f));
    horse.UpdateRadius();
    unit.m_pMount = &horse;
    EXPECT_FLOAT_EQ(unit.GetRadius(), 1.4142135f);
    unit.m_pMount = nullptr;
    unit.ClearExtents();
    EXPECT_FLOAT_EQ(unit.GetRadius(), 0.0f);
    for (float e : unit.m_Extents) EXPECT_FLOAT_EQ(e, 0.0f);
}

} // namespace
