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
        rows.m_Buildings.push_back(manager_test_world::PlainBuildingRow(7));
    }
    void SetUp() override {
        WarPartyWorld::SetUp();
        ASSERT_EQ(m_Map.Load(ThreeBands()), 1);
        m_pAI.reset(new AI());
        m_pAI->SetUp(1, &m_Level);
        ASSERT_EQ(m_pAI->GetSectorCount(), 3u);
        gPlayerManager.GetPlayer(1)->SetAlly(3);
        gPlayerManager.GetPlayer(3)->SetAlly(1);
        ASSERT_NO_FATAL_FAILURE(manager_test_world::StartBuildingManager());
    }
    void TearDown() override {
        manager_test_world::StopBuildingManager();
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

namespace warparty_test {

// A path from the left band to the right one crosses the middle: it is threatened when a sector
// on the way scores above the limit or holds an enemy building. A peasant is not sent for a horse
// far from the base at the end of such a path, nor a gatherer to a far field; near the base the
// path is not asked about.
TEST_F(EconomyEnemyGround, APathThroughThreatenedGroundKeepsPeasantsFromFarHorses) {
    struct Case {
        const char* name;
        uint32_t sector;
        int32_t threat, enemyBuildings;
        int threatened;
    };
    const Case cases[] = {
        {"nothing on the way", 1, 0, 0, 0},
        {"the middle at the limit", 1, 20, 0, 0},
        {"the middle above the limit", 1, 21, 0, 1},
        {"an enemy building in the middle", 1, 0, 1, 1},
        {"the end above the limit", 2, 40, 0, 1},
        {"the start above the limit", 0, 40, 0, 1},
    };
    const K_Vector3 from(10.0f, 50.0f, 0.0f), to(90.0f, 50.0f, 0.0f);
    GetUnitPathFinders().Set(3, &m_Straight);
    struct PutBack {
        ~PutBack() { GetUnitPathFinders().Set(3, nullptr); }
    } putBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t s = 0; s < 3; ++s) {
            m_pAI->GetSector(s)->m_SmoothedThreat = s == c.sector ? c.threat : 0;
            m_pAI->GetSector(s)->m_EnemyBuildingCount = s == c.sector ? c.enemyBuildings : 0;
        }
        EXPECT_EQ(m_pAI->IsPathThreatened(from, to, 3, 20), c.threatened);
        EXPECT_EQ(m_pAI->IsPathThreatened(from, K_Vector3(20.0f, 60.0f, 0.0f), 3, 20), c.sector == 0 && c.threatened)
            << "a path that stays in the left band";
    }

    EconomyManager* pEconomy = m_pAI->GetEconomy();
    ASSERT_NE(pEconomy, nullptr);
    pEconomy->SetGatherEnabled(1);
    Unit* pPeasant = Create(1, 1, 10.0f, 50.0f);
    Unit* pHorse = Create(79, 9, 90.0f, 50.0f);
    m_pAI->GetSector(1)->m_SmoothedThreat = 30;
    EXPECT_EQ(pEconomy->SendForHorse(pPeasant), 0) << "the far horse behind threatened ground";
    pHorse->SetPosition(20.0f, 20.0f, 0.0f); // within 30 of the base at (0, 0)
    m_pAI->GetSector(0)->m_SmoothedThreat = 30;
    EXPECT_EQ(pEconomy->SendForHorse(pPeasant), 1) << "a horse by the base is fetched whatever the ground";
    pPeasant->ClearOrders();
    pHorse->SetPosition(90.0f, 50.0f, 0.0f);
    m_pAI->GetSector(0)->m_SmoothedThreat = 0;
    m_pAI->GetSector(1)->m_SmoothedThreat = 0;
    EXPECT_EQ(pEconomy->SendForHorse(pPeasant), 1) << "the far horse on quiet ground";

    // The same test keeps gatherers from far rice fields: an errand's end more than 30 from the
    // base asks about the path, one by the base never does.
    m_pAI->GetSector(1)->m_SmoothedThreat = 30;
    EXPECT_EQ(pEconomy->IsFarPathThreatened(from, to), 1) << "a far field behind threatened ground";
    EXPECT_EQ(pEconomy->IsFarPathThreatened(to, K_Vector3(20.0f, 20.0f, 0.0f)), 0) << "a field by the base";
    EXPECT_EQ(pEconomy->IsFarPathThreatened(to, K_Vector3(25.0f, 25.0f, 0.0f)), 1) << "just over 30 away";
    m_pAI->GetSector(1)->m_SmoothedThreat = 0;
    EXPECT_EQ(pEconomy->IsFarPathThreatened(from, to), 0) << "a far field on quiet ground";
}

} // namespace warparty_test
