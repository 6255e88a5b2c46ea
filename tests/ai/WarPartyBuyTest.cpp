// A gathered war party short of at most two units has its owner buy them: once the computer
// players' purchase gate is open, at a training building no other player sees, walking the open
// requests from the last slot; the party then goes with those bought. Otherwise it recruits or
// waits as before.
#include "WarPartyTestWorld.h"

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/PlayerManager.h"
#include "buildings/GameSetup.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace warparty_test {

// Player 1 owns a finished hall (92) at (30, 30) that trains casters (20) and archers (21).
class WarPartyBuy : public WarPartyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyWorld::AddRows(rows);
        Data_Buildings b{};
        b.m_Id = 92;
        b.m_Model = 1;
        b.m_MaxHitPoints = 100;
        for (auto& t : b.m_Training) t = {-1, -1, 0, 10};
        b.m_Training[0] = {5, 21, 0, 10};
        b.m_Training[1] = {5, 20, 0, 10};
        rows.m_Buildings.push_back(b);
    }
    void SetUp() override {
        WarPartyWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(manager_test_world::StartBuildingManager());
        m_pHall = gBuildingManager.CreateBuilding(92, 1, -1, kBuildingComplete);
        ASSERT_NE(m_pHall, nullptr);
        m_pHall->SetPosition(30.0f, 30.0f, 0.0f);
        m_SavedGameType = gGameSetup.m_GameType;
    }
    void TearDown() override {
        gGameSetup.m_GameType = m_SavedGameType;
        gAIManager.Reset();
        manager_test_world::StopBuildingManager();
        WarPartyWorld::TearDown();
    }
    // Player 1's units.
    std::vector<Unit*> UnitsOf1() const {
        K_List<Unit*>::Node* cursor = nullptr;
        std::vector<Unit*> all;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(1, cursor); u; u = gUnitManager.GetNextPlayerUnit(1, cursor))
            all.push_back(u);
        return all;
    }
    Building* m_pHall = nullptr;
    uint32_t m_SavedGameType = 0;
};

// Rows of (purchase gate open, game type, open requests after two archers already in, the hall
// seen by player 2) -> launched, live members, the types bought, each after the gather time of
// 150 s. The gate opens 45 minutes after the computer players start; the purchase interval lets
// one unit through per update, so a second missing unit stays missing.
TEST_F(WarPartyBuy, AtMostTwoMissingAreBoughtFromTheLastSlotAndThePartyGoes) {
    struct Case {
        const char* name;
        bool gateOpen;
        uint32_t gameType;
        std::vector<int32_t> requests; // kinds after the members' slots
        bool seen;
        int launched, members;
        std::vector<int32_t> bought;
    } cases[] = {
        {"the gate is still closed", false, 0, {121, 120}, false, 0, 2, {}},
        {"the last slot's caster first", true, 0, {121, 120}, false, 1, 3, {20}},
        {"the last slot's archer first", true, 0, {120, 121}, false, 1, 3, {21}},
        {"one missing", true, 0, {120}, false, 1, 3, {20}},
        {"three missing recruit instead", true, 0, {121, 121, 120}, false, 0, 2, {}},
        {"game type 3 never buys", true, 3, {121, 120}, false, 0, 2, {}},
        {"a hall the enemy sees sells nothing", true, 0, {121, 120}, true, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandDrawnSight sight; // the fog on: nobody sees the hall unless told
        if (c.seen) sight.See(2, 20.0f, 20.0f, 40.0f, 40.0f);
        gGameSetup.m_GameType = c.gameType;
        gAIManager.Start();
        if (c.gateOpen) Advance(2700000);
        AIWarParty* p = m_pAI->GetWarParty(0);
        p->SetUp(1, m_pAI.get(), 0);
        p->SetMission(2, 0, -1, -1, 0xFFFF, 0xFFFF, 1);
        std::vector<Unit*> before;
        for (int i = 0; i < 2; ++i) {
            before.push_back(Create(21, 1, 5.0f + float(i), 5.0f));
            p->AddMember(before.back(), 2);
        }
        for (int32_t kind : c.requests) p->AddRecruit(kind, 2, 0);
        Advance(150000);
        p->Step(0);
        EXPECT_EQ(p->IsLaunched(), c.launched);
        EXPECT_EQ(p->CountLiveMembers(), c.members);
        std::vector<int32_t> bought;
        for (Unit* u : UnitsOf1())
            if (u != before[0] && u != before[1]) {
                bought.push_back(u->m_Type);
                EXPECT_EQ(u->m_WarParty, 0) << "a unit bought joins the party";
            }
        EXPECT_EQ(bought, c.bought);
        p->SetLaunched(0);
        p->Disband();
        for (Unit* u : UnitsOf1()) gUnitManager.FreeUnit(u);
    }
}

} // namespace warparty_test
