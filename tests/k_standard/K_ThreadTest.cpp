#include "k_standard/K_Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kthread_test {

// What a function saw when it ran.
struct Probe {
    uint32_t threadId = 0;
    int calls = 0;
    int* pValue = nullptr;
};

void Record(void* user, void* data) {
    auto* probe = static_cast<Probe*>(user);
    probe->threadId = K_GetCurrentThreadId();
    ++probe->calls;
    if (probe->pValue) *probe->pValue += *static_cast<int*>(data);
}

// Waits (bounded) until the condition holds.
template <typename Condition> bool WaitFor(Condition condition) {
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

TEST(KThread, ThreadIdsAreDistinctAndStable) {
    uint32_t mine = K_GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(K_GetCurrentThreadId(), mine);
    uint32_t other = 0;
    std::thread([&other] { other = K_GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

// The function runs on the serving thread, and the caller returns only after it ran, so it may
// hand over its data by reference.
TEST(KThread, RunOnThreadRunsThereAndWaits) {
    K_Thread thread;
    ASSERT_TRUE(thread.Start(50));
    EXPECT_FALSE(thread.IsCurrentThread());
    int total = 0, add = 5;
    Probe probe;
    probe.pValue = &total;
    ASSERT_TRUE(thread.RunOnThread(Record, &probe, &add));
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(total, 5);
    EXPECT_NE(probe.threadId, 0u);
    EXPECT_NE(probe.threadId, K_GetCurrentThreadId());
}

// Four callers at once: every call runs on the one serving thread, none is lost, and the value
// that only that thread touches needs no lock.
TEST(KThread, ManyCallersAllRunOnTheServingThread) {
    K_Thread thread;
    ASSERT_TRUE(thread.Start(1000));
    int total = 0, one = 1;
    Probe probe;
    probe.pValue = &total;
    std::atomic<int> refused{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (!thread.RunOnThread(Record, &probe, &one)) ++refused;
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(total, 800);
    EXPECT_EQ(probe.calls, 800);
}

struct Nested {
    K_Thread* pThread;
    Probe inner;
    bool innerDoneBeforeReturn = false;
    bool onThread = false;
};

void RunNested(void* user, void*) {
    auto* nested = static_cast<Nested*>(user);
    nested->onThread = nested->pThread->IsCurrentThread();
    // On its own thread the call runs at once: were it queued, this would wait for itself.
    int result = nested->pThread->RunOnThread(Record, &nested->inner, nullptr);
    nested->innerDoneBeforeReturn = result == 1 && nested->inner.calls == 1;
}

TEST(KThread, RunOnThreadFromItsOwnThreadRunsDirectly) {
    K_Thread thread;
    ASSERT_TRUE(thread.Start(1000));
    Nested nested{&thread, {}};
    ASSERT_TRUE(thread.RunOnThread(RunNested, &nested, nullptr));
    EXPECT_TRUE(nested.onThread);
    EXPECT_TRUE(nested.innerDoneBeforeReturn);
    EXPECT_NE(nested.inner.threadId, K_GetCurrentThreadId());
}

TEST(KThread, RunOnThreadRefusesWithoutFunctionOrThread) {
    Probe probe;
    K_Thread idle;
    EXPECT_FALSE(idle.RunOnThread(Record, &probe, nullptr)) << "never started";
    K_Thread thread;
    ASSERT_TRUE(thread.Start(10));
    EXPECT_FALSE(thread.Start(10)) << "already running";
    EXPECT_FALSE(thread.RunOnThread(nullptr, &probe, nullptr));
    thread.Stop();
    EXPECT_FALSE(thread.RunOnThread(Record, &probe, nullptr)) << "stopped";
    EXPECT_EQ(probe.calls, 0);
}

void Count(void* object, void*) {
    static_cast<std::atomic<int>*>(object)->fetch_add(1);
}

// Callbacks run on every pass of the serving thread, not while it is held, and no more once
// removed.
TEST(KThread, CallbacksRunEachPassUnlessHeld) {
    K_Thread thread;
    std::atomic<int> passes{0};
    thread.SetHold();
    ASSERT_TRUE(thread.Start(1));
    K_ThreadCallbackHandle handle = thread.AddCallback(Count, &passes, nullptr);
    ASSERT_NE(handle, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(passes, 0) << "held";
    thread.ClearHold();
    EXPECT_TRUE(WaitFor([&] { return passes >= 3; }));
    thread.RemoveCallback(handle);
    int after = passes;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(passes, after);
    thread.RemoveCallback(nullptr);
}

// A callback that removes the next one during the walk: the walk skips it instead of calling a
// node that went back to the pool.
struct Remover {
    K_Thread* pThread;
    K_ThreadCallbackHandle next;
    std::atomic<int> runs{0};
};
void RemoveNext(void* object, void*) {
    auto* remover = static_cast<Remover*>(object);
    if (remover->next) remover->pThread->RemoveCallback(remover->next);
    remover->next = nullptr;
    ++remover->runs;
}

TEST(KThread, ACallbackMayRemoveTheNextOne) {
    K_Thread thread;
    thread.SetHold();
    ASSERT_TRUE(thread.Start(1));
    Remover remover{&thread, nullptr};
    std::atomic<int> removedRuns{0}, lastRuns{0};
    thread.AddCallback(RemoveNext, &remover, nullptr);
    remover.next = thread.AddCallback(Count, &removedRuns, nullptr);
    thread.AddCallback(Count, &lastRuns, nullptr);
    thread.ClearHold();
    EXPECT_TRUE(WaitFor([&] { return lastRuns >= 2; }));
    EXPECT_EQ(removedRuns, 0);
    EXPECT_GE(remover.runs, 2);
}

// The list keeps its order and count across an add and remove.
TEST(KThread, AddedAndRemovedCallbackLeavesTheListAsBefore) {
    K_Thread thread;
    std::atomic<int> a{0}, b{0}, c{0};
    K_ThreadCallbackHandle first = thread.AddCallback(Count, &a, nullptr);
    K_ThreadCallbackHandle extra = thread.AddCallback(Count, &b, nullptr);
    thread.RemoveCallback(extra);
    K_ThreadCallbackHandle last = thread.AddCallback(Count, &c, nullptr);
    EXPECT_EQ(first->m_pNext, last);
    EXPECT_EQ(last->m_pPrev, first);
    EXPECT_EQ(last->m_Data.m_pObject, &c);
    EXPECT_EQ(first->m_Data.m_pCallback, Count);
}

// The lock is recursive, as the session's callbacks re-enter it, and it excludes other threads.
TEST(KThread, CriticalSectionIsRecursiveAndExclusive) {
    K_CriticalSection lock;
    lock.Enter();
    lock.Enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Enter();
        entered = true;
        lock.Leave();
    });
    lock.Leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered) << "still held once";
    lock.Leave();
    other.join();
    EXPECT_TRUE(entered);

    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            lock.Enter();
            ++counter;
            lock.Leave();
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace kthread_test
