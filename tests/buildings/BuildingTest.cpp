/*
 * Follows single building records through their life: start values, clamped position, ruin and
 * expiry, change of owner, type tests, facing and release. Tests create buildings in the shared
 * world and read the records back directly, even after a release, since a freed record stays
 * readable. Game time and the expansion setting are global, so the order of cases matters where
 * they are used.
 */
#include "BuildingTestWorld.h"

#include "k_standard/K_Fixed.h"

#include <cmath>

namespace building_test {
using namespace building_test_world;

class BuildingTest : public BuildingWorld {
protected:
    // Game time moves by whole turns without running the buildings.
    void AdvanceClockTo(uint32_t ms) {
        // Stops at the first turn that reaches ms, so a target between two turns is overshot and
        // one already passed changes nothing. Callers therefore have to ask for rising times.
        while (gGameTimer.GetGameTime() < ms) {
            m_Now += GameTimer::kTurnStep;
            gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        }
    }
};

TEST_F(BuildingTest, StartsWithATenthOfItsHitPointsAndBuildPointsByState) {
    struct Case {
        int32_t state;
        int32_t buildPoints;
    };
    // 100 x 65536 x 6554 >> 16 = 655400 hit points either way.
    const Case kCases[] = {{kBuildingUnderConstruction, 0}, {kBuildingComplete, 100 * 65536}};
    for (const Case& c : kCases) {
        Building* p = Create(20, 0, c.state);
        ASSERT_NE(p, nullptr);
        // 6554 is 0.1 x 65536 rounded up, so the result is about 10.0006 in 16.16 fixed point.
        // Before the shift the product is 42952294400, too large for 32 bits.
        EXPECT_EQ(p->m_HitPoints, 655400) << c.state;
        EXPECT_EQ(p->m_BuildPoints, c.buildPoints) << c.state;
        EXPECT_EQ(p->GetState(), c.state);
        EXPECT_EQ(p->m_RecordVersion, 104);
        EXPECT_EQ(p->m_TowerPower, 65536);
        EXPECT_EQ(p->m_HutFlags[0], 1);
        // Size vectors from the selection and body boxes.
        EXPECT_EQ(p->m_HalfExtents, K_Vector3(4.0f, 3.0f, 2.0f));
        EXPECT_EQ(p->m_BaseHalfExtents, K_Vector3(3.0f, 2.0f, 2.0f));
        // Sight: the type's range once complete, the body's x half extent before.
        EXPECT_EQ(p->m_SightRadius, c.state == kBuildingComplete ? 20.0f : 3.0f);
        EXPECT_EQ(p->GetAnimationIndex(), c.state);
    }
}

TEST_F(BuildingTest, PositionIsClampedToTheMap) {
    struct Case {
        float x, y, wantX, wantY;
    };
    // The map ends at 100 in x and y, and z passes through untouched. NaN fails ordinary
    // comparisons, yet has to end at the lower bound 0.
    const Case kCases[] = {{150.0f, 20.0f, 100.0f, 20.0f}, {-5.0f, 120.0f, 0.0f, 100.0f},
                           {100.0f, 0.0f, 100.0f, 0.0f}, {NAN, 3.5f, 0.0f, 3.5f}};
    Building* p = Create(20, 0, 1);
    for (const Case& c : kCases) {
        p->SetPosition(c.x, c.y, 7.0f);
        EXPECT_EQ(p->m_Position, K_Vector3(c.wantX, c.wantY, 7.0f)) << c.x << " " << c.y;
        // The sector comes from the clamped x alone, in steps of 10: x = 100 gives 10, whatever y
        // is.
        EXPECT_EQ(p->m_PathingSector, uint32_t(c.wantX) / 10);
    }
}

TEST_F(BuildingTest, RuinFadesAndExpiresOnlyForTypesRemovedAfterDestruction) {
    Building* pHall = Create(20, 0, 1);  // removed after destruction
    Building* pKeep = Create(5, 0, 1);   // the ruin stays
    pHall->SetState(kBuildingDestroyed);
    pKeep->SetState(kBuildingDestroyed);
    const uint32_t start = gGameTimer.GetGameTime();
    struct Case {
        uint32_t after;
        float fade;
        int expired;
    };
    // The ruin stays solid for 10000 ms, then fades over 3000: at 11500 that is 1 - 1500 / 3000 =
    // 0.5. At 13000 it is invisible but not yet expired; that takes a later time.
    const Case kCases[] = {{0, 1.0f, 0},     {10000, 1.0f, 0}, {11500, 0.5f, 0},
                           {13000, 0.0f, 0}, {13100, 0.0f, 1}, {60000, 0.0f, 1}};
    for (const Case& c : kCases) {
        AdvanceClockTo(start + c.after);
        EXPECT_FLOAT_EQ(pHall->GetRuinFade(), c.fade) << c.after;
        EXPECT_EQ(pHall->IsExpired(), c.expired) << c.after;
        EXPECT_EQ(pKeep->GetRuinFade(), 1.0f);
        EXPECT_EQ(pKeep->IsExpired(), 0);
    }
    // The manager frees the expired hall and keeps the ruin of the keep.
    const uint32_t hallSlot = GetHandleSlot(pHall->GetHandle());
    Turn();
    EXPECT_TRUE(pHall->IsFree());
    EXPECT_FALSE(pKeep->IsFree());
    // The slot just freed sits at the tail of the free list. Its number was taken before the turn,
    // while the handle was still in use.
    EXPECT_EQ(gBuildingManager.GetFreeList().GetTailNode()->m_Data, gBuildingManager.GetBuildingAt(hallSlot));
}

TEST_F(BuildingTest, SetOwnerRenewsTheHandleAndChangeOwnerKeepsIt) {
    Building* p = Create(20, 0, 1);
    const uint32_t before = p->GetHandle();
    p->SetOwner(1);
    EXPECT_EQ(p->GetOwner(), 1);
    EXPECT_NE(p->GetHandle(), before);
    EXPECT_EQ(GetHandleSlot(p->GetHandle()), GetHandleSlot(before));
    EXPECT_EQ(gBuildingManager.GetBuildingByHandle(before, 0), nullptr);
    // With 0 as second argument the old handle is refused; with 1 it still finds the building,
    // whose slot is unchanged.
    EXPECT_EQ(gBuildingManager.GetBuildingByHandle(before, 1), p);
    EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 20), 0);
    EXPECT_EQ(gBuildingManager.GetBuildingCount(1, 20), 1);
    EXPECT_EQ(gBuildingManager.GetPlayerBuildingCount(1), 1);

    const uint32_t kept = p->GetHandle();
    // The counts move to the new owner here too, but the handle survives, so whoever holds it can
    // still look the building up.
    gBuildingManager.ChangeOwner(p, 0);
    EXPECT_EQ(p->GetHandle(), kept);
    EXPECT_EQ(gBuildingManager.GetBuildingByHandle(kept, 0), p);
    EXPECT_EQ(gBuildingManager.GetBuildingCount(0, 20), 1);
    EXPECT_EQ(gBuildingManager.GetBuildingCount(1, 20), 0);
    EXPECT_EQ(gBuildingManager.GetPlayerBuildingCount(0), 1);

    // A destroyed building keeps its owner and handle.
    p->SetState(kBuildingDestroyed);
    p->SetOwner(1);
    EXPECT_EQ(p->GetOwner(), 0);
    EXPECT_EQ(p->GetHandle(), kept);
}

TEST_F(BuildingTest, TypeTestsAndClanRanges) {
    struct Case {
        int32_t type;
        int (Building::*test)(int) const;
    };
    const Case kCases[] = {{6, &Building::IsPeasantHut}, {46, &Building::IsPeasantHut},
                           {10, &Building::IsStable},    {68, &Building::IsStable},
                           {13, &Building::IsWatchtower}, {5, &Building::IsKeep},
                           {12, &Building::IsStorageKind}};
    for (const Case& c : kCases) {
        Building* p = Create(c.type, c.type == 46 ? 1 : 0, 0);
        ASSERT_NE(p, nullptr) << c.type;
        EXPECT_EQ((p->*c.test)(0), 1) << c.type;
        EXPECT_EQ((p->*c.test)(1), 0) << c.type; // not complete
        EXPECT_EQ(p->IsWell(0), 0);
    }
    struct Range {
        int32_t type;
        int vovivu, serpent, lotus, wolf;
    };
    // Both ends of each clan's range are tried: 0 to 26, 27 to 40, 41 to 54, 55 to 68. Types 84
    // and 87 belong to no clan until the expansion is on, so these cases must run before it is
    // set.
    const Range kPlain[] = {{0, 1, 0, 0, 0}, {26, 1, 0, 0, 0}, {27, 0, 1, 0, 0}, {40, 0, 1, 0, 0},
                            {41, 0, 0, 1, 0}, {54, 0, 0, 1, 0}, {55, 0, 0, 0, 1}, {68, 0, 0, 0, 1},
                            {84, 0, 0, 0, 0}, {87, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}};
    const Range kExpansion[] = {{84, 1, 0, 0, 0}, {85, 0, 1, 0, 0}, {86, 0, 0, 1, 0}, {87, 0, 0, 0, 1}};
    auto check = [](const Range& r) {
        EXPECT_EQ(IsVovivuBuildingType(r.type), r.vovivu) << r.type;
        EXPECT_EQ(IsSerpentBuildingType(r.type), r.serpent) << r.type;
        EXPECT_EQ(IsLotusBuildingType(r.type), r.lotus) << r.type;
        EXPECT_EQ(IsWolfBuildingType(r.type), r.wolf) << r.type;
    };
    for (const Range& r : kPlain) check(r);
    gPlayerManager.m_Settings.m_Expansion = 1;
    for (const Range& r : kExpansion) check(r);
}

TEST_F(BuildingTest, FacingAngleFromTheRotation) {
    struct Case {
        float degrees, want;
    };
    // Turning +90 degrees about z points the y axis to -x: acos(0), not negated.
    const Case kCases[] = {{0.0f, -0.0f}, {90.0f, 1.5707964f}, {-90.0f, -1.5707964f}, {135.0f, 2.3561945f}};
    Building* p = Create(20, 0, 1);
    for (const Case& c : kCases) {
        K_Quaternion q;
        q.SetAxisAngleDeg(0.0f, 0.0f, 1.0f, c.degrees);
        p->SetOrientation(q);
        // The angle is the arc cosine of the turned y axis's y part, negated unless its x part is
        // below 0. At 135 degrees the axis is (-0.707, -0.707), giving 2.356; at -90 it is (1, 0),
        // giving -1.571.
        EXPECT_NEAR(p->GetFacingAngle(), c.want, 1e-5f) << c.degrees;
    }
}

TEST_F(BuildingTest, ReleaseLeavesAnEmptyRecordAndInvalidatesTheOwnersSight) {
    Building* p = Create(20, 1, 1);
    // Drops what was logged up to here, so that the entries checked below come from the release.
    m_Presentation.m_Sight.clear();
    gBuildingManager.DestroyBuilding(p);
    EXPECT_TRUE(p->IsFree());
    EXPECT_EQ(p->GetType(), -1);
    EXPECT_EQ(p->GetOwner(), -1);
    EXPECT_EQ(p->GetState(), kBuildingNotPlaced);
    EXPECT_EQ(p->GetWorkPositionCount(), 0u);
    EXPECT_FALSE(p->IsInSweepIndex());
    EXPECT_EQ(gBuildingManager.GetBuildingCount(1, 20), 0);
    ASSERT_FALSE(m_Presentation.m_Sight.empty());
    // The record's owner is already -1, so the 1 logged here had to be read before the record was
    // emptied.
    EXPECT_EQ(m_Presentation.m_Sight.back(), 1);
}

} // namespace building_test
