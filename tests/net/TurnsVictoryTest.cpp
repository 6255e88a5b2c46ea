/*
 * Tests how Turns takes beaten players out of a game and decides when it ends, with fakes in place
 * of the world, the frame and the player services. The fixture builds a three-player game at turn
 * 100; a test then changes buildings, units, teams or the clock and calls CheckDefeats or
 * CheckVictory. What the player would see or hear is collected as text lines in the fake world, in
 * call order, and kill requests go to a second list. The tests compare those lists with the dead
 * flags, the end turn and the won flag.
 */
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "formats/TextTableWriter.h"
#include "k_standard/K_TextTable.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::TempDir;

namespace turns_victory_test {

// States 1 and 2 act as a running game in these tests, while state 4 stands for the front end,
// where CheckVictory must decide nothing.
class RunningFrame : public TurnFrameSeam {
public:
    int GetApplicationState() override { return m_State; }
    int m_State = 1;
};

struct FakeUnit {
    int32_t type;
    int dead;
};

// One world per test: the buildings and units of each player, the texts, and what was shown.
class FakeEnd : public EndCheckSeam {
public:
    int IsGameCameraActive() override { return m_Camera; }
    // Follows the visitor's contract: a zero return ends the walk early, so the code under test
    // may stop at the first building that settles its question. The player index must be 0 to 9,
    // the size of the arrays.
    void WalkPlayerBuildings(int p, EndCheckBuildingVisitor visit, void* user) override {
        for (const EndCheckBuilding& b : m_Buildings[p])
            if (!visit(b, user)) return;
    }
    void WalkPlayerUnits(int p, EndCheckUnitVisitor visit, void* user) override {
        for (const FakeUnit& u : m_Units[p])
            if (!visit(u.type, u.dead, user)) return;
    }
    int CountBuildingsWithUnitInside(int p) override { return m_Busy[p]; }
    int CountDockedForPlayer(int p) override { return m_Docked[p]; }
    // Knows just the four texts the end checks need here. Any other id gives an empty string and
    // returns 0, which reports the text as missing.
    int GetFrontEndText(uint32_t id, K_String& out) override {
        const char* text = id == 51    ? "Team"
                           : id == 195 ? "Time is up."
                           : id == 196 ? "The game ends."
                           : id == 197 ? "Player"
                                       : "";
        out = text;
        return *text != 0;
    }
    // The prefix keeps the two message lists apart in m_Shown, so a test can tell whether a text
    // went to the event list or to the game messages.
    void AddEventMessage(const K_String& text) override {
        m_Shown.push_back("event: " + Narrow(text));
    }
    void AddGameMessage(const K_String& text) override {
        m_Shown.push_back("game: " + Narrow(text));
    }
    void PlayClanSound(int clan, int kind) override {
        m_Shown.push_back("sound " + std::to_string(clan) + " " + std::to_string(kind));
    }
    void SetGameWinner(int team, int player) override {
        m_Shown.push_back("winner " + std::to_string(team) + " " + std::to_string(player));
    }
    // A null narrow form becomes an empty string, because building a std::string from a null
    // pointer is undefined.
    static std::string Narrow(const K_String& text) {
        return text.GetNarrow() ? text.GetNarrow() : "";
    }

    int m_Camera = 1;
    std::vector<EndCheckBuilding> m_Buildings[10];
    std::vector<FakeUnit> m_Units[10];
    int m_Busy[10] = {};
    int m_Docked[10] = {};
    // One list for messages, sounds and the winner call, so their order relative to each other can
    // be checked too.
    std::vector<std::string> m_Shown;
};

class RecordingServices : public PlayerServices {
public:
    void KillPlayerUnits(int32_t p) override { m_Calls.push_back("units " + std::to_string(p)); }
    void KillPlayerBuildings(int32_t p) override {
        m_Calls.push_back("buildings " + std::to_string(p));
    }
    // Leads back into the turn driver, so an elimination reported through the services can decide
    // the game on the spot. Tests that want to call CheckVictory themselves set m_pTurns to null
    // first.
    void CheckForEndGame() override {
        if (m_pTurns) m_pTurns->CheckVictory();
    }
    Turns* m_pTurns = nullptr;
    std::vector<std::string> m_Calls;
};

EndCheckBuilding Hut(int finished = 1, int destroyed = 0) {
    EndCheckBuilding b;
    b.m_PeasantHut = 1;
    b.m_Finished = finished;
    b.m_Destroyed = destroyed;
    return b;
}
EndCheckBuilding Keep(int finished = 1, int destroyed = 0) {
    EndCheckBuilding b;
    b.m_Keep = 1;
    b.m_Finished = finished;
    b.m_Destroyed = destroyed;
    return b;
}
// A finished building that is neither hut nor keep, so only its training or docked flag can keep a
// player in the game.
EndCheckBuilding Other(int training = 0, int docked = 0, int destroyed = 0) {
    EndCheckBuilding b;
    b.m_Finished = 1;
    b.m_Training = training;
    b.m_HoldsDocked = docked;
    b.m_Destroyed = destroyed;
    return b;
}

// Some tests call SetUp and TearDown around each case of a table, so SetUp has to put back
// whatever a case may have changed.
class TurnsVictory : public testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes random choices repeat from run to run; the tests still accept any
        // text of the right range.
        SeedRandomStreams(7);
        TextTableWriter writer;
        for (uint32_t k = 0; k < 20; ++k) {
            // The letter tells which range a message was drawn from: E for 0 to 4, L for 5 to 9, W
            // for 10 to 14, O for 15 to 19. Entry 12 reads "W12 <PlayerName> #<PlayerNumber>", so
            // the filled-in name and number can be checked as well.
            const char* kind = k < 5 ? "E" : k < 10 ? "L" : k < 15 ? "W" : "O";
            writer.AddEntryUtf8(k, std::string(kind) + std::to_string(k) +
                                       " <PlayerName> #<PlayerNumber>");
        }
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native("Messages.kt")));
        m_Table = K_LoadTextTable(K_String(m_Dir.Engine("Messages.kt").c_str()));
        ASSERT_NE(m_Table, nullptr);

        // A fresh world comes before the push_back calls below; otherwise a repeated SetUp would
        // stack units and buildings on those of the previous case.
        m_End = FakeEnd();
        m_Frame.m_State = 1;
        m_Turns.Clear();
        m_Turns.SetEndChecksEnabled(1);
        m_Turns.SetSpeedTables(1);
        m_Turns.SetFrame(&m_Frame);
        m_Turns.SetEndChecks(&m_End);
        m_Turns.SetMessageTable(m_Table);
        m_Services.m_pTurns = &m_Turns;
        gPlayerServices = &m_Services;

        gGameSetup.Reset();
        gPlayerManager.Begin();
        gPlayerManager.SetLocalPlayerId(0);
        // Slot 2 has no name on purpose: messages must then fall back to the player word and the
        // slot's number, "Player 3".
        const char16_t* names[3] = {u"Akemi", u"Botan", u""};
        for (int i = 0; i < 3; ++i) {
            gGameSetup.m_Slots[i].m_InUse = 1;
            gGameSetup.m_Slots[i].m_Name = names[i];
            gPlayerManager.AddPlayer(i, K_String(names[i]), 0);
            gPlayerManager.SetPlayerActive(i, 1);
            m_End.m_Units[i].push_back({1, 0}); // everyone starts with a living unit
            // Together with the living unit, a finished keep holds a player in the game under
            // modes 0 to 3, so nobody is beaten until a test takes something away.
            m_End.m_Buildings[i].push_back(Keep());
        }
        SetGameTurn(100, 5); // speed 5: two game turns a net turn, the end 50 turns on
    }
    void TearDown() override {
        // The global services pointer refers to a member of this fixture and must not outlive it.
        ResetPlayerServices();
        gPlayerManager.Release();
        K_ReleaseTextTable(m_Table);
    }
    // Reads the saved part, changes two fields and applies it again, so the rest of the driver's
    // saved state stays as it was.
    void SetGameTurn(uint32_t turn, uint32_t speed) {
        TurnsSavedPart part;
        m_Turns.GetSavedPart(part);
        part.m_GameTurn = turn;
        part.m_GameSpeed = speed;
        m_Turns.ApplySavedPart(part);
    }
    int Dead(int p) { return gPlayerManager.GetPlayer(p)->IsDead(); }
    // Sets the alliance in both directions, since each player holds its own.
    void Ally(int a, int b) {
        gPlayerManager.GetPlayer(a)->SetAlly(b);
        gPlayerManager.GetPlayer(b)->SetAlly(a);
    }

    TempDir m_Dir;
    K_TextTableHandle m_Table = nullptr;
    // Members are built in the order of declaration: the clock, timer and ring must stay above
    // m_Turns, which is constructed from them.
    K_Clock m_Clock;
    GameTimer m_Timer{m_Clock};
    SyncChecksumRing m_Ring;
    Turns m_Turns{m_Clock, m_Timer, m_Ring};
    RunningFrame m_Frame;
    FakeEnd m_End;
    RecordingServices m_Services;
};

} // namespace turns_victory_test

using namespace turns_victory_test;

// Mode 0 accepts a finished hut, a training or docked-holding building, a living unit outside the
// listed types, or a nonzero busy or docked count. Mode 1 accepts any building in the list, even a
// destroyed one, but no units. Mode 2 wants a finished, undestroyed keep and ignores all else. In
// mode 3 a hut no longer counts, but living and docked units do.
TEST_F(TurnsVictory, WhatKeepsAPlayerInTheGameByVictoryMode) {
    struct Case {
        const char* name;
        uint32_t mode;
        std::vector<EndCheckBuilding> buildings;
        std::vector<FakeUnit> units;
        int busy, docked;
        // 1 when player 1 must be dead after the check, 0 when it must still be in the game.
        int lost;
    };
    const Case cases[] = {
        {"mode 1: a destroyed building in the list, no units", 1, {Hut(0, 1)}, {}, 0, 0, 0},
        {"mode 1: nothing", 1, {}, {{1, 0}}, 0, 0, 1},
        {"mode 2: a finished keep", 2, {Keep()}, {}, 0, 0, 0},
        {"mode 2: units only", 2, {Hut()}, {{1, 0}}, 1, 1, 1},
        {"mode 2: an unfinished keep", 2, {Keep(0)}, {}, 0, 0, 1},
        {"mode 2: a destroyed keep", 2, {Keep(1, 1)}, {}, 0, 0, 1},
        {"mode 0: a finished hut", 0, {Hut()}, {}, 0, 0, 0},
        {"mode 0: an unfinished hut", 0, {Hut(0)}, {}, 0, 0, 1},
        {"mode 0: a destroyed hut", 0, {Hut(1, 1)}, {}, 0, 0, 1},
        {"mode 0: a building training", 0, {Other(1)}, {}, 0, 0, 0},
        {"mode 0: a building holding docked units", 0, {Other(0, 1)}, {}, 0, 0, 0},
        {"mode 0: a living unit", 0, {Keep()}, {{1, 0}}, 0, 0, 0},
        {"mode 0: a dying unit", 0, {}, {{1, 1}}, 0, 0, 1},
        {"mode 0: horses and creatures",
         0,
         {},
         {{79, 0}, {81, 0}, {82, 0}, {129, 0}, {133, 0}, {134, 0}},
         0,
         0,
         1},
        {"mode 0: busy buildings", 0, {}, {}, 1, 0, 0},
        {"mode 0: docked units", 0, {}, {}, 0, 1, 0},
        {"mode 3: a finished hut does not count", 3, {Hut()}, {}, 0, 0, 1},
        {"mode 3: a living unit", 3, {}, {{5, 0}}, 0, 0, 0},
        {"mode 3: docked units", 3, {}, {}, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        gGameSetup.m_GameType = c.mode;
        // Player 0 is the control: the keep, the hut and the unit from SetUp satisfy all four
        // modes, so a death here would mean the check hit the wrong player.
        m_End.m_Buildings[0] = {Keep(), Hut()};
        m_End.m_Buildings[1] = c.buildings;
        m_End.m_Units[1] = c.units;
        m_End.m_Busy[1] = c.busy;
        m_End.m_Docked[1] = c.docked;
        m_Turns.CheckDefeats();
        EXPECT_EQ(Dead(1), c.lost) << c.name;
        EXPECT_EQ(Dead(0), 0) << c.name;
        TearDown();
    }
}

// Turn 10 is the last silent one and turn 11 the first with messages; the players are marked dead
// in both cases.
TEST_F(TurnsVictory, EliminationsOfTheFirstTenTurnsAreCarriedOutButNotAnnounced) {
    const struct {
        uint32_t turn;
        int announced;
    } cases[] = {{1, 0}, {10, 0}, {11, 1}};
    for (const auto& c : cases) {
        SetUp();
        SetGameTurn(c.turn, 5);
        // Players 1 and 2 keep their keeps from SetUp, but a keep does not count in mode 0, so
        // without units both are beaten.
        m_End.m_Units[1].clear();
        m_End.m_Units[2].clear();
        gGameSetup.m_GameType = 0;
        m_End.m_Buildings[0] = {Hut()};
        m_Turns.CheckDefeats();
        EXPECT_TRUE(Dead(1) && Dead(2)) << c.turn;
        std::vector<std::string> messages;
        // Keeps the texts of both lists and drops sound and winner lines, which are not
        // announcements.
        for (const std::string& s : m_End.m_Shown)
            if (s.rfind("game: ", 0) == 0 || s.rfind("event: ", 0) == 0) messages.push_back(s);
        if (!c.announced) {
            EXPECT_TRUE(messages.empty()) << c.turn;
        } else {
            ASSERT_EQ(messages.size(), 2u);
            // One of texts 0..4; the unnamed slot 2 is the player word and its number.
            EXPECT_EQ(messages[0].substr(0, 7), "game: E");
            // "game: E" fills positions 0 to 6, so position 7 is the digit of the chosen text and
            // the name starts at 8. The number shown is the slot plus one: Botan in slot 1 is #2.
            EXPECT_GE(messages[0][7], '0');
            EXPECT_LE(messages[0][7], '4');
            EXPECT_EQ(messages[0].substr(8), " Botan #2");
            EXPECT_EQ(messages[1].substr(8), " Player 3 #3");
        }
        TearDown();
    }
}

// Player 0 is the local player, so the text comes from the L range and goes to the event list,
// where the fall of another player is a game message from the E range.
TEST_F(TurnsVictory, TheLocalPlayersEliminationGoesToTheEventList) {
    m_End.m_Units[0].clear();
    m_End.m_Buildings[0].clear();
    gGameSetup.m_GameType = 3;
    m_Turns.CheckDefeats();
    ASSERT_EQ(Dead(0), 1);
    ASSERT_FALSE(m_End.m_Shown.empty());
    const std::string& m = m_End.m_Shown[0];
    EXPECT_EQ(m.substr(0, 8), "event: L");
    EXPECT_GE(m[8], '5');
    EXPECT_LE(m[8], '9');
    EXPECT_EQ(m.substr(9), " Akemi #1");
}

TEST_F(TurnsVictory, WhatIsLeftOfAnEliminatedPlayerIsRemoved) {
    gPlayerManager.RemovePlayer(2);
    // Drops whatever the removal itself recorded. The fake world still holds player 2's unit and
    // keep, so the calls that follow come from CheckDefeats, buildings before units.
    m_Services.m_Calls.clear();
    m_Turns.CheckDefeats();
    const std::vector<std::string> expected = {"buildings 2", "units 2"};
    EXPECT_EQ(m_Services.m_Calls, expected);
}

// A win by the local side plays a sound and uses the event list with an O text; any other win is a
// game message with a W text. A local player who has fallen gets the W text even if the own team
// wins. The winner line carries the team, 0 for none, and a surviving player.
TEST_F(TurnsVictory, TheLastSideStandingWins) {
    struct Case {
        const char* name;
        int local;
        uint16_t teams[3];
        int eliminate[3];
        std::vector<std::string> shown; // after the message
        const char* prefix;             // the message's list and text range
        const char* who;
    };
    const Case cases[] = {
        {"another player wins", 2, {0, 0, 0}, {1, 0, 1}, {"winner 0 1"}, "game: W", " Botan"},
        {"the local player wins",
         0,
         {0, 0, 0},
         {0, 1, 1},
         {"winner 0 0"},
         "sound:event: O",
         " Akemi"},
        {"a team wins", 0, {1, 2, 1}, {0, 1, 0}, {"winner 1 0"}, "sound:event: O", " Team 1"},
        {"a team wins, the local player fell",
         0,
         {1, 2, 1},
         {1, 1, 0},
         {"winner 1 2"},
         "game: W",
         " Team 1"},
    };
    for (const Case& c : cases) {
        SetUp();
        gPlayerManager.SetLocalPlayerId(c.local);
        for (int i = 0; i < 3; ++i) gGameSetup.m_Slots[i].m_Team = c.teams[i];
        // Team numbers in the set-up and alliances between players are separate data, so a team
        // case fills in both.
        if (c.teams[0] == c.teams[2] && c.teams[0]) Ally(0, 2);
        m_Services.m_pTurns = nullptr; // decide once, below
        for (int i = 0; i < 3; ++i)
            if (c.eliminate[i]) gPlayerManager.RemovePlayer(i);
        m_End.m_Shown.clear();
        m_Turns.CheckVictory();
        ASSERT_FALSE(m_End.m_Shown.empty()) << c.name;
        std::string message = m_End.m_Shown[0];
        size_t next = 1;
        // On a local win the sound comes before the message, so the two are joined into one string
        // that a single prefix can check.
        if (message.rfind("sound", 0) == 0) {
            EXPECT_EQ(message, "sound 0 22") << c.name;
            message = "sound:" + m_End.m_Shown[1];
            next = 2;
        }
        const std::string prefix = c.prefix;
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << c.name;
        // Cuts out the name: in "game: W12 Botan #2" the first space after the prefix is at 9 and
        // " #" at 15, which leaves " Botan". The number after it is not compared.
        const size_t space = message.find(' ', prefix.size());
        ASSERT_NE(space, std::string::npos) << message;
        EXPECT_EQ(message.substr(space, message.find(" #") - space), c.who) << c.name;
        EXPECT_EQ(std::vector<std::string>(m_End.m_Shown.begin() + long(next), m_End.m_Shown.end()),
                  c.shown)
            << c.name;
        EXPECT_EQ(m_Turns.IsGameWon(), 1u) << c.name;
        EXPECT_EQ(m_Turns.GetEndTurn(), 150u) << c.name;
        TearDown();
    }
}

// A draw still sets the end turn, but reports player -1, shows no message and leaves the won flag
// at 0.
TEST_F(TurnsVictory, WithEveryPlayerEliminatedThereIsNoWinner) {
    m_Services.m_pTurns = nullptr;
    for (int i = 0; i < 3; ++i) gPlayerManager.RemovePlayer(i);
    m_Turns.CheckVictory();
    EXPECT_EQ(m_End.m_Shown, std::vector<std::string>{"winner 0 -1"});
    EXPECT_EQ(m_Turns.GetEndTurn(), 150u);
    EXPECT_EQ(m_Turns.IsGameWon(), 0u);
}

TEST_F(TurnsVictory, NothingIsDecidedOutsideARunningGameOrOnceTheEndIsSet) {
    gPlayerManager.RemovePlayer(1);
    // Must come before the second removal: only player 0 is left after it, and a check made from
    // the services would set the end before the cases run.
    m_Services.m_pTurns = nullptr;
    gPlayerManager.RemovePlayer(2);
    const struct {
        const char* name;
        int state, camera, enabled;
        uint32_t endTurn;
    } cases[] = {
        {"front end", 4, 1, 1, 0},   {"no level on screen", 1, 0, 1, 0},
        {"checks off", 2, 1, 0, 0},  {"end already set", 1, 1, 1, 100},
        {"end ahead", 1, 1, 1, 120},
    };
    // Player 0 has already won in all these cases, so only the state, camera, switch or end turn
    // holds the decision back. An end turn equal to the current turn, 100, still counts as set.
    for (const auto& c : cases) {
        m_Frame.m_State = c.state;
        m_End.m_Camera = c.camera;
        m_Turns.SetEndChecksEnabled(uint32_t(c.enabled));
        m_Turns.SetEndTurn(c.endTurn);
        m_End.m_Shown.clear();
        m_Turns.CheckVictory();
        EXPECT_TRUE(m_End.m_Shown.empty()) << c.name;
        EXPECT_EQ(m_Turns.GetEndTurn(), c.endTurn) << c.name;
    }
    // The counter-check: state 2 is a running game as well, and an end turn of 99 already lies
    // behind turn 100, so a new end is set at 150.
    m_Frame.m_State = 2;
    m_End.m_Camera = 1;
    m_Turns.SetEndChecksEnabled(1);
    m_Turns.SetEndTurn(99);
    m_Turns.CheckVictory();
    EXPECT_EQ(m_Turns.GetEndTurn(), 150u);
}

// The limit is up once the turn exceeds the limit times 6000: for 3 that is 18000, so 18000 is
// still in time and 18001 is not. The end then follows 25 net turns later, which is 50 game turns
// at speed 5 and 125 at speed 0. A limit of 0 never runs out.
TEST_F(TurnsVictory, TheTimeLimitEndsTheGame) {
    Ally(0, 1); // 2 stays an enemy: no winner
    const struct {
        uint16_t limit;
        uint32_t turn;
        uint32_t speed;
        uint32_t endTurn; // 0: not up
    } cases[] = {
        {3, 18000, 5, 0},
        {3, 18001, 5, 18051},
        {3, 18001, 0, 18001 + 125}, // five game turns a net turn at the fastest speed
        {0, 4000000000u, 5, 0},
        // 7200 x 600000 needs more than 32 bits; cut to 32 it would be up long ago.
        {7200, 42000000, 5, 0},
        {7200, 43200001, 5, 43200051},
    };
    for (const auto& c : cases) {
        gGameSetup.m_TimeLimit = c.limit;
        SetGameTurn(c.turn, c.speed);
        // The cases share one SetUp, so the end set by the case before must be cleared or
        // CheckVictory would decide nothing.
        m_Turns.SetEndTurn(0);
        m_End.m_Shown.clear();
        m_Turns.CheckVictory();
        EXPECT_EQ(m_Turns.GetEndTurn(), c.endTurn) << c.limit << " " << c.turn;
        const std::vector<std::string> texts = {"game: Time is up.", "game: The game ends."};
        EXPECT_EQ(m_End.m_Shown, c.endTurn ? texts : std::vector<std::string>()) << c.turn;
    }
}
