// Where frames between turns show a unit: the turn's state carried on by root motion and the
// displacement's drawing channel, met by the next turn's state when the frame reaches its time;
// the rotation turned halfway at half a turn; a rider on its horse's drawn seat.
#include "units/Unit.h"

#include "UnitTestWorld.h"

#include <cmath>

namespace unit_drawn_movement_test {

using namespace unit_test_world;

// The animations and displacements as the tests set them: no order step replaces them.
class NoOrderSteps : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit*, uint32_t) override {}
};

class UnitDrawnMovement : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pOrders = &m_NoSteps;
    }
    static void ExpectNear(const K_Vector3& a, const K_Vector3& b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
    static K_Quaternion Heading(float radians) {
        K_Quaternion q;
        q.SetAxisAngle(0.0f, 0.0f, 1.0f, radians);
        return q;
    }
    static float HeadingOf(const K_Quaternion& q) {
        K_Vector3 forward(0.0f, 1.0f, 0.0f);
        q.RotateVector(forward);
        return std::atan2(-forward.x, forward.y);
    }
    NoOrderSteps m_NoSteps;
};

// Walking along the slope (the ground rises with x), standing while a displacement carries the
// unit, and both: half a turn on the drawn unit is halfway to the next turn's state, the frame
// at the next turn's time is that state, and a frame before the turn or past the next shows the
// turn's start or end.
TEST_F(UnitDrawnMovement, FramesRunFromTheTurnToTheNextTurnsState) {
    struct Case {
        const char* m_Name;
        int m_Walk;
        K_Vector3 m_Displacement; // over 200 ms from the turn
    };
    const Case kCases[] = {
        {"walk", 1, K_Vector3()},
        {"displaced", 0, K_Vector3(2.0f, 1.0f, 0.0f)},
        {"both", 1, K_Vector3(0.0f, -1.0f, 0.0f)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
        ASSERT_NE(pUnit, nullptr);
        pUnit->FaceDirection(K_Vector3(1.0f, 0.0f, 0.0f), 0); // uphill
        if (c.m_Walk) pUnit->m_Model.SetAnimation(28, 0, gGameTimer.GetGameTime(), -1);
        Turn();
        const uint32_t t = gGameTimer.GetGameTime();
        if (c.m_Displacement.x != 0.0f || c.m_Displacement.y != 0.0f)
            pUnit->StartDisplacement(c.m_Displacement, t, 200, 0);
        const K_Vector3 before = pUnit->m_Position;

        K_Vector3 atTurn, half, end, behind, past;
        K_Quaternion r;
        pUnit->GetDrawnTransform(t, t, atTurn, r);
        pUnit->GetDrawnTransform(t + 50, t, half, r);
        pUnit->GetDrawnTransform(t + 100, t, end, r);
        pUnit->GetDrawnTransform(t - 30, t, behind, r);
        pUnit->GetDrawnTransform(t + 170, t, past, r);
        const K_Vector3 turnVectors = pUnit->m_Displacement.m_Channels[1].m_Remaining;
        Turn();
        const K_Vector3 after = pUnit->m_Position;
        ASSERT_GT(std::fabs(after.x - before.x) + std::fabs(after.y - before.y), 0.1f) << "it moved";
        EXPECT_NE(after.z, before.z) << "up the slope";
        ExpectNear(atTurn, before);
        ExpectNear(behind, before);
        ExpectNear(half, (before + after) * 0.5f);
        ExpectNear(end, after);
        ExpectNear(past, after);
        EXPECT_EQ(turnVectors.x, c.m_Displacement.x) << "frames leave the unit's channels alone";
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitDrawnMovement, HalfATurnTurnsHalfway) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    pUnit->m_TurnStartRotation = Heading(0.0f);
    pUnit->m_Orientation = Heading(1.0f);
    const uint32_t t = 5000;
    struct Case {
        uint32_t m_Frame;
        float m_Heading;
    };
    for (const Case& c : {Case{t - 10, 0.0f}, Case{t, 0.0f}, Case{t + 50, 0.5f}, Case{t + 100, 1.0f},
                          Case{t + 400, 1.0f}}) {
        K_Vector3 p;
        K_Quaternion r;
        pUnit->GetDrawnTransform(c.m_Frame, t, p, r);
        EXPECT_NEAR(HeadingOf(r), c.m_Heading, 1e-4f) << c.m_Frame;
    }
}

// The rider sits with its attachment bone (0, 0.25, 1.5) on the horse's root bone (0, 0, 1),
// both as the frame shows the horse: walking, turned a quarter and pitched down the slope,
// whatever the rider's own state.
TEST_F(UnitDrawnMovement, ARiderSitsOnItsHorsesDrawnSeat) {
    Unit* pHorse = Create(79, 0, 30.0f, 30.0f);
    Unit* pRider = Create(1, 0, 50.0f, 50.0f);
    ASSERT_TRUE(pHorse && pRider);
    pHorse->FaceDirection(K_Vector3(-1.0f, 0.0f, 0.0f), 0);
    pRider->m_pMount = pHorse;
    pHorse->m_pRider = pRider;
    pRider->m_Riding = pHorse->m_Riding = 1;
    Turn();
    const uint32_t t = gGameTimer.GetGameTime();
    pHorse->m_Model.SetAnimation(28, 0, t, -1); // the turn's own step would have it stand
    for (uint32_t frame : {t, t + 40, t + 100}) {
        SCOPED_TRACE(frame);
        K_Vector3 horse, rider;
        K_Quaternion horseRotation, riderRotation;
        pHorse->GetDrawnTransform(frame, t, horse, horseRotation);
        pRider->GetDrawnTransform(frame, t, rider, riderRotation);
        // 0.25 behind the horse's root and 0.5 below it in the horse's frame: facing -x and
        // pitched down the slope, that is toward +x and down.
        K_Vector3 seat(0.0f, -0.25f, -0.5f);
        horseRotation.RotateVector(seat);
        EXPECT_GT(seat.x, 0.2f);
        ExpectNear(rider, horse + seat);
        EXPECT_NEAR(HeadingOf(riderRotation), HeadingOf(horseRotation), 1e-4f);
    }
    K_Vector3 start, moved;
    K_Quaternion r;
    pRider->GetDrawnTransform(t, t, start, r);
    pRider->GetDrawnTransform(t + 100, t, moved, r);
    EXPECT_LT(moved.x, start.x - 0.1f) << "the rider goes with the walking horse";
    // Off the horse the rider is drawn where it stands.
    pRider->m_Riding = 0;
    pRider->GetDrawnTransform(t + 50, t, moved, r);
    ExpectNear(moved, pRider->m_Position);
}

} // namespace unit_drawn_movement_test
