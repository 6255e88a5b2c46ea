// A computer player's watchtower step on hand-built rows: a guarded clan-0 tower fires its
// ability when two enemies not under it stand within the ability's radius, or one once the
// tower is below half its hit points; an unguarded tower, enemies already under the ability,
// another player's units or fighting switched off leave it quiet.
#include "EconomyTestWorld.h"
#include "buildings/AreaDamage.h"
#include "units/Unit.h"

#include <gtest/gtest.h>

#include <vector>

namespace ai_tower_step_test {

class RecordingTowerPower : public TowerPowerSeam {
public:
    void ReleaseAbilityAt(int32_t ability, int owner, const K_Vector3&) override {
        m_Released.push_back(ability * 10 + owner);
    }
    std::vector<int32_t> m_Released;
};

class AITowerStep : public economy_test_world::EconomyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        Data_Buildings b{};
        b.m_Id = 13;
        b.m_Model = 1;
        b.m_MaxHitPoints = 100;
        b.m_Clan = 0;
        for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
        rows.m_Buildings.push_back(b);
        Data_Abilities a{};
        a.m_Id = 33;
        a.m_Radius = 8;
        rows.m_Abilities.push_back(a);
    }
    void SetUp() override {
        EconomyWorld::SetUp();
        m_pSaved = gpTowerPowerSeam;
        gpTowerPowerSeam = &m_Power;
    }
    void TearDown() override {
        gpTowerPowerSeam = m_pSaved;
        EconomyWorld::TearDown();
    }
    RecordingTowerPower m_Power;
    TowerPowerSeam* m_pSaved = nullptr;
};

TEST_F(AITowerStep, AGuardedTowerFiresOnEnemiesGatheredUnderIt) {
    struct Case {
        const char* name;
        int guarded, fighting;
        int32_t enemies, others; // units of the enemy (2) and of player 3 by the tower
        float far;               // distance of the enemies from the tower
        int halfDown;            // the tower below half its hit points
        int fires;
    };
    const Case cases[] = {
        {"two enemies within the radius", 1, 1, 2, 0, 4.0f, 0, 1},
        {"one enemy at full hit points", 1, 1, 1, 0, 4.0f, 0, 0},
        {"one enemy below half hit points", 1, 1, 1, 0, 4.0f, 1, 1},
        {"two enemies outside the radius", 1, 1, 2, 0, 12.0f, 0, 0},
        {"another player's units do not count", 1, 1, 0, 3, 4.0f, 1, 0},
        {"no guard", 0, 1, 3, 0, 4.0f, 1, 0},
        {"fighting off", 1, 0, 3, 0, 4.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Power.m_Released.clear();
        Building* pTower = Own(13);
        ASSERT_NE(pTower, nullptr);
        pTower->SetPosition(40.0f, 40.0f, 0.0f);
        Unit* pGuard = Create(1, 1, 40.0f, 40.0f);
        if (c.guarded) pTower->SetOccupant(pGuard->GetHandle());
        pTower->m_HitPoints = (c.halfDown ? 40 : 100) << 16;
        std::vector<Unit*> made{pGuard};
        for (int32_t i = 0; i < c.enemies; ++i) made.push_back(Create(1, 2, 40.0f + c.far, 40.0f + float(i)));
        for (int32_t i = 0; i < c.others; ++i) made.push_back(Create(1, 3, 40.0f + c.far, 40.0f + float(i)));
        m_pAI->SetEnemyPlayer(2);
        m_pAI->SetFightingEnabled(c.fighting);
        m_pAI->TowerStep();
        EXPECT_EQ(m_Power.m_Released, c.fires ? std::vector<int32_t>{331} : std::vector<int32_t>{});
        for (Unit* p : made) gUnitManager.FreeUnit(p);
        gBuildingManager.DestroyBuilding(pTower);
    }
}

} // namespace ai_tower_step_test
