/*
 * Runs a GameSession against a fake exchange and frame and checks the turn packets it builds,
 * repeats, receives and dispatches. Commands written to NetCommands leave through SendTurn into
 * CannedExchange, which files them under a net turn and the local slot. ReceiveTurn takes that
 * turn back once the slots in it have their packets, and game commands end in RecordExecutor,
 * whose list the tests read. That list and the pointer that closes the session are shared by the
 * whole file, so the fixture resets them for each test.
 */
#include "session/GameSession.h"
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

#include "k_standard/K_Refusal.h"
#include "k_standard/K_Time.h"
#include "platform/Clock.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace gamesession_test {

using Bytes = std::vector<uint8_t>;

// The peer-to-peer session's turn data: this player's sends land in its own slot (a loopback),
// the other slots' packets are canned by the test; a net turn is complete when every slot in
// the turn has its packet.
class CannedExchange : public TurnExchangeSeam {
public:
    int SendTurnData(const uint8_t* p, uint32_t length) override {
        // Recorded before the refusal check, so m_Attempts counts refused sends too, while
        // m_Packets holds accepted ones and the packets a test puts there.
        m_Attempts.emplace_back(p, p + length);
        if (m_Refusals > 0) {
            --m_Refusals;
            return 0;
        }
        // Counts up from -1, so the first accepted packet is filed under net turn 0; a refused one
        // uses up no number.
        ++m_Sent;
        m_Packets[m_Sent][m_Local] = Bytes(p, p + length);
        return 1;
    }
    int GetSentNetTurn() override { return m_Sent; }
    int GetNetTurn() override { return m_NetTurn; }
    int TakeTurn(int playerCount) override {
        m_LastCount = playerCount;
        // A missing packet ends the call before m_NetTurn moves, so the same turn can be asked for
        // again later.
        for (int slot : m_InTurn)
            if (!m_Packets[m_NetTurn].count(slot)) return 0;
        // A copy, because m_NetTurn moves on at once and GetTurnData hands out pointers into these
        // bytes; they hold until the next turn is taken.
        m_Taken = m_Packets[m_NetTurn];
        ++m_NetTurn;
        return 1;
    }
    int IsPlayerInTurn(int slot) override { return m_InTurn.count(slot) ? 1 : 0; }
    int GetTurnData(int slot, const uint8_t** pp, uint32_t* pLength) override {
        auto it = m_Taken.find(slot);
        if (it == m_Taken.end()) return 0;
        *pp = it->second.data();
        *pLength = uint32_t(it->second.size());
        return 1;
    }
    int IsPlayerInSession(int slot) override { return m_InTurn.count(slot) ? 1 : 0; }
    void DropPlayer(int slot, int reason) override { m_Drops.push_back({slot, reason}); }
    void SetStallInterval(uint32_t ms) override { m_StallInterval = ms; }
    // Kept apart from m_InTurn, so a player can have a packet in the turn and yet be gone.
    int PlayerExists(int slot) override { return m_Gone.count(slot) ? 0 : 1; }
    int ReadLobbyMessages(int sender, const uint8_t*, uint32_t length) override {
        m_LobbyReads.push_back({sender, int(length)});
        return 1;
    }

    int m_Local = 0;
    int m_Sent = -1;
    int m_NetTurn = 0;
    int m_Refusals = 0;
    int m_LastCount = 0;
    uint32_t m_StallInterval = 0;
    // With just the local slot in the turn, a turn is complete as soon as this player's own packet
    // is accepted.
    std::set<int> m_InTurn = {0};
    std::set<int> m_Gone;
    std::map<int, std::map<int, Bytes>> m_Packets; // net turn -> slot -> packet
    std::map<int, Bytes> m_Taken;
    std::vector<Bytes> m_Attempts;
    std::vector<std::pair<int, int>> m_Drops;
    std::vector<std::pair<int, int>> m_LobbyReads;
};

class SetupFrame : public TurnFrameSeam {
public:
    int GetStartNetTurn() override { return m_Start; }
    int GetPlayerCount() override { return m_Players; }
    // Slot 3 is the nameless one, which lets the strike test see a message that falls back to the
    // player's number.
    int HasPlayerName(int slot) override { return slot != 3; }
    void ShowGameMessage(uint32_t textId, int player, int byName) override {
        m_Messages.push_back({textId, player, byName});
    }
    struct Message {
        uint32_t textId;
        int player;
        int byName;
        bool operator==(const Message& o) const {
            return textId == o.textId && player == o.player && byName == o.byName;
        }
    };
    int m_Start = 0;
    int m_Players = 4;
    std::vector<Message> m_Messages;
};

struct Executed {
    uint32_t word;
    int sender;
};
std::vector<Executed> s_Executed;
// When set, the first command that runs closes this session from inside its own dispatch.
GameSession* s_pCloseDuring = nullptr;

// Packs the two id bytes and the byte after them into one word. For a two-byte command that third
// byte belongs to whatever follows it, so a test comparing ids has to mask the word with 0xFFFF.
int RecordExecutor(const uint8_t* p, int sender) {
    s_Executed.push_back({uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16, sender});
    if (s_pCloseDuring) s_pCloseDuring->SetSessionRunning(0);
    return 1;
}

// Installs a hand-driven clock for its lifetime and puts the previous source back, so no later
// test runs on a dead one.
struct ManualClockSource {
    ManualClockSource() { m_pPrevious = platform::SetClockSource(&m_Source); }
    ~ManualClockSource() { platform::SetClockSource(m_pPrevious); }
    platform::ManualClock m_Source;
    platform::ClockSource* m_pPrevious = nullptr;
};

// A packet laid out by hand: kind, game turn, net turn, sender, in-game flag, area, checksum.
Bytes Packet(uint32_t gameTurn, uint32_t netTurn, uint32_t sender, uint16_t inGame,
             const Bytes& area, uint32_t checksum) {
    // The header takes 18 bytes (four 32-bit fields and a 16-bit flag), so the flag sits at offset
    // 16 and the area at 18; with the 4-byte checksum an empty packet is 22 bytes.
    Bytes b;
    auto u32 = [&](uint32_t v) {
        // Low byte first: 99 becomes 63 00 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    u32(99);
    u32(gameTurn);
    u32(netTurn);
    u32(sender);
    b.push_back(uint8_t(inGame));
    b.push_back(uint8_t(inGame >> 8));
    b.insert(b.end(), area.begin(), area.end());
    u32(checksum);
    return b;
}

class GameSessionTest : public ::testing::Test {
protected:
    GameSessionTest() {
        s_Executed.clear();
        s_pCloseDuring = nullptr;
        m_Session.SetExchange(&m_Exchange);
        m_Session.SetFrame(&m_Frame);
        m_Session.SetStarted(1);
        m_Session.SetSessionRunning(1);
        m_Session.SetInGame(1);
        m_Session.SetLocalPlayerIndex(0);
        m_Commands.SetSession(&m_Session);
        // Each id below kNetCommandCount goes to the recorder, so dispatching a command changes
        // nothing in the game world.
        for (uint32_t id = 0; id < kNetCommandCount; ++id)
            m_Commands.SetExecutor(id, RecordExecutor);
    }
    // The session is a member and dies with the fixture; the pointer must not outlive it.
    ~GameSessionTest() override { s_pCloseDuring = nullptr; }
    std::vector<int> Senders() const {
        std::vector<int> senders;
        for (const Executed& e : s_Executed) senders.push_back(e.sender);
        return senders;
    }

    // Later members are built from earlier ones, so this order must stay: the manual clock is in
    // place before m_RealTime exists, and m_Session comes after the commands, ring and turns it is
    // given.
    ManualClockSource m_Clock;
    K_Clock m_RealTime;
    GameTimer m_GameTimer{m_RealTime};
    SyncChecksumRing m_Ring;
    Turns m_Turns{m_RealTime, m_GameTimer, m_Ring};
    NetCommands m_Commands;
    GameSession m_Session{m_Commands, m_Ring, m_Turns};
    CannedExchange m_Exchange;
    SetupFrame m_Frame;
};

TEST_F(GameSessionTest, APacketCarriesTheCommandsAndTheSyncValueOfItsGameTurn) {
    m_Turns.RunGameTurn(100);
    m_Turns.RunGameTurn(200);
    // Filed for game turn 2, the turn reached by the two runs above. The packets below carry
    // 0x11223343, one less than the value added, so a test that needs the ring's value should ask
    // Get for it.
    m_Ring.Add(0x11223344, 2);
    ASSERT_EQ(m_Session.SendTurn(), 1);
    m_Commands.WriteHoldCommand();
    ASSERT_EQ(m_Session.SendTurn(), 1);
    EXPECT_EQ(m_Commands.GetUsed(), 0u);
    ASSERT_EQ(m_Exchange.m_Attempts.size(), 2u);
    // The first packet of the session is for net turn 0; an empty one is 22 bytes.
    EXPECT_EQ(m_Exchange.m_Attempts[0],
              (Bytes{0x63, 0,    0, 0, 0x02, 0,    0,    0,    0x00, 0,    0,
                     0,    0x00, 0, 0, 0,    0x01, 0x00, 0x43, 0x33, 0x22, 0x11}));
    // The hold command adds two bytes at offset 18, making 24. The net turn has moved to 1, while
    // game turn and checksum repeat because no game turn ran between the sends.
    EXPECT_EQ(m_Exchange.m_Attempts[1],
              (Bytes{0x63, 0, 0, 0, 0x02, 0,    0,    0,    0x01, 0,    0,    0,
                     0x00, 0, 0, 0, 0x01, 0x00, 0x0D, 0x00, 0x43, 0x33, 0x22, 0x11}));
}

TEST_F(GameSessionTest, ARefusedPacketIsSentAgainBeforeAnyLaterOne) {
    m_Commands.WriteHoldCommand();
    // Two refusals cover the first two calls: each tries the hold packet once. The third call
    // sends hold and then stop, which gives the four attempts counted below.
    m_Exchange.m_Refusals = 2;
    EXPECT_EQ(m_Session.SendTurn(), 0);
    EXPECT_EQ(m_Commands.GetUsed(), 0u) << "a writer that flushed finds room";
    m_Commands.WriteStopCommand();
    EXPECT_EQ(m_Session.SendTurn(), 0); // still refused: the stop waits in a second packet
    EXPECT_EQ(m_Session.GetPendingPacketCount(), 2u);
    EXPECT_EQ(m_Session.SendTurn(), 1);
    EXPECT_EQ(m_Session.GetPendingPacketCount(), 0u);
    ASSERT_EQ(m_Exchange.m_Attempts.size(), 4u);
    EXPECT_EQ(m_Exchange.m_Attempts[0], m_Exchange.m_Attempts[1]);
    EXPECT_EQ(m_Exchange.m_Attempts[0], m_Exchange.m_Attempts[2]);
    // Nothing was added to the ring in this test, and the checksum then goes out as 0xFFFFFFFF.
    EXPECT_EQ(m_Exchange.m_Packets[0][0], Packet(0, 0, 0, 1, {0x0D, 0x00}, 0xFFFFFFFF));
    EXPECT_EQ(m_Exchange.m_Packets[1][0], Packet(0, 1, 0, 1, {0x0E, 0x00}, 0xFFFFFFFF));
}

TEST_F(GameSessionTest, AFullBufferLeavesEarlyAndEveryCommandRunsOnce) {
    m_Frame.m_Players = 1;
    // The 117th two-byte command sends 232 bytes early (254-byte packet); the session refuses
    // it once, as a pool running out would, and nothing is lost.
    m_Exchange.m_Refusals = 1;
    // Two-byte commands in a repeating order, so that the run shows each once and in place.
    const uint32_t kIds[4] = {2, 4, 13, 14};
    auto write = [&](int i) {
        switch (kIds[i % 4]) {
        case 2:
            m_Commands.WriteClearUnitSelection();
            break;
        case 4:
            m_Commands.WriteDeselectBuilding();
            break;
        case 13:
            m_Commands.WriteHoldCommand();
            break;
        default:
            m_Commands.WriteStopCommand();
            break;
        }
    };
    for (int i = 0; i < 120; ++i) write(i);
    EXPECT_EQ(m_Exchange.m_Attempts.size(), 1u);
    EXPECT_EQ(m_Exchange.m_Attempts[0].size(), 254u);
    EXPECT_EQ(m_Session.SendTurn(), 1); // the refused packet, net turn 0
    EXPECT_EQ(m_Session.SendTurn(), 1); // the other 4 commands, net turn 1
    EXPECT_EQ(m_Session.ReceiveTurn(), 1);
    EXPECT_EQ(m_Session.ReceiveTurn(), 1);
    ASSERT_EQ(s_Executed.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(s_Executed[i].word & 0xFFFF, kIds[i % 4]) << i;
}

TEST_F(GameSessionTest, DispatchRunsEverySlotInOrderForItsSender) {
    // Four slots must now deliver. Slots 1 to 3 get canned select commands for units 0x4001 to
    // 0x4003, and slot 0 has to send its own.
    m_Exchange.m_InTurn = {0, 1, 2, 3};
    for (int slot = 1; slot < 4; ++slot)
        m_Exchange.m_Packets[0][slot] =
            Packet(0, 0, uint32_t(slot), 1, {0x00, 0x00, uint8_t(slot), 0x40}, 0xFFFFFFFF);
    m_Commands.WriteSelectUnit(0x4000);
    EXPECT_EQ(m_Session.ReceiveTurn(), 0) << "this player's packet is not sent yet";
    EXPECT_TRUE(s_Executed.empty());
    m_Session.SendTurn();
    EXPECT_EQ(m_Session.ReceiveTurn(), 1);
    EXPECT_EQ(Senders(), (std::vector<int>{0, 1, 2, 3}));
    // Dispatch leaves no sender behind: -1 stands for nobody.
    EXPECT_EQ(m_Commands.GetSender(), -1);
    EXPECT_EQ(m_Exchange.m_LastCount, 4);

    // A slot outside the turn is skipped; so is a player gone once the game has run.
    s_Executed.clear();
    m_Exchange.m_InTurn = {0, 1, 3};
    // Slot 1 is in the turn and has a packet but no longer exists, and slot 2 is out of the turn.
    // Slot 0 sends an empty packet, so slot 3 alone runs a command.
    m_Exchange.m_Gone = {1};
    m_Exchange.m_Packets[1][1] = Packet(0, 1, 1, 1, {0x02, 0x00}, 0xFFFFFFFF);
    m_Exchange.m_Packets[1][3] = Packet(0, 1, 3, 1, {0x02, 0x00}, 0xFFFFFFFF);
    m_Session.SendTurn();
    m_Turns.RunGameTurn(100);
    EXPECT_EQ(m_Session.ReceiveTurn(), 1);
    EXPECT_EQ(Senders(), (std::vector<int>{3}));
}

TEST_F(GameSessionTest, AMalformedPacketDropsItsSender) {
    const Bytes hold = {0x0D, 0x00};
    Bytes wrongKind = Packet(0, 0, 2, 1, hold, 0);
    wrongKind[0] = 98;
    struct MalformedCase {
        const char* name;
        Bytes packet;
        const char* refusal;
    };
    // Offsets in the refusals count from the start of the packet: the area begins at 18, so an
    // unknown id after a two-byte hold is reported at 20.
    const MalformedCase cases[] = {
        {"21 bytes", Bytes(21, 0), "turn packet of player 2: turn packet shorter than 22 bytes"},
        {"kind 98", wrongKind, "turn packet of player 2: turn packet kind is not 99 (offset 0)"},
        {"234-byte area", Packet(0, 0, 2, 1, Bytes(234, 0), 0),
         "command area longer than 233 bytes (offset 18)"},
        {"unknown id", Packet(0, 0, 2, 1, {0x0D, 0x00, 0x21, 0x00}, 0),
         "turn packet of player 2: unknown command id (offset 20)"},
        {"cut short", Packet(0, 0, 2, 1, {0x00, 0x00, 0x01}, 0), "command record cut short"},
    };
    for (const MalformedCase& c : cases) {
        m_Exchange.m_Drops.clear();
        K_ClearLastRefusal();
        // DispatchTurnPacket is called directly here, without ReceiveTurn, so the test has to name
        // the sender that a refusal will drop.
        m_Commands.SetSender(2);
        EXPECT_EQ(m_Session.DispatchTurnPacket(c.packet.data(), uint32_t(c.packet.size())), 0)
            << c.name;
        // Player 2 with reason 1; a drop for failed sync checks carries reason 0 instead.
        EXPECT_EQ(m_Exchange.m_Drops, (std::vector<std::pair<int, int>>{{2, 1}})) << c.name;
        EXPECT_NE(K_GetLastRefusal().find(c.refusal), std::string::npos) << K_GetLastRefusal();
    }
    // The largest area a writer makes (232 bytes) reads whole; its checksum comes back.
    m_Exchange.m_Drops.clear();
    Bytes area;
    for (int i = 0; i < 116; ++i) area.insert(area.end(), {0x0D, 0x00});
    const Bytes packet = Packet(5, 0, 2, 1, area, 0x1234);
    EXPECT_EQ(m_Session.DispatchTurnPacket(packet.data(), uint32_t(packet.size())), 0x1234);
    EXPECT_TRUE(m_Exchange.m_Drops.empty());
}

// A mismatch adds 3 strikes and a match takes one away, down to 0. Two mismatches with one match
// between them give 3, 2, 5 and a drop, while three matches between them bring the count to 0
// first, so the second gives 3 again.
TEST_F(GameSessionTest, SyncStrikesForgiveOneMismatchAndDropOnASecond) {
    m_Session.SetSyncCheck(1);
    // Covers the game turns 10 to 14 that the packets below carry, so each has a ring value to be
    // compared with.
    for (uint32_t turn = 1; turn <= 20; ++turn) m_Ring.Add(turn * 7, turn);
    m_Exchange.m_InTurn = {0, 1, 2, 3};
    struct StrikeCase {
        int slot;
        std::vector<int> matches; // one packet each: 1 matching, 0 not
        std::vector<int> strikes; // the counter after each
        bool dropped;
    };
    // Strikes carry over from case to case within the one session. Slot 1 can come twice because
    // its first case ends at 0.
    const StrikeCase cases[] = {
        {1, {0, 1, 1, 1}, {3, 2, 1, 0}, false},
        {2, {0, 1, 1, 1, 0}, {3, 2, 1, 0, 3}, false},
        {3, {0, 1, 0}, {3, 2, 5}, true},
        {1, {1, 1}, {0, 0}, false},
    };
    for (const StrikeCase& c : cases) {
        m_Exchange.m_Drops.clear();
        m_Frame.m_Messages.clear();
        for (size_t i = 0; i < c.matches.size(); ++i) {
            const uint32_t turn = 10 + uint32_t(i);
            // A mismatch is made by adding 1 to the ring's own value for that game turn.
            const Bytes packet =
                Packet(turn, 0, uint32_t(c.slot), 1, {}, m_Ring.Get(turn) + (c.matches[i] ? 0 : 1));
            m_Commands.SetSender(c.slot);
            // The packet's checksum is returned even when it does not match, so the return value
            // does not tell of a strike.
            EXPECT_EQ(m_Session.DispatchTurnPacket(packet.data(), uint32_t(packet.size())),
                      int(m_Ring.Get(turn) + (c.matches[i] ? 0 : 1)));
            EXPECT_EQ(m_Session.GetStrikes(c.slot), c.strikes[i]) << c.slot << " packet " << i;
        }
        EXPECT_EQ(m_Exchange.m_Drops.size(), c.dropped ? 1u : 0u) << c.slot;
        if (c.dropped) {
            EXPECT_EQ(m_Exchange.m_Drops[0], std::make_pair(c.slot, 0));
            // Player 3 has no name: the line names its number.
            EXPECT_EQ(m_Frame.m_Messages, (std::vector<SetupFrame::Message>{{193, 3, 0}}));
        }
    }
}

TEST_F(GameSessionTest, TheStartNetTurnSwitchesPacketsFromLobbyToGame) {
    // The fixture starts in the game; this test has to begin in the lobby.
    m_Session.SetInGame(0);
    m_Frame.m_Start = 2;
    m_Frame.m_Players = 1;
    std::vector<uint8_t> flags;
    for (int i = 0; i < 4; ++i) {
        m_Session.SendTurn();
        // Byte 16 is the low byte of the in-game flag. With start turn 2, net turns 0 and 1 go out
        // as lobby packets, 2 and 3 as game packets.
        flags.push_back(m_Exchange.m_Attempts.back()[16]);
    }
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 1, 1}));
    // Receiving reads by the local flag, set from the net turn being dispatched.
    std::vector<uint32_t> stalls;
    // All four packets are already sent, so the flag left by sending is 1; the first two turns
    // still have to be read as lobby turns.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_Session.ReceiveTurn(), 1);
        stalls.push_back(m_Session.GetStallInterval());
    }
    EXPECT_EQ(stalls, (std::vector<uint32_t>{6000, 6000, 2000, 2000}));
    EXPECT_EQ(m_Exchange.m_LobbyReads.size(), 2u);
    EXPECT_EQ(m_Session.IsInGame(), 1);
    EXPECT_EQ(m_Session.IsSyncCheck(), 1);
}

TEST_F(GameSessionTest, ASessionClosedDuringDispatchStopsIt) {
    m_Exchange.m_InTurn = {0, 1};
    m_Exchange.m_Packets[0][1] = Packet(0, 0, 1, 1, {0x02, 0x00}, 0xFFFFFFFF);
    m_Commands.WriteHoldCommand();
    m_Session.SendTurn();
    // Slot 0's hold command closes the session. Slot 1's packet is in the same turn but must not
    // run, and ReceiveTurn reports 0 although the turn was taken.
    s_pCloseDuring = &m_Session;
    EXPECT_EQ(m_Session.ReceiveTurn(), 0);
    EXPECT_EQ(Senders(), (std::vector<int>{0}));
    EXPECT_EQ(m_Commands.GetSender(), -1);
}

// The timing ring: an entry answers once, to its own number only; a number 100 further on takes
// the same entry over.
TEST_F(GameSessionTest, TheTimingRingAnswersEachStampOnceAndOnlyToItsNumber) {
    EXPECT_EQ(m_Session.TakeElapsed(5), -1) << "nothing stamped";
    m_Session.StampTime(5);
    m_Clock.m_Source.Advance(30);
    // 105 shares the entry of 5 but is not its number. The miss must not use up the stamp, since
    // the next line still gets its 30 ms.
    EXPECT_EQ(m_Session.TakeElapsed(105), -1);
    EXPECT_EQ(m_Session.TakeElapsed(5), 30);
    EXPECT_EQ(m_Session.TakeElapsed(5), -1) << "freed";
    m_Session.StampTime(7);
    m_Session.StampTime(107);
    m_Clock.m_Source.Advance(12);
    EXPECT_EQ(m_Session.TakeElapsed(7), -1);
    EXPECT_EQ(m_Session.TakeElapsed(107), 12);
    EXPECT_EQ(m_Session.TakeElapsed(0xFFFF), -1) << "the free tag is no number";
}

} // namespace gamesession_test

