// `kdata script dump|build` run as a modder runs it: the scripts part the game's own manager saves
// (two scripts, a queued Event call, both layouts) dumped and built back byte for byte, a part
// laid out by hand with texts and floats the game never writes, and parts the game refuses
// refused by the tool too, each with its check and offset.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include "savegame/ScriptSavedPart.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptEvent.h"
#include "script/ScriptThreadPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kdata_script_test {

using testing_support::TempDir;

int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments + " 2>&1", out);
}

K_String Text(const char* text) {
    K_String s;
    s.SetNarrow(text);
    return s;
}

// Bytes laid out by hand, little-endian, with the markers counted from `marker`.
struct Bytes {
    std::string b;
    uint8_t marker = 0;
    Bytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
        return *this;
    }
    Bytes& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& Wide(const char* text) {
        const uint32_t n = uint32_t(std::strlen(text));
        b.push_back(0);
        U32(n ? n + 1 : 0);
        for (uint32_t i = 0; n && i <= n; ++i) b.push_back(text[i]), b.push_back(0);
        return *this;
    }
    Bytes& Marker() {
        b += "GOOD";
        b.push_back(char(marker++));
        return *this;
    }
};

// The manager's host with every wait holding at its next test, so a parked Event call ends on
// the next resume and the call queued behind it is still queued when the game saves.
class SavingManager : public RiziruScriptManager {
public:
    int TestWait(ScriptEvent*, int) override { return 1; }
};

int s_Parks = 0;
void ParkOnce(RiziruScriptInterface*, BSEvent, uint32_t, uint32_t) {
    if (s_Parks++ == 0) gScriptThreadPool.WaitForEvent(new ScriptEvent);
}

// The scripts part as the game saves it: two scripts with globals, parameters, waypoints,
// vectors and event records, a queued Event call, named objects, map and camera waypoints.
std::string SaveWithTheGame(int expansion, uint8_t firstMarker, const TempDir& dir) {
    gScriptThreadPool.Init();
    SavingManager m;
    m.Init();
    m.SetEntrylessScripts(1);
    m.SetExpansionGame(expansion);
    const uint32_t params[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFFFFFFFF};
    EXPECT_NE(m.LoadScript(Text("Vovivu Intro"), params, 0), 0u);
    EXPECT_NE(m.LoadScript(Text("Second"), nullptr, 0), 0u);
    m.SetCampaignGlobal(0, 11);
    m.SetCampaignGlobal(19, 0xFFFFFFFF);
    m.SnapshotCampaignGlobals();
    m.SetCampaignGlobal(4, 44);
    RiziruScriptInterface* first = m.GetScriptByIndex(0);
    RiziruScriptInterface* second = m.GetScriptByIndex(1);
    EXPECT_TRUE(first && second);
    first->CreateScriptGlobals(256);
    first->SetScriptGlobal(7, 70);
    first->SetScriptGlobal(255, 0x12345678);
    uint32_t id = 0;
    first->WaypointCreate(1.5f, -2.25f, id);
    first->WaypointCreate(0.1f, 1e30f, id);
    first->VectorCreate(1.0f, 2.0f, 3.0f, id);
    second->VectorCreate(-0.0f, 4.5f, 6.0f, id);
    first->RegisterScriptGlobal(7, 71);
    first->RegisterNumUnitsLost(1, 5, BSE_GREATER, 3);
    second->RegisterCinematicTransition();
    m.AddNamedObject(Text("Gate"), 0x4005);
    m.AddNamedObject(Text("Old \"mill\""), 0x8003);
    m.AddMapWaypoint(4.0f, 5.0f, 6.0f, Text("Hill"));
    const float position[3] = {1, 2, 3}, target[3] = {4, 5, 0.3f};
    m.AddCameraWaypoint(position, target, Text("View"));
    if (expansion) m.StartCountdown(5000, Text("Hold the ford"));

    // A parked Event call of the first script, a call of the second queued behind it, then the
    // parked one ends: the queued call waits for the next turn, and the game saves now.
    s_Parks = 0;
    first->SetEventFunction(&ParkOnce);
    second->SetEventFunction(&ParkOnce);
    gScriptThreadPool.CallEvent(&ParkOnce, first, BSEvent(5), 6, 7);
    gScriptThreadPool.CallEvent(&ParkOnce, second, BSEvent(8), 9, 0xFFFFFFFE);
    gScriptThreadPool.ResumeWaitingScripts();
    EXPECT_EQ(gScriptThreadPool.GetQueuedCount(), 1u);

    {
        K_File file;
        EXPECT_TRUE(file.Create(dir.Engine("game.bin").c_str()));
        gSavedGame.m_pFile = &file;
        gSavedGame.m_MarkerCounter = firstMarker;
        EXPECT_EQ(m.Save(file), 1);
        gSavedGame.m_pFile = nullptr;
        gSavedGame.m_MarkerCounter = 0;
    }
    m.Release();
    gScriptThreadPool.Shutdown();
    gScriptThreadPool.SetHost(nullptr);
    return dir.ReadFile("game.bin");
}

TEST(KdataScriptTest, APartTheGameSavedDumpsAndBuildsBackByteForByte) {
    for (int expansion : {0, 1}) {
        SCOPED_TRACE(expansion);
        TempDir dir;
        const std::string saved = SaveWithTheGame(expansion, 250, dir);
        ASSERT_FALSE(saved.empty());
        std::string text;
        ASSERT_EQ(RunKdata("script dump '" + dir.Native("game.bin") + "'", &text), 0) << text;
        // Every field, in the part's order.
        for (const char* line :
             {"Name \"Vovivu Intro\\x0aSecond\"\n", "Marker 250\n", // both scripts, in load order
              "CampaignGlobals 11 0 0 0 44 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4294967295\n",
              "CampaignSnapshot 11 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4294967295\n",
              "Call 1 8 9 4294967294\n", "Script 0\nPaused 0\nGlobals 256\nGlobal 7 70\n",
              "Global 255 305419896\nStatus -1\nParameters 1 2 3 4 5 6 7 8 9 4294967295\n",
              "Waypoint 1.5 -2.25\nWaypoint 0.100000001 1.00000002e+30\nVector 1 2 3\n",
              "Event 0 0 7 71\nEvent 27 1 5 3 3\n", "Script 1\nPaused 0\nGlobals 0\nStatus -1\nParameters 0 0 0 0 0 0 0 0 0 0\n",
              "Vector -0 4.5 6\nEvent 15\n", "Object 0x00004005 \"Gate\"\n",
              "Object 0x00008003 \"Old \\\"mill\\\"\"\n", "MapWaypoint 4 5 6 \"Hill\"\n",
              "CameraWaypoint 1 2 3 4 5 0.300000012 \"View\"\n"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("Expansion " + std::to_string(expansion) + "\n") != std::string::npos, true);
        EXPECT_EQ(text.find("CountdownLength 5000\n") != std::string::npos, expansion == 1);
        EXPECT_EQ(text.find("CountdownText \"Hold the ford\"\n") != std::string::npos, expansion == 1);

        dir.WriteFile("part.txt", text);
        std::string out;
        ASSERT_EQ(RunKdata("script build '" + dir.Native("part.txt") + "' '" + dir.Native("built.bin") + "'", &out), 0)
            << out;
        EXPECT_EQ(dir.ReadFile("built.bin"), saved);
    }
}

// A part the game never writes in these forms: a narrow-form name, a terminator-only text, a
// NaN and a negative zero, an event record of no words. Dumped and built back to the same bytes.
TEST(KdataScriptTest, TextsAndFloatsTheGameDoesNotWriteComeBackAsStored) {
    Bytes x;
    x.b += std::string("\x01\x03\x00\x00\x00" "Ab\x00", 8); // narrow form "Ab"
    x.U32(20);
    for (int i = 0; i < 40; ++i) x.U32(uint32_t(i));
    x.U32(0);
    x.U32(3).U32(0);                                        // "paused" 3, no globals
    x.U32(0);
    for (int i = 0; i < 10; ++i) x.U32(0);
    x.U32(1).U32(0x7FC00001).F32(-0.0f).Marker().Marker();
    x.U32(0).Marker();
    x.U32(1).U32(72).U32(0);                                // a record of no kind, no words
    x.Marker();
    x.U32(1).U32(7);
    x.b += std::string("\x00\x01\x00\x00\x00\x00\x00", 7); // terminator only
    x.Marker().U32(0).Marker().U32(0).Marker();
    TempDir dir;
    dir.WriteFile("odd.bin", x.b);
    std::string text;
    ASSERT_EQ(RunKdata("script dump '" + dir.Native("odd.bin") + "'", &text), 0) << text;
    for (const char* line : {"Name bytes 0103000000416200\n", "Paused 3\n", "Waypoint 0x7FC00001 -0\n",
                             "Event 72\n", "Object 0x00000007 bytes 00010000000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    dir.WriteFile("odd.txt", text);
    std::string out;
    ASSERT_EQ(RunKdata("script build '" + dir.Native("odd.txt") + "' '" + dir.Native("back.bin") + "'", &out), 0)
        << out;
    EXPECT_EQ(dir.ReadFile("back.bin"), x.b);
}

// The smallest base part with one script block holding an event record of kind 6 (one word).
Bytes Small(uint32_t eventSize = 4) {
    Bytes x;
    x.Wide("Ab").U32(20);
    for (int i = 0; i < 40; ++i) x.U32(0);
    x.U32(0);                                   // no queued calls
    x.U32(0).U32(1).U32(9).U32(0);              // paused, one global, status
    for (int i = 0; i < 10; ++i) x.U32(0);
    x.U32(0).Marker().U32(0).Marker();
    x.U32(1).U32(6).U32(eventSize);
    for (uint32_t i = 0; i < eventSize / 4; ++i) x.U32(0x4001);
    x.b.append(eventSize % 4, '\0');
    x.Marker().U32(1).U32(0x4005).Wide("N").Marker().U32(0).Marker().U32(0).Marker();
    return x;
}

// The game's own loader on the same bytes (scripts without their libraries): 1 when it takes them.
int LoadWithTheGame(const std::string& bytes, const TempDir& dir) {
    dir.WriteFile("load.bin", bytes);
    gScriptThreadPool.Init();
    RiziruScriptManager m;
    m.Init();
    m.SetEntrylessScripts(1);
    K_File file;
    EXPECT_TRUE(file.Open(dir.Engine("load.bin").c_str()));
    gSavedGame.m_pFile = &file;
    gSavedGame.m_MarkerCounter = 0;
    const int ok = m.Load(file);
    gSavedGame.m_pFile = nullptr;
    m.Release();
    gScriptThreadPool.Shutdown();
    gScriptThreadPool.SetHost(nullptr);
    return ok;
}

TEST(KdataScriptTest, PartsTheGameRefusesAreRefusedWithTheirCheckAndOffset) {
    const std::string good = Small().b;
    const size_t block = 11 + 4 + 160 + 4;      // the script block's first byte
    const size_t records = block + 12 + 4 + 40 + 4 + 5 + 4 + 5 + 4; // the first event record
    const size_t named = records + 12 + 5;      // the named object count
    auto with = [&](size_t at, uint32_t value) {
        std::string b = good;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string refusal; // check and offset as printed
    };
    const Case cases[] = {
        {"name cut short", good.substr(0, 7), "script name (offset 0)"},
        {"global count cut short", good.substr(0, 13), "campaign global count cut short (offset 11)"},
        {"campaign count 21", with(11, 21), "campaign global count (offset 11)"},
        {"layout version 99", with(11, 20 | 0x80000000u).insert(15, 4, '\0'), "scripts part layout version (offset 15)"},
        {"campaign globals cut short", good.substr(0, 100), "campaign globals cut short (offset 15)"},
        {"queued calls past the end", with(block - 4, 0x10000000), "queued calls past the end (offset 175)"},
        {"script block cut short", good.substr(0, block + 6), "script part cut short (offset 179)"},
        {"257 script globals", with(block + 4, 257), "script global count (offset 183)"},
        {"waypoint count past the end", with(block + 56, 0xFFFFFFFF), "script waypoint count (offset 235)"},
        {"marker damaged", with(block + 60, 0x444F4F48), "Error: Waypoints (offset 239)"},
        {"marker out of turn", with(records - 5, 0x444F4F47).replace(records - 1, 1, 1, '\x07'),
         "Error: Script Vectors (offset 248)"},
        {"event record of no known kind", with(records, 40), "script event record of no known kind (offset 257)"},
        {"event record not whole words", Small(6).b, "script event record size is not whole words (offset 261)"},
        {"event record too many words", Small(8).b, "script event record holds more words than its kind (offset 261)"},
        {"named object count past the end", with(named, 1000), "named object count (offset 274)"},
        {"cut before the last marker", good.substr(0, good.size() - 3), "BAD SAVE! (offset " + std::to_string(good.size() - 5) + ")"},
        {"bytes after the part", good + "x", "bytes after the scripts part (offset " + std::to_string(good.size()) + ")"},
    };
    TempDir dir;
    dir.WriteFile("good.bin", good);
    std::string out;
    ASSERT_EQ(RunKdata("script dump '" + dir.Native("good.bin") + "'", &out), 0) << out;
    EXPECT_NE(out.find("Event 6 16385\n"), std::string::npos) << out;
    EXPECT_EQ(LoadWithTheGame(good, dir), 1) << K_GetLastRefusal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game refuses them too (bytes after the part are the next part's, in a saved game).
        if (c.bytes.size() <= good.size()) {
            EXPECT_EQ(LoadWithTheGame(c.bytes, dir), 0);
        }
        dir.WriteFile("bad.bin", c.bytes);
        EXPECT_EQ(RunKdata("script dump '" + dir.Native("bad.bin") + "'", &out), 1);
        EXPECT_NE(out.find("bad.bin: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
    }
}

// The part the game saved, cut at every length but 0: the tool's reader and the game's loader
// both refuse every cut, and both take the whole part.
TEST(KdataScriptTest, EveryCutOfASavedPartIsRefusedByTheToolAndTheGameAlike) {
    TempDir dir;
    const std::string saved = SaveWithTheGame(1, 0, dir);
    ASSERT_FALSE(saved.empty());
    for (size_t length = 1; length <= saved.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string bytes = saved.substr(0, length);
        dir.WriteFile("cut.bin", bytes);
        ScriptSavedPart part;
        K_File file;
        ASSERT_TRUE(file.Open(dir.Engine("cut.bin").c_str()));
        const int whole = length == saved.size();
        EXPECT_EQ(ReadScriptSavedPart(file, part), whole);
        file.Close();
        EXPECT_EQ(LoadWithTheGame(bytes, dir), whole);
    }
}

TEST(KdataScriptTest, SourcesThatWouldNotLoadAreNotBuilt) {
    const char* head = "Name \"Ab\"\nExpansion 0\nMarker 0\nCampaignGlobals 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                       "CampaignSnapshot 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    struct Case {
        const char* name;
        std::string lines;
        const char* error;
    };
    const Case cases[] = {
        {"two words for kind 6", "Script 0\nEvent 6 1 2\n", "holds more words than its kind"},
        {"unknown kind", "Script 0\nEvent 40\n", "of no known kind"},
        {"a paused word that reads as a marker", "Script 0\nPaused 0x444F4F47\n", "refused"},
        {"257 globals", "Script 0\nGlobals 257\n", "at most 256 globals"},
        {"global past the count", "Script 0\nGlobals 2\nGlobal 2 5\n", "global past the Globals count"},
        {"waypoint outside a script", "Waypoint 1 2\n", "before any Script line"},
        {"scripts out of order", "Script 1\n", "Script 0 expected"},
        {"name twice", "Name \"B\"\n", "Name given twice"},
        {"unquoted text", "Object 1 Gate\n", "bad text"},
        {"bad float", "MapWaypoint 1 x 3 \"W\"\n", "bad number"},
        {"unknown field", "Colour 3\n", "unknown field Colour"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("part.txt", head + c.lines);
        std::string out;
        EXPECT_EQ(RunKdata("script build '" + dir.Native("part.txt") + "' '" + dir.Native("part.bin") + "'", &out), 1);
        EXPECT_NE(out.find(c.error), std::string::npos) << out;
        EXPECT_FALSE(dir.Exists("part.bin"));
    }
}

} // namespace kdata_script_test
