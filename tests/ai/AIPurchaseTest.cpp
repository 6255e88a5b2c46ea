// A computer player's purchase: closed for the first 45 game minutes, then a unit made at once
// and free by the first completed building that trains the type, once per purchase interval
// unless forced, and only at a building no other player sees; it counts as a trained unit.
#include "EconomyTestWorld.h"
#include "units/Unit.h"

#include <gtest/gtest.h>

namespace ai_purchase_test {

// 92 trains a 10 from a 5; 90 trains nothing. No fog: a building is seen by every other player
// in the game.
class AIPurchase : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        for (int32_t id : {5, 10}) {
            Data_Units u = unit_test_world::UnitRow(id, 1, 0, 100);
            u.m_RiceCost = 40;
            rows.m_Units.push_back(u);
        }
        for (int32_t id : {90, 92}) {
            Data_Buildings b{};
            b.m_Id = id;
            b.m_Model = 1;
            b.m_MaxHitPoints = 100;
            for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
            if (id == 92) b.m_Training[0] = {5, 10, 0, 10};
            rows.m_Buildings.push_back(b);
        }
    }
    void Advance(uint32_t ms) {
        m_Now += ms;
        gGameTimer.AdvanceTurn(m_Now, ms);
    }
    uint32_t m_Now = 0;
};

TEST_F(AIPurchase, AUnitIsBoughtFreeAtATrainingBuildingOnceTheGateIsOpen) {
    Player* pSelf = gPlayerManager.GetPlayer(1);
    Own(90);
    Building* pUnfinished = Own(92, kBuildingUnderConstruction);
    EXPECT_EQ(m_pAI->BuyUnit(10, -1, 1), nullptr) << "the gate is closed";
    Advance(2700000);
    ASSERT_EQ(gAIManager.IsPurchaseGateOpen(), 1);
    EXPECT_EQ(m_pAI->BuyUnit(10, -1, 1), nullptr) << "no completed building trains a 10";
    EXPECT_EQ(m_pAI->BuyUnit(-1, -1, 1), nullptr);
    Building* pSchool = Own(92);
    // Without fog every player sees every building: nothing is bought while another is in play.
    EXPECT_EQ(m_pAI->BuyUnit(10, -1, 1), nullptr) << "seen";
    for (int32_t p = 0; p < kMaxPlayers; ++p)
        if (p != 1) gPlayerManager.GetPlayer(p)->SetInGame(0);
    const uint32_t riceBefore = pSelf->GetRice();
    const uint32_t trainedBefore = gPlayerManager.GetStat(1, kStatUnitsTrained);
    Unit* pBought = m_pAI->BuyUnit(10, -1, 1);
    ASSERT_NE(pBought, nullptr);
    EXPECT_EQ(pBought->m_Type, 10);
    EXPECT_EQ(pBought->m_Player, 1);
    EXPECT_NE(pSchool, pUnfinished);
    EXPECT_EQ(pSelf->GetRice(), riceBefore);
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatUnitsTrained), trainedBefore + 1);
    // Unforced, the purchase interval (30 s) counts from the last purchase.
    EXPECT_EQ(m_pAI->BuyUnit(10, -1, 0), nullptr);
    Advance(m_pAI->GetPurchaseInterval());
    EXPECT_NE(m_pAI->BuyUnit(10, -1, 0), nullptr);
    EXPECT_EQ(m_pAI->BuyUnit(10, -1, 0), nullptr);
    EXPECT_NE(m_pAI->BuyUnit(10, -1, 1), nullptr) << "forced";
}

} // namespace ai_purchase_test
