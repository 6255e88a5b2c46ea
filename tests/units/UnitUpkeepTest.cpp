// The rest of a unit's state upkeep: learned techniques applied, technique strikes, the fade of
// a tower's occupant, stamina spending (entering a tower at once: tests/buildings).
#include "UnitTestWorld.h"
#include "database/Data_Economy.h"

#include <set>

namespace {

using unit_test_world::UnitWorld;

// Clans by player: 2 for player 2, else 0 (the fixture's). Learned techniques are set per test.
class LearningPlayers : public unit_test_world::TestPlayerUnits {
public:
    int HasTechnique(int player, int technique) override {
        return player == m_Player && m_Learned.count(technique);
    }
    int m_Player = 3;
    std::set<int> m_Learned;
};

Data_Techniques Technique(int32_t id, int32_t clan) {
    Data_Techniques t{};
    t.m_Id = id;
    t.m_Clan = clan;
    t.m_Building = -1;
    for (int32_t& u : t.m_UnitType) u = -1;
    t.m_EffectKind1 = t.m_EffectKind2 = t.m_EffectKind3 = t.m_EffectKind4 = -1; // unused slots
    return t;
}

class UnitUpkeepTest : public UnitWorld {
protected:
    void AddTechniques(std::vector<Data_Techniques>& rows) override {
        // 5: clan 0, two health slots (the last, 2.0, counts); 6: by unit type, horses only;
        // 7: clan 0 with a health slot; 8: clan 2; 9: no clan, for peasants of type 5.
        Data_Techniques t5 = Technique(5, 0);
        t5.m_EffectKind1 = 13;
        t5.m_EffectValue1 = 1.5f;
        t5.m_EffectKind3 = 13;
        t5.m_EffectValue3 = 2.0f;
        Data_Techniques t6 = Technique(6, -1);
        t6.m_UnitType[3] = 79;
        t6.m_EffectKind2 = 13;
        t6.m_EffectValue2 = 0.5f;
        Data_Techniques t7 = Technique(7, 0);
        t7.m_EffectKind4 = 13;
        t7.m_EffectValue4 = 0.25f;
        Data_Techniques t8 = Technique(8, 2);
        Data_Techniques t9 = Technique(9, -1);
        t9.m_UnitType[0] = 5;
        // Strikes: 11 deals 5 of damage kind 2; 12 deals 3 and sets burning for 2 s.
        Data_Techniques t11 = Technique(11, 0);
        t11.m_EffectKind1 = 17;
        t11.m_EffectValue1 = 5.0f;
        t11.m_Open17 = 2;
        Data_Techniques t12 = Technique(12, 0);
        t12.m_EffectKind1 = 17;
        t12.m_EffectValue1 = 3.0f;
        t12.m_AbilityAmount = 2;
        for (const Data_Techniques& t : {t5, t6, t7, t8, t9, t11, t12}) rows.push_back(t);
    }
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pPlayers = &m_Learning;
    }

    LearningPlayers m_Learning;
};

struct TechniqueCase {
    const char* m_Name;
    int32_t m_Type;
    std::vector<int> m_Bits; // the technique bits 5..9 set afterwards
    int32_t m_Health;        // whole units, from 100
};

TEST_F(UnitUpkeepTest, LearnedTechniquesApplyByClanWordAndTypeWords) {
    const TechniqueCase kCases[] = {
        {"soldier: clan techniques, last kind-13 slot", 1, {5, 7}, 50},  // 100 x 2.0 x 0.25
        {"horse: clan techniques never, its type word", 79, {6}, 50},  // 100 x 0.5
        {"peasant: its type word too", 5, {5, 7, 9}, 50},
        {"clan 3 type: outside its clan's block", 30, {}, 60},
    };
    for (const TechniqueCase& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        m_Learning.m_Learned.clear();
        Unit* pUnit = Create(c.m_Type, 3);
        ASSERT_NE(pUnit, nullptr);
        m_Learning.m_Learned = {5, 6, 7, 8, 9};
        pUnit->m_AnimationStarted = 0;
        pUnit->ApplyLearnedTechniques(3);
        std::vector<int> bits;
        for (int t = 5; t <= 9; ++t)
            if (pUnit->m_Techniques.Test(uint32_t(t))) bits.push_back(t);
        EXPECT_EQ(bits, c.m_Bits);
        EXPECT_EQ(pUnit->m_Health, c.m_Health << 16);
        EXPECT_EQ(pUnit->m_AnimationStarted, 1);
        EXPECT_EQ(pUnit->m_SightRadius, 12.0f);
        // Techniques the unit has are not applied again.
        pUnit->ApplyLearnedTechniques(3);
        EXPECT_EQ(pUnit->m_Health, c.m_Health << 16);
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitUpkeepTest, OnlyLearnedTechniquesOfThePlayerApply) {
    Unit* pUnit = Create(1, 3);
    m_Learning.m_Learned = {7};
    pUnit->ApplyLearnedTechniques(4); // another player's learning does not count
    EXPECT_FALSE(pUnit->m_Techniques.Test(7));
    pUnit->ApplyLearnedTechniques(3);
    EXPECT_TRUE(pUnit->m_Techniques.Test(7));
    EXPECT_EQ(pUnit->m_Health, 25 << 16);
}

TEST_F(UnitUpkeepTest, StrikeTechniquesAddHitsThatBringNoFurtherStrikes) {
    m_Learning.m_Learned = {11, 12};
    Unit* pAttacker = Create(1, 3);
    m_Learning.m_Player = 4;
    Unit* pVictim = Create(1, 4, 12.0f, 10.0f); // it knows the strikes too
    ASSERT_TRUE(pAttacker->m_Techniques.Test(11));
    ASSERT_TRUE(pVictim->m_Techniques.Test(12));
    const K_Vector3 point = pAttacker->m_Position;
    pVictim->TakeDamage(3, pAttacker, 10 << 16, 0, 0, point, point, 0, 0, 0);
    EXPECT_EQ(pVictim->m_Health, (100 - 10 - 5 - 3) << 16);
    EXPECT_EQ(pVictim->m_Burning, 1);
    // The attacker is untouched: the further hits carried no attacker back to it.
    EXPECT_EQ(pAttacker->m_Health, 100 << 16);
}

struct FadeCase {
    int32_t m_Order;
    uint32_t m_TimeLeft;
    float m_Fade;
};

TEST_F(UnitUpkeepTest, TowerFadeOverSixHundredMilliseconds) {
    const FadeCase kCases[] = {
        {36, 300, 1.0f},  {3, 600, 1.0f},   {31, 0, 1.0f},   // in a tower, attacking, casting
        {35, 600, 1.0f},  {35, 150, 0.25f}, {35, 0, 0.0f},   // leaving: t / 600
        {-1, 600, 0.0f},  {-1, 300, 0.5f},  {-1, 0, 1.0f},   // otherwise 1 - t / 600
    };
    Unit* pUnit = Create(1, 0);
    for (const FadeCase& c : kCases) {
        SCOPED_TRACE(c.m_Order);
        pUnit->ClearOrders();
        if (c.m_Order >= 0) {
            UnitOrder order{};
            order.m_Type = c.m_Order;
            order.m_Mode = 1;
            pUnit->m_OrderHandler.SetOrder(&order);
            ASSERT_EQ(pUnit->GetCurrentOrderType(), c.m_Order);
        }
        pUnit->m_Displacement.m_Channels[0].m_Duration = c.m_TimeLeft;
        EXPECT_FLOAT_EQ(pUnit->GetTowerFade(), c.m_Fade);
    }
}

struct StaminaCase {
    int32_t m_Start;  // whole units (the maximum is 80)
    int32_t m_Spend;  // 16.16
    int32_t m_After;  // 16.16
    int m_Full;
};

TEST_F(UnitUpkeepTest, StaminaSpendingClamps) {
    const StaminaCase kCases[] = {
        {50, 20 << 16, 30 << 16, 0},
        {50, 60 << 16, 0, 0},            // not below 0
        {50, INT32_MAX, 0, 0},
        {80, 0, 80 << 16, 1},
        {90, 0, 80 << 16, 1},            // above the maximum (it fell): back to it
        {90, 5 << 16, 80 << 16, 1},
        {50, -(10 << 16), 50 << 16, 0},  // spending never gives
    };
    Unit* pUnit = Create(1, 0);
    for (const StaminaCase& c : kCases) {
        SCOPED_TRACE(c.m_Spend);
        pUnit->m_Stamina = c.m_Start << 16;
        pUnit->SpendStamina(c.m_Spend);
        EXPECT_EQ(pUnit->m_Stamina, c.m_After);
        EXPECT_EQ(pUnit->IsStaminaFull(), c.m_Full);
    }
}

TEST_F(UnitUpkeepTest, TypeNineteenClass) {
    EXPECT_EQ(Create(1, 0)->IsType19Class(), 0);
}

} // namespace
