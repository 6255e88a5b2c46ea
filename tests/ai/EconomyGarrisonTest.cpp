// The economy planner's watchtower step on hand-built rows: close-combat kinds ranked by their
// weapon, the best kind with an idle unit climbs the first empty tower, one more tower for each
// launched war party, a tower already promised is left alone, and a tower without a guard asks
// for the best kind; its request outlives the planning pass.
#include "EconomyTestWorld.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace economy_garrison_test {

// Player 1 (clan 0). Units 10 (weapon 1: 10 damage × (0.5 + 0.5) × reach 2 / 10 = 2) and 11
// (weapon 2: 5 × (1.5 + 0.5) × 2 / 10 = 2, times its projectile's 3 = 6); 12 has no close-combat
// weapon. 11 is trained at 92 from a 10. Kinds are 200 + the type.
class EconomyGarrison : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        const int32_t weapon[][2] = {{10, 1}, {11, 2}, {12, -1}};
        for (const auto& w : weapon) {
            Data_Units u = unit_test_world::UnitRow(w[0], 1, 0, 100);
            u.m_CloseCombatWeapon = w[1];
            u.m_ProducerBuilding[0] = w[0] == 11 ? 92 : -1;
            u.m_ProducerBuilding[1] = u.m_ProducerBuilding[2] = -1;
            u.m_RiziruGear[0] = u.m_RiziruGear[1] = u.m_RiziruGear[2] = -1;
            rows.m_Units.push_back(u);
        }
        for (int32_t id : {13, 92}) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_AIPriority = 40;
            b.m_AIPriorityAdjust = 3;
            b.m_Model = 1;
            b.m_MaxHitPoints = 100;
            for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
            if (id == 92) b.m_Training[0] = {10, 11, 0, 10};
            rows.m_Buildings.push_back(b);
        }
    }
    void AddTables(DatWriter& writer) override {
        std::vector<Data_Weapons> weapons(2);
        for (auto& w : weapons) {
            w = Data_Weapons{};
            w.m_Projectile = -1;
        }
        weapons[0].m_Id = 1;
        weapons[0].m_Damage = 10.0f;
        weapons[0].m_SplashRadius = 0.5f;
        weapons[0].m_MaxRange = 2.0f;
        weapons[1].m_Id = 2;
        weapons[1].m_Damage = 5.0f;
        weapons[1].m_SplashRadius = 1.5f;
        weapons[1].m_MaxRange = 2.0f;
        weapons[1].m_Projectile = 7;
        writer.SetTableRows(kDat_Weapons, weapons);
        std::vector<Data_Projectiles> shots(1);
        shots[0] = Data_Projectiles{};
        shots[0].m_Id = 7;
        shots[0].m_Pierce = 3;
        writer.SetTableRows(kDat_Projectiles, shots);
        std::vector<Data_UnitToUnitAndRiziruGear> plain;
        std::vector<Data_UnitAndRiziruGear> kinds;
        for (int32_t id : {10, 11, 12}) {
            plain.push_back({id, 200 + id, -1, -1, -1});
            Data_UnitAndRiziruGear k{};
            k.m_Id = 200 + id;
            k.m_UnitType = id;
            k.m_RiziruGear = -1;
            kinds.push_back(k);
        }
        writer.SetTableRows(kDat_UnitToUnitAndRiziruGear, plain);
        writer.SetTableRows(kDat_UnitAndRiziruGear, kinds);
    }
    std::vector<std::pair<int32_t, float>> Candidates() const {
        std::vector<std::pair<int32_t, float>> out;
        for (auto* n = m_pEconomy->GetTowerCandidates().GetHeadNode(); n; n = n->m_pNext)
            out.emplace_back(n->m_Data.m_Id, n->m_Data.m_Key);
        return out;
    }
    static int IsClimbing(const Unit* u, const Building* pTower) {
        const UnitOrder* o = u->GetCurrentOrder();
        return o && o->m_Type == UnitOrders_EnterWatchtower && uint32_t(o->m_Params[0]) == pTower->GetHandle();
    }
};

TEST_F(EconomyGarrison, TowerKindsAreRankedByTheirCloseCombatWeapon) {
    m_pEconomy->BuildTowerCandidates();
    EXPECT_EQ(Candidates(), (std::vector<std::pair<int32_t, float>>{{211, 6.0f}, {210, 2.0f}}));
}

TEST_F(EconomyGarrison, TheFirstEmptyTowersTakeIdleGuardsOneMorePerLaunch) {
    Building* pFirst = Own(13);
    Building* pSecond = Own(13);
    Unit* pGuard = Create(10, 1);
    Unit* pSpare = Create(12, 1);
    m_pAI->AddIdleUnit(pSpare);
    m_pAI->AddIdleUnit(pGuard);
    // No launch yet: the first tower only, and the weaker kind is the one at hand.
    m_pEconomy->GarrisonTowers();
    EXPECT_TRUE(IsClimbing(pGuard, pFirst));
    EXPECT_EQ(m_pAI->GetIdleArmy(), (std::vector<uint16_t>{uint16_t(pSpare->GetHandle())}));
    EXPECT_TRUE(Buildings().empty());
    // The first tower is promised to the climber and the second waits for a launch.
    Unit* pLater = Create(10, 1);
    m_pAI->AddIdleUnit(pLater);
    m_pEconomy->GarrisonTowers();
    EXPECT_FALSE(IsClimbing(pLater, pFirst));
    EXPECT_FALSE(IsClimbing(pLater, pSecond));
    // One launch: the second tower takes the idle 10.
    m_pAI->NoteLaunch();
    m_pEconomy->GarrisonTowers();
    EXPECT_TRUE(IsClimbing(pLater, pSecond));
    EXPECT_TRUE(IsClimbing(pGuard, pFirst));
}

TEST_F(EconomyGarrison, ATowerWithoutAGuardAsksForTheBestKindAndNothingWithoutFighting) {
    Own(13);
    m_pAI->SetFightingEnabled(0);
    m_pEconomy->GarrisonTowers();
    EXPECT_TRUE(Buildings().empty());
    EXPECT_EQ(m_pEconomy->GetTowerCandidates().GetCount(), 0u);
    // Fighting: no idle unit of any kind, so the best kind (11, trained at the missing 92) is
    // asked for.
    m_pAI->SetFightingEnabled(1);
    m_pEconomy->GarrisonTowers();
    const std::vector<int32_t> wanted = Buildings();
    EXPECT_NE(std::find(wanted.begin(), wanted.end(), 92), wanted.end());
}

// A whole planning pass: the tower's request outlives the pass, to be carried out in the next
// one (the queues are emptied before the garrisons ask).
TEST_F(EconomyGarrison, ATowersRequestIsKeptForTheNextPass) {
    Own(13);
    m_pEconomy->Update();
    const std::vector<int32_t> wanted = Buildings();
    EXPECT_NE(std::find(wanted.begin(), wanted.end(), 92), wanted.end());
}

} // namespace economy_garrison_test
