#pragma once
// The level scripts of a game: finds and loads their libraries, binds each to its own interface
// object, keeps them in load order, and owns what the scripts share (campaign globals, the names
// of placed objects and waypoints, the visual countdown, the skip state of scenes). Drives the
// workers and every script's event pass once per game turn. One global, `gRiziruScriptManager`.
//
// Seams (recording or empty until their issues land):
//   ScriptDialogueHooks - speech and subtitles switched with the skip state
//   m_GameTime          - the game time in ms (the game timer), for the countdown
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "script/ScriptThreadPool.h"

#include <cstdint>
#include <string>
#include <vector>

class K_File;
class LevelMap;
class RiziruScriptInterface;
class ScriptLibrary;

struct ScriptDialogueHooks {
    void (*m_DisableSpeech)() = nullptr;
    void (*m_DisableSubtitles)() = nullptr;
    void (*m_EnableSubtitles)() = nullptr;
    void (*m_EnableSpeech)() = nullptr;
};

struct ScriptEntryRecord {
    uint32_t m_Id; // the script id: non-zero, never reused within a run
    ScriptLibrary* m_pLibrary;
    RiziruScriptInterface* m_pInterface;
    int m_UnloadPending; // asked to unload while its own call ran
    K_String m_Name;     // the name it was loaded by
};

struct ScriptNamedObject {
    uint32_t m_Handle;
    K_String m_Name;
};

struct ScriptMapWaypoint {
    float m_X, m_Y, m_Z;
    K_String m_Name;
};

struct ScriptCameraWaypoint {
    float m_Position[3];
    float m_Target[3];
    K_String m_Name;
};

class RiziruScriptManager : public ScriptPoolHost {
public:
    static constexpr uint32_t kCampaignGlobalCount = 20;

    RiziruScriptManager();
    ~RiziruScriptManager() override;

    int Init();
    void Release();
    void ResetForNewGame();
    void ClearCampaignGlobals();
    void RestoreCampaignGlobals();
    void SnapshotCampaignGlobals();
    uint32_t GetCampaignGlobal(uint32_t index);
    void SetCampaignGlobal(uint32_t index, uint32_t value);
    uint32_t LoadScript(const K_String& name, const uint32_t* pParameters, int callSetup);
    void UnloadScript(uint32_t id);
    void UnloadAll() override;
    int GetScriptIndex(RiziruScriptInterface* pInterface) override;
    RiziruScriptInterface* GetScriptByIndex(int index) override;
    void Update();
    void SetSkipState(int on) override;
    int GetSkipState() override { return m_Skipping; }
    int PrepareForSave();
    // The game-wide switch that lets the player skip a scene (on from start-up; scripts change it).
    void SetUserSkipAllowed(int on) { m_UserSkipAllowed = on ? 1 : 0; }
    int IsUserSkipAllowed() const { return m_UserSkipAllowed; }
    void AddNamedObject(const K_String& name, uint32_t handle);
    void GetObjectID(const K_String& name, uint32_t& handle);
    void AddMapWaypoint(float x, float y, float z, const K_String& name);
    void AddCameraWaypoint(const float position[3], const float target[3], const K_String& name);
    void GetMapWaypoint(const K_String& name, float& x, float& y);
    // 1 and the waypoint's position and look-at point; 0 (outputs untouched) for a name the
    // level lacks.
    int GetCameraWaypoint(const K_String& name, float position[3], float target[3]);
    void StartCountdown(uint32_t length, const K_String& text);
    // The same with a tool-tip text by id, through the lookup the console installs; without the
    // lookup, or for an id it has no text for, the text stays as it was. The id is not saved.
    void StartCountdownTip(uint32_t length, uint32_t textId);
    using TipTextLookup = int (*)(uint32_t textId, K_String& out); // 1 with the text
    void SetTipTextLookup(TipTextLookup lookup) { m_TipText = lookup; }
    uint32_t GetCountdownTip() const { return m_CountdownTip; }
    void PauseCountdown();
    void UnpauseCountdown();
    uint32_t GetCountdownRemaining();
    void SetCountdownRemaining(uint32_t ms);
    void StopCountdown();

    // The game's set-up: where the program lives (native path), and whether the game is an
    // expansion game (library names and the saved layout).
    void SetProgramFolder(const std::string& folder) { m_ProgramFolder = folder; }
    const std::string& GetProgramFolder() const { return m_ProgramFolder; }
    void SetExpansionGame(int expansion) { m_ExpansionGame = expansion; }
    void SetDialogueHooks(const ScriptDialogueHooks& hooks) { m_Dialogue = hooks; }
    void SetGameTimeSource(uint32_t (*gameTime)()) { m_GameTime = gameTime; }
    // Scripts "loaded" without a library: an interface with no entry points, for the tools and
    // tests that read and write the scripts part without the scripts' code.
    void SetEntrylessScripts(int on) { m_EntrylessScripts = on; }
    int GetExpansionGame() const { return m_ExpansionGame; }

    // The scripts part of a saved game, at the file's position; its markers go through the saved
    // game's context (StoreValidate, LoadValidate). Save: 0 while an Event call is parked or when
    // a write fails. Load: 0 with a refusal line for anything that does not fit (a wrong count or
    // version, a count past the bytes left, a wrong marker).
    // The part has room for one script name: a game running several scripts (one loaded by
    // another) stores their names in load order, joined by kSavedNameSeparator, a character no
    // library name may hold; the scripts' blocks follow in the same order. One script stores its
    // name alone, as ever.
    static constexpr char kSavedNameSeparator = '\n';
    int Save(K_File& file);
    int Load(K_File& file);
    K_String SavedScriptNames() const;
    // The level's named map and camera waypoints, copied at level load.
    void LoadMapWaypoints(LevelMap& level);
    void LoadCameraWaypoints(LevelMap& level);
    RiziruScriptInterface* GetFirstScript() const {
        return m_Scripts.GetHeadNode() ? m_Scripts.GetHeadNode()->m_Data.m_pInterface : nullptr;
    }
    uint32_t GetNamedObjectCount() const { return m_NamedObjects.GetCount(); }
    uint32_t GetMapWaypointCount() const { return m_MapWaypoints.GetCount(); }
    uint32_t GetCameraWaypointCount() const { return m_CameraWaypoints.GetCount(); }

    // The event records: waits are tested without an interface, registered events with theirs.
    int TestWait(ScriptEvent* pRecord, int skipping) override;
    int TestEvent(ScriptEvent* pRecord, RiziruScriptInterface* pInterface) override;
    void FreeEvent(ScriptEvent* pRecord) override;
    ScriptEntry GetSkipEntry(RiziruScriptInterface* pInterface) override;
    ScriptEventEntry GetEventEntry(RiziruScriptInterface* pInterface) override;
    int LoadRequestedScript(const K_String& name, const uint32_t* pParameters,
                            int callSetup) override;
    void ReportCallFault(RiziruScriptInterface* pInterface, const char* pWhat) override;

    uint32_t GetScriptCount() const { return m_Scripts.GetCount(); }
    // Whether the player's game camera holds the view: a script's camera takes it from
    // CameraEnable to CameraDisable (whichever script asks). The end-of-game checks wait while a
    // script's scene holds the view; the same on every peer and headless or drawn, as the scripts
    // decide it. On at the start of every game.
    int IsGameCameraOn() const { return m_GameCameraOn; }
    void SetGameCameraOn(int on) { m_GameCameraOn = on ? 1 : 0; }
    const K_String& GetScriptName() const { return m_ScriptName; }
    int GetCountdownState() const { return m_CountdownState; }
    const K_String& GetCountdownText() const { return m_CountdownText; }
    // The last reason a script library was refused or a call failed, for the log and the tests.
    const std::string& GetLastFault() const { return m_LastFault; }

private:
    K_List<ScriptEntryRecord>::Node* FindEntry(uint32_t id);
    void UnloadEntry(K_List<ScriptEntryRecord>::Node* pNode);
    int IsRunningScript(RiziruScriptInterface* pInterface);
    void RunPendingUnloads();
    uint32_t Now() { return m_GameTime ? m_GameTime() : 0; }
    int LoadAfterNames(K_File& file, const std::vector<RiziruScriptInterface*>& loaded);

    uint32_t m_CampaignGlobalCount;
    uint32_t* m_pCampaignGlobals;
    uint32_t* m_pCampaignGlobalsSnapshot;
    int m_Skipping;
    int m_UserSkipAllowed = 1;
    int m_GameCameraOn = 1;
    K_List<ScriptEntryRecord> m_Scripts;
    K_List<ScriptNamedObject> m_NamedObjects;
    K_List<ScriptMapWaypoint> m_MapWaypoints;
    K_List<ScriptCameraWaypoint> m_CameraWaypoints;
    K_String m_ScriptName;
    uint32_t m_CountdownStart;
    uint32_t m_CountdownLength;
    int m_CountdownState;
    K_String m_CountdownText;
    uint32_t m_CountdownTip = 0xFFFFFFFFu; // none
    TipTextLookup m_TipText = nullptr;

    std::string m_ProgramFolder;
    int m_ExpansionGame = 0;
    uint32_t m_NextId = 1;
    ScriptDialogueHooks m_Dialogue;
    uint32_t (*m_GameTime)() = nullptr;
    std::string m_LastFault;
    int m_EntrylessScripts = 0;
    // While the scripts part loads: the script loaded for each stored name (none for a missing
    // library), which the queued calls' script indexes name.
    std::vector<RiziruScriptInterface*> m_LoadingScripts;
    int m_LoadingPart = 0;
};

extern RiziruScriptManager gRiziruScriptManager;

// The saved game's step for the scripts part.
int SaveScriptsPart(K_File& file);
int LoadScriptsPart(K_File& file);
