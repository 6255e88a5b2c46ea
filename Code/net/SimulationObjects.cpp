/*
 * Builds the simulation's process-wide objects and tears them down by walking one ordered table,
 * kSteps. A single counter, s_Built, records how far the walk has come: BuildThrough moves it up
 * and DestroyFrom moves it down, so destruction mirrors construction even when either is done in
 * stages. The public functions turn a name into a table index and hand over to these two. Wiring
 * between subsystems is a row like the objects, which ties it to the lifetime of the rows before
 * it. A new object therefore needs a row in the right place and no other bookkeeping.
 */
#include "net/SimulationObjects.h"

#include "net/CommandSeams.h"
#include "net/LocalTurns.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "savegame/SimulationSavedGame.h"
#include "units/AbilityWiring.h"
#include "units/HorseWiring.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/ProjectileWiring.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/SimulationSeams.h"
#include "units/UnitManager.h"
#include "buildings/BuildingManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"

#include <cstring>

namespace simulation_objects_internal {

// The driver answers the running game's questions through the simulation's turn frame until a
// program that shows the game puts its own in.
void BuildTurns() {
    net_globals::BuildTurns();
    // gTurns has to be built by the line above before a frame can be put into it.
    gTurns.SetFrame(&GetSimulationTurnFrame());
}

// The commands' executors act on the running game.
void BuildNetCommands() {
    net_globals::BuildNetCommands();
    InstallGameCommands();
}

// The seams through which one simulation subsystem reaches another, answered by the subsystems
// themselves, and the saved game's answers; put in once the driver is built (the turn's updates
// are its) and taken out before it goes.
void InstallSimulationWiring() {
    InstallHorseWiring();
    InstallAbilityWiring();
    InstallProjectileWiring();
    InstallSimulationSeams();
    InstallSimulationSavedGame();
}
// Mirrors InstallSimulationWiring line by line in reverse, so a new Install call needs its Remove
// call at the mirrored place here.
void RemoveSimulationWiring() {
    RemoveSimulationSavedGame();
    RemoveSimulationSeams();
    RemoveProjectileWiring();
    RemoveAbilityWiring();
    RemoveHorseWiring();
}

// The table holds plain functions without arguments, so the stream's index is compiled in:
// BuildLoggedRand<3> calls game_globals::BuildLoggedRand(3).
template <int i> void BuildLoggedRand() {
    game_globals::BuildLoggedRand(i);
}
template <int i> void DestroyLoggedRand() {
    game_globals::DestroyLoggedRand(i);
}

// One row of the order. The name is both what the trace reports and the key Find looks up, so each
// row needs a name of its own.
struct SimulationObjectStep {
    const char* m_pName;
    void (*m_pBuild)(); // null: waits for its subsystem
    void (*m_pDestroy)();
    int m_Traced; // 0: wiring, not an object
};

// A row with no functions: both walks pass over it without a trace, yet it keeps its index and its
// name can still mark a stopping point.
#define SIMULATION_PENDING(name)                                                                   \
    { name, nullptr, nullptr, 1 }
#define SIMULATION_LOGGED_RAND(name, i)                                                            \
    { name, BuildLoggedRand<i>, DestroyLoggedRand<i>, 1 }

// The designed order. Entries without a build function belong to subsystems whose objects are
// not built here yet; each gets its object here, in its place, when its subsystem arrives. The
// object-id ranges, first in the order because they are computed at construction, are
// compile-time constants (world/WorldObject.h).
const SimulationObjectStep kSteps[] = {
    {"InGameMarker", game_globals::BuildInGameMarker, game_globals::DestroyInGameMarker, 1},
    SIMULATION_PENDING("AIPlayerProfileManager"),
    {"DatLoader", game_globals::BuildDatLoader, game_globals::DestroyDatLoader, 1},
    {"general random stream", game_globals::BuildRand, game_globals::DestroyRand, 1},
    {"real-time clock", game_globals::BuildRealTimeClock, game_globals::DestroyRealTimeClock, 1},
    {"GameTimer", game_globals::BuildGameTimer, game_globals::DestroyGameTimer, 1},
    {"Turns", BuildTurns, net_globals::DestroyTurns, 1},
    {"simulation wiring", InstallSimulationWiring, RemoveSimulationWiring, 0},
    SIMULATION_PENDING("PlayerManager"),
    {"SelectionManager", selection_manager_globals::BuildSelectionManager,
     selection_manager_globals::DestroySelectionManager, 1},
    {"game command buffer", BuildNetCommands, net_globals::DestroyNetCommands, 1},
    {"SightCircleTable", fow_globals::BuildSightCircleTable, fow_globals::DestroySightCircleTable, 1},
    {"FOW", fow_globals::BuildFOW, fow_globals::DestroyFOW, 1},
    {"ObjectGridTree", world_index_globals::BuildObjectGridTree, world_index_globals::DestroyObjectGridTree, 1},
    {"SweepIndex x7", world_index_globals::BuildSweepIndexes, world_index_globals::DestroySweepIndexes, 1},
    {"StaticSweepIndex", world_index_globals::BuildStaticSweepIndex,
     world_index_globals::DestroyStaticSweepIndex, 1},
    SIMULATION_PENDING("RiziruScriptManager"),
    SIMULATION_PENDING("ScriptThreadPool"),
    SIMULATION_PENDING("GameSetup"),
    {"OrderManager", order_manager::BuildOrderManager, order_manager::DestroyOrderManager, 1},
    SIMULATION_PENDING("PeasantManager"),
    SIMULATION_PENDING("KeepManager"),
    SIMULATION_PENDING("CrypManager"),
    SIMULATION_PENDING("SerpentManager"),
    SIMULATION_PENDING("DockingManager"),
    SIMULATION_PENDING("Weather"),
    SIMULATION_PENDING("LevelMap"),
    SIMULATION_PENDING("AIManager"),
    {"SyncChecksumRing", net_globals::BuildSyncChecksumRing, net_globals::DestroySyncChecksumRing, 1},
    {"RiziruGearManager", riziru_gear_globals::BuildRiziruGearManager,
     riziru_gear_globals::DestroyRiziruGearManager, 1},
    {"MagicAbilityManager", magic_ability_globals::BuildMagicAbilityManager,
     magic_ability_globals::DestroyMagicAbilityManager, 1},
    SIMULATION_PENDING("MapSpawner"),
    SIMULATION_PENDING("PathingGroupManager"),
    {"UnitManager", unit_manager_globals::BuildUnitManager, unit_manager_globals::DestroyUnitManager, 1},
    {"BuildingManager", building_manager_globals::BuildBuildingManager,
     building_manager_globals::DestroyBuildingManager, 1},
    {"ObjectManager", object_manager_globals::BuildObjectManager, object_manager_globals::DestroyObjectManager, 1},
    {"MagicObjectManager", magic_object_globals::BuildMagicObjectManager,
     magic_object_globals::DestroyMagicObjectManager, 1},
    SIMULATION_PENDING("ProjectileManager"),
    {"StaticObjectManager", static_object_globals::BuildStaticObjectManager,
     static_object_globals::DestroyStaticObjectManager, 1},
    SIMULATION_LOGGED_RAND("gInitRand", 0),
    SIMULATION_LOGGED_RAND("gAIRand", 1),
    SIMULATION_LOGGED_RAND("gBuildingRand", 2),
    SIMULATION_LOGGED_RAND("gMiscRand", 3),
    SIMULATION_LOGGED_RAND("gHorseRand", 4),
    SIMULATION_LOGGED_RAND("gObjectRand", 5),
    SIMULATION_LOGGED_RAND("gProjectileRand", 6),
    SIMULATION_LOGGED_RAND("gUnitRand", 7),
    SIMULATION_LOGGED_RAND("gWeatherRand", 8),
    SIMULATION_LOGGED_RAND("gMagicRand", 9),
    SIMULATION_LOGGED_RAND("model stream", 10),
    SIMULATION_LOGGED_RAND("model display stream", 11),
};

#undef SIMULATION_PENDING
#undef SIMULATION_LOGGED_RAND

// Taken from the table itself, so adding a row changes the bounds of the walks and of the name
// lookup with it.
constexpr int kStepCount = int(sizeof(kSteps) / sizeof(kSteps[0]));

// Also the index of the next step to build, with skipped rows counted. At 3, the rows
// InGameMarker, AIPlayerProfileManager and DatLoader are behind it and the general random stream
// comes next.
int s_Built = 0; // the steps built, a prefix of the order

// Exact, case-sensitive match; a null or unknown name gives -1, which the callers turn into a 0
// result.
int Find(const char* pName) {
    for (int i = 0; i < kStepCount; ++i)
        if (pName && std::strcmp(kSteps[i].m_pName, pName) == 0) return i;
    return -1;
}

// Continues from where the last call stopped. After a call through DatLoader (index 2) the counter
// is 3, and a call through GameTimer (index 5) builds rows 3, 4 and 5. A `last` below the counter
// builds nothing, so no object is built twice.
void BuildThrough(int last, SimulationObjectTrace trace, void* pUser) {
    for (; s_Built <= last; ++s_Built) {
        const SimulationObjectStep& step = kSteps[s_Built];
        // The loop's increment still runs here, so an empty row counts as passed.
        if (!step.m_pBuild) continue;
        step.m_pBuild();
        if (trace && step.m_Traced) trace(step.m_pName, pUser);
    }
}

// `first` itself is destroyed too: with the counter at 6 and `first` at 4, rows 5 and 4 go and the
// counter stays at 4, ready to build row 4 again. Nothing happens when the counter has not passed
// `first`.
void DestroyFrom(int first, SimulationObjectTrace trace, void* pUser) {
    while (s_Built > first) {
        const SimulationObjectStep& step = kSteps[--s_Built];
        if (!step.m_pDestroy) continue;
        step.m_pDestroy();
        // The object is already gone here; the name is a literal in the table and outlives it.
        if (trace && step.m_Traced) trace(step.m_pName, pUser);
    }
}

} // namespace simulation_objects_internal

using namespace simulation_objects_internal;

void ConstructSimulationObjects(SimulationObjectTrace trace, void* pUser) {
    BuildThrough(kStepCount - 1, trace, pUser);
}

void DestroySimulationObjects(SimulationObjectTrace trace, void* pUser) {
    DestroyFrom(0, trace, pUser);
}

// Compares against every row, empty ones included, so a staged build counts as complete only after
// the walk has passed the last row.
int AreSimulationObjectsConstructed() {
    return s_Built == kStepCount;
}

// The result tells only whether the name exists: 1 also comes back when everything up to it was
// built before.
int ConstructSimulationObjectsThrough(const char* pName, SimulationObjectTrace trace, void* pUser) {
    const int last = Find(pName);
    if (last < 0) return 0;
    BuildThrough(last, trace, pUser);
    return 1;
}

// As above, 1 means the name is known, even when that step was not built and nothing was
// destroyed.
int DestroySimulationObjectsFrom(const char* pName, SimulationObjectTrace trace, void* pUser) {
    const int first = Find(pName);
    if (first < 0) return 0;
    DestroyFrom(first, trace, pUser);
    return 1;
}

// Covers every row, the wiring and the empty ones included, so a name from here need not have been
// traced. A negative index gives null as well.
const char* GetSimulationObjectName(int index) {
    return index >= 0 && index < kStepCount ? kSteps[index].m_pName : nullptr;
}
