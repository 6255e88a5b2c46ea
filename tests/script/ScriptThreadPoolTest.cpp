/*
 * Runs the global script pool against a fake host and checks which script calls run, park, queue
 * up or are dropped, and in what order. The test scripts are entry points that write to a shared
 * log and ask for waits; a test flips the record behind a wait and then calls
 * ResumeWaitingScripts, which stands for one turn. The fixture starts and shuts down the pool
 * around its tests, while the tests without it start the pool themselves or build a local one.
 * gHost has to point at a live Host before an entry point asks for a wait, because the wait
 * records are stored there.
 */
#include "script/ScriptThreadPool.h"

#include <cfenv>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Wait records and scripts are the test's own: the pool only passes their pointers on.
namespace {

struct WaitRecord {
    int holds = 0;     // the condition, set by the test
    int skippable = 1; // ends at once while skipping, as the game-time waits do
    // A count, not a flag, so a record handed back twice would show as 2.
    int freed = 0;
};

// Passed to the pool as a script pointer by a plain cast. The log belongs to the host or to the
// test and has to outlive the script, which only points at it.
struct TestScript {
    std::vector<std::string>* log;
    std::string name;
    int waits = 0; // how many times an entry point parks
    int unwound = 0;
};

struct Host : ScriptPoolHost {
    // Held by pointer so that a record keeps its address while the vector grows; a parked call
    // still refers to it. The index is the order in which the waits were asked for, refused ones
    // included.
    std::vector<std::unique_ptr<WaitRecord>> waits;
    std::vector<TestScript*> scripts;
    std::vector<std::string> log;
    int skipping = 0;
    ScriptEntry skip = nullptr;

    // Either reason ends the wait, and asking changes nothing in the record. While skipping, a
    // skippable wait ends although holds is still 0.
    int TestWait(ScriptEvent* pRecord, int skippingNow) override {
        auto* wait = reinterpret_cast<WaitRecord*>(pRecord);
        return wait->holds || (skippingNow && wait->skippable);
    }
    // Only counts. The record stays in waits, so a test can still read freed after the pool has
    // given the wait up.
    void FreeEvent(ScriptEvent* pRecord) override {
        reinterpret_cast<WaitRecord*>(pRecord)->freed++;
    }
    int GetSkipState() override { return skipping; }
    void SetSkipState(int state) override { skipping = state; }
    ScriptEntry GetSkipEntry(RiziruScriptInterface*) override { return skip; }
    void UnloadAll() override { log.push_back("unload all"); }
    // Logs the first and the last of the ten parameter words, which shows that the whole array
    // arrived: 11 to 20 gives "load next 11,20 setup 1", and a null pointer gives "none".
    int LoadRequestedScript(const K_String& name, const uint32_t* pParameters, int callSetup) override {
        log.push_back("load " + std::string(name.GetNarrow()) + " " +
                      (pParameters ? std::to_string(pParameters[0]) + "," +
                                         std::to_string(pParameters[9])
                                   : std::string("none")) +
                      " setup " + std::to_string(callSetup));
        return 1;
    }
    void ReportCallFault(RiziruScriptInterface*, const char* pWhat) override {
        log.push_back(std::string("fault: ") + pWhat);
    }
};

Host* gHost = nullptr;

TestScript* Script(RiziruScriptInterface* p) { return reinterpret_cast<TestScript*>(p); }
RiziruScriptInterface* Iface(TestScript& s) { return reinterpret_cast<RiziruScriptInterface*>(&s); }

// Appends the record, so right after a call has parked its wait is the one at waits.size() - 1.
// The host keeps ownership of what is returned.
ScriptEvent* NewWait(int skippable = 1) {
    gHost->waits.push_back(std::make_unique<WaitRecord>());
    gHost->waits.back()->skippable = skippable;
    return reinterpret_cast<ScriptEvent*>(gHost->waits.back().get());
}

void Holds(size_t index) { gHost->waits[index]->holds = 1; }

// Counts frames that are left, whether the function returned or the pool tore down a call that was
// still parked.
struct Unwound {
    TestScript* script;
    ~Unwound() { script->unwound++; }
};

// An entry point that logs, parks `waits` times, logs again.
void Waiting(TestScript* script, const std::string& what) {
    // Declared before anything can park, so every way out of this function is counted.
    Unwound guard{script};
    script->log->push_back(script->name + " " + what);
    // The count is read anew each round. Setting waits to 0 while a call is parked therefore lets
    // that call end after its present wait, and later calls do not park at all.
    for (int i = 0; i < script->waits; ++i) {
        // Zero means the pool did not park the call and no wait took place, as in an Abort. Going
        // on would only ask again, hence the break.
        if (!gScriptThreadPool.WaitForEvent(NewWait())) {
            script->log->push_back(script->name + " " + what + " not parked");
            break;
        }
        script->log->push_back(script->name + " " + what + " resumed");
    }
    script->log->push_back(script->name + " " + what + " done");
}

void SetupEntry(RiziruScriptInterface* p) { Waiting(Script(p), "setup"); }
void AbortEntry(RiziruScriptInterface* p) { Waiting(Script(p), "abort"); }
void SkipEntry(RiziruScriptInterface* p) { Script(p)->log->push_back(Script(p)->name + " skip"); }
// Code and first value go into the text, so code 7 with value 5 logs "event 7/5". The second value
// is left out here and is checked through the call log instead.
void EventEntry(RiziruScriptInterface* p, BSEvent code, uint32_t a, uint32_t) {
    Waiting(Script(p), "event " + std::to_string(code) + "/" + std::to_string(a));
}

class ScriptThreadPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        gHost = &host;
        gScriptThreadPool.Init();
        // The starting count is kept and compared at the end, so faults counted by an earlier test
        // cannot fail this one.
        runnerFaults = gScriptThreadPool.GetRunnerFaults();
        gScriptThreadPool.SetHost(&host);
    }
    void TearDown() override {
        EXPECT_EQ(gScriptThreadPool.GetRunnerFaults(), runnerFaults);
        // The host is taken away only after the shutdown, so that a callback made during it still
        // finds one.
        gScriptThreadPool.Shutdown();
        gScriptThreadPool.SetHost(nullptr);
        gHost = nullptr;
    }
    std::vector<std::string>& Log() { return host.log; }
    // Has to stay above a and b: members are built in order of declaration, and both scripts take
    // the address of its log.
    Host host;
    uint32_t runnerFaults = 0;
    TestScript a{&host.log, "a"};
    TestScript b{&host.log, "b"};
};

BSEvent Code(int value) { return static_cast<BSEvent>(value); }

TEST_F(ScriptThreadPoolTest, EventsFiredWhileOneIsParkedRunOnePerTurnInFiringOrder) {
    // Only the first call is to park. The count goes back to 0 before the other three, which read
    // it when they run and so end within their own turn.
    a.waits = 1;
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(1), 0, 0);
    a.waits = 0;
    for (uint32_t i = 1; i <= 3; ++i) gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(2), i, 0);
    EXPECT_EQ(gScriptThreadPool.GetQueuedCount(), 3u);
    EXPECT_EQ(gScriptThreadPool.IsEventScriptWaiting(), 1);

    // Turn 1: the wait does not hold. Turn 2: it holds, the call ends; no queued call that pass.
    gScriptThreadPool.ResumeWaitingScripts();
    Holds(0);
    gScriptThreadPool.ResumeWaitingScripts();
    EXPECT_EQ(gScriptThreadPool.GetQueuedCount(), 3u);
    for (int turn = 0; turn < 3; ++turn) gScriptThreadPool.ResumeWaitingScripts();
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "a event 1/0", "a event 1/0 resumed", "a event 1/0 done", "a event 2/1",
                         "a event 2/1 done", "a event 2/2", "a event 2/2 done", "a event 2/3",
                         "a event 2/3 done"}));
    EXPECT_EQ(host.waits[0]->freed, 1);
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 0u);
    EXPECT_EQ(gScriptThreadPool.GetIdleCount(), 1u); // one worker served every call
}

// Only a parked event makes later events queue up. The setup of a stays parked on its own worker
// while the event of b runs at once on a second one, which is then the single idle worker.
TEST_F(ScriptThreadPoolTest, AParkedSetupHoldsNoEventBack) {
    a.waits = 1;
    gScriptThreadPool.CallScript(&SetupEntry, Iface(a));
    b.waits = 0;
    gScriptThreadPool.CallEvent(&EventEntry, Iface(b), Code(7), 5, 0);
    EXPECT_EQ(gScriptThreadPool.GetQueuedCount(), 0u);
    EXPECT_EQ(gScriptThreadPool.IsEventScriptWaiting(), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a setup", "b event 7/5", "b event 7/5 done"}));
    EXPECT_EQ(gScriptThreadPool.GetIdleCount(), 1u);
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 1u);
}

TEST_F(ScriptThreadPoolTest, SkippingEndsTheParkedEventAndRunsSkipOnce) {
    host.skip = &SkipEntry;
    a.waits = 2;
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(3), 0, 0);
    // Neither wait is ever set to hold, so only the skip state can end them. The limit of 10 turns
    // a call that never ends into a failed check instead of an endless loop.
    int passes = 0;
    while (gScriptThreadPool.IsEventScriptWaiting() && passes < 10) {
        host.skipping = 1;
        while (host.skipping && passes < 10) {
            gScriptThreadPool.ResumeWaitingScripts();
            ++passes;
        }
    }
    EXPECT_EQ(passes, 2); // one pass per wait of the call
    // The test itself only sets this to 1, so the 0 was written by the pool through SetSkipState.
    EXPECT_EQ(host.skipping, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a event 3/0", "a event 3/0 resumed",
                                               "a event 3/0 resumed", "a event 3/0 done",
                                               "a skip"}));
}

// The call log hears each hand-over before it runs: the entry, the Event call's code and values,
// a resume of a parked call, a queued call when its turn comes, and nothing once taken away.
TEST_F(ScriptThreadPoolTest, TheCallLogHearsEveryHandOverInOrder) {
    struct Log : ScriptCallLog {
        std::vector<std::string> lines;
        void OnScriptCall(RiziruScriptInterface* p, ScriptCallEntry entry, BSEvent code, uint32_t a,
                          uint32_t b) override {
            // Indexed by the entry value, so the order of the names has to match ScriptCallEntry,
            // from setup at 0 to resume at 4.
            static const char* const kNames[] = {"setup", "event", "skip", "abort", "resume"};
            lines.push_back(Script(p)->name + " " + kNames[entry] + " " + std::to_string(code) + " " +
                            std::to_string(a) + " " + std::to_string(b));
        }
    } log;
    gScriptThreadPool.SetCallLog(&log);
    host.skip = &SkipEntry;
    gScriptThreadPool.CallScript(&SetupEntry, Iface(a));
    a.waits = 1;
    // The largest 32-bit value has to come out as 4294967295, which shows that it is passed on
    // unsigned.
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(12), 7, 0xFFFFFFFFu);
    a.waits = 0;
    gScriptThreadPool.CallEvent(&EventEntry, Iface(b), Code(3), 1, 2); // queued behind the parked one
    Holds(0);
    gScriptThreadPool.ResumeWaitingScripts(); // the parked call ends
    gScriptThreadPool.ResumeWaitingScripts(); // the queued one runs
    // The same member as for the setup above, yet the expected line says skip: the host names
    // SkipEntry as the skip entry of its scripts.
    gScriptThreadPool.CallScript(&SkipEntry, Iface(b));
    gScriptThreadPool.CallAbort(&AbortEntry, Iface(a));
    gScriptThreadPool.SetCallLog(nullptr);
    // Made after the log was taken away, so the list below ends with the abort of a.
    gScriptThreadPool.CallAbort(&AbortEntry, Iface(b));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a setup 0 0 0", "a event 12 7 4294967295",
                                                   "a resume 0 0 0", "b event 3 1 2", "b skip 0 0 0",
                                                   "a abort 0 0 0"}));
}

TEST_F(ScriptThreadPoolTest, AbortNeverParksAndWaitsOutsideAScriptReturnAtOnce) {
    // Two waits are asked for, but the first refusal breaks the loop, so "not parked" appears
    // once.
    a.waits = 2;
    gScriptThreadPool.CallAbort(&AbortEntry, Iface(a));
    EXPECT_EQ(Log(), (std::vector<std::string>{"a abort", "a abort not parked", "a abort done"}));
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 0u);
    EXPECT_EQ(gScriptThreadPool.WaitForEvent(NewWait()), 0);
}

TEST_F(ScriptThreadPoolTest, EndingAScriptUnwindsItsParkedCallsAndDropsItsQueuedOnes) {
    // Wait 0 belongs to the event of a, wait 1 to its setup and wait 2 to the setup of b. The last
    // two events queue behind the first, so ending a leaves one parked call and one queued call,
    // both of b.
    a.waits = 1;
    b.waits = 1;
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(1), 0, 0);
    gScriptThreadPool.CallScript(&SetupEntry, Iface(a));
    gScriptThreadPool.CallScript(&SetupEntry, Iface(b));
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(2), 0, 0);
    gScriptThreadPool.CallEvent(&EventEntry, Iface(b), Code(3), 0, 0);
    gScriptThreadPool.EndWaitingScripts(Iface(a));
    EXPECT_EQ(a.unwound, 2); // both parked frames of a were destroyed
    EXPECT_EQ(host.waits[0]->freed, 1);
    EXPECT_EQ(host.waits[1]->freed, 1);
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 1u);
    EXPECT_EQ(gScriptThreadPool.GetQueuedCount(), 1u);
    for (auto& wait : host.waits) wait->holds = 1;
    b.waits = 0;
    // Here a queued call runs in the same pass in which a parked call ends, unlike in the
    // firing-order test. What ends is a setup, and the event that held the queue back is already
    // gone.
    gScriptThreadPool.ResumeWaitingScripts(); // b's setup ends; the queued event of b runs
    EXPECT_EQ(Log(), (std::vector<std::string>{"a event 1/0", "a setup", "b setup",
                                               "b setup resumed", "b setup done", "b event 3/0",
                                               "b event 3/0 done"}));
}

TEST_F(ScriptThreadPoolTest, APendingLoadRunsAfterTheNextEventCallOnly) {
    struct Case {
        int kind;
        bool parameters;
        const char* loaded;
    };
    // Kind 1 is the only one here that leads to a load; for 0, 2 and -1 the null text means that
    // none is expected. The parameters are optional.
    const Case cases[] = {{0, true, nullptr}, {2, true, nullptr}, {-1, false, nullptr},
                          {1, false, "load next none setup 1"}, {1, true, "load next 11,20 setup 1"}};
    uint32_t parameters[10] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (const Case& c : cases) {
        Log().clear();
        gScriptThreadPool.RequestScriptLoad(c.kind, K_String("next"), c.parameters ? parameters : nullptr);
        parameters[0] = 99; // the request kept its own copy
        a.waits = 1;
        gScriptThreadPool.CallScript(&SetupEntry, Iface(a));
        gScriptThreadPool.CallAbort(&AbortEntry, Iface(a));
        for (auto& wait : host.waits) wait->holds = 1;
        gScriptThreadPool.ResumeWaitingScripts();
        // Setup logs one line and parks, Abort logs three, and the resumed setup adds two, which
        // makes 6. The event brings it to 8, and a load adds "unload all" and its own line at
        // index 8 and 9.
        EXPECT_EQ(Log().size(), 6u) << c.kind; // no load after Setup, Abort or a resume
        a.waits = 0;
        gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(1), 0, 0);
        // Undoes the 99 written above, so the next case again requests 11 as its first word.
        parameters[0] = 11;
        if (c.loaded) {
            ASSERT_EQ(Log().size(), 10u) << c.kind;
            EXPECT_EQ(Log()[8], "unload all");
            EXPECT_EQ(Log()[9], c.loaded);
        } else {
            EXPECT_EQ(Log().size(), 8u) << c.kind;
        }
        EXPECT_EQ(gScriptThreadPool.HasPendingLoad(), 0);
    }
}

TEST_F(ScriptThreadPoolTest, ALoadAskedForDuringTheLastAbortDoesNotReachTheNextGame) {
    gScriptThreadPool.RequestScriptLoad(1, K_String("next"), nullptr);
    // Drops the request made just before. The event that follows runs as usual and logs its two
    // lines, with no unload or load after them.
    gScriptThreadPool.ReleaseAll();
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(1), 0, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"a event 1/0", "a event 1/0 done"}));
}

TEST_F(ScriptThreadPoolTest, AHeldLoadWaitsForTheEndOfTheWalk) {
    gScriptThreadPool.HoldPendingLoad(1);
    gScriptThreadPool.RequestScriptLoad(1, K_String("next"), nullptr);
    // Without the hold the load would run after this event. It stays pending until the hold is
    // lifted and RunPendingScriptLoad is called.
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(1), 0, 0);
    EXPECT_EQ(gScriptThreadPool.HasPendingLoad(), 1);
    gScriptThreadPool.HoldPendingLoad(0);
    gScriptThreadPool.RunPendingScriptLoad();
    EXPECT_EQ(Log().back(), "load next none setup 1");
}

// A script that unloads another: the other's Abort runs nested in the asking script's call and
// hands back to it, never to the main flow.
struct Pair {
    TestScript* self;
    TestScript* other;
};
// An entry point receives only its own script and plain values, so UnloadOther finds the other
// script through this pointer. It has to be set before the event is fired.
Pair* gPair = nullptr;

// Runs as the event of a and calls the pool again from inside it. The worker is compared before
// and after the nested abort to show that control came back to the same one, and the wait at the
// end shows that this call can still park.
void UnloadOther(RiziruScriptInterface* p, BSEvent, uint32_t, uint32_t) {
    TestScript* self = Script(p);
    ScriptWorker* mine = gScriptThreadPool.GetCurrentWorker();
    gScriptThreadPool.EndWaitingScripts(Iface(*gPair->other));
    gScriptThreadPool.CallAbort(&AbortEntry, Iface(*gPair->other));
    self->log->push_back(gScriptThreadPool.GetCurrentWorker() == mine ? "back in a" : "lost");
    if (gScriptThreadPool.WaitForEvent(NewWait())) self->log->push_back("a resumed");
}

// The call ends the waiting scripts of its own script while it is itself running, not parked. It
// is therefore not torn down and still reaches its last log line.
void UnloadSelf(RiziruScriptInterface* p, BSEvent, uint32_t, uint32_t) {
    TestScript* self = Script(p);
    Unwound guard{self};
    if (!gScriptThreadPool.WaitForEvent(NewWait())) return;
    gScriptThreadPool.EndWaitingScripts(p);
    self->log->push_back("a ends itself");
}

TEST_F(ScriptThreadPoolTest, AScriptUnloadsAnotherOrItself) {
    Pair pair{&a, &b};
    gPair = &pair;
    b.waits = 1;
    gScriptThreadPool.CallScript(&SetupEntry, Iface(b));
    gScriptThreadPool.CallEvent(&UnloadOther, Iface(a), Code(1), 0, 0);
    // EndWaitingScripts destroys the parked setup frame, and the abort frame returns by itself;
    // the guard counts both.
    EXPECT_EQ(b.unwound, 2); // its parked setup and its abort
    EXPECT_EQ(Log(), (std::vector<std::string>{"b setup", "b abort", "b abort not parked",
                                               "b abort done", "back in a"}));
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 1u);
    // The wait of a is the newest record. The setup of b took index 0 and its refused abort wait
    // took index 1, so a fixed index would be easy to get wrong here.
    Holds(host.waits.size() - 1);
    gScriptThreadPool.ResumeWaitingScripts();
    EXPECT_EQ(Log().back(), "a resumed");
    gPair = nullptr;

    Log().clear();
    gScriptThreadPool.CallEvent(&UnloadSelf, Iface(a), Code(1), 0, 0);
    Holds(host.waits.size() - 1);
    gScriptThreadPool.ResumeWaitingScripts();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a ends itself"}));
    EXPECT_EQ(gScriptThreadPool.GetWaitingCount(), 0u);
    EXPECT_EQ(gScriptThreadPool.IsEventScriptWaiting(), 0);
}

void Throwing(RiziruScriptInterface*, BSEvent, uint32_t, uint32_t) {
    throw std::runtime_error("fault");
}

// Leaves a changed rounding mode behind at both points where control goes back to the pool: upward
// when parking, downward when returning. The test checks the mode of the main flow after each.
void Rounding(RiziruScriptInterface* p, BSEvent, uint32_t, uint32_t) {
    Script(p)->log->push_back(fegetround() == FE_TONEAREST ? "nearest" : "other");
    fesetround(FE_UPWARD);
    gScriptThreadPool.WaitForEvent(NewWait());
    fesetround(FE_DOWNWARD);
}

TEST_F(ScriptThreadPoolTest, AThrowingScriptCountsAsReturnedAndRoundingStaysInTheScript) {
    gScriptThreadPool.CallEvent(&Throwing, Iface(a), Code(1), 0, 0);
    // The exception stops at the pool, which reports it through the host, and the call counts as
    // ended: no event is left waiting that would hold back later ones.
    EXPECT_EQ(Log(), (std::vector<std::string>{"fault: an exception left the script: call ended"}));
    EXPECT_EQ(gScriptThreadPool.IsEventScriptWaiting(), 0);

    fesetround(FE_TONEAREST);
    gScriptThreadPool.CallEvent(&Rounding, Iface(a), Code(1), 0, 0);
    EXPECT_EQ(fegetround(), FE_TONEAREST);
    Holds(host.waits.size() - 1);
    gScriptThreadPool.ResumeWaitingScripts();
    EXPECT_EQ(fegetround(), FE_TONEAREST);
    // Logged on entry, before the script changes the mode, so the script started out with rounding
    // to nearest.
    EXPECT_EQ(Log().back(), "nearest");
}

} // namespace

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"

namespace {

// Translates between script pointers and positions, which is what a saved call needs, since a
// pointer means nothing in a later run. Unknown scripts give -1 and unknown positions give null.
struct IndexHost : ScriptPoolHost {
    TestScript* scripts[2];
    int TestWait(ScriptEvent*, int) override { return 0; }
    int GetScriptIndex(RiziruScriptInterface* p) override {
        return p == Iface(*scripts[0]) ? 0 : p == Iface(*scripts[1]) ? 1 : -1;
    }
    RiziruScriptInterface* GetScriptByIndex(int index) override {
        return index == 0 || index == 1 ? Iface(*scripts[index]) : nullptr;
    }
    // A saved call holds no function address, so the entry point has to come from the host when
    // calls are loaded.
    ScriptEventEntry GetEventEntry(RiziruScriptInterface*) override { return &EventEntry; }
};

// Writes each word with its lowest byte first, whatever the machine's own order: 5 becomes 05 00
// 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
    return bytes;
}

TEST(ScriptQueuedCalls, SaveWritesTheHandLaidBlockAndLoadBindsCallsByPosition) {
    std::vector<std::string> log;
    TestScript a{&log, "a", 1}, b{&log, "b", 0};
    IndexHost host;
    host.scripts[0] = &a;
    host.scripts[1] = &b;
    gHost = nullptr;
    gScriptThreadPool.Init();
    gScriptThreadPool.SetHost(&host);
    // a's event parks (its wait never holds), so the next two are queued.
    Host recorder;
    // Only gives NewWait a place for its records; the host that the pool asks is still IndexHost.
    gHost = &recorder;
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(1), 0, 0);
    gScriptThreadPool.CallEvent(&EventEntry, Iface(b), Code(5), 6, 7);
    gScriptThreadPool.CallEvent(&EventEntry, Iface(a), Code(8), 0xFFFFFFFF, 9);
    testing_support::ScratchFile scratch("calls.bin");
    {
        K_File file;
        ASSERT_TRUE(file.Create(scratch.Path()));
        EXPECT_EQ(gScriptThreadPool.SaveQueuedCalls(file), 1);
    }
    // The count comes first, then four words for each call: script position, event code and the
    // two values. So 1, 5, 6, 7 is the event of b and 0, 8, 0xFFFFFFFF, 9 that of a. The parked
    // event is not part of the block.
    EXPECT_EQ(scratch.ReadBytes(), Words({2, 1, 5, 6, 7, 0, 8, 0xFFFFFFFF, 9}));

    gScriptThreadPool.Init(); // a fresh pool, as after loading a saved game
    gScriptThreadPool.SetHost(&host);
    {
        // A third call names a script that is not loaded: read and dropped.
        std::vector<uint8_t> bytes = Words({3, 1, 5, 6, 7, 0, 8, 0xFFFFFFFF, 9, 2, 1, 1, 1});
        scratch.WriteBytes(bytes);
        K_File file;
        ASSERT_TRUE(file.Open(scratch.Path()));
        EXPECT_EQ(gScriptThreadPool.LoadQueuedCalls(file), 1);
        // The dropped call has to be read too, or whatever follows the block would be read from
        // the wrong place. One count and three calls make 13 words, 52 bytes.
        EXPECT_EQ(file.Tell(), int64_t(bytes.size()));
    }
    EXPECT_EQ(gScriptThreadPool.GetQueuedCount(), 2u);
    log.clear();
    // The loaded event of a reads this when it runs. With 1 it would park and its "done" line
    // would be missing.
    a.waits = 0;
    gScriptThreadPool.ResumeWaitingScripts();
    gScriptThreadPool.ResumeWaitingScripts();
    EXPECT_EQ(log, (std::vector<std::string>{"b event 5/6", "b event 5/6 done",
                                             "a event 8/4294967295", "a event 8/4294967295 done"}));
    gScriptThreadPool.Shutdown();
    gScriptThreadPool.SetHost(nullptr);
    gHost = nullptr;
}

TEST(ScriptQueuedCalls, ABlockCutShortIsRefusedWithItsOffset) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* check;
    };
    // The first block is shorter than the count itself, the second has three of the four words of
    // its one call, and the third claims far more calls than the single one present. The offset is
    // 0 each time because the block starts the file.
    const Case cases[] = {
        {{1, 0}, "queued call count past the end (offset 0)"},
        {Words({1, 0, 1, 2}), "queued calls past the end (offset 0)"},
        {Words({0xFFFFFFFF, 0, 1, 2, 3}), "queued calls past the end (offset 0)"},
    };
    testing_support::ScratchFile scratch("cut.bin");
    for (const Case& c : cases) {
        scratch.WriteBytes(c.bytes);
        ScriptThreadPool pool;
        K_File file;
        ASSERT_TRUE(file.Open(scratch.Path()));
        // Cleared for each case, so the text looked at below cannot stem from the case before.
        K_ClearLastRefusal();
        EXPECT_EQ(pool.LoadQueuedCalls(file), 0);
        EXPECT_NE(K_GetLastRefusal().find(c.check), std::string::npos) << K_GetLastRefusal();
        // A refused block leaves nothing behind, not even the one complete call that the third
        // case contains.
        EXPECT_EQ(pool.GetQueuedCount(), 0u);
    }
}

} // namespace

#include "platform/Coroutine.h"

namespace {

// Started in a coroutine that the pool did not create. The requested kind is 0, which leads to no
// load.
void CallsThePoolFromOutside(void*) {
    gScriptThreadPool.RequestScriptLoad(0, K_String("x"), nullptr);
}

// The check itself: code that is neither the main flow nor the current worker is noticed.
TEST(ScriptThreadPoolRunner, AMemberCalledFromAStrangeCoroutineIsCounted) {
    gScriptThreadPool.Init();
    uint32_t before = gScriptThreadPool.GetRunnerFaults();
    platform::Coroutine stranger;
    stranger.Start(&CallsThePoolFromOutside, nullptr);
    EXPECT_EQ(gScriptThreadPool.GetRunnerFaults(), before + 1);
    // The same call from the main flow, after which the count must stay as it was. This shows that
    // the caller is what counts and not the member.
    gScriptThreadPool.RequestScriptLoad(0, K_String("x"), nullptr);
    EXPECT_EQ(gScriptThreadPool.GetRunnerFaults(), before + 1);
    gScriptThreadPool.Shutdown();
}

} // namespace
