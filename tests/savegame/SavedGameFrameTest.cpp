// The saved-game frame: markers, names and folders, the head and header, the order of the 32
// steps with their gates and frame markers, the safe write and the load's walk over bad files.
// The managers' parts are stand-ins here (a marker and the step's number), so every step of
// the frame is seen in the file.
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "platform/FileSystem.h"
#include "platform/UserData.h"
#include "savegame/LocalPlayerName.h"
#include "savegame/SavedGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::TempDir;

std::vector<int> s_Loaded; // the steps whose load ran, in order
int s_ShortStep = 0;       // this step's save writes one byte too few
int s_FailStep = 0;        // this step's save fails after writing part of its bytes

template <int N> int StandInSave(K_File& file) {
    if (!StoreValidate()) return 0;
    const uint32_t word = 0x5A000000u | uint32_t(N);
    if (N == s_FailStep) {
        file.Write(&word, 2, 1);
        return 0;
    }
    return file.Write(&word, N == s_ShortStep ? 3 : 4, 1);
}

template <int N> int StandInLoad(K_File& file) {
    uint32_t word = 0;
    const int64_t at = file.Tell();
    if (!LoadValidate() || !file.Read(&word, 4, 1) || word != (0x5A000000u | uint32_t(N))) {
        K_ReportRefusal(file, "stand-in part is wrong", at);
        return 0;
    }
    if (!IsSavedGameWalk()) s_Loaded.push_back(N);
    return 1;
}

template <int... N> void InstallStandIns(std::integer_sequence<int, N...>) {
    (SetSavedGamePart(N + 1, StandInSave<N + 1>, StandInLoad<N + 1>, StandInLoad<N + 1>), ...);
}

class RecordingSeam : public SavedGameSeam {
public:
    uint32_t GetSessionMode() override { return m_Mode; }
    void SetSessionMode(uint32_t mode) override { m_Mode = mode; }
    uint32_t GetOptionsGameSpeed() override { return m_Speed; }
    void RequestNextGame() override { ++m_NextGame; }
    uint32_t m_Mode = 2;
    uint32_t m_Speed = 4;
    int m_NextGame = 0;
};

class SavedGameFrame : public testing::Test {
protected:
    static void SetUpTestSuite() {
        fow_globals::BuildFOW();
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
    }
    static void TearDownTestSuite() {
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        fow_globals::DestroyFOW();
    }

    void SetUp() override {
        platform::SetUserDataFolder(m_Dir.Path());
        InstallStandIns(std::make_integer_sequence<int, kSavedGameStepCount>());
        SetSavedGameSeam(&m_Seam);
        s_Loaded.clear();
        s_ShortStep = s_FailStep = 0;
        gGameSetup.Reset();
        gGameSetup.m_LevelFile = u"\\Levels\\Skirmish\\Plains.klv";
        gGameSetup.m_GameName = u"running";
        gGameSetup.m_Slots[0].m_Name = u"Ana";
        gGameSetup.m_Slots[3].m_Name = u"Bo";
        gPlayerManager.SetLocalPlayerId(3);
    }
    void TearDown() override {
        CloseSavedGame();
        ResetSavedGameParts();
        SetSavedGameSeam(nullptr);
        SetSaveLoadAllowed(1);
        platform::SetUserDataFolder("");
        gGameSetup.Reset();
        gPlayerManager.SetLocalPlayerId(0);
    }

    std::string SaveBytes(const char* name) const {
        return m_Dir.ReadFile(std::string("Saved Games/") + name);
    }
    void PutSave(const char* name, const std::string& bytes) const {
        m_Dir.WriteFile(std::string("Saved Games/") + name, bytes);
    }
    // The second step as game set-up runs it: every part in file order.
    int LoadAllParts() {
        for (int step = 1; step <= kSavedGameStepCount; ++step)
            if (!RunSavedGameLoadStep(step)) return 0;
        return 1;
    }

    TempDir m_Dir;
    RecordingSeam m_Seam;
};

TEST_F(SavedGameFrame, MarkersShareOneCounterAndWrapPastByte255) {
    K_File file;
    const std::u16string path = m_Dir.Engine("markers");
    ASSERT_TRUE(file.Create(path.c_str()));
    gSavedGame.m_pFile = &file;
    gSavedGame.m_MarkerCounter = 0;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(StoreValidate());
    file.Close();
    const std::string bytes = m_Dir.ReadFile("markers");
    ASSERT_EQ(bytes.size(), 1500u);
    EXPECT_EQ(bytes.substr(0, 5), std::string("GOOD\0", 5));
    EXPECT_EQ(uint8_t(bytes[255 * 5 + 4]), 255);
    EXPECT_EQ(uint8_t(bytes[256 * 5 + 4]), 0);
    EXPECT_EQ(uint8_t(bytes[299 * 5 + 4]), 43);

    // Read back: all match; a wrong letter fails without counting, a wrong number fails.
    ASSERT_TRUE(file.Open(path.c_str()));
    gSavedGame.m_MarkerCounter = 0;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(LoadValidate()) << i;
    std::string bad = std::string("GOXD\0", 5) + std::string("GOOD\1", 5);
    m_Dir.WriteFile("bad", bad);
    const std::u16string badPath = m_Dir.Engine("bad");
    ASSERT_TRUE(file.Open(badPath.c_str()));
    gSavedGame.m_MarkerCounter = 0;
    EXPECT_FALSE(LoadValidate());
    EXPECT_EQ(gSavedGame.m_MarkerCounter, 0u);
    EXPECT_FALSE(LoadValidate()); // "GOOD" 1 where 0 is due
    EXPECT_EQ(gSavedGame.m_MarkerCounter, 1u);
    gSavedGame.m_pFile = nullptr;
}

TEST_F(SavedGameFrame, NamesMapIntoTheUsersSavedGamesFolderOnly) {
    const std::u16string folder = m_Dir.Engine() + u"\\Saved Games\\";
    struct Case {
        const char16_t* name;
        const char16_t* file; // null: refused
    } cases[] = {
        {u"Evening", u"Evening.km1"},
        {u"Evening.sav", u"Evening.km1"},
        {u"Evening.km1", u"Evening.km1"},
        {u"a.b.c", u"a.b.km1"},
        {u"", nullptr},
        {u"..", nullptr},
        {u"..\\settings", nullptr},
        {u"a/b", nullptr},
        {u"a\\b", nullptr},
        {u"c:x", nullptr},
        {u".", nullptr},
    };
    for (const Case& c : cases) {
        K_String path;
        const int ok = GetSavedGamePath(K_String(c.name), path);
        EXPECT_EQ(ok, c.file ? 1 : 0) << K_String(c.name).GetNarrow();
        if (c.file) {
            EXPECT_EQ(std::u16string(path.GetWide()), folder + c.file);
        }
    }
}

// Both layouts the game writes: an expansion game version 14 with every part, another game
// version 10 without the gated parts; the load reads back the set-up, the local player's name
// from the local player's own slot, and every part in order.
TEST_F(SavedGameFrame, SavesAndLoadsBothVersionsInStepOrder) {
    for (uint32_t expansion : {1u, 0u}) {
        SCOPED_TRACE(expansion);
        gGameSetup.m_bExpansion = expansion;
        m_Seam.m_Mode = 2;
        ASSERT_TRUE(WriteSavedGame(K_String(u"Evening.sav")));
        const std::string bytes = SaveBytes("Evening.km1");
        const uint32_t version = expansion ? 14 : 10;
        const uint32_t header = expansion ? 8656 : 8652;
        uint32_t head[3];
        ASSERT_GT(bytes.size(), 12u + 5 + header + 5);
        std::memcpy(head, bytes.data(), 12);
        EXPECT_EQ(head[0], version);
        EXPECT_EQ(head[1], 2u);
        EXPECT_EQ(head[2], 3u);
        EXPECT_EQ(bytes.substr(12, 5), std::string("GOOD\0", 5));
        EXPECT_EQ(bytes.substr(17 + header, 5), std::string("GOOD\1", 5));
        // Stand-ins: 9 bytes each, frame markers around 1, 2, 14, 27, 31, 32 and before 3, 15.
        const int parts = expansion ? 32 : 29;
        const int frame = expansion ? 2 * 6 + 2 : 2 * 4 + 2;
        EXPECT_EQ(bytes.size(), size_t(22 + header + 9 * parts + 5 * frame));

        gGameSetup.Reset();
        gPlayerManager.SetLocalPlayerId(0);
        m_Seam.m_Mode = 0;
        m_Seam.m_NextGame = 0;
        s_Loaded.clear();
        ASSERT_TRUE(LoadSavedGame(K_String(u"Evening")));
        EXPECT_EQ(m_Seam.m_NextGame, 1);
        EXPECT_EQ(m_Seam.m_Mode, 2u);
        EXPECT_EQ(gPlayerManager.GetLocalPlayerId(), 3);
        K_String localName;
        GetLocalPlayerName(localName);
        EXPECT_EQ(std::string(localName.GetNarrow()), "Bo");
        EXPECT_EQ(std::string(gGameSetup.m_GameName.GetNarrow()), "running");
        EXPECT_EQ(std::string(gGameSetup.m_LevelFile.GetNarrow()), "Plains.klv");
        EXPECT_EQ(std::string(gGameSetup.m_SavedGameName.GetNarrow()), "Evening");
        EXPECT_EQ(gGameSetup.m_bExpansion, expansion);
        EXPECT_EQ(gSavedGame.m_Version, version);
        m_Seam.m_Speed = 6;
        ASSERT_TRUE(LoadAllParts());
        std::vector<int> expected;
        for (int step = 1; step <= parts; ++step) expected.push_back(step);
        EXPECT_EQ(s_Loaded, expected);
        // A file before the game-speed part plays at the option's speed.
        if (!expansion) {
            EXPECT_EQ(gGameSetup.m_GameSpeed, 6u);
        }
        CloseSavedGame();
        EXPECT_FALSE(gSavedGame.m_File.IsOpen());
    }
}

TEST_F(SavedGameFrame, WhileNotAllowedNothingIsWrittenOrRead) {
    ASSERT_TRUE(WriteSavedGame(K_String(u"Kept")));
    const std::string before = SaveBytes("Kept.km1");
    SetSaveLoadAllowed(0);
    EXPECT_FALSE(IsSaveLoadAllowed());
    gGameSetup.m_GameName = u"changed";
    EXPECT_FALSE(WriteSavedGame(K_String(u"Kept")));
    EXPECT_FALSE(WriteSavedGame(K_String(u"New")));
    EXPECT_FALSE(LoadSavedGame(K_String(u"Kept")));
    EXPECT_TRUE(SaveBytes("Kept.km1") == before);
    EXPECT_FALSE(m_Dir.Exists("Saved Games/New.km1"));
    EXPECT_EQ(std::string(gGameSetup.m_GameName.GetNarrow()), "changed");
    EXPECT_EQ(m_Seam.m_NextGame, 0);
}

// A failed save, at any part and at the head, leaves the old file as it was and no other file.
TEST_F(SavedGameFrame, AFailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(WriteSavedGame(K_String(u"Kept")));
    const std::string before = SaveBytes("Kept.km1");
    gGameSetup.m_GameName = u"changed";
    for (int step : {1, 6, 16, 29}) {
        s_FailStep = step;
        EXPECT_FALSE(WriteSavedGame(K_String(u"Kept"))) << step;
        EXPECT_TRUE(SaveBytes("Kept.km1") == before) << step;
    }
    // A part this build cannot write refuses the save the same way.
    s_FailStep = 0;
    SetSavedGamePart(kStepUnits, nullptr, nullptr, nullptr);
    EXPECT_FALSE(WriteSavedGame(K_String(u"Kept")));
    EXPECT_TRUE(SaveBytes("Kept.km1") == before);
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(m_Dir.Native("Saved Games"), "*", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Kept.km1");
}

// The system refuses every write past a size limit, from the head's first byte to the last
// part's last (every offset of the head, a spread through the header and parts, the last 16):
// each such save fails, and the old save stays byte for byte, alone in the folder.
TEST_F(SavedGameFrame, AWriteRefusedAtAnyOffsetKeepsTheOldFile) {
    ASSERT_TRUE(WriteSavedGame(K_String(u"Kept")));
    const std::string before = SaveBytes("Kept.km1");
    gGameSetup.m_GameName = u"changed";
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    for (size_t limit = 0; limit < before.size(); limit += limit < 64 || limit + 16 >= before.size() ? 1 : 37) {
        rlimit capped = old;
        capped.rlim_cur = rlim_t(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
        const int saved = WriteSavedGame(K_String(u"Kept"));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        ASSERT_FALSE(saved) << "limit " << limit;
        ASSERT_TRUE(SaveBytes("Kept.km1") == before) << "limit " << limit;
    }
    std::signal(SIGXFSZ, previous);
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(m_Dir.Native("Saved Games"), "*", entries));
    ASSERT_EQ(entries.size(), 1u);
    // Without the limit the same save goes through.
    EXPECT_TRUE(WriteSavedGame(K_String(u"Kept")));
    EXPECT_FALSE(SaveBytes("Kept.km1") == before);
}

// Bad heads, headers and parts are refused by the walk: the running game's set-up, its local
// player and the campaign state stay as they were, no part's load runs and no file stays open.
TEST_F(SavedGameFrame, TheWalkRefusesBadFilesTouchingNothing) {
    ASSERT_TRUE(WriteSavedGame(K_String(u"Good")));
    const std::string good = SaveBytes("Good.km1");
    auto withWord = [&](size_t at, uint32_t value) {
        std::string b = good;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    // The level file's text field: 255 units of front padding then the name's units.
    std::string folderLevel = good;
    {
        const std::u16string text = u"..\\x.klv";
        const size_t at = 17 + (255 - text.size()) * 2;
        std::memcpy(&folderLevel[at], text.data(), text.size() * 2);
    }
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 15", withWord(0, 15)},
        {"version 4", withWord(0, 4)},
        {"session mode 6", withWord(4, 6)},
        {"local player 10", withWord(8, 10)},
        {"local player -1", withWord(8, 0xFFFFFFFFu)},
        {"head short", good.substr(0, 11)},
        {"bad marker 0", withWord(12, 0x58444F4F)},
        {"header short", good.substr(0, 17 + 8000)},
        {"bad marker 1", good.substr(0, 17 + 8652) + std::string("GOOD\7", 5)},
        {"level file with a folder", folderLevel},
        {"empty file", std::string()},
        // Past the header every part is walked before anything changes. The file ends with the
        // last part's marker and word and the frame's marker after it.
        {"last part cut short", good.substr(0, good.size() - 1)},
        {"last part's marker wrong", withWord(good.size() - 14, 0x444F4F48)},
        {"last part's word wrong", withWord(good.size() - 9, 0x12345678)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutSave("Bad.km1", c.bytes);
        gGameSetup.m_GameName = u"running";
        gPlayerManager.SetLocalPlayerId(3);
        K_ClearLastRefusal();
        EXPECT_FALSE(LoadSavedGame(K_String(u"Bad")));
        EXPECT_FALSE(K_GetLastRefusal().empty());
        EXPECT_EQ(std::string(gGameSetup.m_GameName.GetNarrow()), "running");
        EXPECT_TRUE(gGameSetup.m_SavedGameName.IsEmpty());
        EXPECT_EQ(gPlayerManager.GetLocalPlayerId(), 3);
        EXPECT_FALSE(gSavedGame.m_File.IsOpen());
        EXPECT_EQ(m_Seam.m_NextGame, 0);
        EXPECT_TRUE(s_Loaded.empty());
    }
    EXPECT_FALSE(LoadSavedGame(K_String(u"Missing")));
}

// A part one byte short is caught at the next marker, by the load's first step: the walk over
// every part refuses the file before anything of the running game changes. Loaded part by part
// (as after a walk), the short part fails the same way.
TEST_F(SavedGameFrame, APartOneByteShortFailsAtTheNextMarker) {
    gGameSetup.m_bExpansion = 1;
    for (int shortStep : {int(kStepMusicState), int(kStepUnits), int(kStepRiziruScript), int(kStepGlobals)}) {
        SCOPED_TRACE(shortStep);
        s_ShortStep = shortStep;
        ASSERT_TRUE(WriteSavedGame(K_String(u"Short")));
        gGameSetup.m_GameName = u"running";
        K_ClearLastRefusal();
        EXPECT_FALSE(LoadSavedGame(K_String(u"Short")));
        EXPECT_NE(K_GetLastRefusal().find("Short.km1"), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(std::string(gGameSetup.m_GameName.GetNarrow()), "running");
        EXPECT_FALSE(gSavedGame.m_File.IsOpen());
        EXPECT_EQ(m_Seam.m_NextGame, 0);
        EXPECT_TRUE(s_Loaded.empty());
    }
    // The second step on its own, on the file opened past its header as a load leaves it.
    s_ShortStep = kStepUnits;
    ASSERT_TRUE(WriteSavedGame(K_String(u"Short")));
    s_ShortStep = 0;
    ASSERT_TRUE(gSavedGame.m_File.Open(m_Dir.Engine("Saved Games/Short.km1").c_str()));
    SavedGameHead head;
    GameSetupHeader header;
    uint32_t counter = 0;
    ASSERT_TRUE(WalkSavedGameHead(gSavedGame.m_File, head, header, counter));
    gSavedGame.m_pFile = &gSavedGame.m_File;
    gSavedGame.m_Version = head.m_Version;
    gSavedGame.m_MarkerCounter = counter;
    s_Loaded.clear();
    for (int step = 1; step < kStepUnits; ++step) ASSERT_TRUE(RunSavedGameLoadStep(step));
    // The short part's own read takes the next marker's first byte and refuses its word.
    EXPECT_FALSE(RunSavedGameLoadStep(kStepUnits));
    EXPECT_EQ(s_Loaded.size(), size_t(kStepUnits - 1));
    CloseSavedGame();
}

TEST_F(SavedGameFrame, DeleteRemovesOnlyTheNamedSave) {
    ASSERT_TRUE(WriteSavedGame(K_String(u"One")));
    ASSERT_TRUE(WriteSavedGame(K_String(u"Two")));
    EXPECT_TRUE(DeleteSavedGame(K_String(u"One.sav")));
    EXPECT_FALSE(m_Dir.Exists("Saved Games/One.km1"));
    EXPECT_TRUE(m_Dir.Exists("Saved Games/Two.km1"));
    EXPECT_FALSE(DeleteSavedGame(K_String(u"..\\Two")));
    EXPECT_TRUE(m_Dir.Exists("Saved Games/Two.km1"));
}

// The parts the frame holds itself: the game clock and the camera after a marker, the game
// speed as a bare word, the yin-yang switch between two markers; a non-finite camera value and
// a speed outside the table are refused.
TEST_F(SavedGameFrame, TheFramesOwnPartsRoundTrip) {
    const int own[] = {kStepGameTimer, kStepGameCamera, kStepGameSpeed, kStepGlobals};
    ResetSavedGameParts();
    SavedGameStep steps[4];
    for (int i = 0; i < 4; ++i) steps[i] = GetSavedGameStep(own[i]);
    InstallStandIns(std::make_integer_sequence<int, kSavedGameStepCount>());
    for (int i = 0; i < 4; ++i) SetSavedGamePart(own[i], steps[i].m_Save, steps[i].m_Load, steps[i].m_Walk);
    gGameSetup.m_bExpansion = 1;
    gGameTimer.Start(1000, GameTimer::kTurnStep);
    for (int turn = 1; turn <= 7; ++turn)
        gGameTimer.AdvanceTurn(1000 + 100 * uint32_t(turn), GameTimer::kTurnStep);
    const uint32_t gameTime = gGameTimer.GetGameTime();
    gPlayerManager.m_Settings.m_YinYangEnabled = 0;
    m_Seam.m_Speed = 7;
    ASSERT_TRUE(WriteSavedGame(K_String(u"Own")));

    gGameTimer.Start(0, GameTimer::kTurnStep);
    gPlayerManager.m_Settings.m_YinYangEnabled = 1;
    m_Seam.m_Speed = 4;
    ASSERT_TRUE(LoadSavedGame(K_String(u"Own")));
    ASSERT_TRUE(LoadAllParts());
    CloseSavedGame();
    EXPECT_EQ(gGameTimer.GetGameTime(), gameTime);
    EXPECT_EQ(gPlayerManager.m_Settings.m_YinYangEnabled, 0);
    EXPECT_EQ(gGameSetup.m_GameSpeed, 7u);

    // Bad values in the camera and the speed are refused, by the load's first walk (-1) already.
    const std::string good = SaveBytes("Own.km1");
    auto loadWith = [&](size_t at, const void* value) {
        std::string b = good;
        std::memcpy(&b[at], value, 4);
        PutSave("Bad.km1", b);
        if (!LoadSavedGame(K_String(u"Bad"))) return -1;
        const int ok = LoadAllParts();
        CloseSavedGame();
        return ok;
    };
    // Find the parts by their bytes: the camera record is the default one of the idle seam.
    const float camera[5] = {0.0f, 0.0f, 50.0f, 0.0f, 50.0f};
    const size_t cameraOffset = good.find(std::string(reinterpret_cast<const char*>(camera), 20));
    ASSERT_NE(cameraOffset, std::string::npos);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(loadWith(cameraOffset + 8, &nan), -1);
    EXPECT_NE(K_GetLastRefusal().find("game camera value not finite"), std::string::npos) << K_GetLastRefusal();
    const uint32_t seven = 7, eleven = 11;
    const size_t speedOffset = good.rfind(std::string(reinterpret_cast<const char*>(&seven), 4));
    ASSERT_NE(speedOffset, std::string::npos);
    EXPECT_EQ(loadWith(speedOffset, &eleven), -1);
    EXPECT_NE(K_GetLastRefusal().find("game speed out of range"), std::string::npos) << K_GetLastRefusal();
    EXPECT_EQ(loadWith(speedOffset, &seven), 1);
}

// The parts' bytes a file of `version` holds: the stand-ins' steps run as a save of that version.
std::string PartBytesOf(const TempDir& dir, uint32_t version) {
    K_File file;
    const std::u16string path = dir.Engine("parts");
    if (!file.Create(path.c_str())) return std::string();
    gSavedGame.m_pFile = &file;
    gSavedGame.m_Version = version;
    gSavedGame.m_MarkerCounter = 2;
    for (int step = 1; step <= kSavedGameStepCount; ++step)
        if (!RunSavedGameSaveStep(step)) ADD_FAILURE() << step;
    gSavedGame.m_pFile = nullptr;
    file.Close();
    return dir.ReadFile("parts");
}

std::string Hex(const std::string& bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 32) {
        out += "Bytes ";
        for (size_t k = at; k < bytes.size() && k < at + 32; ++k) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", uint8_t(bytes[k]));
            out += hex;
        }
        out += "\n";
    }
    return out;
}

int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' save " + arguments,
                                       pOutput);
}

// The data tool dumps a real save and builds it back to the same bytes; from its text, files of
// every version 5 to 14 are built (the header's layout and the gated parts by the version) and
// each loads with the parts it holds, the ones it predates skipped.
TEST_F(SavedGameFrame, TheDataToolRoundTripsEveryFileVersion) {
    gGameSetup.m_bExpansion = 1;
    ASSERT_TRUE(WriteSavedGame(K_String(u"Tool")));
    const std::string saved = m_Dir.Native("Saved Games/Tool.km1");
    std::string text;
    ASSERT_EQ(Kdata("dump '" + saved + "'", &text), 0);
    m_Dir.WriteFile("tool.txt", text);
    ASSERT_EQ(Kdata("build '" + m_Dir.Native("tool.txt") + "' '" + m_Dir.Native("back.km1") + "'"),
              0);
    EXPECT_TRUE(m_Dir.ReadFile("back.km1") == SaveBytes("Tool.km1"));

    // The text without its version-dependent lines: the head's version, the expansion word and
    // the parts, which each version below brings in.
    std::string common;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("Version ", 0) == 0 || line.rfind("Expansion ", 0) == 0 ||
            line.rfind("PartBytes ", 0) == 0 || line.rfind("Bytes ", 0) == 0)
            continue;
        common += line + "\n";
    }
    for (uint32_t version = kSavedGameOldestVersion; version <= kSavedGameVersion; ++version) {
        SCOPED_TRACE(version);
        const std::string parts = PartBytesOf(m_Dir, version);
        std::string source = "Version " + std::to_string(version) + "\n" + common + "PartBytes " +
                             std::to_string(parts.size()) + "\n" + Hex(parts);
        if (version >= 12) source += "Expansion 1\n";
        m_Dir.WriteFile("v.txt", source);
        const std::string file = m_Dir.Native("Saved Games/V.km1");
        ASSERT_EQ(Kdata("build '" + m_Dir.Native("v.txt") + "' '" + file + "'"), 0);
        const std::string built = SaveBytes("V.km1");
        EXPECT_EQ(built.size(), 22 + (version >= 12 ? 8656u : 8652u) + parts.size());
        // Dump and build again: the same bytes (the two layouts of the header and the oldest).
        if (version == 5 || version == 11 || version == 12) {
            std::string again;
            ASSERT_EQ(Kdata("dump '" + file + "'", &again), 0);
            m_Dir.WriteFile("again.txt", again);
            ASSERT_EQ(Kdata("build '" + m_Dir.Native("again.txt") + "' '" +
                            m_Dir.Native("again.km1") + "'"),
                      0);
            EXPECT_TRUE(m_Dir.ReadFile("again.km1") == built);
        }

        s_Loaded.clear();
        ASSERT_TRUE(LoadSavedGame(K_String(u"V")));
        ASSERT_TRUE(LoadAllParts());
        std::vector<int> expected;
        for (int step = 1; step <= kSavedGameStepCount; ++step)
            if (GetSavedGameStep(step).m_FromVersion <= version) expected.push_back(step);
        EXPECT_EQ(s_Loaded, expected);
        EXPECT_EQ(gGameSetup.m_bExpansion, version >= 12 ? 1u : 0u);
        CloseSavedGame();
    }
    // Bad sources are refused with a reason.
    m_Dir.WriteFile("bad.txt", "Version 15\n" + common + "PartBytes 0\n");
    std::string why;
    EXPECT_EQ(
        Kdata("build '" + m_Dir.Native("bad.txt") + "' '" + m_Dir.Native("bad.km1") + "' 2>&1",
              &why),
        1);
    EXPECT_NE(why.find("Version"), std::string::npos) << why;
}


// Two saved games compared for a determinism report: the first differing byte is named by the
// manager whose part holds it (with the offset inside the part), or as the head or the header.
TEST_F(SavedGameFrame, TheFirstDifferenceIsNamedByItsPart) {
    gGameSetup.m_bExpansion = 1;
    ASSERT_TRUE(WriteSavedGame(K_String(u"A")));
    const std::string a = SaveBytes("A.km1");
    auto differing = [&](size_t at, char byte) {
        std::string b = a;
        b[at] = byte;
        PutSave("B.km1", b);
        return FindSavedGameDifference(K_String(m_Dir.Engine("Saved Games/A.km1").c_str()),
                                       K_String(m_Dir.Engine("Saved Games/B.km1").c_str()));
    };
    const uint32_t unitsWord = 0x5A000000u | uint32_t(kStepUnits);
    const size_t units = a.find(std::string(reinterpret_cast<const char*>(&unitsWord), 4));
    ASSERT_NE(units, std::string::npos);
    struct Case {
        size_t m_At;
        std::string m_Named;
    } cases[] = {
        {4, "the head, byte 4"},
        {17 + 100, "the game set-up's header, byte 100 of it (file offset 117)"},
        // The stand-in's marker, then its word.
        {units + 1, "the Units part (step 6), byte 6 of it (file offset " + std::to_string(units + 1) + ")"},
        {a.size() - 1, "the Globals part (step 32), byte 18 of it (file offset " + std::to_string(a.size() - 1) + ")"},
    };
    for (const Case& c : cases) EXPECT_EQ(differing(c.m_At, char(a[c.m_At] ^ 0x40)), c.m_Named);
    EXPECT_EQ(differing(0, a[0]), "");
    EXPECT_FALSE(gSavedGame.m_Walking);
}

} // namespace
