// The demo skirmish as the frame runs it, as a test fixture: the game folder built by the demo
// build script, its models served to the units and buildings, the Skirmish set-up started through
// StartGame and the turns run by the frame's passes on the null back end. Tests of presentation
// and of the frame around a running game derive from it or use it as it stands; what it shares
// with the simulation's headless fixture is in game/DemoSkirmish.h.
#pragma once

#include "game/DemoSkirmish.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIPlayerProfileManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frontend/OnlineLobby.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "units/GameModelFiles.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelSystem.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "savegame/SavedGame.h"
#include "support/DemoGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitOrder.h"
#include "world/LevelMap.h"
#include "world/ObjectManager.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace skirmish_test {

class Skirmish : public DemoSkirmish {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_Built);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(s_pGame->Path().c_str()), 0);
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        platform::WindowMessage message{};
        while (platform::PeekWindowMessage(m_pWindow, message)) {
        }
        gGameApp = GameApp();
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        LoadPlayerRules(gDatLoader, gPlayerManager); // as start-up does
        m_pArchive = K_ArchiveRegistry::Open(s_pGame->Engine("models/Models.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pArchive, nullptr);
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        ASSERT_EQ(m_Models.Init(&m_First, &m_Second, K_String("Models"), 0), 1);
        ASSERT_EQ(RegisterGameModels(gDatLoader, m_Models.GetModelDirectory(), &m_Archives).m_Failed, 0u);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        ASSERT_EQ(gBuildingManager.Init(), 1);
        ASSERT_EQ(gProjectileManager.Init(), 1);
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
        ASSERT_EQ(gMagicObjectManager.Init(), 1);
        ASSERT_EQ(gRiziruGearManager.Init(), 1); // after the units, as start-up does
        SetGameStartSeam(&m_Seam);
    }
    void TearDown() override {
        EndGame();
        SetGameStartSeam(nullptr);
        gRiziruGearManager.Shutdown();
        gMagicObjectManager.Shutdown();
        gMagicAbilityManager.Shutdown();
        gProjectileManager.Shutdown();
        gBuildingManager.Shutdown();
        gObjectManager.Shutdown();
        gUnitManager.Shutdown();
        gOrderManager.Shutdown();
        m_Models.Shutdown();
        m_Archives.Release();
        K_ArchiveRegistry::Release(m_pArchive);
        UnitModel::ClearDefinitions();
        BuildingModel::ClearDefinitions();
        gDatLoader.Clear();
        for (PlayerClanRules& rules : gPlayerManager.m_ClanRules) rules = PlayerClanRules();
        DestroyGameWindow();
        gGameApp = GameApp();
        // A game that ended went to the front end, whose entry built the lobby's set-up pages
        // over this test's screens: they go with it.
        OnlineLobby::Release();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    int StartGame() override { return ::StartGame(); }
    void RunPass(uint32_t ms) override {
        m_Clock.Advance(ms);
        gAppStateDispatcher.Run();
    }
    void EndGame() override { ::EndGame(); }
    // An ended game is left for the front end by the application.
    bool GameOver() override {
        return !gInGameMarker.IsSet() && gGameApp.GetState() == kAppStateFrontEnd && gTurns.GetEndTurn() != 0 &&
               gSyncChecksumRing.GetLastTurn() >= gTurns.GetEndTurn();
    }

    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    GameStartSeam m_Seam; // the game's own: a local session of our own
};

} // namespace skirmish_test
