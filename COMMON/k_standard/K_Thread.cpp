/*
 * Runs a serving thread that alternates between functions queued by other threads and a list of
 * registered callbacks. RunOnThread queues the address of a request on its own stack, wakes the
 * thread and blocks until RunApc releases the request's semaphore. Serve repeats WaitAlertable,
 * which drains the queue, and RunCallbacks until Stop sets m_Stopping. m_QueueLock guards the
 * queue and both flags and is dropped while a queued function runs; m_Lock stays held for a whole
 * callback walk.
 */
#include "k_standard/K_Thread.h"

#include <chrono>
#include <semaphore>

uint32_t K_GetCurrentThreadId() {
    static std::atomic<uint32_t> s_NextId{1};
    thread_local uint32_t t_Id = 0;
    if (!t_Id) t_Id = s_NextId.fetch_add(1);
    return t_Id;
}

// Lives on the caller's stack while it waits; the event is signalled once the function ran.
struct K_Thread::RunRequest {
    K_ThreadFunction m_pFunction;
    void* m_pUser;
    void* m_pData;
    std::binary_semaphore m_Event{0};
};

K_Thread::K_Thread()
    : m_ThreadId(0), m_Hold(0), m_Callbacks(16, 16), m_pWalkNext(nullptr), m_Queue(16, 16),
      m_Accepting(false), m_Stopping(false) {}

K_Thread::~K_Thread() {
    Stop();
}

int K_Thread::Start(uint32_t passMilliseconds) {
    // The thread stays joinable until joined, so after a Stop from the serving thread itself this
    // refuses until another Stop has waited.
    if (m_Thread.joinable()) return 0;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_Accepting = true;
        m_Stopping = false;
    }
    std::binary_semaphore started{0};
    m_Thread = std::thread([this, passMilliseconds, &started] {
        m_ThreadId = K_GetCurrentThreadId();
        started.release();
        Serve(passMilliseconds);
    });
    started.acquire(); // the id is known before anyone can ask IsCurrentThread
    return 1;
}

void K_Thread::Stop() {
    {
        // Both flags change under the queue's lock, so a request is either queued in time to be
        // drained or refused.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_Accepting = false;
        m_Stopping = true;
    }
    m_QueueSignal.notify_all();
    if (!m_Thread.joinable() || IsCurrentThread()) return;
    m_Thread.join();
    m_ThreadId = 0;
}

int K_Thread::RunOnThread(K_ThreadFunction function, void* user, void* data) {
    if (!function || !m_Thread.joinable()) return 0;
    // Queueing here would deadlock: the thread would wait for a request that only it can run.
    if (IsCurrentThread()) {
        function(user, data);
        return 1;
    }
    RunRequest request{function, user, data};
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (!m_Accepting) return 0;
        m_Queue.AddTail(&request);
    }
    m_QueueSignal.notify_one();
    request.m_Event.acquire();
    return 1;
}

void K_Thread::RunApc(RunRequest* request) {
    request->m_pFunction(request->m_pUser, request->m_pData);
    // This must be the last use of request, as the caller's stack frame may vanish once it wakes.
    request->m_Event.release();
}

K_ThreadCallbackHandle K_Thread::AddCallback(K_ThreadFunction callback, void* object, void* data) {
    m_Lock.Enter();
    K_ThreadCallbackHandle handle = m_Callbacks.AddTail({0, callback, object, data});
    m_Lock.Leave();
    return handle;
}

void K_Thread::RemoveCallback(K_ThreadCallbackHandle handle) {
    if (!handle) return;
    m_Lock.Enter();
    // If A runs and removes B, the walk goes on at C instead of the removed node.
    if (handle == m_pWalkNext) m_pWalkNext = handle->m_pNext;
    m_Callbacks.Remove(handle);
    m_Lock.Leave();
}

void K_Thread::Serve(uint32_t passMilliseconds) {
    while (!WaitAlertable(passMilliseconds)) {
        if (!m_Hold) RunCallbacks();
    }
}

bool K_Thread::WaitAlertable(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_QueueLock);
    // A request ends the wait early, so callbacks can run sooner than the interval.
    m_QueueSignal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return m_Queue.GetCount() != 0 || m_Stopping; });
    // Every request queued before Stop is run: its caller is waiting for it.
    while (m_Queue.GetCount()) {
        RunRequest* request = m_Queue.PopFront();
        // The function may call Stop, which takes this non-recursive lock.
        lock.unlock();
        RunApc(request);
        lock.lock();
    }
    return m_Stopping;
}

void K_Thread::RunCallbacks() {
    m_Lock.Enter();
    for (K_ThreadCallbackHandle node = m_Callbacks.GetHeadNode(); node; node = m_pWalkNext) {
        // Saved before the call, so a callback may remove itself; one added while the last node
        // runs waits for the next pass.
        m_pWalkNext = node->m_pNext;
        node->m_Data.m_pCallback(node->m_Data.m_pObject, node->m_Data.m_pData);
    }
    m_pWalkNext = nullptr;
    m_Lock.Leave();
}
