#pragma once
// Locks and the thread-binding object. K_CriticalSection is the lock of the network objects (a
// recursive lock, as their callbacks re-enter it). K_Thread owns one serving thread: other
// threads run functions on it and wait for them, and it runs its registered callbacks on every
// pass. The game itself creates no K_Thread: its network objects run on the main thread.
#include "k_standard/K_List.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class K_CriticalSection {
public:
    void Enter() { m_Section.lock(); }
    void Leave() { m_Section.unlock(); }

    std::recursive_mutex m_Section;
};

// A number for the calling thread, never 0, unique for the life of the process.
uint32_t K_GetCurrentThreadId();

using K_ThreadFunction = void (*)(void* user, void* data);

struct K_ThreadCallback {
    uint32_t m_Reserved;
    K_ThreadFunction m_pCallback;
    void* m_pObject;
    void* m_pData;
};
using K_ThreadCallbackHandle = K_List<K_ThreadCallback>::Node*;

class K_Thread {
public:
    K_Thread();
    ~K_Thread(); // Stop

    // Starts the serving thread. Each pass waits up to passMilliseconds for queued functions and
    // runs them, then runs the callbacks unless the thread is held. 0 when it already runs.
    int Start(uint32_t passMilliseconds);
    // Runs the functions already queued, ends the thread and waits for it. From the serving
    // thread itself it only asks the thread to end; a later Stop or the destructor waits.
    void Stop();

    bool IsCurrentThread() const { return K_GetCurrentThreadId() == m_ThreadId.load(); }
    // Runs function(user, data) on the serving thread and returns 1 once it has run there; on
    // that thread itself it runs at once. 0 (nothing run) for a null function, without a
    // serving thread, or once Stop has begun.
    int RunOnThread(K_ThreadFunction function, void* user, void* data);

    K_ThreadCallbackHandle AddCallback(K_ThreadFunction callback, void* object, void* data);
    void RemoveCallback(K_ThreadCallbackHandle handle); // a null handle does nothing
    void SetHold() { m_Hold = 1; }
    void ClearHold() { m_Hold = 0; }

private:
    struct RunRequest;
    static void RunApc(RunRequest* request);
    void Serve(uint32_t passMilliseconds);
    bool WaitAlertable(uint32_t milliseconds); // runs queued requests; true when the thread ends
    void RunCallbacks();

    std::atomic<uint32_t> m_ThreadId;
    std::thread m_Thread;
    std::atomic<int32_t> m_Hold;
    K_List<K_ThreadCallback> m_Callbacks;
    K_CriticalSection m_Lock; // guards m_Callbacks and m_pWalkNext
    // The callback walk's next node, moved on when a callback removes it during the walk.
    K_ThreadCallbackHandle m_pWalkNext;

    // The queue of run requests stands in for the system's asynchronous procedure calls.
    std::mutex m_QueueLock;
    std::condition_variable m_QueueSignal;
    K_List<RunRequest*> m_Queue;
    bool m_Accepting;
    bool m_Stopping;
};
