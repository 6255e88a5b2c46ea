#pragma once
// Game set-up and the end of a game: GameInit turns the filled-in gGameSetup into a running game
// (level, path finders, players, indexes, starting towns or a saved game's parts) behind the
// loading screen, StartGame wraps it for the application states, EndGame resets every manager
// for the next game, EnterFrontEnd is the start-up's first state change. Main thread only.
//
// The steps of later subsystems go through GameStartSeam, which does nothing (and succeeds) until
// their owners install the real one; a headless game leaves the presentation steps empty. The
// seam's own answers are the landed ones: the level's world objects (paired objects, placed
// objects, spawners), the peasant manager's start and its rice-field table, the emptied sync
// checksum ring, the docking manager's start, the wild-creature spawner's start, the per-game
// resets of the keep, cryp and serpent managers and the spawner, of the buildings, the
// replicated selections and the peasant manager, the single-player session (GameSession), the
// game-turn driver (gTurns) and the wait for the first turn (AppStateDispatcher).
#include "buildings/GameSetupPlayers.h"
#include "world/GameLevel.h"

#include <cstdint>

class GameSetup;
class K_String;
class LevelMap;
struct LaunchSettings;
class PathFinderTable;
class Turns;

// Every step of game set-up and of the end of a game that belongs to a later issue, in the
// order the set-up runs them.
enum class GameStep {
    // GameInit
    ModelArchives,        // rebuild the model-archive search list (expansion archive first)
    ResetCamera,          // the game camera's per-game reset
    AllowSaveLoad,        // SetSaveLoadAllowed(1)
    ApplyMaturity,        // GameOptions::SetMaturity(current value)
    ClearCampaignGlobals, // the script manager's campaign globals (session modes 2..)
    PopScreens,           // Interface2D: pop every screen
    LoadingScreen,        // "\Interface\KM_Logo.ksr", or the loading screen and its picture
    InitToolScripts,      // the tool-script handlers of later issues (scripts, projectiles)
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
    // LoadWorld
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
    // EndGame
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
    Players,    // LoadWorld
    GameCamera, // GameInit step 25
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
    Globals, // GameInit step 30
};

// The message a failed part's load shows ("LOAD ERROR: LoadWeather() Failed!").
const char* GetSavedPartMessage(SavedPart part);

class GameStartSeam {
public:
    virtual ~GameStartSeam();
    virtual int Run(GameStep step); // 1 done (or nothing to do); 0 failed
    virtual int LoadSavedPart(SavedPart part);
    virtual void SetProgress(float fraction); // the loading screen's bar
    virtual void UpdateSound();               // SoundManager::Update between steps
    // A failure that returns to the front end shows its message there.
    virtual void ShowMessage(const K_String& text);

    virtual int32_t GetSessionMode(); // the game options' session mode (0 campaign ...)
    virtual uint32_t GetOptionsGameSpeed();
    virtual int IsPlayback(); // a recorded game is played back
    // The session: the lobby's in a network game; else one of our own with one player.
    virtual int StartLocalSession(); // GameSession::Start(0), then Host
    virtual int32_t GetLocalPlayerIndex();
    virtual void LeaveSession(); // GameSession::Leave (before a fatal)
    // The game-turn driver, when there is one.
    virtual Turns* GetTurns();
    virtual void SetWaitingForFirstTurn(int waiting);
    // Music and sound effects for StartGame.
    virtual float GetMusicVolume();
    virtual void FadeMusic(float volume, float seconds);
    virtual int IsEffectsMuted();
    virtual void SetEffectsMuted(int muted);
    virtual void SetInputContext(int context); // the only active input context
    // Buildings, keeps, presentation and scripts for the players' set-up; the game's own make
    // the starting towns with the building manager.
    virtual GameSetupServices& GetSetupServices();
};

// Null restores the empty seam.
void SetGameStartSeam(GameStartSeam* pSeam);

// The command line's part of the set-up: level path, the lobby password as the fourth name, the
// expansion content, the network-game word, the host address and the level placements.
void ApplyLaunchSettings(const LaunchSettings& launch, GameSetup& setup);

void EnterFrontEnd();
int StartGame();
// 1: the game runs (application state 1). 0: it did not start; the reason is logged, and for a
// bad level, tool-script data or saved-game part its message is shown and the game goes back to
// the front end instead of closing.
int GameInit();
int LoadWorld();
void EndGame();
void LeaveSessionOnFatal(uint32_t argument);

// What the running game was set up with.
const PathFinderTable& GetGamePathFinders();
