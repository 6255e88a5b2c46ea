// Game set-up headless on the demo level (the null back end, every later issue's step recorded):
// GameInit's steps and progress in order, a failing saved-game part or level stopping before
// anything later, the end of a game in its order, and a second game in one process set up as
// the first was.
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "frame/CommandLine.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/OrderManager.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/ObjectManager.h"
#include "world/PathFinder.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using testing_support::RunCommand;
using testing_support::TempDir;

namespace game_start_test {

// Starting towns need buildings and data rows that a headless test does not have.
class NoTownServices : public GameSetupServices {
public:
    const Data_StartingTowns* FindStartingTownsRecord(int32_t) override { return nullptr; }
    const Data_StartingArmies* FindStartingArmiesRecord(int32_t) override { return nullptr; }
};

// Stands in for the game behind StartGame and EndGame. Calls are kept in the order they arrive,
// and one chosen step or saved part can be made to fail. Tests replace the whole object by
// assignment; its address stays the same, so the pointer given to SetGameStartSeam still holds.
class RecordingSeam : public GameStartSeam {
public:
    int Run(GameStep step) override {
        // Recorded before the verdict, so a step that fails is still in the list. Zero means
        // failure, 1 success.
        m_Steps.push_back(step);
        return step == m_FailingStep ? 0 : 1;
    }
    int LoadSavedPart(SavedPart part) override {
        // Recorded first as well, which is why the failing part is expected as the last entry of
        // m_Parts.
        m_Parts.push_back(part);
        return part != m_FailingPart;
    }
    void SetProgress(float fraction) override { m_Progress.push_back(fraction); }
    void ShowMessage(const K_String& text) override {
        // A null narrow text is stored as an empty string, since a std::string cannot be built
        // from a null pointer.
        m_Messages.push_back(text.GetNarrow() ? text.GetNarrow() : "");
    }
    int StartLocalSession() override { return m_SessionStarts; }
    int32_t GetSessionMode() override { return m_SessionMode; }
    // Differs from the 7 that the turn driver test puts in the set-up, so the speed found there
    // tells which of the two sources was used.
    uint32_t GetOptionsGameSpeed() override { return 9; }
    Turns* GetTurns() override { return m_pTurns; }
    // Player 1 although slot 0 holds the human, so the seam's answer can be told from one worked
    // out from the slots.
    int32_t GetLocalPlayerIndex() override { return 1; }
    int IsEffectsMuted() override { return m_Muted; }
    void SetEffectsMuted(int muted) override { m_Muted = muted; }
    void SetInputContext(int context) override { m_Context = context; }
    GameSetupServices& GetSetupServices() override { return m_Services; }

    std::vector<GameStep> m_Steps;
    std::vector<SavedPart> m_Parts;
    std::vector<float> m_Progress;
    std::vector<std::string> m_Messages;
    // With -1 no step these tests meet is matched, so everything succeeds until a case names a
    // step to fail. The failing part below works the same way.
    GameStep m_FailingStep = GameStep(-1);
    SavedPart m_FailingPart = SavedPart(-1);
    int m_SessionStarts = 1;
    // The tests use 2 for a skirmish, 0 for a campaign and 3 for a network game.
    int32_t m_SessionMode = 2;
    Turns* m_pTurns = nullptr;
    int m_Muted = 0;
    // Starts at a value no test expects, so the 4 checked after EndGame must have come through
    // SetInputContext.
    int m_Context = -1;
    NoTownServices m_Services;
};

// Gives each test a freshly built demo level and data file in a directory of its own, newly
// constructed globals, the order, unit and object managers started, the recording seam in place
// and a two-player set-up ready for StartGame.
class GameStart : public testing::Test {
protected:
    void SetUp() override {
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        const std::string content = std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo";
        // The commands are chained with &&, so the first one that fails gives the non-zero status
        // that stops the test here. Building anew for each test lets a case delete the data file
        // without harming another test.
        ASSERT_EQ(RunCommand("mkdir -p '" + m_Dir.Native("Levels") + "' && '" + kdata +
                             "' level build '" + content + "/levels/Demo' '" +
                             m_Dir.Native("Levels/Demo.rnw") + "' && '" + kdata + "' dat build '" +
                             content + "/data' '" + m_Dir.Native("Kaidomar.Dat") + "' >/dev/null"),
                  0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
        // Follows the chdir here and again in TearDown, so that a program directory taken earlier
        // does not outlast the move.
        RefreshProgramDirectory();

        // Comes before any use of the globals below. The managers then start as orders, units,
        // objects, and TearDown shuts them down in the opposite order.
        ConstructGlobalObjects();
        gGameApp = GameApp();
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        SetGameStartSeam(&m_Seam);
        FillSetUp();
    }
    // Two players of a skirmish without the level's placements, victory mode 3.
    void FillSetUp() {
        // Tests with several cases call this again for each one, so it starts from Reset to keep
        // one case's lobby flag, level or slots out of the next.
        gGameSetup.Reset();
        gGameSetup.m_LevelFile = u"\\Some\\Folder\\Demo.rnw"; // the file name alone is loaded
        // A fixed seed, so that two starts from this set-up can be compared draw by draw.
        gGameSetup.m_Seed = 2026;
        gGameSetup.m_bCampaign = 0;
        gGameSetup.m_GameType = 3;
        for (int i = 0; i < 2; ++i) {
            gGameSetup.m_Slots[i].m_InUse = 1;
            gGameSetup.m_Slots[i].m_State = i == 0 ? kSlotHuman : kSlotComputer;
            // Clan 5 for the computer player differs from the human's 0, so a check on player 1's
            // clan also shows that the slots were not mixed up.
            gGameSetup.m_Slots[i].m_Clan = i == 0 ? 0 : 5;
            gGameSetup.m_Slots[i].m_Colour = uint16_t(i);
        }
    }
    void TearDown() override {
        // Also runs after tests that ended their game themselves or whose start was refused, so
        // EndGame has to bear being called with no game running. It goes before the seam is taken
        // away because its steps run through the seam, and before the managers shut down.
        EndGame();
        SetGameStartSeam(nullptr);
        gObjectManager.Shutdown();
        gUnitManager.Shutdown();
        gOrderManager.Shutdown();
        gGameApp = GameApp();
        DestroyGlobalObjects();
        // An EXPECT, so the program directory is refreshed even when the change fails. The process
        // leaves the temporary directory before m_Dir is destroyed with the fixture.
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    TempDir m_Dir;
    std::string m_OldDirectory;
    RecordingSeam m_Seam;
};

} // namespace game_start_test

using namespace game_start_test;

TEST_F(GameStart, ANewGameRunsItsStepsAndProgressInOrder) {
    m_Seam.m_Muted = 0;
    ASSERT_EQ(StartGame(), 1);
    EXPECT_EQ(gGameApp.GetState(), kAppStateGameRunning);
    // Refused starts leave 1 here, so 0 shows that a successful start lifts the mute again.
    EXPECT_EQ(m_Seam.m_Muted, 0);
    EXPECT_TRUE(gInGameMarker.IsSet());
    // The set-up names no saved game, so no part of one is asked for.
    EXPECT_TRUE(m_Seam.m_Parts.empty());
    // Compared as a whole, so a step added, dropped or swapped in StartGame has to be changed here
    // too. The saved-game test below relies on the same order for its last steps.
    const std::vector<GameStep> steps = {
        GameStep::ModelArchives,
        GameStep::ResetCamera,
        GameStep::AllowSaveLoad,
        GameStep::ApplyMaturity,
        GameStep::ClearCampaignGlobals,
        GameStep::PopScreens,
        GameStep::LoadingScreen,
        GameStep::InitToolScripts,
        GameStep::ResourceCategories,
        GameStep::StartMouse,
        GameStep::BuildTerrain,
        GameStep::ResetAI,
        GameStep::CameraOverTerrain,
        GameStep::StartPeasants,
        GameStep::ClearSyncChecksums,
        GameStep::PrepareCameraView,
        GameStep::FogDrawingHooks,
        GameStep::LevelWorldObjects, // no level placements: the towns are placed instead
        GameStep::ScriptBindings,
        GameStep::ObjectPlacementPass, // victory mode 3
        GameStep::PeasantResourceTables,
        GameStep::EffectsLevelStart,
        GameStep::ObjectFinalPass,
        GameStep::StartSpawner,
        GameStep::LevelLights,
        GameStep::TerrainTextures,
        GameStep::MapSounds,
        GameStep::PeasantLevelStart,
        GameStep::VisualObjectsLoading,
        GameStep::InitGameInterface,
        GameStep::StartWeather,
        GameStep::MessageLists,
        GameStep::AllianceControls,
        GameStep::StartPlayerPeasants,
        GameStep::AimCamera,
        GameStep::LocalPlayerName,
        GameStep::KeyMap,
        GameStep::LevelScriptOrMusic,
        GameStep::StartDocking,
        GameStep::CloseSavedGame,
        GameStep::RefreshAfterLoad,
        GameStep::FinishInput,
    };
    EXPECT_EQ(m_Seam.m_Steps, steps);
    // Compared exactly, so StartGame must pass these very float values. There are fewer of them
    // than steps: progress is not reported once per step.
    const std::vector<float> progress = {
        0.03f, 0.05f, 0.08f, 0.15f, 0.2f, 0.25f, 0.27f, 0.3f, 0.35f, 0.4f,  0.45f, 0.5f, 0.52f,
        0.56f, 0.6f,  0.62f, 0.65f, 0.7f, 0.72f, 0.75f, 0.8f, 0.82f, 0.84f, 0.88f, 1.0f};
    EXPECT_EQ(m_Seam.m_Progress, progress);

    // The players of the two slots, the local player from the session.
    EXPECT_EQ(gPlayerManager.GetLocalPlayerId(), 1);
    ASSERT_NE(gPlayerManager.GetPlayer(0), nullptr);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->GetClan(), 5);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->IsComputer(), 1);
    // FillSetUp fills slots but no counts, so both numbers are worked out during the start.
    EXPECT_EQ(gGameSetup.m_PlayerCount, 2u);
    EXPECT_EQ(gGameSetup.m_ActivePlayerCount, 2u);
    // The players took two of the level's starts; the placement lists are released after.
    const K_Vector3 a = gPlayerManager.GetPlayer(0)->GetStartPosition();
    const K_Vector3 b = gPlayerManager.GetPlayer(1)->GetStartPosition();
    // Two starts may share one coordinate; only a pair equal in both would be the same place.
    EXPECT_TRUE(a.x != b.x || a.y != b.y);
    // A made-up start sums to 4 i, so players 0 and 1 would give 0 and 4, both below the limit of
    // 8.
    EXPECT_GT(a.x + a.y, 8.0f); // not a made-up start (2 i, 2 i)
    EXPECT_EQ(GetGameLevelMap().m_StartPositions.m_Count, 0u);
    EXPECT_NE(GetGameLevelMap().GetTerrain(), nullptr);
    // Classes 0, 2 and 3 get a path finder each. Class 1 is building placement, which nothing
    // walks, so its entry stays null.
    for (uint32_t c : {0u, 2u, 3u}) EXPECT_NE(GetGamePathFinders().Get(c), nullptr) << c;
    EXPECT_EQ(GetGamePathFinders().Get(1), nullptr);
}

// Checks two separate choices: the lobby flag goes with the table whose speed 0 lasts 70 instead
// of 40, and session mode 0 takes the options' speed 9 instead of the set-up's 7.
TEST_F(GameStart, TheTurnDriverTakesTheSpeedTableAndSpeedOfTheGame) {
    const struct {
        const char* name;
        int32_t lobby;
        int32_t sessionMode;
        uint32_t firstLength; // speed 0's real turn length: the table in use
        uint32_t speed;
    } cases[] = {
        {"skirmish: the set-up's speed", 0, 2, 40, 7},
        {"campaign: the options' speed", 0, 0, 40, 9},
        {"network game", 1, 3, 70, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncChecksumRing ring;
        Turns turns(gRealTimeClock, gGameTimer, ring);
        // Switched off beforehand, so that finding the end checks on after StartGame shows the
        // start turned them on.
        turns.SetEndChecksEnabled(0);
        FillSetUp();
        gGameSetup.m_GameSpeed = 7;
        gGameSetup.m_LobbyReturn = c.lobby;
        // Clears the recording and puts the defaults back, so it has to come before the turns and
        // session mode of this case are set.
        m_Seam = RecordingSeam();
        m_Seam.m_pTurns = &turns;
        m_Seam.m_SessionMode = c.sessionMode;
        // A campaign game makes the level's own players, which need their clans' rules.
        for (PlayerClanRules& rules : gPlayerManager.m_ClanRules) rules.m_Valid = 1;
        ASSERT_EQ(StartGame(), 1);
        EXPECT_EQ(turns.GetRealTurnLength(0), c.firstLength);
        EXPECT_EQ(turns.GetRequestedSpeed(), c.speed);
        EXPECT_EQ(turns.AreEndChecksEnabled(), 1u);
        EndGame();
        // Puts the default rules back, so the validity forced above does not carry over into the
        // next case.
        for (PlayerClanRules& rules : gPlayerManager.m_ClanRules) rules = PlayerClanRules();
    }
}

TEST_F(GameStart, TheEndOfAGameResetsInItsOrder) {
    ASSERT_EQ(StartGame(), 1);
    // Drops the steps of the start, leaving only those of EndGame to compare.
    m_Seam.m_Steps.clear();
    EndGame();
    const std::vector<GameStep> steps = {
        GameStep::ResetEffectsAndScripts, GameStep::ResetInterface,
        GameStep::ResetManagers,          GameStep::CloseSession,
        GameStep::ResetLightsAndAI,       GameStep::EndMusic,
        GameStep::ResetGameObjects,       GameStep::StopSounds,
        GameStep::ResetMapPresentation,   GameStep::EndTools,
    };
    EXPECT_EQ(m_Seam.m_Steps, steps);
    EXPECT_FALSE(gInGameMarker.IsSet());
    EXPECT_EQ(gPlayerManager.GetPlayer(0), nullptr);
    EXPECT_EQ(GetGamePathFinders().Get(3), nullptr);
    EXPECT_EQ(GetGameLevelMap().GetTerrain(), nullptr);
    EXPECT_EQ(m_Seam.m_Context, 4);
}

TEST_F(GameStart, AFailingSavedGamePartStopsBeforeAnyLaterPart) {
    struct Case {
        SavedPart failing;
        const char* message;
        GameStep lastStep; // the last step run before the failure
    };
    // The last steps show the three places where saved parts are read: music and units after
    // FogDrawingHooks, the camera after AimCamera, weather and globals after StartDocking.
    const Case cases[] = {
        {SavedPart::MusicState, "LOAD ERROR: LoadMusicState() Failed", GameStep::FogDrawingHooks},
        {SavedPart::Units, "LOAD ERROR: LoadUnits() Failed", GameStep::FogDrawingHooks},
        {SavedPart::GameCamera, "ERROR IN LOAD GAME!", GameStep::AimCamera},
        {SavedPart::Weather, "LOAD ERROR: LoadWeather() Failed!", GameStep::StartDocking},
        {SavedPart::Globals, "LOAD ERROR: LoadGlobals() Failed", GameStep::StartDocking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A saved game's name turns the start into a load. The test makes no file of that name,
        // since the seam answers for each part.
        gGameSetup.m_SavedGameName = u"Quick Save";
        m_Seam = RecordingSeam();
        m_Seam.m_FailingPart = c.failing;
        EXPECT_EQ(StartGame(), 0);
        EXPECT_EQ(gGameApp.GetState(), kAppStateGoToFrontEnd);
        EXPECT_EQ(m_Seam.m_Messages, std::vector<std::string>{c.message});
        EXPECT_EQ(m_Seam.m_Muted, 1); // a refused start leaves the effects muted
        // Every part up to the failing one, in order, the empty particle part never asked.
        ASSERT_FALSE(m_Seam.m_Parts.empty());
        EXPECT_EQ(m_Seam.m_Parts.back(), c.failing);
        // Strictly rising enumerator values mean the parts are asked for in their declared order
        // and none twice.
        for (size_t k = 1; k < m_Seam.m_Parts.size(); ++k)
            EXPECT_LT(int(m_Seam.m_Parts[k - 1]), int(m_Seam.m_Parts[k]));
        for (SavedPart part : m_Seam.m_Parts) EXPECT_NE(part, SavedPart::Particles);
        // No set-up step after the failure: the end of the game follows at once.
        const auto end = std::find(m_Seam.m_Steps.begin(), m_Seam.m_Steps.end(),
                                   GameStep::ResetEffectsAndScripts);
        // Both checks are needed before the step in front of the end is read: the first because a
        // missing step gives end(), the second because nothing precedes begin(). For the weather
        // case that step is StartDocking.
        ASSERT_NE(end, m_Seam.m_Steps.end());
        ASSERT_NE(end, m_Seam.m_Steps.begin());
        EXPECT_EQ(*(end - 1), c.lastStep);
        EXPECT_FALSE(gInGameMarker.IsSet());
    }
}

// A start that goes back to the front end says why there: its message, then the refusal line
// that ended it, naming the file with the system's slashes.
TEST_F(GameStart, RefusedStartsCloseOrGoBackToTheFrontEnd) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing: they change the seam they are
        // given, or the global set-up and files directly.
        void (*change)(RecordingSeam&);
        int state;
        const char* message; // null: none shown
        const char* why;     // in the line under the message; null: no line
    };
    const Case cases[] = {
        {"bad level",
         [](RecordingSeam&) { gGameSetup.m_LevelFile = u"Levels\\Missing.rnw"; },
         kAppStateGoToFrontEnd, "BAD LEVEL!", "Levels/Missing.rnw: "},
        {"tool scripts of a later issue",
         [](RecordingSeam& s) { s.m_FailingStep = GameStep::InitToolScripts; },
         kAppStateGoToFrontEnd, "ToolScript Executor could not be initialized.", nullptr},
        {"interface part",
         [](RecordingSeam& s) { s.m_FailingStep = GameStep::InitGameInterface; },
         kAppStateGoToFrontEnd, "SaveGame Load Failed: Interface2D!\n", nullptr},
        {"more players than starts",
         [](RecordingSeam&) {
             // Five computer players are more than the demo level has starts for, so this start
             // closes the game without a message.
             gGameSetup.m_LobbyReturn = 1;
             for (int i = 0; i < 5; ++i) gGameSetup.m_Slots[i].m_State = kSlotComputer;
         },
         kAppStateRequestClose, nullptr, nullptr},
        {"no session", [](RecordingSeam& s) { s.m_SessionStarts = 0; }, kAppStateRequestClose, nullptr,
         nullptr},
        {"a victory mode the game does not have",
         [](RecordingSeam&) { gGameSetup.m_GameType = 4; },
         kAppStateRequestClose, nullptr, nullptr},
        // Last: the game data file stays gone.
        {"no game data file",
         [](RecordingSeam&) { std::remove("Kaidomar.Dat"); },
         kAppStateGoToFrontEnd, "ToolScript Executor could not be initialized.", "Kaidomar.dat: cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the set-up and the seam go back to their defaults first, because the
        // case's change is made on top of them.
        FillSetUp();
        m_Seam = RecordingSeam();
        // Plants an old refusal, so that a start which showed the last reason without clearing it
        // first would be caught by the search for "earlier reader" below.
        K_ReportRefusal("an earlier reader", "not this start's reason", 0);
        c.change(m_Seam);
        EXPECT_EQ(StartGame(), 0);
        EXPECT_EQ(gGameApp.GetState(), c.state);
        EXPECT_EQ(m_Seam.m_Muted, 1);
        if (!c.message) {
            EXPECT_TRUE(m_Seam.m_Messages.empty());
            continue;
        }
        ASSERT_EQ(m_Seam.m_Messages.size(), 1u);
        const std::string& shown = m_Seam.m_Messages[0];
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(shown.rfind(c.message, 0), 0u) << shown;
        EXPECT_EQ(shown.find("earlier reader"), std::string::npos) << shown;
        // The bad level is named with a backslash in the set-up, so this shows that the path was
        // converted before being shown.
        EXPECT_EQ(shown.find('\\'), std::string::npos) << shown;
        if (!c.why) {
            // Without a reason the message must be the whole text, with no refusal line after it.
            EXPECT_EQ(shown, c.message);
            continue;
        }
        // Skips the message and its line break: "BAD LEVEL!" has 10 characters, so the reason
        // starts at 11. The minimum keeps substr from throwing when nothing follows the message.
        const std::string line = shown.substr(std::min(shown.size(), std::strlen(c.message) + 1));
        EXPECT_EQ(shown[std::strlen(c.message)], '\n') << shown;
        EXPECT_NE(line.find(c.why), std::string::npos) << shown;
        // The reason has to fit on one line, with no break at its end either.
        EXPECT_EQ(line.find('\n'), std::string::npos) << shown;
    }
}

// Both games run from the one set-up filled in SetUp, so anything the first leaves behind in the
// globals that alters players, starts or random numbers shows up as a difference.
TEST_F(GameStart, ASecondGameInOneProcessIsSetUpAsTheFirst) {
    struct Snapshot {
        float starts[4][2];
        uint32_t initDraws;
        uint32_t nextGeneral;
        uint32_t players;
    };
    auto play = [&]() {
        // An EXPECT because the lambda returns a value, while a failing ASSERT returns nothing and
        // would not compile here.
        EXPECT_EQ(StartGame(), 1);
        // Zeroed as a whole, since only two of the four start entries are filled.
        Snapshot s{};
        for (int p = 0; p < 2; ++p) {
            s.starts[p][0] = gPlayerManager.GetPlayer(p)->GetStartPosition().x;
            s.starts[p][1] = gPlayerManager.GetPlayer(p)->GetStartPosition().y;
        }
        s.initDraws = gInitRand.GetDrawCount();
        // The next number drawn stands for the generator's state after the start. The draw itself
        // moves gRand on, so an equal value in the second game shows that the start seeds it anew.
        s.nextGeneral = gRand.NextUInt32();
        s.players = uint32_t(gPlayerManager.GetListCount());
        EndGame();
        return s;
    };
    const Snapshot first = play();
    const Snapshot second = play();
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(first.starts[p][0], second.starts[p][0]);
        EXPECT_EQ(first.starts[p][1], second.starts[p][1]);
    }
    EXPECT_EQ(first.initDraws, second.initDraws);
    EXPECT_EQ(first.nextGeneral, second.nextGeneral);
    EXPECT_EQ(first.players, second.players);
}

TEST_F(GameStart, TheDemosSkirmishSetUpStartsAGame) {
    const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
    const std::string source =
        std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/setups/Skirmish.txt";
    ASSERT_EQ(RunCommand("'" + kdata + "' record build gamesetup '" + source + "' '" +
                         m_Dir.Native("Skirmish") + "'"),
              0);
    K_File file;
    // The same file as the one just built: the native form of the path goes to the shell command,
    // the engine's form to K_File.
    ASSERT_EQ(file.Open(m_Dir.Engine("Skirmish").c_str()), 1);
    GameSetupHeader header;
    ASSERT_EQ(ReadGameSetupHeader(file, 14, header), 1);
    ASSERT_EQ(ApplyGameSetupHeader(header, 14, K_String("Skirmish"), gGameSetup), 1);
    ASSERT_EQ(StartGame(), 1);
    EXPECT_EQ(gGameSetup.m_GameType, 3u);
    EXPECT_EQ(gGameSetup.m_PlayerCount, 2u);
    ASSERT_NE(gPlayerManager.GetPlayer(1), nullptr);
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->IsComputer(), 0);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->IsComputer(), 1);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->GetClan(), 5);
}

// Needs no fixture: the command line, launch settings and set-up are all local, and the global
// set-up is not touched.
TEST(LaunchSettings, TheCommandLineFillsTheGameSetUp) {
    struct Case {
        const char* line;
        const char16_t* level;
        int32_t network;
        uint32_t expansion;
        const char* host; // empty: none
    };
    // The level name is expected in lower case. Hosting gives network 1 and connecting 2, and both
    // turn the expansion on.
    const Case cases[] = {
        {"kaidomar.exe", u"", 0, 0, ""},
        {"kaidomar.exe -map Levels\\Demo.rnw -password Secret", u"levels\\demo.rnw", 0, 0, ""},
        {"kaidomar.exe -host", u"", 1, 1, ""},
        {"kaidomar.exe -connect 10.0.0.2 -port 7000", u"", 2, 1, "10.0.0.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine line;
        LaunchSettings launch;
        line.InitFromText(c.line);
        std::vector<std::string> words;
        // Splits at single spaces. For "kaidomar.exe -host" the first word is 0 to 12; the second
        // starts at 13, finds no further space and runs to 18; then 19 ends the loop. Two spaces
        // in a row would give an empty word.
        for (size_t at = 0, next; at < std::string(c.line).size(); at = next + 1) {
            next = std::string(c.line).find(' ', at);
            if (next == std::string::npos) next = std::string(c.line).size();
            words.push_back(std::string(c.line).substr(at, next - at));
        }
        // Filled only once words is complete, because growing that vector could move the strings
        // these pointers lead into.
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        ParseCommandLine(line, int(argv.size()), argv.data(), launch);
        GameSetup setup;
        setup.Reset();
        ApplyLaunchSettings(launch, setup);
        // A level name never set may have no wide text at all; that counts as empty.
        EXPECT_EQ(std::u16string(setup.m_LevelFile.GetWide() ? setup.m_LevelFile.GetWide() : u""),
                  c.level);
        EXPECT_EQ(setup.m_LobbyReturn, c.network);
        EXPECT_EQ(setup.m_bExpansion, c.expansion);
        EXPECT_EQ(setup.m_bCampaign, 1u);
        K_String host;
        // The conversion fails when no host was given, and the other branch then demands that the
        // case expected none. A case added with a host must use port 7000 to pass.
        if (setup.m_HostAddress.ToString(host)) {
            EXPECT_EQ(std::string(host.GetNarrow()), c.host);
            EXPECT_EQ(setup.m_HostAddress.GetPort(), 7000);
        } else {
            EXPECT_EQ(std::string(c.host), "");
        }
    }
}
