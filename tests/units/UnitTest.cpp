#include "units/Unit.h"

#include "UnitTestWorld.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Random.h"
#include "support/TestHooks.h"
#include "units/TiltRecord.h"

#include <cmath>

namespace unit_test {

using namespace unit_test_world;

using Units = UnitWorld;

TEST(UnitTypeGroups, FollowTheTypeTables) {
    struct Case {
        int32_t type;
        int peasant, creature, hero, animal;
    };
    const Case kCases[] = {
        {5, 1, 0, 0, 0},   {36, 1, 0, 0, 0},  {51, 1, 0, 0, 0},  {6, 0, 0, 0, 0},
        {55, 0, 1, 0, 0},  {57, 0, 0, 0, 0},  {58, 0, 1, 0, 0},  {62, 0, 1, 0, 0},
        {63, 0, 0, 0, 0},  {77, 0, 1, 0, 0},  {78, 0, 0, 0, 0},  {135, 0, 1, 0, 0},
        {84, 0, 0, 0, 0},  {85, 0, 0, 1, 0},  {115, 0, 0, 1, 0}, {116, 0, 0, 0, 0},
        {136, 0, 0, 1, 0}, {154, 0, 0, 1, 0}, {79, 0, 0, 0, 1},  {129, 0, 0, 0, 1},
        {134, 0, 0, 0, 1}, {130, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(IsPeasantType(c.type), c.peasant);
        EXPECT_EQ(IsCreatureType(c.type), c.creature);
        EXPECT_EQ(IsHeroType(c.type), c.hero);
        EXPECT_EQ(IsAnimalType(c.type), c.animal);
    }
}

// Base order, coat and first animation per type group, and the unit stream's draws: the coat
// (horses only) and then the first target-acquisition count.
TEST_F(Units, InitTakesBaseOrderCoatAndFirstAnimationByTypeGroup) {
    struct Case {
        int32_t type, player;
        int32_t baseType, baseMode, p1;
        int coatLow, coatHigh; // -1: no coat draw
        int32_t fixedCoat;     // the coat when it does not come from the draw
        float startPosition;   // of the 2 s idle cycle
    };
    const Case kCases[] = {
        {1, 0, 1, 1, 0, -1, -1, 0, 0.0f},      {85, 1, 1, 1, 0, -1, -1, 0, 0.0f},
        {81, 3, 20, 0, 16, 0, 3, -1, 0.05f},   {79, 0, 20, 0, 23, 5, 8, -1, 0.05f},
        {79, 2, 20, 0, 16, 5, 8, 10, 0.05f},   {82, 0, 41, 0, 25, -1, -1, 0, 0.05f},
        {55, 4, 42, 0, 30, -1, -1, 0, 0.05f},  {5, 0, 1, 1, 0, -1, -1, 0, 0.0f},
    };
    uint32_t seed = 10;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        SeedRandomStreams(++seed);
        K_Random reference;
        reference.Seed(seed);
        int32_t coat = c.fixedCoat;
        if (c.coatLow >= 0) {
            const int32_t drawn = reference.NextInRange(c.coatLow, c.coatHigh);
            if (coat < 0) coat = drawn;
        }
        const int32_t counter = reference.NextInRange(0, 5);

        Unit* pUnit = Create(c.type, c.player);
        ASSERT_NE(pUnit, nullptr);
        EXPECT_EQ(gUnitRand.GetDrawCount(), reference.GetDrawCount());
        EXPECT_EQ(pUnit->m_AcquisitionCounter, counter);
        EXPECT_EQ(pUnit->m_Coat, coat);
        ASSERT_EQ(pUnit->GetOrderCount(), 1u);
        const UnitOrder& base = pUnit->m_OrderHandler.GetBaseOrder()->m_Order;
        EXPECT_EQ(base.m_Type, c.baseType);
        EXPECT_EQ(base.m_Mode, c.baseMode);
        EXPECT_EQ(base.m_Params[1], c.p1);
        EXPECT_EQ(pUnit->m_Model.GetAnimation(), 10);
        EXPECT_FLOAT_EQ(pUnit->m_Model.GetAnimationPosition(), c.startPosition);
        EXPECT_EQ(pUnit->m_AnimationStarted, 1);
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(Units, InitSetsHealthStaminaTechniquesAndPlacement) {
    Unit* pWounded = Create(3, 0, 20.0f, 30.0f);
    ASSERT_NE(pWounded, nullptr);
    EXPECT_EQ(pWounded->m_Health, 2457600); // 50 % of 75 = 37.5
    EXPECT_EQ(pWounded->m_Stamina, 50 << 16);
    EXPECT_FLOAT_EQ(pWounded->m_Position.z, 2.0f + 0.5f); // ground at x / 10, the model's offset
    EXPECT_EQ(pWounded->m_SightPosition.x, 20.0f);
    EXPECT_EQ(pWounded->m_IndexedPosition.y, 30.0f);
    EXPECT_EQ(pWounded->m_Techniques.GetSetBitCount(), 0u);
    EXPECT_EQ(pWounded->m_WorkBuilding, kNoHandle);
    EXPECT_EQ(pWounded->m_GuardKind, -1);
    EXPECT_TRUE(pWounded->IsInGridTree());
    EXPECT_TRUE(pWounded->IsInSweepIndex());
    EXPECT_FLOAT_EQ(pWounded->m_DestinationRadius, std::sqrt(0.5f));

    Unit* pLearned = Create(1, 1);
    ASSERT_NE(pLearned, nullptr);
    EXPECT_EQ(pLearned->m_Techniques.GetBitCount(), 82u);
    EXPECT_EQ(pLearned->m_Techniques.GetSetBitCount(), 3u);
    EXPECT_TRUE(pLearned->m_Techniques.Test(81));
}

// The slots emptied for the next game keep nothing of the units they held: a saved game of it
// would carry the old harvest clock in every slot reused.
TEST_F(Units, AnEmptiedSlotForgetsTheHarvestClockAndThePlacementExemption) {
    Unit* pOld = Create(5, 0);
    ASSERT_NE(pOld, nullptr);
    pOld->m_HarvestClock = 1234;
    pOld->m_IgnoredByPlacement = 1;
    gUnitManager.Reset();
    EXPECT_EQ(pOld->m_HarvestClock, 0u);
    EXPECT_EQ(pOld->IgnoredByPlacement(), 0);
}

TEST_F(Units, AModelThatCannotBeLoadedIsFatal) {
    testing_support::ClearBoxes();
    EXPECT_THROW(Create(2, 0), testing_support::ExitRequested);
    ASSERT_FALSE(testing_support::Boxes().empty());
    EXPECT_EQ(testing_support::Boxes().back().text, "Model Initialization Failed : (Broken)");
}

TEST_F(Units, PlacementIsClampedToTheMapAndFollowsTheGround) {
    struct Case {
        float x, y, zOffset;
        float ex, ey, ez;
    };
    const Case kCases[] = {
        {-3.0f, 5.0f, 0.0f, 0.0f, 5.0f, 0.5f},      {150.0f, 5.0f, 0.0f, 100.0f, 5.0f, 10.5f},
        {40.0f, -1.0f, 1.0f, 40.0f, 0.0f, 5.5f},    {40.0f, 101.0f, 0.0f, 40.0f, 100.0f, 4.5f},
    };
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    for (const Case& c : kCases) {
        pUnit->SetPosition(c.x, c.y, c.zOffset);
        EXPECT_EQ(pUnit->m_Position.x, c.ex);
        EXPECT_EQ(pUnit->m_Position.y, c.ey);
        EXPECT_FLOAT_EQ(pUnit->m_Position.z, c.ez);
        EXPECT_EQ(pUnit->m_DrawnPosition.x, c.ex);
        EXPECT_EQ(pUnit->m_IndexedPosition.y, c.ey);
    }
    pUnit->SetPositionExact(-3.0f, 20.0f, 7.0f);
    EXPECT_EQ(pUnit->m_Position.x, 0.0f);
    EXPECT_EQ(pUnit->m_Position.z, 7.0f);
}

// A unit starts facing +y. Turns toward a wanted direction are bounded per call by the type's
// step (60 degrees, 20 for creatures) toward the wanted side; nearly opposite turns go the
// positive way.
TEST_F(Units, FacingTurnsByTheTypesStep) {
    struct Case {
        int32_t type;
        K_Vector3 wanted;
        int limit;
        float fx, fy; // forward afterwards
    };
    const float s60 = 0.8660254f, s20 = 0.34202014f, c20 = 0.9396926f;
    const Case kCases[] = {
        {1, K_Vector3(1, 0, 0), 1, s60, 0.5f},    {1, K_Vector3(-1, 0, 0), 1, -s60, 0.5f},
        {1, K_Vector3(0, -1, 0), 1, -s60, 0.5f},  {1, K_Vector3(1, 0, 0), 0, 1.0f, 0.0f},
        {1, K_Vector3(1, 1, 0), 1, 0.70710677f, 0.70710677f},
        {55, K_Vector3(1, 0, 0), 1, s20, c20},    {1, K_Vector3(0, -1, 0), 0, 0.0f, -1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.wanted.x << "," << c.wanted.y);
        Unit* pUnit = Create(c.type, 0);
        ASSERT_NE(pUnit, nullptr);
        pUnit->FaceDirection(c.wanted, c.limit);
        const K_Vector3 forward = pUnit->GetForward();
        EXPECT_NEAR(forward.x, c.fx, 1e-5f);
        EXPECT_NEAR(forward.y, c.fy, 1e-5f);
        EXPECT_EQ(pUnit->m_DrawnRotation.z, pUnit->m_Orientation.z);
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(Units, FacingTheUnitsOwnPointChangesNothing) {
    Unit* pUnit = Create(1, 0, 12.0f, 14.0f);
    ASSERT_NE(pUnit, nullptr);
    pUnit->FaceDirection(K_Vector3(1, 1, 0), 0);
    const K_Quaternion before = pUnit->m_Orientation;
    pUnit->FacePosition(12.0f, 14.0f, 1);
    EXPECT_EQ(pUnit->m_Orientation.w, before.w);
    EXPECT_EQ(pUnit->m_Orientation.z, before.z);
}

// (10, 0, 0) over 1000 ms after a 500 ms delay, set at time 0.
TEST(TimedDisplacementTakes, DelayThenAShareOfWhatRemains) {
    struct Step {
        uint32_t time;
        float x;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case kCases[] = {
        {"steady", {{250, 0.0f}, {500, 0.0f}, {600, 1.0f}, {1100, 5.0f}, {1600, 4.0f}, {1700, 0.0f}}},
        // The time past the delay's end is not carried over into the motion.
        {"late first take", {{700, 0.0f}, {800, 1.0f}}},
        {"one long take after the delay", {{500, 0.0f}, {5000, 10.0f}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TimedDisplacement d;
        d.Set(K_Vector3(10.0f, 0.0f, 0.0f), 0, 1000, 500);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.time);
            EXPECT_NEAR(d.TakeForSimulation(s.time).x, s.x, 1e-4f);
        }
    }
}

TEST(TimedDisplacementTakes, DrawingTakesFromItsOwnChannel) {
    TimedDisplacement d;
    d.Set(K_Vector3(0.0f, 8.0f, 0.0f), 0, 800, 0);
    EXPECT_NEAR(d.TakeForDrawing(400).y, 4.0f, 1e-5f);
    EXPECT_NEAR(d.TakeForSimulation(200).y, 2.0f, 1e-5f); // the frame's take left it alone
    // The simulation's take copied its state over the drawing channel.
    EXPECT_NEAR(d.TakeForDrawing(400).y, 2.0f, 1e-5f);
    d.Reset();
    EXPECT_EQ(d.TakeForSimulation(900).y, 0.0f);
}

TEST(TiltRecords, GrowToTheFinalAngleOverTheDuration) {
    TiltRecord tilt;
    tilt.Set(K_Vector3(1, 0, 0), 1.5f, 600, 1000);
    EXPECT_EQ(tilt.GetAngle(1000), 0.0f);
    EXPECT_FLOAT_EQ(tilt.GetAngle(1200), 0.5f);
    EXPECT_FLOAT_EQ(tilt.GetAngle(1600), 1.5f);
    EXPECT_FLOAT_EQ(tilt.GetAngle(9000), 1.5f);
    tilt.Set(K_Vector3(0, 0, 0), 3.0f, 100, 0); // a zero axis is ignored
    EXPECT_FLOAT_EQ(tilt.GetAngle(1300), 0.75f);
    tilt.Clear();
    EXPECT_EQ(tilt.GetAngle(1300), 0.0f);
}

TEST_F(Units, ChangeTypeKeepsFractionsSlotAndQueue) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    const uint32_t handle = pUnit->GetHandle();
    pUnit->m_Health = 50 << 16;
    pUnit->m_Stamina = 0;
    pUnit->ChangeType(30, -1); // maximum health 60
    EXPECT_EQ(pUnit->m_Type, 30);
    EXPECT_EQ(pUnit->m_Health, 30 << 16);
    EXPECT_EQ(pUnit->m_Stamina, 0);
    EXPECT_EQ(pUnit->GetHandle(), handle);
    EXPECT_EQ(pUnit->GetOrderCount(), 1u);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(0, 1), 0);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(0, 30), 1);
    EXPECT_EQ(pUnit->m_Model.GetAnimation(), 10);

    pUnit->ChangeType(1, 4);
    EXPECT_EQ(pUnit->m_Player, 4);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(0, 30), 0);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(4, 1), 1);
    EXPECT_EQ(gUnitManager.GetPlayerUnitCount(0), 0);
    EXPECT_EQ(gUnitManager.GetPlayerUnitCount(4), 1);
}

TEST_F(Units, ChangeTypeShiftsOnlyTheOtherHorsesCoats) {
    struct Case {
        int32_t from, coat, to, expected;
    };
    const Case kCases[] = {{79, 2, 81, 2}, {79, 7, 81, 2}, {79, 10, 81, 5},
                           {81, 3, 79, 8}, {81, 5, 79, 5}, {1, 4, 79, 9}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.coat << " " << c.to);
        Unit* pUnit = Create(c.from, 0);
        ASSERT_NE(pUnit, nullptr);
        pUnit->m_Coat = c.coat;
        pUnit->ChangeType(c.to, -1);
        EXPECT_EQ(pUnit->m_Coat, c.expected);
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(Units, HandleLookupsRefuseStaleAndOutOfRangeHandles) {
    Unit* pFirst = Create(1, 0);
    ASSERT_NE(pFirst, nullptr);
    const uint32_t oldHandle = pFirst->GetHandle();
    EXPECT_EQ(GetUnitByHandle(oldHandle, 0), pFirst);
    EXPECT_EQ(GetUnitByHandle(oldHandle | 0x3FFF, 1), nullptr); // slot 16383
    EXPECT_EQ(GetUnitByHandle(2000, 1), nullptr);
    gUnitManager.FreeUnit(pFirst);
    EXPECT_EQ(GetUnitByHandle(oldHandle, 1), nullptr); // an inactive slot
    // Reuse the slot: every other free slot comes first.
    Unit* pReused = nullptr;
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
        Unit* p = Create(1, 0);
        if (p->GetHandle() % 0x4000 == oldHandle % 0x4000) pReused = p;
    }
    ASSERT_NE(pReused, nullptr);
    EXPECT_NE(pReused->GetHandle(), oldHandle);
    EXPECT_EQ(GetUnitByHandle(oldHandle, 0), nullptr);
    EXPECT_EQ(GetUnitByHandle(oldHandle, 1), pReused);
}

TEST_F(Units, WithoutGearOrAbilitiesTheTypeRowDecidesCloseCombat) {
    Unit* pSoldier = Create(1, 0);
    Unit* pArcher = Create(30, 0);
    ASSERT_TRUE(pSoldier && pArcher);
    EXPECT_EQ(pSoldier->IsMeleeAttacker(), 1);
    EXPECT_EQ(pArcher->IsMeleeAttacker(), 0);
    EXPECT_EQ(pSoldier->IsAbilityBusyAt(0), 0);
    EXPECT_EQ(pArcher->IsAbilityBusyAt(123456), 0);
}

TEST_F(Units, BonePointsFollowTheUnitsPlaceAndTurn) {
    Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
    ASSERT_NE(pUnit, nullptr);
    pUnit->FaceDirection(K_Vector3(1, 0, 0), 0);
    K_Vector3 point;
    ASSERT_EQ(pUnit->GetBonePoint(kBoneFlagRider, point), 1);
    EXPECT_NEAR(point.x, 10.25f, 1e-5f); // the bone's +y offset now points along +x
    EXPECT_NEAR(point.y, 10.0f, 1e-5f);
    EXPECT_NEAR(point.z, pUnit->m_Position.z + 1.5f, 1e-5f);
    EXPECT_EQ(pUnit->GetBonePoint(0x100, point), 0);
}

// The model's box (half size 0.5, 0.5, 1, its centre 1 above the root here) turns with the
// unit; the drawn box stands at the drawn position with the drawn rotation.
TEST_F(Units, BoundingBoxesTurnWithTheUnitAtItsPlaceAndItsDrawnPlace) {
    UnitModelDefinition model = SoldierModel("Soldier");
    model.m_BoxCentre = K_Vector3(0.0f, 0.25f, 1.0f);
    ASSERT_EQ(UnitModel::AddDefinition(model), 1);
    Unit* pUnit = Create(1, 0, 10.0f, 10.0f);
    ASSERT_NE(pUnit, nullptr);
    pUnit->FaceDirection(K_Vector3(1, 0, 0), 0); // +y of the model now points along +x
    const K_Vector3 at = pUnit->m_Position;
    const K_OrientedBox box = pUnit->GetBoundingBox();
    EXPECT_NEAR(box.m_Centre.x, at.x + 0.25f, 1e-5f);
    EXPECT_NEAR(box.m_Centre.y, at.y, 1e-5f);
    EXPECT_NEAR(box.m_Centre.z, at.z + 1.0f, 1e-5f);
    EXPECT_EQ(box.m_HalfExtents.x, 0.5f);
    EXPECT_EQ(box.m_HalfExtents.z, 1.0f);
    EXPECT_EQ(box.m_Rotation.z, pUnit->m_Orientation.z);
    EXPECT_EQ(box.m_Rotation.w, pUnit->m_Orientation.w);
    // A point beside the box along the unit's own x meets the box 0.5 from its centre.
    K_Vector3 hit;
    ASSERT_EQ(box.SurfacePointToward(K_Vector3(box.m_Centre.x, box.m_Centre.y - 5.0f, box.m_Centre.z), hit), 1);
    EXPECT_NEAR(hit.y, box.m_Centre.y - 0.5f, 1e-4f);

    pUnit->m_DrawnPosition = at + K_Vector3(2.0f, 0.0f, 0.0f);
    pUnit->m_DrawnRotation.SetIdentity();
    const K_OrientedBox drawn = pUnit->GetDrawnBoundingBox();
    EXPECT_NEAR(drawn.m_Centre.x, at.x + 2.0f, 1e-5f);
    EXPECT_NEAR(drawn.m_Centre.y, at.y + 0.25f, 1e-5f);
    EXPECT_EQ(drawn.m_Rotation.w, 1.0f);
}

// Units walking up to another (freeing a captive, absorbing) aim at the nearest point of its box,
// turned with it, on the ground; a unit without a box stands in with its radius's circle.
TEST_F(Units, TheNearestGroundPointLiesOnTheTurnedBox) {
    UnitModelDefinition model = SoldierModel("Soldier");
    model.m_HalfSize = K_Vector3(2.0f, 0.5f, 1.0f); // long across, thin along its facing
    ASSERT_EQ(UnitModel::AddDefinition(model), 1);
    Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
    ASSERT_NE(pUnit, nullptr);
    const K_Vector3 at = pUnit->m_Position;
    struct Case {
        const char* what;
        K_Vector3 from;
        K_Vector3 nearest;
    };
    const Case facing[] = {
        {"in front", K_Vector3(at.x, at.y + 5.0f, 3.0f), K_Vector3(at.x, at.y + 0.5f, 0.0f)},
        {"beside, along the long side", K_Vector3(at.x + 1.5f, at.y - 4.0f, 0.0f), K_Vector3(at.x + 1.5f, at.y - 0.5f, 0.0f)},
        {"off the end", K_Vector3(at.x + 6.0f, at.y, 0.0f), K_Vector3(at.x + 2.0f, at.y, 0.0f)},
        {"off a corner", K_Vector3(at.x - 5.0f, at.y + 5.0f, 0.0f), K_Vector3(at.x - 2.0f, at.y + 0.5f, 0.0f)},
        {"inside the outline", K_Vector3(at.x + 1.0f, at.y + 0.25f, 9.0f), K_Vector3(at.x + 1.0f, at.y + 0.25f, 0.0f)},
    };
    for (const Case& c : facing) {
        const K_Vector3 r = pUnit->GetNearestGroundPoint(c.from);
        EXPECT_NEAR(r.x, c.nearest.x, 1e-4f) << c.what;
        EXPECT_NEAR(r.y, c.nearest.y, 1e-4f) << c.what;
        EXPECT_EQ(r.z, 0.0f) << c.what;
    }
    // Turned to face +x the box lies along y: from 6 east the nearest point is 0.5 east.
    pUnit->FaceDirection(K_Vector3(1, 0, 0), 0);
    K_Vector3 r = pUnit->GetNearestGroundPoint(K_Vector3(at.x + 6.0f, at.y, 0.0f));
    EXPECT_NEAR(r.x, at.x + 0.5f, 1e-4f);
    EXPECT_NEAR(r.y, at.y, 1e-4f);
    r = pUnit->GetNearestGroundPoint(K_Vector3(at.x, at.y - 6.0f, 0.0f));
    EXPECT_NEAR(r.x, at.x, 1e-4f);
    EXPECT_NEAR(r.y, at.y - 2.0f, 1e-4f);

    // Without a box: the circle of the unit's radius.
    UnitModelDefinition bare = SoldierModel("NoBox");
    bare.m_HalfSize = K_Vector3(0.0f, 0.0f, 0.0f);
    ASSERT_EQ(UnitModel::AddDefinition(bare), 1);
    Unit* pBare = Create(1, 0, 40.0f, 40.0f);
    ASSERT_NE(pBare, nullptr);
    ASSERT_EQ(pBare->m_Model.Init("NoBox"), 1);
    const float radius = pBare->GetRadius();
    ASSERT_GT(radius, 0.0f);
    r = pBare->GetNearestGroundPoint(K_Vector3(pBare->m_Position.x + 10.0f, pBare->m_Position.y, 0.0f));
    EXPECT_NEAR(r.x, pBare->m_Position.x + radius, 1e-4f);
    EXPECT_NEAR(r.y, pBare->m_Position.y, 1e-4f);
}

// The motion step carries a walking unit by its root motion over the rising ground and keeps
// the sweep index on it.
TEST_F(Units, RootMotionMovesTheUnitOverTheGround) {
    Unit* pUnit = Create(1, 0, 10.0f, 50.0f);
    ASSERT_NE(pUnit, nullptr);
    pUnit->FaceDirection(K_Vector3(1, 0, 0), 0);
    pUnit->m_Model.SetAnimation(28, 0, gGameTimer.GetGameTime(), -1);
    for (int t = 0; t < 5; ++t) Turn();
    EXPECT_NEAR(pUnit->m_Position.x, 11.0f, 1e-4f); // 2 units a second for 0.5 s
    EXPECT_NEAR(pUnit->m_Position.y, 50.0f, 1e-4f);
    EXPECT_NEAR(pUnit->m_Position.z, 1.1f + 0.5f, 1e-4f);
    struct Found {
        std::vector<uint32_t> keys;
    } found;
    auto collect = [](uint32_t key, void* p) {
        static_cast<Found*>(p)->keys.push_back(key);
        return 0;
    };
    gSweepIndexes[kSweepUnits].QueryRect(collect, &found, SweepRect{10.8f, 49.9f, 10.9f, 50.1f});
    EXPECT_EQ(found.keys, std::vector<uint32_t>{GetHandleSlot(pUnit->GetHandle())});
}

} // namespace unit_test

namespace unit_test {

// A peasant leads a living horse (79 or 81) that no one else claims or follows, unless it has
// claimed another horse itself.
TEST_F(Units, PeasantsLeadOnlyHorsesFreeForThem) {
    enum Setup { kFree, kClaimedBySelf, kClaimedByOther, kFollowedByOther, kOtherHorseClaimed };
    struct Case {
        int32_t leader, horse;
        Setup setup;
        int can;
    };
    const Case kCases[] = {
        {5, 79, kFree, 1},          {51, 81, kFree, 1},         {1, 79, kFree, 0},
        {5, 82, kFree, 0},          {5, 79, kClaimedBySelf, 1}, {5, 79, kClaimedByOther, 0},
        {5, 81, kFollowedByOther, 0}, {5, 81, kOtherHorseClaimed, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.leader << " " << c.horse << " " << c.setup);
        Unit* pLeader = Create(c.leader, 0);
        Unit* pHorse = Create(c.horse, 0);
        Unit* pOther = Create(5, 0);
        Unit* pOtherHorse = Create(81, 0);
        ASSERT_TRUE(pLeader && pHorse && pOther && pOtherHorse);
        if (c.setup == kClaimedBySelf) {
            pHorse->m_pClaimer = pLeader;
            pLeader->m_pClaimedHorse = pHorse;
        }
        if (c.setup == kClaimedByOther) pHorse->m_pClaimer = pOther;
        if (c.setup == kFollowedByOther) pOther->Follow(pHorse);
        if (c.setup == kOtherHorseClaimed) pLeader->m_pClaimedHorse = pOtherHorse;
        EXPECT_EQ(pLeader->CanLeadHorse(pHorse), c.can);
        for (Unit* u : {pLeader, pHorse, pOther, pOtherHorse}) {
            u->m_pClaimer = u->m_pClaimedHorse = nullptr;
            u->StopFollowing();
            gUnitManager.FreeUnit(u);
        }
    }
}

TEST_F(Units, AUnitTakesOneFollowerAtATime) {
    Unit* pLeader = Create(1, 0);
    Unit* pFirst = Create(1, 0);
    Unit* pSecond = Create(1, 0);
    ASSERT_TRUE(pLeader && pFirst && pSecond);
    EXPECT_EQ(pFirst->Follow(pLeader), 1);
    EXPECT_EQ(pSecond->Follow(pLeader), 0);
    EXPECT_EQ(pFirst->Follow(pLeader), 1);
    EXPECT_EQ(pLeader->m_pFollower, pFirst);
    pFirst->StopFollowing();
    EXPECT_EQ(pLeader->m_pFollower, nullptr);
    EXPECT_EQ(pSecond->Follow(pLeader), 1);
    EXPECT_EQ(pSecond->Follow(pSecond), 0);
}

TEST_F(Units, AnimalsTakeTheClanRowOfTheirClanValue) {
    Unit* pSoldier = Create(30, 0); // clan 3
    Unit* pHorse = Create(81, 0);
    ASSERT_TRUE(pSoldier && pHorse);
    ASSERT_NE(pSoldier->GetClanRecord(), nullptr);
    EXPECT_EQ(pSoldier->GetClanRecord()->m_Id, 3);
    EXPECT_EQ(pHorse->GetClanRecord(), nullptr); // clan value 4 has no row
    pHorse->m_ClanLook = 2;
    ASSERT_NE(pHorse->GetClanRecord(), nullptr);
    EXPECT_EQ(pHorse->GetClanRecord()->m_Id, 2);
    pSoldier->SetHeldObject(pHorse);
    EXPECT_EQ(pSoldier->m_HeldObject, pHorse->GetHandle());
    pSoldier->ClearHeldObject();
    EXPECT_EQ(pSoldier->m_HeldObject, kNoHandle);
}

// A rider sits on its horse whatever state it plays: its attachment bone, 0.25 ahead of and 1.5
// above its feet, on the horse's root bone, 1.0 above the horse's feet (the ground 4.0 plus 0.5).
TEST_F(Units, ARiderIsSeatedOnItsHorse) {
    Unit* pRider = Create(1, 0, 20.0f, 20.0f);
    Unit* pHorse = Create(79, 0, 40.0f, 60.0f);
    ASSERT_TRUE(pRider && pHorse);
    pRider->m_pMount = pHorse;
    pHorse->m_pRider = pRider;
    pRider->m_Riding = pHorse->m_Riding = 1;
    pRider->PlayAnimation(10, -1, 0);
    EXPECT_NEAR(pRider->m_Position.x, 40.0f, 1e-5f);
    EXPECT_NEAR(pRider->m_Position.y, 59.75f, 1e-5f);
    EXPECT_NEAR(pRider->m_Position.z, 4.0f + 0.5f + 1.0f - 1.5f, 1e-5f);
    EXPECT_EQ(pRider->GetAnimation(), 39);
    pRider->m_pMount = nullptr;
    pHorse->m_pRider = nullptr;
    pRider->m_Riding = pHorse->m_Riding = 0;
}

} // namespace unit_test

namespace unit_test {

// Two buildings (handles 7 and 9) with work positions 0..2 free; the nearest free one is the
// lowest free index.
class WorkBuildings : public BuildingSeam {
public:
    int BuildingExists(uint32_t handle) override { return handle == 7 || (handle == 9 && m_NineStands); }
    int32_t FindNearestFreeWorkPosition(uint32_t handle, float, float) override {
        for (int32_t i = 0; i < 3; ++i)
            if (!Occupant(handle, i)) return i;
        return -1;
    }
    void SetWorkPositionUnit(uint32_t handle, int32_t i, Unit* pUnit) override { Occupant(handle, i) = pUnit; }
    void ReleaseWorkPositions(uint32_t handle, Unit* pUnit) override {
        for (int32_t i = 0; i < 3; ++i)
            if (Occupant(handle, i) == pUnit) Occupant(handle, i) = nullptr;
    }
    void UnitLeft(uint32_t handle, Unit*) override { m_Left.push_back(handle); }
    Unit*& Occupant(uint32_t handle, int32_t i) { return m_Occupants[handle == 7 ? 0 : 1][i]; }
    Unit* m_Occupants[2][3] = {};
    int m_NineStands = 1;
    std::vector<uint32_t> m_Left;
};

TEST_F(Units, WorkPositionsAreClaimedOnceAndGivenBack) {
    WorkBuildings buildings;
    gUnitSeams.m_pBuildings = &buildings;
    Unit* pA = Create(5, 0);
    Unit* pB = Create(5, 0);
    ASSERT_TRUE(pA && pB);
    EXPECT_EQ(pA->ReserveEntrance(7), 1);
    EXPECT_EQ(pA->ReserveEntrance(7), 1); // already holds one there
    EXPECT_EQ(pB->ReserveEntrance(7), 1);
    EXPECT_EQ(pA->m_WorkPositionIndex, 0);
    EXPECT_EQ(pB->m_WorkPositionIndex, 1);
    // Claiming at another building gives the first claim back.
    EXPECT_EQ(pA->ReserveEntrance(9), 1);
    EXPECT_EQ(buildings.Occupant(7, 0), nullptr);
    EXPECT_EQ(buildings.Occupant(9, 0), pA);
    // A building that is gone is not told; the claim goes all the same.
    buildings.m_NineStands = 0;
    pA->m_PlacementCheck = 0;
    pA->ReleaseEntrance();
    EXPECT_EQ(buildings.Occupant(9, 0), pA);
    EXPECT_EQ(pA->m_WorkPositionIndex, -1);
    EXPECT_EQ(pA->m_PlacementCheck, 1);
    buildings.Occupant(7, 0) = pB;
    buildings.Occupant(7, 2) = pB;
    Unit* pC = Create(5, 0);
    EXPECT_EQ(pC->ReserveEntrance(7), 0); // none free
    pB->m_WorkBuilding = 7;
    EXPECT_EQ(pB->IsInWorkBuilding(), 1);
    pB->LeaveWorkBuilding();
    pB->LeaveWorkBuilding();
    EXPECT_EQ(pB->IsInWorkBuilding(), 0);
    EXPECT_EQ(buildings.m_Left, std::vector<uint32_t>{7});
}

} // namespace unit_test
