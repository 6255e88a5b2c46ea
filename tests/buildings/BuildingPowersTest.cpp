// Watchtower powers: the clan's cost, the ability released at the tower, clan 2's lightning
// strike (its target, its 200 ms landing) and the range test.
#include "BuildingTestWorld.h"
#include "buildings/AreaDamage.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"

#include <cstring>
#include <string>
#include <vector>

namespace building_powers_test {

using building_test_world::BuildingWorld;

int32_t FloatWord(float value) {
    int32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

class Sides : public MovePlayerSeam {
public:
    int AreEnemies(int a, int b) override { return a != b; }
};

class RecordingPowers : public TowerPowerSeam {
public:
    void ReleaseAbilityAt(int32_t ability, int owner, const K_Vector3& p) override {
        m_Log.push_back(std::to_string(ability) + "/" + std::to_string(owner) + "@" + std::to_string(int(p.x)) +
                        "," + std::to_string(int(p.y)) + "," + std::to_string(int(p.z * 100.0f)));
    }
    void ShowStrikeStart(const K_Vector3&, const K_Vector3&) override { m_Log.push_back("bolt"); }
    void ShowStrikeLanding(const K_Vector3&) override { m_Log.push_back("landing"); }
    std::vector<std::string> m_Log;
};

// Clan 0's power costs 0.5 of a charge; clan 2's strike searches 10.0 around the tower and
// counts neighbours within 3.0 (ability 72).
class BuildingPowersTest : public BuildingWorld {
protected:
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        rows.push_back(building_test_world::BuildingRow(53, 2, 100));
    }
    void ChangeClans(std::vector<Data_Clans>& clans) override {
        for (Data_Clans& c : clans) {
            c.m_Open43 = FloatWord(0.5f);
            c.m_Open45 = FloatWord(10.0f);
        }
    }
    void ChangeAbilities(std::vector<Data_Abilities>& rows) override {
        Data_Abilities a{};
        a.m_Id = 72;
        a.m_Radius = 3;
        rows.push_back(a);
    }
    void SetUp() override {
        BuildingWorld::SetUp();
        gMoveSeams.m_pPlayers = &m_Sides;
        gpTowerPowerSeam = &m_Powers;
    }
    void TearDown() override {
        ResetTowerPowerSeam();
        ResetMoveSeams();
        BuildingWorld::TearDown();
    }
    Unit* UnitAt(float x, float y, int player) {
        K_Quaternion identity;
        return gUnitManager.CreateUnit(1, player, K_Vector3(x, y, 0.0f), identity, -1);
    }
    Sides m_Sides;
    RecordingPowers m_Powers;
};

TEST_F(BuildingPowersTest, CostAgainstCharge) {
    Building* pTower = Create(13, 1, kBuildingComplete);
    ASSERT_NE(pTower, nullptr);
    pTower->SetTowerPower(32112); // 0.49
    EXPECT_EQ(pTower->CanUsePower(), 0);
    pTower->UsePower();
    EXPECT_EQ(pTower->m_TowerPower, 32112);
    EXPECT_TRUE(m_Powers.m_Log.empty());
    pTower->SetTowerPower(32768); // 0.5
    EXPECT_EQ(pTower->CanUsePower(), 1);
    pTower->UsePower();
    EXPECT_EQ(pTower->m_TowerPower, 0);
    EXPECT_EQ(m_Powers.m_Log, (std::vector<std::string>{"33/1@50,50,900"}));
}

TEST_F(BuildingPowersTest, ClanTwoStrikesInsteadOfUsingPower) {
    Building* pTower = Create(53, 1, kBuildingComplete);
    pTower->SetTowerPower(65536);
    pTower->UsePower();
    EXPECT_EQ(pTower->m_TowerPower, 65536);
    EXPECT_EQ(pTower->StartStrike(), 0); // no target: no cost
    EXPECT_EQ(pTower->m_TowerPower, 65536);
    Unit* pEnemy = UnitAt(55.0f, 50.0f, 2);
    UnitAt(52.0f, 50.0f, 1); // own units are never targets
    EXPECT_EQ(pTower->HasTargetInRange(), 1);
    ASSERT_EQ(pTower->FindStrikeTarget(), pEnemy);
    gGameTimer.AdvanceTurn(1000, 1000);
    ASSERT_EQ(pTower->StartStrike(), 1);
    EXPECT_EQ(pTower->m_TowerPower, 32768);
    EXPECT_EQ(pTower->m_TowerStrikePending, 1);
    EXPECT_EQ(pTower->m_TowerStrikeTime, int32_t(gGameTimer.GetGameTime()));
    EXPECT_EQ(pTower->m_TowerStrikePoint.x, 55.0f);
    const uint32_t start = uint32_t(pTower->m_TowerStrikeTime);
    pTower->UpdateStrike(start + 199);
    EXPECT_EQ(pTower->m_TowerStrikePending, 1);
    pTower->UpdateStrike(start + 200);
    EXPECT_EQ(pTower->m_TowerStrikePending, 0);
    EXPECT_EQ(m_Powers.m_Log, (std::vector<std::string>{"bolt", "landing", "72/1@55,50,1"}));
    pTower->UpdateStrike(start + 300);
    EXPECT_EQ(m_Powers.m_Log.size(), 3u);
}

TEST_F(BuildingPowersTest, StrikeTargetHasTheMostHostileNeighboursThenIsNearest) {
    Building* pTower = Create(53, 1, kBuildingComplete);
    // A lone enemy right beside the tower, a pair 8 away and a pair 6 away on the other side:
    // the pairs tie on neighbours (2 each); of the four, the nearest to the tower wins.
    UnitAt(51.0f, 50.0f, 2);
    Unit* pFar = UnitAt(58.0f, 50.0f, 3);
    UnitAt(59.0f, 50.0f, 2);
    Unit* pNear = UnitAt(44.0f, 50.0f, 2);
    UnitAt(43.0f, 50.0f, 3);
    UnitAt(70.0f, 50.0f, 2); // out of range, yet a neighbour of nobody
    EXPECT_EQ(pTower->FindStrikeTarget(), pNear);
    pNear->m_Health = 0;
    pNear->Kill();
    // A dying unit counts for nothing: the far pair wins, by its nearer member.
    ASSERT_TRUE(pNear->IsDeadOrDying());
    EXPECT_EQ(pTower->FindStrikeTarget(), pFar);
}

TEST_F(BuildingPowersTest, OnlyWatchtowersHaveTargets) {
    Building* pHut = Create(6, 1, kBuildingComplete);
    UnitAt(52.0f, 50.0f, 2);
    EXPECT_EQ(pHut->HasTargetInRange(), 0);
    EXPECT_EQ(pHut->FindStrikeTarget(), nullptr);
    Building* pTower = Create(13, 1, kBuildingComplete, 50.0f, 50.0f);
    EXPECT_EQ(pTower->HasTargetInRange(), 1);
    EXPECT_EQ(pTower->FindStrikeTarget(), nullptr); // clan 0 does not strike
}

} // namespace building_powers_test
