#pragma once
// The simulation's side of starting and ending a game: StartSimulationGame turns the filled-in
// gGameSetup into a running game (level, path finders, players, indexes, the level's objects,
// starting towns or a saved game's parts, computer players, level script), the turns then run
// through gTurns (RunSimulationTurns), and EndSimulationGame resets every manager so that the
// next game starts as a fresh one. Main thread only.
//
// What is not simulation (loading screens, drawing, sound, the interface, the network session)
// comes in through SimulationGameHooks, at fixed points of the same order; a headless game
// leaves those hooks empty and plays the same turns.
#include "buildings/GameSetupPlayers.h"
#include "world/GameLevel.h"

#include <cstdint>

class EndCheckSeam;
class LevelMap;
class PathFinderTable;
class Terrain;
class Turns;

// Every step of game set-up and of the end of a game, in the order the set-up runs them.
enum class GameStep {
    // StartSimulationGame
    ModelArchives,        // rebuild the model-archive search list (expansion archive first)
    ResetCamera,          // the game camera's per-game reset
    AllowSaveLoad,        // SetSaveLoadAllowed(1)
    ApplyMaturity,        // GameOptions::SetMaturity(current value)
    ClearCampaignGlobals, // the script manager's campaign globals (session modes 2..)
    PopScreens,           // Interface2D: pop every screen
    LoadingScreen,        // "\Interface\KM_Logo.ksr", or the loading screen and its picture
    InitToolScripts,      // the tool-script handlers of later subsystems (scripts, projectiles)
    ResourceCategories,   // "TEXTURES", "MATERIALS"
    StartMouse,           // InterfaceMouse::Start
    BuildTerrain,         // the terrain's detail flag, its build and the ambient light
    ResetAI,              // the AI manager and each computer player's profile
    CameraOverTerrain,    // the game camera over the terrain
    StartPeasants,        // the peasant manager's start
    ClearSyncChecksums,   // the sync checksum ring: all ones, last turn 0, lowest -1
    PrepareCameraView,    // the game camera's view for the local player
    FogDrawingHooks,      // the fog's drawing hooks
    VisualObjectsLoading, // the visual-object manager learns whether a game is being loaded
    InitGameInterface,    // console, interface part of a saved game, in-game layer, minimap
    StartWeather,         // weather from the level
    MessageLists,         // the six message lists: fonts, layouts, alignment
    AllianceControls,     // the console's two alliance controls
    CampaignPlayers,      // the player manager's campaign set-up (session modes 0 and 1)
    NetworkGameMessage,   // front-end text 187 in the game message list
    StartPlayerPeasants,  // the peasant manager's per-player start
    AimCamera,            // enable the game camera, aim it at the local start
    LocalPlayerName,      // SetLocalPlayerName(slot 0's name)
    KeyMap,               // the key map and the input command maps, context 0
    LevelScriptOrMusic,   // the level script, or the music playlist
    StartDocking,         // the docking manager's start for the level
    CloseSavedGame,       // close the saved game's file
    RefreshAfterLoad,     // sight dirty, minimap, fog updates, draw state, frame times
    FinishInput,          // the local player id's global, the input library, music fade-out
    // The world's loading, inside StartSimulationGame
    LevelUnitsAndBuildings, // the level's placed units and buildings
    LevelWorldObjects,      // the level's placed world objects and magic objects
    ScriptBindings,         // the script manager's three level bindings
    ObjectPlacementPass,    // the world objects' placement pass
    PeasantResourceTables,  // the peasant manager's resource tables
    EffectsLevelStart,      // the effects' level start
    ObjectFinalPass,        // the world objects' final pass
    StartSpawner,           // the wild-creature spawner's start
    LevelLights,            // lightning and map lights
    TerrainTextures,        // the terrain's texture start
    MapSounds,              // SoundEventTable::PlayMapSounds
    PeasantLevelStart,      // the peasant manager's per-level start
    // EndSimulationGame
    ResetEffectsAndScripts, // effects, scripts, script threads, tool-script commands, dialogue
    ResetInterface,         // mouse interface, Interface2D::ResetAfterGame
    ResetManagers,          // keep, cryp, serpent managers and the spawner; dialogue
    CloseSession,           // GameSession::Close
    ResetLightsAndAI,       // map lights, AI manager
    EndMusic,               // fade out all, theme 2
    ResetGameObjects,       // buildings and the rest of the per-game resets after units
    StopSounds,             // SoundEffects::StopAll
    ResetMapPresentation,   // minimap, the model system's pool
    EndTools,               // after the tool-script table is released; input context 4
};

// The saved game's parts, in the order set-up reads them.
enum class SavedPart {
    MusicState,
    FOW,
    GameTimer,
    Paths,
    PathingGroupManager,
    Units,
    Buildings,
    VisualBuildings,
    Objects,
    StaticObjects,
    VisualObjects,
    PeasantManager,
    Players,    // the world's loading
    GameCamera, // after the camera is aimed
    RiziruScript,
    Weather,
    Projectiles,
    Turns,
    AIPlayerProfileManager,
    AI,
    Particles,
    RiziruGear,
    MagicAbilities,
    MagicObjects,
    SerpentManager,
    CrypManager,
    KeepManager,
    DockingManager,
    GameSpeed,
    RoadblockRegions,
    Globals, // the last part
};

// The message a failed part's load shows ("LOAD ERROR: LoadWeather() Failed!").
const char* GetSavedPartMessage(SavedPart part);

// What a game's start and end ask of the program around the simulation. The defaults are a
// headless game's: Run does the simulation's own part of a step and nothing else, a saved game's
// parts load through the saved game's installed steps, the session is the simulation's local
// turns (net/LocalTurns.h) with the simulation's turn frame keeping the application state, and
// every presentation hook is empty.
class SimulationGameHooks {
public:
    virtual ~SimulationGameHooks();
    // 1 done (or nothing to do); 0 failed. A program that shows the game adds its part of the
    // step to this one's.
    virtual int Run(GameStep step);
    virtual int LoadSavedPart(SavedPart part); // the part's load step from the open file
    virtual void SetProgress(float fraction);  // the loading screen's bar
    virtual void UpdateSound();                // the sound between steps

    virtual int32_t GetSessionMode(); // the game options' session mode (0 campaign ...; 2 skirmish)
    virtual uint32_t GetOptionsGameSpeed();
    virtual int IsPlayback(); // a recorded game is played back
    // The session: the lobby's in a network game; else one of our own with one player (headless:
    // the local turns, player 0, closed at the CloseSession step).
    virtual int StartLocalSession();
    virtual int32_t GetLocalPlayerIndex();
    virtual void LeaveSession(); // before a fatal error
    // The game-turn driver (gTurns), when there is one.
    virtual Turns* GetTurns();
    virtual void SetWaitingForFirstTurn(int waiting);
    virtual void SetInputContext(int context); // the only active input context
    // The starting towns' buildings and the players' set-up; the simulation's own make the
    // buildings with the building manager.
    virtual GameSetupServices& GetSetupServices();
    // The end-of-game checks over the running game; a shown game adds messages and sounds.
    virtual EndCheckSeam& GetEndChecks();

    // Presentation around the simulation's own steps; nothing here changes simulation state.
    virtual void RegisterToolScriptCommands(); // the commands that play sounds or reach models
    virtual void EnterGameRunning();           // the application's state: a game runs
                                               // (headless: the simulation's turn frame's)
    virtual void MarkVisualObjectsSeen();      // a new game's player knows the map's objects
    virtual void ResetUnitDrawing();           // after the units: their drawing and buildings'
    virtual void ResetVisualObjects();         // after the world objects: their drawn copies
};

// The simulation's own set-up services: the starting towns' buildings made, placed, completed or
// destroyed by the building manager (a building is known by its slot in the manager's pool).
GameSetupServices& GetSimulationSetupServices();
// The simulation's end-of-game checks: the players' buildings, units, units inside and docked
// units, and whether the level's camera is the player's (a level script's scene holds it).
EndCheckSeam& GetSimulationEndChecks();

// Why the last start stopped: the message (logged), and whether a program that shows the game
// goes back to its front end with it (a bad level, tool-script data or saved-game part) instead
// of closing. Null message: the start succeeded or has not failed yet.
struct SimulationGameFailure {
    const char* m_Message = nullptr;
    int m_ToFrontEnd = 0;
};
const SimulationGameFailure& GetSimulationGameFailure();
// Where a failure's message goes as it happens (the frame's log); null: nowhere.
void SetSimulationGameLog(void (*log)(const char* message));

// 1: the game runs. 0: it did not start; GetSimulationGameFailure says why, and the caller ends
// what was started with EndSimulationGame.
int StartSimulationGame(SimulationGameHooks& hooks);
// Every manager reset for the next game, the level and its finders let go.
void EndSimulationGame(SimulationGameHooks& hooks);
// The turns due at `now` (ms of the real-time clock): the net turn pumped, then one game turn
// when it is due, with the end-of-game checks after it. 1 when a game turn ran.
int RunSimulationTurns(uint32_t now);
// 1 once the game has played its last turn (it was decided, and its end turn has run).
int IsSimulationGameOver();

// The pre-fatal callback of a started game: leaves the session and closes it.
void LeaveSessionOnFatal(uint32_t argument);

// What the running game was set up with.
const PathFinderTable& GetGamePathFinders();
