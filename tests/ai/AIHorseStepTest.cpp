// A computer player's horses: a tame horse by the town asks for a stable while there is none and
// is then fetched by one peasant, a horse already spoken for sends nobody, and a peasant sent for a horse goes
// for the nearest tame one, else a wild one further out.
#include "EconomyTestWorld.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ai_horse_step_test {

// Player 1 (clan 0, start (10, 10)) with peasants (type 5); the clan's stable is type 10.
class AIHorseStep : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        rows.m_Units.push_back(unit_test_world::UnitRow(5, 1, 0, 100));
        Data_Buildings b{};
        b.m_Id = 10;
        b.m_Model = 1;
        b.m_MaxHitPoints = 100;
        for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
        rows.m_Buildings.push_back(b);
    }
    void SetUp() override {
        EconomyWorld::SetUp();
        gPlayerManager.GetPlayer(1)->SetStartPosition(K_Vector3(10.0f, 10.0f, 0.0f));
    }
    static const UnitOrder* LeadOrder(const Unit* p) {
        const UnitOrder* o = p->GetCurrentOrder();
        return o && o->m_Type == UnitOrders_LeadHorse ? o : nullptr;
    }
};

TEST_F(AIHorseStep, ATameHorseByTheTownAsksForAStableFirst) {
    Create(79, 9, 20.0f, 10.0f);
    Unit* pPeasant = Create(5, 1, 12.0f, 12.0f);
    const uint32_t searches = m_pAI->GetCounter(kCounterHorseSearches);
    m_pAI->HorseStep();
    EXPECT_EQ(Buildings(), std::vector<int32_t>{10});
    EXPECT_EQ(LeadOrder(pPeasant), nullptr);
    EXPECT_EQ(m_pAI->GetCounter(kCounterHorseSearches), searches + 1);
    // With a stable the idle peasant is sent for the horse; once it goes, nobody else is.
    m_pEconomy->ClearRequests();
    Own(10);
    Unit* pSecond = Create(5, 1, 12.0f, 14.0f);
    m_pAI->HorseStep();
    EXPECT_TRUE(Buildings().empty());
    const Unit* pSent = LeadOrder(pPeasant) ? pPeasant : pSecond;
    ASSERT_NE(LeadOrder(pSent), nullptr);
    EXPECT_EQ(m_pAI->GetCounter(kCounterHorseFetches), 1u);
    m_pAI->HorseStep();
    EXPECT_EQ(LeadOrder(pSent == pPeasant ? pSecond : pPeasant), nullptr);
    EXPECT_EQ(m_pAI->GetCounter(kCounterHorseFetches), 1u);
}

TEST_F(AIHorseStep, NoHorseByTheTownOrOneSpokenForAsksForNothing) {
    Create(79, 9, 70.0f, 10.0f); // 60 from the start
    m_pAI->HorseStep();
    EXPECT_TRUE(Buildings().empty());
    Unit* pNear = Create(79, 9, 20.0f, 10.0f);
    Unit* pRider = Create(5, 1, 12.0f, 12.0f);
    UnitOrder mount;
    std::memset(&mount, 0, sizeof mount);
    mount.m_Type = UnitOrders_Mount;
    mount.m_Params[0] = int32_t(pNear->GetHandle());
    pRider->SetOrder(&mount);
    m_pAI->HorseStep();
    EXPECT_TRUE(Buildings().empty());
}

TEST_F(AIHorseStep, APeasantGoesForTheNearestTameHorseElseAWildOne) {
    Unit* pPeasant = Create(5, 1, 10.0f, 10.0f);
    EXPECT_EQ(m_pEconomy->SendForHorse(pPeasant), 0) << "no horse at all";
    Unit* pWild = Create(81, 9, 30.0f, 10.0f);
    Unit* pFarTame = Create(79, 9, 10.0f, 95.0f); // 85 away: within the tame horses' 100
    ASSERT_EQ(m_pEconomy->SendForHorse(pPeasant), 1);
    ASSERT_NE(LeadOrder(pPeasant), nullptr);
    EXPECT_EQ(uint32_t(LeadOrder(pPeasant)->m_Params[0]), pFarTame->GetHandle()) << "a tame horse first";
    EXPECT_EQ(LeadOrder(pPeasant)->m_Params[2], 12);
    EXPECT_EQ(pPeasant->m_CatchesWild, 0);
    Unit* pSecond = Create(5, 1, 10.0f, 10.0f);
    pFarTame->m_Hold = 1; // taken
    ASSERT_EQ(m_pEconomy->SendForHorse(pSecond), 1);
    EXPECT_EQ(uint32_t(LeadOrder(pSecond)->m_Params[0]), pWild->GetHandle());
    EXPECT_EQ(pSecond->m_CatchesWild, 1);
    m_pEconomy->SetGatherEnabled(0);
    Unit* pThird = Create(5, 1, 10.0f, 10.0f);
    EXPECT_EQ(m_pEconomy->SendForHorse(pThird), 0) << "gathering switched off";
}

} // namespace ai_horse_step_test
