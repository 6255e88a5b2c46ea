// The demo level's script module, built against the SDK folder alone, run by the script manager
// on the small world: its Setup waits, then orders a scout; its timer and the victory condition
// reach it as events; every call goes through the exported interface.
#include "script/ScriptWorld.h"

#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "script/RiziruScriptManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using script_test_world::ScriptWorld;

class DemoScriptWorld : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        net_globals::BuildTurns();
        // The game's folder: the module under the name the level gives its script.
        std::ifstream in(KAIDOMAR_DEMO_SCRIPT, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        m_Game.WriteFile("Scripts/Vovivu Intro_F.so", bytes);
        m_Manager.Init();
        m_Manager.SetProgramFolder(m_Game.Path() + "/");
        m_Manager.SetGameTimeSource([] { return gGameTimer.GetGameTime(); });
    }
    void TearDown() override {
        m_Manager.Release();
        net_globals::DestroyTurns();
        ScriptWorld::TearDown();
    }
    void GameTurn() {
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        gUnitManager.UpdateAll(gGameTimer.GetGameTime());
        m_Manager.Update();
    }

    testing_support::TempDir m_Game;
    RiziruScriptManager m_Manager;
};

TEST_F(DemoScriptWorld, TheLevelFlowRunsThroughTheExportedInterface) {
    MakeUnit(1, 1, 90.0f, 90.0f); // player 1 still has a unit
    for (int p : {0, 1}) gPlayerManager.GetPlayer(p)->SetInGame(1);
    K_String name;
    name.SetNarrow("Vovivu Intro.dll");
    ASSERT_NE(m_Manager.LoadScript(name, nullptr, 1), 0u) << m_Manager.GetLastFault();
    RiziruScriptInterface* script = m_Manager.GetFirstScript();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(gUnitManager.GetPopulation(0), 0); // Setup plays its scene and waits first
    EXPECT_TRUE(gPlayerManager.GetPlayer(0)->IsAlly(1)); // everyone at peace during the scene

    // The scene's three waits each end at the next turn (nothing is drawn), then two seconds.
    for (int turn = 0; turn < 24 && !RiziruScriptCommands::ResolveUnit(script->GetScriptGlobal(0)); ++turn)
        GameTurn();
    EXPECT_FALSE(gPlayerManager.GetPlayer(0)->IsAlly(1)); // and back after it
    EXPECT_EQ(gRiziruScriptManager.GetCountdownState(), 1);
    gRiziruScriptManager.StopCountdown();
    const uint32_t scout = script->GetScriptGlobal(0);
    Unit* unit = RiziruScriptCommands::ResolveUnit(scout);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->m_Player, 0);
    EXPECT_EQ(unit->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_EQ(unit->m_Invulnerable, 1); // unharmed on its way
    EXPECT_EQ(script->GetEventCount(), 2u); // the timer and the victory condition

    for (int turn = 0; turn < 100; ++turn) GameTurn(); // the timer sends the scout on
    EXPECT_NE(gTurns.GetEndTurn(), gTurns.GetGameTurn() + 4);

    K_List<Unit*>::Node* cursor = nullptr;
    gUnitManager.FreeUnit(gUnitManager.GetFirstPlayerUnit(1, cursor));
    GameTurn();
    EXPECT_EQ(gTurns.GetEndTurn(), gTurns.GetGameTurn() + 4); // the script ended the game
}
