// The economy planner's building queue: values from the type row and the profile, order by value
// with equal values in order of arrival, a repeated type kept with its first value, a pool of
// 20 nodes, and nothing left after the queues are cleared.
#include "../buildings/ManagerTestWorld.h"
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace economy_request_test {

class EconomyRequests : public manager_test_world::ManagerWorld {
protected:
    // Types 80..110 with base value 30 + (type mod 3) and adjust kind 3 (none).
    void AddRows(manager_test_world::ManagerRows& rows) override {
        for (int32_t t = 80; t <= 110; ++t) {
            Data_Buildings b{};
            b.m_Id = t;
            b.m_AIPriority = 30 + t % 3;
            b.m_AIPriorityAdjust = 3;
            rows.m_Buildings.push_back(b);
        }
        Data_Buildings adjusted{};
        adjusted.m_Id = 79;
        adjusted.m_AIPriority = 98;
        adjusted.m_AIPriorityAdjust = 0; // + truncate(A / 10 - 5): 50 gives 0, so 98
        rows.m_Buildings.push_back(adjusted);
    }
    void SetUp() override {
        ManagerWorld::SetUp();
        building_manager_globals::BuildBuildingManager();
        ASSERT_EQ(gBuildingManager.Init(), 1);
        gPlayerManager.GetPlayer(1)->SetComputer(1);
        gAIManager.Start();
        ASSERT_NE(gAIManager.GetAI(1), nullptr);
        m_pEconomy = gAIManager.GetAI(1)->GetEconomy();
    }
    void TearDown() override {
        gAIManager.Reset();
        gBuildingManager.Shutdown();
        building_manager_globals::DestroyBuildingManager();
        ManagerWorld::TearDown();
    }
    std::vector<int32_t> Walk() const {
        int32_t nodes[kEconomyRequestNodes];
        const int n = m_pEconomy->GetQueue(0, nodes, kEconomyRequestNodes);
        std::vector<int32_t> types;
        for (int i = 0; i < n; ++i) types.push_back(m_pEconomy->GetNode(nodes[i]).m_BuildingType);
        return types;
    }
    EconomyManager* m_pEconomy = nullptr;
};

TEST_F(EconomyRequests, TheBuildingQueueKeepsValueOrderArrivalAndItsTwentyNodes) {
    EXPECT_EQ(m_pEconomy->ComputeBuildingRequestValue(79), 98);
    // 102 (value 30), 100 (31), 101 (32), 103 (31), 100 again: walked lowest first, equal
    // values by arrival, the repeat kept once.
    for (int32_t t : {102, 100, 101, 103, 100}) EXPECT_NE(m_pEconomy->RequestBuilding(t), 0) << t;
    EXPECT_EQ(Walk(), (std::vector<int32_t>{102, 100, 103, 101}));
    // The pool holds 20 nodes: the 21st request is dropped.
    for (int32_t t = 80; t < 96; ++t) EXPECT_NE(m_pEconomy->RequestBuilding(t), 0) << t;
    EXPECT_EQ(m_pEconomy->GetQueueCount(0), kEconomyRequestNodes);
    EXPECT_EQ(m_pEconomy->RequestBuilding(110), 0);
    m_pEconomy->ClearRequests();
    EXPECT_EQ(m_pEconomy->GetQueueCount(0), 0);
    EXPECT_NE(m_pEconomy->RequestBuilding(110), 0);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{110}));
}

} // namespace economy_request_test
