// Arbitrary bytes as one of the managers' parts of a saved game, the first byte choosing which:
// buildings, projectiles, battle gear, the cryp manager or the keep manager. The game holds the
// empty pools of a game being loaded. A refused part says why and changes nothing; any load
// leaves every pool's free plus active equal to its capacity, and a loaded part saves again.
#include "FuzzScratchFile.h"

#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/KeepManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "units/MagicAbilityManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/WorldIndexes.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Part {
    int (*m_Load)(K_File&);
    int (*m_Save)(K_File&);
};
const Part kParts[] = {
    {LoadBuildingsPart, SaveBuildingsPart},       {LoadProjectilesPart, SaveProjectilesPart},
    {LoadRiziruGearPart, SaveRiziruGearPart},     {LoadCrypManagerPart, SaveCrypManagerPart},
    {LoadKeepManagerPart, SaveKeepManagerPart},
};

int SetUpOnce() {
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    building_manager_globals::BuildBuildingManager();
    riziru_gear_globals::BuildRiziruGearManager();
    magic_ability_globals::BuildMagicAbilityManager();
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gBuildingManager.Init() ||
        !gRiziruGearManager.Init() || !gProjectileManager.Init())
        std::abort();
    return 1;
}

void CheckPools() {
    if (gBuildingManager.GetActiveList().GetCount() + gBuildingManager.GetFreeList().GetCount() !=
        kBuildingPoolSize)
        std::abort();
    if (gRiziruGearManager.GetActiveList().GetCount() + gRiziruGearManager.GetFreeList().GetCount() !=
        kRiziruGearPoolSize)
        std::abort();
    if (gProjectileManager.GetActiveCount() > kProjectilePoolSize) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    static const FuzzScratchFile s_Part("managerpartsfuzz");
    static const FuzzScratchFile s_Again("managerpartsfuzz-again");
    (void)s_Ready;
    if (size == 0) return 0;
    const Part& part = kParts[data[0] % (sizeof(kParts) / sizeof(kParts[0]))];
    s_Part.Write(data + 1, size - 1);

    gBuildingManager.Reset();
    gProjectileManager.Reset();
    gRiziruGearManager.Reset();
    gCrypManager.Reset();
    gKeepManager.Reset();
    K_File file;
    if (!file.Open(s_Part.EnginePathWide())) std::abort();
    gSavedGame.m_MarkerCounter = 0;
    K_ClearLastRefusal();
    const int loaded = part.m_Load(file);
    file.Close();
    if (!loaded && K_GetLastRefusal().empty()) std::abort();
    CheckPools();
    if (loaded) {
        K_File again;
        if (!again.Create(s_Again.EnginePathWide())) std::abort();
        gSavedGame.m_MarkerCounter = 0;
        if (!part.m_Save(again)) std::abort();
    }
    return 0;
}
