// A computer player turning to a new target sector: the first target and a far move give up the
// parties still gathering (a far move also the planner's requests); a near move only tells the
// parties; a far move onto the town's doorstep buys defenders when the enemy there outnumbers the
// fighters at hand.
#include "WarPartyTestWorld.h"

#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace warparty_test {

// Player 1 (clan 0) owns a barracks (building 92) that trains types 1, 3 and 7; sector 0 is the
// home sector, sector 1 lies 50 away.
class AIRetarget : public WarPartyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyWorld::AddRows(rows);
        for (int32_t id : {3, 7}) rows.m_Units.push_back(manager_test_world::UnitRow(id, 1, 0, 100));
        Data_Buildings b{};
        b.m_Id = 92;
        b.m_Model = 1;
        b.m_MaxHitPoints = 100;
        for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
        b.m_Training[0] = {-1, 1, 0, 10};
        b.m_Training[1] = {-1, 3, 0, 10};
        b.m_Training[2] = {-1, 7, 0, 10};
        rows.m_Buildings.push_back(b);
    }
    void SetUp() override {
        WarPartyWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(manager_test_world::StartBuildingManager());
        gAIManager.Reset(); // the purchase gate counts from game time 0
    }
    void TearDown() override {
        gAIManager.Reset();
        manager_test_world::StopBuildingManager();
        WarPartyWorld::TearDown();
    }
    // The first retarget (to sector 1) remembers it; the target then moves to the home sector.
    void FirstTargetThenHome() {
        m_pAI->SetTargetSector(1);
        m_pAI->Retarget();
        m_pAI->SetTargetSector(0);
    }
    // One request the planner holds.
    void QueueRequest() { m_pAI->GetEconomy()->RequestBuilding(92); }
};

TEST_F(AIRetarget, TheFirstTargetGivesUpGatheringPartiesAndChoosesAMission) {
    AIWarParty* pGathering = Party(0, 2);
    AIWarParty* pOut = Party(1, 2, 30.0f, 10.0f);
    pOut->SetMission(11, 0, -1, -1, kAINoSector, kAINoSector, 0);
    pOut->SetLaunched(1);
    Unit* pMember = pGathering->GetSlotUnit(0);
    m_pAI->SetTargetSector(1);
    m_pAI->Retarget();
    EXPECT_EQ(pMember->m_WarParty, -1);
    EXPECT_EQ(pOut->IsActive(), 1) << "launched parties stay";
    EXPECT_EQ(pOut->GetTargetSector(), 0u) << "no refresh on the first target";
    // Party 0 was disbanded and the target choice took the first free party again.
    EXPECT_EQ(pGathering->IsActive(), 1);
    EXPECT_EQ(pGathering->GetTargetSector(), 1u);
    EXPECT_EQ(pGathering->CountLiveMembers(), 0);
}

// Near (centres 32 apart at most) the parties only hear of the new target: nothing disbanded, no
// mission chosen, the planner's requests kept. Far (more than 32), unless all out, the gathering
// parties go, the requests are cleared and a mission is chosen.
struct MoveCase {
    const char* name;
    float newCentreX;
    int allOut;
    bool replans;
};

class AIRetargetMove : public AIRetarget, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(AIRetargetMove, ANearMoveOnlyRefreshesAFarOneReplans) {
    const MoveCase& c = GetParam();
    m_pAI->GetSector(1)->m_Centre.x = c.newCentreX;
    m_pAI->SetTargetSector(0);
    m_pAI->Retarget(); // the first target: sector 0
    AIWarParty* pGathering = Party(0, 2);
    pGathering->SetMission(2, 0, -1, -1, kAINoSector, kAINoSector, 0);
    AIWarParty* pPatrol = Party(1, 1);
    pPatrol->SetMission(11, 0, -1, -1, kAINoSector, kAINoSector, 0);
    pPatrol->SetLaunched(1);
    QueueRequest();
    ASSERT_EQ(m_pAI->GetEconomy()->GetQueueCount(0), 1);
    m_pAI->SetAllOut(c.allOut);
    m_pAI->SetTargetSector(1);
    m_pAI->Retarget();
    EXPECT_EQ(m_pAI->GetEconomy()->GetQueueCount(0), c.replans ? 0 : 1);
    EXPECT_EQ(pGathering->CountLiveMembers(), c.replans ? 0 : 2);
    EXPECT_EQ(pPatrol->GetTargetSector(), 1u) << "the patrol hears of it either way";
    if (!c.replans) {
        EXPECT_EQ(pGathering->GetTargetSector(), 1u) << "a gathering party takes it";
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, AIRetargetMove,
                         ::testing::Values(MoveCase{"ThirtyTwoApart", 25.0f + 32.0f, 0, false},
                                           MoveCase{"JustOverThirtyTwo", 25.0f + 32.5f, 0, true},
                                           MoveCase{"FarButAllOut", 75.0f, 1, false}),
                         [](const ::testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.name); });

// The enemy units in the new target sector against the free fighters and the members of launched
// parties without a mission: more than 3 lacking buys 1..3 units, each up to ten draws of a type
// of the clan's range (0..18) until the barracks trains it. An oracle replays the draws.
struct BuyCase {
    const char* name;
    int32_t enemies, freeFighters, unassigned, busy;
    bool homeTarget, gateOpen, buys;
};

class AIRetargetBuy : public AIRetarget, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(AIRetargetBuy, AFarMoveToTheTownBuysDefendersWhenOutnumbered) {
    const BuyCase& c = GetParam();
    HandDrawnSight sight; // nobody sees the barracks
    gAIPlayerProfileManager.Reset(); // no profile: the target choice draws nothing
    ASSERT_NE(gBuildingManager.CreateBuilding(92, 1, -1, kBuildingComplete), nullptr);
    if (c.gateOpen) Advance(kAIPurchaseGateTime);
    for (int i = 0; i < c.freeFighters; ++i) Create(1, 1, 12.0f + float(i), 12.0f);
    if (c.unassigned) Party(0, c.unassigned)->SetLaunched(1);
    if (c.busy) {
        AIWarParty* p = Party(1, c.busy, 30.0f, 30.0f);
        p->SetMission(2, 0, -1, -1, kAINoSector, kAINoSector, 1);
        p->SetLaunched(1);
    }
    if (c.homeTarget) {
        FirstTargetThenHome();
    } else {
        m_pAI->SetTargetSector(0);
        m_pAI->Retarget();
        m_pAI->SetTargetSector(1);
    }
    m_pAI->GetSector(m_pAI->GetTargetSector())->m_EnemyUnitCount = c.enemies;
    auto countSoldiers = [] {
        return gUnitManager.CountUnitsOfType(1, 1) + gUnitManager.CountUnitsOfType(1, 3) +
               gUnitManager.CountUnitsOfType(1, 7);
    };
    const int32_t unitsBefore = countSoldiers();
    K_Random oracle = gAIRand;
    std::vector<int32_t> expected;
    if (c.buys) {
        const int k = oracle.NextInRange(1, 3);
        for (int i = 0; i < k; ++i)
            for (int a = 0; a < 10; ++a) {
                const int32_t t = oracle.NextInRange(0, 18);
                if (c.gateOpen && (t == 1 || t == 3 || t == 7)) {
                    expected.push_back(t);
                    break;
                }
            }
    }
    if (c.buys && c.gateOpen) {
        ASSERT_FALSE(expected.empty()) << "the seeded stream buys at least one";
    }
    m_pAI->Retarget();
    EXPECT_EQ(gAIRand.GetDrawCount(), oracle.GetDrawCount());
    const std::vector<uint16_t>& fighters = m_pAI->GetFreeFighters();
    const size_t freeBefore = size_t(c.freeFighters);
    ASSERT_EQ(fighters.size(), freeBefore + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        Unit* u = GetUnitByHandle(fighters[freeBefore + i], 0);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->m_Type, expected[i]) << i;
        EXPECT_EQ(u->m_Player, 1);
    }
    EXPECT_EQ(countSoldiers() - unitsBefore, int32_t(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AIRetargetBuy,
    ::testing::Values(BuyCase{"EightAgainstNone", 8, 0, 0, 0, true, true, true},
                      BuyCase{"FourAgainstNone", 4, 0, 0, 0, true, true, true},
                      BuyCase{"ThreeAgainstNone", 3, 0, 0, 0, true, true, false},
                      BuyCase{"EightAgainstThreeFreeAndOneUnassigned", 8, 3, 1, 0, true, true, true},
                      BuyCase{"EightAgainstThreeFreeAndTwoUnassigned", 8, 3, 2, 0, true, true, false},
                      BuyCase{"MembersOnAMissionDoNotCount", 8, 0, 0, 6, true, true, true},
                      BuyCase{"TheTargetAwayFromTheTown", 8, 0, 0, 0, false, true, false},
                      BuyCase{"GateClosedDrawsButBuysNothing", 8, 0, 0, 0, true, false, true}),
    [](const ::testing::TestParamInfo<BuyCase>& i) { return std::string(i.param.name); });

// With the expansion, one draw covers the base range and then the expansion's as one list.
TEST_F(AIRetarget, ExpansionDrawsCoverBothRangesAsOneList) {
    HandDrawnSight sight;
    gAIPlayerProfileManager.Reset();
    gGameSetup.m_bExpansion = 1;
    Building* pBarracks = gBuildingManager.CreateBuilding(92, 1, -1, kBuildingComplete);
    ASSERT_NE(pBarracks, nullptr);
    Advance(kAIPurchaseGateTime);
    FirstTargetThenHome();
    m_pAI->GetSector(0)->m_EnemyUnitCount = 20;
    K_Random oracle = gAIRand;
    const int k = oracle.NextInRange(1, 3);
    std::vector<int32_t> drawn;
    for (int i = 0; i < k; ++i)
        for (int a = 0; a < 10; ++a) {
            const uint32_t r = oracle.NextBelow(19 + 4);
            const int32_t t = r < 19 ? int32_t(r) : 116 + int32_t(r - 19);
            drawn.push_back(t);
            if (t == 1 || t == 3 || t == 7) break;
        }
    m_pAI->Retarget();
    gGameSetup.m_bExpansion = 0;
    EXPECT_EQ(gAIRand.GetDrawCount(), oracle.GetDrawCount());
    for (int32_t t : drawn) EXPECT_TRUE((t >= 0 && t <= 18) || (t >= 116 && t <= 119)) << t;
}

} // namespace warparty_test
