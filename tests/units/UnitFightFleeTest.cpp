// Running from harm, horses throwing their riders, the dying unit's fall and the last victim of
// a blow. The units' random stream is followed by a copy that draws in the expected order: a
// flight draws x and y (without a threat), the distance, then the calm-down delay; a throw
// draws whether the horse rears, then whether the rider comes off.
#include "UnitCombatWorld.h"

#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"

#include <cmath>

using namespace unit_combat_world;

namespace fight_flee_fakes {

class Creatures : public MoveCreatureSeam {
public:
    int VanishesWhenThreatened(Unit*) override { return m_Vanishes; }
    int GetHomeArea(Unit*, K_Vector3& home, float& radius) override {
        if (!m_HasHome) return 0;
        home = m_Home;
        radius = m_Radius;
        return 1;
    }
    int m_Vanishes = 0;
    int m_HasHome = 0;
    K_Vector3 m_Home;
    float m_Radius = 0.0f;
};

class HorseCalls : public CombatFake {
public:
    void ReleaseHorse(Unit* pHorse) override { m_Released.push_back(pHorse); }
    void StopBusyAbilities(Unit* pUnit) override { m_Stopped.push_back(pUnit); }
    std::vector<Unit*> m_Released, m_Stopped;
};

// Counts the neighs: speech of kind -1.
class Neighs : public CombatPresentation {
public:
    void PlaySpeech(Unit*, int32_t kind) override { m_Count += kind == -1; }
    int m_Count = 0;
};

} // namespace fight_flee_fakes

using namespace fight_flee_fakes;

class UnitFightFlee : public CombatWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        CombatWorld::AddData(writer, units);
        for (Data_Units& u : units)
            if (u.m_Id == 79)
                u.m_RiderThrowChance = 0.0f; // the rider's chance to come off (byte 416)
        std::vector<Data_WorldVariables> world(1);
        world[0] = Data_WorldVariables{};
        world[0].m_RiderThrowChance = 0.0f; // the horse's chance to throw (byte 12)
        world[0].m_BurnSeconds = 5;
        world[0].m_ImmediateBurnShare = 0.2f;
        writer.SetTableRows(kDat_WorldVariables, world);
    }
    void SetUp() override {
        CombatWorld::SetUp();
        gMoveSeams.m_pCreatures = &m_Creatures;
        gCombatSeams.m_pCombat = &m_Horses;
    }
    void TearDown() override {
        ResetMoveSeams();
        CombatWorld::TearDown();
    }
    const UnitOrder& Move(Unit* pUnit) {
        const UnitOrder* pOrder = pUnit->GetCurrentOrder();
        EXPECT_EQ(pOrder->m_Type, UnitOrders_Move);
        return *pOrder;
    }
    Creatures m_Creatures;
    HorseCalls m_Horses;
};

TEST_F(UnitFightFlee, AFlightDrawsItsWayDistanceAndDelayInOrder) {
    struct Case {
        const char* m_pName;
        float m_X, m_Y;
        int m_Threat;
        float m_ThreatX, m_ThreatY;
    };
    const Case cases[] = {
        {"no threat: a random way", 50.0f, 50.0f, 0, 0.0f, 0.0f},
        {"away from the threat", 50.0f, 50.0f, 1, 40.0f, 50.0f},
        {"kept 2 inside the map", 95.0f, 30.0f, 1, 90.0f, 30.0f},
    };
    for (const Case& c : cases) {
        Unit* pHorse = Create(81, 9, c.m_X, c.m_Y);
        ASSERT_TRUE(pHorse) << c.m_pName;
        K_Random oracle = gUnitRand;
        const uint32_t draws = gUnitRand.GetDrawCount();
        K_Vector3 threat(c.m_ThreatX, c.m_ThreatY, 0.0f);
        pHorse->Flee(c.m_Threat ? &threat : nullptr);

        float wx = c.m_X - c.m_ThreatX, wy = c.m_Y - c.m_ThreatY;
        if (!c.m_Threat) {
            wx = oracle.NextFloat(-1.0f, 1.0f);
            wy = oracle.NextFloat(-1.0f, 1.0f);
        }
        const float length = std::sqrt(wx * wx + wy * wy);
        const float distance = oracle.NextFloat(10.0f, 15.0f);
        const int32_t delay = oracle.NextInRange(60000, 180000);
        const float tx = std::fmin(98.0f, c.m_X + wx / length * distance);
        const float ty = std::fmin(98.0f, c.m_Y + wy / length * distance);

        EXPECT_EQ(gUnitRand.GetDrawCount(), oracle.GetDrawCount()) << c.m_pName;
        EXPECT_EQ(gUnitRand.GetDrawCount() - draws, c.m_Threat ? 2u : 4u) << c.m_pName;
        const UnitOrder& move = Move(pHorse);
        EXPECT_NEAR(move.GetParamFloat(0), tx, 1e-4f) << c.m_pName;
        EXPECT_NEAR(move.GetParamFloat(1), ty, 1e-4f) << c.m_pName;
        EXPECT_EQ(move.m_Commanded, 1) << c.m_pName;
        EXPECT_EQ(move.m_CommandValue, 1) << c.m_pName;
        EXPECT_EQ(move.m_Mode, 2) << c.m_pName;
        EXPECT_EQ(pHorse->m_CalmDownDelay, delay) << c.m_pName;
        EXPECT_EQ(pHorse->m_FleeTime, gGameTimer.GetGameTime()) << c.m_pName;
        pHorse->KillOutright();
    }
}

TEST_F(UnitFightFlee, SomeUnitsDoNotFleeAndCreaturesVanishOrKeepHome) {
    Unit* pSoldier = Create(1, 0, 50.0f, 50.0f);
    Unit* pLotus = Create(81, 9, 30.0f, 30.0f);
    ASSERT_TRUE(pSoldier && pLotus);
    pLotus->m_Coat = 10;
    const uint32_t draws = gUnitRand.GetDrawCount();
    const int32_t soldierOrder = pSoldier->GetCurrentOrderType();
    pSoldier->Flee(nullptr);
    pLotus->Flee(nullptr);
    EXPECT_EQ(gUnitRand.GetDrawCount(), draws);
    EXPECT_EQ(pSoldier->GetCurrentOrderType(), soldierOrder);
    EXPECT_NE(pLotus->GetCurrentOrderType(), UnitOrders_Move);

    // A creature tied to a home 3 away goes home when its flight would leave the area.
    Unit* pCreature = Create(55, 9, 50.0f, 20.0f);
    ASSERT_TRUE(pCreature);
    m_Creatures.m_HasHome = 1;
    m_Creatures.m_Home = K_Vector3(53.0f, 20.0f, 0.0f);
    m_Creatures.m_Radius = 5.0f;
    K_Vector3 threat(45.0f, 20.0f, 0.0f);
    pCreature->Flee(&threat);
    EXPECT_EQ(Move(pCreature).GetParamFloat(0), 53.0f);
    EXPECT_EQ(Move(pCreature).GetParamFloat(1), 20.0f);

    // One that vanishes when threatened dies instead, drawing nothing.
    m_Creatures.m_Vanishes = 1;
    Unit* pShy = Create(55, 9, 70.0f, 70.0f);
    ASSERT_TRUE(pShy);
    const uint32_t before = gUnitRand.GetDrawCount();
    pShy->Flee(nullptr);
    EXPECT_TRUE(pShy->IsDeadOrDying());
    EXPECT_EQ(gUnitRand.GetDrawCount(), before);
}

TEST_F(UnitFightFlee, AWildHorseThatIsHurtRunsAway) {
    Unit* pHorse = Create(81, 9, 50.0f, 50.0f);
    ASSERT_TRUE(pHorse);
    pHorse->ChangeHealth(-IntToFixed(1));
    EXPECT_EQ(pHorse->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_GT(pHorse->m_CalmDownDelay, 0);
}

TEST_F(UnitFightFlee, AHorseRearsAndMayThrowItsRider) {
    struct Case {
        const char* m_pName;
        int32_t m_Type;
        int32_t m_Coat;
        int m_WithRider;
        int m_Force, m_Stays, m_Off;
        int m_Result;
        uint32_t m_Draws;
        int32_t m_HorseOrder; // the horse's current order after it, -1: unchanged
        int32_t m_RiderOrder; // likewise for the rider
    };
    const Case cases[] = {
        {"not a type-79 horse", 81, 0, 1, 1, 0, 1, 0, 0u, -1, -1},
        {"a Lotus horse unless forced", 79, 10, 1, 0, 0, 1, 0, 0u, -1, -1},
        {"the data's chance 0: no rear", 79, 0, 1, 0, 0, 0, 1, 1u, -1, -1},
        {"forced, no rider", 79, 0, 0, 1, 0, 0, 1, 1u, UnitOrders_Rear, -1},
        {"forced, the rider stays on: both rear", 79, 0, 1, 1, 0, 0, 1, 2u, UnitOrders_Rear, UnitOrders_Rear},
        {"forced and off: thrown", 79, 0, 1, 1, 0, 1, 1, 2u, UnitOrders_Rear, UnitOrders_ForcedDismount},
        {"stays wins over off", 79, 0, 1, 1, 1, 1, 1, 2u, UnitOrders_Rear, UnitOrders_Rear},
        {"a Lotus horse forced", 79, 10, 1, 1, 0, 1, 1, 2u, UnitOrders_Rear, UnitOrders_ForcedDismount},
    };
    float y = 10.0f;
    for (const Case& c : cases) {
        Unit* pHorse = Create(c.m_Type, 0, 30.0f, y);
        Unit* pRider = Create(1, 0, 30.0f, y);
        ASSERT_TRUE(pHorse && pRider) << c.m_pName;
        y += 8.0f;
        pHorse->m_Coat = c.m_Coat;
        pHorse->m_Riding = 1;
        if (c.m_WithRider) pHorse->m_pClaimer = pRider;
        const int32_t horseBefore = pHorse->GetCurrentOrderType();
        const int32_t riderBefore = pRider->GetCurrentOrderType();
        m_Horses.m_Released.clear();
        const uint32_t draws = gUnitRand.GetDrawCount();
        EXPECT_EQ(pHorse->ThrowRider(c.m_Force, c.m_Stays, c.m_Off), c.m_Result) << c.m_pName;
        EXPECT_EQ(gUnitRand.GetDrawCount() - draws, c.m_Draws) << c.m_pName;
        EXPECT_EQ(pHorse->GetCurrentOrderType(), c.m_HorseOrder < 0 ? horseBefore : c.m_HorseOrder)
            << c.m_pName;
        EXPECT_EQ(pRider->GetCurrentOrderType(), c.m_RiderOrder < 0 ? riderBefore : c.m_RiderOrder)
            << c.m_pName;
        const int thrown = c.m_RiderOrder == UnitOrders_ForcedDismount;
        EXPECT_EQ(m_Horses.m_Released.size(), thrown ? 1u : 0u) << c.m_pName;
        pHorse->m_pClaimer = nullptr;
        pHorse->m_Riding = 0;
    }
}

TEST_F(UnitFightFlee, TheDyingBodyFallsOntoItsRootAndTiltsToTheSlope) {
    // The root joint 1 ahead along the model's x: on the ground rising 0.1 per unit of x the
    // body falls 1 along x and 0.1 up, over half the 1 s death animation, and leans by
    // atan(0.1) about the y axis.
    UnitModelDefinition soldier = unit_test_world::SoldierModel("Soldier");
    for (int state : {3, 4, 5}) {
        soldier.m_Animations[state].m_VariantCount = 1;
        soldier.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {}};
    }
    soldier.m_Bones[0].m_Position = K_Vector3(1.0f, 0.0f, 1.0f);
    ASSERT_EQ(UnitModel::AddDefinition(soldier), 1);
    Unit* pUnit = Create(1, 0, 40.0f, 40.0f);
    ASSERT_TRUE(pUnit);
    pUnit->KillOutright();
    const uint32_t start = gGameTimer.GetGameTime() + GameTimer::kTurnStep;
    Turn();
    EXPECT_EQ(pUnit->m_Tilt.m_StartTime, start);
    EXPECT_EQ(pUnit->m_Tilt.m_Duration, 500u);
    EXPECT_NEAR(pUnit->m_Tilt.m_Angle, 0.0996687f, 1e-5f);
    EXPECT_EQ(pUnit->m_Tilt.m_Axis.x, 0.0f);
    EXPECT_LT(pUnit->m_Tilt.m_Axis.y, 0.0f);
    const TimedDisplacementChannel& fall = pUnit->m_Displacement.m_Channels[0];
    // What is left after this turn's part has been taken.
    EXPECT_NEAR(fall.m_Remaining.x + (pUnit->m_Position.x - 40.0f), 1.0f, 1e-4f);
    EXPECT_NEAR(fall.m_Remaining.y, 0.0f, 1e-6f);
}

TEST_F(UnitFightFlee, ABodyFallingDeeperThanTwoAndAQuarterRollsOverOnce) {
    // The ground rises 0.1 per unit of x, so a root joint r behind the unit at x 40 lands 0.1 r
    // lower; the lean onto the slope is atan(0.1) each time, plus a full turn past the drop.
    UnitModelDefinition soldier = unit_test_world::SoldierModel("Soldier");
    for (int state : {3, 4, 5}) {
        soldier.m_Animations[state].m_VariantCount = 1;
        soldier.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {}};
    }
    struct Case {
        float m_Root; // the root joint's x in the model
        int m_Rolls;
    };
    // 2.3 down rolls; exactly 2.25 down does not; rising ground never does.
    const Case cases[] = {{-23.0f, 1}, {-22.5f, 0}, {1.0f, 0}};
    float y = 20.0f;
    for (const Case& c : cases) {
        soldier.m_Bones[0].m_Position = K_Vector3(c.m_Root, 0.0f, 1.0f);
        ASSERT_EQ(UnitModel::AddDefinition(soldier), 1);
        Unit* pUnit = Create(1, 0, 40.0f, y);
        ASSERT_TRUE(pUnit);
        y += 10.0f;
        pUnit->KillOutright();
        Turn();
        const float lean = 0.0996687f, expected = c.m_Rolls ? lean + 6.2831855f : lean;
        EXPECT_NEAR(pUnit->m_Tilt.m_Angle, expected, 1e-5f) << c.m_Root;
    }
}

TEST_F(UnitFightFlee, AHitHorseDrawsOnceAndNeighsOnADrawBelowTen) {
    static Neighs neighs; // outlives the test, whatever fails
    neighs.m_Count = 0;
    CombatPresentation* pBefore = gCombatSeams.m_pPresentation;
    gCombatSeams.m_pPresentation = &neighs;
    Unit* pHorse = Create(79, 0, 50.0f, 50.0f);
    Unit* pSoldier = Create(1, 0, 30.0f, 30.0f);
    ASSERT_TRUE(pHorse && pSoldier);
    K_Random oracle = gUnitRand;
    const uint32_t draws = gUnitRand.GetDrawCount();
    int expected = 0;
    for (int hit = 0; hit < 40; ++hit) {
        pHorse->TakeDamage(2, nullptr, 1 << 16, 0, 0, pHorse->m_Position, K_Vector3(), 0, 0, 0);
        expected += oracle.NextInRange(0, 100) < 10;
        pSoldier->TakeDamage(2, nullptr, 1 << 16, 0, 0, pSoldier->m_Position, K_Vector3(), 0, 0, 0);
    }
    EXPECT_EQ(gUnitRand.GetDrawCount() - draws, 40u); // the soldier draws nothing
    EXPECT_EQ(neighs.m_Count, expected);
    EXPECT_GT(expected, 0);
    gCombatSeams.m_pPresentation = pBefore;
}

TEST_F(UnitFightFlee, ABlowRemembersItsVictim) {
    Unit* pA = Create(1, 0, 20.0f, 20.0f);
    Unit* pB = Create(1, 1, 21.5f, 20.0f);
    ASSERT_TRUE(pA && pB);
    EXPECT_EQ(pA->m_LastVictim, kNoHandle);
    ASSERT_EQ(pA->Engage(pB), 1);
    pA->StrikeBlow(IntToFixed(1), -1, -1);
    EXPECT_EQ(pA->m_LastVictim, HandleOf(pB));
}
