#include "frame/GlobalObjects.h"
#include "net/SimulationObjects.h"
#include "frame/GameStart.h"

#include "buildings/BuildingManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/GameWiring.h"
#include "frame/SavedGameWiring.h"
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
    InstallGameStartLog();
}
void DestroyGameSession() {
    RemoveGameStartLog();
    RemoveGameWiring();
    session_globals::DestroyGameSession();
}

// The session's in-game flag decides whether game commands are written, and it sends them; what
// they show the local player is the frame's.
void AfterNetCommands() {
    gNetCommands.SetSession(&gGameSession);
    InstallCommandPresentation();
}

// The driver asks the frame for the application state and the window messages.
void AfterTurns() {
    gTurns.SetFrame(&GetFrameTurnSeam());
}

struct GlobalObjectStep {
    const char* m_pName;
    // A step of the frame's own: its object's build (null: waits for its subsystem). A step of
    // the simulation's: what the frame installs on it once it is built.
    void (*m_pBuild)();
    void (*m_pDestroy)();
    int m_Simulation; // 1: the simulation's objects up to this one (net/SimulationObjects.h)
};

#define GLOBAL_PENDING(name)                                                                       \
    { name, nullptr, nullptr, 0 }
#define SIMULATION(name)                                                                           \
    { name, nullptr, nullptr, 1 }

// The fixed construction order of the whole program: the frame's objects, and between them the
// simulation's, which it builds itself in the same order. Entries without a build function belong
// to subsystems that are not written yet; each gets its object here, in its place, when its
// subsystem arrives.
const GlobalObjectStep kGlobalObjectSteps[] = {
    {"GameApp", BuildSlot<GameApp, sGameApp>, DestroySlot<GameApp, sGameApp>, 0},
    {"AppStateDispatcher", BuildSlot<AppStateDispatcher, sAppStateDispatcher>,
     DestroySlot<AppStateDispatcher, sAppStateDispatcher>, 0},
    {"VideoSettings", BuildSlot<VideoSettings, sVideoSettings>,
     DestroySlot<VideoSettings, sVideoSettings>, 0},
    SIMULATION("InGameMarker"),

    GLOBAL_PENDING("command-line string"),
    {"GameOptions", BuildSlot<GameOptions, sGameOptions>, DestroySlot<GameOptions, sGameOptions>, 0},
    GLOBAL_PENDING("SoundManager"),

    GLOBAL_PENDING("player-name scratch string 1"),
    GLOBAL_PENDING("player-name scratch string 2"),
    {"version text", BuildVersionText, DestroySlot<K_String, sVersionText>, 0},

    SIMULATION("DatLoader"),
    SIMULATION("general random stream"),
    SIMULATION("real-time clock"),
    SIMULATION("GameTimer"),
    {"Turns", AfterTurns, nullptr, 1},
    {"GameSession", BuildGameSession, DestroyGameSession, 0},
    // The saved game's shown parts and the application's answers over the simulation's.
    {"simulation wiring", InstallSavedGameWiring, nullptr, 1},
    SIMULATION("SelectionManager"),

    GLOBAL_PENDING("fading world marker"),
    {"Overmap", overmap_globals::BuildOvermap, overmap_globals::DestroyOvermap, 0},
    {"mouse cursor", cursor_globals::BuildCursors, cursor_globals::DestroyCursors, 0},
    {"game command buffer", AfterNetCommands, nullptr, 1},
    SIMULATION("SightCircleTable"),
    SIMULATION("FOW"),
    GLOBAL_PENDING("GameCamera"),
    GLOBAL_PENDING("second camera"),
    {"MaterialManager", material_manager_globals::BuildMaterialManager,
     material_manager_globals::DestroyMaterialManager, 0},

    {"KeyMap", key_map_globals::BuildKeyMap, key_map_globals::DestroyKeyMap, 0},
    {"InputCommandMaps", input_command_maps_globals::BuildInputCommandMaps,
     input_command_maps_globals::DestroyInputCommandMaps, 0},
    {"online lobby holder", matchmaking_reporter_globals::BuildMatchmakingReporter,
     matchmaking_reporter_globals::DestroyMatchmakingReporter, 0},
    {"Interface2D", interface2d_globals::BuildInterface2D, interface2d_globals::DestroyInterface2D, 0},
    {"InterfaceMouse", interface_mouse_globals::BuildInterfaceMouse,
     interface_mouse_globals::DestroyInterfaceMouse, 0},
    GLOBAL_PENDING("SoundEventTable"),
    GLOBAL_PENDING("SpeechEventTable"),

    SIMULATION("ObjectGridTree"),
    SIMULATION("SweepIndex x7"),
    SIMULATION("StaticSweepIndex"),

    GLOBAL_PENDING("MessageList x6"),
    GLOBAL_PENDING("DialoguePlayer"),
    SIMULATION("OrderManager"),
    GLOBAL_PENDING("mount handling list"),
    GLOBAL_PENDING("command layer list"),
    GLOBAL_PENDING("player-colour table"),

    GLOBAL_PENDING("MiniMap"),
    GLOBAL_PENDING("Log"),
    GLOBAL_PENDING("MapLights"),
    GLOBAL_PENDING("SkyBox"),
    GLOBAL_PENDING("ModelSystem"),
    SIMULATION("SyncChecksumRing"),
    GLOBAL_PENDING("LoadingScreen"),
    {"StatusMeters", status_meters_globals::BuildStatusMeters,
     status_meters_globals::DestroyStatusMeters, 0},
    SIMULATION("RiziruGearManager"),
    SIMULATION("MagicAbilityManager"),
    GLOBAL_PENDING("empty one-byte object"),
    GLOBAL_PENDING("frame-timing averages x3"),

    SIMULATION("UnitManager"),
    SIMULATION("BuildingManager"),
    GLOBAL_PENDING("VisualBuildingManager"),
    SIMULATION("ObjectManager"),
    GLOBAL_PENDING("object-image manager"),
    SIMULATION("MagicObjectManager"),
    {"EffectManager", effect_manager_globals::BuildEffectManager,
     effect_manager_globals::DestroyEffectManager, 0},
    {"DecalManager", decal_manager_globals::BuildDecalManager,
     decal_manager_globals::DestroyDecalManager, 0},
    SIMULATION("StaticObjectManager"),
    {"BeamManager", beam_manager_globals::BuildBeamManager,
     beam_manager_globals::DestroyBeamManager, 0},
    {"LightningManager", lightning_manager_globals::BuildLightningManager,
     lightning_manager_globals::DestroyLightningManager, 0},

    {"interface colours", BuildInterfaceColors, DestroyInterfaceColors, 0},

    GLOBAL_PENDING("saved-game name"),
    GLOBAL_PENDING("network pump rate meter"),
    GLOBAL_PENDING("command-line strings x2"),
    GLOBAL_PENDING("player-colour helper"),

    SIMULATION("gInitRand"),
    SIMULATION("gAIRand"),
    SIMULATION("gBuildingRand"),
    SIMULATION("gMiscRand"),
    SIMULATION("gHorseRand"),
    SIMULATION("gObjectRand"),
    SIMULATION("gProjectileRand"),
    SIMULATION("gUnitRand"),
    SIMULATION("gWeatherRand"),
    SIMULATION("gMagicRand"),
    SIMULATION("model stream"),
    SIMULATION("model display stream"),
};

#undef GLOBAL_PENDING
#undef SIMULATION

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
        const GlobalObjectStep& step = kGlobalObjectSteps[i];
        if (step.m_Simulation) {
            ConstructSimulationObjectsThrough(step.m_pName, trace, pUser);
            if (step.m_pBuild) step.m_pBuild();
            continue;
        }
        if (!step.m_pBuild) continue;
        step.m_pBuild();
        if (trace) trace(step.m_pName, pUser);
    }
    // The simulation's objects after the last the frame names (none: the table names them all).
    ConstructSimulationObjects(trace, pUser);
    sGlobalObjectsBuilt = 1;
}

void DestroyGlobalObjects(GlobalObjectTrace trace, void* pUser) {
    if (!sGlobalObjectsBuilt) return;
    for (int i = kGlobalObjectStepCount - 1; i >= 0; --i) {
        const GlobalObjectStep& step = kGlobalObjectSteps[i];
        if (step.m_Simulation) {
            if (step.m_pDestroy) step.m_pDestroy();
            DestroySimulationObjectsFrom(step.m_pName, trace, pUser);
            continue;
        }
        if (!step.m_pDestroy) continue;
        step.m_pDestroy();
        if (trace) trace(step.m_pName, pUser);
    }
    DestroySimulationObjects(trace, pUser);
    sGlobalObjectsBuilt = 0;
}

int AreGlobalObjectsConstructed() {
    return sGlobalObjectsBuilt;
}
