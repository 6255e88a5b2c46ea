// The computer player's tallies and threat map: units and buildings put into the sector they
// stand in (own and allied against hostile, the chosen enemy weighed heavier), a building tally
// wiping the unit values of its sector for the turn, the threat scored from the tallies choosing
// the target sector, and the reply to an attack.
#include "WarPartyTestWorld.h"

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "database/Data_Economy.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

namespace warparty_test {

// Player 1 (the computer player, enemy player 2) on the left half (sector 0), the others on the
// right (sector 1). Building type 7 counts 6 and supports 2.
class SectorTally : public WarPartyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyWorld::AddRows(rows);
        Data_Buildings b = manager_test_world::PlainBuildingRow(7);
        b.m_AIValue = 6.0f;
        b.m_AISupport = 2;
        rows.m_Buildings.push_back(b);
    }
    void SetUp() override {
        WarPartyWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(manager_test_world::StartBuildingManager());
    }
    void TearDown() override {
        manager_test_world::StopBuildingManager();
        WarPartyWorld::TearDown();
    }
    static AIStrengthRecord Record(float strength, float support) {
        AIStrengthRecord r;
        r.m_Values[0] = strength;
        r.m_Values[1] = support;
        r.m_Values[2] = 1.0f; // damage of kind 0
        return r;
    }
};

// Each unit's record goes to its sector: own and allied to the ally side, the enemy player's
// strength 3.5 times, another hostile player's twice; player 9, horses and the dead count for
// nothing. A building tallied in the same turn leaves its sector with the building alone.
TEST_F(SectorTally, UnitsAndBuildingsFillTheirSectors) {
    struct Case {
        int32_t player, type;
        float x;
        uint32_t sector;
        float allyStrength, allySupport, enemyStrength, enemySupport;
        int32_t allyUnits, enemyUnits;
    };
    const Case cases[] = {
        {1, 1, 10.0f, 0, 2.0f, 3.0f, 0.0f, 0.0f, 1, 0},
        {2, 1, 90.0f, 1, 0.0f, 0.0f, 7.0f, 3.0f, 0, 1},
        {3, 1, 90.0f, 1, 0.0f, 0.0f, 4.0f, 3.0f, 0, 1},
        {9, 1, 90.0f, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0},
        {2, 79, 90.0f, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        m_pAI->ClearSectorTallies();
        Unit* u = Create(c.type, c.player, c.x, 50.0f);
        ASSERT_NE(u, nullptr);
        m_pAI->AddUnitToTally(u, Record(2.0f, 3.0f));
        const AISectorInfo* s = m_pAI->GetSector(c.sector);
        EXPECT_EQ(s->m_AllyStrength, c.allyStrength) << "player " << c.player << " type " << c.type;
        EXPECT_EQ(s->m_AllySupport, c.allySupport) << "player " << c.player;
        EXPECT_EQ(s->m_EnemyStrength, c.enemyStrength) << "player " << c.player;
        EXPECT_EQ(s->m_EnemySupport, c.enemySupport) << "player " << c.player;
        EXPECT_EQ(s->m_AllyUnitCount, c.allyUnits) << "player " << c.player;
        EXPECT_EQ(s->m_EnemyUnitCount, c.enemyUnits) << "player " << c.player;
        EXPECT_EQ(s->m_AllyValues[0] + s->m_EnemyValues[0], float(c.allyUnits + c.enemyUnits));
        gUnitManager.FreeUnit(u);
    }

    m_pAI->ClearSectorTallies();
    m_pAI->AddUnitToTally(Create(1, 3, 90.0f, 50.0f), Record(2.0f, 3.0f));
    m_pAI->AddUnitToTally(Create(1, 2, 10.0f, 60.0f), Record(2.0f, 3.0f)); // left half
    Building* b = gBuildingManager.CreateBuilding(7, 2, -1, kBuildingUnderConstruction);
    ASSERT_NE(b, nullptr);
    b->SetPosition(80.0f, 50.0f, 0.0f);
    m_pAI->AddBuildingToTally(b);
    m_pAI->AddBuildingToTally(b); // the same turn: added again, not wiped again
    const AISectorInfo* right = m_pAI->GetSector(1);
    EXPECT_EQ(right->m_EnemyUnitCount, 0);
    EXPECT_EQ(right->m_EnemyBuildingCount, 2);
    EXPECT_EQ(right->m_EnemyStrength, 2 * 6.0f * 2.5f);
    EXPECT_EQ(right->m_EnemySupport, 4.0f);
    EXPECT_EQ(m_pAI->GetSector(0)->m_EnemyUnitCount, 1) << "the other sector keeps its units";
    Advance(100);
    m_pAI->AddBuildingToTally(b); // a new turn starts the sector afresh
    EXPECT_EQ(right->m_EnemyBuildingCount, 1);
}

// The scored threat puts the target on the enemy's sector; a sector with an enemy unit, or next
// to one, is threatened.
TEST_F(SectorTally, TheThreatMapChoosesTheEnemysSector) {
    m_pAI->ClearSectorTallies();
    m_pAI->AddUnitToTally(Create(1, 1, 10.0f, 50.0f), Record(2.0f, 3.0f));
    m_pAI->AddUnitToTally(Create(1, 2, 90.0f, 50.0f), Record(20.0f, 3.0f));
    m_pAI->ScoreSectorGroup();
    EXPECT_LT(m_pAI->GetSector(0)->m_Threat, 0);
    EXPECT_GT(m_pAI->GetSector(1)->m_Threat, 0);
    m_pAI->GetGroup(0).Sort(0, &AISectorInfo::m_SmoothedThreat);
    m_pAI->PickTargetSector();
    EXPECT_EQ(m_pAI->GetTargetSector(), 1u);
    EXPECT_EQ(m_pAI->IsSectorThreatened(0), 1) << "next to the enemy's sector";
}

// An attack on the player turns its idle soldiers on the attacker and clears the count of
// launches since the last attack; with fighting disabled nothing changes.
TEST_F(SectorTally, AnAttackTurnsTheIdleArmyOnTheAttacker) {
    Unit* soldier = Create(1, 1, 10.0f, 10.0f);
    Unit* attacker = Create(1, 2, 20.0f, 10.0f);
    m_pAI->NoteLaunchDone();
    const uint32_t launches = m_pAI->GetLaunchesSinceAttacked();
    ASSERT_GT(launches, 0u);
    m_pAI->SetFightingEnabled(0);
    m_pAI->OnAttacked(attacker);
    EXPECT_EQ(soldier->HasOrderType(UnitOrders_Attack, 1), 0);
    EXPECT_EQ(m_pAI->GetLaunchesSinceAttacked(), launches);
    m_pAI->SetFightingEnabled(1);
    m_pAI->OnAttacked(attacker);
    EXPECT_EQ(soldier->HasOrderType(UnitOrders_Attack, 1), 1);
    EXPECT_EQ(m_pAI->GetLaunchesSinceAttacked(), 0u);
    m_pAI->OnAttacked(Create(1, 1, 30.0f, 10.0f)); // one of its own: nothing
    EXPECT_EQ(m_pAI->GetLaunchesSinceAttacked(), 0u);
}

} // namespace warparty_test
