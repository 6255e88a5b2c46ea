// The motion step's own parts: a knock-back carries a living unit over its time, in turns and in
// the frames between them, and leaves the dead where they fell; animals pitch along the slope
// ahead of them, never by more than the largest lean, and stand on the ground.
#include "units/Unit.h"

#include "UnitTestWorld.h"

#include <cmath>

namespace unit_turn_motion_test {

using namespace unit_test_world;

// The motion as the tests start it: no order step replaces the animation or the displacements.
class NoOrderSteps : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit*, uint32_t) override {}
};

// Level up to the knee, then rising with x by the rise per unit.
class KneeTerrain : public TerrainSeam {
public:
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float x, float) override { return x > m_Knee ? (x - m_Knee) * m_Rise : 0.0f; }
    float m_Knee = 0.0f;
    float m_Rise = 0.0f;
};

class UnitTurnMotion : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pOrders = &m_NoSteps;
    }
    static K_Quaternion Heading(float radians) {
        K_Quaternion q;
        q.SetAxisAngle(0.0f, 0.0f, 1.0f, radians);
        return q;
    }
    static K_Vector3 Turned(const K_Quaternion& q, const K_Vector3& v) {
        K_Vector3 out = v;
        q.RotateVector(out);
        return out;
    }
    // The nose's angle above the horizontal, and the heading of its horizontal part.
    static float PitchOf(const K_Quaternion& q) {
        const K_Vector3 f = Turned(q, K_Vector3(0.0f, 1.0f, 0.0f));
        return std::atan2(f.z, std::sqrt(f.x * f.x + f.y * f.y));
    }
    static float HeadingOf(const K_Quaternion& q) {
        const K_Vector3 f = Turned(q, K_Vector3(0.0f, 1.0f, 0.0f));
        return std::atan2(-f.x, f.y);
    }
    void Die(Unit* pUnit) {
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        ASSERT_EQ(pUnit->m_OrderHandler.PushOrder(&die, 1), 1);
        ASSERT_TRUE(pUnit->IsDeadOrDying());
    }
    NoOrderSteps m_NoSteps;
};

// A push of 2 along +y over two turns: half a turn's frame shows half the first turn's step, each
// turn takes its share and the time left runs out; the dying keep both their place and the push.
TEST_F(UnitTurnMotion, KnockBackCarriesTheLivingOverItsTime) {
    struct Case {
        const char* m_Name;
        int m_Dying;
        float m_HalfTurn, m_FirstTurn, m_SecondTurn; // the distance moved by then
        uint32_t m_TimeLeft;                         // after the second turn
    };
    const Case kCases[] = {
        {"alive", 0, 0.5f, 1.0f, 2.0f, 0},
        {"dying", 1, 0.0f, 0.0f, 0.0f, 200},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
        ASSERT_NE(pUnit, nullptr);
        if (c.m_Dying) Die(pUnit);
        Turn();
        const uint32_t t = gGameTimer.GetGameTime();
        const K_Vector3 start = pUnit->m_Position;
        pUnit->m_Knockback.Set(K_Vector3(0.0f, 2.0f, 0.0f), t, 200, 0);

        K_Vector3 drawn;
        K_Quaternion rotation;
        pUnit->GetDrawnTransform(t + 50, t, drawn, rotation);
        EXPECT_NEAR(drawn.y - start.y, c.m_HalfTurn, 1e-4f);
        EXPECT_EQ(pUnit->GetKnockbackTimeLeft(), 200u) << "the frame leaves the turn's record";
        Turn();
        EXPECT_NEAR(pUnit->m_Position.y - start.y, c.m_FirstTurn, 1e-4f);
        Turn();
        EXPECT_NEAR(pUnit->m_Position.y - start.y, c.m_SecondTurn, 1e-4f);
        EXPECT_EQ(pUnit->m_Position.x, start.x);
        EXPECT_EQ(pUnit->GetKnockbackTimeLeft(), c.m_TimeLeft);
        gUnitManager.FreeUnit(pUnit);
    }
}

// The slope is sampled from the corner of the unit's 2 x 2 cell on the side it faces (x 10.5
// lies in the cell 10..12) to one cell-length ahead of it.
TEST_F(UnitTurnMotion, AnimalsPitchAlongTheSlopeAheadUpToTheLargestLean) {
    KneeTerrain terrain;
    gWorldSeams.m_pTerrain = &terrain;
    const float kHalfPi = 1.5707963f;
    const float kGentle = std::atan(0.1f);
    const float kMax = Unit::kMaxGroundLean;
    struct Case {
        const char* m_Name;
        float m_Knee, m_Rise;
        float m_Heading; // 0 faces +y, -pi/2 faces +x
        float m_Pitch;
    };
    const Case kCases[] = {
        {"level ground", 0.0f, 0.0f, -kHalfPi, 0.0f},
        {"uphill", 0.0f, 0.1f, -kHalfPi, kGentle},
        {"downhill", 0.0f, 0.1f, kHalfPi, -kGentle},
        {"across the slope", 0.0f, 0.1f, 0.0f, 0.0f},
        {"steep uphill", 0.0f, 1.0f, -kHalfPi, kMax},
        {"steep downhill", 0.0f, 1.0f, kHalfPi, -kMax},
        {"rising from the corner ahead", 12.0f, 0.1f, -kHalfPi, kGentle},
        {"rising behind the corner faced", 12.0f, 0.1f, kHalfPi, 0.0f},
    };
    Unit* pAnimal = Create(82, kAnimalPlayer, 10.5f, 10.0f);
    ASSERT_NE(pAnimal, nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        terrain.m_Knee = c.m_Knee;
        terrain.m_Rise = c.m_Rise;
        const K_Quaternion facing = Heading(c.m_Heading);
        K_Quaternion rotation = facing;
        K_Vector3 position(10.5f, 10.0f, 7.0f);
        pAnimal->AlignToGround(position, rotation);
        EXPECT_NEAR(PitchOf(rotation), c.m_Pitch, 1e-5f);
        EXPECT_NEAR(HeadingOf(rotation), c.m_Heading, 1e-5f);
        // The up axis leans by the pitch, toward the slope's normal, and no further.
        const K_Vector3 up = Turned(rotation, K_Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(std::acos(std::fmin(up.z, 1.0f)), std::fabs(c.m_Pitch), 1e-3f);
        EXPECT_LE(up.x * c.m_Rise, 0.0f) << "leaning back up the slope";
        EXPECT_EQ(position.x, 10.5f);
        EXPECT_FLOAT_EQ(position.z, terrain.GetHeight(10.5f, 10.0f) + 0.5f) << "on the ground";
        if (c.m_Pitch == 0.0f) {
            EXPECT_TRUE(rotation == facing) << "an untilted body stays as it was";
        }
    }
}

// In the turn: the animal walking uphill pitches and keeps to the ground, a soldier beside it
// keeps its upright rotation; on level ground again the animal stands upright.
TEST_F(UnitTurnMotion, TheTurnTiltsAnimalsAloneAndLevelGroundStandsThemUp) {
    KneeTerrain terrain;
    terrain.m_Rise = 0.1f;
    gWorldSeams.m_pTerrain = &terrain;
    Unit* pAnimal = Create(82, kAnimalPlayer, 20.0f, 20.0f);
    Unit* pSoldier = Create(1, 0, 20.0f, 40.0f);
    ASSERT_TRUE(pAnimal && pSoldier);
    for (Unit* p : {pAnimal, pSoldier}) {
        p->FaceDirection(K_Vector3(1.0f, 0.0f, 0.0f), 0);
        p->m_Model.SetAnimation(28, 0, gGameTimer.GetGameTime(), -1);
    }
    const K_Quaternion upright = pSoldier->m_Orientation;
    Turn();
    Turn();
    EXPECT_NEAR(PitchOf(pAnimal->m_Orientation), std::atan(0.1f), 1e-5f);
    EXPECT_FLOAT_EQ(pAnimal->m_Position.z, terrain.GetHeight(pAnimal->m_Position.x, 0.0f) + 0.5f);
    EXPECT_GT(pAnimal->m_Position.x, 20.1f) << "it walked";
    EXPECT_TRUE(pSoldier->m_Orientation == upright);
    terrain.m_Rise = 0.0f;
    Turn();
    EXPECT_EQ(pAnimal->m_Orientation.x, 0.0f);
    EXPECT_EQ(pAnimal->m_Orientation.y, 0.0f);
    EXPECT_NEAR(HeadingOf(pAnimal->m_Orientation), -1.5707963f, 1e-5f);
}

} // namespace unit_turn_motion_test
