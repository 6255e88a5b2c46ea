// The demo game folder brought up for a benchmark as the game's start-up does it: the data tool's
// set-up record of the demo skirmish, the game data, the models and the simulation's managers on
// the null back end with no sound, and a game clock the benchmark moves on itself. Its games are
// started, played and ended by the simulation alone (StartSimulationGame, RunSimulationTurns,
// EndSimulationGame) with no presentation: the hooks take only the local session and tell the
// turn driver that a game runs. Shared by the benchmarks that play the demo level headless.
#pragma once

#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameStart.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "units/GameModelFiles.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "models/ModelSystem.h"
#include "net/SimulationGame.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/ObjectManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace demo_game_bench {

// A single-player game's own session, with us as its host and only player.
class HeadlessHooks : public SimulationGameHooks {
public:
    int StartLocalSession() override { return gGameSession.Start(0) && gGameSession.Host(); }
    int32_t GetLocalPlayerIndex() override { return gGameSession.GetLocalPlayerIndex(); }
    void LeaveSession() override { gGameSession.Leave(); }
    int Run(GameStep step) override {
        if (step == GameStep::CloseSession) gGameSession.Close();
        return SimulationGameHooks::Run(step);
    }
    void EnterGameRunning() override { gGameApp.SetState(kAppStateGameRunning); }
};

class DemoGame {
public:
    // Brings the game up in `game` (default: build/ci/demo-game); 0 with a message on stderr.
    int Start(const char* name, const char* game) {
        m_Name = name;
        if (!ReadSetup()) return 0;
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (chdir(game ? game : KAIDOMAR_DEMO_GAME_DIR) != 0)
            return Fail("the game folder cannot be entered (build it with scripts/build-demo.sh)");
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        PlatformWindow* pWindow = CreateGameWindow(nullptr);
        if (!pWindow) return Fail("no window");
        platform::WindowMessage message{};
        while (platform::PeekWindowMessage(pWindow, message)) {
        }
        gGameApp = GameApp();
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(pWindow, activate);
        if (gDatLoader.Load(K_String("Kaidomar.Dat")) != 1) return Fail("Kaidomar.Dat does not load");
        LoadPlayerRules(gDatLoader, gPlayerManager);
        m_pArchive = K_ArchiveRegistry::Open(u"models\\Models.V2E", 1, 0);
        if (!m_pArchive) return Fail("the models archive does not open");
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        if (m_Models.Init(&m_First, &m_Second, K_String("Models"), 0) != 1) return Fail("no model system");
        if (RegisterGameModels(gDatLoader, m_Models.GetModelDirectory(), &m_Archives).m_Failed) return Fail("a game model does not load");
        if (!gOrderManager.Init() || !gUnitManager.Init() || !gObjectManager.Init() || !gBuildingManager.Init() ||
            !gProjectileManager.Init() || !gMagicAbilityManager.Init() || !gMagicObjectManager.Init())
            return Fail("a manager does not start");
        return 1;
    }
    // The skirmish's set-up record in gGameSetup, ready to be changed before Begin.
    int ApplySetup() {
        gGameSetup.Reset();
        return ApplyGameSetupHeader(m_Header, 14, K_String("Skirmish"), gGameSetup) == 1;
    }
    // The game in gGameSetup started by the simulation; 0 when it did not start.
    int Begin() { return StartSimulationGame(m_Hooks); }
    // The turns due after the clock moved on `ms`.
    void Pass(uint32_t ms) {
        m_Clock.Advance(ms);
        RunSimulationTurns(uint32_t(gRealTimeClock.GetTime()));
    }
    void End() {
        EndSimulationGame(m_Hooks);
        gGameApp.SetState(kAppStateFrontEnd);
    }
    void Stop() {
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
        DestroyGameWindow();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
    }
    int Fail(const char* what) {
        std::fprintf(stderr, "%s: %s\n", m_Name, what);
        return 0;
    }

    platform::ManualClock m_Clock;

private:
    // The set-up record, written by the data tool from the demo's source.
    int ReadSetup() {
        char path[] = "/tmp/DemoGameBench-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return Fail("no temporary file");
        close(fd);
        const std::string build = std::string("'") + KDATA_PATH + "' record build gamesetup '" +
                                  KAIDOMAR_DEMO_SETUP + "' '" + path + "' > /dev/null";
        const int built = std::system(build.c_str()) == 0;
        K_File file;
        const std::string native(path);
        const std::u16string enginePath(native.begin(), native.end()); // a plain ASCII name
        const int read = built && file.Open(enginePath.c_str()) == 1 && ReadGameSetupHeader(file, 14, m_Header) == 1;
        file.Close();
        unlink(path);
        return read ? 1 : Fail("the set-up record was not built or does not read");
    }

    const char* m_Name = "";
    GameSetupHeader m_Header;
    platform::ClockSource* m_pPreviousClock = nullptr;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    HeadlessHooks m_Hooks;
};

} // namespace demo_game_bench
