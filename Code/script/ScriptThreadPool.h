#pragma once
// The script workers. Every call into a script's entry point (Setup, Event, Skip, Abort) runs on
// a worker: a coroutine with its own stack on the main thread, so that a script may park in the
// middle of its code until a condition holds and the game goes on meanwhile. Exactly one of the
// main flow and the workers it handed over to runs at a time. One global instance, `gScriptThreadPool`.
//
// Seam (does nothing until the script manager and the event records are wired to it):
//   ScriptPoolHost - the event tests of wait records and of registered events, the freeing of
//                    event records, the manager's skip state, script lookup by position, and
//                    the unload-and-load of a pending script load.
//   ScriptCallLog  - told of every hand-over into a script (none by default): what a run of a
//                    level script did, turn by turn, to set beside another run.
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "script/ScriptEvent.h"

#include <cstdint>

namespace platform {
class Coroutine;
}
class K_File;
class RiziruScriptInterface;

class ScriptPoolHost {
public:
    virtual ~ScriptPoolHost() = default;
    // The event test of a parked script's wait record; 1 when the wait is over.
    virtual int TestWait(ScriptEvent* pRecord, int skipping);
    // The event test of a registered event of the script's event pass; 1 when the record is
    // done with (fired, its Event call made through the interface, or its object gone).
    virtual int TestEvent(ScriptEvent* pRecord, RiziruScriptInterface* pInterface);
    virtual void FreeEvent(ScriptEvent* pRecord);
    virtual int GetSkipState();
    virtual void SetSkipState(int skipping);
    virtual ScriptEntry GetSkipEntry(RiziruScriptInterface* pInterface);
    virtual ScriptEventEntry GetEventEntry(RiziruScriptInterface* pInterface);
    virtual int GetScriptIndex(RiziruScriptInterface* pInterface);
    virtual RiziruScriptInterface* GetScriptByIndex(int index);
    virtual void UnloadAll();
    virtual int LoadRequestedScript(const K_String& name, const uint32_t* pParameters, int callSetup);
    // One line for the log: a call that could not run or that an exception left.
    virtual void ReportCallFault(RiziruScriptInterface* pInterface, const char* pWhat);
};

struct ScriptWorker {
    platform::Coroutine* m_pCoroutine; // stands for the thread and its two events
    int m_Running;                     // 1 from the hand-over of a call until its entry returns
    int m_EventCall;                   // the call in progress is an Event call
    int m_MayWait;                     // 0 while an Abort call runs
    RiziruScriptInterface* m_pInterface;
    ScriptEvent* m_pWaitRecord; // owned while parked
    // The call being started: the block the hand-over passes to the worker.
    ScriptEntry m_PlainEntry;
    ScriptEventEntry m_EventEntry;
    BSEvent m_Code;
    uint32_t m_A;
    uint32_t m_B;
    uint32_t m_Serial; // tells a reused address from the worker a walk saw
    int m_EndPending;  // asked to end while its own code ran: ended once the hand-over returns
};

// The entry point a hand-over goes into; a resume goes back into a parked call.
enum ScriptCallEntry { kScriptCallSetup, kScriptCallEvent, kScriptCallSkip, kScriptCallAbort,
                       kScriptCallResume };

class ScriptCallLog {
public:
    virtual ~ScriptCallLog() = default;
    // Before the hand-over; code, a and b are the Event call's (0 for the others).
    virtual void OnScriptCall(RiziruScriptInterface* pInterface, ScriptCallEntry entry,
                              BSEvent code, uint32_t a, uint32_t b) = 0;
};

struct ScriptCall {
    ScriptEventEntry m_Entry;
    RiziruScriptInterface* m_pInterface;
    BSEvent m_Code;
    uint32_t m_A;
    uint32_t m_B;
};

class ScriptThreadPool {
public:
    static constexpr int kParameterCount = 10;

    ScriptThreadPool();
    ~ScriptThreadPool(); // Shutdown

    void Init();
    void Shutdown();
    void ReleaseAll();
    ScriptWorker* GetWorker();
    void EndWorker(ScriptWorker* pWorker);
    void CallScript(ScriptEntry entry, RiziruScriptInterface* pInterface);
    void CallEvent(ScriptEventEntry entry, RiziruScriptInterface* pInterface, BSEvent code,
                   uint32_t a, uint32_t b);
    void CallAbort(ScriptEntry entry, RiziruScriptInterface* pInterface);
    // 1 when the script was parked and its condition now holds; 0 at once when the call may not
    // wait (Abort, or not called from a worker): the caller keeps its record.
    int WaitForEvent(ScriptEvent* pRecord);
    void ResumeWaitingScripts();
    void EndWaitingScripts(RiziruScriptInterface* pInterface);
    int IsEventScriptWaiting();
    // The queued Event calls in a saved game: a count, then per call the script's position in
    // the manager's list, the code and the two values (u32 each, little-endian). 1, or 0 when a
    // write fails or the block is cut short (with the refusal line); a call whose script is not
    // loaded is read and dropped.
    int SaveQueuedCalls(K_File& file);
    int LoadQueuedCalls(K_File& file);
    static constexpr uint32_t kSavedCallBytes = 16;
    void RequestScriptLoad(int kind, const K_String& name, const uint32_t* pParameters);
    void RunPendingScriptLoad();

    // The script manager holds a pending load while it walks its scripts and events, and carries
    // it out when the walk is over, so no walk sees its scripts unloaded under it.
    void HoldPendingLoad(int hold);

    void SetHost(ScriptPoolHost* pHost); // null: the empty host
    void SetCallLog(ScriptCallLog* pLog) { m_pCallLog = pLog; } // null: no log
    ScriptPoolHost* GetHost() const { return m_pHost; }
    ScriptWorker* GetCurrentWorker() const { return m_pCurrentWorker; }
    uint32_t GetQueuedCount() const { return m_QueuedCalls.GetCount(); }
    uint32_t GetWaitingCount() const { return m_WaitingWorkers.GetCount(); }
    uint32_t GetIdleCount() const { return m_IdleWorkers.GetCount(); }
    int HasPendingLoad() const { return m_PendingLoad; }
    // Members called from code other than the one that runs now; 0 unless the one-runner rule broke.
    uint32_t GetRunnerFaults() const { return m_RunnerFaults; }

private:
    int CheckRunner();
    void LogCall(RiziruScriptInterface* pInterface, ScriptCallEntry entry, BSEvent code = BSEvent(0),
                 uint32_t a = 0, uint32_t b = 0);
    int HandOver(ScriptWorker* pWorker, int newCall);
    int FinishEndPending(ScriptWorker* pWorker, K_List<ScriptWorker*>& list);
    static void WorkerBody(void* pWorker);

    ScriptWorker* m_pCurrentWorker;
    K_List<ScriptWorker*> m_IdleWorkers;
    K_List<ScriptWorker*> m_WaitingWorkers;
    K_List<ScriptCall*> m_FreeCalls;
    K_List<ScriptCall*> m_QueuedCalls;
    int m_PendingLoad;
    K_String m_PendingName;
    uint32_t m_PendingParameters[kParameterCount];
    int m_PendingHasParameters;

    ScriptPoolHost* m_pHost;
    ScriptCallLog* m_pCallLog;
    uint32_t m_NextSerial;
    int m_LoadHold;
    uint32_t m_RunnerFaults;
};

extern ScriptThreadPool gScriptThreadPool;
