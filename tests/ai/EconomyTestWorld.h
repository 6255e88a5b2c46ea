#pragma once
// A small world for the economy planner's tests: the manager world's units and players, a
// building manager, and player 1 a computer player whose planner the tests drive directly.
#include "../buildings/ManagerTestWorld.h"
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace economy_test_world {

using Request = std::tuple<int32_t, int32_t, int32_t>; // unit type, building type, value

class EconomyWorld : public manager_test_world::ManagerWorld {
protected:
    void SetUp() override {
        ManagerWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(manager_test_world::StartBuildingManager());
        gPlayerManager.GetPlayer(1)->SetComputer(1);
        gAIManager.Start();
        ASSERT_NE(gAIManager.GetAI(1), nullptr);
        m_pAI = gAIManager.GetAI(1);
        m_pEconomy = m_pAI->GetEconomy();
    }
    void TearDown() override {
        gAIManager.Reset();
        manager_test_world::StopBuildingManager();
        ManagerWorld::TearDown();
    }
    // A building of player 1, complete unless told otherwise.
    Building* Own(int32_t type, int32_t state = kBuildingComplete) {
        Building* p = gBuildingManager.CreateBuilding(type, 1, -1, state);
        EXPECT_TRUE(p && (state != kBuildingComplete || gBuildingManager.HasBuildingOfType(1, type))) << type;
        return p;
    }
    // The building queue walked from its lowest value: the building types.
    std::vector<int32_t> Buildings() const {
        int32_t nodes[kEconomyRequestNodes];
        const int n = m_pEconomy->GetQueue(0, nodes, kEconomyRequestNodes);
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(m_pEconomy->GetNode(nodes[i]).m_BuildingType);
        return out;
    }
    std::vector<Request> Training() const {
        int32_t nodes[kEconomyRequestNodes];
        const int n = m_pEconomy->GetQueue(1, nodes, kEconomyRequestNodes);
        std::vector<Request> out;
        for (int i = 0; i < n; ++i) {
            const EconomyRequest& r = m_pEconomy->GetNode(nodes[i]);
            out.emplace_back(r.m_UnitType, r.m_BuildingType, r.m_Value);
        }
        return out;
    }
    AI* m_pAI = nullptr;
    EconomyManager* m_pEconomy = nullptr;
};

} // namespace economy_test_world
