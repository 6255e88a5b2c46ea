/*
 * Runs the turn driver against a scripted session, frame and update list, with times passed in by
 * hand, and checks when turns are dispatched and run and what is saved. PumpNetTurn takes a 200 ms
 * net turn from the session, sends the next packet and credits game turns according to the speed.
 * IsGameTurnDue then tells whether a credited turn is due, and RunGameTurn runs it, calling the
 * updates in order and storing sync values in the ring. The fakes have to be wired before
 * StartGame, which sends the first packets.
 */
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Time.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace turns_test {

// A session of one player on a loopback: a net turn is complete once its packet was sent.
class LoopbackSession : public GameSessionSeam {
public:
    int IsStarted() override { return m_Started; }
    int IsInGame() override { return m_InGame; }
    void Pump() override { ++m_Pumps; }
    int ReceiveTurn() override {
        // The loopback needs only its own packet: net turn n is complete once m_Sent has reached
        // n. With m_Sent at -1 nothing has been sent, and net turn 0 is held back.
        if (m_Sent < m_NetTurn) return 0;
        // The game turn is noted before the net turn count moves on, so entry n tells at which
        // game turn net turn n was dispatched. DispatchTurns returns this list.
        m_DispatchGameTurns.push_back(m_pTurns ? m_pTurns->GetGameTurn() : 0);
        ++m_NetTurn;
        return 1;
    }
    int SendTurn() override {
        if (m_Refusals > 0) {
            --m_Refusals;
            return 0;
        }
        ++m_Sent;
        return 1;
    }
    int GetNetTurn() override { return m_NetTurn; }
    int GetSentNetTurn() override { return m_Sent; }
    int GetSlowestLag() override { return m_Lag; }
    void RefreshLobby() override { ++m_LobbyRefreshes; }

    int m_Started = 1;
    int m_InGame = 1;
    int m_NetTurn = 0;
    int m_Sent = -1;
    int m_Refusals = 0; // refused sends before the next one is taken (-1: all)
    int m_Lag = 0;
    int m_Pumps = 0;
    int m_LobbyRefreshes = 0;
    const Turns* m_pTurns = nullptr;
    std::vector<uint32_t> m_DispatchGameTurns;
};

// Holds what the driver asks of the main loop as plain fields. In these tests state 1 is a running
// game, 0 the front end, and 8 what the driver sets when the game ends.
class FakeFrame : public TurnFrameSeam {
public:
    int GetApplicationState() override { return m_State; }
    void SetApplicationState(int state) override { m_State = state; }
    uint32_t GetSetupSpeed() override { return m_Speed; }
    int IsNetworkGame() override { return m_Network; }
    int GetStartNetTurn() override { return 0; }
    int IsWaitingForFirstTurn() override { return m_Waiting; }
    void ClearWaitingForFirstTurn() override { m_Waiting = 0; }
    int PumpMessages() override {
        ++m_MessagePumps;
        return m_Closing ? 0 : 1;
    }

    int m_State = 1;
    uint32_t m_Speed = 5;
    int m_Network = 0;
    int m_Waiting = 0;
    int m_Closing = 0;
    int m_MessagePumps = 0;
};

// Each call is written down by a label and its game time, so one list shows both the order and the
// times passed.
class RecordingUpdates : public TurnUpdateSeam {
public:
    void UpdateFOW() override { Note("fog"); }
    void UpdateMagicObjects(uint32_t t) override { Note("magic objects", t); }
    void UpdateMagicAbilities(uint32_t t) override { Note("ability objects", t); }
    void UpdateRiziruGear(uint32_t t) override { Note("battle gear", t); }
    void UpdatePathingGroups() override { Note("pathing groups"); }
    void UpdateUnits(uint32_t t) override {
        // Read in the middle of a game turn, since the state outside the turn says nothing about
        // what the updates ran under.
        m_FloatState = GetFloatControlState();
        Note("units", t);
    }
    void UpdateBuildings(uint32_t t) override { Note("buildings", t); }
    void UpdateStaticObjects(uint32_t t) override { Note("static objects", t); }
    void UpdateObjects(uint32_t t) override { Note("world objects", t); }
    void UpdatePeasants(uint32_t t) override { Note("peasants", t); }
    void UpdateKeeps(uint32_t t) override { Note("keeps", t); }
    void UpdateCryps(uint32_t t) override { Note("cryps", t); }
    void UpdateSerpents(uint32_t t) override { Note("serpents", t); }
    void UpdateDocking(uint32_t t) override { Note("docking", t); }
    void UpdateMapSpawner(uint32_t t) override { Note("spawner", t); }
    void UpdateProjectiles(uint32_t t) override { Note("projectiles", t); }
    void UpdateScripts() override { Note("scripts"); }
    void UpdateBeams(uint32_t t) override { Note("beams", t); }
    void UpdateLightning(uint32_t t) override { Note("lightning", t); }
    void UpdateWeather() override { Note("weather"); }
    void UpdateTerrain(uint32_t t) override { Note("terrain", t); }
    void UpdateAI(uint32_t t) override { Note("computer players", t); }
    void UpdateSelections() override { Note("selections"); }
    void UpdatePlayers(uint32_t t) override { Note("players", t); }
    uint32_t ComputeUnitChecksum() override { return 0x100; }
    uint32_t ComputeBuildingChecksum() override { return 0x20; }

    void Note(const char* name, uint32_t t = 0) {
        m_Calls.push_back(t ? std::string(name) + " " + std::to_string(t) : name);
    }
    std::vector<std::string> m_Calls;
    uint32_t m_FloatState = 0;
};

// Installs the hand-driven clock before anything reads it.
struct ManualClockSource {
    ManualClockSource() { m_pPrevious = platform::SetClockSource(&m_Source); }
    ~ManualClockSource() { platform::SetClockSource(m_pPrevious); }
    platform::ManualClock m_Source;
    platform::ClockSource* m_pPrevious = nullptr;
};

class TurnsTest : public ::testing::Test {
protected:
    TurnsTest() {
        m_Turns.SetSession(&m_Session);
        m_Turns.SetFrame(&m_Frame);
        m_Turns.SetUpdates(&m_Updates);
        // The session reads the driver's game turn through this pointer; a test that replaces
        // m_Session has to set it again.
        m_Session.m_pTurns = &m_Turns;
    }
    // Game set-up and the session's game start for a game of this kind and speed.
    void Start(int network, uint32_t speed) {
        m_Frame.m_Network = network;
        m_Frame.m_Speed = speed;
        m_Turns.SetSpeedTables(network ? 0 : 1);
        m_Turns.StartGame();
    }
    // Pumps, then runs the turns that are due, as the in-game pass does.
    void Frame(uint32_t now) {
        m_Turns.PumpNetTurn(now);
        while (m_Turns.IsGameTurnDue(now)) m_Turns.RunGameTurn(now);
    }

    // First member: the manual clock is in place before K_Clock and the timer are built, and as
    // members are destroyed in reverse it is removed last.
    ManualClockSource m_Clock;
    K_Clock m_RealTime;
    GameTimer m_GameTimer{m_RealTime};
    SyncChecksumRing m_Ring;
    LoopbackSession m_Session;
    FakeFrame m_Frame;
    RecordingUpdates m_Updates;
    Turns m_Turns{m_RealTime, m_GameTimer, m_Ring};
};

TEST_F(TurnsTest, SpeedTablesGiveTheRealTurnLengthsAndTheirCredits) {
    // Game turns per net turn by their bits: 200 / length in single precision.
    struct TableCase {
        int singlePlayer;
        uint32_t lengths[11];
        uint32_t credits[11];
    };
    const TableCase cases[] = {
        {1,
         {40, 49, 59, 71, 85, 100, 117, 135, 155, 177, 200},
         {0x40A00000, 0x40829CBC, 0x4058F2FC, 0x4034481D, 0x40169697, 0x40000000, 0x3FDACDAD,
          0x3FBDA12F, 0x3FA5294A, 0x3F90A1FD, 0x3F800000}},
        {0,
         {70, 75, 80, 86, 92, 100, 109, 118, 128, 139, 150},
         {0x4036DB6E, 0x402AAAAB, 0x40200000, 0x4014D653, 0x400B2164, 0x40000000, 0x3FEADCC5,
          0x3FD8F2FC, 0x3FC80000, 0x3FB82C34, 0x3FAAAAAB}},
    };
    for (const TableCase& c : cases) {
        m_Turns.SetSpeedTables(c.singlePlayer);
        for (uint32_t speed = 0; speed < 11; ++speed) {
            EXPECT_EQ(m_Turns.GetRealTurnLength(speed), c.lengths[speed]) << speed;
            const float credit = m_Turns.GetGameTurnsPerNetTurn(speed);
            uint32_t bits;
            // Copied into an integer and compared by bits: 200 / 150 must be exactly 0x3FAAAAAB,
            // the rounding of a single-precision division.
            std::memcpy(&bits, &credit, 4);
            EXPECT_EQ(bits, c.credits[speed]) << c.singlePlayer << " speed " << speed;
        }
    }
    m_Turns.SetGameSpeed(15);
    EXPECT_EQ(m_Turns.GetRequestedSpeed(), 10u);
    EXPECT_EQ(m_Turns.GetGameSpeed(), 0u) << "the speed changes at the next game turn";
}

TEST_F(TurnsTest, EachDispatchedNetTurnCreditsItsGameTurns) {
    struct CreditCase {
        int network;
        uint32_t speed;
        float credit;
    };
    const CreditCase cases[] = {{0, 5, 2.0f}, {0, 0, 5.0f}, {1, 10, 200.0f / 150.0f}, {1, 5, 2.0f}};
    for (const CreditCase& c : cases) {
        m_Session = LoopbackSession();
        m_Session.m_pTurns = &m_Turns;
        Start(c.network, c.speed);
        // The start sends as many packets as the lead: three for a network game (0, 1, 2) and one
        // for a game alone (0).
        EXPECT_EQ(m_Session.m_Sent, c.network ? 2 : 0) << "the lead is sent at the start";
        // With lead 1 the first net turn credits nothing: its packet was sent at the start.
        EXPECT_EQ(m_Turns.PumpNetTurn(200), 1);
        if (m_Turns.GetPendingGameTurns() < 1.0f) {
            EXPECT_EQ(m_Turns.PumpNetTurn(400), 1);
        }
        EXPECT_EQ(m_Turns.GetPendingGameTurns(), c.credit) << c.network << " " << c.speed;
        // After a dispatch the packets sent run ahead of the net turn by exactly the lead. With
        // lead 1 the start leaves m_Sent at 0; the first dispatch makes net turn 1 and sends two
        // packets, to reach 2.
        EXPECT_EQ(m_Session.m_Sent, m_Session.m_NetTurn + int(m_Turns.GetLead()));
    }
}

TEST_F(TurnsTest, NoNetTurnIsTakenWhileCreditedTurnsWait) {
    Start(0, 5);
    m_Turns.PumpNetTurn(200);
    m_Turns.PumpNetTurn(400);
    // At speed 5 a turn lasts 100 ms, so 200 / 100 = 2 game turns are credited. Neither is run,
    // and that alone blocks the next pump, although 900 is long past its time.
    ASSERT_EQ(m_Turns.GetPendingGameTurns(), 2.0f);
    EXPECT_EQ(m_Turns.PumpNetTurn(900), 0);
    EXPECT_EQ(m_Session.m_NetTurn, 2);
    // In the front end the pump goes on (and refreshes the lobby instead of crediting).
    m_Frame.m_State = 0;
    EXPECT_EQ(m_Turns.PumpNetTurn(900), 1);
    EXPECT_EQ(m_Session.m_NetTurn, 3);
    EXPECT_EQ(m_Session.m_LobbyRefreshes, 1);
    EXPECT_EQ(m_Turns.GetPendingGameTurns(), 2.0f);
    // That pump was late: the next net turn is measured from 199 ms before it.
    EXPECT_EQ(m_Turns.GetNetTurnBaseTime(), 701u);
    // 701 + 200 = 901, so at 900 the next net turn is still 1 ms away.
    EXPECT_EQ(m_Turns.PumpNetTurn(900), 0);
    EXPECT_EQ(m_Turns.PumpNetTurn(901), 1);
    m_Session.m_Started = 0;
    EXPECT_EQ(m_Turns.PumpNetTurn(5000), 0);
    m_Session.m_Started = 0;
    EXPECT_EQ(m_Turns.PumpNetTurn(5000), 0) << "a stopped session takes nothing";
}

TEST_F(TurnsTest, AMachineAheadOfTheSlowestPeerStretchesItsNetTurns) {
    // Lead 3, two net turns ahead: s = 2/3, then 2/3 x sqrt(1), then 2/3 x sqrt(2) = 0.9428.
    m_Frame.m_State = 0;
    // State 0 keeps the pumps going: in a running game the credited turns, which this test never
    // runs, would block them.
    Start(1, 5);
    m_Session.m_Lag = 2;
    struct PumpCase {
        uint32_t now;
        uint32_t repeats;
        float timeFactor;
        uint32_t base; // now + drift x 200 (toward zero), nothing late
    };
    // Each row's time is the base of the row before plus 200, so no pump is late. The drift moves
    // a quarter of the way to the new sample: (2/3 + 3 x 0) / 4 = 1/6, then (2/3 + 3 x 1/6) / 4 =
    // 7/24. In the second row the base is 400 + 200 / 6 = 433, which makes the next pump due at
    // 633. The time factor is 1 plus the sample itself, not plus the drift.
    const PumpCase cases[] = {
        {200, 0, 0.0f, 200},                // the first net turn only sets the base
        {400, 0, 1.0f + 2.0f / 3.0f, 433},  // drift 1/6: 33 ms
        {633, 1, 1.0f + 2.0f / 3.0f, 691},  // drift 7/24: 58 ms
        {891, 2, 1.0f + 0.942809045f, 981}, // drift (0.9428 + 0.875) / 4 = 0.4545: 90 ms
    };
    for (const PumpCase& c : cases) {
        ASSERT_EQ(m_Turns.PumpNetTurn(c.now), 1) << c.now;
        EXPECT_EQ(m_Turns.GetDriftRepeatCount(), c.repeats) << c.now;
        EXPECT_FLOAT_EQ(m_Turns.GetTimeFactor(), c.timeFactor) << c.now;
        EXPECT_NEAR(double(m_Turns.GetNetTurnBaseTime()), double(c.base), 1.0) << c.now;
    }
    // A lag beyond the lead counts as the lead; far ahead the drift's sample stops at 2.99.
    m_Session.m_Lag = 50;
    // Lag 50 counts as 3, so the sample is 3/3 x sqrt(repeats). At nine repeats that is 3, above
    // the limit of 2.99, and the factor stays at 1 + 2.99.
    for (uint32_t now = 1300; now < 12000; now += 700) m_Turns.PumpNetTurn(now);
    EXPECT_FLOAT_EQ(m_Turns.GetTimeFactor(), 3.99f);
    EXPECT_LE(m_Turns.GetDrift(), 2.99f);
}

TEST_F(TurnsTest, ALateTurnCatchesUpAtMost100Milliseconds) {
    Start(0, 5);
    m_Turns.PumpNetTurn(200);
    m_Turns.PumpNetTurn(400); // lag 0: time factor 1, turns of 100 ms
    ASSERT_EQ(m_Turns.GetTimeFactor(), 1.0f);
    ASSERT_EQ(m_Turns.IsGameTurnDue(400), 1);
    m_Turns.RunGameTurn(400);
    EXPECT_EQ(m_Turns.GetLastTurnRealTime(), 400u) << "the first turn starts the measure";
    EXPECT_EQ(m_Turns.IsGameTurnDue(499), 0);
    EXPECT_EQ(m_Turns.IsGameTurnDue(500), 1);
    // The measure restarts at 750 - 100 = 650, not at the due time 500. Of the 250 ms only 100 are
    // made up, so a long stall does not set off a burst of turns.
    m_Turns.RunGameTurn(750); // due at 500: 250 late
    EXPECT_EQ(m_Turns.GetLastTurnRealTime(), 650u);
    // The two credits of the pump at 400 went to the turns run at 400 and 750; without a credit no
    // turn is due, however late it is.
    EXPECT_EQ(m_Turns.IsGameTurnDue(2000), 0) << "no credited turn left";
}

TEST_F(TurnsTest, AGameTurnUpdatesEveryManagerInOrderAndStoresItsSyncValue) {
    Start(0, 5);
    m_Turns.SetGameSpeed(10);
    // No net turn was pumped before this: RunGameTurn does not insist on a credit, so callers ask
    // IsGameTurnDue first.
    m_Turns.RunGameTurn(100);
    // The order matters because machines that run the updates differently can drift apart in their
    // sync values. The 100 is game time, not the real time passed in: the saved-part test runs its
    // first turn at 400 and still gets 100.
    const std::vector<std::string> expected = {"fog",
                                               "magic objects 100",
                                               "ability objects 100",
                                               "battle gear 100",
                                               "pathing groups",
                                               "units 100",
                                               "buildings 100",
                                               "static objects 100",
                                               "world objects 100",
                                               "peasants 100",
                                               "keeps 100",
                                               "cryps 100",
                                               "serpents 100",
                                               "docking 100",
                                               "spawner 100",
                                               "projectiles 100",
                                               "scripts",
                                               "beams 100",
                                               "lightning 100",
                                               "weather",
                                               "terrain 100",
                                               "computer players 100",
                                               "selections",
                                               "players 100"};
    EXPECT_EQ(m_Updates.m_Calls, expected);
    EXPECT_EQ(m_Turns.GetGameSpeed(), 10u);
    EXPECT_EQ(m_Turns.GetGameTimeAtTurn(), 100u);
    m_Turns.RunGameTurn(200);
    m_Turns.RunGameTurn(300);
    // Turn 1 stores the buildings' checksum, 2 nothing, 3 the units'.
    EXPECT_EQ(m_Ring.Get(1), 0x1Fu);
    EXPECT_EQ(m_Ring.Get(2), 0xFFFFFFFFu);
    EXPECT_EQ(m_Ring.Get(3), 0xFFu);
    EXPECT_EQ(m_Ring.GetFirstTurn(), 1u);

    // Outside the game nothing is stored.
    m_Session.m_InGame = 0;
    m_Turns.RunGameTurn(400);
    EXPECT_EQ(m_Ring.Get(4), 0xFFFFFFFFu);
    EXPECT_EQ(m_Ring.GetLastTurn(), 3u);
}

TEST_F(TurnsTest, EveryGameTurnRunsInTheSameFloatingPointState) {
    const uint32_t saved = GetFloatControlState();
    if (!saved) GTEST_SKIP() << "no SSE control register here";
    Start(0, 5);
    // What a fast-math library leaves behind: flush-to-zero, denormals-are-zero, rounding
    // toward zero, the invalid-operation exception unmasked.
    __builtin_ia32_ldmxcsr((saved | 0x8000 | 0x0040 | 0x6000) & ~0x0080u);
    m_Turns.RunGameTurn(100);
    const uint32_t inside = m_Updates.m_FloatState;
    // The register is restored before the checks, so the test framework does not run with the
    // altered rounding and exception masks.
    __builtin_ia32_ldmxcsr(saved);
    EXPECT_EQ(inside & 0x8040u, 0u) << "flush-to-zero and denormals-are-zero off";
    EXPECT_EQ(inside & 0x6000u, 0u) << "round to nearest";
    EXPECT_EQ(inside & 0x1F80u, 0x1F80u) << "every exception masked";
}

TEST_F(TurnsTest, TheGameEndsOnTheTurnThatReachesTheEndTurn) {
    struct EndCase {
        uint32_t endTurn;
        uint32_t endsOn; // 0: never within 5 turns
    };
    // An end turn of 0 means no end. Otherwise RunGameTurn returns 0 on the very turn whose number
    // reaches it.
    const EndCase cases[] = {{0, 0}, {3, 3}, {1, 1}};
    for (const EndCase& c : cases) {
        // The case before may have left state 8. Start also counts the game turns from 1 again, so
        // end turn 1 can be reached after the case that ended on 3.
        m_Frame.m_State = 1;
        Start(0, 5);
        m_Turns.SetEndTurn(c.endTurn);
        uint32_t endedOn = 0;
        for (uint32_t turn = 1; turn <= 5 && !endedOn; ++turn)
            if (!m_Turns.RunGameTurn(100 * turn)) endedOn = turn;
        EXPECT_EQ(endedOn, c.endsOn) << c.endTurn;
        EXPECT_EQ(m_Frame.m_State, c.endsOn ? 8 : 1) << c.endTurn;
        if (c.endsOn) {
            EXPECT_EQ(m_Turns.GetPendingGameTurns(), 0.0f);
        }
    }
}

TEST_F(TurnsTest, FramesAreDrawnBetweenTurnsOnlyWhenThereIsTime) {
    m_Frame.m_Waiting = 1;
    Start(0, 5);
    EXPECT_EQ(m_Turns.ShouldDrawFrame(0), 0) << "waiting for the first turn";
    m_Turns.PumpNetTurn(200);
    m_Turns.PumpNetTurn(400); // 2.0 credited, turns of 100 ms
    EXPECT_EQ(m_Turns.ShouldDrawFrame(400), 0) << "still waiting";
    m_Turns.RunGameTurn(400);
    struct DrawStep {
        const char* what;
        uint32_t now;
        int due; // -1: not asked
        int draw;
    };
    // The steps build on each other. The turn at 400 makes the next one due at 500, and until then
    // a frame needs more than 15 ms: 500 - 484 = 16 draws, 500 - 485 = 15 does not. At 410 the
    // answer goes from 0 to 1 because IsGameTurnDue was asked in between and found no turn due.
    const DrawStep steps[] = {
        {"right after a turn run back to back", 410, -1, 0},
        {"a frame counted", 410, 0, 1},
        {"16 ms before the next turn", 484, 0, 1},
        {"15 ms before it", 485, 0, 0},
        {"the next turn due", 500, 1, 1},
    };
    for (const DrawStep& s : steps) {
        // Asking has an effect: it changes what ShouldDrawFrame answers next, so the first step
        // leaves it out.
        if (s.due >= 0) {
            EXPECT_EQ(m_Turns.IsGameTurnDue(s.now), s.due) << s.what;
        }
        EXPECT_EQ(m_Turns.ShouldDrawFrame(s.now), s.draw) << s.what;
    }
    m_Turns.PumpNetTurn(900); // blocked: 1.0 still pending
    m_Turns.RunGameTurn(500);
    // The turns at 400 and 500 used up the 2.0 credits, so this pump goes through and credits 2.0
    // again.
    m_Turns.PumpNetTurn(900);
    EXPECT_GT(m_Turns.GetPendingGameTurns(), 1.0f);
    EXPECT_EQ(m_Turns.ShouldDrawFrame(900), 1) << "more than one turn pending";
}

// The game turn at which each net turn is dispatched, over 3 s of frames every 10 ms, with an
// early packet (a full command buffer) sent at each time of `earlyAt`.
std::vector<uint32_t> DispatchTurns(const std::vector<uint32_t>& earlyAt, uint32_t speed) {
    // Each run has a clock, session and driver of its own, so nothing of one run reaches the next;
    // on return the clock of the calling test is put back. No update seam is set, so the turns run
    // without updating anything.
    ManualClockSource clock;
    K_Clock realTime;
    GameTimer timer(realTime);
    SyncChecksumRing ring;
    LoopbackSession session;
    FakeFrame frame;
    frame.m_Speed = speed;
    Turns turns(realTime, timer, ring);
    turns.SetSession(&session);
    turns.SetFrame(&frame);
    session.m_pTurns = &turns;
    turns.SetSpeedTables(1);
    turns.StartGame();
    for (uint32_t now = 0; now <= 3000; now += 10) {
        // Sent before the pump of the same frame, this packet puts m_Sent one further ahead than
        // the lead asks for.
        for (uint32_t at : earlyAt)
            if (now == at) session.SendTurn();
        turns.PumpNetTurn(now);
        while (turns.IsGameTurnDue(now)) turns.RunGameTurn(now);
    }
    return session.m_DispatchGameTurns;
}

TEST_F(TurnsTest, AnEarlyPacketDoesNotHoldBackTheGameTurns) {
    for (uint32_t speed : {5u, 0u, 10u}) {
        const std::vector<uint32_t> plain = DispatchTurns({}, speed);
        ASSERT_GE(plain.size(), 12u);
        // Before the first dispatch, in the middle of the game, and twice in a row.
        const std::vector<std::vector<uint32_t>> earlyTimes = {{0}, {1010}, {1500, 1510}};
        for (const std::vector<uint32_t>& earlyAt : earlyTimes) {
            std::vector<uint32_t> early = DispatchTurns(earlyAt, speed);
            ASSERT_GE(early.size(), plain.size());
            // A run with early packets may dispatch more net turns, so only the stretch both runs
            // have is compared.
            early.resize(plain.size());
            EXPECT_EQ(early, plain) << "speed " << speed << ", early at " << earlyAt[0];
        }
    }
}

TEST_F(TurnsTest, ARefusedSendWaitsWithMessagesPumpedUntilTakenOrClosed) {
    Start(0, 5);
    // Set after Start, whose own first packet would otherwise use up a refusal.
    m_Session.m_Refusals = 3;
    EXPECT_EQ(m_Turns.PumpNetTurn(200), 1);
    // The dispatch makes net turn 1, and lead 1 then asks for m_Sent = 2, so two packets are taken
    // after the three refusals.
    EXPECT_EQ(m_Session.m_Sent, 2);
    EXPECT_EQ(m_Frame.m_MessagePumps, 3) << "one wait round per refusal";

    // A peer that never takes the packet: closing the window ends the wait.
    m_Session.m_Refusals = 1000000;
    m_Frame.m_Closing = 1;
    m_Frame.m_State = 0;
    EXPECT_EQ(m_Turns.PumpNetTurn(400), 1);
    // The net turn was still dispatched, as its packet had been sent before, but the new packet is
    // given up: m_Sent stays 2, and a single further message pump ends the wait.
    EXPECT_EQ(m_Session.m_Sent, 2);
    EXPECT_EQ(m_Frame.m_MessagePumps, 4);
}

// ---------------------------------------------------------------------------------------------
// The saved part

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

std::string SavedPartOfRunningGame() {
    // Laid out by hand: version, count, the single-player table (lengths and the credits' bits),
    // speed 5, requested 5, drift 0, turn length 100, u16 0, game turn 1, pending 1.0, frames 0,
    // game time 100, end turn 500, net turn 2, lead 1, configured lead 1, reserved 0, end
    // checks 1.
    std::string b;
    PutU32(b, 100);
    PutU32(b, 11);
    const uint32_t table[11][2] = {{40, 0x40A00000},  {49, 0x40829CBC},  {59, 0x4058F2FC},
                                   {71, 0x4034481D},  {85, 0x40169697},  {100, 0x40000000},
                                   {117, 0x3FDACDAD}, {135, 0x3FBDA12F}, {155, 0x3FA5294A},
                                   {177, 0x3F90A1FD}, {200, 0x3F800000}};
    for (const auto& pair : table) {
        PutU32(b, pair[0]);
        PutU32(b, pair[1]);
    }
    for (uint32_t v : {5u, 5u, 0u, 100u}) PutU32(b, v);
    // The table ends at 8 + 11 x 8 = 96 and the four words above at 112. This two-byte field
    // shifts what follows off the four-byte grid: game turn at 114, pending turns at 118, lead at
    // 138, and the last word at 150 ends the part at 154.
    b.append(2, '\0');
    for (uint32_t v : {1u, 0x3F800000u, 0u, 100u, 500u, 2u, 1u, 1u, 0u, 1u}) PutU32(b, v);
    return b;
}

TEST_F(TurnsTest, TheSavedPartIs154BytesInItsOrder) {
    Start(0, 5);
    m_Turns.PumpNetTurn(200);
    m_Turns.PumpNetTurn(400);
    // One of the two credits is used, which leaves the 1.0 pending that the hand-laid bytes hold.
    m_Turns.RunGameTurn(400);
    m_Turns.SetEndTurn(500);
    testing_support::TempDir dir;
    {
        K_File file;
        ASSERT_EQ(file.Create(dir.Engine("turns.bin").c_str()), 1);
        ASSERT_EQ(m_Turns.Save(file), 1);
    }
    const std::string saved = dir.ReadFile("turns.bin");
    ASSERT_EQ(saved.size(), size_t(kTurnsSavedSize));
    EXPECT_EQ(saved, SavedPartOfRunningGame());

    // Loaded into a fresh driver and saved again: the same bytes; real times start afresh.
    Turns loaded(m_RealTime, m_GameTimer, m_Ring);
    {
        K_File file;
        ASSERT_EQ(file.Open(dir.Engine("turns.bin").c_str()), 1);
        ASSERT_EQ(loaded.Load(file), 1);
    }
    EXPECT_EQ(loaded.GetGameTurn(), 1u);
    // The saved driver had 400 here. The value is not among the saved fields, since a real time
    // from one run means nothing in another.
    EXPECT_EQ(loaded.GetLastTurnRealTime(), 0u);
    EXPECT_EQ(loaded.GetNetTurnBaseTime(), 0u);
    {
        K_File file;
        ASSERT_EQ(file.Create(dir.Engine("again.bin").c_str()), 1);
        ASSERT_EQ(loaded.Save(file), 1);
    }
    EXPECT_EQ(dir.ReadFile("again.bin"), saved);
}

TEST_F(TurnsTest, ASavedPartNoRunningGameCouldHoldIsRefused) {
    // Starts from a part that loads and overwrites four bytes, so the refusal can only come from
    // that field.
    auto with = [](size_t at, uint32_t value) {
        std::string b = SavedPartOfRunningGame();
        for (int i = 0; i < 4; ++i) b[at + i] = char(value >> (8 * i));
        return b;
    };
    // A NaN compares false with both ends of a range, so a check for below or above would let it
    // through; the loader has to ask whether the value lies inside.
    const uint32_t nan = 0x7FC00000;
    struct RefusedCase {
        std::string bytes;
        const char* refusal;
    };
    // Offsets count from the start of the part. 16 and 20 are the length and credit of speed 1, as
    // the pairs start at 8 and take 8 bytes each. Cutting to 153 bytes leaves three of the last
    // word's four, which is reported at its start, 150.
    const RefusedCase cases[] = {
        {with(0, 99), "Turns load failed: bad version number (offset 0)"},
        {with(4, 12), "Turns load failed: speed count is not 11 (offset 4)"},
        {with(16, 39), "Turns load failed: real turn length outside 40..200 (offset 16)"},
        {with(20, 0x40000001), "game turns per net turn is not 200 / length (offset 20)"},
        {with(96, 11), "Turns load failed: game speed above 10 (offset 96)"},
        {with(100, 0xFFFFFFFF), "Turns load failed: requested speed above 10 (offset 100)"},
        {with(104, nan), "Turns load failed: drift outside -0.49..2.99 (offset 104)"},
        {with(104, 0x40400000), "drift outside -0.49..2.99 (offset 104)"},       // 3.0
        {with(118, 0xBF800000), "pending game turns outside 0..6 (offset 118)"}, // -1.0
        {with(118, 0x7F800000), "pending game turns outside 0..6 (offset 118)"}, // infinity
        {with(138, 0), "Turns load failed: lead outside 1..3 (offset 138)"},
        {with(138, 4), "Turns load failed: lead outside 1..3 (offset 138)"},
        {with(142, 0), "Turns load failed: configured lead outside 1..3 (offset 142)"},
        {SavedPartOfRunningGame().substr(0, 153), "Turns end checks flag truncated (offset 150)"},
        {"", "Turns version truncated (offset 0)"},
    };
    testing_support::TempDir dir;
    // The bytes carry speed 5 or a bad one, so a speed still at 7 after the refusal shows that
    // Load took nothing over, even when just the last field was short.
    Start(0, 7);
    for (const RefusedCase& c : cases) {
        dir.WriteFile("turns.bin", c.bytes);
        K_File file;
        ASSERT_EQ(file.Open(dir.Engine("turns.bin").c_str()), 1);
        // Cleared for each case, or the text of the one before could satisfy the search.
        K_ClearLastRefusal();
        EXPECT_EQ(m_Turns.Load(file), 0) << c.refusal;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(m_Turns.GetGameSpeed(), 7u) << "nothing changed";
    }
}

} // namespace turns_test
