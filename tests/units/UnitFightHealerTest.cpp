// Healers choosing their patients, and the type row's maximum number of attackers.
#include "UnitCombatWorld.h"

#include "k_standard/K_Fixed.h"

using namespace unit_combat_world;

namespace fight_healer_fakes {

// The hero (type 85, clan 0) casts instead of attacking; clan 0's healing spell is 4.
class HealerCombat : public CombatFake {
public:
    int IsHealerType(int32_t type) override { return type == 85; }
};

} // namespace fight_healer_fakes

using namespace fight_healer_fakes;

class UnitFightHealer : public CombatWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        CombatWorld::AddData(writer, units);
        for (Data_Units& u : units) {
            if (u.m_Id == 1) u.m_Open91 = 3;  // maximum attackers (byte 440)
            if (u.m_Id == 85) u.m_Open91 = 20; // more than the 16 slots
        }
        std::vector<Data_Spells> spells(1);
        spells[0] = Data_Spells{};
        spells[0].m_Id = 4;
        spells[0].m_Open2 = 6.0f; // range
        spells[0].m_Open3 = 2;    // stamina cost, whole units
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
    HealerCombat m_Healers;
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
