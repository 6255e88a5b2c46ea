// Saved games of the demo skirmish as the frame runs it: a save loaded over the running game, as
// the quick load and the in-game load screen do, keeps every pool the file fills whole (free plus
// active is the capacity) through saves, loads and refused loads, a refused file either leaves the
// running game playing or sends the player back to the front end, and the good save still loads
// and plays; the data tool gives a save part by part and names the field where two saves differ.
#include "SkirmishFixture.h"
#include "game/SavedGameChecks.h"

#include "platform/UserData.h"
#include "savegame/SavedGame.h"
#include "units/RiziruGear.h"

#include <cstring>
#include <string>
#include <vector>

using namespace skirmish_test;

namespace {

// The gear pool, which the game's start-up gives every game and the fixture does not, for the
// time of one test.
struct GearPool {
    GearPool() { EXPECT_EQ(gRiziruGearManager.Init(), 1); }
    ~GearPool() {
        EndGame(); // the units let their gear go first
        gRiziruGearManager.Shutdown();
    }
};

} // namespace

// A battle with a computer player saved at turn 120 loads whole; copies of the save spoilt in the
// ways a disk or an editor spoils a file are refused, either before the running game is touched
// (it plays on) or by the load itself (back to the front end); after each, every pool is whole
// and the good save still loads and plays.
TEST_F(Skirmish, EveryPoolStaysWholeThroughSavesLoadsAndRefusedLoads) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    GearPool gear;
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    OrderAttack();
    std::vector<uint32_t> values = Play(120, {20});
    ASSERT_EQ(values.size(), 120u);
    ExpectEveryPoolWhole("before saving");
    ASSERT_EQ(WriteSavedGame(K_String(u"Whole")), 1) << K_GetLastRefusal();
    const std::string saved = s_pGame->ReadFile("Saved Games/Whole.km1");
    ASSERT_GT(saved.size(), 20000u);

    auto spoil = [&](size_t at, const std::string& bytes) {
        std::string copy = saved;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // The markers past the header, where the managers' parts begin and end.
    std::vector<size_t> markers;
    for (size_t at = saved.find("GOOD", 12 + 5 + 8656 + 5); at != std::string::npos; at = saved.find("GOOD", at + 1))
        markers.push_back(at);
    ASSERT_GT(markers.size(), 40u);
    struct Case {
        const char* m_Name;
        std::string m_Bytes;
        bool m_MayLoad = false; // else the load's first walk refuses it, the running game untouched
    };
    const Case cases[] = {
        {"file version 99", spoil(0, std::string("\x63\0\0\0", 4))},
        {"local player 12", spoil(8, std::string("\x0c\0\0\0", 4))},
        {"marker before the header", spoil(12, "HOOD")},
        {"cut in the header", saved.substr(0, 4000)},
        {"cut in the parts", saved.substr(0, saved.size() / 2)},
        {"cut in the first parts", saved.substr(0, saved.size() / 5)},
        {"one byte short", saved.substr(0, saved.size() - 1)},
        {"an early part's marker damaged", spoil(markers[2], "HOOD")},
        {"a middle part's marker damaged", spoil(markers[markers.size() / 2], "GOOF")},
        {"a marker's number off by one", spoil(markers[markers.size() / 3] + 4,
                                               std::string(1, char(saved[markers[markers.size() / 3] + 4] + 1)))},
        {"last marker damaged", spoil(saved.size() - 5, "HOOD")},
        {"a part's bytes overwritten", spoil(saved.size() / 3, std::string(64, '\xff')), true},
    };
    for (const Case& c : cases) {
        // A running game to lose or to keep: the save loaded over the running game, as the quick
        // load and the in-game load screen do (the next pass starts the loaded game).
        SCOPED_TRACE(c.m_Name);
        ASSERT_EQ(LoadSavedGame(K_String(u"Whole")), 1) << K_GetLastRefusal();
        gAppStateDispatcher.Run();
        ASSERT_TRUE(gInGameMarker.IsSet()) << K_GetLastRefusal();
        Play(125, {20}, std::vector<uint32_t>(120, 0));
        const uint32_t turn = gSyncChecksumRing.GetLastTurn();
        s_pGame->WriteFile("Saved Games/Bad.km1", c.m_Bytes);
        const int loaded = LoadSavedGame(K_String(u"Bad"));
        EXPECT_TRUE(loaded || !K_GetLastRefusal().empty()) << c.m_Name;
        EXPECT_TRUE(!loaded || c.m_MayLoad) << c.m_Name << " passed the load's first walk";
        if (!loaded) {
            ExpectEveryPoolWhole(std::string("after the walk refused ") + c.m_Name);
            // Refused before anything changed: the game runs on from where it was.
            EXPECT_TRUE(gInGameMarker.IsSet()) << c.m_Name;
            EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), turn) << c.m_Name;
            Play(turn + 5, {20}, std::vector<uint32_t>(turn, 0));
            EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), turn + 5) << c.m_Name << ": the game stopped";
        } else {
            // The load itself checks the parts: a refused one goes back to the front end; bytes
            // that still make sense load (64 bytes of 0xFF can be a run of "none" words), and
            // that game must play.
            gAppStateDispatcher.Run();
            if (gInGameMarker.IsSet()) {
                EXPECT_TRUE(c.m_MayLoad) << c.m_Name << " was loaded";
                ExpectEveryPoolWhole(std::string("after loading ") + c.m_Name);
                Play(145, {20}, std::vector<uint32_t>(120, 0));
                EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), 145u) << c.m_Name << ": the loaded game stopped";
            } else {
                ExpectEveryPoolWhole(std::string("after the load refused ") + c.m_Name, 0);
            }
        }
        EndGame();
        ExpectEveryPoolWhole(std::string("after ending the game of ") + c.m_Name, 0);
    }

    // The good save still loads, saves again to its own bytes and plays on with whole pools.
    ASSERT_EQ(LoadSavedGame(K_String(u"Whole")), 1) << K_GetLastRefusal();
    ASSERT_EQ(StartGame(), 1) << K_GetLastRefusal();
    ExpectEveryPoolWhole("right after the load");
    ASSERT_EQ(WriteSavedGame(K_String(u"Again")), 1) << K_GetLastRefusal();
    std::string again = s_pGame->ReadFile("Saved Games/Again.km1");
    if (again.size() == saved.size()) again.replace(kSetupFlagAt, 4, saved, kSetupFlagAt, 4);
    EXPECT_EQ(WhereTheyDiffer(*s_pGame, saved, again), "") << "saving right after the load wrote other bytes";
    Play(400, {20}, std::vector<uint32_t>(120, 0));
    EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), 400u);
    ExpectEveryPoolWhole("at turn 400 after the load");
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}

// The data tool gives a real save part by part (fields where the part's kind has them) and builds
// that text back to the same bytes; a save that does not come back alike is named by the turn,
// the manager's part and the field: one field spoilt in a part with fields of its own, and one
// byte in a part given as bytes.
TEST_F(Skirmish, ASaveIsDumpedFieldByFieldAndAMismatchNamesTurnManagerAndField) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    GearPool gear;
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    Play(30, {20});
    ASSERT_EQ(WriteSavedGame(K_String(u"Fields")), 1) << K_GetLastRefusal();
    const std::string saved = s_pGame->ReadFile("Saved Games/Fields.km1");
    const std::vector<SavedPartSpan> spans = PartSpans(*s_pGame, "Saved Games/Fields.km1");
    uint32_t version = 0;
    std::memcpy(&version, saved.data(), 4);
    size_t held = 0; // the parts a file of its version holds
    for (int step = 1; step <= kSavedGameStepCount; ++step) held += GetSavedGameStep(step).m_FromVersion <= version;
    ASSERT_EQ(spans.size(), held) << K_GetLastRefusal();
    EXPECT_EQ(WhereTheyDiffer(*s_pGame, saved, saved), "");

    const std::string text = FieldLines(*s_pGame, "Saved Games/Fields.km1");
    size_t parts = 0;
    for (size_t at = text.find("\nPart "); at != std::string::npos; at = text.find("\nPart ", at + 1)) ++parts;
    EXPECT_EQ(parts, spans.size()) << text.substr(0, 2000);
    EXPECT_EQ(text.find("PartBytes"), std::string::npos) << "the walk stopped";
    for (const char* field : {"\nPart MusicState ", "\nShuffle ", "\nPart InterfaceState ", "\nTechniques",
                              "\nPart SerpentManager ", "\nCharging ", "\nPart KeepManager ", "\nHero59 ",
                              "\nPart Units ", "\nUnit0.Health ", "\nPart Buildings ", "\nBuildings "})
        EXPECT_NE(text.find(field), std::string::npos) << field;
    const size_t bytes = text.find("\nBytes ");
    EXPECT_EQ(bytes, std::string::npos) << "a part without fields: "
                                        << text.substr(text.rfind("\nPart ", bytes) + 1, 80);
    s_pGame->WriteFile("fields.txt", text);
    std::string out;
    ASSERT_EQ(RunCommand(KdataCommand() + " save build " +
                             Quote(s_pGame->Native("fields.txt")) + " " + Quote(s_pGame->Native("fields.km1")) + " 2>&1",
                         &out),
              0)
        << out;
    EXPECT_TRUE(s_pGame->ReadFile("fields.km1") == saved) << "the text did not build back to the save";

    // The music part: its frame marker, the version, then the enabled flag.
    const SavedPartSpan& music = spans[kStepMusicState - 1];
    std::string spoilt = saved;
    spoilt[size_t(music.m_Start) + 5 + 4] ^= 1;
    EXPECT_EQ(WhereTheyDiffer(*s_pGame, saved, spoilt), "turn 30: the MusicState part, field Enabled");

    // A unit's word: the units' part has fields of its own.
    const SavedPartSpan& units = spans[kStepUnits - 1];
    spoilt = saved;
    spoilt[size_t(units.m_Start) + 200] ^= 0x10;
    EXPECT_EQ(WhereTheyDiffer(*s_pGame, saved, spoilt), "turn 30: the Units part, field Unit0.KnockbackTimes");

    // The first unit's technique set with a set-bit count its bits do not have: the load takes it
    // (the count is not kept), its fields would not build back, so the part is given as bytes and
    // the mismatch is named by its byte.
    auto word = [&](size_t at) {
        uint32_t w = 0;
        std::memcpy(&w, saved.data() + at, 4);
        return w;
    };
    // A set of 82 bits: its set-bit count, 82, and three words that hold that many bits.
    size_t techniques = size_t(units.m_Start);
    for (; techniques + 20 <= size_t(units.m_End); ++techniques) {
        if (word(techniques + 4) != 82 || word(techniques + 16) >> 18) continue;
        const uint32_t set = uint32_t(__builtin_popcount(word(techniques + 8)) + __builtin_popcount(word(techniques + 12)) +
                                      __builtin_popcount(word(techniques + 16)));
        if (set == word(techniques)) break;
    }
    ASSERT_LT(techniques + 20, size_t(units.m_End));
    spoilt = saved;
    spoilt[techniques] ^= 0x01;
    EXPECT_EQ(WhereTheyDiffer(*s_pGame, saved, spoilt).rfind(
                  "turn 30: the Units part (step 6), byte " + std::to_string(techniques - size_t(units.m_Start)) + " of it",
                  0),
              0u)
        << WhereTheyDiffer(*s_pGame, saved, spoilt);
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}
