// Watchtower powers: the clan's cost, the ability released at the tower, clan 2's lightning
// strike (its target, its 200 ms landing) and the range test.
#include "BuildingTestWorld.h"
#include "buildings/AreaDamage.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"

#include <cmath>
#include <cstring>
#include <random>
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
    std::vector<std::string> m_Log;
};

// The strike's presentation, in the same log as the powers.
class RecordingStrikeShow : public TowerStrikePresentation {
public:
    explicit RecordingStrikeShow(std::vector<std::string>& log) : m_Log(log) {}
    void ShowStrikeStart(Building*, const K_Vector3&, const K_Vector3&) override { m_Log.push_back("bolt"); }
    void ShowStrikeLanding(Building*, const K_Vector3&) override { m_Log.push_back("landing"); }
    std::vector<std::string>& m_Log;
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
            c.m_PowerCost = FloatWord(0.5f);
            c.m_StrikeRadius = FloatWord(10.0f);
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
        gpTowerStrikePresentation = &m_Show;
    }
    void TearDown() override {
        ResetTowerStrikePresentation();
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
    RecordingStrikeShow m_Show{m_Powers.m_Log};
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

// The strike target against a brute-force oracle: every unit of the pool, live and hostile,
// whose box meets the 10-square round the tower is a candidate; the one whose 3-square meets
// the most hostile boxes wins, then the nearest. Units are made, freed and made again so that
// the sweep order, the creation order and the slot order all differ; some are dying.
TEST_F(BuildingPowersTest, StrikeTargetAgainstABruteForceOracle) {
    Building* pTower = Create(53, 1, kBuildingComplete);
    ASSERT_NE(pTower, nullptr);
    const K_Vector3 at = pTower->m_Position;
    auto meets = [](const Unit& u, const K_Vector3& centre, float half) {
        const K_Vector3& e = u.m_BaseHalfExtents;
        return u.m_Position.x + e.x >= centre.x - half && u.m_Position.x - e.x <= centre.x + half &&
               u.m_Position.y + e.y >= centre.y - half && u.m_Position.y - e.y <= centre.y + half;
    };
    auto hostile = [](const Unit& u) {
        return u.m_Type != -1 && !u.IsDeadOrDying() && u.m_Player != 1;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(-13.0f, 13.0f);
    int struck = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<Unit*> made;
        for (int i = 0; i < 30; ++i)
            if (Unit* pUnit = UnitAt(at.x + offset(random), at.y + offset(random), 1 + int(random() % 3)))
                made.push_back(pUnit);
        for (size_t i = 0; i < made.size(); i += 3) gUnitManager.FreeUnit(made[i]);
        for (int i = 0; i < 10; ++i)
            if (Unit* pUnit = UnitAt(at.x + offset(random), at.y + offset(random), 1 + int(random() % 3)))
                if (random() % 4 == 0) {
                    pUnit->m_Health = 0;
                    pUnit->Kill();
                }
        const Unit* pExpected = nullptr;
        int32_t bestCount = 0;
        float bestDistance = 0.0f;
        for (uint32_t slot = 0; slot < kUnitPoolSize; ++slot) {
            const Unit* pUnit = gUnitManager.GetUnitByIndex(slot);
            if (!pUnit || !hostile(*pUnit) || !meets(*pUnit, at, 10.0f)) continue;
            int32_t count = 0;
            for (uint32_t other = 0; other < kUnitPoolSize; ++other) {
                const Unit* pOther = gUnitManager.GetUnitByIndex(other);
                count += pOther && hostile(*pOther) && meets(*pOther, pUnit->m_Position, 3.0f);
            }
            const K_Vector3 d = pUnit->m_Position - at;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (!pExpected || count > bestCount || (count == bestCount && distance < bestDistance)) {
                pExpected = pUnit;
                bestCount = count;
                bestDistance = distance;
            }
        }
        EXPECT_EQ(pTower->FindStrikeTarget(), pExpected);
        EXPECT_EQ(pTower->HasTargetInRange(), pExpected != nullptr);
        struck += pExpected != nullptr;
        gUnitManager.Reset();
    }
    EXPECT_GT(struck, 30);
}

} // namespace building_powers_test
