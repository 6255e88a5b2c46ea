// The scripts part of a saved game: byte for byte in both layouts against bytes written out by
// hand, a round trip into a fresh manager, and refusals of parts that do not fit.
#include "script/ScriptWorld.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using script_test_world::ScriptWorld;

namespace {

// Builds the expected bytes by hand. The calls return the object itself so that a part can be
// written as one chain, and markers counts the markers written so far because each one carries its
// own number.
struct PartBytes {
    std::vector<uint8_t> b;
    uint32_t markers = 0;
    PartBytes& U32(uint32_t v) {
        // Low byte first, whatever the machine's own order: 256 becomes 00 01 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    PartBytes& F32(float f) {
        uint32_t v;
        // Copies the bit pattern, not the rounded value, so 1.5f goes out as the word 0x3FC00000.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    PartBytes& Str(const char* text) { // the wide stored form
        // A zero byte, a 32-bit count that includes the terminator, then two bytes for each
        // character. "Ab" takes 1 + 4 + 6 = 11 bytes; an empty string stores count 0 and no
        // characters, so 5 bytes.
        b.push_back(0);
        uint32_t n = uint32_t(std::strlen(text));
        U32(n ? n + 1 : 0);
        // Running to i <= n writes the terminator too. The test of n keeps an empty string from
        // writing a lone terminator after its count of 0.
        for (uint32_t i = 0; n && i <= n; ++i) {
            b.push_back(uint8_t(text[i]));
            b.push_back(0);
        }
        return *this;
    }
    // The four letters and a one-byte running number from 0. SaveBytes and LoadBytes set the
    // game's counter to 0 for the same reason: the numbers must agree.
    PartBytes& Marker() {
        for (char c : std::string("GOOD")) b.push_back(uint8_t(c));
        b.push_back(uint8_t(markers++));
        return *this;
    }
};

K_String PartName(const char* text) {
    K_String s;
    s.SetNarrow(text);
    return s;
}

} // namespace

// Fill puts known values into a manager, Expected writes the same values as bytes, and SaveBytes
// and LoadBytes carry a part through a scratch file. A value changed in Fill must be changed in
// Expected as well.
class ScriptPartWorld : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        m_Unit = MakeUnit(1, 0)->GetHandle();
    }
    void TearDown() override {
        // gSavedGame is global, so neither a file pointer nor a marker count may reach the next
        // test.
        gSavedGame.m_pFile = nullptr;
        gSavedGame.m_MarkerCounter = 0;
        ScriptWorld::TearDown();
    }

    // A manager with one script (no library) and something in every saved field.
    void Fill(RiziruScriptManager& m, int expansion) {
        m.Init();
        // Lets a script load by name alone, without a library. The missing-library test leaves
        // this call out on its loading manager to get the other outcome.
        m.SetEntrylessScripts(1);
        m.SetExpansionGame(expansion);
        // A failed ASSERT leaves only Fill; the calling test goes on.
        ASSERT_NE(m.LoadScript(PartName("Ab"), nullptr, 0), 0u);
        m.SetCampaignGlobal(3, 7);
        RiziruScriptInterface* s = m.GetFirstScript();
        s->CreateScriptGlobals(256);
        s->SetScriptGlobal(2, 5);
        uint32_t id;
        s->WaypointCreate(1.5f, 2.5f, id);
        s->VectorCreate(1.0f, 2.0f, 3.0f, id);
        s->RegisterUnitKilled(m_Unit);
        m.AddNamedObject(PartName("N"), 0x4005);
        m.AddMapWaypoint(4.0f, 5.0f, 6.0f, PartName("W"));
        const float position[3] = {1, 2, 3}, target[3] = {4, 5, 6};
        m.AddCameraWaypoint(position, target, PartName("C"));
    }

    PartBytes Expected(int expansion) {
        PartBytes x;
        x.Str("Ab");
        // The expansion layout sets the top bit of the count (20 becomes 0x80000014) and puts the
        // word 100 after it. The base layout stores the plain 20.
        if (expansion) x.U32(20 | 0x80000000u).U32(100);
        else x.U32(20);
        for (uint32_t i = 0; i < 20; ++i) x.U32(i == 3 ? 7 : 0);
        for (uint32_t i = 0; i < 20; ++i) x.U32(0); // the snapshot
        x.U32(0);                                   // no queued Event calls
        x.U32(0).U32(256);                          // the script: events running, 256 globals
        for (uint32_t i = 0; i < 256; ++i) x.U32(i == 2 ? 5 : 0);
        x.U32(0xFFFFFFFF);                          // status -1
        for (int i = 0; i < 10; ++i) x.U32(0);
        // Two markers follow the waypoint list, while the vector list below has one. The order of
        // the chains is the order of the file, so moving one changes every marker number after it.
        x.U32(1).F32(1.5f).F32(2.5f).Marker().Marker();
        x.U32(1).F32(1.0f).F32(2.0f).F32(3.0f).Marker();
        x.U32(1).U32(6).U32(4).U32(m_Unit); // a killed-test of the unit
        x.Marker();
        x.U32(1).U32(0x4005).Str("N").Marker();
        x.U32(1).F32(4.0f).F32(5.0f).F32(6.0f).Str("W").Marker();
        x.U32(1).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).Str("C").Marker();
        // The expansion's tail is three zero words, an empty string and a marker: 12 + 5 + 5 = 22
        // bytes. Its marker is number 7, as the base layout ends with number 6.
        if (expansion) x.U32(0).U32(0).U32(0).Str("").Marker();
        return x;
    }

    // Returns the saved bytes and hands the result of Save back through ok, so that a test can
    // check both.
    std::vector<uint8_t> SaveBytes(RiziruScriptManager& m, int& ok) {
        testing_support::ScratchFile scratch("part.bin");
        {
            // The inner block ends the K_File's life before the scratch file is read back.
            K_File file;
            EXPECT_TRUE(file.Create(scratch.Path()));
            gSavedGame.m_pFile = &file;
            gSavedGame.m_MarkerCounter = 0;
            ok = m.Save(file);
            gSavedGame.m_pFile = nullptr;
        }
        return scratch.ReadBytes();
    }

    // Returns what Load answers, so tests of refused parts can expect 0. Nothing is asserted about
    // the load itself here.
    int LoadBytes(RiziruScriptManager& m, const std::vector<uint8_t>& bytes) {
        testing_support::ScratchFile scratch("load.bin");
        scratch.WriteBytes(bytes);
        K_File file;
        EXPECT_TRUE(file.Open(scratch.Path()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = 0;
        int ok = m.Load(file);
        gSavedGame.m_pFile = nullptr;
        return ok;
    }

    uint32_t m_Unit = 0;
};

// Checks against hand-written bytes as well as by round trip: an error made alike in Save and Load
// would pass the round trip but not the comparison with Expected.
TEST_F(ScriptPartWorld, BothLayoutsAreWrittenByteForByteAndReadBackWhole) {
    for (int expansion : {0, 1}) {
        RiziruScriptManager saved;
        Fill(saved, expansion);
        int ok = 0;
        const std::vector<uint8_t> bytes = SaveBytes(saved, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(bytes, Expected(expansion).b) << "expansion " << expansion;

        // Into a fresh manager, without Setup: every field back, then written again the same.
        RiziruScriptManager loaded;
        loaded.Init();
        loaded.SetEntrylessScripts(1);
        ASSERT_EQ(LoadBytes(loaded, bytes), 1) << K_GetLastRefusal();
        EXPECT_EQ(loaded.GetExpansionGame(), expansion);
        EXPECT_EQ(loaded.GetCampaignGlobal(3), 7u);
        RiziruScriptInterface* s = loaded.GetFirstScript();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetScriptGlobal(2), 5u);
        EXPECT_EQ(s->GetEventCount(), 1u);
        float x, y;
        s->GetWaypoint(0, x, y);
        EXPECT_EQ(x, 1.5f);
        uint32_t handle = 0;
        loaded.GetObjectID(PartName("N"), handle);
        EXPECT_EQ(handle, 0x4005u);
        int again = 0;
        // Saving the loaded manager again covers the fields that have no check of their own above.
        EXPECT_EQ(SaveBytes(loaded, again), bytes);
        EXPECT_EQ(again, 1);
        loaded.Release();
        gScriptThreadPool.SetHost(&m_Host); // the manager frees its records through the host
        saved.Release();
    }
}

// A library that is not found is no failure of the load: the answer is 1 with no scripts. The
// named object is stored after the script's block, so finding it shows that the block was read to
// its exact end.
TEST_F(ScriptPartWorld, AMissingLibraryLeavesItsBlockReadAndTheLevelWithoutScript) {
    RiziruScriptManager saved;
    Fill(saved, 0);
    int ok = 0;
    const std::vector<uint8_t> bytes = SaveBytes(saved, ok);
    RiziruScriptManager loaded;
    loaded.Init(); // libraries are looked for, and there is none
    EXPECT_EQ(LoadBytes(loaded, bytes), 1) << K_GetLastRefusal();
    EXPECT_EQ(loaded.GetScriptCount(), 0u);
    EXPECT_EQ(loaded.GetNamedObjectCount(), 1u);
    loaded.Release();
    gScriptThreadPool.SetHost(&m_Host);
    saved.Release();
}

TEST_F(ScriptPartWorld, PartsThatDoNotFitAreRefusedWithTheirCheck) {
    RiziruScriptManager saved;
    Fill(saved, 1);
    int ok = 0;
    const std::vector<uint8_t> good = SaveBytes(saved, ok);
    saved.Release();
    const size_t count = 11;          // after the name "Ab" (1 + 4 + 6 bytes)
    // Past the count and the version word (8), the globals and their snapshot (2 x 20 x 4 = 160),
    // the count of queued calls (4) and the script's first word (4): byte 187.
    const size_t globals = count + 8 + 160 + 4 + 4; // the script's global count
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* check;
    };
    // Each case overwrites four bytes of a good part. The last marker is five bytes long, hence
    // size - 5, and 0x444F4F48 lies in memory as H, O, O, D on a little-endian machine.
    const Case cases[] = {
        {"campaign count 21", count, 21 | 0x80000000u, "campaign global count"},
        {"layout version 99", count + 4, 99, "layout version"},
        {"257 script globals", globals, 257, "script global count"},
        {"huge script globals", globals, 0xFFFFFFFF, "script global count"},
        {"marker damaged", good.size() - 5, 0x444F4F48, "BAD SAVE!"}, // "HOOD"
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[c.at], &c.value, 4);
        RiziruScriptManager loaded;
        loaded.Init();
        loaded.SetEntrylessScripts(1);
        // Without this, a message left by the case before could satisfy the search below.
        K_ClearLastRefusal();
        EXPECT_EQ(LoadBytes(loaded, bytes), 0) << c.name;
        EXPECT_NE(K_GetLastRefusal().find(c.check), std::string::npos) << c.name << ": " << K_GetLastRefusal();
        loaded.Release();
    }
    // Every cut of the part is refused.
    for (size_t length = 0; length < good.size(); length += 7) {
        // Lengths 0, 7, 14 and so on are tried, the empty file among them. A fresh manager keeps
        // whatever one cut loaded out of the next.
        RiziruScriptManager loaded;
        loaded.Init();
        loaded.SetEntrylessScripts(1);
        EXPECT_EQ(LoadBytes(loaded, std::vector<uint8_t>(good.begin(), good.begin() + long(length))), 0)
            << length;
        loaded.Release();
    }
}

// A script loaded by another: both names are stored (in load order, a line break between them,
// which no library name holds) and both scripts come back with their own blocks. A name that
// finds no library leaves its block read past and the others in their places.
TEST_F(ScriptPartWorld, EveryLoadedScriptComesBackWithItsOwnBlock) {
    RiziruScriptManager saved;
    saved.Init();
    saved.SetEntrylessScripts(1);
    const char* names[] = {"Ab", "Mi", "Cd"};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(saved.LoadScript(PartName(names[i]), nullptr, 0), 0u);
        RiziruScriptInterface* s = saved.GetScriptByIndex(int(i));
        s->CreateScriptGlobals(0);
        s->SetScriptGlobal(1, 100 + i);
    }
    int ok = 0;
    const std::vector<uint8_t> bytes = SaveBytes(saved, ok);
    ASSERT_EQ(ok, 1);
    PartBytes name;
    name.Str("Ab\nMi\nCd");
    ASSERT_GE(bytes.size(), name.b.size());
    // Only the front of the part is compared: 1 + 4 + 2 x (8 + 1) = 23 bytes for the eight
    // characters and their terminator.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(name.b.size())), name.b);

    RiziruScriptManager loaded;
    loaded.Init();
    loaded.SetEntrylessScripts(1);
    ASSERT_EQ(LoadBytes(loaded, bytes), 1) << K_GetLastRefusal();
    ASSERT_EQ(loaded.GetScriptCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.GetScriptByIndex(int(i))->GetScriptGlobal(1), 100 + i) << names[i];
    int again = 0;
    EXPECT_EQ(SaveBytes(loaded, again), bytes);
    loaded.Release();

    // "Mi" becomes "M/", a name that is no library's: the other two keep their own blocks.
    std::vector<uint8_t> broken = bytes;
    // Skips the zero byte and the count, then four characters of two bytes: offset 13 is the low
    // byte of the "i". The length stays the same, so nothing behind it moves.
    broken[1 + 4 + 2 * 4] = '/';
    RiziruScriptManager partial;
    partial.Init();
    partial.SetEntrylessScripts(1);
    ASSERT_EQ(LoadBytes(partial, broken), 1) << K_GetLastRefusal();
    ASSERT_EQ(partial.GetScriptCount(), 2u);
    EXPECT_EQ(partial.GetScriptByIndex(0)->GetScriptGlobal(1), 100u);
    // "Cd" has moved up to index 1 but still holds 102. Had it been given the block of "Mi", this
    // would read 101.
    EXPECT_EQ(partial.GetScriptByIndex(1)->GetScriptGlobal(1), 102u);
    EXPECT_EQ(partial.GetNamedObjectCount(), 0u);
    partial.Release();
    gScriptThreadPool.SetHost(&m_Host);
    saved.Release();
}
