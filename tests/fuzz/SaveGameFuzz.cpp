// Arbitrary bytes as a saved game: LoadSavedGame's walk over the head, the header and every part,
// then the load steps in file order. A refused file says why and leaves the running set-up, the local
// player and the campaign state as they were, with no file left open; an accepted one reads
// through the parts this build holds of its own (the game clock, the fog, the camera, the
// weather, the units, the object images, the peasant manager, the players, the serpent charge
// manager, the computer-player profiles and players, the game speed and the yin-yang switch),
// the others read as holding nothing. The game data is empty, so a unit record stops at its
// type; an empty units part loads.
#include "buildings/GameSetup.h"
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/SerpentManager.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "platform/UserData.h"
#include "savegame/SavedGame.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/WorldIndexes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Nothing(K_File&) {
    return 1;
}

struct Scratch {
    std::string m_Folder;
    std::string m_File;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        m_Folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/savegamefuzz-XXXXXX";
        if (!mkdtemp(m_Folder.data())) std::abort();
        if (mkdir((m_Folder + "/Saved Games").c_str(), 0700) != 0) std::abort();
        m_File = m_Folder + "/Saved Games/Fuzz.km1";
    }
    ~Scratch() {
        std::remove(m_File.c_str());
        rmdir((m_Folder + "/Saved Games").c_str());
        rmdir(m_Folder.c_str());
    }
};

const Scratch& SetUpOnce() {
    static const Scratch s_Scratch;
    static const int s_Done = [] {
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        fow_globals::BuildSightCircleTable();
        fow_globals::BuildFOW();
        game_globals::BuildDatLoader();
        world_index_globals::BuildObjectGridTree();
        world_index_globals::BuildSweepIndexes();
        order_manager::BuildOrderManager();
        unit_manager_globals::BuildUnitManager();
        if (!gOrderManager.Init() || !gUnitManager.Init()) std::abort();
        gPeasantManager.Init();
        gSerpentManager.Reset();
        platform::SetUserDataFolder(s_Scratch.m_Folder);
        const int own[] = {
            kStepFOW,       kStepGameTimer, kStepGameCamera, kStepWeather,
            kStepParticles, kStepGameSpeed, kStepGlobals,    kStepAIPlayerProfileManager,
            kStepPlayers,   kStepUnits,     kStepPeasantManager, kStepSerpentManager,
            kStepAI,        kStepVisualObjects};
        for (int step = 1; step <= kSavedGameStepCount; ++step) {
            bool keep = false;
            for (int s : own) keep = keep || s == step;
            if (!keep) SetSavedGamePart(step, Nothing, Nothing, Nothing);
        }
        return 1;
    }();
    (void)s_Done;
    return s_Scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scratch& scratch = SetUpOnce();
    FILE* file = std::fopen(scratch.m_File.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    gGameSetup.Reset();
    gGameSetup.m_GameName = u"running";
    gPlayerManager.SetLocalPlayerId(7);
    K_ClearLastRefusal();
    if (!LoadSavedGame(K_String(u"Fuzz"))) {
        if (K_GetLastRefusal().empty()) std::abort();
        if (gGameSetup.m_GameName != K_String(u"running") ||
            !gGameSetup.m_SavedGameName.IsEmpty() || gPlayerManager.GetLocalPlayerId() != 7 ||
            gSavedGame.m_File.IsOpen() || gGameSetup.m_bExpansion || gSavedGame.m_Walking)
            std::abort();
        return 0;
    }
    if (gPlayerManager.GetLocalPlayerId() < 0 || gPlayerManager.GetLocalPlayerId() > 9)
        std::abort();
    for (int step = 1; step <= kSavedGameStepCount; ++step) {
        K_ClearLastRefusal();
        if (!RunSavedGameLoadStep(step)) break;
    }
    if (gGameSetup.m_GameSpeed >= kGameSetupSpeedCount) std::abort();
    // A units part loads only whole: the pool is full of free slots or holds what it read.
    if (gUnitManager.GetActiveList().GetCount() + gUnitManager.GetFreeList().GetCount() !=
        kUnitPoolSize)
        std::abort();
    gUnitManager.Reset();
    CloseSavedGame();
    return 0;
}
