#pragma once
// The object through which a level script works: one per loaded script library, created and
// owned by the script manager and passed to every entry point of the library. It holds the
// script's entry points, its own data (globals, parameters, status, waypoints, vectors) and its
// registered events. The fields keep their order; scripts built against this header rely on it.
#include "k_standard/K_List.h"
#include "script/ScriptThreadPool.h"

#include <cstdint>

class RiziruScriptCommands;

struct ScriptWaypoint {
    float m_X;
    float m_Y;
};

struct ScriptVector {
    float m_X;
    float m_Y;
    float m_Z;
};

class RiziruScriptInterface {
public:
    static constexpr uint32_t kScriptGlobalCount = 256;
    static constexpr uint32_t kScriptParamCount = 10;

    RiziruScriptInterface();
    ~RiziruScriptInterface();
    // Copies would share the lists, which both would free.
    RiziruScriptInterface(const RiziruScriptInterface&) = delete;
    RiziruScriptInterface& operator=(const RiziruScriptInterface&) = delete;

    void Init();
    void Update();

    ScriptEntry GetSetupFunc() const { return m_SetupEntry; }
    ScriptEventEntry GetEventFunc() const { return m_EventEntry; }
    ScriptEntry GetSkipFunc() const { return m_SkipEntry; }
    ScriptEntry GetAbortFunc() const { return m_AbortEntry; }
    void SetSetupFunction(ScriptEntry entry) { m_SetupEntry = entry; }
    void SetEventFunction(ScriptEventEntry entry) { m_EventEntry = entry; }
    void SetSkipFunction(ScriptEntry entry) { m_SkipEntry = entry; }
    void SetAbortFunction(ScriptEntry entry) { m_AbortEntry = entry; }
    void CallSetup();
    void CallEvent(BSEvent code, uint32_t a, uint32_t b);
    void CallSkip();
    void CallAbort();

    // Indexes come from script code: one out of range reads 0 and writes nothing.
    void CreateScriptGlobals(uint32_t count);
    uint32_t GetScriptGlobal(uint32_t index);
    void SetScriptGlobal(uint32_t index, uint32_t value);
    uint32_t GetScriptParam(uint32_t index);
    void SetupScriptParams(const uint32_t* pParameters);
    int GetScriptStatus() const { return m_ScriptStatus; }
    void SetScriptStatus(int status);

    void WaypointCreate(float x, float y, uint32_t& id);
    void WaypointModify(uint32_t id, float x, float y);
    void WaypointDestroy(uint32_t id);
    void GetWaypoint(uint32_t id, float& x, float& y);
    void VectorCreate(float x, float y, float z, uint32_t& id);
    void VectorModify(uint32_t id, float x, float y, float z);
    void VectorDestroy(uint32_t id);
    void GetVector(uint32_t id, float& x, float& y, float& z);

    static uint32_t StripIDCreationBits(uint32_t id);
    void ResolveScriptIDs();

    void PauseAllEvents() { m_EventsPaused = 1; }
    void UnpauseAllEvents() { m_EventsPaused = 0; }
    void ClearAllEvents();
    // Takes the record; the registrations of events append through here.
    void AppendEvent(ScriptEvent* pRecord);
    int AreEventsPaused() const { return m_EventsPaused; }
    uint32_t GetEventCount() const { return m_pEvents ? m_pEvents->GetCount() : 0; }
    // The manager's one line per member and reason: indexes out of range, globals used before
    // they exist. Counted here for the log.
    uint32_t GetRefusedCalls() const { return m_RefusedCalls; }

private:
    void Clear();

    uint32_t m_Reserved;
    ScriptEntry m_SetupEntry;
    ScriptEventEntry m_EventEntry;
    ScriptEntry m_SkipEntry;
    ScriptEntry m_AbortEntry;
    int m_EventsPaused;
    uint32_t m_ScriptGlobalCount;
    uint32_t* m_pScriptGlobals;
    int m_ScriptStatus;
    uint32_t* m_pScriptParams;
    K_List<ScriptWaypoint>* m_pWaypoints;
    K_List<ScriptVector>* m_pVectors;
    K_List<ScriptEvent*>* m_pEvents;
    RiziruScriptCommands* m_pCommands;
    uint32_t m_Spare14;
    uint32_t m_Spare15;
    uint32_t m_Spare16;
    // Not part of the script's view: counts of refused calls, and the generation of the event
    // list, which a pass compares to notice a clear under it.
    uint32_t m_RefusedCalls = 0;
    uint32_t m_EventListGeneration = 0;
};
