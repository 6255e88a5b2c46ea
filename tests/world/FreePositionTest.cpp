// The free-position and area search: what blocks a circle (against a brute-force oracle over
// random scenes), the ring and annulus orders, footprints of rotated buildings, the rejected
// sectors of IsTooFarByPath, the two-sector test and the line cell searches.
#include "PathTestMaps.h"
#include "PathingGroupFakes.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_SineTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using pathing_fakes::FakePathingScene;
using pathing_fakes::FakeThing;
using pathing_fakes::LoggingFinder;

constexpr double kFreePosPi = 3.14159265358979323846;

// The angle of each point asked about around the centre, in degrees 0..360, skipping the
// mover's own position (asked by the reachability test).
std::vector<double> AnglesAsked(const LoggingFinder& finder, const K_Vector3& centre,
                                const K_Vector3& mover, std::vector<double>* pRadii = nullptr) {
    std::vector<double> angles;
    for (const K_Vector3& p : finder.m_Asked) {
        // Exact comparison is enough, as the mover's position is passed on unchanged. A candidate
        // that fell exactly on the mover would be skipped as well.
        if (p.x == mover.x && p.y == mover.y) continue;
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        double a = std::atan2(dy, dx) * 180.0 / kFreePosPi;
        // atan2 answers from -180 to 180, so a candidate at -15 degrees is listed as 345.
        if (a < 0) a += 360.0;
        // The centre has no direction; -1 marks it, a value no real angle takes here.
        angles.push_back(std::hypot(dx, dy) < 1e-4 ? -1.0 : a);
        if (pRadii) pRadii->push_back(std::hypot(dx, dy));
    }
    return angles;
}

// The start angles and ring positions come from the engine's own acos, cos and sin, so every
// peer places the same candidates. Bits from the correctly rounded values (Python's math).
TEST(FreePositionTest, TheAnglesOfTheSearchesHaveFixedBits) {
    // Whole bit patterns are compared, since a tolerance would let through the last-bit
    // differences this test is about.
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    struct Case {
        float x;
        uint32_t acos;
    };
    const Case acosCases[] = {{0.5f, 0x3f860a92},         {0.70710677f, 0x3f490fdb},
                              {-0.3f, 0x3ff01006},        {0.25881904f, 0x3fa78d36},
                              {-0.99999994f, 0x40490a32}, {0.0f, 0x3fc90fdb},
                              {0.9999f, 0x3c67b9d5}};
    for (const Case& c : acosCases) EXPECT_EQ(bits(K_AcosF(c.x)), c.acos) << c.x;
    struct Angle {
        float theta;
        uint32_t cos, sin;
    };
    // Includes a negative angle and one beyond a full turn (7.33). The cosine of 1.0471976 is
    // expected one bit step below 0.5, so the rounding itself is checked.
    const Angle angles[] = {
        {0.7853982f, 0x3f3504f3, 0x3f3504f3}, {1.0471976f, 0x3effffff, 0x3f5db3d8},
        {5.2359877f, 0x3efffffd, 0xbf5db3d8}, {-1.0471976f, 0x3effffff, 0xbf5db3d8},
        {2.0943951f, 0xbf000001, 0x3f5db3d7}, {7.3303828f, 0x3f000001, 0x3f5db3d7},
        {0.0f, 0x3f800000, 0x00000000}};
    for (const Angle& a : angles) {
        EXPECT_EQ(bits(K_CosF(a.theta)), a.cos) << a.theta;
        EXPECT_EQ(bits(K_SinF(a.theta)), a.sin) << a.theta;
    }
}

TEST(FreePositionTest, RingCandidatesAlternateSidesFromTheMoversDirection) {
    FakePathingScene scene;
    LoggingFinder finder;
    // Only the mover's own spot is passable. Every candidate is therefore refused, and the search
    // has to ask about all of them in its order.
    finder.m_Passable = [](const K_Vector3& p) { return p.x == 60.0f && p.y == 60.0f; };
    // The mover stands at 45 degrees from the centre, which is where the ring has to start.
    FakeThing* pMover = scene.AddUnit(60.0f, 60.0f);
    pMover->m_pFinder = &finder;
    // A centre above height 0 must not turn the start away from the mover.
    const K_Vector3 centre(50.0f, 50.0f, 7.0f);
    K_Vector3 out;
    EXPECT_EQ(FindFreePositionRing(centre, 2.0f, out, 0.0f, 2.0f, pMover, 0, nullptr, 0), 0);
    const std::vector<double> angles = AnglesAsked(finder, centre, pMover->m_Position);
    // The centre alone, then 6 on the ring of radius 2: 45, 45+60, 45-60, 45+120, ...
    const double expected[] = {-1, 45, 105, 345, 165, 285, 225};
    ASSERT_EQ(angles.size(), std::size(expected));
    for (size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(angles[i], expected[i], 1e-3) << i;
}

TEST(FreePositionTest, TheFirstFreeCandidateInTheMoversDirectionIsTaken) {
    FakePathingScene scene;
    // Straight above the centre in y, so the first place on the ring of radius 2 is (50, 52). The
    // object is 1 from the centre but 3 from that place.
    FakeThing* pMover = scene.AddUnit(50.0f, 70.0f);
    scene.AddObject(50.0f, 49.0f, 0.1f, 0.1f); // blocks the centre only
    K_Vector3 out(0.0f, 0.0f, 3.0f);
    ASSERT_EQ(FindFreePosition(K_Vector3(50.0f, 50.0f, 0.0f), 2.0f, out, pMover, 10.0f, nullptr, 0),
              1);
    EXPECT_NEAR(out.x, 50.0f, 1e-5f);
    EXPECT_NEAR(out.y, 52.0f, 1e-5f);
    EXPECT_EQ(out.z, 3.0f); // left as it was
}

TEST(FreePositionTest, RadiusZeroTriesTheCentreAloneAndAZeroSpacingEnds) {
    FakePathingScene scene;
    FakeThing* pBlock = scene.AddObject(50.0f, 50.0f, 0.5f, 0.5f);
    K_Vector3 out;
    // With search radius 0 there is no ring to go on to, so one blocked centre ends the search.
    EXPECT_EQ(FindFreePosition(K_Vector3(50, 50, 0), 2.0f, out, nullptr, 0.0f, nullptr, 0), 0);
    EXPECT_EQ(out, K_Vector3(50, 50, 0)); // the last candidate tried
    pBlock->m_Blocks = 0;
    EXPECT_EQ(FindFreePosition(K_Vector3(50, 50, 0), 2.0f, out, nullptr, 0.0f, nullptr, 0), 1);
    // The object no longer blocks, so the 0 comes from the spacing alone. Rings spaced 0 or less
    // apart would never get to the search radius.
    EXPECT_EQ(FindFreePosition(K_Vector3(50, 50, 0), 0.0f, out, nullptr, 8.0f, nullptr, 0), 0);
    EXPECT_EQ(FindFreePosition(K_Vector3(50, 50, 0), -1.0f, out, nullptr, 8.0f, nullptr, 0), 0);
}

TEST(FreePositionTest, MovingUnitsCountByTheirDestination) {
    FakePathingScene scene;
    FakeThing* pWalker = scene.AddUnit(50.0f, 50.0f);
    scene.OrderMove(pWalker, 80.0f, 80.0f);
    struct Case {
        float x, y;
        int checkMoving;
        int free;
    };
    // With checkMoving a unit under orders leaves its present spot free and holds its destination
    // instead; without it the reverse holds. The unit has radius 1 and the circle 2, so 82.5 (2.5
    // away) is blocked and 83.5 (3.5 away) is free.
    const Case cases[] = {
        {50, 50, 1, 1},                       // standing on the spot, but moving
        {50, 50, 0, 0},    {80, 80, 1, 0},    // its destination
        {80, 80, 0, 1},    {82.5f, 80, 1, 0}, // within radius 1 + 2
        {83.5f, 80, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPositionFree(K_Vector3(c.x, c.y, 0), 2.0f, nullptr, nullptr, c.checkMoving),
                  c.free)
            << c.x << " " << c.checkMoving;
    // The mover itself and the other unit given are never in their own way.
    EXPECT_EQ(IsPositionFree(K_Vector3(80, 80, 0), 2.0f, pWalker, nullptr, 1), 1);
    EXPECT_EQ(IsPositionFree(K_Vector3(50, 50, 0), 2.0f, nullptr, pWalker, 0), 1);
}

TEST(FreePositionTest, APointInsideAFootprintIsNeverFreeAndOutsideTheMapNeither) {
    FakePathingScene scene(100.0f, 100.0f);
    scene.AddBuilding(40.0f, 40.0f, 60.0f, 50.0f);
    // The point lies 5 from the nearest wall, more than any of these radii. Distance to the
    // outline alone would call it free, so being inside has to be tested separately.
    const float radii[] = {0.0f, 0.001f, 1.0f};
    for (float r : radii)
        EXPECT_EQ(IsPositionFree(K_Vector3(50, 45, 0), r, nullptr, nullptr, 0), 0) << r;
    // The wall is at y = 50: 1.5 away clears a circle of radius 1, 0.5 away does not.
    EXPECT_EQ(IsPositionFree(K_Vector3(50, 51.5f, 0), 1.0f, nullptr, nullptr, 0), 1);
    EXPECT_EQ(IsPositionFree(K_Vector3(50, 50.5f, 0), 1.0f, nullptr, nullptr, 0), 0);
    EXPECT_EQ(IsPositionFreeOfStructures(K_Vector3(50, 45, 0), 0.0f, nullptr), 0);
    // The lower map edges belong to the map and the upper ones do not: 100.0 is already outside.
    // NaN has to be refused too, although it fails every comparison.
    const K_Vector3 outside[] = {{-0.1f, 5, 0}, {100.0f, 5, 0}, {5, 100.0f, 0}, {NAN, 5, 0}};
    for (const K_Vector3& p : outside) {
        EXPECT_EQ(IsPositionFree(p, 1.0f, nullptr, nullptr, 0), 0) << p.x << " " << p.y;
        EXPECT_EQ(IsPositionFreeOfStructures(p, 1.0f, nullptr), 0);
    }
}

TEST(FreePositionTest, IsPositionFreeAgreesWithABruteForceOracle) {
    K_Random random;
    random.Seed(19);
    auto coordinate = [&](float range) {
        return float(random.NextBelow(10000)) * range / 10000.0f;
    };
    for (int scene_i = 0; scene_i < 20; ++scene_i) {
        FakePathingScene scene(128.0f, 128.0f);
        for (int i = 0; i < 30; ++i) {
            FakeThing* p = scene.AddUnit(coordinate(128), coordinate(128), 0.3f + coordinate(1.5f));
            // About one unit in eight is dead and one in four is walking, the two chosen
            // independently, so dead units with orders occur as well.
            p->m_Dead = random.NextBelow(8) == 0;
            if (random.NextBelow(4) == 0) scene.OrderMove(p, coordinate(128), coordinate(128));
        }
        for (int i = 0; i < 10; ++i) {
            const float x = coordinate(120), y = coordinate(120);
            // Buildings start below 120 and are at most 7 long, so they stay inside the 128 map.
            scene.AddBuilding(x, y, x + 1 + coordinate(6), y + 1 + coordinate(6));
        }
        for (int i = 0; i < 20; ++i)
            scene.AddObject(coordinate(128), coordinate(128), 0.2f + coordinate(2),
                            0.2f + coordinate(2), random.NextBelow(3) != 0);
        for (int i = 0; i < 20; ++i)
            scene.AddStatic(coordinate(128), coordinate(128), 0.2f + coordinate(2),
                            0.2f + coordinate(2), random.NextBelow(3) != 0);
        // Comes after the last static thing is added and before the first question.
        scene.BuildStatics();
        for (int q = 0; q < 200; ++q) {
            const K_Vector3 p(coordinate(128), coordinate(128), 0.0f);
            const float r = coordinate(3);
            const int checkMoving = int(random.NextBelow(2));
            // Every thing of the scene, no index.
            bool blocked = false;
            // Objects block by their box widened by r on both axes, not by true circle distance. A
            // circle near a box corner can be refused although it would not touch it.
            auto overlaps = [&](const FakeThing& t) {
                return std::fabs(t.m_Position.x - p.x) <= t.m_BaseHalfExtents.x + r &&
                       std::fabs(t.m_Position.y - p.y) <= t.m_BaseHalfExtents.y + r;
            };
            for (auto& u : scene.m_Things[pathing_fakes::kFakeUnits]) {
                if (u->m_Dead) continue;
                // Skipped at its present spot only; the last loop below brings the walker back at
                // its destination.
                if (checkMoving && u->m_OrderType == kMoveOrderType) continue;
                const double d =
                    std::hypot(double(u->m_Position.x) - p.x, double(u->m_Position.y) - p.y);
                if (d <= u->m_Radius + r) blocked = true;
            }
            for (auto& b : scene.m_Things[pathing_fakes::kFakeBuildings]) {
                const FootprintEdges& e = b->m_Footprint;
                // Corners 2 and 1 serve as the lowest and highest corner, which holds because
                // these buildings are not rotated.
                const double x0 = e.m_Corners[2].x, y0 = e.m_Corners[2].y;
                const double x1 = e.m_Corners[1].x, y1 = e.m_Corners[1].y;
                // Distance to the rectangle along each axis, 0 while the point is between the two
                // sides. Both being 0 means the point is inside.
                const double dx = std::max({x0 - p.x, 0.0, p.x - x1});
                const double dy = std::max({y0 - p.y, 0.0, p.y - y1});
                if ((dx == 0 && dy == 0) || std::hypot(dx, dy) <= r) blocked = true;
            }
            for (int kind : {pathing_fakes::kFakeObjects, pathing_fakes::kFakeStatics})
                for (auto& o : scene.m_Things[kind])
                    if (o->m_Blocks && overlaps(*o)) blocked = true;
            // This loop does not look at m_Dead, so the destination of a dead unit with an order
            // still blocks.
            if (checkMoving)
                for (auto& u : scene.m_Things[pathing_fakes::kFakeUnits])
                    if (u->m_HasDestination &&
                        std::hypot(double(u->m_Destination.x) - p.x,
                                   double(u->m_Destination.y) - p.y) <= u->m_Radius + r)
                        blocked = true;
            EXPECT_EQ(IsPositionFree(p, r, nullptr, nullptr, checkMoving), blocked ? 0 : 1)
                << "scene " << scene_i << " at " << p.x << ", " << p.y << " r " << r;
        }
    }
}

TEST(FreePositionTest, ClosestPointOnRotatedFootprintsMatchesAPointToRectangleDistance) {
    InitSineTable();
    K_Random random;
    random.Seed(7);
    auto uniform = [&](float lo, float hi) {
        return lo + float(random.NextBelow(100000)) * (hi - lo) / 100000.0f;
    };
    // The lower corner is at most 0 and the upper at least 0.5, so no rectangle is empty or turned
    // inside out.
    for (int i = 0; i < 500; ++i) {
        const float x0 = uniform(-5, 0), y0 = uniform(-5, 0), x1 = uniform(0.5f, 5),
                    y1 = uniform(0.5f, 5);
        const double angle = uniform(0, 6.283f);
        K_Matrix transform;
        transform.SetIdentity();
        // Points are row vectors: the first row is where the local x axis goes, the second the
        // local y axis, and the fourth holds the shift to (50, 40).
        transform.m[0][0] = float(std::cos(angle)), transform.m[0][1] = float(std::sin(angle));
        transform.m[1][0] = -float(std::sin(angle)), transform.m[1][1] = float(std::cos(angle));
        transform.m[3][0] = 50.0f, transform.m[3][1] = 40.0f;
        FootprintEdges edges;
        edges.Set(x0, y0, x1, y1, transform);
        const K_Vector3 p(uniform(40, 60), uniform(30, 50), 0.0f);
        K_Vector3 out;
        int inside = 0;
        edges.ClosestPoint(p, out, inside);
        // Back into the rectangle's own frame.
        const double rx = p.x - 50.0, ry = p.y - 40.0;
        // Undoes the transform: the shift was taken off above, and this turns by the opposite
        // angle. The rectangle is then parallel to the axes and the distance is simple to state.
        const double lx = rx * std::cos(angle) + ry * std::sin(angle);
        const double ly = -rx * std::sin(angle) + ry * std::cos(angle);
        const bool in = lx >= x0 && lx <= x1 && ly >= y0 && ly <= y1;
        double expected;
        // The closest point lies on the outline in both cases. From inside that is the nearest of
        // the four sides; from outside it is the distance past the sides on each axis.
        if (in)
            expected = std::min({lx - x0, x1 - lx, ly - y0, y1 - ly});
        else
            expected =
                std::hypot(std::max({x0 - lx, 0.0, lx - x1}), std::max({y0 - ly, 0.0, ly - y1}));
        // Within 0.001 of a side's line, rounding in float may put the point on either side, so
        // the inside flag is not compared there. The distance hardly changes and is checked every
        // time.
        if (std::fabs(lx - x0) > 1e-3 && std::fabs(lx - x1) > 1e-3 && std::fabs(ly - y0) > 1e-3 &&
            std::fabs(ly - y1) > 1e-3) {
            EXPECT_EQ(inside, in ? 1 : 0) << i;
        }
        EXPECT_NEAR(std::hypot(double(out.x) - p.x, double(out.y) - p.y), expected, 1e-3) << i;
    }
}

TEST(FreePositionTest, AnnulusWithEqualRadiiSearchesOneRingJustOutside) {
    InitSineTable();
    FakePathingScene scene;
    LoggingFinder finder;
    // As the mover's own spot is the only passable one, all candidates fail and the full ring gets
    // recorded.
    finder.m_Passable = [](const K_Vector3& p) { return p.x == 90.0f && p.y == 50.0f; };
    FakeThing* pMover = scene.AddUnit(90.0f, 50.0f);
    pMover->m_pFinder = &finder;
    const K_Vector3 centre(50, 50, 0);
    // Recognisable values, to show that a failed search leaves the output alone. FindFreePosition
    // differs in this: it leaves its last candidate there.
    K_Vector3 out(1, 2, 3);
    EXPECT_EQ(FindBestPositionInAnnulus(K_Vector3(50, 80, 0), centre, 1.0f, out, 5.0f, 5.0f, pMover,
                                        nullptr, 0),
              0);
    EXPECT_EQ(out, K_Vector3(1, 2, 3)); // unchanged when nothing is found
    std::vector<double> radii;
    const std::vector<double> angles = AnglesAsked(finder, centre, pMover->m_Position, &radii);
    // The ring lies 0.1 outside the given radius: 2 * pi * 5.1 = 32.04, rounded to 32 places at
    // spacing 1.
    ASSERT_EQ(angles.size(), size_t(std::trunc(2 * kFreePosPi * 5.1 + 0.5)));
    for (double r : radii) EXPECT_NEAR(r, 5.1, 1e-3);
    EXPECT_NEAR(angles[0], 90.0, 0.1); // towards the near point
}

TEST(FreePositionTest, AnnulusTakesTheAcceptedCandidateNearestTheNearPoint) {
    InitSineTable();
    FakePathingScene scene;
    K_Vector3 out;
    // Free everywhere: the outer ring's first candidate faces the near point; no inner ring can
    // come nearer.
    ASSERT_EQ(FindBestPositionInAnnulus(K_Vector3(80, 50, 0), K_Vector3(50, 50, 0), 1.0f, out, 5.0f,
                                        10.0f, nullptr, nullptr, 0),
              1);
    // The point facing (80, 50) on the ring of radius 10 is 20 away from it. The best place on the
    // inner ring of radius 5 would be 25 away.
    EXPECT_NEAR(out.x, 60.0f, 1e-4f);
    EXPECT_NEAR(out.y, 50.0f, 1e-4f);
    // A near point inside the annulus' hole: the inner ring wins.
    ASSERT_EQ(FindBestPositionInAnnulus(K_Vector3(50, 50, 0), K_Vector3(50, 50, 0), 1.0f, out, 5.0f,
                                        10.0f, nullptr, nullptr, 0),
              1);
    // The near point is the centre itself, so a ring's distance equals its radius and the smallest
    // one allowed is best.
    EXPECT_NEAR(std::hypot(out.x - 50.0, out.y - 50.0), 5.0, 1e-3);
}

TEST(FreePositionTest, AnnulusStopsWhenNoInnerRingCanComeNearer) {
    InitSineTable();
    path_test::DrawnMap drawn;
    drawn.width = drawn.height = 32;
    // All cells carry the same character, so the map is one open area without borders.
    drawn.rows.assign(32, std::string(32, '0'));
    path_test::LoadedMap map;
    ASSERT_EQ(map.Load(drawn), 1);
    FakePathingScene scene(64.0f, 64.0f);
    LoggingFinder finder; // every path 0 long: never too far
    scene.m_pWalkerMap = &map.m_Map;
    scene.m_pWalkerFinder = &finder;
    // Publishing comes after the map and the finder have been set on the scene.
    scene.Publish();
    FakeThing* pMover = scene.AddUnit(2.0f, 2.0f);
    pMover->m_pFinder = &finder;
    const K_Vector3 centre(32, 32, 0);
    struct Case {
        float nearX;
        size_t candidates; // asked about
        float radius;      // of the answer
    };
    // Near point outside: ring 10 takes the candidate facing it, and (d - 9)^2 is not below
    // its distance, so the search ends. At the centre every inner ring comes nearer: 7 rings.
    const Case cases[] = {{60.0f, 1, 10.0f}, {32.0f, 7, 4.0f}};
    // For 60 the near point is 28 from the centre. Ring 10 offers (42, 32), 18 away, and (28 -
    // 9)^2 = 361 is not below 324, so one candidate is enough. For 32 the distance is 0 and 81 is
    // below 100, so the search goes on inwards through rings 10 to 4, each taking its first
    // candidate.
    for (const Case& c : cases) {
        // The finder records across calls, so the candidates of the previous case would be counted
        // again.
        finder.m_Asked.clear();
        K_Vector3 out;
        ASSERT_EQ(FindBestPositionInAnnulus(K_Vector3(c.nearX, 32, 0), centre, 1.0f, out, 4.0f,
                                            10.0f, pMover, nullptr, 0),
                  1);
        EXPECT_EQ(AnglesAsked(finder, centre, pMover->m_Position).size(), c.candidates) << c.nearX;
        EXPECT_NEAR(std::hypot(out.x - 32.0, out.y - 32.0), c.radius, 1e-3) << c.nearX;
    }
}

// A row of 20 sectors, 2 world units each.
class SectorSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_test::DrawnMap drawn;
        drawn.width = 20;
        drawn.height = 1;
        // Each cell has its own character and so its own sector. Sector s covers x from 2s to 2s +
        // 2, with its middle at 2s + 1, the form the tests below use.
        drawn.rows = {"0123456789abcdefghij"};
        ASSERT_EQ(m_Map.Load(drawn), 1);
        m_Scene.m_pWalkerMap = &m_Map.m_Map;
        m_Scene.m_pWalkerFinder = &m_Finder;
        m_Scene.Publish();
    }
    path_test::LoadedMap m_Map;
    LoggingFinder m_Finder;
    // Declared last, so it is destroyed before the map and the finder it points to.
    FakePathingScene m_Scene{40.0f, 2.0f};
};

TEST_F(SectorSearchTest, TheSeventeenthRejectedSectorIsNotRememberedAndAMoveEmptiesTheList) {
    FakeThing* pMover = m_Scene.AddUnit(1.0f, 1.0f);
    pMover->m_pFinder = &m_Finder;
    // The length limit lies between these two values: 40 is accepted and 60 refused. Everything
    // from sector 3 on is therefore too far.
    m_Finder.m_PathLengthOf = [](const K_Vector3& to) { return to.x < 6.0f ? 40.0f : 60.0f; };
    EXPECT_EQ(IsTooFarByPath(pMover, 3.0f, 1.0f), 0); // 40: near enough, not listed
    // Seventeen sectors are refused, 3 to 19, but the list holds 16. The last of them still gets
    // the right answer; it is just not stored, so entry 15 is sector 18.
    for (int s = 3; s <= 19; ++s) EXPECT_EQ(IsTooFarByPath(pMover, 2.0f * s + 1.0f, 1.0f), 1) << s;
    EXPECT_EQ(pMover->m_Rejects.m_Count, 16u);
    EXPECT_EQ(pMover->m_Rejects.m_Sectors[15], 18u);
    const int calls = m_Finder.m_LengthCalls;
    EXPECT_EQ(IsTooFarByPath(pMover, 7.0f, 1.0f), 1); // listed: no plan
    // An unchanged call count is the proof that the list was used, since planning again would give
    // the same answer.
    EXPECT_EQ(m_Finder.m_LengthCalls, calls);
    EXPECT_EQ(IsTooFarByPath(pMover, 39.0f, 1.0f), 1); // the seventeenth: planned again
    EXPECT_EQ(m_Finder.m_LengthCalls, calls + 1);
    // Moves from sector 0 to sector 1. Refusals hold only for the sector they were measured from,
    // so the list starts over with the one asked about next.
    m_Scene.MoveUnit(pMover, 3.0f, 1.0f);
    EXPECT_EQ(IsTooFarByPath(pMover, 39.0f, 1.0f), 1);
    EXPECT_EQ(pMover->m_Rejects.m_Sector, 1u);
    EXPECT_EQ(pMover->m_Rejects.m_Count, 1u);
    // Outside every sector is too far.
    EXPECT_EQ(IsTooFarByPath(pMover, 50.0f, 1.0f), 1);
}

TEST_F(SectorSearchTest, WithinTwoSectorsMeansTwoPortalStepsAway) {
    struct Case {
        int sa, sb;
        int within;
    };
    // In the row each sector touches only the next one, so the difference of the numbers is the
    // count of steps: 3 to 5 is two, 2 to 5 is three.
    const Case cases[] = {{5, 5, 1}, {4, 5, 1}, {3, 5, 1}, {7, 5, 1}, {2, 5, 0}, {8, 5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(
            IsWithinTwoSectors(K_Vector3(2.0f * c.sa + 1, 1, 0), K_Vector3(2.0f * c.sb + 1, 1, 0)),
            c.within)
            << c.sa;
    // Two equal points still give 0 when they lie in no sector.
    EXPECT_EQ(IsWithinTwoSectors(K_Vector3(-1, 1, 0), K_Vector3(-1, 1, 0)), 0);
}

TEST_F(SectorSearchTest, LineSearchesStayOnTheMapAndAnswerCornerPoints) {
    // Passable from x = 10 on.
    m_Finder.m_Passable = [](const K_Vector3& p) { return p.x >= 10.0f; };
    K_Vector3 out;
    ASSERT_EQ(FindFirstPassableCellOnLine(K_Vector3(1, 1, 0), K_Vector3(39, 1, 0), out), 1);
    // The answer is the low corner of the cell, not its middle: y = 1 on the line comes back as 0.
    EXPECT_EQ(out, K_Vector3(10, 0, 0));
    // Walks from right to left, so the first blocked cell is the one just below x = 10, whose
    // corner is 8.
    ASSERT_EQ(FindFirstBlockedCellOnLine(K_Vector3(39, 1, 0), K_Vector3(1, 1, 0), out), 1);
    EXPECT_EQ(out, K_Vector3(8, 0, 0));
    // Starting far left of the map: the walk starts at the map's edge.
    m_Finder.m_Asked.clear();
    ASSERT_EQ(FindFirstPassableCellOnLine(K_Vector3(-1.0e6f, 1, 0), K_Vector3(39, 1, 0), out), 1);
    EXPECT_EQ(out, K_Vector3(10, 0, 0));
    // The cells at 0, 2, 4, 6, 8 and 10. Stepping from the true start would have taken about half
    // a million cells before the map.
    EXPECT_EQ(m_Finder.m_Asked.size(), 6u);
    // This line ends before it reaches the map, and the next one meets no blocked cell. Both must
    // report failure and not a cell.
    EXPECT_EQ(FindFirstPassableCellOnLine(K_Vector3(-9, 1, 0), K_Vector3(-1, 1, 0), out), 0);
    EXPECT_EQ(FindFirstBlockedCellOnLine(K_Vector3(11, 1, 0), K_Vector3(39, 1, 0), out), 0);
}

} // namespace

namespace free_position_scenario {

// A small turn of searches and steering: every output's bits, in order.
std::vector<uint32_t> RunScenario(uint32_t seed) {
    InitSineTable();
    FakePathingScene scene;
    K_Random random;
    random.Seed(seed);
    // Draws happen in a fixed order from the seeded generator. Adding or moving one changes the
    // whole scene for a given seed, though both runs of a seed would still agree.
    auto coordinate = [&](float range) {
        return float(random.NextBelow(10000)) * range / 10000.0f;
    };
    std::vector<FakeThing*> units;
    for (int i = 0; i < 12; ++i) {
        FakeThing* p =
            scene.AddUnit(20 + coordinate(40), 20 + coordinate(40), 0.5f + coordinate(1));
        p->m_Motion.m_Velocity = K_Vector3(coordinate(2) - 1, coordinate(2) - 1, 0);
        // Kept equal to the length of the velocity, so the two fields do not contradict each
        // other.
        p->m_Motion.m_Speed = p->m_Motion.m_Velocity.Length();
        units.push_back(p);
    }
    for (int i = 0; i < 8; ++i) scene.AddObject(20 + coordinate(40), 20 + coordinate(40), 1, 1);
    std::vector<uint32_t> out;
    // Stores raw bits and not values, so even 0 and -0 count as different.
    auto push = [&](const K_Vector3& v) {
        uint32_t b[3];
        std::memcpy(b, &v, 12);
        out.insert(out.end(), b, b + 3);
    };
    for (FakeThing* p : units) {
        // SteeringAvoid takes no unit as an argument; it works on the context set here, so this
        // call has to come first for each unit. The remembered detour is read only after it.
        SetAvoidContext(p, K_Vector3(40, 40, 0), K_Vector3(60, 60, 0));
        K_Vector3 steer;
        SteeringAvoid(steer);
        push(steer);
        push(GetRememberedDetour());
        K_Vector3 spot;
        out.push_back(uint32_t(FindFreePosition(p->m_Position, 1.5f, spot, p, 12.0f, nullptr, 0)));
        push(spot);
        // The same spot variable is passed on without a reset. If the annulus search finds
        // nothing, the previous search's result is pushed again, which is just as repeatable.
        out.push_back(uint32_t(FindBestPositionInAnnulus(K_Vector3(70, 30, 0), p->m_Position, 1.0f,
                                                         spot, 3.0f, 6.0f, nullptr, nullptr, 0)));
        push(spot);
    }
    return out;
}

TEST(FreePositionTest, AScenarioGivesTheSameBitsFreshAndAfterAnother) {
    const std::vector<uint32_t> fresh = RunScenario(5);
    // The run with another seed leaves different values in whatever the searches and the steering
    // keep between calls. If any of that leaked into a result, the third run would differ from the
    // first.
    RunScenario(6);
    EXPECT_EQ(RunScenario(5), fresh);
}

} // namespace free_position_scenario
