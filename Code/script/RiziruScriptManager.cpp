/*
 * Keeps the loaded scripts of a game and drives them turn by turn. LoadScript opens a library,
 * ties its entry points to a new interface and lists both under an id; Update resumes waiting
 * calls and walks that list, and UnloadEntry runs the Abort before freeing them. As host of
 * gScriptThreadPool the manager also answers the pool's questions about entries, waits and events.
 * Init has to come before campaign globals can hold values. Scripts share those globals, the named
 * objects, the waypoints and one countdown through the manager.
 */
#include "script/RiziruScriptManager.h"

#include "k_standard/K_List.h"
#include "script/RiziruScriptInterface.h"
#include "script/ScriptLibrary.h"

RiziruScriptManager gRiziruScriptManager;

// The pointers start null so that the Release at the head of the first Init has nothing to free.
RiziruScriptManager::RiziruScriptManager()
    : m_CampaignGlobalCount(0), m_pCampaignGlobals(nullptr), m_pCampaignGlobalsSnapshot(nullptr),
      m_Skipping(0), m_CountdownStart(0), m_CountdownLength(0), m_CountdownState(0) {}

RiziruScriptManager::~RiziruScriptManager() { Release(); }

// Begins with Release, so a repeated Init unloads the old scripts and frees the old arrays instead
// of leaking them. Both arrays start at zero, and the result is always 1.
int RiziruScriptManager::Init() {
    Release();
    m_Skipping = 0;
    m_CampaignGlobalCount = kCampaignGlobalCount;
    m_pCampaignGlobals = new uint32_t[kCampaignGlobalCount]();
    m_pCampaignGlobalsSnapshot = new uint32_t[kCampaignGlobalCount]();
    m_ScriptName = K_String();
    gScriptThreadPool.SetHost(this);
    return 1;
}

void RiziruScriptManager::Release() {
    // Must come first: it runs the Abort functions, which may still use the campaign globals and
    // the pool's host that are taken away below.
    UnloadAll();
    // Withdraws only its own registration; a host set by another manager stays in place.
    if (gScriptThreadPool.GetHost() == this) gScriptThreadPool.SetHost(nullptr);
    delete[] m_pCampaignGlobals;
    delete[] m_pCampaignGlobalsSnapshot;
    m_pCampaignGlobals = nullptr;
    m_pCampaignGlobalsSnapshot = nullptr;
    m_CampaignGlobalCount = 0;
    m_Skipping = 0;
    m_NamedObjects.Reset();
    m_MapWaypoints.Reset();
    m_CameraWaypoints.Reset();
    m_Scripts.Reset();
    m_ScriptName = K_String();
    m_GameCameraOn = 1;
    StopCountdown();
}

// Unlike Release, this keeps the campaign globals, their snapshot and the host registration, so
// the manager can load scripts again without another Init.
void RiziruScriptManager::ResetForNewGame() {
    m_ScriptName = K_String();
    UnloadAll();
    m_GameCameraOn = 1;
    m_NamedObjects.RemoveAll();
    m_MapWaypoints.RemoveAll();
    m_CameraWaypoints.RemoveAll();
    StopCountdown();
}

void RiziruScriptManager::ClearCampaignGlobals() {
    for (uint32_t i = 0; m_pCampaignGlobals && i < m_CampaignGlobalCount; ++i)
        m_pCampaignGlobals[i] = 0;
}

// Goes back to the last snapshot, which LoadScript takes right after a Setup; before any snapshot
// the values are zeros. Testing one pointer is enough because both arrays are made and freed
// together.
void RiziruScriptManager::RestoreCampaignGlobals() {
    for (uint32_t i = 0; m_pCampaignGlobals && i < m_CampaignGlobalCount; ++i)
        m_pCampaignGlobals[i] = m_pCampaignGlobalsSnapshot[i];
}

void RiziruScriptManager::SnapshotCampaignGlobals() {
    for (uint32_t i = 0; m_pCampaignGlobals && i < m_CampaignGlobalCount; ++i)
        m_pCampaignGlobalsSnapshot[i] = m_pCampaignGlobals[i];
}

// The index comes from script code: out of range reads 0 and writes nothing.
uint32_t RiziruScriptManager::GetCampaignGlobal(uint32_t index) {
    if (!m_pCampaignGlobals || index >= m_CampaignGlobalCount) return 0;
    return m_pCampaignGlobals[index];
}

void RiziruScriptManager::SetCampaignGlobal(uint32_t index, uint32_t value) {
    if (!m_pCampaignGlobals || index >= m_CampaignGlobalCount) return;
    m_pCampaignGlobals[index] = value;
}

// Returns the new script's id, or 0 when nothing was loaded. With m_EntrylessScripts set, just the
// library name is checked: the script gets no library and no entry points, and its record holds a
// null library.
uint32_t RiziruScriptManager::LoadScript(const K_String& name, const uint32_t* pParameters,
                                         int callSetup) {
    m_ScriptName = name;
    ScriptLibrary* library = nullptr;
    if (m_EntrylessScripts) {
        std::string file;
        if (!BuildScriptLibraryName(name, m_ExpansionGame, &file)) return 0;
    } else {
        library = new ScriptLibrary;
    }
    if (library && !library->Open(m_ProgramFolder, name, m_ExpansionGame)) {
        // A level without its script runs without one. The reason is kept for the log.
        m_LastFault = library->GetError();
        delete library;
        return 0;
    }
    RiziruScriptInterface* script = new RiziruScriptInterface;
    script->Init();
    // Parameters and entry points are set before CallSetup because the Setup runs with them.
    if (pParameters) script->SetupScriptParams(pParameters);
    if (library) {
        script->SetSetupFunction(library->m_Setup);
        script->SetEventFunction(library->m_Event);
        script->SetSkipFunction(library->m_Skip);
        script->SetAbortFunction(library->m_Abort);
    }
    if (callSetup) {
        script->CallSetup();
        // The snapshot includes what the Setup changed. With callSetup 0 the earlier snapshot
        // stays, so a later restore goes back to that one.
        SnapshotCampaignGlobals();
    }
    // The id is given after the Setup, so until then the script is not in m_Scripts and
    // GetScriptIndex answers -1 for it.
    uint32_t id = m_NextId++;
    // 0 means failure to callers and the end of the walk in Update, so a wrapped counter continues
    // at 1: after 0xFFFFFFFF comes 1.
    if (m_NextId == 0) m_NextId = 1;
    m_Scripts.AddTail(ScriptEntryRecord{id, library, script, 0, name});
    return id;
}

int RiziruScriptManager::LoadRequestedScript(const K_String& name, const uint32_t* pParameters,
                                             int callSetup) {
    return LoadScript(name, pParameters, callSetup) != 0;
}

K_List<ScriptEntryRecord>::Node* RiziruScriptManager::FindEntry(uint32_t id) {
    for (auto* node = m_Scripts.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data.m_Id == id) return node;
    return nullptr;
}

// True when a call of the script is on the stack of the code running now: its library must stay.
int RiziruScriptManager::IsRunningScript(RiziruScriptInterface* pInterface) {
    ScriptWorker* worker = gScriptThreadPool.GetCurrentWorker();
    return worker && worker->m_pInterface == pInterface;
}

void RiziruScriptManager::UnloadEntry(K_List<ScriptEntryRecord>::Node* pNode) {
    // A copy, because Remove takes the node away while the interface and library are still needed.
    ScriptEntryRecord entry = pNode->m_Data;
    // Out of the list first: the Abort may unload scripts itself, and walks must not find it.
    m_Scripts.Remove(pNode);
    entry.m_pInterface->CallAbort();
    // The interface goes before the library because it holds pointers to the library's functions.
    // A script without a library has null here, and delete ignores it.
    delete entry.m_pInterface;
    delete entry.m_pLibrary; // after its Abort: no code of it is on any stack now
}

// An unknown id or a second request for a pending script is ignored, so a repeated call cannot
// unload twice.
void RiziruScriptManager::UnloadScript(uint32_t id) {
    auto* node = FindEntry(id);
    if (!node || node->m_Data.m_UnloadPending) return;
    if (IsRunningScript(node->m_Data.m_pInterface)) {
        // Its own call is running: unloaded once that call has left (end of the turn's update).
        node->m_Data.m_UnloadPending = 1;
        gScriptThreadPool.EndWaitingScripts(node->m_Data.m_pInterface);
        return;
    }
    UnloadEntry(node);
}

// Takes the head afresh each time, since an Abort may change the list. It makes no IsRunningScript
// test, unlike UnloadScript, so it must not be reached from a call of one of these scripts.
void RiziruScriptManager::UnloadAll() {
    while (auto* node = m_Scripts.GetHeadNode()) UnloadEntry(node);
}

void RiziruScriptManager::RunPendingUnloads() {
    auto* node = m_Scripts.GetHeadNode();
    while (node) {
        if (node->m_Data.m_UnloadPending) {
            UnloadEntry(node);
            node = m_Scripts.GetHeadNode(); // the Abort may have changed the list
        } else {
            node = node->m_pNext;
        }
    }
}

// The index is a position in the list and shifts when an earlier script is unloaded; the id does
// not.
int RiziruScriptManager::GetScriptIndex(RiziruScriptInterface* pInterface) {
    int index = 0;
    for (auto* node = m_Scripts.GetHeadNode(); node; node = node->m_pNext, ++index)
        if (node->m_Data.m_pInterface == pInterface) return index;
    return -1;
}

RiziruScriptInterface* RiziruScriptManager::GetScriptByIndex(int index) {
    if (index < 0) return nullptr;
    // While a part is being loaded, indices refer to m_LoadingScripts instead of the live list. In
    // both cases an index past the end gives null.
    if (m_LoadingPart)
        return size_t(index) < m_LoadingScripts.size() ? m_LoadingScripts[size_t(index)] : nullptr;
    auto* node = m_Scripts.GetHeadNode();
    for (int i = 0; node && i < index; ++i) node = node->m_pNext;
    return node ? node->m_Data.m_pInterface : nullptr;
}

void RiziruScriptManager::Update() {
    // Only a running countdown expires, and only past its end: started at 1000 with length 500 it
    // still stands at 1500, where the remaining time reads 0, and stops from 1501 on.
    if (m_CountdownState == 1 && Now() > m_CountdownStart + m_CountdownLength) StopCountdown();
    // A load asked for by a script, and unloads of scripts whose own call ran, wait until the
    // walk is over: scripts are unloaded under neither the walk nor an event pass.
    gScriptThreadPool.HoldPendingLoad(1);
    gScriptThreadPool.ResumeWaitingScripts();
    // The walk goes by id and looks each node up again, because a script's Update may change the
    // list. With scripts 1, 2 and 3, a script 4 loaded by 2 has to wait for the next turn, as
    // lastId is 3.
    uint32_t lastId = m_Scripts.GetTailNode() ? m_Scripts.GetTailNode()->m_Data.m_Id : 0;
    uint32_t id = m_Scripts.GetHeadNode() ? m_Scripts.GetHeadNode()->m_Data.m_Id : 0;
    while (id != 0) {
        auto* node = FindEntry(id);
        if (!node) break;
        if (!node->m_Data.m_UnloadPending) node->m_Data.m_pInterface->Update();
        // Scripts loaded during the walk are not updated in it.
        node = FindEntry(id);
        if (!node || id == lastId) break;
        id = node->m_pNext ? node->m_pNext->m_Data.m_Id : 0;
    }
    // The hold is lifted before the pending work: unloads run first, then the requested load, so
    // that load starts after the old scripts are gone.
    gScriptThreadPool.HoldPendingLoad(0);
    RunPendingUnloads();
    gScriptThreadPool.RunPendingScriptLoad();
}

// m_Skipping changes before the dialogue hooks run, so a hook that asks sees the new state. Any
// hook may be unset and is then passed over.
void RiziruScriptManager::SetSkipState(int on) {
    m_Skipping = on ? 1 : 0;
    if (on) {
        if (m_Dialogue.m_DisableSpeech) m_Dialogue.m_DisableSpeech();
        if (m_Dialogue.m_DisableSubtitles) m_Dialogue.m_DisableSubtitles();
    } else {
        if (m_Dialogue.m_EnableSubtitles) m_Dialogue.m_EnableSubtitles();
        if (m_Dialogue.m_EnableSpeech) m_Dialogue.m_EnableSpeech();
    }
}

int RiziruScriptManager::PrepareForSave() {
    // Each pass with skipping on ends the parked call's current wait; a call that never stops
    // waiting would hold here, so the passes are bounded and Save then refuses.
    for (int pass = 0; pass < 100000 && gScriptThreadPool.IsEventScriptWaiting(); ++pass) {
        SetSkipState(1);
        gScriptThreadPool.ResumeWaitingScripts();
        // A resumed call may switch skipping off itself; going on would force it back on, so the
        // loop ends.
        if (!m_Skipping) break;
    }
    return 1;
}

void RiziruScriptManager::AddNamedObject(const K_String& name, uint32_t handle) {
    m_NamedObjects.AddTail(ScriptNamedObject{handle, name});
}

// The first match wins when a name was added twice. With no match handle is left as it was, so the
// caller must set a default beforehand.
void RiziruScriptManager::GetObjectID(const K_String& name, uint32_t& handle) {
    for (auto* node = m_NamedObjects.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data.m_Name == name) {
            handle = node->m_Data.m_Handle;
            return;
        }
}

void RiziruScriptManager::AddMapWaypoint(float x, float y, float z, const K_String& name) {
    m_MapWaypoints.AddTail(ScriptMapWaypoint{x, y, z, name});
}

void RiziruScriptManager::AddCameraWaypoint(const float position[3], const float target[3],
                                            const K_String& name) {
    ScriptCameraWaypoint waypoint{{position[0], position[1], position[2]},
                                  {target[0], target[1], target[2]}, name};
    m_CameraWaypoints.AddTail(waypoint);
}

// Leaves x and y untouched when the name is unknown and reports nothing; the stored z is not
// handed out.
void RiziruScriptManager::GetMapWaypoint(const K_String& name, float& x, float& y) {
    for (auto* node = m_MapWaypoints.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data.m_Name == name) {
            x = node->m_Data.m_X;
            y = node->m_Data.m_Y;
            return;
        }
}

// Returns 1 after filling both arrays, which need room for three floats, or 0 with neither
// touched.
int RiziruScriptManager::GetCameraWaypoint(const K_String& name, float position[3],
                                           float target[3]) {
    for (auto* node = m_CameraWaypoints.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data.m_Name == name) {
            for (int i = 0; i < 3; ++i) {
                position[i] = node->m_Data.m_Position[i];
                target[i] = node->m_Data.m_Target[i];
            }
            return 1;
        }
    return 0;
}

void RiziruScriptManager::StartCountdown(uint32_t length, const K_String& text) {
    m_CountdownStart = Now();
    m_CountdownLength = length;
    m_CountdownState = 1;
    m_CountdownText = text;
    m_CountdownTip = 0xFFFFFFFFu;
}

// Shows the text found for the id; if the hook is unset or finds nothing, the text of the previous
// countdown is used again.
void RiziruScriptManager::StartCountdownTip(uint32_t length, uint32_t textId) {
    K_String text = m_CountdownText;
    K_String found;
    if (m_TipText && m_TipText(textId, found)) text = found;
    StartCountdown(length, text);
    // Set last because StartCountdown resets the tip to 0xFFFFFFFF.
    m_CountdownTip = textId;
}

void RiziruScriptManager::PauseCountdown() {
    // State 0 is no countdown, 1 running and 2 paused. Pausing acts on 1 alone, so it cannot bring
    // a stopped countdown back.
    if (m_CountdownState == 1) m_CountdownState = 2;
}

void RiziruScriptManager::UnpauseCountdown() {
    if (m_CountdownState == 2) m_CountdownState = 1;
}

uint32_t RiziruScriptManager::GetCountdownRemaining() {
    uint32_t now = Now();
    uint32_t end = m_CountdownStart + m_CountdownLength;
    // Tested before the subtraction, which is unsigned: an end already passed would otherwise give
    // a huge remainder.
    if (m_CountdownState == 0 || end <= now) return 0;
    return end - now;
}

void RiziruScriptManager::SetCountdownRemaining(uint32_t ms) {
    // The start stays and the length is stretched to fit: started at 1000, with 1400 now and ms
    // 300, the length becomes 700, the end 1700 and the remainder 300.
    if (m_CountdownState != 0) m_CountdownLength = Now() - m_CountdownStart + ms;
}

void RiziruScriptManager::StopCountdown() {
    m_CountdownStart = 0;
    m_CountdownLength = 0;
    m_CountdownState = 0;
    m_CountdownText = K_String();
    m_CountdownTip = 0xFFFFFFFFu;
}

ScriptEntry RiziruScriptManager::GetSkipEntry(RiziruScriptInterface* pInterface) {
    return pInterface ? pInterface->GetSkipFunc() : nullptr;
}

ScriptEventEntry RiziruScriptManager::GetEventEntry(RiziruScriptInterface* pInterface) {
    return pInterface ? pInterface->GetEventFunc() : nullptr;
}

// Replaces the last fault, which LoadScript also writes, so only the newest is kept. A null text
// is stored as an empty one.
void RiziruScriptManager::ReportCallFault(RiziruScriptInterface*, const char* pWhat) {
    m_LastFault = pWhat ? pWhat : "";
}

// A wait is tested without an interface and with the caller's skipping flag, whereas TestEvent
// passes the interface and a fixed 0. A null record answers 1 in both.
int RiziruScriptManager::TestWait(ScriptEvent* pRecord, int skipping) {
    return pRecord ? pRecord->Test(nullptr, skipping) : 1;
}

int RiziruScriptManager::TestEvent(ScriptEvent* pRecord, RiziruScriptInterface* pInterface) {
    return pRecord ? pRecord->Test(pInterface, 0) : 1;
}

// The pool hands records back through this call; a null one is ignored by delete.
void RiziruScriptManager::FreeEvent(ScriptEvent* pRecord) { delete pRecord; }
