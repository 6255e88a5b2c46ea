#include "frame/GlobalObjects.h"
#include "frame/GameStart.h"

#include "buildings/BuildingManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/GameWiring.h"
#include "frame/Startup.h"
#include "frame/VideoSettings.h"
#include "frontend/MatchmakingReporter.h"
#include "interface/Cursors.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/Overmap.h"
#include "interface/InterfaceMouse.h"
#include "interface/KeyMap.h"
#include "k_standard/K_String.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/CommandSeams.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/LightningManager.h"
#include "render/EffectManager.h"
#include "render/MaterialManager.h"
#include "render/StatusMeters.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/SimulationSeams.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/ObjectManager.h"
#include "world/GlobalSlot.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"

namespace {

GlobalSlot<GameApp> sGameApp;
GlobalSlot<AppStateDispatcher> sAppStateDispatcher;
GlobalSlot<VideoSettings> sVideoSettings;
GlobalSlot<GameOptions> sGameOptions;
GlobalSlot<K_String> sVersionText;
GlobalSlot<K_Color[kInterfaceColorCount]> sInterfaceColors;

template <typename T, GlobalSlot<T>& slot> void BuildSlot() {
    BuildGlobalSlot<T, slot>();
}
template <typename T, GlobalSlot<T>& slot> void DestroySlot() {
    DestroyGlobalSlot<T, slot>();
}

void BuildVersionText() {
    new (&sVersionText.m_Object) K_String("1.50q");
}

void BuildInterfaceColors() {
    const K_Color colors[kInterfaceColorCount] = {
        K_Color(0.22f, 0.64f, 0.17f),     K_Color(0.8f, 0.18f, 0.11f),
        K_Color(0.85f, 0.82f, 0.08f),     K_Color(0.02f, 0.53f, 0.78f),
        K_Color(1.0f, 1.0f, 1.0f),        K_Color(0.0f, 0.0f, 0.0f),
        K_Color(0.0f, 0.0f, 0.0f, 0.35f), K_Color(0.96f, 0.71f, 0.12f),
        K_Color(1.0f, 0.5f, 0.0f, 1.0f),  K_Color(0.22f, 1.0f, 0.86f)};
    for (int i = 0; i < kInterfaceColorCount; ++i)
        new (&sInterfaceColors.m_Object[i]) K_Color(colors[i]);
}

// K_Color is a plain value: nothing to undo.
void DestroyInterfaceColors() {}

// The session and the managers ask the frame about the running game; the session takes the
// start net turn and the player count from the set-up as the driver does. Its protocol logs go
// to the program's folder (the earlier runs' logs there are deleted now).
void BuildGameSession() {
    session_globals::BuildGameSession();
    gGameSession.SetProtocolLogFolder(GetProgramPaths().m_CurrentDirectory);
    gGameSession.SetFrame(&GetFrameTurnSeam());
    InstallGameWiring();
    InstallSimulationSeams();
    InstallFrameOwnedGameParts();
}
void DestroyGameSession() {
    RemoveFrameOwnedGameParts();
    RemoveSimulationSeams();
    RemoveGameWiring();
    session_globals::DestroyGameSession();
}

// The game commands act on the running game; the session's in-game flag decides whether they
// are written, and it sends them.
void BuildNetCommands() {
    net_globals::BuildNetCommands();
    gNetCommands.SetSession(&gGameSession);
    InstallGameCommands();
    InstallCommandPresentation();
}

// The driver asks the frame for the application state and the window messages.
void BuildTurns() {
    net_globals::BuildTurns();
    gTurns.SetFrame(&GetFrameTurnSeam());
}

template <int i> void BuildLoggedRand() {
    game_globals::BuildLoggedRand(i);
}
template <int i> void DestroyLoggedRand() {
    game_globals::DestroyLoggedRand(i);
}

struct GlobalObjectStep {
    const char* m_pName;
    void (*m_pBuild)(); // null: waits for its subsystem
    void (*m_pDestroy)();
};

#define GLOBAL_PENDING(name)                                                                       \
    { name, nullptr, nullptr }
#define GLOBAL_LOGGED_RAND(name, i)                                                                \
    { name, BuildLoggedRand<i>, DestroyLoggedRand<i> }

// The fixed construction order. Entries without a build function belong to subsystems that
// are not written yet; each gets its object here, in its place, when its subsystem arrives.
// The object-id ranges, first in the order because they are computed at construction, are
// compile-time constants (world/WorldObject.h).
const GlobalObjectStep kGlobalObjectSteps[] = {
    {"GameApp", BuildSlot<GameApp, sGameApp>, DestroySlot<GameApp, sGameApp>},
    {"AppStateDispatcher", BuildSlot<AppStateDispatcher, sAppStateDispatcher>,
     DestroySlot<AppStateDispatcher, sAppStateDispatcher>},
    {"VideoSettings", BuildSlot<VideoSettings, sVideoSettings>,
     DestroySlot<VideoSettings, sVideoSettings>},
    {"InGameMarker", game_globals::BuildInGameMarker, game_globals::DestroyInGameMarker},

    GLOBAL_PENDING("command-line string"),
    {"GameOptions", BuildSlot<GameOptions, sGameOptions>, DestroySlot<GameOptions, sGameOptions>},
    GLOBAL_PENDING("AIPlayerProfileManager"),
    GLOBAL_PENDING("SoundManager"),

    GLOBAL_PENDING("player-name scratch string 1"),
    GLOBAL_PENDING("player-name scratch string 2"),
    {"version text", BuildVersionText, DestroySlot<K_String, sVersionText>},

    {"DatLoader", game_globals::BuildDatLoader, game_globals::DestroyDatLoader},
    {"general random stream", game_globals::BuildRand, game_globals::DestroyRand},
    {"real-time clock", game_globals::BuildRealTimeClock, game_globals::DestroyRealTimeClock},
    {"GameTimer", game_globals::BuildGameTimer, game_globals::DestroyGameTimer},
    {"Turns", BuildTurns, net_globals::DestroyTurns},
    {"GameSession", BuildGameSession, DestroyGameSession},
    GLOBAL_PENDING("PlayerManager"),
    {"SelectionManager", selection_manager_globals::BuildSelectionManager,
     selection_manager_globals::DestroySelectionManager},

    GLOBAL_PENDING("fading world marker"),
    {"Overmap", overmap_globals::BuildOvermap, overmap_globals::DestroyOvermap},
    {"mouse cursor", cursor_globals::BuildCursors, cursor_globals::DestroyCursors},
    {"game command buffer", BuildNetCommands, net_globals::DestroyNetCommands},
    {"SightCircleTable", fow_globals::BuildSightCircleTable, fow_globals::DestroySightCircleTable},
    {"FOW", fow_globals::BuildFOW, fow_globals::DestroyFOW},
    GLOBAL_PENDING("GameCamera"),
    GLOBAL_PENDING("second camera"),
    {"MaterialManager", material_manager_globals::BuildMaterialManager,
     material_manager_globals::DestroyMaterialManager},

    {"KeyMap", key_map_globals::BuildKeyMap, key_map_globals::DestroyKeyMap},
    {"InputCommandMaps", input_command_maps_globals::BuildInputCommandMaps,
     input_command_maps_globals::DestroyInputCommandMaps},
    {"online lobby holder", matchmaking_reporter_globals::BuildMatchmakingReporter,
     matchmaking_reporter_globals::DestroyMatchmakingReporter},
    {"Interface2D", interface2d_globals::BuildInterface2D, interface2d_globals::DestroyInterface2D},
    {"InterfaceMouse", interface_mouse_globals::BuildInterfaceMouse,
     interface_mouse_globals::DestroyInterfaceMouse},
    GLOBAL_PENDING("SoundEventTable"),
    GLOBAL_PENDING("SpeechEventTable"),

    {"ObjectGridTree", world_index_globals::BuildObjectGridTree,
     world_index_globals::DestroyObjectGridTree},
    {"SweepIndex x7", world_index_globals::BuildSweepIndexes,
     world_index_globals::DestroySweepIndexes},
    {"StaticSweepIndex", world_index_globals::BuildStaticSweepIndex,
     world_index_globals::DestroyStaticSweepIndex},

    GLOBAL_PENDING("RiziruScriptManager"),
    GLOBAL_PENDING("ScriptThreadPool"),
    GLOBAL_PENDING("MessageList x6"),
    GLOBAL_PENDING("DialoguePlayer"),
    GLOBAL_PENDING("GameSetup"),
    {"OrderManager", order_manager::BuildOrderManager, order_manager::DestroyOrderManager},
    GLOBAL_PENDING("PeasantManager"),
    GLOBAL_PENDING("KeepManager"),
    GLOBAL_PENDING("CrypManager"),
    GLOBAL_PENDING("SerpentManager"),
    GLOBAL_PENDING("mount handling list"),
    GLOBAL_PENDING("command layer list"),
    GLOBAL_PENDING("DockingManager"),
    GLOBAL_PENDING("Weather"),
    GLOBAL_PENDING("player-colour table"),

    GLOBAL_PENDING("LevelMap"),
    GLOBAL_PENDING("MiniMap"),
    GLOBAL_PENDING("AIManager"),
    GLOBAL_PENDING("Log"),
    GLOBAL_PENDING("MapLights"),
    GLOBAL_PENDING("SkyBox"),
    GLOBAL_PENDING("ModelSystem"),
    {"SyncChecksumRing", net_globals::BuildSyncChecksumRing,
     net_globals::DestroySyncChecksumRing},
    GLOBAL_PENDING("LoadingScreen"),
    {"StatusMeters", status_meters_globals::BuildStatusMeters,
     status_meters_globals::DestroyStatusMeters},
    {"RiziruGearManager", riziru_gear_globals::BuildRiziruGearManager,
     riziru_gear_globals::DestroyRiziruGearManager},
    {"MagicAbilityManager", magic_ability_globals::BuildMagicAbilityManager,
     magic_ability_globals::DestroyMagicAbilityManager},
    GLOBAL_PENDING("MapSpawner"),
    GLOBAL_PENDING("empty one-byte object"),
    GLOBAL_PENDING("PathingGroupManager"),
    GLOBAL_PENDING("frame-timing averages x3"),

    {"UnitManager", unit_manager_globals::BuildUnitManager, unit_manager_globals::DestroyUnitManager},
    {"BuildingManager", building_manager_globals::BuildBuildingManager,
     building_manager_globals::DestroyBuildingManager},
    GLOBAL_PENDING("VisualBuildingManager"),
    {"ObjectManager", object_manager_globals::BuildObjectManager,
     object_manager_globals::DestroyObjectManager},
    GLOBAL_PENDING("object-image manager"),
    {"MagicObjectManager", magic_object_globals::BuildMagicObjectManager,
     magic_object_globals::DestroyMagicObjectManager},
    {"EffectManager", effect_manager_globals::BuildEffectManager,
     effect_manager_globals::DestroyEffectManager},
    GLOBAL_PENDING("ProjectileManager"),
    {"DecalManager", decal_manager_globals::BuildDecalManager,
     decal_manager_globals::DestroyDecalManager},
    {"StaticObjectManager", static_object_globals::BuildStaticObjectManager,
     static_object_globals::DestroyStaticObjectManager},
    {"BeamManager", beam_manager_globals::BuildBeamManager,
     beam_manager_globals::DestroyBeamManager},
    {"LightningManager", lightning_manager_globals::BuildLightningManager,
     lightning_manager_globals::DestroyLightningManager},

    {"interface colours", BuildInterfaceColors, DestroyInterfaceColors},

    GLOBAL_PENDING("saved-game name"),
    GLOBAL_PENDING("network pump rate meter"),
    GLOBAL_PENDING("command-line strings x2"),
    GLOBAL_PENDING("player-colour helper"),

    GLOBAL_LOGGED_RAND("gInitRand", 0),
    GLOBAL_LOGGED_RAND("gAIRand", 1),
    GLOBAL_LOGGED_RAND("gBuildingRand", 2),
    GLOBAL_LOGGED_RAND("gMiscRand", 3),
    GLOBAL_LOGGED_RAND("gHorseRand", 4),
    GLOBAL_LOGGED_RAND("gObjectRand", 5),
    GLOBAL_LOGGED_RAND("gProjectileRand", 6),
    GLOBAL_LOGGED_RAND("gUnitRand", 7),
    GLOBAL_LOGGED_RAND("gWeatherRand", 8),
    GLOBAL_LOGGED_RAND("gMagicRand", 9),
    GLOBAL_LOGGED_RAND("model stream", 10),
    GLOBAL_LOGGED_RAND("model display stream", 11),
};

#undef GLOBAL_PENDING
#undef GLOBAL_LOGGED_RAND

constexpr int kGlobalObjectStepCount =
    int(sizeof(kGlobalObjectSteps) / sizeof(kGlobalObjectSteps[0]));

int sGlobalObjectsBuilt = 0;

} // namespace

constinit GameApp& gGameApp = sGameApp.m_Object;
constinit AppStateDispatcher& gAppStateDispatcher = sAppStateDispatcher.m_Object;
constinit VideoSettings& gVideoSettings = sVideoSettings.m_Object;
constinit GameOptions& gGameOptions = sGameOptions.m_Object;
constinit K_String& gVersionText = sVersionText.m_Object;
constinit K_Color (&gInterfaceColors)[kInterfaceColorCount] = sInterfaceColors.m_Object;

void ConstructGlobalObjects(GlobalObjectTrace trace, void* pUser) {
    if (sGlobalObjectsBuilt) return;
    for (int i = 0; i < kGlobalObjectStepCount; ++i) {
        if (!kGlobalObjectSteps[i].m_pBuild) continue;
        kGlobalObjectSteps[i].m_pBuild();
        if (trace) trace(kGlobalObjectSteps[i].m_pName, pUser);
    }
    sGlobalObjectsBuilt = 1;
}

void DestroyGlobalObjects(GlobalObjectTrace trace, void* pUser) {
    if (!sGlobalObjectsBuilt) return;
    for (int i = kGlobalObjectStepCount - 1; i >= 0; --i) {
        if (!kGlobalObjectSteps[i].m_pDestroy) continue;
        kGlobalObjectSteps[i].m_pDestroy();
        if (trace) trace(kGlobalObjectSteps[i].m_pName, pUser);
    }
    sGlobalObjectsBuilt = 0;
}

int AreGlobalObjectsConstructed() {
    return sGlobalObjectsBuilt;
}
