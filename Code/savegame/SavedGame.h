#pragma once
// Saved games: one file per game in the player's "Saved Games" folder (on Linux under the user's
// data folder, never the current one), named by the player with the extension ".km1".
//
// The file: the head (version, session mode, local player index: three 32-bit words), marker 0,
// the game set-up's header (8656 bytes from version 12, 8652 before), marker 1, then one part
// per manager in the fixed order of the 32 steps below. A marker is "GOOD" and the low byte of
// the file's one marker counter, which goes up by one for every marker written or checked, the
// managers' own markers included; a reader meets exactly the markers the writer wrote.
//
// Writing goes through K_SafeFileWriter: the old save stays byte for byte until the new one is
// whole. Loading runs in two steps. LoadSavedGame first walks the head and the header touching
// nothing (a refused file leaves the running game and a running campaign as they were) and then
// every part's bytes (markers, versions, counts, sizes, ranges: each part's walk reads it through
// and changes nothing), then fills the game set-up and asks for the next game; the game set-up prepares the level and runs
// the load steps in file order from the file left open, and closes it. Main thread only.
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSavedGameVersion = 14;      // what an expansion game writes
constexpr uint32_t kSavedGameBaseVersion = 10;  // what any other game writes
constexpr uint32_t kSavedGameOldestVersion = 5; // the oldest file a load accepts
constexpr uint32_t kSavedGameHeadSize = 12;     // version, session mode, local player
constexpr uint32_t kSavedGameMarkerSize = 5;
constexpr int kSavedGameStepCount = 32;
constexpr int kSavedGameMaxPlayer = 9;

// The frame's markers around a part.
constexpr uint32_t kFrameMarkerBefore = 1;
constexpr uint32_t kFrameMarkerAfter = 2;

// A manager's save or load of its part, at the file's position; 1 ok, 0 failed (a refusal line
// names the file, the check and the offset).
using SavedPartFunction = int (*)(K_File& file);

struct SavedGameStep {
    const char* m_Name;       // the part's step names: "Save" / "Load" + m_Name
    uint32_t m_FromVersion;   // files older than this hold no such part; 0 any
    uint32_t m_FrameMarkers;  // kFrameMarkerBefore | kFrameMarkerAfter
    SavedPartFunction m_Save; // null: this build cannot write the part
    SavedPartFunction m_Load; // null: this build cannot read the part
    // The load's first step: reads the part through and checks what the bytes alone can show,
    // changing nothing and looking at nothing of the running game (its pools, its level). Null:
    // the walk refuses a file holding the part.
    SavedPartFunction m_Walk;
};

// Step numbers, 1-based as in the file's order.
enum SavedGameStepNumber : int {
    kStepMusicState = 1,
    kStepFOW,
    kStepGameTimer,
    kStepPaths,
    kStepPathingGroupManager,
    kStepUnits,
    kStepBuildings,
    kStepVisualBuildings,
    kStepObjects,
    kStepStaticObjects,
    kStepVisualObjects,
    kStepPeasantManager,
    kStepPlayers,
    kStepInterfaceState,
    kStepGameCamera,
    kStepRiziruScript,
    kStepWeather,
    kStepProjectiles,
    kStepTurns,
    kStepAIPlayerProfileManager,
    kStepAI,
    kStepParticles,
    kStepRiziruGear,
    kStepMagicAbilities,
    kStepMagicObjects,
    kStepSerpentManager,
    kStepCrypManager,
    kStepKeepManager,
    kStepDockingManager,
    kStepGameSpeed,
    kStepRoadblockRegions,
    kStepGlobals,
};

const SavedGameStep& GetSavedGameStep(int step); // 1..32
// Managers (and tests) install the save, the load and the walk of their part; null removes it.
void SetSavedGamePart(int step, SavedPartFunction save, SavedPartFunction load, SavedPartFunction walk);
// Every part back to what this build has of its own.
void ResetSavedGameParts();

// The saved-game context (one global object).
struct SavedGameContext {
    K_File m_File;             // the file being read, from LoadSavedGame to CloseSavedGame
    K_File* m_pFile = nullptr; // the file of the save or load under way
    uint32_t m_Version = 0;    // of the file being written or read
    uint32_t m_MarkerCounter = 0;
    int32_t m_SaveLoadAllowed = 1;
    int32_t m_Walking = 0;     // the load's first step is under way
    // During the walk: the static objects the saved game's level places, -1 when not known.
    int32_t m_WalkStaticObjects = -1;
    K_String m_Extension; // ".km1"
};
extern SavedGameContext gSavedGame;

// What the saved game needs of the frame and presentation; a headless game leaves them empty.
class GameSetup;

class SavedGameSeam {
public:
    virtual ~SavedGameSeam();
    virtual uint32_t GetSessionMode(); // the session settings' mode (2 skirmish)
    virtual void SetSessionMode(uint32_t mode);
    virtual uint32_t GetOptionsGameSpeed(); // the "GameSpeed" option (4)
    virtual void RequestNextGame();         // application state 5
    virtual void StopSoundEffects(float fadeSeconds);
    virtual void SetFullViewport();
    // The game camera's five saved floats: look-at x, y, distance, yaw, view size. Load: 1
    // when taken, 0 (nothing changed) for a value that is not a finite number.
    virtual void SaveGameCamera(float record[5]);
    virtual int LoadGameCamera(const float record[5]);
    // Before a load touches the running game: 1 when the level the saved set-up names opens for
    // the game that will start from it, with the number of static objects that level places
    // (their pool slots 0 to n - 1, which the saved static objects must name); the game's own
    // seam reads the level file into a map of its own, and a refusal is reported. The empty
    // seam, which starts no game, answers 1 and -1 (not known).
    virtual int CanOpenLevel(const GameSetup& setup, int32_t& staticObjects);
};
void SetSavedGameSeam(SavedGameSeam* pSeam); // null restores the empty one
SavedGameSeam& GetSavedGameSeam();

int IsSaveLoadAllowed();
void SetSaveLoadAllowed(int allowed);

// The folder with its trailing backslash (engine path); empty when the user has no data folder.
void GetSavedGamesFolder(K_String& out);
// The saved game's path for a player's name: the folder, the name without its extension, ".km1".
// 0 for a name that is empty, holds a path separator, a drive colon or is "." or "..": a save
// names a file in the folder, never a place elsewhere.
int GetSavedGamePath(const K_String& name, K_String& out);

// The next marker into / from the context's file. StoreValidate: 1 when written (a failed
// write fails the save; the old file stays). LoadValidate: 1 when the next 5 bytes are "GOOD"
// and the counter's low byte; a wrong letter leaves the counter as it was.
int StoreValidate();
int LoadValidate();

// 1 when every part was written and the file took the old one's place; 0 otherwise (saving not
// allowed, a bad name, a part this build cannot write, a failed write): the old save is kept.
int WriteSavedGame(const K_String& name);
// 1 when the file's head and header passed and the next game was requested; 0 otherwise, with
// the running game, the set-up and the campaign globals untouched and no file left open.
int LoadSavedGame(const K_String& name);
int DeleteSavedGame(const K_String& name);
void CloseSavedGame();

// The game set-up's load of one step from the open file, with the frame's markers and the
// version gate (1 at once for a file older than the part). 0 with a refusal line on failure.
int RunSavedGameLoadStep(int step);
int RunSavedGameSaveStep(int step);

// The first step's walk over a whole file's head and header, touching nothing; 1 when it
// passes, with the head's words and the header. Used by the load, the data tool and the fuzz.
struct GameSetupHeader;
struct SavedGameHead {
    uint32_t m_Version = 0;
    uint32_t m_SessionMode = 0;
    int32_t m_LocalPlayer = 0;
};
int WalkSavedGameHead(K_File& file, SavedGameHead& head, GameSetupHeader& header,
                      uint32_t& markerCounter);
// The walk over the 32 parts that follow the header, from the file's position: each step's walk
// with the frame's markers and gates. expansion is the header's flag (records with the top bit
// set it on the way, as in the load). 1 when every part passed; the file is left after the last.
// Nothing of the game changes either way. levelStaticObjects: the static objects the file's level
// places (its walk refuses a slot past them), -1 when not known (the most any level holds).
// pSpans, when given, gets where each part the file holds lies (frame markers included), in file
// order, as far as the walk came.
struct SavedPartSpan {
    int m_Step = 0;
    int64_t m_Start = 0, m_End = 0;
    uint32_t m_FirstMarker = 0, m_Markers = 0; // the marker counter at the start, markers inside
};
int WalkSavedGameParts(K_File& file, uint32_t version, int expansion, uint32_t& markerCounter,
                       std::vector<SavedPartSpan>* pSpans = nullptr, int32_t levelStaticObjects = -1);
// Where two saved games first differ, for determinism reports: empty when their bytes are alike,
// else the manager whose part holds the first differing byte (by the walk over the first file),
// that byte's offset inside the part and in the file, or the head or the header. Paths are engine
// paths.
std::string FindSavedGameDifference(const K_String& pathA, const K_String& pathB);
// 1 while a part's load runs as the walk: it reads and checks, then returns before it changes
// anything, and it checks nothing against the running game's pools or level.
int IsSavedGameWalk();
