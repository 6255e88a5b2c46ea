// How the demo game's units move in a turn's motion step and keep their seats: root motion and
// timed displacement against the fight's indexed position, the orders that carry their own
// height; a rider seated on a horse keeps its seat in the horse's frame, through a save and back.
#include "SkirmishFixture.h"

#include "k_standard/K_Matrix.h"
#include "world/WorldSeams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace skirmish_test {

namespace {

// Walks the player's unit list by cursor and takes the first living unit on foot: peasants,
// garrisoned units and riders are passed over, since the tests place it freely or seat it on a
// horse. Null when the player has no such unit, so callers assert on it.
Unit* FirstSoldier(int32_t player) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsPeasant() && !p->IsDeadOrDying() && !p->m_Garrisoned && !p->m_pMount) return p;
    return nullptr;
}

float Ground(float x, float y) {
    return GetTerrainSeam().GetHeight(x, y);
}

// A point near `from` where the ground rises or falls by at least 0.05 over 3 units along x.
K_Vector3 SlopeNear(const K_Vector3& from) {
    // Searches outward in rings 1 apart, up to radius 39, with 13 directions half a radian apart
    // on each ring, so the slope found is close to the nearest one.
    for (float r = 0.0f; r < 40.0f; r += 1.0f)
        for (float a = 0.0f; a < 6.28f; a += 0.5f) {
            const float x = from.x + r * std::cos(a), y = from.y + r * std::sin(a);
            // The right margin is 8 rather than 5 because the slope is sampled at x + 3, which
            // then still lies at least 5 inside the edge.
            if (x < 5.0f || y < 5.0f || x > GetTerrainSeam().GetWorldWidth() - 8.0f ||
                y > GetTerrainSeam().GetWorldHeight() - 5.0f)
                continue;
            if (std::fabs(Ground(x + 3.0f, y) - Ground(x, y)) >= 0.05f) return K_Vector3(x, y, 0.0f);
        }
    // No slope found: the starting point comes back unchanged, so the caller has to measure the
    // slope again before relying on it.
    return from;
}

} // namespace

TEST_F(Skirmish, TheMotionStepMovesAFightersPlaceOnlyWhenItIsPushedAndKeepsTheOrdersOwnHeights) {
    StartSkirmish();
    ASSERT_EQ(Play(5, {100}).size(), 5u);
    Unit* pUnit = FirstSoldier(0);
    ASSERT_NE(pUnit, nullptr);
    const K_Vector3 slope = SlopeNear(pUnit->m_Position);
    ASSERT_GE(std::fabs(Ground(slope.x + 3.0f, slope.y) - Ground(slope.x, slope.y)), 0.05f)
        << "no slope near the soldier";

    // One call of ApplyMovement: `local` is root motion in the unit's own frame, `push` a
    // displacement in the world's. The position takes both; the indexed position takes the root
    // motion only while the unit is neither engaged nor holding an engage point. Engaged with
    // local (0, 1) and push (2, 0), the position moves by (2, 1) and the indexed one by (2, 0).
    struct Case {
        const char* name;
        int engaged, engagePoint;
        int32_t order; // -1: the unit's own
        K_Vector3 local, push;
        K_Vector3 move, indexedMove; // expected, over x and y
        int followsGround;
    };
    const K_Vector3 zero;
    // The rows that test the height by order push 3 along x, the distance SlopeNear measured, so
    // following the ground changes z by at least 0.05, far beyond the 1e-4 tolerance.
    const Case cases[] = {
        {"walking", 0, 0, -1, K_Vector3(0.0f, 1.0f, 0.0f), K_Vector3(2.0f, 0.0f, 0.0f),
         K_Vector3(2.0f, 1.0f, 0.0f), K_Vector3(2.0f, 1.0f, 0.0f), 1},
        {"engaged: the lunge leaves the place", 1, 0, -1, K_Vector3(0.0f, 1.0f, 0.0f), zero,
         K_Vector3(0.0f, 1.0f, 0.0f), zero, 1},
        {"engaged and pushed", 1, 0, -1, K_Vector3(0.0f, 1.0f, 0.0f), K_Vector3(2.0f, 0.0f, 0.0f),
         K_Vector3(2.0f, 1.0f, 0.0f), K_Vector3(2.0f, 0.0f, 0.0f), 1},
        {"holding an engage point", 0, 1, -1, K_Vector3(0.0f, 1.0f, 0.0f), K_Vector3(-1.0f, 0.0f, 0.0f),
         K_Vector3(-1.0f, 1.0f, 0.0f), K_Vector3(-1.0f, 0.0f, 0.0f), 1},
        {"dying keeps its own height", 0, 0, UnitOrders_Die, zero, K_Vector3(3.0f, 0.0f, 0.0f),
         K_Vector3(3.0f, 0.0f, 0.0f), K_Vector3(3.0f, 0.0f, 0.0f), 0},
        {"falling from a tower keeps its own height", 0, 0, UnitOrders_FallFromWatchtower, zero,
         K_Vector3(3.0f, 0.0f, 0.0f), K_Vector3(3.0f, 0.0f, 0.0f), K_Vector3(3.0f, 0.0f, 0.0f), 0},
        {"mounting keeps its own height", 0, 0, UnitOrders_Mount, zero, K_Vector3(3.0f, 0.0f, 0.0f),
         K_Vector3(3.0f, 0.0f, 0.0f), K_Vector3(3.0f, 0.0f, 0.0f), 0},
        {"guarding follows the ground", 0, 0, UnitOrders_Guard, zero, K_Vector3(3.0f, 0.0f, 0.0f),
         K_Vector3(3.0f, 0.0f, 0.0f), K_Vector3(3.0f, 0.0f, 0.0f), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pUnit->ClearOrders();
        if (c.order >= 0) {
            UnitOrder order{};
            order.m_Type = c.order;
            order.m_Mode = kOrderModeNormal;
            ASSERT_EQ(pUnit->m_OrderHandler.PushOrder(&order, 1), 1);
        }
        // Starting 0.5 above the ground tells a step that adds the ground's rise from one that
        // snaps the unit to the ground, which would lose the 0.5.
        pUnit->SetPositionExact(slope.x, slope.y, Ground(slope.x, slope.y) + 0.5f);
        // With no rotation the unit's axes are the world's, so `local` and `push` can simply be
        // added in the expected values.
        pUnit->m_Orientation.SetIdentity();
        pUnit->PlayAnimation(10, -1, 1);
        pUnit->m_Engaged = c.engaged;
        pUnit->m_EngagePoint = c.engagePoint;
        // Read after the placement above, so the differences below measure ApplyMovement alone.
        const K_Vector3 before = pUnit->m_Position, indexed = pUnit->m_IndexedPosition;
        pUnit->ApplyMovement(c.local, c.push);
        const K_Vector3 after = pUnit->m_Position;
        EXPECT_NEAR(after.x - before.x, c.move.x, 1e-4f);
        EXPECT_NEAR(after.y - before.y, c.move.y, 1e-4f);
        EXPECT_NEAR(pUnit->m_IndexedPosition.x - indexed.x, c.indexedMove.x, 1e-4f);
        EXPECT_NEAR(pUnit->m_IndexedPosition.y - indexed.y, c.indexedMove.y, 1e-4f);
        const float rise = c.followsGround ? Ground(after.x, after.y) - Ground(before.x, before.y) : 0.0f;
        EXPECT_NEAR(after.z - before.z, rise, 1e-4f) << "the ground rose by " << Ground(after.x, after.y) - Ground(before.x, before.y);
        EXPECT_EQ(pUnit->m_DrawnPosition.x, after.x);
        // Cleared here so that neither the next case nor the turns played after the loop inherit a
        // fight that does not exist.
        pUnit->m_Engaged = pUnit->m_EngagePoint = 0;
    }
    pUnit->ClearOrders();
    pUnit->SetPositionExact(slope.x, slope.y, Ground(slope.x, slope.y));
    // The game goes on from here as it would.
    EXPECT_EQ(Play(10, {100}).size(), 10u);
    EndGame();
}

TEST_F(Skirmish, ASeatedRiderKeepsItsSeatInTheHorsesFrameThroughASave) {
    StartSkirmish();
    ASSERT_EQ(Play(5, {100}).size(), 5u);
    Unit* pRider = FirstSoldier(0);
    ASSERT_NE(pRider, nullptr);
    const K_Vector3 at = pRider->m_Position;
    Unit* pHorse = gUnitManager.CreateUnit(79, 0, K_Vector3(at.x + 1.0f, at.y, 0.0f), K_Quaternion(), -1);
    ASSERT_NE(pHorse, nullptr);
    ASSERT_EQ(pRider->MountAtOnce(pHorse->GetHandle()), 1);
    EXPECT_EQ(pRider->m_Attachment.m_Mode, AttachmentRecord::kUnit);
    EXPECT_EQ(pRider->m_Attachment.m_pUnit, pHorse);
    // The link is one-sided: the rider's record names the horse, while the horse's own record
    // stays empty.
    EXPECT_EQ(pHorse->m_Attachment.m_Mode, AttachmentRecord::kNone);
    // The seat turns and moves with the horse.
    K_Vector3 seat;
    pRider->m_Attachment.GetPoint(seat);
    EXPECT_NEAR(seat.x, pRider->m_Position.x, 1e-4f);
    EXPECT_NEAR(seat.y, pRider->m_Position.y, 1e-4f);
    // Copied by value, to be compared with the offset of the rider found after the load.
    const K_Vector3 offset = pRider->m_Attachment.m_Offset;

    // Slots outlast the load where the pointers may not, so both units are looked up again by slot
    // before anything else is read from them.
    const uint32_t riderSlot = GetHandleSlot(pRider->GetHandle()), horseSlot = GetHandleSlot(pHorse->GetHandle());
    SaveUnitsPart("riding.units");
    LoadUnitsPart("riding.units");
    pRider = gUnitManager.GetUnitByIndex(riderSlot);
    pHorse = gUnitManager.GetUnitByIndex(horseSlot);
    ASSERT_TRUE(pRider && pHorse);
    EXPECT_EQ(pRider->m_Attachment.m_Mode, AttachmentRecord::kUnit) << "the save kept no seat";
    // The loaded record must point at the horse as it is now, not merely hold some unit.
    EXPECT_EQ(pRider->m_Attachment.m_pUnit, pHorse);
    EXPECT_NEAR(pRider->m_Attachment.m_Offset.x, offset.x, 1e-6f);
    EXPECT_NEAR(pRider->m_Attachment.m_Offset.y, offset.y, 1e-6f);
    EXPECT_NEAR(pRider->m_Attachment.m_Offset.z, offset.z, 1e-6f);

    // Mode 2 turns the point with the bone as well as moving it with it.
    pRider->m_Attachment.m_Mode = AttachmentRecord::kBone;
    // A unit offset along x makes a bone's turn visible: a zero offset would give the same point
    // under any rotation.
    pRider->m_Attachment.m_Offset = K_Vector3(1.0f, 0.0f, 0.0f);
    uint32_t turned = 0;
    // Somewhere in its animations the horse's skeleton turns a bone.
    for (int32_t state = 0; state < int32_t(kUnitAnimationStates) && !turned; ++state) {
    // The search ends after the first animation state in which some bone turns the point, but
    // every bone of that state is still checked.
    if (!pHorse->m_Model.HasAnimation(state)) continue;
    pHorse->PlayAnimation(state, -1, 1);
    pHorse->m_Model.SetAnimationPosition(0.3f);
    for (uint32_t bone = 0; bone < pHorse->m_Model.GetBoneCount(); ++bone) {
        pRider->m_Attachment.m_Bone = bone;
        K_Matrix matrix;
        ASSERT_EQ(pHorse->m_Model.GetPosedBoneMatrix(bone, matrix), 1);
        K_Vector3 expected(1.0f, 0.0f, 0.0f), moved;
        expected.Transform(matrix);
        matrix.GetTranslation(moved);
        // A bone that only moves leaves the offset at (1, 0, 0) once its translation is taken off,
        // and the sum is 0. One turned a quarter circle about z gives (0, 1, 0) or (0, -1, 0), and
        // the sum is 2.
        if (std::fabs(expected.x - moved.x - 1.0f) + std::fabs(expected.y - moved.y) + std::fabs(expected.z - moved.z) > 1e-3f)
            ++turned;
        // The bone matrix gives a point in the horse's frame, so the horse's orientation is
        // applied first and its position added last; the other order would rotate the position
        // too.
        pHorse->m_Orientation.RotateVector(expected);
        expected = expected + pHorse->m_Position;
        K_Vector3 point;
        pRider->m_Attachment.GetPoint(point);
        EXPECT_NEAR(point.x, expected.x, 1e-4f) << bone;
        EXPECT_NEAR(point.y, expected.y, 1e-4f) << bone;
        EXPECT_NEAR(point.z, expected.z, 1e-4f) << bone;
    }
    }
    // Without a turning bone the checks above would also pass for a GetPoint that ignored the
    // bone's rotation.
    EXPECT_GT(turned, 0u) << "no bone of the demo horse turns the point";
    // Back to the seated mode that mounting set, so the release below starts from an ordinary
    // rider.
    pRider->m_Attachment.m_Mode = AttachmentRecord::kUnit;

    // Off the horse, the seat is gone.
    pHorse->ReleaseHorse();
    EXPECT_EQ(pRider->m_Attachment.m_Mode, AttachmentRecord::kNone);
    EndGame();
}

} // namespace skirmish_test
