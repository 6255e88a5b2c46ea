/*
 * Checks how the serpent manager turns nearby corpses and a charging unit's stamina into an
 * ability, how losing that unit brings down its owner's bound and wasting units, how wasting
 * drains health, and how units change type. Tests create units in a small world, register them
 * with gSerpentManager and advance it one turn per Update. Abilities and effects are recorded
 * instead of carried out, while the damage object really sets the dying order and reports each
 * death back to the manager. Health and stamina are 16.16 fixed point.
 */
#include "buildings/SerpentManager.h"

#include "ManagerTestWorld.h"

#include "world/SweepIndex.h"

#include <vector>

namespace serpent_test {

using namespace manager_test_world;

// Unit::Kill as the damage step does it: the dying order, and the managers told.
class KillingDamage : public DamageSeam {
public:
    // The dying order is set first, so the unit already reads as dying when the manager hears of
    // it. All three notices go out for each unit, whatever its role; the manager has to ignore
    // those that don't concern it.
    void Kill(Unit* pUnit) override {
        m_Killed.push_back(pUnit);
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        pUnit->SetOrder(&die);
        gSerpentManager.UnregisterBoundUnit(pUnit);
        gSerpentManager.RemoveWastingUnit(pUnit);
        gSerpentManager.OnChargingUnitLost(pUnit);
    }
    std::vector<Unit*> m_Killed;
};

class RecordingSerpents : public SerpentServices {
public:
    void CreateAbility(int32_t ability, int32_t owner, const K_Vector3& at, const K_Quaternion&) override {
        m_Abilities.push_back({ability, owner});
        m_At.push_back(at);
    }
    // Filled together with m_At, one entry in each per created ability.
    std::vector<std::pair<int32_t, int32_t>> m_Abilities;
    std::vector<K_Vector3> m_At;
};

class RecordingSerpentEffects : public SerpentPresentation {
public:
    void ShowEffect(int32_t effect, const K_Vector3&, const K_Quaternion&) override {
        m_Effects.push_back(effect);
    }
    std::vector<int32_t> m_Effects;
};

// Wasting at 10 % of maximum health a second; types 104 (charging), 27 (bound), 83 (wasting).
class SerpentWorld : public ManagerWorld {
protected:
    void AddRows(ManagerRows& rows) override {
        // Each of these types gets 100 maximum health, so at 10 % a second the loss is 10 a
        // second, or 1.0 a turn.
        for (int32_t id : {104, 27, 83, 85, 122, 121}) rows.m_Units.push_back(UnitRow(id, 1, 3, 100));
        Data_WorldVariables w{};
        w.m_SerpentWastingRate = 10.0f;
        rows.m_WorldVariables.push_back(w);
    }
    void SetUp() override {
        ManagerWorld::SetUp();
        gUnitSeams.m_pDamage = &m_Damage;
        gSerpentServices = &m_Services;
        gpSerpentPresentation = &m_Effects;
        gSerpentManager.Reset();
    }
    void TearDown() override {
        // The manager is emptied and the global service pointers are reset before the world goes,
        // so nothing is left pointing at its units or at this fixture's members.
        gSerpentManager.Reset();
        ResetSerpentServices();
        ResetSerpentPresentation();
        ManagerWorld::TearDown();
    }
    // A corpse: dying, its one-shot death animation played to the end.
    Unit* Corpse(int32_t type, float x, float y, int finished = 1) {
        Unit* pUnit = Create(type, 4, x, y);
        UnitOrder die{};
        die.m_Type = UnitOrders_Die;
        pUnit->SetOrder(&die);
        pUnit->m_Model.SetAnimation(0, 0, 0, -1);
        // Running the animation far past its end is what makes the body available. Without it the
        // unit has the dying order but is still falling, and is not taken.
        if (finished) pUnit->m_Model.UpdateAnimation(5000);
        return pUnit;
    }
    // Places the unit at (50, 50) by default, which centres the search square on 45 to 55, and
    // registers it explicitly as its player's charging unit.
    Unit* Charging(int32_t player, int32_t stamina, float x = 50.0f, float y = 50.0f) {
        Unit* pUnit = Create(104, player, x, y);
        pUnit->m_Stamina = stamina;
        gSerpentManager.SetChargingUnit(pUnit);
        return pUnit;
    }
    KillingDamage m_Damage;
    RecordingSerpents m_Services;
    RecordingSerpentEffects m_Effects;
};

TEST_F(SerpentWorld, TheChargingUnitTakesACorpseAtTwentyFiveStamina) {
    struct Case {
        const char* name;
        int32_t stamina;
        int corpseKind; // 0 a corpse, 1 a live unit, 2 a corpse still falling, 3 a hero corpse,
                        // 4 a corpse out of the square
        int taken;
    } cases[] = {{"exactly 25.0", kChargeStamina, 0, 1},
                 {"just under", kChargeStamina - 1, 0, 0},
                 {"a live unit", kChargeStamina, 1, 0},
                 {"a death not finished", kChargeStamina, 2, 0},
                 {"a hero", kChargeStamina, 3, 0},
                 {"beyond 5.0", kChargeStamina, 4, 0}};
    for (const Case& c : cases) {
        // Clears the units and registrations of the previous row, so an old corpse in the same
        // square can't be taken instead.
        gUnitManager.Reset();
        gSerpentManager.Reset();
        m_Services.m_Abilities.clear();
        Unit* pCharging = Charging(1, c.stamina);
        Unit* pOther = c.corpseKind == 1   ? Create(1, 4, 53.0f, 52.0f)
                       : c.corpseKind == 2 ? Corpse(1, 53.0f, 52.0f, 0)
                       : c.corpseKind == 3 ? Corpse(85, 53.0f, 52.0f)
                       : c.corpseKind == 4 ? Corpse(1, 58.0f, 50.0f)
                                           : Corpse(1, 53.0f, 52.0f);
        gSerpentManager.Update();
        EXPECT_EQ(m_Services.m_Abilities.size(), size_t(c.taken)) << c.name;
        EXPECT_EQ(pOther->GetCurrentOrderType() == 32, c.taken == 1) << c.name;
        // The price is taken out of the stamina only when a corpse was used: exactly 25.0 drops to
        // 0, and a failed try costs nothing.
        EXPECT_EQ(pCharging->m_Stamina, c.taken ? c.stamina - kChargeStamina : c.stamina) << c.name;
    }
    // The effects are not cleared between rows. One pair over all six shows that the five refused
    // rows displayed nothing.
    EXPECT_EQ(m_Effects.m_Effects, (std::vector<int32_t>{542, 543}));
}

// Of two corpses in the square the one the sweep index visits last is taken, and only one a turn.
TEST_F(SerpentWorld, OfTwoCorpsesTheLastVisitedIsTaken) {
    // Stamina for three charges, so the limit of one corpse a turn can't come from running short.
    Charging(1, kChargeStamina * 3);
    Unit* pA = Corpse(1, 47.0f, 52.0f);
    Unit* pB = Corpse(1, 53.0f, 48.0f);
    std::vector<uint32_t> visited;
    // Repeats the search over the same square to learn the order of visits, so the test doesn't
    // depend on how the index sorts its entries.
    gSweepIndexes[kSweepUnits].QueryRect(
        [](uint32_t key, void* pUser) {
            static_cast<std::vector<uint32_t>*>(pUser)->push_back(key);
            return 1;
        },
        &visited, SweepRect{45.0f, 45.0f, 55.0f, 55.0f});
    Unit* pLast = nullptr;
    for (uint32_t key : visited) {
        Unit* pUnit = gUnitManager.GetUnitByIndex(key);
        if (pUnit == pA || pUnit == pB) pLast = pUnit;
    }
    ASSERT_TRUE(pLast);
    gSerpentManager.Update();
    ASSERT_EQ(m_Services.m_At.size(), 1u);
    EXPECT_EQ(pLast->GetCurrentOrderType(), 32);
    EXPECT_EQ((pLast == pA ? pB : pA)->GetCurrentOrderType(), 10);
    // The corpse left over is still usable, and the next turn takes it.
    gSerpentManager.Update();
    EXPECT_EQ(m_Services.m_At.size(), 2u);
}

TEST_F(SerpentWorld, LosingTheChargingUnitKillsOnlyItsOwnersUnits) {
    Unit* pCharging = Charging(1, 0);
    Charging(2, 0);
    std::vector<Unit*> own, others;
    for (int i = 0; i < 4; ++i) {
        // A player has three bound slots. The fourth unit is left out of the expected deaths
        // because the manager holds no reference to it.
        Unit* pBound = Create(27, 1); // registered as it is made; the fourth finds no slot
        if (i < 3) own.push_back(pBound);
    }
    for (int i = 0; i < 2; ++i) {
        own.push_back(Create(83, 1));
        Unit* pTheirs = Create(83, 2);
        others.push_back(pTheirs);
    }
    Unit* pTheirBound = Create(27, 2);
    others.push_back(pTheirBound);
    EXPECT_EQ(gSerpentManager.GetBoundUnit(1, 2), own[2]);

    m_Damage.Kill(pCharging);
    EXPECT_EQ(gSerpentManager.GetChargingUnit(1), nullptr);
    for (Unit* p : own) EXPECT_TRUE(p->IsDeadOrDying());
    for (Unit* p : others) EXPECT_FALSE(p->IsDeadOrDying());
    // The two left are player 2's; player 1's have gone from the list as they died.
    EXPECT_EQ(gSerpentManager.m_Wasting.GetCount(), 2u);
    EXPECT_EQ(gSerpentManager.GetBoundUnit(1, 0), nullptr);
    EXPECT_NE(gSerpentManager.GetChargingUnit(2), nullptr);
    // A unit that is not the registered one changes nothing.
    Unit* pStray = Create(1, 2);
    gSerpentManager.OnChargingUnitLost(pStray);
    EXPECT_NE(gSerpentManager.GetChargingUnit(2), nullptr);
}

TEST_F(SerpentWorld, WastingLosesItsRoundedShareEachTurn) {
    struct Case {
        int32_t maxHealth;
        float rate;
        // The loss per turn is a tenth of the loss per second, rounded. For a maximum of 1 at 1 %
        // that is 0.001 x 65536 = 65.5, which becomes 66.
        int32_t delta;
    } cases[] = {{100, 10.0f, -65536}, {100, 0.0f, 0}, {1, 1.0f, -66}, {250, 4.0f, -65536}};
    for (const Case& c : cases) EXPECT_EQ(WastingDelta(c.maxHealth, c.rate), c.delta) << c.maxHealth;

    Unit* pWasting = Create(83, 1);
    // Health of 1.5 lasts one turn of 1.0 and leaves 0.5, so the second turn kills it. Its removal
    // during that pass must not make the next unit in the list miss its loss.
    pWasting->m_Health = 0x18000; // 1.5
    Unit* pSecond = Create(83, 1);
    const int32_t second = pSecond->m_Health;
    gSerpentManager.Update();
    EXPECT_EQ(pWasting->m_Health, 0x8000);
    EXPECT_EQ(pSecond->m_Health, second - 0x10000);
    gSerpentManager.Update(); // the first dies and leaves the list; the second still wastes
    EXPECT_TRUE(pWasting->IsDeadOrDying());
    EXPECT_EQ(pSecond->m_Health, second - 0x20000);
    EXPECT_EQ(gSerpentManager.m_Wasting.GetCount(), 1u);
}

TEST_F(SerpentWorld, TransformsLeaveTheDeadAlone) {
    Unit* pLiving = Create(27, 1);
    EXPECT_EQ(gSerpentManager.TransformToType122(pLiving), 1);
    EXPECT_EQ(pLiving->m_Type, 122);
    EXPECT_EQ(gSerpentManager.TransformToType121(pLiving), 1);
    EXPECT_EQ(pLiving->m_Type, 121);
    Unit* pDead = Corpse(27, 20.0f, 20.0f);
    // The result is 1 for the dead unit as well, so it doesn't tell whether the type changed; only
    // m_Type shows that.
    EXPECT_EQ(gSerpentManager.TransformToType122(pDead), 1);
    EXPECT_EQ(pDead->m_Type, 27);
    EXPECT_EQ(gSerpentManager.m_PartVersion, 101);
}

} // namespace serpent_test
