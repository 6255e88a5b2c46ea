#include "script/ScriptThreadPool.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "platform/Coroutine.h"

ScriptThreadPool gScriptThreadPool;

int ScriptPoolHost::TestWait(ScriptEvent*, int) { return 1; }
int ScriptPoolHost::TestEvent(ScriptEvent*, RiziruScriptInterface*) { return 0; }
void ScriptPoolHost::FreeEvent(ScriptEvent*) {}
int ScriptPoolHost::GetSkipState() { return 0; }
void ScriptPoolHost::SetSkipState(int) {}
ScriptEntry ScriptPoolHost::GetSkipEntry(RiziruScriptInterface*) { return nullptr; }
ScriptEventEntry ScriptPoolHost::GetEventEntry(RiziruScriptInterface*) { return nullptr; }
int ScriptPoolHost::GetScriptIndex(RiziruScriptInterface*) { return -1; }
RiziruScriptInterface* ScriptPoolHost::GetScriptByIndex(int) { return nullptr; }
void ScriptPoolHost::UnloadAll() {}
int ScriptPoolHost::LoadRequestedScript(const K_String&, const uint32_t*, int) { return 0; }
void ScriptPoolHost::ReportCallFault(RiziruScriptInterface*, const char*) {}

namespace kscriptpool_internal {

ScriptPoolHost gEmptyHost;

template <typename T> typename K_List<T>::Node* FindNode(K_List<T>& list, T value) {
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data == value) return node;
    return nullptr;
}

template <typename T> void RemoveValue(K_List<T>& list, T value) {
    if (auto* node = FindNode(list, value)) list.Remove(node);
}

} // namespace kscriptpool_internal

ScriptThreadPool::ScriptThreadPool()
    : m_pCurrentWorker(nullptr), m_PendingLoad(0), m_PendingParameters{},
      m_PendingHasParameters(0), m_pHost(&kscriptpool_internal::gEmptyHost), m_pCallLog(nullptr), m_NextSerial(1),
      m_LoadHold(0), m_RunnerFaults(0) {}

ScriptThreadPool::~ScriptThreadPool() { Shutdown(); }

// Every member runs on the code that runs now: the main flow while no worker is current, else
// the current worker's coroutine. Anything else means two runners, which must never happen.
int ScriptThreadPool::CheckRunner() {
    platform::Coroutine* running = platform::Coroutine::Current();
    platform::Coroutine* expected = m_pCurrentWorker ? m_pCurrentWorker->m_pCoroutine : nullptr;
    if (running == expected) return 1;
    ++m_RunnerFaults;
    return 0;
}

void ScriptThreadPool::LogCall(RiziruScriptInterface* pInterface, ScriptCallEntry entry,
                               BSEvent code, uint32_t a, uint32_t b) {
    if (m_pCallLog) m_pCallLog->OnScriptCall(pInterface, entry, code, a, b);
}

void ScriptThreadPool::Init() {
    Shutdown();
    m_pCurrentWorker = nullptr;
    m_PendingLoad = 0;
    m_PendingName = K_String();
    m_PendingHasParameters = 0;
    m_LoadHold = 0;
}

void ScriptThreadPool::Shutdown() {
    ScriptWorker* worker = nullptr;
    while (m_WaitingWorkers.RemoveHead(&worker)) EndWorker(worker);
    while (m_IdleWorkers.RemoveHead(&worker)) EndWorker(worker);
    ScriptCall* call = nullptr;
    while (m_QueuedCalls.RemoveHead(&call)) delete call;
    while (m_FreeCalls.RemoveHead(&call)) delete call;
    m_pCurrentWorker = nullptr;
    m_WaitingWorkers.Reset();
    m_IdleWorkers.Reset();
    m_QueuedCalls.Reset();
    m_FreeCalls.Reset();
}

void ScriptThreadPool::ReleaseAll() {
    CheckRunner();
    ScriptWorker* worker = nullptr;
    while (m_WaitingWorkers.RemoveHead(&worker)) EndWorker(worker);
    m_pCurrentWorker = nullptr;
    ScriptCall* call = nullptr;
    while (m_QueuedCalls.RemoveHead(&call)) delete call;
    while (m_FreeCalls.RemoveHead(&call)) delete call;
    // A load asked for during the last Abort of a game would otherwise unload the next game's
    // script at its first event.
    m_PendingLoad = 0;
    m_PendingName = K_String();
    m_PendingHasParameters = 0;
}

ScriptWorker* ScriptThreadPool::GetWorker() {
    CheckRunner();
    for (auto* node = m_IdleWorkers.GetHeadNode(); node; node = node->m_pNext) {
        ScriptWorker* worker = node->m_Data;
        if (!worker->m_Running && !worker->m_EndPending) {
            worker->m_EventCall = 0;
            return worker;
        }
    }
    ScriptWorker* worker = new ScriptWorker{};
    worker->m_pCoroutine = new platform::Coroutine;
    worker->m_MayWait = 1;
    worker->m_Serial = m_NextSerial++;
    m_IdleWorkers.AddTail(worker);
    return worker;
}

// A parked call is unwound on its own stack (the destructors of the script's frames run, and its
// blocking command returns into nothing: no command is carried out) before the stack is freed.
void ScriptThreadPool::EndWorker(ScriptWorker* pWorker) {
    if (!pWorker) return;
    if (pWorker->m_pCoroutine->IsRunning()) {
        // Its own code is on the stack below us: it ends when the hand-over into it returns.
        pWorker->m_EndPending = 1;
        return;
    }
    if (pWorker->m_pCoroutine->IsSuspended()) {
        ScriptWorker* previous = m_pCurrentWorker;
        m_pCurrentWorker = pWorker;
        pWorker->m_MayWait = 0;
        pWorker->m_pCoroutine->Unwind();
        m_pCurrentWorker = previous;
    }
    if (pWorker->m_pWaitRecord) m_pHost->FreeEvent(pWorker->m_pWaitRecord);
    delete pWorker->m_pCoroutine;
    delete pWorker;
}

void ScriptThreadPool::WorkerBody(void* pArgument) {
    ScriptWorker* worker = static_cast<ScriptWorker*>(pArgument);
    if (worker->m_EventCall)
        worker->m_EventEntry(worker->m_pInterface, worker->m_Code, worker->m_A, worker->m_B);
    else
        worker->m_PlainEntry(worker->m_pInterface);
}

// Runs the worker until its entry point returns or it parks; 1 when it parked. A call that could
// not start or that an exception left counts as returned.
int ScriptThreadPool::HandOver(ScriptWorker* pWorker, int newCall) {
    ScriptWorker* previous = m_pCurrentWorker;
    m_pCurrentWorker = pWorker;
    RiziruScriptInterface* pInterface = pWorker->m_pInterface;
    platform::Coroutine::Result result = newCall
        ? pWorker->m_pCoroutine->Start(&ScriptThreadPool::WorkerBody, pWorker)
        : pWorker->m_pCoroutine->Resume();
    m_pCurrentWorker = previous;
    if (result == platform::Coroutine::Suspended) return 1;
    if (result == platform::Coroutine::Failed)
        m_pHost->ReportCallFault(pInterface, "the script's stack could not be made: call not run");
    else if (result == platform::Coroutine::Threw)
        m_pHost->ReportCallFault(pInterface, "an exception left the script: call ended");
    pWorker->m_Running = 0;
    pWorker->m_pInterface = nullptr;
    return 0;
}

// A worker asked to end while its own code ran is ended now that the hand-over has returned.
int ScriptThreadPool::FinishEndPending(ScriptWorker* pWorker, K_List<ScriptWorker*>& list) {
    if (!pWorker->m_EndPending) return 0;
    kscriptpool_internal::RemoveValue(list, pWorker);
    pWorker->m_EndPending = 0;
    EndWorker(pWorker);
    return 1;
}

void ScriptThreadPool::CallScript(ScriptEntry entry, RiziruScriptInterface* pInterface) {
    CheckRunner();
    if (!entry) return;
    ScriptWorker* worker = GetWorker();
    worker->m_Running = 1;
    worker->m_pInterface = pInterface;
    worker->m_PlainEntry = entry;
    LogCall(pInterface, entry == m_pHost->GetSkipEntry(pInterface) ? kScriptCallSkip : kScriptCallSetup);
    int parked = HandOver(worker, 1);
    if (FinishEndPending(worker, m_IdleWorkers)) return;
    if (parked) {
        kscriptpool_internal::RemoveValue(m_IdleWorkers, worker);
        m_WaitingWorkers.AddTail(worker);
    }
}

void ScriptThreadPool::CallEvent(ScriptEventEntry entry, RiziruScriptInterface* pInterface,
                                 BSEvent code, uint32_t a, uint32_t b) {
    CheckRunner();
    if (!entry) return;
    if (IsEventScriptWaiting()) {
        // Event calls run one at a time: while one is parked the others wait their turn.
        ScriptCall* call = nullptr;
        if (!m_FreeCalls.RemoveHead(&call)) call = new ScriptCall;
        *call = ScriptCall{entry, pInterface, code, a, b};
        m_QueuedCalls.AddTail(call);
        return;
    }
    ScriptWorker* worker = GetWorker();
    worker->m_EventCall = 1;
    worker->m_Running = 1;
    worker->m_pInterface = pInterface;
    worker->m_EventEntry = entry;
    worker->m_Code = code;
    worker->m_A = a;
    worker->m_B = b;
    LogCall(pInterface, kScriptCallEvent, code, a, b);
    int parked = HandOver(worker, 1);
    if (!FinishEndPending(worker, m_IdleWorkers) && parked) {
        kscriptpool_internal::RemoveValue(m_IdleWorkers, worker);
        m_WaitingWorkers.AddTail(worker);
    }
    RunPendingScriptLoad();
}

void ScriptThreadPool::CallAbort(ScriptEntry entry, RiziruScriptInterface* pInterface) {
    CheckRunner();
    if (!entry) return;
    // Called from a worker too (a script that unloads another): the Abort is a coroutine nested
    // in the calling one, so it returns to that worker and never to the main flow.
    ScriptWorker* worker = GetWorker();
    worker->m_Running = 1;
    worker->m_pInterface = pInterface;
    worker->m_PlainEntry = entry;
    worker->m_MayWait = 0;
    LogCall(pInterface, kScriptCallAbort);
    HandOver(worker, 1);
    worker->m_MayWait = 1;
    FinishEndPending(worker, m_IdleWorkers);
}

int ScriptThreadPool::WaitForEvent(ScriptEvent* pRecord) {
    CheckRunner();
    ScriptWorker* worker = m_pCurrentWorker;
    if (!worker || !worker->m_MayWait) return 0;
    if (platform::Coroutine::Current() != worker->m_pCoroutine) return 0;
    worker->m_pWaitRecord = pRecord;
    // Throws through the script's frames when the worker is ended while parked.
    worker->m_pCoroutine->Suspend();
    return 1;
}

void ScriptThreadPool::ResumeWaitingScripts() {
    CheckRunner();
    // Resumed scripts may end other parked scripts (unloading them) or park again: the walk goes
    // over the workers it found at its start and takes each only while it is still listed.
    struct Seen {
        ScriptWorker* m_pWorker;
        uint32_t m_Serial;
    };
    K_List<Seen> seen;
    for (auto* node = m_WaitingWorkers.GetHeadNode(); node; node = node->m_pNext)
        seen.AddTail(Seen{node->m_Data, node->m_Data->m_Serial});
    int eventParked = 0;
    for (auto* entry = seen.GetHeadNode(); entry; entry = entry->m_pNext) {
        auto* node = kscriptpool_internal::FindNode(m_WaitingWorkers, entry->m_Data.m_pWorker);
        if (!node || node->m_Data->m_Serial != entry->m_Data.m_Serial) continue;
        ScriptWorker* worker = node->m_Data;
        if (worker->m_pCoroutine->IsRunning()) continue;
        int skipping = 0;
        if (worker->m_EventCall) {
            eventParked = 1;
            skipping = m_pHost->GetSkipState();
        }
        if (!worker->m_pWaitRecord || !m_pHost->TestWait(worker->m_pWaitRecord, skipping)) continue;
        m_pHost->FreeEvent(worker->m_pWaitRecord);
        worker->m_pWaitRecord = nullptr;
        RiziruScriptInterface* pInterface = worker->m_pInterface;
        LogCall(pInterface, kScriptCallResume);
        int parked = HandOver(worker, 0);
        if (FinishEndPending(worker, m_WaitingWorkers)) continue;
        if (parked) continue;
        if (worker->m_EventCall) {
            int wasSkipping = m_pHost->GetSkipState();
            m_pHost->SetSkipState(0);
            if (wasSkipping) {
                ScriptEntry skip = m_pHost->GetSkipEntry(pInterface);
                if (skip) CallScript(skip, pInterface);
            }
        }
        // Looked up again: the Skip call may have changed the list.
        kscriptpool_internal::RemoveValue(m_WaitingWorkers, worker);
        m_IdleWorkers.AddTail(worker);
    }
    seen.Reset();
    if (eventParked) return;
    ScriptCall* call = nullptr;
    if (m_QueuedCalls.RemoveHead(&call)) {
        ScriptCall copy = *call;
        m_FreeCalls.AddTail(call);
        CallEvent(copy.m_Entry, copy.m_pInterface, copy.m_Code, copy.m_A, copy.m_B);
    }
}

void ScriptThreadPool::EndWaitingScripts(RiziruScriptInterface* pInterface) {
    CheckRunner();
    // Ending a worker runs the destructors of the script's frames, which may call back into the
    // pool: each search starts again from the head of the list.
    for (;;) {
        auto* node = m_WaitingWorkers.GetHeadNode();
        while (node && (node->m_Data->m_pInterface != pInterface || node->m_Data->m_EndPending))
            node = node->m_pNext;
        if (!node) break;
        ScriptWorker* worker = node->m_Data;
        if (worker->m_pCoroutine->IsRunning()) {
            worker->m_EndPending = 1; // its code is below us: its hand-over ends it
            continue;
        }
        m_WaitingWorkers.Remove(node);
        EndWorker(worker);
    }
    auto* callNode = m_QueuedCalls.GetHeadNode();
    while (callNode) {
        auto* next = callNode->m_pNext;
        if (callNode->m_Data->m_pInterface == pInterface) {
            ScriptCall* call = callNode->m_Data;
            m_QueuedCalls.Remove(callNode);
            m_FreeCalls.AddTail(call);
        }
        callNode = next;
    }
}

int ScriptThreadPool::IsEventScriptWaiting() {
    for (auto* node = m_WaitingWorkers.GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data->m_EventCall && !node->m_Data->m_EndPending) return 1;
    return 0;
}

int ScriptThreadPool::SaveQueuedCalls(K_File& file) {
    CheckRunner();
    uint32_t count = m_QueuedCalls.GetCount();
    if (!file.Write(&count, 4, 1)) return 0;
    for (auto* node = m_QueuedCalls.GetHeadNode(); node; node = node->m_pNext) {
        const ScriptCall* call = node->m_Data;
        uint32_t words[4] = {uint32_t(m_pHost->GetScriptIndex(call->m_pInterface)),
                             uint32_t(call->m_Code), call->m_A, call->m_B};
        if (!file.Write(words, 4, 4)) return 0;
    }
    return 1;
}

int ScriptThreadPool::LoadQueuedCalls(K_File& file) {
    CheckRunner();
    int64_t start = file.Tell();
    uint32_t count = 0;
    if (!file.Read(&count, 4, 1)) {
        K_ReportRefusal(file, "queued call count past the end", start);
        return 0;
    }
    // The count comes from the file: it must fit the bytes that are left before any call is read.
    int64_t size = file.GetSize();
    int64_t left = size < 0 ? 0 : size - file.Tell();
    if (int64_t(count) * kSavedCallBytes > left) {
        K_ReportRefusal(file, "queued calls past the end", start);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t words[4];
        int64_t at = file.Tell();
        if (!file.Read(words, 4, 4)) {
            K_ReportRefusal(file, "queued call past the end", at);
            return 0;
        }
        RiziruScriptInterface* pInterface = words[0] > 0x7FFFFFFFu
            ? nullptr
            : m_pHost->GetScriptByIndex(int(words[0]));
        ScriptEventEntry entry = pInterface ? m_pHost->GetEventEntry(pInterface) : nullptr;
        if (!entry) continue; // its script is not loaded, or has no Event
        ScriptCall* call = nullptr;
        if (!m_FreeCalls.RemoveHead(&call)) call = new ScriptCall;
        *call = ScriptCall{entry, pInterface, static_cast<BSEvent>(int32_t(words[1])), words[2],
                           words[3]};
        m_QueuedCalls.AddTail(call);
    }
    return 1;
}

void ScriptThreadPool::RequestScriptLoad(int kind, const K_String& name,
                                         const uint32_t* pParameters) {
    CheckRunner();
    if (kind != 1) return;
    m_PendingLoad = 1;
    m_PendingName = name;
    // Copied: the block lives in the asking script's library, which the load unloads.
    m_PendingHasParameters = pParameters ? 1 : 0;
    for (int i = 0; i < kParameterCount; ++i)
        m_PendingParameters[i] = pParameters ? pParameters[i] : 0;
}

void ScriptThreadPool::RunPendingScriptLoad() {
    CheckRunner();
    // Unloading from inside a script would pull its own code from under it: loads run from the
    // main flow only, and not while the manager walks its scripts.
    if (!m_PendingLoad || m_pCurrentWorker || m_LoadHold > 0) return;
    m_PendingLoad = 0;
    K_String name = m_PendingName;
    uint32_t parameters[kParameterCount];
    for (int i = 0; i < kParameterCount; ++i) parameters[i] = m_PendingParameters[i];
    int hasParameters = m_PendingHasParameters;
    m_PendingName = K_String();
    m_PendingHasParameters = 0;
    m_pHost->UnloadAll();
    m_pHost->LoadRequestedScript(name, hasParameters ? parameters : nullptr, 1);
}

void ScriptThreadPool::HoldPendingLoad(int hold) {
    m_LoadHold += hold ? 1 : -1;
    if (m_LoadHold < 0) m_LoadHold = 0;
}

void ScriptThreadPool::SetHost(ScriptPoolHost* pHost) {
    m_pHost = pHost ? pHost : &kscriptpool_internal::gEmptyHost;
}
