// Ground the enemy holds: a point away from the computer player's base whose sector, or a sector
// joined to it, holds a hostile building or unit. No hut is placed there and no gatherer sent.
#include "WarPartyTestWorld.h"

#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/PlayerManager.h"
#include "units/Unit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace warparty_test {

// Three bands across the map: sector 0 left (x below 32), 1 in the middle, 2 right (x from 66);
// 0 and 2 are not joined.
inline path_test::DrawnMap ThreeBands() {
    path_test::DrawnMap m;
    m.width = m.height = 50;
    for (int y = 0; y < 50; ++y) m.rows.push_back(std::string(16, '0') + std::string(17, '1') + std::string(17, '2'));
    return m;
}

// Player 1's base stays at (0, 0) (no planning pass has run); player 2 is hostile, player 3 its
// ally, player 9 the wild.
class EconomyEnemyGround : public WarPartyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyWorld::AddRows(rows);
        Data_Buildings b{};
        b.m_Id = 7;
        b.m_Model = 1;
        b.m_MaxHitPoints = 100;
        for (Data_Buildings::TrainingPair& p : b.m_Training) p = {-1, -1, 0, 0};
        rows.m_Buildings.push_back(b);
    }
    void SetUp() override {
        WarPartyWorld::SetUp();
        ASSERT_EQ(m_Map.Load(ThreeBands()), 1);
        m_pAI.reset(new AI());
        m_pAI->SetUp(1, &m_Level);
        ASSERT_EQ(m_pAI->GetSectorCount(), 3u);
        gPlayerManager.GetPlayer(1)->SetAlly(3);
        gPlayerManager.GetPlayer(3)->SetAlly(1);
        BuildingModelDefinition model{};
        std::strncpy(model.m_Name, "soldier", kBuildingModelNameSize - 1);
        model.m_AnimationLengths[0] = 1.0f;
        ASSERT_EQ(BuildingModel::AddDefinition(model), 1);
        building_manager_globals::BuildBuildingManager();
        ASSERT_EQ(gBuildingManager.Init(), 1);
    }
    void TearDown() override {
        gBuildingManager.Shutdown();
        building_manager_globals::DestroyBuildingManager();
        BuildingModel::ClearDefinitions();
        WarPartyWorld::TearDown();
    }
};

TEST_F(EconomyEnemyGround, APointIsHeldByAHostileThingInItsSectorOrAJoinedOne) {
    struct Case {
        int32_t player;
        int building; // a building instead of a unit
        float thingX, pointX, pointY;
        int held;
    };
    const Case cases[] = {
        {2, 0, 90.0f, 80.0f, 50.0f, 1}, // the same sector
        {2, 0, 90.0f, 50.0f, 50.0f, 1}, // the joined middle sector
        {2, 0, 90.0f, 20.0f, 50.0f, 0}, // sector 0 is not joined to sector 2
        {2, 0, 50.0f, 20.0f, 50.0f, 1}, // the middle joins the left band
        {2, 0, 50.0f, 10.0f, 10.0f, 0}, // within 30 of the base: its own ground
        {2, 1, 90.0f, 80.0f, 50.0f, 1}, // a building holds ground as a unit does
        {3, 0, 90.0f, 80.0f, 50.0f, 0}, // an ally's
        {3, 1, 90.0f, 80.0f, 50.0f, 0},
        {9, 0, 90.0f, 80.0f, 50.0f, 0}, // the wild's
        {1, 0, 90.0f, 80.0f, 50.0f, 0}, // its own
    };
    EconomyManager* pEconomy = m_pAI->GetEconomy();
    ASSERT_NE(pEconomy, nullptr);
    EXPECT_EQ(pEconomy->IsHeldByEnemy(K_Vector3(80.0f, 50.0f, 0.0f)), 0) << "nobody on the map";
    for (const Case& c : cases) {
        Unit* u = nullptr;
        Building* b = nullptr;
        if (c.building) {
            b = gBuildingManager.CreateBuilding(7, c.player, -1, kBuildingUnderConstruction);
            ASSERT_NE(b, nullptr);
            b->SetPosition(c.thingX, 50.0f, 0.0f);
        } else {
            u = Create(1, c.player, c.thingX, 50.0f);
            ASSERT_NE(u, nullptr);
        }
        EXPECT_EQ(pEconomy->IsHeldByEnemy(K_Vector3(c.pointX, c.pointY, 0.0f)), c.held)
            << "player " << c.player << (c.building ? " building" : " unit") << " at " << c.thingX
            << ", point (" << c.pointX << ", " << c.pointY << ")";
        if (u) gUnitManager.FreeUnit(u);
        if (b) gBuildingManager.DestroyBuilding(b);
    }
}

} // namespace warparty_test
