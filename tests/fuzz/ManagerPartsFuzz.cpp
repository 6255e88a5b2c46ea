// Arbitrary bytes as one of the managers' parts of a saved game, the first byte choosing which:
// buildings, projectiles, battle gear, the cryp manager, the keep manager, the world objects,
// the ability objects or the magic objects. The game holds the empty pools of a game being loaded
// and one row each of an object type (10), an ability (50) and a magic object type (0). A refused part says why and changes nothing; any load
// leaves every pool's free plus active equal to its capacity, and a loaded part saves again.
#include "FuzzScratchFile.h"

#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/KeepManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileManager.h"
#include "units/RiziruGear.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/ObjectManager.h"
#include "world/ObjectGridTree.h"
#include "world/WorldIndexes.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// One part's load and save, kept together so that what a load accepts can be saved by its
// counterpart. Both return zero on failure.
struct Part {
    int (*m_Load)(K_File&);
    int (*m_Save)(K_File&);
};
// The position in this table is the selector: the first byte is taken modulo the 8 entries, so
// byte 10 picks entry 2, the battle gear. Reordering or adding entries changes which part an
// existing input reaches.
const Part kParts[] = {
    {LoadBuildingsPart, SaveBuildingsPart},       {LoadProjectilesPart, SaveProjectilesPart},
    {LoadRiziruGearPart, SaveRiziruGearPart},     {LoadCrypManagerPart, SaveCrypManagerPart},
    {LoadKeepManagerPart, SaveKeepManagerPart},   {LoadObjectsPart, SaveObjectsPart},
    {LoadMagicAbilitiesPart, SaveMagicAbilitiesPart}, {LoadMagicObjectsPart, SaveMagicObjectsPart},
};

// Builds a data file with a single row in each of three tables and loads it into gDatLoader, which
// must already be built. Ids in the input that match these rows can get past a type lookup.
void LoadRows() {
    static const FuzzScratchFile s_Data("managerpartsfuzz-data");
    Data_Abilities ability{};
    ability.m_Id = 50;
    ability.m_Effect = ability.m_TargetEffect = ability.m_GroupOff = -1;
    // The id is left at 0 by the value initialisation, which makes this the row for type 0.
    Data_MagicObjects magic{};
    magic.m_Model = magic.m_MainAbility = magic.m_SecondAbility = magic.m_Effect =
        magic.m_DeathAbility = -1;
    magic.m_SightRadius = 8;
    Data_Objects object{};
    object.m_Id = 10;
    object.m_Model = -1;
    object.m_MaxAmount = 100;
    DatWriter writer;
    DatAddEmptyTables(writer);
    std::vector<Data_Abilities> abilities{ability};
    std::vector<Data_MagicObjects> magics{magic};
    std::vector<Data_Objects> objects{object};
    writer.SetTableRows(kDat_Abilities, abilities);
    writer.SetTableRows(kDat_MagicObjects, magics);
    writer.SetTableRows(kDat_Objects, objects);
    const std::vector<uint8_t> bytes = writer.Build();
    s_Data.Write(bytes.data(), bytes.size());
    if (!gDatLoader.Load(s_Data.EnginePath())) std::abort();
}

// The order matters: globals are built, then LoadRows fills the tables, then the grid and sweep
// indexes are sized, and the managers' Init calls come last. Any failure aborts, since no input
// could be judged on a half-built world.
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
    magic_object_globals::BuildMagicObjectManager();
    object_manager_globals::BuildObjectManager();
    LoadRows();
    // Both indexes are sized to the full capacity of their pools, so a part that fills a pool
    // still has an entry for each object.
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3) ||
        !gSweepIndexes[kSweepObjects].Init(100.0f, 100.0f, 8.0f, kMaxObjects, kMaxObjects) ||
        !gSweepIndexes[kSweepMagicObjects].Init(100.0f, 100.0f, 8.0f, kMagicObjectPoolSize,
                                                kMagicObjectPoolSize))
        std::abort();
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gBuildingManager.Init() ||
        !gRiziruGearManager.Init() || !gProjectileManager.Init() || !gMagicObjectManager.Init() ||
        !gMagicAbilityManager.Init() || !gObjectManager.Init())
        std::abort();
    return 1;
}

// Adds active and free entries for each pool, so an object dropped from both lists or left in both
// by a load changes the sum. Projectiles are held to an upper bound on the active count instead.
void CheckPools() {
    if (gBuildingManager.GetActiveList().GetCount() + gBuildingManager.GetFreeList().GetCount() !=
        kBuildingPoolSize)
        std::abort();
    if (gRiziruGearManager.GetActiveList().GetCount() + gRiziruGearManager.GetFreeList().GetCount() !=
        kRiziruGearPoolSize)
        std::abort();
    if (gProjectileManager.GetActiveCount() > kProjectilePoolSize) std::abort();
    if (gObjectManager.GetObjectCount() + gObjectManager.m_FreeList.GetCount() != kMaxObjects)
        std::abort();
    if (gMagicAbilityManager.GetActiveList().GetCount() + gMagicAbilityManager.GetFreeCount() !=
        kMagicAbilityPoolSize)
        std::abort();
    if (gMagicObjectManager.GetActiveList().GetCount() + gMagicObjectManager.GetFreeList().GetCount() !=
        kMagicObjectPoolSize)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Ready = SetUpOnce();
    // Two files, so that saving the loaded part never overwrites the input it came from.
    static const FuzzScratchFile s_Part("managerpartsfuzz");
    static const FuzzScratchFile s_Again("managerpartsfuzz-again");
    (void)s_Ready;
    // The selector byte must exist, and size - 1 below would wrap round at zero. A size of 1 is
    // allowed and gives the loader an empty file.
    if (size == 0) return 0;
    const Part& part = kParts[data[0] % (sizeof(kParts) / sizeof(kParts[0]))];
    s_Part.Write(data + 1, size - 1);

    // The managers are globals that keep what the previous input loaded, so they are emptied
    // before the load and the result depends on this input alone.
    gBuildingManager.Reset();
    gProjectileManager.Reset();
    gRiziruGearManager.Reset();
    gCrypManager.Reset();
    gKeepManager.Reset();
    gMagicObjectManager.Reset();
    gMagicAbilityManager.Reset();
    gObjectManager.Reset();
    K_File file;
    if (!file.Open(s_Part.EnginePathWide())) std::abort();
    // The counter is shared by loading and saving, so it is set to 0 before each; otherwise the
    // count left by one run would carry into the next.
    gSavedGame.m_MarkerCounter = 0;
    // Cleared so that a refusal found after the load was reported by this load and not by an
    // earlier input.
    K_ClearLastRefusal();
    const int loaded = part.m_Load(file);
    file.Close();
    if (!loaded && K_GetLastRefusal().empty()) std::abort();
    // Comes before the test of the result, so the pools are checked after a refused part as well
    // as a loaded one.
    CheckPools();
    if (loaded) {
        K_File again;
        if (!again.Create(s_Again.EnginePathWide())) std::abort();
        gSavedGame.m_MarkerCounter = 0;
        // Only the success of the save is required; the bytes written are not compared with the
        // input.
        if (!part.m_Save(again)) std::abort();
    }
    return 0;
}
