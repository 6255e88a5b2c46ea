// The demo game folder brought up headless as the game's start-up does it: the game data, the
// models' data and the simulation's objects and managers, and a game clock its owner moves on
// itself. Nothing that draws, sounds, reads input or opens a window is needed: its games are
// started, played and ended by the simulation alone (StartSimulationGame, RunSimulationTurns,
// EndSimulationGame) with its headless hooks, whose session is the simulation's local turns.
// Shared by the benchmarks that play the demo level and the simulation's tests of the started game.
#pragma once

#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "net/SimulationGame.h"
#include "net/SimulationManagers.h"
#include "net/SimulationObjects.h"
#include "platform/Clock.h"
#include "units/GameModelFiles.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testing_support {

class HeadlessDemoGame {
public:
    // Brings the game up in the folder `game` (entered, and left so only by the owner); 0 with a
    // message on stderr naming `name`.
    int Start(const char* name, const char* game) {
        m_Name = name;
        if (chdir(game) != 0) return Fail("the game folder cannot be entered (build it with scripts/build-demo.sh)");
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructSimulationObjects();
        m_Constructed = 1;
        if (gDatLoader.Load(K_String("Kaidomar.Dat")) != 1) return Fail("Kaidomar.Dat does not load");
        LoadPlayerRules(gDatLoader, gPlayerManager);
        m_pArchive = K_ArchiveRegistry::Open(u"models\\Models.V2E", 1, 0);
        if (!m_pArchive) return Fail("the models archive does not open");
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        if (RegisterGameModels(gDatLoader, K_String("Models"), &m_Archives).m_Failed) return Fail("a game model does not load");
        if (!StartSimulationManagers()) return Fail("a manager does not start");
        return 1;
    }
    // The set-up record `header` (read from a file named `name`) in gGameSetup, ready to be
    // changed before Begin.
    static int ApplySetup(const GameSetupHeader& header, const K_String& name) {
        gGameSetup.Reset();
        return ApplyGameSetupHeader(header, 14, name, gGameSetup) == 1;
    }
    // The game in gGameSetup started by the simulation; 0 when it did not start.
    int Begin() { return StartSimulationGame(m_Hooks); }
    // The turns due after the clock moved on `ms`.
    void Pass(uint32_t ms) {
        m_Clock.Advance(ms);
        RunSimulationTurns(uint32_t(gRealTimeClock.GetTime()));
    }
    void End() { EndSimulationGame(m_Hooks); }
    // Everything Start brought up let go, the data's rules too, so that a next Start in the same
    // process begins as a fresh program.
    void Stop() {
        if (!m_Constructed) return;
        StopSimulationManagers();
        m_Archives.Release();
        if (m_pArchive) K_ArchiveRegistry::Release(m_pArchive);
        m_pArchive = nullptr;
        UnitModel::ClearDefinitions();
        BuildingModel::ClearDefinitions();
        gDatLoader.Clear();
        for (PlayerClanRules& rules : gPlayerManager.m_ClanRules) rules = PlayerClanRules();
        DestroySimulationObjects();
        m_Constructed = 0;
        platform::SetClockSource(m_pPreviousClock);
    }
    void SetName(const char* name) { m_Name = name; }
    int Fail(const char* what) {
        std::fprintf(stderr, "%s: %s\n", m_Name, what);
        return 0;
    }

    // The set-up record the data tool `kdata` builds from the readable source `source`, read
    // into `header` through a temporary file.
    int ReadSetupRecord(const char* kdata, const char* source, GameSetupHeader& header) {
        char path[] = "/tmp/HeadlessDemoGame-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return Fail("no temporary file");
        close(fd);
        const std::string build =
            std::string("'") + kdata + "' record build gamesetup '" + source + "' '" + path + "' > /dev/null";
        const int built = std::system(build.c_str()) == 0;
        K_File file;
        const std::string native(path);
        const std::u16string enginePath(native.begin(), native.end()); // a plain ASCII name
        const int read = built && file.Open(enginePath.c_str()) == 1 && ReadGameSetupHeader(file, 14, header) == 1;
        file.Close();
        unlink(path);
        return read ? 1 : Fail("the set-up record was not built or does not read");
    }

    platform::ManualClock m_Clock;
    SimulationGameHooks m_Hooks; // a headless game's

private:
    const char* m_Name = "";
    int m_Constructed = 0;
    platform::ClockSource* m_pPreviousClock = nullptr;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
};

} // namespace testing_support
