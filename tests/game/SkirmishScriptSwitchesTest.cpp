// The scripts' unit and object switches in the started demo game: a level script (the test's own,
// scripts/SwitchesScript.cpp) gives a wild wolf to a tamer, turns the tamer's collision switch off
// and switches one of two boulders off in its Setup; the game then plays on with what it set.
#include "ScriptedSkirmish.h"

#include "buildings/BuildingSeams.h"
#include "net/CommandSeams.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "world/GameTimer.h"
#include "world/Object.h"

#include <cmath>
#include <filesystem>

namespace skirmish_test {

namespace {

enum Global : uint32_t { kTamer = 0, kGivenWolf, kStrayWolf, kRollingBoulder, kStillBoulder };

float Ground(const K_Vector3& a, const K_Vector3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

class SkirmishScriptSwitches : public ScriptedSkirmish {
protected:
    void TearDown() override {
        ScriptedSkirmish::TearDown();
        std::error_code error;
        std::filesystem::remove(m_Copy, error);
    }
    // The skirmish with the test's script as the level's script; its Setup has run.
    void StartWithScript() {
        m_Copy = s_pGame->Native("Scripts") + "/Switches Test_F.so";
        std::filesystem::copy_file(KAIDOMAR_SWITCHES_SCRIPT, m_Copy,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(ApplyDemoSetup(*s_pGame, "Skirmish"));
        gGameSetup.m_ScriptLibrary = u"Switches Test";
        gGameSetup.m_LevelScriptFlag = 1;
        ASSERT_EQ(StartGame(), 1);
        ASSERT_EQ(gRiziruScriptManager.GetScriptCount(), 1u) << gRiziruScriptManager.GetLastFault();
    }
    static uint32_t Global(uint32_t index) {
        return gRiziruScriptManager.GetFirstScript()->PeekScriptGlobal(index);
    }
    static Unit* FirstSoldiers(int player, Unit* pOthers[2]) {
        int n = 0;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p && n < 2;
             p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!p->IsDeadOrDying() && !p->IsPeasant() && p->m_Type != 54) pOthers[n++] = p;
        return n == 2 ? pOthers[0] : nullptr;
    }

    std::string m_Copy;
};

// The wolf the script gave is the tamer's: it changes to player 0, names the tamer as its leader
// and walks after it when the tamer is sent 20 units off; the other wolf stays wild. The tamer
// keeps the switch the script set (no rule of the game reads it) and walks like any unit.
TEST_F(SkirmishScriptSwitches, AGivenWolfFollowsItsTamerAcrossTheDemoLevel) {
    ASSERT_NO_FATAL_FAILURE(StartWithScript());
    Unit* pTamer = GetUnitByHandle(Global(kTamer), 0);
    Unit* pWolf = GetUnitByHandle(Global(kGivenWolf), 0);
    Unit* pStray = GetUnitByHandle(Global(kStrayWolf), 0);
    ASSERT_TRUE(pTamer && pWolf && pStray) << "the script made its units";
    EXPECT_EQ(pTamer->m_CollisionOff, 1);
    EXPECT_EQ(pWolf->m_Player, 0);
    EXPECT_EQ(pWolf->GetClaimer(), pTamer);
    EXPECT_EQ(pTamer->m_Followers.GetCount(), 1u);
    EXPECT_EQ(pStray->m_Player, 9);
    EXPECT_EQ(pStray->GetClaimer(), nullptr);

    const uint32_t tamer = pTamer->GetHandle(), wolf = pWolf->GetHandle();
    const K_Vector3 goal(pTamer->m_Position.x - 20.0f, pTamer->m_Position.y, 0.0f);
    ASSERT_TRUE(gBuildingSeams.m_pReach->CanReach(
        pTamer->GetPathingCategory(), pTamer->m_Position.x, pTamer->m_Position.y, goal.x, goal.y));
    gNetCommands.WriteClearUnitSelection();
    gNetCommands.WriteSelectUnit(tamer);
    gNetCommands.WriteMoveCommand(0, goal.x, goal.y);
    Play(300, {100});
    pTamer = GetUnitByHandle(tamer, 0);
    pWolf = GetUnitByHandle(wolf, 0);
    ASSERT_TRUE(pTamer && pWolf);
    EXPECT_LT(Ground(pTamer->m_Position, goal), 3.0f) << "the tamer walked to its goal";
    EXPECT_LT(Ground(pWolf->m_Position, pTamer->m_Position), 8.0f) << "the wolf came along";
    EXPECT_EQ(pWolf->GetClaimer(), pTamer);
    EXPECT_EQ(pTamer->m_CollisionOff, 1);
}

// Two soldiers of player 0 each told to push one of the script's boulders: the one the script
// left on rolls away, the one it switched off stays where it lies.
TEST_F(SkirmishScriptSwitches, ABoulderTheScriptSwitchedOffTakesNoPush) {
    ASSERT_NO_FATAL_FAILURE(StartWithScript());
    const uint32_t boulders[2] = {Global(kRollingBoulder), Global(kStillBoulder)};
    Unit* pSoldiers[2] = {};
    ASSERT_NE(FirstSoldiers(0, pSoldiers), nullptr);
    K_Vector3 rest[2];
    for (int i = 0; i < 2; ++i) {
        Object* pBoulder = GetObjectByHandle(boulders[i], 0);
        ASSERT_NE(pBoulder, nullptr) << "the script made its boulders";
        EXPECT_EQ(pBoulder->m_BoulderOff, i);
        rest[i] = pBoulder->m_Position;
        const K_Vector3& from = pSoldiers[i]->m_Position;
        ASSERT_TRUE(gBuildingSeams.m_pReach->CanReach(pSoldiers[i]->GetPathingCategory(), from.x,
                                                      from.y, rest[i].x, rest[i].y));
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(pSoldiers[i]->GetHandle());
        gNetCommands.WriteObjectTargetCommand(0, pBoulder, 0);
    }
    Play(400, {100});
    const Object* pRolled = GetObjectByHandle(boulders[0], 0);
    const Object* pStill = GetObjectByHandle(boulders[1], 0);
    ASSERT_TRUE(pRolled && pStill);
    EXPECT_GT(Ground(pRolled->m_Position, rest[0]), 0.5f) << "the boulder left on never rolled";
    EXPECT_EQ(pStill->m_Position.x, rest[1].x);
    EXPECT_EQ(pStill->m_Position.y, rest[1].y);
    EXPECT_TRUE(pStill->m_AtRest);
    EXPECT_EQ(pStill->m_BoulderOff, 1);
}

} // namespace skirmish_test
