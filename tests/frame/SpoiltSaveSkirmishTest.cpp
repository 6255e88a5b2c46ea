// Saved games of the demo skirmish spoilt at seeded places in the managers' parts, loaded over a
// running game as the quick load and the load screens do: a file the game cannot load is
// refused, with its line, before the running game is touched (it plays on from the same turn); a
// file that passes must then load and play. None may end the running game and then be refused.
#include "SkirmishFixture.h"

#include "platform/UserData.h"
#include "units/RiziruGear.h"
#include "world/StaticObject.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace skirmish_test;

namespace {

// The gear pool, which the game's start-up gives every game and the fixture does not.
struct SpoiltGearPool {
    SpoiltGearPool() { EXPECT_EQ(gRiziruGearManager.Init(), 1); }
    ~SpoiltGearPool() {
        EndGame();
        gRiziruGearManager.Shutdown();
    }
};

// One spoilt copy: a flipped bit or bytes overwritten, at an offset past the file's head.
struct Spoil {
    uint32_t m_Seed;
    size_t m_At;
    std::string m_Bytes; // what stands there instead
    std::string m_Kind;
};

// A small generator of its own, so that the table is the same on every machine and run.
uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::vector<Spoil> MakeSpoils(const std::string& saved, size_t from, int count) {
    std::vector<Spoil> spoils;
    uint32_t state = 76;
    for (int n = 0; n < count; ++n) {
        Spoil s;
        s.m_Seed = state;
        s.m_At = from + NextRandom(state) % (saved.size() - from);
        const uint32_t how = NextRandom(state) % 3;
        if (how == 0) {
            const int bit = int(NextRandom(state) % 8);
            s.m_Bytes = std::string(1, char(uint8_t(saved[s.m_At]) ^ (1u << bit)));
            s.m_Kind = "bit " + std::to_string(bit) + " flipped";
        } else {
            const size_t length = 1 + NextRandom(state) % (how == 1 ? 4 : 16);
            for (size_t i = 0; i < length && s.m_At + i < saved.size(); ++i)
                s.m_Bytes += char(how == 1 ? 0xFF : NextRandom(state) & 0xFF);
            s.m_Kind = std::to_string(s.m_Bytes.size()) + (how == 1 ? " bytes of 0xFF" : " random bytes");
        }
        spoils.push_back(s);
    }
    return spoils;
}

} // namespace

TEST_F(Skirmish, SpoiltSavesAreRefusedBeforeTheRunningGameIsTouched) {
    const std::string previousFolder = platform::SetUserDataFolder(s_pGame->Path());
    SpoiltGearPool gear;
    gAIPlayerProfileManager.Load();
    StartSkirmish(0);
    // What the load's check reads from the level file is what the started level placed.
    int32_t placed = -2;
    ASSERT_EQ(GetSavedGameSeam().CanOpenLevel(gGameSetup, placed), 1) << K_GetLastRefusal();
    ASSERT_GT(placed, 0);
    EXPECT_EQ(placed, gStaticObjectManager.GetActiveCount());
    OrderAttack();
    ASSERT_EQ(Play(120, {20}).size(), 120u);
    ASSERT_EQ(WriteSavedGame(K_String(u"Whole")), 1) << K_GetLastRefusal();
    const std::string saved = s_pGame->ReadFile("Saved Games/Whole.km1");
    ASSERT_GT(saved.size(), 20000u);

    // The running game: the good save loaded and played a few turns on.
    auto runGood = [&]() {
        ASSERT_EQ(LoadSavedGame(K_String(u"Whole")), 1) << K_GetLastRefusal();
        gAppStateDispatcher.Run();
        ASSERT_TRUE(gInGameMarker.IsSet()) << K_GetLastRefusal();
        Play(125, {20}, std::vector<uint32_t>(120, 0));
    };
    runGood();
    int refusedEarly = 0, loaded = 0;
    // The level's name in the header spoilt: the level it names does not open, and the load is
    // refused before it gives up the running game.
    {
        K_String levelName;
        gGameSetup.m_LevelFile.GetFileName(levelName, 1);
        const std::u16string wide = levelName.GetWide();
        ASSERT_GT(wide.size(), 4u);
        const std::string stored(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        const size_t at = saved.find(stored);
        ASSERT_NE(at, std::string::npos) << "the header holds the level's name";
        std::string copy = saved;
        copy[at] = char(copy[at] ^ 0x01);
        s_pGame->WriteFile("Saved Games/Bad.km1", copy);
        const uint32_t turn = gSyncChecksumRing.GetLastTurn();
        K_ClearLastRefusal();
        EXPECT_EQ(LoadSavedGame(K_String(u"Bad")), 0);
        EXPECT_NE(K_GetLastRefusal().find("cannot open"), std::string::npos) << K_GetLastRefusal();
        EXPECT_TRUE(gInGameMarker.IsSet());
        EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), turn);
    }
    // A static object named by a slot the level does not place, just past its objects or at the
    // most any level holds: refused by the walk, which knows the level's objects.
    {
        K_File file;
        const K_String path(s_pGame->Engine("Saved Games/Whole.km1").c_str());
        SavedGameHead head;
        GameSetupHeader header;
        uint32_t counter = 0;
        GameSetup trial;
        trial.Reset();
        std::vector<SavedPartSpan> spans;
        ASSERT_TRUE(file.OpenInMemory(path.GetWide(), nullptr, 0) &&
                    WalkSavedGameHead(file, head, header, counter) &&
                    ApplyGameSetupHeader(header, head.m_Version, path, trial) &&
                    WalkSavedGameParts(file, head.m_Version, int(trial.m_bExpansion), counter, &spans));
        int64_t partStart = -1;
        for (const SavedPartSpan& span : spans)
            if (span.m_Step == kStepStaticObjects) partStart = span.m_Start;
        ASSERT_GE(partStart, 0);
        // The part's head (version, manager word, tree fade, count), then the first entry's type
        // and handle.
        const size_t handleAt = size_t(partStart) + 16 + 4;
        for (const uint32_t slot : {uint32_t(placed), uint32_t(kMaxStaticObjects - 1)}) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            uint32_t handle = 0;
            std::memcpy(&handle, saved.data() + handleAt, 4);
            ASSERT_LT(GetHandleSlot(handle), uint32_t(placed)) << "the entry's handle names a placed object";
            handle = (handle & ~kHandleSlotMask) | slot;
            std::string copy = saved;
            std::memcpy(&copy[handleAt], &handle, 4);
            s_pGame->WriteFile("Saved Games/Bad.km1", copy);
            const uint32_t turn = gSyncChecksumRing.GetLastTurn();
            K_ClearLastRefusal();
            EXPECT_EQ(LoadSavedGame(K_String(u"Bad")), 0);
            EXPECT_NE(K_GetLastRefusal().find("static object slot not placed by the level"), std::string::npos)
                << K_GetLastRefusal();
            EXPECT_NE(K_GetLastRefusal().find("(offset " + std::to_string(handleAt) + ")"), std::string::npos)
                << K_GetLastRefusal();
            EXPECT_TRUE(gInGameMarker.IsSet());
            EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), turn);
        }
    }
    // Spoils in the managers' parts, past the head, the header and their markers.
    const size_t partsStart = 12 + 5 + 8656 + 5;
    for (const Spoil& s : MakeSpoils(saved, 12, 300)) {
        if (s.m_At < partsStart) continue;
        std::string copy = saved;
        copy.replace(s.m_At, s.m_Bytes.size(), s.m_Bytes);
        if (copy == saved) continue;
        const std::string what = s.m_Kind + " at " + std::to_string(s.m_At) + " (seed " + std::to_string(s.m_Seed) + ")";
        SCOPED_TRACE(what);
        const uint32_t turn = gSyncChecksumRing.GetLastTurn();
        s_pGame->WriteFile("Saved Games/Bad.km1", copy);
        K_ClearLastRefusal();
        if (!LoadSavedGame(K_String(u"Bad"))) {
            ++refusedEarly;
            EXPECT_FALSE(K_GetLastRefusal().empty()) << "refused without a line";
            EXPECT_TRUE(gInGameMarker.IsSet());
            EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), turn);
            continue;
        }
        gAppStateDispatcher.Run();
        if (!gInGameMarker.IsSet()) {
            ADD_FAILURE() << "passed the load's first walk and was refused after the running game ended: "
                          << K_GetLastRefusal();
        } else {
            ++loaded;
        }
        EndGame();
        runGood();
    }
    EXPECT_GT(refusedEarly, 50);
    std::printf("spoilt saves: %d refused before the running game was touched, %d loaded\n", refusedEarly, loaded);
    EndGame();
    gAIPlayerProfileManager.Reset();
    platform::SetUserDataFolder(previousFolder);
}
