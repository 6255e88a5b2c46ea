// Healers choosing their patients, and the type row's maximum number of attackers.
#include "UnitCombatWorld.h"

#include "k_standard/K_Fixed.h"

using namespace unit_combat_world;

// The hero (type 85) is a support unit (computer-player category 1): it casts instead of
// attacking, the healing spell 4 in its second special command. Type 24 is never healed; type
// 82 hunts.
class UnitFightHealer : public CombatWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        CombatWorld::AddData(writer, units);
        for (Data_Units& u : units) {
            if (u.m_Id == 1) u.m_MaxAttackers = 3;  // maximum attackers (byte 440)
            if (u.m_Id == 85) {
                u.m_MaxAttackers = 20; // more than the 16 slots
                u.m_AICategory = 1;
                u.m_SpecialCommand[0] = 7; // not a healing spell
                u.m_SpecialCommand[1] = 4;
                u.m_SpecialCommand[2] = 11;
            }
            if (u.m_Id == 24) u.m_NeverHealed = 1;
            if (u.m_Id == 82) u.m_HuntsWildAnimals = 1;
        }
        std::vector<Data_Spells> spells(1);
        spells[0] = Data_Spells{};
        spells[0].m_Id = 4;
        spells[0].m_Range = 6.0f; // range
        spells[0].m_StaminaCost = 2;    // stamina cost, whole units
        writer.SetTableRows(kDat_Spells, spells);
    }
    void SetUp() override {
        CombatWorld::SetUp();
        gCombatSeams.m_pCombat = &m_Healers;
    }
    Unit* Wounded(float x, float y, float fraction, int player = 0) {
        Unit* p = Create(1, player, x, y);
        if (p) p->m_Health = int32_t(float(GetMaxHealthOf(p)) * 65536.0f * fraction);
        return p;
    }
    static int32_t GetMaxHealthOf(Unit* p) { return p->GetMaxHealth(p); }
    CombatFake m_Healers;
};

TEST_F(UnitFightHealer, AHealerTakesTheWeakestAllyNobodyElseHealsAndTwoNeverShareOne) {
    Unit* pHealer = Create(85, 0, 50.0f, 50.0f);
    ASSERT_TRUE(pHealer);
    pHealer->m_Stamina = IntToFixed(10);
    // In sweep order (x, then y): made in another order; the weakest ally stands in between.
    Unit* pWeakest = Wounded(50.0f, 52.0f, 0.30f);
    Unit* pHalf = Wounded(53.0f, 50.0f, 0.50f);
    Wounded(47.0f, 50.0f, 0.70f);          // not below 0.66
    Wounded(49.0f, 50.0f, 0.10f, 1);       // not an ally
    Unit* pTaken = Wounded(48.0f, 50.0f, 0.20f);
    ASSERT_TRUE(pWeakest && pHalf && pTaken);
    pTaken->m_ReservedHealer = 1999;       // another healer's
    pHealer->FindPatient();
    const UnitOrder* pCast = pHealer->GetCurrentOrder();
    ASSERT_EQ(pCast->m_Type, UnitOrders_CastSpell);
    EXPECT_EQ(pCast->m_Params[0], 4);
    EXPECT_EQ(uint32_t(pCast->m_Params[1]), HandleOf(pWeakest));
    EXPECT_EQ(pCast->m_Commanded, 1);
    EXPECT_EQ(pCast->m_CommandValue, 0);
    EXPECT_EQ(pWeakest->m_ReservedHealer, HandleOf(pHealer));

    // A second healer passes over the reserved patient to the next weakest.
    Unit* pOther = Create(85, 0, 51.0f, 50.0f);
    ASSERT_TRUE(pOther);
    pOther->m_Stamina = IntToFixed(10);
    pOther->FindPatient();
    ASSERT_EQ(pOther->GetCurrentOrderType(), UnitOrders_CastSpell);
    EXPECT_EQ(uint32_t(pOther->GetCurrentOrder()->m_Params[1]), HandleOf(pHalf));
}

TEST_F(UnitFightHealer, AHealerWithoutStaminaForItsSpellCastsNothing) {
    Unit* pHealer = Create(85, 0, 50.0f, 50.0f);
    Unit* pPatient = Wounded(52.0f, 50.0f, 0.2f);
    ASSERT_TRUE(pHealer && pPatient);
    const int32_t before = pHealer->GetCurrentOrderType();
    pHealer->m_Stamina = IntToFixed(2) - 1;
    pHealer->AcquireTargets(1);
    EXPECT_EQ(pHealer->GetCurrentOrderType(), before);
    pHealer->m_Stamina = IntToFixed(2);
    pHealer->AcquireTargets(1);
    EXPECT_EQ(pHealer->GetCurrentOrderType(), UnitOrders_CastSpell);
}

TEST_F(UnitFightHealer, TheMaximumAttackersComeFromTheTypeRow) {
    ResetCombatSeams();
    struct Case {
        int32_t m_Type;
        int32_t m_Maximum;
    };
    // 3 as given; 20 clamped to the 16 slots; 0 for a row without one: nobody engages it.
    const Case cases[] = {{1, 3}, {85, 16}, {5, 0}};
    for (const Case& c : cases) {
        Unit* p = Create(c.m_Type, 0, 20.0f + float(c.m_Type) * 0.5f, 20.0f);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetMaxAttackers(), c.m_Maximum) << c.m_Type;
    }
}

TEST_F(UnitFightHealer, TheTypeRowSaysWhoHealsWhoHuntsAndWhoIsNeverHealed) {
    ResetCombatSeams();
    CombatSeam& combat = *gCombatSeams.m_pCombat;
    struct Case {
        int32_t m_Type;
        int m_Healer, m_Hunter, m_Unhealable;
    };
    // 999 has no row: none of them.
    const Case cases[] = {{85, 1, 0, 0}, {1, 0, 0, 0}, {24, 0, 0, 1}, {82, 0, 1, 0}, {999, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(combat.IsHealerType(c.m_Type), c.m_Healer) << c.m_Type;
        EXPECT_EQ(gMoveSeams.m_pObjects->IsHealerType(c.m_Type), c.m_Healer) << c.m_Type;
        EXPECT_EQ(combat.IsHunterType(c.m_Type), c.m_Hunter) << c.m_Type;
        EXPECT_EQ(combat.IsUnhealableType(c.m_Type), c.m_Unhealable) << c.m_Type;
    }
    Unit* pHealer = Create(85, 0, 50.0f, 50.0f);
    Unit* pSoldier = Create(1, 0, 40.0f, 40.0f);
    ASSERT_TRUE(pHealer && pSoldier);
    EXPECT_EQ(combat.GetCasterSpell(pHealer), 4); // the first healing spell of the five
    EXPECT_EQ(combat.GetCasterSpell(pSoldier), -1);
}

TEST_F(UnitFightHealer, AnUnhealableAllyIsPassedOverHoweverWeak) {
    Unit* pHealer = Create(85, 0, 50.0f, 50.0f);
    ASSERT_TRUE(pHealer);
    pHealer->m_Stamina = IntToFixed(10);
    Unit* pNever = Create(24, 0, 51.0f, 50.0f);
    ASSERT_TRUE(pNever);
    pNever->m_Health = int32_t(float(GetMaxHealthOf(pNever)) * 65536.0f * 0.05f);
    Unit* pPatient = Wounded(49.0f, 50.0f, 0.5f);
    ASSERT_TRUE(pPatient);
    pHealer->FindPatient();
    ASSERT_EQ(pHealer->GetCurrentOrderType(), UnitOrders_CastSpell);
    EXPECT_EQ(uint32_t(pHealer->GetCurrentOrder()->m_Params[1]), HandleOf(pPatient));
}
