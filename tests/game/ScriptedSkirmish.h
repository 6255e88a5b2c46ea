// The demo skirmish with the demo level's script running, for the tests of scripted games.
#pragma once

#include "SkirmishFixture.h"

#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "world/GameTimer.h"

// The demo skirmish (starting towns) with the demo level's script and a computer player. The
// script ends the game when player 1 has no units left. The script's Setup
// waits two seconds of game time before it makes its scout and registers its events.
class ScriptedSkirmish : public skirmish_test::Skirmish {
protected:
    // The script manager and its workers as the program's start-up makes them: the manager is the
    // workers' host (it tests their waits and events and frees the records).
    void SetUp() override {
        Skirmish::SetUp();
        gRiziruScriptManager.Init();
        gScriptThreadPool.Init();
        gRiziruScriptManager.SetGameTimeSource([] { return gGameTimer.GetGameTime(); });
    }
    void TearDown() override {
        EndGame();
        gRiziruScriptManager.Release();
        gScriptThreadPool.Shutdown();
        Skirmish::TearDown();
    }
    // computers 2: slot 2 plays as a second computer player of the other side's clan.
    void StartScripted(int computers = 1) {
        gAIPlayerProfileManager.Load();
        ASSERT_NO_FATAL_FAILURE(skirmish_test::ApplyDemoSetup(*s_pGame, "Skirmish"));
        gGameSetup.m_ScriptLibrary = u"Vovivu Intro";
        gGameSetup.m_LevelScriptFlag = 1;
        if (computers == 2) {
            gGameSetup.m_Slots[2] = gGameSetup.m_Slots[1];
            gGameSetup.m_Slots[2].m_Colour = 2;
        }
        ASSERT_EQ(StartGame(), 1);
        ASSERT_EQ(gRiziruScriptManager.GetScriptCount(), 1u) << gRiziruScriptManager.GetLastFault();
    }
    static RiziruScriptInterface* Script() { return gRiziruScriptManager.GetFirstScript(); }
    // The scout the script made (its first global), or null.
    static Unit* Scout() {
        RiziruScriptInterface* s = Script();
        return s ? GetUnitByHandle(s->PeekScriptGlobal(0), 0) : nullptr;
    }
};
