#include "units/Unit.h"

#include "UnitTestWorld.h"

#include <cmath>

namespace unit_update_test {

using namespace unit_test_world;

class CountingOrders : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit*, uint32_t) override { ++m_Steps; }
    int m_Steps = 0;
};

class BusyAbilities : public AbilitySeam {
public:
    int IsAbilityBusyAt(Unit*, uint32_t) override { return m_Busy; }
    int m_Busy = 0;
};

class FixedPaths : public PathSeam {
public:
    float GetPathSpeed(Unit*) override { return m_Speed; }
    float m_Speed = 0.0f;
};

class CountingDamage : public DamageSeam {
public:
    void Kill(Unit*) override { ++m_Kills; }
    int m_Kills = 0;
};

// Rows with the upkeep columns set: 100 health, 80 stamina, 2.5 stamina a second, 4 % of max
// health a second up to half of it, 5 stamina a second while running.
class UnitUpdates : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pOrders = &m_Orders;
        gUnitSeams.m_pAbilities = &m_Abilities;
        gUnitSeams.m_pPaths = &m_Paths;
        gUnitSeams.m_pDamage = &m_Damage;
        m_Row = UnitRow(1, 1, 0, 100);
        m_Row.m_StaminaRegen = 2.5f;
        m_Row.m_HealRate = 4.0f;
        m_Row.m_SelfHealLimit = 0.5f;
        m_Row.m_RunStaminaCost = 5.0f;
    }
    Unit* CreateWithRow(int32_t type) {
        Unit* pUnit = Create(type, 0);
        if (pUnit) pUnit->SetTypeRecord(&m_Row);
        return pUnit;
    }
    CountingOrders m_Orders;
    BusyAbilities m_Abilities;
    FixedPaths m_Paths;
    CountingDamage m_Damage;
    Data_Units m_Row;
};

// 10 health burning for 0.3 s (19661) with 3.0 damage (196608), worked by hand: a turn of 6600
// deals (6600 / 19661 -> 21999) x 3 = 65997, then (6600 / 13061 -> 33116) of 130611 = 65999,
// then 6461 is under a turn and the remaining 64612 goes at once: exactly 7.0 health is left.
TEST_F(UnitUpdates, BurningDealsItsShareEachTurnAndTheRestExactly) {
    Unit* pUnit = CreateWithRow(1);
    ASSERT_TRUE(pUnit);
    pUnit->m_AnimationState = 28; // walking: no regeneration
    pUnit->m_Health = 10 << 16;
    pUnit->m_Burning = 1;
    pUnit->m_BurnTimeLeft = 19661;
    pUnit->m_BurnDamageLeft = 196608;
    const int32_t kHealth[] = {589363, 523364, 458752, 458752};
    const int32_t kDamageLeft[] = {130611, 64612, 0, 0};
    const int32_t kBurning[] = {1, 1, 1, 0};
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        pUnit->Update(100 * uint32_t(turn + 1));
        EXPECT_EQ(pUnit->m_Health, kHealth[turn]);
        EXPECT_EQ(pUnit->m_BurnDamageLeft, kDamageLeft[turn]);
        EXPECT_EQ(pUnit->m_Burning, kBurning[turn]);
    }
    EXPECT_EQ(m_Damage.m_Kills, 0);
}

// Regeneration and fatigue of one update, by hand: stamina +2.5 x 6600 = 16500; health +
// (6553600 x 655 >> 16 = 65500) x 6600 >> 16 = 6596, x 4 = 26384, capped at 50 health (3276800);
// running at half the normal speed costs 6600 x 5 x 0.5 = 16500.
TEST_F(UnitUpdates, RegenerationAndFatigueInFixedPoint) {
    enum Setup { kIdle, kIdleNearCap, kAboveCapIdle, kAboveCapWalking, kWalking, kType3Walking,
                 kRunning, kRunningStill, kSummonedIdle, kHorseWithFightingRider, kNoNormalSpeed,
                 kRunningTemporary };
    struct Case {
        Setup setup;
        int32_t type, health, stamina, health1, stamina1;
    };
    const int32_t h40 = 40 << 16, s50 = 50 << 16;
    const Case kCases[] = {
        {kIdle, 1, h40, s50, h40 + 26384, s50 + 16500},
        {kIdleNearCap, 1, 3276800 - 100, s50, 3276800, s50 + 16500},
        // Above the cap (a lowered limit) idling gains nothing and takes nothing away.
        {kAboveCapIdle, 1, 60 << 16, s50, 60 << 16, s50 + 16500},
        {kAboveCapWalking, 1, 60 << 16, s50, 60 << 16, s50},
        {kWalking, 1, h40, s50, h40, s50},
        // Type 3 regains stamina while walking, health only while idle.
        {kType3Walking, 3, h40, s50, h40, s50 + 16500},
        {kRunning, 1, h40, s50, h40, s50 - 16500},
        {kRunningStill, 1, h40, s50, h40, s50},
        // A summoned unit does not heal, and wears away 100 / 120 x 0.1 (54613 x 6554 >> 16).
        {kSummonedIdle, 1, h40, s50, h40 - 5461, s50 + 16500},
        {kHorseWithFightingRider, 79, h40, s50, h40, s50},
        // A type whose normal speed was never measured tires by nothing, never by NaN.
        {kNoNormalSpeed, 7, h40, s50, h40, s50},
        // A temporary creature never tires, whatever its type.
        {kRunningTemporary, 1, h40, s50, h40, s50},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.setup);
        Unit* pUnit = CreateWithRow(c.type == 7 ? 1 : c.type);
        ASSERT_TRUE(pUnit);
        Unit* pRider = nullptr;
        if (c.type == 7) pUnit->m_Type = 7;
        pUnit->m_Health = c.health;
        pUnit->m_Stamina = c.stamina;
        pUnit->m_AnimationState = 10;
        m_Paths.m_Speed = 0.0f;
        switch (c.setup) {
        case kAboveCapWalking:
        case kWalking:
        case kType3Walking: pUnit->m_AnimationState = 28; break;
        case kRunning:
        case kNoNormalSpeed:
        case kRunningTemporary:
            pUnit->m_AnimationState = 20;
            m_Paths.m_Speed = 2.0f;
            pUnit->m_TemporaryCreature = c.setup == kRunningTemporary;
            break;
        case kRunningStill: pUnit->m_AnimationState = 20; break;
        case kSummonedIdle: pUnit->m_Summoned = 1; break;
        case kHorseWithFightingRider:
            pRider = Create(1, 0);
            ASSERT_TRUE(pRider);
            pUnit->m_pRider = pRider;
            pUnit->GetCurrentOrder()->m_Params[1] = 20; // a horse with a rider is ridden
            pRider->m_Engaged = 1;
            break;
        default: break;
        }
        // The soldier model's run covers 4 units a second.
        if (c.setup == kRunning) {
            ASSERT_FLOAT_EQ(gUnitManager.GetBaseRunSpeed(pUnit), 4.0f);
        }
        pUnit->Update(100);
        EXPECT_EQ(pUnit->m_Health, c.health1);
        EXPECT_EQ(pUnit->m_Stamina, c.stamina1);
        pUnit->m_Type = c.type == 7 ? 1 : pUnit->m_Type;
        pUnit->m_pRider = nullptr;
        if (pRider) gUnitManager.FreeUnit(pRider);
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitUpdates, StaminaStaysWithinZeroAndItsMaximum) {
    Unit* pUnit = CreateWithRow(1);
    ASSERT_TRUE(pUnit);
    pUnit->m_Stamina = (80 << 16) - 1000;
    pUnit->m_AnimationState = 10;
    pUnit->Update(100);
    EXPECT_EQ(pUnit->m_Stamina, 80 << 16);
    pUnit->SpendStamina(100 << 16);
    EXPECT_EQ(pUnit->m_Stamina, 0);
    pUnit->SpendStamina(-5); // spending never gives
    EXPECT_EQ(pUnit->m_Stamina, 0);
}

TEST_F(UnitUpdates, HealthAtZeroKillsAndInvulnerableUnitsTakeNoLoss) {
    Unit* pUnit = CreateWithRow(1);
    ASSERT_TRUE(pUnit);
    pUnit->m_Health = 5 << 16;
    pUnit->m_Invulnerable = 1;
    pUnit->ChangeHealth(-(10 << 16));
    EXPECT_EQ(pUnit->m_Health, 5 << 16);
    pUnit->m_Invulnerable = 0;
    pUnit->ChangeHealth(200 << 16);
    EXPECT_EQ(pUnit->m_Health, 100 << 16);
    pUnit->ChangeHealth(-(100 << 16));
    EXPECT_EQ(pUnit->m_Health, 0);
    EXPECT_EQ(m_Damage.m_Kills, 1);
}

// A busy unit keeps burning and regenerating, but its order does not advance.
TEST_F(UnitUpdates, AnAbilityThatKeepsTheUnitBusySkipsOnlyTheOrderStep) {
    Unit* pUnit = CreateWithRow(1);
    ASSERT_TRUE(pUnit);
    pUnit->m_AnimationState = 10;
    pUnit->m_Health = 40 << 16;
    pUnit->m_Burning = 1;
    pUnit->m_BurnTimeLeft = 1 << 16;
    pUnit->m_BurnDamageLeft = 0;
    m_Abilities.m_Busy = 1;
    pUnit->Update(100);
    EXPECT_EQ(m_Orders.m_Steps, 0);
    EXPECT_EQ(pUnit->m_Burning, 0); // no damage left: the flag goes
    EXPECT_EQ(pUnit->m_Health, (40 << 16) + 26384);
    m_Abilities.m_Busy = 0;
    pUnit->Update(200);
    EXPECT_EQ(m_Orders.m_Steps, 1);
}

// The unit manager's pass runs the update; the drawn pose starts each turn from the simulated
// one, whether or not the unit is in view.
TEST_F(UnitUpdates, TheTurnUpdatesEveryUnitAndSetsTheDrawnPose) {
    Unit* pUnit = Create(1, 0, 20.0f, 30.0f);
    ASSERT_TRUE(pUnit);
    pUnit->m_DrawnPosition = K_Vector3(1.0f, 2.0f, 3.0f);
    Turn();
    EXPECT_EQ(m_Orders.m_Steps, 1);
    EXPECT_EQ(pUnit->m_DrawnPosition.x, pUnit->m_Position.x);
    EXPECT_EQ(pUnit->m_DrawnPosition.y, pUnit->m_Position.y);
    EXPECT_EQ(pUnit->m_DrawnPosition.z, pUnit->m_Position.z);
}

// A reservation lasts while the healer's first spell order aims at the unit.
TEST_F(UnitUpdates, TheReservedHealerIsKeptOnlyWhileItsSpellAimsAtTheUnit) {
    Unit* pUnit = Create(1, 0);
    Unit* pHealer = Create(1, 0);
    ASSERT_TRUE(pUnit && pHealer);
    UnitOrder spell{};
    spell.m_Type = UnitOrders_CastSpell;
    spell.m_Mode = 1;
    spell.m_Params[1] = int32_t(pUnit->GetHandle());
    ASSERT_EQ(pHealer->PushOrder(&spell, 1), 1);
    pUnit->m_ReservedHealer = pHealer->GetHandle();
    pUnit->UpdateReservedHealer();
    EXPECT_EQ(pUnit->m_ReservedHealer, uint32_t(pHealer->GetHandle()));
    pHealer->ClearOrders();
    pUnit->UpdateReservedHealer();
    EXPECT_EQ(pUnit->m_ReservedHealer, kNoHandle);
}

TEST_F(UnitUpdates, TechniqueModifiersOfTheOwnersClan) {
    // Technique rows: 0 has (15, 1.5); 1 (10, 0.5); 2 (10, 0.8); 3 (10, 2.0) and (10, 1.2);
    // 26 (clan 3's block) (10, 0.25). Player 2 is of clan 2, the others of clan 0.
    struct Case {
        int32_t player;
        std::vector<uint32_t> learned;
        int32_t kind;
        int multiply;
        float expected;
        int has;
    };
    const Case kCases[] = {
        {0, {}, 15, 1, 1.0f, 0},       {0, {}, 15, 0, 0.0f, 0},
        {0, {0}, 15, 1, 1.5f, 1},      {0, {0}, 10, 1, 1.0f, 0},
        {0, {1, 3}, 10, 1, 1.2f, 1},   {0, {1, 2, 3}, 10, 0, 4.5f, 1},
        {0, {26}, 10, 0, 0.0f, 0},     {2, {0, 1}, 15, 1, 1.0f, 0},
    };
    for (const Case& c : kCases) {
        Unit* pUnit = Create(1, c.player);
        ASSERT_TRUE(pUnit);
        pUnit->m_Techniques.ClearAll();
        for (uint32_t t : c.learned) pUnit->m_Techniques.Set(t);
        EXPECT_FLOAT_EQ(pUnit->GetTechniqueModifier(c.kind, c.multiply), c.expected);
        EXPECT_EQ(pUnit->HasTechniqueEffect(c.kind), c.has);
        gUnitManager.FreeUnit(pUnit);
    }
}

// The horse walks east up the ground (0.2 a turn, the first from level, then along its slope of
// 0.1, to which the horse pitches after its first step); its rider, whose own riding stance
// would walk on, sits every turn with its attachment bone on the horse's root bone: 0.25 behind
// it and 0.5 lower in the horse's own frame, turned as the horse.
TEST_F(UnitUpdates, ARiderIsSeatedOnItsHorseEveryTurn) {
    Unit* pHorse = Create(79, 0, 40.0f, 60.0f);
    Unit* pRider = Create(1, 0, 20.0f, 20.0f);
    ASSERT_TRUE(pHorse && pRider);
    ASSERT_EQ(pRider->MountAtOnce(uint32_t(pHorse->GetHandle())), 1);
    pHorse->FaceDirection(K_Vector3(1.0f, 0.0f, 0.0f), 0);
    pHorse->PlayAnimation(28, 0, 1);
    pRider->PlayAnimation(39, 0, 1);
    for (int turn = 1; turn <= 10; ++turn) {
        Turn();
        const K_Vector3& horse = pHorse->m_Position;
        const K_Vector3& rider = pRider->m_Position;
        const float alongSlope = 0.2f * std::cos(std::atan(0.1f));
        EXPECT_NEAR(horse.x, 40.2f + alongSlope * float(turn - 1), 1e-3f) << turn;
        K_Vector3 seat(0.0f, -0.25f, -0.5f);
        pHorse->m_Orientation.RotateVector(seat);
        EXPECT_NEAR(rider.x, horse.x + seat.x, 1e-4f) << turn;
        EXPECT_NEAR(rider.y, horse.y + seat.y, 1e-4f) << turn;
        EXPECT_NEAR(rider.z, horse.z + seat.z, 1e-4f) << turn;
        EXPECT_EQ(pRider->m_SightPosition.x, rider.x);
        EXPECT_TRUE(pRider->m_Orientation == pHorse->m_Orientation) << turn;
    }
    gUnitManager.FreeUnit(pRider);
    gUnitManager.FreeUnit(pHorse);
}

} // namespace unit_update_test
