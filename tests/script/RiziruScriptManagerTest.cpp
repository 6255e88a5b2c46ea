/*
 * Loads real script modules from a temporary program folder and follows them through load, event
 * call and unload, along with the manager's name lists, campaign globals and countdown. The
 * modules keep counters of their own calls, which the tests read through a second handle to the
 * same library, so the numbers can still be read after the manager has let go of its handle. Time
 * comes from a variable the tests set by hand. The last two tests ask for an unload or a load from
 * inside an event, where the manager has to put the work off until the call or the walk has ended.
 */
#include "script/RiziruScriptManager.h"

#include "platform/SharedLibrary.h"
#include "script/RiziruScriptInterface.h"
#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Reads in binary mode and returns an empty string when the file can't be opened. The copy written
// from it is then empty too, and shows up later as a library that does not open.
std::string ModuleBytes(const char* path) {
    FILE* file = fopen(path, "rb");
    std::string bytes;
    if (!file) return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

// The clock the manager reads through TestTime. It moves only when a test assigns it, and SetUp
// puts it back to 0.
uint32_t gNow = 0;
uint32_t TestTime() { return gNow; }

class RiziruScriptManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The _F.so ending matters: LoadScript builds the file name from the script's name, so
        // both "Full.dll" and "Full" lead to Full_F.so.
        game.WriteFile("Scripts/Full_F.so", ModuleBytes(KAIDOMAR_MODULE_FullScript));
        game.WriteFile("Scripts/Quiet_F.so", ModuleBytes(KAIDOMAR_MODULE_NoEventScript));
        game.WriteFile("Scripts/Unbound_F.so", ModuleBytes(KAIDOMAR_MODULE_UnboundScript));
        manager.Init();
        gScriptThreadPool.Init();
        manager.SetProgramFolder(game.Path());
        manager.SetGameTimeSource(&TestTime);
        gNow = 0;
    }
    void TearDown() override {
        // Scripts are released while the pool is still up. The pool is a global that outlives the
        // fixture, so its host pointer is cleared before the manager is destroyed.
        manager.Release();
        gScriptThreadPool.Shutdown();
        gScriptThreadPool.SetHost(nullptr);
    }
    // Opening a library that is already loaded gives the same copy with the same static counters.
    // In the array, 0 counts Setup calls, 1 holds the last event code, 2 the sum of its two
    // arguments and 4 counts unloads. Returns null when the library does not open, which the
    // callers assert on.
    int* Counts(const char* file) {
        libraries.emplace_back(new platform::SharedLibrary);
        if (!libraries.back()->Open(game.Path() + "/Scripts/" + file)) return nullptr;
        return reinterpret_cast<int* (*)()>(libraries.back()->FindSymbol("ScriptCounts"))();
    }
    testing_support::TempDir game;
    RiziruScriptManager manager;
    // Keeps the extra handles open until the fixture is destroyed, after TearDown. Closing one
    // earlier could unmap the module and leave its counter pointer dangling.
    std::vector<std::unique_ptr<platform::SharedLibrary>> libraries;
};

TEST_F(RiziruScriptManagerTest, LoadsBindsCallsAndUnloadsInLoadOrder) {
    int* full = Counts("Full_F.so");
    int* quiet = Counts("Quiet_F.so");
    ASSERT_TRUE(full && quiet);
    // Set before the load so that the snapshot taken after Setup holds 33. The later 99 is then
    // what the restore has to undo.
    manager.SetCampaignGlobal(3, 33);
    // The last argument decides whether Setup runs. The returned id is nonzero on success, since 0
    // reports a failed load.
    uint32_t a = manager.LoadScript(K_String("Full.dll"), nullptr, 1);
    uint32_t b = manager.LoadScript(K_String("Quiet"), nullptr, 0);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(full[0], 1);
    EXPECT_EQ(quiet[0], 0); // no Setup when reloaded from a saved game
    RiziruScriptInterface* first = manager.GetScriptByIndex(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.GetScriptIndex(manager.GetScriptByIndex(1)), 1);
    EXPECT_EQ(manager.GetScriptByIndex(2), nullptr);
    EXPECT_EQ(manager.GetScriptByIndex(-1), nullptr);
    first->CallEvent(static_cast<BSEvent>(12), 1, 2);
    EXPECT_EQ(full[1], 12);
    EXPECT_EQ(full[2], 3);
    manager.GetScriptByIndex(1)->CallEvent(static_cast<BSEvent>(12), 1, 2); // no Event: nothing

    // Restart: the snapshot taken after Setup comes back.
    manager.SetCampaignGlobal(3, 99);
    manager.RestoreCampaignGlobals();
    EXPECT_EQ(manager.GetCampaignGlobal(3), 33u);
    // Index 20 is one past the last campaign global: it reads zero, and the write below is
    // ignored.
    EXPECT_EQ(manager.GetCampaignGlobal(20), 0u);
    manager.SetCampaignGlobal(20, 5);

    manager.UnloadScript(0xFFFF); // no such script
    EXPECT_EQ(manager.GetScriptCount(), 2u);
    manager.UnloadAll();
    EXPECT_EQ(full[4], 1);
    EXPECT_EQ(quiet[4], 1);
    EXPECT_EQ(manager.GetScriptCount(), 0u);
}

TEST_F(RiziruScriptManagerTest, AMissingOrUnboundLibraryLeavesTheLevelWithoutAScript) {
    struct Case {
        const char* name;
        const char* reasonPart;
    };
    // The third name leads to a module that does exist, so it proves that a path is refused for
    // its form and not because nothing was found. The second library opens but lacks a needed
    // function. The fault text is searched for a part, so the rest of its wording may change.
    const Case cases[] = {{"Missing", "Missing_F.so"},
                          {"Unbound", "KaidomarInternalNotExported"},
                          {"../Scripts/Full", "bare name"}};
    for (const Case& c : cases) {
        EXPECT_EQ(manager.LoadScript(K_String("%s", c.name), nullptr, 1), 0u) << c.name;
        EXPECT_NE(manager.GetLastFault().find(c.reasonPart), std::string::npos)
            << manager.GetLastFault();
    }
    EXPECT_EQ(manager.GetScriptCount(), 0u);
    manager.Update();
}

TEST_F(RiziruScriptManagerTest, NamesFindTheFirstEntryAndLeaveOutputsOtherwise) {
    manager.AddNamedObject(K_String("Gate"), 0x4001);
    manager.AddNamedObject(K_String("Gate"), 0x4002);
    uint32_t handle = 7;
    manager.GetObjectID(K_String("Gate"), handle);
    EXPECT_EQ(handle, 0x4001u);
    manager.GetObjectID(K_String("Tower"), handle);
    EXPECT_EQ(handle, 0x4001u);
    manager.AddMapWaypoint(1, 2, 3, K_String("Ford"));
    float x = -1, y = -1;
    manager.GetMapWaypoint(K_String("Bridge"), x, y);
    EXPECT_EQ(x, -1.0f);
    manager.GetMapWaypoint(K_String("Ford"), x, y);
    EXPECT_EQ(x + y, 3.0f);
}

TEST_F(RiziruScriptManagerTest, APausedCountdownStillFallsAndExpiresOnlyWhenResumed) {
    gNow = 1000;
    manager.StartCountdown(500, K_String("Hold"));
    gNow = 1200;
    manager.PauseCountdown();
    EXPECT_EQ(manager.GetCountdownRemaining(), 300u);
    // The countdown ends at 1000 + 500 = 1500. At 1700 the remainder stops at 0 instead of
    // wrapping round as an unsigned 1500 - 1700 would.
    gNow = 1700;
    EXPECT_EQ(manager.GetCountdownRemaining(), 0u);
    manager.Update();
    EXPECT_EQ(manager.GetCountdownState(), 2); // paused: no expiry
    manager.UnpauseCountdown();
    // Must come before the next Update, because the resumed countdown stands at 0 and would expire
    // there. The new end is 1700 + 100 = 1800, so 1801 is past it. States are 0 for none, 1 for
    // running and 2 for paused.
    manager.SetCountdownRemaining(100);
    manager.Update();
    EXPECT_EQ(manager.GetCountdownState(), 1);
    EXPECT_EQ(manager.GetCountdownRemaining(), 100u);
    gNow = 1801;
    manager.Update();
    EXPECT_EQ(manager.GetCountdownState(), 0);
    EXPECT_EQ(manager.GetCountdownText(), K_String());
}

} // namespace

namespace {

RiziruScriptManager* gManager = nullptr;
uint32_t gIds[2] = {};
int gStillRunning = 0;

// Bound in place of the library's Event: unloads itself and the other script.
void UnloadingEvent(RiziruScriptInterface*, BSEvent, uint32_t, uint32_t) {
    gManager->UnloadScript(gIds[1]);
    gManager->UnloadScript(gIds[0]);
    gStillRunning = 1; // its own unload waits: this code is still there to run
}

TEST_F(RiziruScriptManagerTest, AScriptUnloadingItselfIsUnloadedOnceItsCallHasLeft) {
    int* full = Counts("Full_F.so");
    int* quiet = Counts("Quiet_F.so");
    ASSERT_TRUE(full && quiet);
    gManager = &manager;
    gIds[0] = manager.LoadScript(K_String("Full"), nullptr, 0);
    gIds[1] = manager.LoadScript(K_String("Quiet"), nullptr, 0);
    manager.GetScriptByIndex(0)->SetEventFunction(&UnloadingEvent);
    manager.GetScriptByIndex(0)->CallEvent(static_cast<BSEvent>(1), 0, 0);
    EXPECT_EQ(gStillRunning, 1);
    EXPECT_EQ(quiet[4], 1); // the other one went at once
    EXPECT_EQ(full[4], 0);
    // A script whose unload is waiting keeps its place in the list until Update, so a count taken
    // straight after UnloadScript can still include it.
    EXPECT_EQ(manager.GetScriptCount(), 1u);
    manager.Update();
    EXPECT_EQ(full[4], 1);
    EXPECT_EQ(manager.GetScriptCount(), 0u);
    gManager = nullptr;
}

} // namespace

namespace {

// Event records of the test: each fires at once and counts its tests.
struct PassRecord {
    int tested = 0;
    int freed = 0;
};

// Answers the pool's event callbacks itself, so plain PassRecord counters can pass as events.
// Returning 1 makes each record fire and be freed after a single test.
struct PassManager : RiziruScriptManager {
    int TestEvent(ScriptEvent* pRecord, RiziruScriptInterface* pInterface) override {
        reinterpret_cast<PassRecord*>(pRecord)->tested++;
        pInterface->CallEvent(static_cast<BSEvent>(1), 0, 0);
        return 1;
    }
    void FreeEvent(ScriptEvent* pRecord) override {
        reinterpret_cast<PassRecord*>(pRecord)->freed++;
    }
};

void AsksForALoad(RiziruScriptInterface*, BSEvent, uint32_t, uint32_t) {
    // This array is gone by the time the load runs, so the request has to carry the ten values
    // along. Parameter 9 must still read 5 in the new script.
    const uint32_t parameters[10] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    gScriptThreadPool.RequestScriptLoad(1, K_String("Quiet"), parameters);
}

TEST_F(RiziruScriptManagerTest, ALoadAskedInAnEventPassRunsWhenTheWalkIsOver) {
    int* full = Counts("Full_F.so");
    int* quiet = Counts("Quiet_F.so");
    ASSERT_TRUE(full && quiet);
    // The pool has one host, so the fixture's manager steps back before the other takes over.
    // TearDown releases it again, so Release has to bear a second call.
    manager.Release();
    PassManager passes;
    passes.Init();
    passes.SetProgramFolder(game.Path());
    ASSERT_NE(passes.LoadScript(K_String("Full"), nullptr, 0), 0u);
    ASSERT_NE(passes.LoadScript(K_String("Quiet"), nullptr, 0), 0u);
    PassRecord records[2];
    passes.GetScriptByIndex(0)->SetEventFunction(&AsksForALoad);
    passes.GetScriptByIndex(0)->AppendEvent(reinterpret_cast<ScriptEvent*>(&records[0]));
    passes.GetScriptByIndex(1)->AppendEvent(reinterpret_cast<ScriptEvent*>(&records[1]));
    // One Update does it all: script 0 asks for the load, script 1 still gets its pass, both are
    // unloaded, and Quiet is loaded afresh. Setup has run once for Quiet because its first load
    // passed 0.
    passes.Update();
    EXPECT_EQ(records[0].tested, 1);
    EXPECT_EQ(records[1].tested, 1); // the second script's pass still ran in that update
    EXPECT_EQ(full[4], 1);
    // This count survives the reload because the handle from Counts keeps the module, and with it
    // the static counters, in memory.
    EXPECT_EQ(quiet[4], 1);
    EXPECT_EQ(quiet[0], 1); // then the asked-for script, with Setup and its parameters
    ASSERT_EQ(passes.GetScriptCount(), 1u);
    EXPECT_EQ(passes.GetScriptByIndex(0)->GetScriptParam(9), 5u);
    EXPECT_EQ(records[0].freed + records[1].freed, 2);
    passes.Release();
}

} // namespace
