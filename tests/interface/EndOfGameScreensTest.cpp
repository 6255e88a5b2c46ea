// The screens that end a game, on generated layouts and an injected clock. The statistics: the
// best of a column, the count-up and its rates, the layout by player count, skipping with
// Continue, the winners' markers, where leaving leads by session mode, the rows taken from the
// game set-up. The mission-end menu: its four buttons, a failed or refused quick load. Which of
// the two ends a game by session mode.
#include "../screens/ScreenTestControls.h"

#include "buildings/GameSetup.h"
#include "formats/LayoutWriter.h"
#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "interface/MissionEndMenu.h"
#include "interface/PostGameStats.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace post_game_stats_test {

using namespace screen_test;
using namespace PostGameStats;

// Runs the end-of-game screens against a recorder instead of the real game. Seams logs the calls
// the screens make, in order, and supplies the clock and the layouts, which the fixture writes to
// a temporary directory. A test puts rows into the global State, shows a screen, moves time with
// OnUpdate or clicks through the screen's callback table, then reads labels and the log back.
// State, gInterface2D and gGameSetup are shared by the tests, so TearDown resets them. Narrow maps
// a null pointer to an empty string.
std::string Narrow(const K_String& text) {
    const char* p = text.GetNarrow();
    return p ? p : "";
}

class StatsTypes : public TestTypes {
public:
    // Type 2 becomes a real ScreenLabel, because the tests read text and colour back from it;
    // other types stay the test controls.
    ScreenControl* Create(int32_t type) override {
        if (type == 2) return new ScreenLabel();
        return TestTypes::Create(type);
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        // Labels are skipped since TestTypes did not create them.
        if (control.GetType() != 2) TestTypes::FinishLoad(control, context);
    }
};

// What reaches the sound, the front end and the clock.
class Seams : public InGameMenuSeams, public ConsoleSeams {
public:
    uint32_t PlaySoundEvent(int32_t event) override {
        m_Calls.push_back("sound " + std::to_string(event));
        // The event number doubles as the handle, so "sound 228" can be matched with a later "stop
        // 228" in the log.
        return uint32_t(event);
    }
    void StopSound(uint32_t handle) override { m_Calls.push_back("stop " + std::to_string(handle)); }
    void BuildDefaultPlaylist() override { m_Calls.push_back("playlist"); }
    void ReturnToFrontEnd() override { m_Calls.push_back("front end"); }
    void ClearFrontEndReturnFlag() override { m_Calls.push_back("clear return"); }
    void SelectMainMenuEntry(int32_t entry) override { m_Calls.push_back("entry " + std::to_string(entry)); }
    void ShowOnlineLobby(int32_t page) override { m_Calls.push_back("lobby " + std::to_string(page)); }
    void ShowDirectIpScreen() override { m_Calls.push_back("direct ip"); }
    void ResetMultiplayerScreens() override { m_Calls.push_back("reset screens"); }
    void ResetGameSetup() override { m_Calls.push_back("reset setup"); }
    // Time stands still unless a test changes m_Tick.
    uint32_t GetTick() override { return m_Tick; }
    void FadeOutGameLayer(float) override { m_Calls.push_back("fade layer"); }
    void SetGameCameraEnabled(int on) override { m_Calls.push_back("camera " + std::to_string(on)); }
    void SetAppState(int32_t state) override { m_Calls.push_back("state " + std::to_string(state)); }
    int LoadQuickSave() override {
        // Logged before the result is known, so a failed load leaves the same entry as a
        // successful one.
        m_Calls.push_back("quick load");
        return m_bQuickSave;
    }
    int IsMessageDialogLocked() override { return m_bLocked; }
    void ShowMessage(int32_t layout, int depth, int32_t text) override {
        m_Calls.push_back("message " + std::to_string(layout) + " " + std::to_string(depth) + " " + std::to_string(text));
    }
    void SetLoadScreenFromMissionEnd() override { m_Calls.push_back("load from mission end"); }
    void ShowLoadGameScreen() override { m_Calls.push_back("load screen"); }
    void ClearCampaignGlobals() override { m_Calls.push_back("clear globals"); }
    void FadeOutAllMusic(float) override { m_Calls.push_back("fade music"); }
    int m_bQuickSave = 0, m_bLocked = 0;
    ScreenHandle LoadLayout(int32_t screenId) override {
        // A screen number that no layout was written for gives a null handle.
        auto found = m_Layouts.find(screenId);
        return found == m_Layouts.end() ? nullptr : ::LoadScreen(found->second);
    }
    std::vector<std::string> m_Calls;
    uint32_t m_Tick = 0;
    std::map<int32_t, K_String> m_Layouts;
};

class PostGameStatsTest : public ::testing::Test {
protected:
    // The seams and control types must be in place before a screen is loaded, because loading asks
    // them for the layout and the controls. The former types are kept for TearDown.
    void SetUp() override {
        interface2d_globals::BuildInterface2D();
        gInterface2D.SetActiveLayer(1);
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        SetInGameMenuSeams(&m_Seams);
        SetConsoleSeams(&m_Seams);
        // Screen number and row slots: 110 holds two rows, 111 four and 112 eight, the same pairs
        // that LayoutOfPlayerCount is expected to return.
        for (auto [screen, slots] : {std::pair<int32_t, int32_t>{110, 2}, {111, 4}, {112, 8}}) WriteLayout(screen, slots);
        WriteMenuLayout();
        GetState() = State();
        // The count-up starts at tick 1000 and not at zero, so a test passes 1000 plus the elapsed
        // time to OnUpdate.
        m_Seams.m_Tick = 1000;
    }
    void TearDown() override {
        // The handle lives in State, so the screen is released before State is overwritten. The
        // seams and the control types are taken away only after both screens are gone.
        if (GetState().m_Screen) ReleaseScreen(GetState().m_Screen);
        MissionEndMenu::Release();
        GetState() = State();
        SetConsoleSeams(nullptr);
        SetInGameMenuSeams(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        interface2d_globals::DestroyInterface2D();
        gGameSetup.Reset();
        screen_test::Log().clear();
    }
    // A layout with `slots` row slots: name and value labels, markers and the continue button.
    void WriteLayout(int32_t screen, int32_t slots) {
        LayoutFile file;
        file.m_Version = 1;
        auto add = [&](int32_t type, uint32_t id) {
            // The name and the x position are both derived from the id, so no two controls share
            // them: id 400 becomes "c400" at 0.4.
            const std::string name = "c" + std::to_string(id);
            file.m_Lists[ListOf(type)].push_back(Record(ListOf(type), {name.c_str(), 0.001f * float(id), 0, 0.001f, 0.01f, id}));
        };
        for (int32_t slot = 0; slot < slots; ++slot) {
            add(2, uint32_t(kNameLabelBase + slot));
            // A label's id is its column's base plus the slot, so the second row's value in column
            // 5 is kValueLabelBases[5] + 1. Text and IsYellow are called with ids built this way.
            for (int32_t base : kValueLabelBases) add(2, uint32_t(base + slot));
            add(1, uint32_t(kMarkerBase + slot));
        }
        add(1, kContinueButton);
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        const std::string name = "Interface/S" + std::to_string(screen) + ".ksr";
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        m_Seams.m_Layouts[screen].SetWide(m_Dir.Engine(name).c_str());
    }
    void WriteMenuLayout() {
        LayoutFile file;
        file.m_Version = 1;
        // The mission-end menu acts on the first four ids. Button 400 is an extra one that lets a
        // test check that an unknown button does nothing.
        for (uint32_t id : {338u, 340u, 343u, 365u, 400u}) {
            const std::string name = "b" + std::to_string(id);
            file.m_Lists[ListOf(1)].push_back(Record(ListOf(1), {name.c_str(), 0.001f * float(id), 0, 0.001f, 0.01f, id}));
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        m_Dir.WriteFile("Interface/S23.ksr", std::string(bytes.begin(), bytes.end()));
        m_Seams.m_Layouts[MissionEndMenu::kScreen].SetWide(m_Dir.Engine("Interface/S23.ksr").c_str());
    }
    // Rows of (team, player) with one statistic set per row.
    void SetRows(const std::vector<std::vector<int32_t>>& stats, std::vector<int32_t> teams = {}) {
        State& s = GetState();
        s.m_Rows.clear();
        for (size_t i = 0; i < stats.size(); ++i) {
            Row row;
            row.m_Name.Format("P%d", int(i));
            row.m_Player = int32_t(i);
            // Rows beyond the end of `teams` get team 0, so most tests can leave the list out.
            row.m_Team = i < teams.size() ? teams[i] : 0;
            for (size_t c = 0; c < stats[i].size(); ++c) row.m_Stats[c] = stats[i][c];
            s.m_Rows.push_back(row);
        }
        s.m_PlayerCount = int32_t(stats.size());
        // FindBest reads the finished rows, so it has to run after the last one is added.
        FindBest();
    }
    void ShowScreen(int32_t sessionMode = 2) {
        // Setup loads the layout for the current player count, so SetRows must come first. Pushing
        // the screen is what starts the count.
        ASSERT_EQ(PostGameStats::Setup(sessionMode), 1);
        ASSERT_EQ(gInterface2D.PushScreen(GetScreen()), 1);
    }
    static ScreenLabel* Label(int32_t id) {
        K_Screen* screen = ::GetScreen(GetState().m_Screen);
        // Null when no screen is loaded, when the id is not in the layout, or when the control is
        // not a label.
        return screen ? dynamic_cast<ScreenLabel*>(screen->FindControl(uint32_t(id))) : nullptr;
    }
    static std::string Text(int32_t id) {
        ScreenLabel* p = Label(id);
        return p ? Narrow(p->m_Text) : "<none>";
    }
    static int IsYellow(int32_t id) {
        ScreenLabel* p = Label(id);
        // Exact comparison is fine here, as 1 and 0 have exact float values. A missing label
        // counts as not yellow.
        return p && p->m_TextColor.r == 1.0f && p->m_TextColor.g == 1.0f && p->m_TextColor.b == 0.0f;
    }
    static int IsMarked(int32_t slot) {
        K_Screen* screen = ::GetScreen(GetState().m_Screen);
        ScreenControl* p = screen ? screen->FindControl(uint32_t(kMarkerBase + slot)) : nullptr;
        // Every layout has a marker for each slot, so a winner is told by the shown flag and not
        // by the control's presence.
        return p && (p->m_Flags & ScreenControl::kShown);
    }

    testing_support::TempDir m_Dir;
    StatsTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    Seams m_Seams;
};

TEST(PostGameStatsBest, OnlyAStrictlyHighestValueIsBest) {
    struct Case {
        std::vector<int32_t> values;
        int32_t best;
    };
    // Best is a row index, or -1 for none. In {3, 5, 5, 7} the tie at 5 is overtaken by 7, so row
    // 3 wins; in {9, 2, 9} the top value appears twice and nobody does.
    const Case kCases[] = {
        {{4, 4}, -1},       // equal kills
        {{0, 0, 0}, -1},    // all zero
        {{3, 5, 5, 7}, 3},  // a later larger value still sets a best
        {{9, 2, 9}, -1},    // shared top
        {{0, 2}, 1},
        {{6}, 0},
    };
    for (const Case& c : kCases) {
        State& s = GetState();
        s.m_Rows.clear();
        for (int32_t v : c.values) {
            Row row;
            row.m_Stats[0] = v;
            s.m_Rows.push_back(row);
        }
        FindBest();
        EXPECT_EQ(s.m_Best[0], c.best) << ::testing::PrintToString(c.values);
        // Column 1 was never filled, so it must stay without a best whatever column 0 holds.
        EXPECT_EQ(s.m_Best[1], -1);
    }
    // This test has no fixture, so it clears the global State itself.
    GetState() = State();
}

TEST(PostGameStatsBest, LayoutByPlayerCount) {
    // Indexed by player count. The steps lie between 2 and 3 and between 4 and 5, and counts 0 and
    // 1 still get the two-row layout.
    const int32_t kExpected[9][2] = {{110, 2}, {110, 2}, {110, 2}, {111, 4}, {111, 4}, {112, 8}, {112, 8}, {112, 8}, {112, 8}};
    for (int32_t count = 0; count <= 8; ++count) {
        int32_t slots = 0;
        EXPECT_EQ(LayoutOfPlayerCount(count, &slots), kExpected[count][0]) << count;
        EXPECT_EQ(slots, kExpected[count][1]) << count;
    }
}

TEST_F(PostGameStatsTest, ValuesCountUpWithinFiveSecondsAndTheBestTurnsYellow) {
    // One player, 10000 rice: 2 per ms, there after 5000 ms. Ten kills count at the minimum rate
    // of 0.025 per ms.
    std::vector<int32_t> stats(kColumnCount, 0);
    // Column 0 is the kills and column 5 the rice, as the labels checked below show.
    stats[0] = 10;
    stats[5] = 10000;
    SetRows({stats});
    ShowScreen();
    EXPECT_EQ(Text(kNameLabelBase), "P0");
    EXPECT_EQ(Text(kValueLabelBases[5]), "0");
    // Only the counting sound has started; it runs until the count ends.
    EXPECT_EQ(m_Seams.m_Calls, (std::vector<std::string>{"sound 228"}));
    EXPECT_FLOAT_EQ(GetState().m_Rate[5], 2.0f);
    const struct {
        uint32_t elapsed;
        // Kills and rice are the texts expected at that moment. After 200 ms kills stand at 200 x
        // 0.025 = 5 and rice at 200 x 2 = 400. After 400 ms kills reach 10 and are held there
        // while rice goes on to 9998 at 4999 ms.
        const char* kills;
        const char* rice;
    } kSteps[] = {{0, "0", "0"}, {200, "5", "400"}, {400, "10", "800"}, {2500, "10", "5000"}, {4999, "10", "9998"}};
    for (const auto& step : kSteps) {
        OnUpdate(1000 + step.elapsed);
        EXPECT_EQ(Text(kValueLabelBases[0]), step.kills) << step.elapsed;
        EXPECT_EQ(Text(kValueLabelBases[5]), step.rice) << step.elapsed;
        EXPECT_EQ(GetState().m_bCounting, 1);
    }
    // Exactly 5000 ms after the start: the largest value arrives and the count ends.
    OnUpdate(6000);
    EXPECT_EQ(Text(kValueLabelBases[5]), "10000");
    EXPECT_EQ(GetState().m_bCounting, 0);
    // The counting sound is stopped by its handle before the closing sound plays.
    EXPECT_EQ(m_Seams.m_Calls, (std::vector<std::string>{"sound 228", "stop 228", "sound 227"}));
    EXPECT_TRUE(IsYellow(kValueLabelBases[5]));
    EXPECT_FALSE(IsYellow(kValueLabelBases[1])); // all zero: no best

    // Rates are never lowered in a run: a smaller game counts as fast as the last.
    stats[5] = 100;
    SetRows({stats});
    // A second showing with 100 rice would need only 0.02 per ms, yet the rate stays at the 2.0 of
    // the first.
    OnShow();
    EXPECT_FLOAT_EQ(GetState().m_Rate[5], 2.0f);
}

TEST_F(PostGameStatsTest, ThreePlayersUseFourSlotsAndTheFourthStaysEmpty) {
    // Three players are the smallest number that leaves a slot over, as the next layout up has
    // four.
    SetRows({{1}, {2}, {3}});
    ShowScreen();
    K_Screen* screen = ::GetScreen(GetState().m_Screen);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetState().m_RowSlots, 4);
    EXPECT_EQ(Text(kNameLabelBase + 2), "P2");
    EXPECT_EQ(Text(kNameLabelBase + 3), "");
    for (int32_t base : kValueLabelBases) EXPECT_EQ(Text(base + 3), "");
}

TEST_F(PostGameStatsTest, ContinueDuringTheCountShowsTheFinalValuesAndLeaves) {
    SetRows({{4, 1}, {9, 1}});
    ShowScreen();
    // One millisecond in, the count is still running, so the click has to finish it as well as
    // leave.
    OnUpdate(1001);
    // Drops the start sound from the log, leaving only what the click causes.
    m_Seams.m_Calls.clear();
    K_Screen* screen = ::GetScreen(GetState().m_Screen);
    // Goes through the callback the screen registered, as a real click would, instead of calling
    // Leave directly.
    screen->m_Callbacks[kScreenClicked].control(screen->FindControl(kContinueButton), screen);
    EXPECT_EQ(Text(kValueLabelBases[0] + 1), "9");
    EXPECT_TRUE(IsYellow(kValueLabelBases[0] + 1));
    EXPECT_FALSE(IsYellow(kValueLabelBases[1])); // equal: no best
    EXPECT_EQ(gInterface2D.GetTopScreen(), nullptr);
    // The count's two sound calls come first, then the resets, then the way out for session mode
    // 2, the default of ShowScreen.
    EXPECT_EQ(m_Seams.m_Calls, (std::vector<std::string>{"stop 228", "sound 227", "reset screens", "reset setup",
                                                         "reset setup", "clear return", "front end", "playlist"}));
}

TEST_F(PostGameStatsTest, EscapeSkipsTheCountThenLeaves) {
    SetRows({{4}, {9}});
    ShowScreen();
    // The first Escape only ends the count and leaves the screen up; the second finds nothing
    // counting and leaves.
    OnEscape();
    EXPECT_EQ(GetState().m_bCounting, 0);
    EXPECT_NE(gInterface2D.GetTopScreen(), nullptr);
    OnEscape();
    EXPECT_EQ(gInterface2D.GetTopScreen(), nullptr);
}

TEST_F(PostGameStatsTest, WinnersAreMarkedByTeamElseByPlayer) {
    struct Case {
        int32_t team, player;
        std::vector<int32_t> marked;
    };
    // The rows' teams are 2, 1 and 2. Team 2 marks slots 0 and 2. Team 0 falls back to the player,
    // so player 1 marks slot 1. Team 3 has no row, and the given player 0 is not used instead, so
    // nothing is marked.
    const Case kCases[] = {{2, -1, {0, 2}}, {0, 1, {1}}, {-1, -1, {}}, {3, 0, {}}};
    for (const Case& c : kCases) {
        SetRows({{1}, {2}, {3}}, {2, 1, 2});
        ShowScreen();
        // Set after the screen is shown and before the final values, which is when the markers are
        // read.
        SetWinner(c.team, c.player);
        ShowFinalValues();
        std::vector<int32_t> marked;
        for (int32_t slot = 0; slot < 4; ++slot)
            if (IsMarked(slot)) marked.push_back(slot);
        EXPECT_EQ(marked, c.marked) << c.team << " " << c.player;
        // Hiding the screen clears the winner, so one case cannot mark rows in the next.
        gInterface2D.PopScreen();
        EXPECT_EQ(GetState().m_WinningTeam, -1); // hiding resets the filter
    }
}

TEST_F(PostGameStatsTest, LeavingFollowsTheSessionMode) {
    struct Case {
        int32_t mode;
        std::vector<std::string> calls;
    };
    // Mode 2 goes to the front end alone. Modes 3 to 5 also select entry 424 and then open a lobby
    // page or the direct IP screen. The playlist is rebuilt last in all four.
    const Case kCases[] = {
        {2, {"clear return", "front end", "playlist"}},
        {3, {"front end", "entry 424", "lobby 0", "playlist"}},
        {4, {"front end", "entry 424", "direct ip", "playlist"}},
        {5, {"front end", "entry 424", "lobby 1", "playlist"}},
    };
    for (const Case& c : kCases) {
        SetRows({{1}, {2}});
        ShowScreen(c.mode);
        // Ends the count first, so that its sounds are in the log before it is cleared and only
        // the calls of Leave remain.
        ShowFinalValues();
        m_Seams.m_Calls.clear();
        Leave();
        std::vector<std::string> calls;
        // Drops the calls that begin with "reset", which are checked in the Continue test; "clear
        // return" does not begin that way and stays.
        for (const std::string& call : m_Seams.m_Calls)
            if (call.rfind("reset", 0) != 0) calls.push_back(call);
        EXPECT_EQ(calls, c.calls) << c.mode;
        EXPECT_EQ(gInterface2D.GetTopScreen(), nullptr) << c.mode;
    }
}

TEST_F(PostGameStatsTest, RowsComeFromTheOccupiedPlayerSlots) {
    gGameSetup.Reset();
    const struct {
        uint32_t state;
        uint16_t team;
        const char* name;
    } kSlots[8] = {{kSlotHuman, 1, "Ann"}, {kSlotOpen, 0, "Open"}, {kSlotComputer, 2, "Cpu"}, {kSlotHuman, 5, "Gone"},
                   {kSlotClosed, 0, "Shut"}, {kSlotComputer, 0, "Last"}, {kSlotOpen, 0, ""}, {kSlotOpen, 0, ""}};
    // Fills all eight slots, with names on open and closed ones too, so a row made from an
    // unoccupied slot would show up by name.
    for (int32_t i = 0; i < 8; ++i) {
        gGameSetup.m_Slots[i].m_State = kSlots[i].state;
        gGameSetup.m_Slots[i].m_Team = kSlots[i].team;
        gGameSetup.m_Slots[i].m_Name.SetNarrow(kSlots[i].name);
    }
    gGameSetup.m_PlayerCount = 0;
    // One placeholder row makes it visible that a player count of zero returns without clearing
    // the list.
    GetState().m_Rows.resize(1);
    BuildPlayerRows(); // no players: the rows stay as they were
    EXPECT_EQ(GetState().m_Rows.size(), 1u);
    // Counted only after the slots are filled, since the count is taken from their states.
    gGameSetup.m_PlayerCount = gGameSetup.CountPlayers();
    BuildPlayerRows();
    std::vector<std::string> rows;
    for (const Row& row : GetState().m_Rows)
        rows.push_back(Narrow(row.m_Name) + " " + std::to_string(row.m_Player) + " " + std::to_string(row.m_Team));
    // The player number is the slot index, not the row's position: "Last" is the third row but
    // player 5. "Gone" is a human on team 5 and gets no row, while team 0 is kept.
    EXPECT_EQ(rows, (std::vector<std::string>{"Ann 0 1", "Cpu 2 2", "Last 5 0"}));
}

TEST_F(PostGameStatsTest, TheSessionModeChoosesTheEndScreen) {
    SetRows({{1}, {2}});
    for (int32_t mode = 0; mode <= 5; ++mode) {
        gInterface2D.GetLayer(1).Clear();
        // Layer 0 is made active so that the check for layer 1 below proves the call switched it.
        gInterface2D.SetActiveLayer(0);
        ASSERT_EQ(gInterface2D.ShowEndOfGameScreen(mode), 1) << mode;
        // Modes 0 and 1 end with the mission menu and modes 2 to 5 with the statistics. The plain
        // GetScreen() is the statistics' handle; the one with :: turns a handle into a screen.
        const ScreenHandle expected = mode < 2 ? MissionEndMenu::GetScreen() : GetScreen();
        EXPECT_EQ(gInterface2D.GetTopScreen(), ::GetScreen(expected)) << mode;
        EXPECT_EQ(gInterface2D.m_ActiveLayer, 1);
    }
    gInterface2D.GetLayer(1).Clear();
}

TEST_F(PostGameStatsTest, MissionEndMenuButtons) {
    struct Case {
        uint32_t button;
        int quickSave, locked;
        std::vector<std::string> calls;
        int menuStays;
    };
    // Button 340 has three outcomes. With a quick save the menu closes; without one message 307
    // appears and the menu stays; with the dialog locked the message is left out and the menu
    // stays too.
    const Case kCases[] = {
        {338, 0, 0, {"fade layer", "load from mission end", "front end", "entry 423", "load screen"}, 0},
        {340, 1, 0, {"fade layer", "quick load"}, 0},
        {340, 0, 0, {"fade layer", "quick load", "message 0 0 307"}, 1}, // no quick save
        {340, 0, 1, {"fade layer", "quick load"}, 1},                    // the dialog is locked
        {343, 0, 0, {"fade layer", "state 6"}, 1},
        {365, 0, 0, {"fade layer", "front end", "clear globals", "playlist", "fade music"}, 0},
        {400, 0, 0, {}, 1},
    };
    for (const Case& c : kCases) {
        // Some cases leave the menu up, so the layer is emptied before it is shown again.
        gInterface2D.GetLayer(1).Clear();
        m_Seams.m_Calls.clear();
        ASSERT_EQ(gInterface2D.ShowEndOfGameScreen(0), 1);
        EXPECT_EQ(m_Seams.m_Calls, (std::vector<std::string>{"camera 0"}));
        K_Screen* menu = ::GetScreen(MissionEndMenu::GetScreen());
        ASSERT_NE(menu, nullptr);
        // Button 365 has the focus when the menu opens.
        EXPECT_EQ(menu->m_pFocused, menu->FindControl(365));
        // Removes the "camera 0" logged by showing the menu, so the next comparison holds only the
        // button's calls.
        m_Seams.m_Calls.clear();
        m_Seams.m_bQuickSave = c.quickSave;
        m_Seams.m_bLocked = c.locked;
        menu->m_Callbacks[kScreenClicked].control(menu->FindControl(c.button), menu);
        EXPECT_EQ(m_Seams.m_Calls, c.calls) << c.button;
        EXPECT_EQ(gInterface2D.GetTopScreen() == menu, c.menuStays == 1) << c.button;
    }
    gInterface2D.GetLayer(1).Clear();
}

} // namespace post_game_stats_test
