// Extra hits of an attacker's techniques and the damage shared through battle gear, in 16.16
// worked by hand on the hero (type 85: 20 health, kind 1 halved).
#include "UnitCombatWorld.h"

#include "k_standard/K_Fixed.h"

using namespace unit_combat_world;

namespace fight_strike_fakes {

class SharingCombat : public CombatFake {
public:
    Unit* GetDamageShareLink(Unit* pUnit) override { return pUnit == m_pFrom ? m_pTo : nullptr; }
    Unit* m_pFrom = nullptr;
    Unit* m_pTo = nullptr;
};

} // namespace fight_strike_fakes

using namespace fight_strike_fakes;

class UnitFightStrike : public CombatWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        CombatWorld::AddData(writer, units);
        std::vector<Data_WorldVariables> world(1);
        world[0] = Data_WorldVariables{};
        world[0].m_LinkedDamageShare = 0.25f; // the linked unit's share (byte 132)
        world[0].m_OwnDamageShare = 0.5f;  // the hit unit's share (byte 136)
        world[0].m_BurnSeconds = 5;
        world[0].m_ImmediateBurnShare = 0.2f;
        writer.SetTableRows(kDat_WorldVariables, world);
    }
    void SetUp() override {
        CombatWorld::SetUp();
        gCombatSeams.m_pCombat = &m_Sharing;
    }
    SharingCombat m_Sharing;
};

TEST_F(UnitFightStrike, ALearnedStrikeTechniqueHitsOnceMoreWithItsOwnKind) {
    // Technique 2 (clan 0's block) made a strike: 3.0 of damage kind 1, no burning.
    Data_Techniques* pTechnique = const_cast<Data_Techniques*>(gDatLoader.FindTechniquesRecord(2));
    ASSERT_TRUE(pTechnique);
    pTechnique->m_EffectKind1 = 17;
    pTechnique->m_EffectValue1 = 3.0f;
    pTechnique->m_Open17 = 1;
    pTechnique->m_AbilityAmount = 0;
    Unit* pAttacker = Create(1, 0, 20.0f, 20.0f);
    Unit* pPlain = Create(1, 0, 20.0f, 30.0f);
    Unit* pHero = Create(85, 2, 21.0f, 20.0f);
    Unit* pOther = Create(85, 2, 21.0f, 30.0f);
    ASSERT_TRUE(pAttacker && pPlain && pHero && pOther);
    pAttacker->m_Techniques.Set(2);
    const K_Vector3 at = pHero->m_Position;
    pHero->TakeDamage(0, pAttacker, IntToFixed(10), 0, 0, at, at, 0, 0, 0);
    // 20 - 10 - 3.0 x 0.5 = 8.5.
    EXPECT_EQ(pHero->m_Health, 557056);
    // Without the technique only the blow: 20 - 10.
    pOther->TakeDamage(0, pPlain, IntToFixed(10), 0, 0, at, at, 0, 0, 0);
    EXPECT_EQ(pOther->m_Health, IntToFixed(10));
    // No attacker unit: no strike.
    Unit* pThird = Create(85, 2, 30.0f, 30.0f);
    ASSERT_TRUE(pThird);
    pThird->TakeDamage(-1, nullptr, IntToFixed(10), 0, 0, at, at, 0, 0, 0);
    EXPECT_EQ(pThird->m_Health, IntToFixed(10));
}

TEST_F(UnitFightStrike, GearSharesTheLossWithALinkedUnit) {
    Unit* pHero = Create(85, 2, 21.0f, 20.0f);
    Unit* pLinked = Create(85, 2, 25.0f, 20.0f);
    ASSERT_TRUE(pHero && pLinked);
    m_Sharing.m_pFrom = pHero;
    m_Sharing.m_pTo = pLinked;
    const K_Vector3 at = pHero->m_Position;
    const int32_t stamina = pHero->m_Stamina;
    const int32_t dealt = pHero->TakeDamage(-1, nullptr, IntToFixed(8), IntToFixed(4), 0, at, at, 0, 0, 0);
    // The hit counts whole (8 + 4); the hero loses half, the linked unit a quarter.
    EXPECT_EQ(dealt, IntToFixed(12));
    EXPECT_EQ(pHero->m_Health, IntToFixed(16));
    EXPECT_EQ(pLinked->m_Health, IntToFixed(18));
    EXPECT_EQ(pHero->m_Stamina, stamina - IntToFixed(2));
    EXPECT_EQ(pLinked->m_Stamina, stamina - IntToFixed(1));

    // A garrisoned or dead link shares nothing.
    pLinked->m_Garrisoned = 1;
    pHero->TakeDamage(-1, nullptr, IntToFixed(8), 0, 0, at, at, 0, 0, 0);
    EXPECT_EQ(pHero->m_Health, IntToFixed(8));
    EXPECT_EQ(pLinked->m_Health, IntToFixed(18));
}
