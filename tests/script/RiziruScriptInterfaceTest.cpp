/*
 * Checks what a script gets from its interface, first on a lone object and then through the global
 * manager and thread pool. In the event test, control runs from Update to the host's TestEvent,
 * through CallEvent into the bound function, which adds or clears events on the same interface
 * while the pass is still walking them. That function is a plain pointer, so the records and the
 * call log reach it through file-level pointers that must be set before the first Update. The
 * manager and pool are shared globals, so the tests that use them start them and shut them down
 * again.
 */
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(RiziruScriptInterface, WaypointIdsArePositionsAndRenumberAfterADestroy) {
    RiziruScriptInterface script;
    script.Init();
    uint32_t ids[3] = {};
    for (uint32_t i = 0; i < 3; ++i) script.WaypointCreate(float(i) + 0.5f, float(i) * 2, ids[i]);
    EXPECT_EQ((std::vector<uint32_t>(ids, ids + 3)), (std::vector<uint32_t>{0, 1, 2}));
    // Destroying 0 moves the later waypoints down one place, so id 0 now reads (1.5, 2), the
    // second one created. Two remain, hence the next id is 2. An id kept across a destroy names a
    // different waypoint.
    script.WaypointDestroy(0);
    float x = -1, y = -1;
    script.GetWaypoint(0, x, y);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, 2.0f);
    uint32_t next = 99;
    script.WaypointCreate(7, 8, next);
    EXPECT_EQ(next, 2u);
    struct Miss {
        uint32_t id;
    };
    // Ids 0 to 2 are in use here, so 3 is the first past the end, and 0xFFFFFFFF would slip past a
    // bounds check that adds one before comparing. The getters overwrite the -1 values with zero
    // instead of leaving them.
    for (Miss miss : {Miss{3}, Miss{0xFFFFFFFFu}}) {
        x = y = -1;
        script.WaypointModify(miss.id, 9, 9);
        script.WaypointDestroy(miss.id);
        script.GetWaypoint(miss.id, x, y);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        float z = -1;
        script.GetVector(miss.id, x, y, z);
        EXPECT_EQ(z, 0.0f);
    }
    // Vectors are numbered apart from waypoints: the first gets 0 although three waypoints exist.
    uint32_t vector = 99;
    script.VectorCreate(1, 2, 3, vector);
    script.VectorModify(vector, 4, 5, 6);
    float z = 0;
    script.GetVector(vector, x, y, z);
    EXPECT_EQ(vector, 0u);
    EXPECT_EQ(x + y + z, 15.0f);
}

TEST(RiziruScriptInterface, StripIDCreationBitsGivesGenerationOne) {
    struct Case {
        uint32_t in, out;
    };
    // The top two bits of the low 16 hold the generation. A nonzero one becomes 1 and zero stays
    // zero, while the 14 index bits and the upper half are kept: 0xC005 is generation 3, index 5,
    // and gives 0x4005.
    const Case cases[] = {{0x4005, 0x4005}, {0x8005, 0x4005}, {0xC005, 0x4005},
                          {0x3FFF, 0x3FFF}, {0x0, 0x0},       {0x1234C001, 0x12344001},
                          {0x8000, 0x4000}};
    for (const Case& c : cases)
        EXPECT_EQ(RiziruScriptInterface::StripIDCreationBits(c.in), c.out) << std::hex << c.in;
}

TEST(RiziruScriptInterface, IndexesOutOfRangeReadZeroAndWriteNothing) {
    RiziruScriptInterface script;
    script.Init();
    EXPECT_EQ(script.GetScriptGlobal(0), 0u); // before the globals exist
    script.SetScriptGlobal(0, 5);
    script.CreateScriptGlobals(10);
    script.SetScriptGlobal(255, 0x8001);
    script.SetScriptGlobal(256, 7);
    EXPECT_EQ(script.GetScriptGlobal(10), 0u); // 256 globals whatever was asked, all zero
    EXPECT_EQ(script.GetScriptGlobal(256), 0u);
    // Rewrites the stored globals in place with the same rule as StripIDCreationBits, so 0x8001
    // reads back as 0x4001.
    script.ResolveScriptIDs();
    EXPECT_EQ(script.GetScriptGlobal(255), 0x4001u);
    const uint32_t parameters[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(script.GetScriptParam(9), 0u);
    script.SetupScriptParams(parameters);
    EXPECT_EQ(script.GetScriptParam(9), 10u);
    EXPECT_EQ(script.GetScriptParam(10), 0u);
    // The count runs over the whole test, so another refused call added above changes this number.
    EXPECT_EQ(script.GetRefusedCalls(), 5u);
}

// The bridges to the manager: campaign globals, the level's map waypoints and the named objects.
TEST(RiziruScriptInterface, ReachesTheManagersCampaignGlobalsWaypointsAndNamedObjects) {
    gRiziruScriptManager.Init();
    gRiziruScriptManager.AddNamedObject(K_String("Gate"), 0x4001);
    gRiziruScriptManager.AddNamedObject(K_String("Gate"), 0x4002);
    gRiziruScriptManager.AddMapWaypoint(7.5f, 8.5f, 1.0f, K_String("Ford"));
    RiziruScriptInterface script;
    script.Init();

    // Index 19 is the last valid one. The value passes through with its generation bits untouched,
    // unlike a script global after ResolveScriptIDs.
    script.SetCampaignGlobal(19, 0x8005);
    EXPECT_EQ(gRiziruScriptManager.GetCampaignGlobal(19), 0x8005u);
    gRiziruScriptManager.SetCampaignGlobal(0, 3);
    EXPECT_EQ(script.GetCampaignGlobal(0), 3u);
    script.SetCampaignGlobal(20, 9); // past the twenty: nothing, counted
    EXPECT_EQ(script.GetCampaignGlobal(20), 0u);
    EXPECT_EQ(script.GetRefusedCalls(), 2u);

    uint32_t id = 77;
    script.GetObjectID(K_String("Gate"), id);
    EXPECT_EQ(id, 0x4001u); // the first of that name
    script.GetObjectID(K_String("Tower"), id);
    EXPECT_EQ(id, 0x4001u); // none: unchanged

    uint32_t w0 = 9, w1 = 9, w2 = 9;
    // A map waypoint gets its id by joining the script's own list, so ids follow call order: Ford
    // is 1 because one waypoint was created before it.
    script.WaypointCreate(1.0f, 1.0f, w0);
    script.GetMapWaypointID(K_String("Ford"), w1);
    script.GetMapWaypointID(K_String("Nowhere"), w2); // appended all the same, at (0, 0)
    EXPECT_EQ(w0, 0u);
    EXPECT_EQ(w1, 1u);
    EXPECT_EQ(w2, 2u);
    float x = -1, y = -1;
    script.GetWaypoint(w1, x, y);
    EXPECT_EQ(x, 7.5f);
    EXPECT_EQ(y, 8.5f);
    script.GetWaypoint(w2, x, y);
    EXPECT_EQ(x + y, 0.0f);
    EXPECT_EQ(script.GetWaypointCount(), 3u);
    gRiziruScriptManager.Release();
}

// Event records of the test: a flag says whether the test fires them; firing calls the script.
struct Record {
    int fires = 0;
    int tested = 0;
    int freed = 0;
    // Event number sent when the record fires. It is the fourth value in the initialisers below,
    // so {1, 0, 0, 3} fires event 3.
    int code = 0;
};

// Stands in for the manager behind the pool. Records travel as ScriptEvent pointers and are cast
// back here, which works as long as no one else looks inside them. A nonzero return from TestEvent
// makes the pass free the record and drop it.
struct EventHost : ScriptPoolHost {
    int skipping = 0;
    int GetSkipState() override { return skipping; }
    int TestEvent(ScriptEvent* pRecord, RiziruScriptInterface* pInterface) override {
        Record* record = reinterpret_cast<Record*>(pRecord);
        record->tested++;
        if (record->fires) pInterface->CallEvent(static_cast<BSEvent>(record->code), 0, 0);
        return record->fires;
    }
    void FreeEvent(ScriptEvent* pRecord) override { reinterpret_cast<Record*>(pRecord)->freed++; }
};

std::vector<Record>* gRecords = nullptr;
std::vector<int>* gCalls = nullptr;

ScriptEvent* AsEvent(Record& record) { return reinterpret_cast<ScriptEvent*>(&record); }

void PassEventEntry(RiziruScriptInterface* p, BSEvent code, uint32_t, uint32_t) {
    gCalls->push_back(code);
    if (code == 1) p->AppendEvent(AsEvent((*gRecords)[3])); // tested in this same pass
    if (code == 2) p->ClearAllEvents();
}

TEST(RiziruScriptInterface, TheEventPassFiresEachRecordOnceAndSurvivesAClearUnderIt) {
    EventHost host;
    gScriptThreadPool.Init();
    gScriptThreadPool.SetHost(&host);
    // Sized once, because the interface holds the addresses of these elements and growing the
    // vector would leave it with dangling pointers.
    std::vector<Record> records(6);
    std::vector<int> calls;
    gRecords = &records;
    gCalls = &calls;
    records[0] = {1, 0, 0, 1};
    records[1] = {0, 0, 0, 9};
    records[3] = {1, 0, 0, 3};
    {
        // The inner scope ends the script while the host is still set. Its destructor has to free
        // records[5], which is still pending, before the final count.
        RiziruScriptInterface script;
        script.Init();
        script.SetEventFunction(&PassEventEntry);
        script.AppendEvent(AsEvent(records[0]));
        script.AppendEvent(AsEvent(records[1]));
        // Record 0 fires event 1, which appends record 3. Record 1 is tested and stays, then
        // record 3 fires in the same walk, giving 1, 3.
        script.Update();
        EXPECT_EQ(calls, (std::vector<int>{1, 3}));
        EXPECT_EQ(records[0].freed + records[3].freed, 2);
        EXPECT_EQ(script.GetEventCount(), 1u); // the one that did not fire stays

        script.PauseAllEvents();
        script.Update();
        EXPECT_EQ(records[1].tested, 1);
        script.UnpauseAllEvents();

        // An Event call that clears every event of its own script: the rest is not tested.
        records[2] = {1, 0, 0, 2};
        records[4] = {1, 0, 0, 4};
        script.AppendEvent(AsEvent(records[2]));
        script.AppendEvent(AsEvent(records[4]));
        records[1].fires = 0;
        // The list is now records 1, 2, 4. Record 2 clears it from inside its own test, so 4 is
        // freed untested, and 2 must not be freed a second time when its test returns nonzero.
        script.Update();
        EXPECT_EQ(calls, (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(records[4].tested, 0);
        EXPECT_EQ(script.GetEventCount(), 0u);

        records[5] = {0, 0, 0, 5};
        script.AppendEvent(AsEvent(records[5]));
        host.skipping = 1;
        script.SetScriptStatus(3);
        EXPECT_EQ(script.GetScriptStatus(), -1); // a skipped scene leaves the status
        host.skipping = 0;
        script.SetScriptStatus(3);
        EXPECT_EQ(script.GetScriptStatus(), 3);
    }
    for (const Record& record : records) EXPECT_EQ(record.freed, 1); // every record freed once
    gScriptThreadPool.Shutdown();
    gScriptThreadPool.SetHost(nullptr);
    gRecords = nullptr;
    gCalls = nullptr;
}

} // namespace
