// The peer-to-peer session alone: turn arithmetic, settings, hosting by itself on the loopback
// connection, its turn data, leaving and destroying.
#include "session/SessionPTP.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sessionptp_test {

// Puts a hand-driven clock in place for its own lifetime and gives back the one that was there
// before, so nested uses must end in reverse order.
struct ManualClockSource {
    ManualClockSource() { m_pPrevious = platform::SetClockSource(&m_Source); }
    ~ManualClockSource() { platform::SetClockSource(m_pPrevious); }
    platform::ManualClock m_Source;
    platform::ClockSource* m_pPrevious = nullptr;
};

struct Recorded {
    uint32_t kind;
    int32_t value;
    bool operator==(const Recorded& o) const { return kind == o.kind && value == o.value; }
};

// The session hands back as context the vector that Listen registered.
void Record(uint32_t kind, int32_t value, void* context) {
    static_cast<std::vector<Recorded>*>(context)->push_back({kind, value});
}

// Each test gets a fresh pool and a closed session on a manual clock. A test calls Create first,
// then Listen if it compares events, then HostAlone, so that the recorder is in place before
// hosting posts anything.
class SessionPTPTest : public ::testing::Test {
protected:
    SessionPTPTest() { m_Pool.Init(1024, 256, 0); }
    SessionSettings Settings() {
        SessionSettings s;
        s.m_pPool = &m_Pool;
        s.m_ApplicationId = 1;
        return s;
    }
    void Listen() {
        // One recorder for all kinds keeps the order between events of different kinds, which the
        // tests compare.
        for (uint32_t kind = 0; kind < kSessionEventKinds; ++kind)
            m_Session.SetEventCallback(kind, Record, &m_Events);
    }
    int HostAlone(const char* playerData = "host") {
        SessionHostParams params;
        params.m_PlayerDataLength = uint32_t(std::strlen(playerData));
        params.m_pPlayerData = playerData;
        return m_Session.Host(params);
    }

    // Declared first, so the clock is in place before the session is built and is put back after
    // the session is gone. The pool likewise outlives the session that takes messages from it.
    ManualClockSource m_Clock;
    MessagePool m_Pool;
    SessionPTP m_Session;
    std::vector<Recorded> m_Events;
};

// 0xFFFFFFFF stands for no turn and is left out of the count: after 0xFFFFFFFE comes 0, so from
// 0xFFFFFFFD to 1 is three steps (0xFFFFFFFE, 0, 1), not the four that plain subtraction gives.
TEST(TurnArithmetic, SkipsTheNoneValue) {
    struct Case {
        uint32_t from, to, distance;
    };
    const Case kCases[] = {
        {0xFFFFFFFE, 0, 1}, {0xFFFFFFFD, 1, 3}, {0, 0, 0}, {5, 9, 4}, {0xFFFFFFF0, 0xFFFFFFFE, 14},
    };
    for (const Case& c : kCases) EXPECT_EQ(TurnDistance(c.from, c.to), c.distance) << c.from;
    EXPECT_EQ(NextTurn(0xFFFFFFFE), 0u);
    EXPECT_EQ(PreviousTurn(0), 0xFFFFFFFEu);
    EXPECT_EQ(NextTurn(7), 8u);
    EXPECT_EQ(PreviousTurn(8), 7u);
}

TEST_F(SessionPTPTest, CreateChecksItsSettings) {
    SessionSettings s = Settings();
    s.m_MessageLimit = 100;
    s.m_TurnDataLimit = 300; // both become 300; a 300-byte description then fits
    s.m_DescriptionLimit = 300;
    EXPECT_EQ(m_Session.Create(s), 1);
    EXPECT_EQ(m_Session.GetState(), kSessionOpen);
    EXPECT_EQ(m_Session.Create(s), 0) << "only from closed";
    // Back to closed, so that each Create below is refused for its settings and not for the state.
    m_Session.Destroy();

    struct Case {
        const char* what;
        void (*change)(SessionSettings&);
    };
    const Case kRefused[] = {
        {"no pool", [](SessionSettings& s) { s.m_pPool = nullptr; }},
        {"description above both limits", [](SessionSettings& s) { s.m_DescriptionLimit = 257; }},
        {"session data above", [](SessionSettings& s) { s.m_SessionDataLimit = 300; }},
        {"player data above", [](SessionSettings& s) { s.m_PlayerDataLimit = 300; }},
        {"no players", [](SessionSettings& s) { s.m_MaxPlayers = 0; }},
        {"no history", [](SessionSettings& s) { s.m_TurnHistory = 0; }},
        {"no limits", [](SessionSettings& s) { s.m_MessageLimit = s.m_TurnDataLimit = 0; }},
    };
    // Every case starts from settings that Create accepts and spoils one thing; a description
    // limit of 257, for instance, is one past the default 256.
    for (const Case& c : kRefused) {
        SessionSettings bad = Settings();
        c.change(bad);
        EXPECT_EQ(m_Session.Create(bad), 0) << c.what;
        EXPECT_EQ(m_Session.GetState(), kSessionClosed) << c.what;
    }
    EXPECT_EQ(m_Pool.GetInUseCount(), 0u);
}

TEST_F(SessionPTPTest, HostingAlonePostsItsEightEventsInOrder) {
    ASSERT_EQ(m_Session.Create(Settings()), 1);
    Listen();
    const std::string tooLong(257, 'x');
    // Player data of 257 bytes is one too long. The event list is not cleared afterwards, so the
    // comparison below also shows that a refused Host posts nothing.
    EXPECT_EQ(HostAlone(tooLong.c_str()), 0);
    EXPECT_EQ(m_Session.GetState(), kSessionOpen) << "a refused host leaves the session open";

    ASSERT_EQ(HostAlone(), 1);
    EXPECT_EQ(m_Session.GetState(), kSessionInSession);
    EXPECT_EQ(m_Session.GetLocalPlayerId(), 0);
    EXPECT_EQ(m_Session.GetHostPlayerId(), 0);
    EXPECT_EQ(m_Session.IsHost(), 1);
    EXPECT_EQ(m_Session.GetPlayerCount(), 1u);
    EXPECT_EQ(m_Session.GetCurrentTurn(), 0u);
    EXPECT_EQ(m_Session.GetLastSentTurn(), kNoTurn);
    EXPECT_EQ(m_Session.GetPlayerState(0), kPlayerACT);
    m_Session.Update(1);
    // The general events now, the turn events (24, 26, then 27) with the first turn.
    EXPECT_EQ(m_Events, (std::vector<Recorded>{{0, 0}, {6, -1}, {7, -1}, {3, 0}, {8, 0}, {5, 0}}));
    m_Events.clear();
    // One turn takes three steps: send, Update to bring the packet round the loopback, then
    // GetNextTurn to take it.
    ASSERT_EQ(m_Session.SendTurnData("a", 1), 1);
    m_Session.Update(1);
    NetMessage* taken[kSessionMaxSlots];
    ASSERT_EQ(m_Session.GetNextTurn(taken, kSessionMaxSlots), 1);
    EXPECT_EQ(m_Events,
              (std::vector<Recorded>{{10, 0}, {11, 0}, {24, 0}, {26, 0}, {27, 0}}));
}

TEST_F(SessionPTPTest, TurnDataGoesRoundTheLoopbackInOrder) {
    ASSERT_EQ(m_Session.Create(Settings()), 1);
    ASSERT_EQ(HostAlone(), 1);
    NetMessage* taken[kSessionMaxSlots];
    EXPECT_EQ(m_Session.GetNextTurn(taken, kSessionMaxSlots), 0) << "nothing held for turn 0";
    // With the type byte a session message of 256 bytes: the largest the connection carries.
    const std::string full(255, 'f');
    const std::string over(257, 'o');
    EXPECT_EQ(m_Session.SendTurnData(over.data(), 257), 0) << "above the turn-data limit";
    for (int turn = 0; turn < 40; ++turn) {
        const std::string data = turn == 3 ? full : "turn " + std::to_string(turn);
        ASSERT_EQ(m_Session.SendTurnData(data.data(), uint32_t(data.size())), 1);
        EXPECT_EQ(m_Session.GetLastSentTurn(), uint32_t(turn));
        m_Session.Update(1);
        // The test does not release the messages it takes here: the session gives them back
        // itself, which is why the count below stays at 6 or less after 40 turns.
        ASSERT_EQ(m_Session.GetNextTurn(taken, kSessionMaxSlots), 1) << turn;
        ASSERT_NE(taken[0], nullptr);
        // The array is indexed by player id; slots without a player come back null.
        for (uint32_t id = 1; id < kSessionMaxSlots; ++id) EXPECT_EQ(taken[id], nullptr);
        uint32_t length = 0;
        const uint8_t* p = m_Pool.GetData(taken[0], &length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), length), data);
        EXPECT_EQ(m_Session.GetNextTurn(taken, kSessionMaxSlots), 0) << "one turn per send";
    }
    // The turn history keeps a few turns for relaying, no more.
    EXPECT_LE(m_Pool.GetInUseCount(), 6u);
    EXPECT_EQ(m_Session.GetCurrentTurn(), 40u);
    m_Session.Destroy();
    EXPECT_EQ(m_Pool.GetInUseCount(), 0u);
}

TEST_F(SessionPTPTest, LeavingAloneClosesTheSessionAndCallsBackOnce) {
    int calls = 0;
    auto count = [](void* context) { ++*static_cast<int*>(context); };
    ASSERT_EQ(m_Session.Create(Settings()), 1);
    m_Session.Leave(count, &calls);
    EXPECT_EQ(calls, 1) << "while open: at once";
    EXPECT_EQ(m_Session.GetState(), kSessionOpen);

    Listen();
    ASSERT_EQ(HostAlone(), 1);
    // Three turns are sent and not taken, so leaving has to give back messages still held; the
    // pool count of 0 at the end checks it.
    for (int turn = 0; turn < 3; ++turn) ASSERT_EQ(m_Session.SendTurnData("x", 1), 1);
    m_Session.Update(1); // three turns held, none taken
    m_Events.clear();
    m_Session.Leave(count, &calls);
    EXPECT_EQ(m_Session.GetState(), kSessionLeaving);
    EXPECT_EQ(m_Session.GetPlayerState(0), kPlayerLVG);
    // At most three updates, so a session that never closes fails the next check instead of
    // looping forever.
    for (int i = 0; i < 3 && m_Session.GetState() != kSessionClosed; ++i) m_Session.Update(1);
    EXPECT_EQ(m_Session.GetState(), kSessionClosed);
    // One call from the Leave while open and one from this Leave, however many updates followed.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(m_Events, (std::vector<Recorded>{{4, 0}, {13, -1}}));
    EXPECT_EQ(m_Pool.GetInUseCount(), 0u);
}

TEST_F(SessionPTPTest, SlotsCloseAndOpenAroundTheLocalPlayer) {
    ASSERT_EQ(m_Session.Create(Settings()), 1);
    ASSERT_EQ(HostAlone(), 1);
    m_Session.SetMaxPlayers(2);
    m_Session.CloseSlot(0); // the local player keeps its slot
    EXPECT_EQ(m_Session.GetPlayerState(0), kPlayerACT);
    m_Session.SetMaxPlayers(8);
    // Raising the limit from 2 back to 8 makes slot 7 free again.
    EXPECT_EQ(m_Session.GetPlayerState(7), kPlayerFree);
    m_Session.DropPlayer(3, 2, 1); // a free slot: nothing to drop
    EXPECT_EQ(m_Session.GetPlayerCount(), 1u);
    EXPECT_EQ(m_Session.SendBuffer("hi", 2, 0, -1), 1);
    m_Session.Update(1);
    int sender = -1;
    NetMessage* message = m_Session.ReceiveMessage(&sender);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(sender, 0);
    EXPECT_EQ(m_Pool.GetLength(message), 2u);
    // A message from ReceiveMessage belongs to the caller and has to be released, unlike those
    // from GetNextTurn.
    m_Pool.Release(message);
    EXPECT_EQ(m_Session.SendBuffer("hi", 2, 3, 5), 0) << "target 5 may not receive";
}

} // namespace sessionptp_test
