// Several sessions in one process on the in-process network with a stepped clock: joining one by
// one to a full mesh, the first turn a joiner gets, a full host, the lowest free id, lockstep
// turns that agree on every peer under loss, discovery and ping.
#include "session/SessionPTP.h"
#include "session/SessionPTPPackets.h"

#include "K_Network/MessagePool.h"
#include "K_Network/Pumper.h"

#include "platform/Clock.h"
#include "platform/Sockets.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sessionjoin_test {

NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

struct Peer {
    explicit Peer(uint16_t port) : m_Port(port) {
        m_Pool.Init(1024, 256, 0);
        SessionSettings s;
        s.m_pPool = &m_Pool;
        s.m_ApplicationId = 1;
        s.m_ApplicationVersion = 0x05ED0002;
        s.m_Pumper.m_Transport = kNetTransportUDP;
        s.m_Pumper.m_Port = port;
        s.m_Pumper.m_ConnectTimeout = 60000;
        s.m_Pumper.m_RetryInterval = 500;
        m_Created = m_Session.Create(s);
        for (uint32_t kind = 0; kind < kSessionEventKinds; ++kind)
            m_Session.SetEventCallback(kind, Record, this);
    }
    static void Record(uint32_t kind, int32_t value, void* context) {
        Peer* peer = static_cast<Peer*>(context);
        peer->m_Events.push_back({kind, value});
        if (kind == kSessionEventPlayerLeft) peer->m_LeftAt[value] = peer->m_Session.GetCurrentTurn();
        if (kind == kSessionEventPlayerActive) peer->m_ActiveAt[value] = peer->m_Session.GetCurrentTurn();
    }
    int Count(uint32_t kind, int32_t value) const {
        int n = 0;
        for (const auto& e : m_Events) n += e.first == kind && e.second == value;
        return n;
    }
    // One step of the lockstep: keep up to three turns sent ahead, take every completed turn.
    void Play() {
        if (m_Session.GetState() != kSessionInSession || m_Stopped) return;
        // The game's part of the stall check: a player silent for m_LostAfter ms counts as lost.
        if (m_Session.IsStallCheckRunning())
            for (int id = 0; id < int(kSessionMaxSlots); ++id)
                if (id != m_Session.GetLocalPlayerId() &&
                    m_Session.GetPlayerState(id) >= kPlayerACC &&
                    m_Session.GetPlayerState(id) <= kPlayerWTL &&
                    m_Session.GetReportAge(id) > m_LostAfter)
                    m_Session.MarkPlayerLost(id);
        while (int32_t(m_Session.GetLastSentTurn() - m_Session.GetCurrentTurn()) < 2 ||
               m_Session.GetLastSentTurn() == kNoTurn) {
            const uint32_t turn = NextTurn(m_Session.GetLastSentTurn());
            const std::string data =
                std::to_string(m_Session.GetLocalPlayerId()) + ":" + std::to_string(turn) +
                std::string(turn % 40, '*');
            if (!m_Session.SendTurnData(data.data(), uint32_t(data.size()))) break;
        }
        NetMessage* taken[kSessionMaxSlots];
        while (true) {
            const uint32_t turn = m_Session.GetCurrentTurn();
            if (!m_Session.GetNextTurn(taken, kSessionMaxSlots)) break;
            std::string digest;
            for (uint32_t id = 0; id < kSessionMaxSlots; ++id) {
                if (!taken[id]) continue;
                uint32_t length = 0;
                const uint8_t* p = m_Pool.GetData(taken[id], &length);
                ((digest += '[') += std::to_string(id)) += ']';
                digest.append(reinterpret_cast<const char*>(p), length);
            }
            m_Turns[turn] = digest;
        }
    }

    uint16_t m_Port;
    MessagePool m_Pool;
    SessionPTP m_Session;
    int m_Created = 0;
    std::vector<std::pair<uint32_t, int32_t>> m_Events;
    std::map<uint32_t, std::string> m_Turns;
    std::map<int, uint32_t> m_LeftAt;   // player -> the turn after the one it left at
    std::map<int, uint32_t> m_ActiveAt; // player -> the turn after its latest first turn
    int m_Stopped = 0;                // stops pumping: the process hangs or dies
    uint32_t m_LostAfter = 3000;
};

class SessionJoinTest : public ::testing::Test {
protected:
    SessionJoinTest() : m_Network(7) {
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(100000);
        m_pPreviousSockets = platform::SetSocketProvider(&m_Network);
    }
    ~SessionJoinTest() override {
        m_Peers.clear();
        platform::SetSocketProvider(m_pPreviousSockets);
        platform::SetClockSource(m_pPreviousClock);
    }
    Peer& Add() {
        m_Peers.push_back(std::make_unique<Peer>(uint16_t(7000 + m_Peers.size())));
        EXPECT_EQ(m_Peers.back()->m_Created, 1);
        return *m_Peers.back();
    }
    Peer& Host() {
        Peer& host = Add();
        const char kDescription[] = "the host's game";
        SessionHostParams params;
        params.m_DescriptionLength = sizeof kDescription;
        params.m_pDescription = kDescription;
        params.m_PlayerDataLength = 4;
        params.m_pPlayerData = "host";
        EXPECT_EQ(host.m_Session.Host(params), 1);
        return host;
    }
    int Join(Peer& joiner, const char* data = "join") {
        SessionJoinParams params;
        params.m_HostAddress = Loopback(7000);
        params.m_SessionInstance = m_Peers[0]->m_Session.GetSessionInstance();
        params.m_PlayerDataLength = uint32_t(std::strlen(data));
        params.m_pPlayerData = data;
        return joiner.m_Session.Join(params);
    }
    void Step(int steps, int play = 1, uint32_t milliseconds = 10) {
        for (int i = 0; i < steps; ++i) {
            m_Clock.Advance(milliseconds);
            for (auto& peer : m_Peers) {
                if (peer->m_Stopped) continue;
                peer->m_Session.Update(1);
                if (play) peer->Play();
            }
        }
    }
    int StepUntilInSession(Peer& peer, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (peer.m_Session.GetState() == kSessionInSession) return 1;
            Step(1);
        }
        return peer.m_Session.GetState() == kSessionInSession ? 1 : 0;
    }
    // Every pair of peers agrees on each turn both completed; returns the turns compared.
    size_t ExpectAgreement() {
        size_t compared = 0;
        for (auto& a : m_Peers)
            for (auto& b : m_Peers)
                for (const auto& [turn, digest] : a->m_Turns) {
                    auto it = b->m_Turns.find(turn);
                    if (it == b->m_Turns.end()) continue;
                    EXPECT_EQ(it->second, digest) << "turn " << turn;
                    ++compared;
                }
        return compared;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock;
    platform::LossyTransport m_Network;
    platform::SocketProvider* m_pPreviousSockets;
    std::vector<std::unique_ptr<Peer>> m_Peers;
};

TEST_F(SessionJoinTest, JoinersOneByOneMakeAFullMeshThatAgreesEveryTurn) {
    Peer& host = Host();
    Step(5);
    const uint32_t hostSent = host.m_Session.GetLastSentTurn();
    Peer& first = Add();
    ASSERT_EQ(Join(first), 1);
    EXPECT_EQ(first.m_Session.GetLocalPlayerId(), -1) << "not known while joining";
    ASSERT_EQ(StepUntilInSession(first), 1);
    EXPECT_EQ(first.m_Session.GetLocalPlayerId(), 1);
    EXPECT_EQ(first.m_Session.GetHostPlayerId(), 0);
    EXPECT_EQ(first.Count(kSessionEventJoinComplete, 1), 1);
    // Nobody else to confirm it: the host's next admission step, first turn = its last sent
    // turn (unchanged meanwhile, turn data waits for the joiner) + 3.
    EXPECT_GE(first.m_Session.GetCurrentTurn(), hostSent + 3);

    Step(50);
    Peer& second = Add();
    ASSERT_EQ(Join(second, "second"), 1);
    ASSERT_EQ(StepUntilInSession(second), 1);
    EXPECT_EQ(second.m_Session.GetLocalPlayerId(), 2);
    Step(200);
    for (auto& peer : m_Peers) {
        EXPECT_EQ(peer->m_Session.GetPlayerCount(), 3u);
        for (int id = 0; id < 3; ++id) EXPECT_EQ(peer->m_Session.GetPlayerState(id), kPlayerACT);
    }
    uint32_t length = 0;
    const uint8_t* data = host.m_Session.GetPlayerData(2, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "second");
    data = second.m_Session.GetPlayerData(1, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "join");
    // Turns with all three players' data, the same on every peer.
    EXPECT_GT(ExpectAgreement(), 100u);
    const std::string& last = second.m_Turns.rbegin()->second;
    EXPECT_NE(last.find("[0]"), std::string::npos);
    EXPECT_NE(last.find("[1]"), std::string::npos);
    EXPECT_NE(last.find("[2]"), std::string::npos);
}

TEST_F(SessionJoinTest, LockstepAgreesUnderLossDuplicationAndDelay) {
    Host();
    for (int i = 0; i < 3; ++i) {
        Peer& joiner = Add();
        ASSERT_EQ(Join(joiner), 1);
        ASSERT_EQ(StepUntilInSession(joiner, 6000), 1) << i;
    }
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 20;
    faults.m_DuplicatePercent = 10;
    faults.m_ReorderPercent = 10;
    faults.m_MaxDelayMs = 300;
    m_Network.SetFaults(faults);
    const uint32_t before = m_Peers[0]->m_Session.GetCurrentTurn();
    // A lost datagram holds its turn until the reliable layer resends it: slow, but in step.
    Step(6000);
    EXPECT_GT(m_Peers[0]->m_Session.GetCurrentTurn(), before + 20);
    EXPECT_GT(ExpectAgreement(), 200u);
}

// Eight sessions on a network that loses, doubles, reorders and delays datagrams: two stop
// pumping at different moments and one leaves politely; the five left drop all three and agree on
// every turn; a later joiner takes the lowest freed id, and once every session is gone every
// pool message is back.
TEST_F(SessionJoinTest, EightUnderFaultsLoseThreeAndTheRestAgreeWithEveryMessageBack) {
    Host();
    for (int i = 0; i < 7; ++i) {
        Peer& joiner = Add();
        ASSERT_EQ(Join(joiner), 1);
        ASSERT_EQ(StepUntilInSession(joiner, 6000), 1) << i;
    }
    // Reports are lost too: a player counts as lost after the game's in-game limit of 15 s.
    for (auto& peer : m_Peers) {
        peer->m_Session.SetStallInterval(2000);
        peer->m_LostAfter = 15000;
    }
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 20;
    faults.m_DuplicatePercent = 10;
    faults.m_ReorderPercent = 10;
    faults.m_MaxDelayMs = 300;
    m_Network.SetFaults(faults);
    Step(1500);
    m_Peers[7]->m_Stopped = 1;
    Step(1500);
    m_Peers[5]->m_Session.Leave(nullptr, nullptr);
    Step(700);
    m_Peers[6]->m_Stopped = 1;
    Step(4000);
    m_Network.SetFaults(platform::LossyTransport::Faults());
    Step(1000);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_Peers[i]->m_Session.GetPlayerCount(), 5u);
        for (int gone = 5; gone < 8; ++gone) {
            EXPECT_EQ(m_Peers[i]->m_Session.GetPlayerState(gone), kPlayerFree) << gone;
            ASSERT_EQ(m_Peers[i]->m_LeftAt.count(gone), 1u) << gone;
            EXPECT_EQ(m_Peers[i]->m_LeftAt[gone], m_Peers[0]->m_LeftAt[gone]) << gone;
        }
    }
    // The leaver still waits for the stopped peers to answer its goodbye (the game gives up
    // after its own limit); it takes no part any more.
    EXPECT_NE(m_Peers[5]->m_Session.GetState(), kSessionInSession);
    for (int gone = 5; gone < 8; ++gone) m_Peers[size_t(gone)]->m_Turns.clear();
    EXPECT_GT(ExpectAgreement(), 500u);

    Peer& late = Add();
    ASSERT_EQ(Join(late), 1);
    ASSERT_EQ(StepUntilInSession(late, 6000), 1);
    EXPECT_EQ(late.m_Session.GetLocalPlayerId(), 5);
    Step(200);
    EXPECT_EQ(m_Peers[0]->m_Session.GetPlayerCount(), 6u);
    // Everyone saw the newcomer become active at the same turn.
    ASSERT_EQ(late.m_ActiveAt.count(5), 1u);
    for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(m_Peers[size_t(i)]->m_ActiveAt[5], late.m_ActiveAt[5]) << i;
    for (auto& peer : m_Peers) peer->m_Session.Destroy();
    Step(10, 0);
    for (size_t i = 0; i < m_Peers.size(); ++i) EXPECT_EQ(m_Peers[i]->m_Pool.GetInUseCount(), 0u) << i;
}

TEST_F(SessionJoinTest, AFullHostRefusesAndTheJoinFails) {
    Host();
    m_Peers[0]->m_Session.SetMaxPlayers(1);
    Peer& joiner = Add();
    ASSERT_EQ(Join(joiner), 1);
    Step(300);
    EXPECT_NE(joiner.m_Session.GetState(), kSessionInSession);
    EXPECT_EQ(joiner.Count(kSessionEventJoinFailed, -1), 1);
}

TEST_F(SessionJoinTest, ALeaverFreesTheLowestIdForTheNextJoiner) {
    Host();
    for (int i = 0; i < 2; ++i) {
        Peer& joiner = Add();
        ASSERT_EQ(Join(joiner), 1);
        ASSERT_EQ(StepUntilInSession(joiner), 1);
    }
    Step(50);
    m_Peers[1]->m_Session.Leave(nullptr, nullptr);
    Step(300);
    EXPECT_EQ(m_Peers[1]->m_Session.GetState(), kSessionClosed);
    EXPECT_EQ(m_Peers[0]->m_Session.GetPlayerState(1), kPlayerFree);
    EXPECT_EQ(m_Peers[2]->m_Session.GetPlayerState(1), kPlayerFree);
    EXPECT_EQ(m_Peers[0]->Count(kSessionEventPlayerLeft, 1), 1);
    EXPECT_EQ(m_Peers[2]->Count(kSessionEventPlayerLeft, 1), 1);
    // Both saw the leaver go at the same turn.
    EXPECT_GT(ExpectAgreement(), 50u);
    Peer& late = Add();
    ASSERT_EQ(Join(late), 1);
    ASSERT_EQ(StepUntilInSession(late), 1);
    EXPECT_EQ(late.m_Session.GetLocalPlayerId(), 1);
}

TEST_F(SessionJoinTest, WhenTheHostLeavesTheLowestIdTakesOver) {
    Host();
    for (int i = 0; i < 2; ++i) {
        Peer& joiner = Add();
        ASSERT_EQ(Join(joiner), 1);
        ASSERT_EQ(StepUntilInSession(joiner), 1);
    }
    Step(50);
    m_Peers[0]->m_Session.Leave(nullptr, nullptr);
    Step(300);
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        Peer& peer = *m_Peers[i];
        EXPECT_EQ(peer.m_Session.GetHostPlayerId(), 1);
        EXPECT_EQ(peer.m_Session.IsHost(), i == 1 ? 1 : 0);
        EXPECT_EQ(peer.Count(kSessionEventHostKnown, 1), 1);
        EXPECT_EQ(peer.Count(kSessionEventHostChanged, 1), 1);
        EXPECT_EQ(peer.m_LeftAt[0], m_Peers[1]->m_LeftAt[0]);
    }
    m_Peers[0]->m_Turns.clear();
    EXPECT_GT(ExpectAgreement(), 50u);
}

TEST_F(SessionJoinTest, APeerThatStopsIsDroppedByAllAtTheSameTurn) {
    Host();
    for (int i = 0; i < 3; ++i) {
        Peer& joiner = Add();
        ASSERT_EQ(Join(joiner), 1);
        ASSERT_EQ(StepUntilInSession(joiner), 1);
    }
    for (auto& peer : m_Peers) peer->m_Session.SetStallInterval(2000);
    Step(100);
    m_Peers[3]->m_Stopped = 1;
    const uint32_t stoppedAt = m_Peers[0]->m_Session.GetCurrentTurn();
    Step(2000);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_Peers[i]->m_Session.GetPlayerState(3), kPlayerFree);
        ASSERT_EQ(m_Peers[i]->m_LeftAt.count(3), 1u);
        EXPECT_EQ(m_Peers[i]->m_LeftAt[3], m_Peers[0]->m_LeftAt[3]);
        EXPECT_GT(m_Peers[i]->m_Session.GetCurrentTurn(), stoppedAt + 20);
    }
    m_Peers[3]->m_Turns.clear();
    EXPECT_GT(ExpectAgreement(), 100u);
}

// The last turns a vanishing peer sent reach the host but not the first joiner: the host plays
// those turns with its data before any stall, so the others must play them alike, with the data
// relayed, and drop the peer only after them.
TEST_F(SessionJoinTest, TurnsOnlySomeGotFromAVanishedPeerArePlayedByAllWithIt) {
    Host();
    for (int i = 0; i < 3; ++i) {
        Peer& joiner = Add();
        ASSERT_EQ(Join(joiner), 1);
        ASSERT_EQ(StepUntilInSession(joiner), 1);
    }
    for (auto& peer : m_Peers) peer->m_Session.SetStallInterval(2000);
    Step(100);
    // The vanishing peer's last turn data goes out while its link to the first joiner is cut.
    m_Network.SetLinkCut(m_Peers[3]->m_Port, m_Peers[1]->m_Port, true);
    Step(1);
    m_Peers[3]->m_Stopped = 1;
    Step(2000);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_Peers[i]->m_Session.GetPlayerState(3), kPlayerFree);
        ASSERT_EQ(m_Peers[i]->m_LeftAt.count(3), 1u);
        EXPECT_EQ(m_Peers[i]->m_LeftAt[3], m_Peers[0]->m_LeftAt[3]);
    }
    // The host played turns the first joiner never got directly from the vanished peer.
    const std::string fromVanished = "[3]3:" + std::to_string(m_Peers[0]->m_LeftAt[3] - 2);
    EXPECT_NE(m_Peers[0]->m_Turns[m_Peers[0]->m_LeftAt[3] - 2].find(fromVanished), std::string::npos);
    m_Peers[3]->m_Turns.clear();
    EXPECT_GT(ExpectAgreement(), 100u);
}

// A bare reliable-layer peer speaking session packets by hand: a joiner that stops halfway, or
// one that says nothing at all.
struct RawPeer {
    explicit RawPeer(uint16_t port) {
        m_Pool.Init(1024, 256, 0);
        PumperSettings settings;
        settings.m_Transport = kNetTransportUDP;
        settings.m_Port = port;
        m_Started = m_Pumper.Start(settings, &m_Pool, nullptr);
        m_Pumper.SetHandler(kPumperEventConnected, OnEvent, this);
        m_Pumper.SetHandler(kPumperEventDisconnected, OnEvent, this);
        m_Pumper.SetHandler(kPumperEventReceived, OnReceived, this);
    }
    ~RawPeer() { m_Pumper.Stop(); }
    static void OnEvent(const PumperEvent& event, void* context) {
        RawPeer* peer = static_cast<RawPeer*>(context);
        if (event.m_Kind == kPumperEventConnected) peer->m_Connected = 1;
        if (event.m_Kind == kPumperEventDisconnected) peer->m_DropDetail = int(event.m_Detail);
    }
    static void OnReceived(const PumperEvent& event, void* context) {
        RawPeer* peer = static_cast<RawPeer*>(context);
        if (NetMessage* message = peer->m_Pumper.Receive(event.m_Id, event.m_Value)) peer->m_Pool.Release(message);
    }
    void Send(uint8_t type, uint32_t a, uint32_t b, const char* tail = "") {
        SessionPacket packet;
        packet.m_Type = type;
        packet.m_Words[0] = a;
        packet.m_Words[1] = b;
        packet.m_pTail = reinterpret_cast<const uint8_t*>(tail);
        packet.m_TailLength = uint32_t(std::strlen(tail));
        uint8_t bytes[64];
        const uint32_t length = WriteSessionPacket(bytes, sizeof bytes, packet);
        ASSERT_GT(length, 0u);
        ASSERT_TRUE(m_Pumper.Send(m_Id, bytes, length, 1));
    }
    MessagePool m_Pool;
    Pumper m_Pumper;
    bool m_Started = false;
    uint32_t m_Id = kPumperNoConnection;
    int m_Connected = 0;
    int m_DropDetail = -1;
};

// While a member holds one joiner's confirmation for the host, a second joiner's data there
// drops both joiners at that member (time-out reason 6); the session's own turns go on.
TEST_F(SessionJoinTest, TwoJoinersAtOnceAtAMemberAreBothDropped) {
    Host();
    Peer& member = Add();
    ASSERT_EQ(Join(member), 1);
    ASSERT_EQ(StepUntilInSession(member), 1);
    Step(50);
    RawPeer first(7100), second(7101);
    ASSERT_TRUE(first.m_Started && second.m_Started);
    auto pump = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            first.m_Pumper.Update(1);
            second.m_Pumper.Update(1);
            Step(1);
        }
    };
    ASSERT_TRUE(first.m_Pumper.Connect(Loopback(member.m_Port), &first.m_Id));
    ASSERT_TRUE(second.m_Pumper.Connect(Loopback(member.m_Port), &second.m_Id));
    pump(50);
    ASSERT_TRUE(first.m_Connected && second.m_Connected);
    // The first introduces itself as player 2 and sends its data: a join is in progress at the
    // member, and no turn completes there meanwhile.
    first.Send(kPktIntroduction, 2, 1);
    first.Send(kPktJoinerData, 0, 0, "first");
    pump(30);
    EXPECT_EQ(member.m_Session.GetPlayerState(2), kPlayerJNG);
    const uint32_t held = member.m_Session.GetCurrentTurn();
    pump(30);
    EXPECT_EQ(member.m_Session.GetCurrentTurn(), held);
    // The second, as player 3: both joiners go.
    second.Send(kPktIntroduction, 3, 1);
    second.Send(kPktJoinerData, 0, 0, "second");
    pump(4000); // 40 s: the polite closes arrive
    EXPECT_EQ(member.m_Session.GetPlayerState(2), kPlayerFree);
    EXPECT_EQ(member.m_Session.GetPlayerState(3), kPlayerFree);
    EXPECT_EQ(first.m_DropDetail, 6);
    EXPECT_EQ(second.m_DropDetail, 6);
    EXPECT_GT(member.m_Session.GetCurrentTurn(), held + 10);
    EXPECT_GT(ExpectAgreement(), 50u);
}

// Every handshake has a minute: a joiner the host never welcomes fails its join. A connection to
// the host that never says who it is, and one to a member that never introduces itself, say
// nothing at all, and end with the reliable layer's ten seconds for a first message.
TEST_F(SessionJoinTest, EveryHandshakeTimesOutAfterAMinute) {
    enum Silent { kHostNeverWelcomes, kJoinerNeverSpeaksToTheHost, kStrangerNeverIntroduces };
    for (Silent silent : {kHostNeverWelcomes, kJoinerNeverSpeaksToTheHost, kStrangerNeverIntroduces}) {
        SCOPED_TRACE(int(silent));
        m_Peers.clear();
        Host();
        Peer& member = Add();
        ASSERT_EQ(Join(member), 1);
        ASSERT_EQ(StepUntilInSession(member), 1);
        RawPeer raw(7100);
        ASSERT_TRUE(raw.m_Started);
        raw.m_Pumper.SetAcceptConnections(1);
        Peer* joiner = nullptr;
        if (silent == kHostNeverWelcomes) {
            joiner = &Add();
            SessionJoinParams params;
            params.m_HostAddress = Loopback(7100);
            params.m_SessionInstance = 0;
            params.m_PlayerDataLength = 4;
            params.m_pPlayerData = "join";
            ASSERT_EQ(joiner->m_Session.Join(params), 1);
        } else {
            const uint16_t to = silent == kJoinerNeverSpeaksToTheHost ? m_Peers[0]->m_Port : member.m_Port;
            ASSERT_TRUE(raw.m_Pumper.Connect(Loopback(to), &raw.m_Id));
        }
        auto pump = [&](int seconds) {
            for (int i = 0; i < seconds * 10; ++i) {
                raw.m_Pumper.Update(1);
                Step(1, 1, 100);
            }
        };
        pump(9);
        if (!joiner) {
            EXPECT_EQ(raw.m_Connected, 1);
            EXPECT_EQ(raw.m_DropDetail, -1);
        }
        if (silent == kJoinerNeverSpeaksToTheHost) {
            EXPECT_EQ(m_Peers[0]->m_Session.GetPlayerState(2), kPlayerJNG);
        }
        pump(49);
        if (joiner) {
            EXPECT_EQ(joiner->m_Session.GetState(), kSessionJoining);
            EXPECT_EQ(joiner->Count(kSessionEventJoinFailed, -1), 0);
        } else {
            // A connection that never says a word ends long before the minute: the reliable
            // layer aborts it ten seconds after it was made (detail 0).
            EXPECT_EQ(raw.m_DropDetail, 0);
            EXPECT_EQ(m_Peers[0]->m_Session.GetPlayerState(2), kPlayerFree);
        }
        pump(40); // a polite close takes its time
        if (joiner) {
            EXPECT_NE(joiner->m_Session.GetState(), kSessionJoining);
            EXPECT_EQ(joiner->Count(kSessionEventJoinFailed, -1), 1);
        }
        // The joiner that gave up closes as a leaver (1).
        EXPECT_EQ(raw.m_DropDetail, joiner ? 1 : 0);
        EXPECT_EQ(m_Peers[0]->m_Session.GetPlayerState(2), kPlayerFree);
        // The two in session played on together throughout.
        EXPECT_EQ(member.m_Session.GetState(), kSessionInSession);
        EXPECT_GT(ExpectAgreement(), 500u);
    }
}

// Two players, one silent: the other decides alone once it counts the silent one as lost (its
// game's limit), drops it at the turn after its last data and plays on by itself.
TEST_F(SessionJoinTest, ALoneSurvivorDropsItsSilentOpponentOnceItCountsItAsLost) {
    Peer& host = Host();
    Peer& joiner = Add();
    ASSERT_EQ(Join(joiner), 1);
    ASSERT_EQ(StepUntilInSession(joiner), 1);
    for (auto& peer : m_Peers) peer->m_Session.SetStallInterval(2000);
    host.m_LostAfter = 15000;
    Step(50);
    joiner.m_Stopped = 1;
    const uint32_t stoppedAt = host.m_Session.GetCurrentTurn();
    Step(1500); // 15 s: silent, not yet counted as lost
    EXPECT_EQ(host.m_Session.IsStallCheckRunning(), 1);
    EXPECT_EQ(host.m_Session.GetPlayerState(1), kPlayerACT) << "dropped before its game gave it up";
    Step(500);
    EXPECT_EQ(host.m_Session.GetPlayerState(1), kPlayerFree);
    ASSERT_EQ(host.m_LeftAt.count(1), 1u);
    EXPECT_EQ(host.m_LeftAt[1], NextTurn(joiner.m_Session.GetLastSentTurn()) + 1);
    EXPECT_GT(host.m_Session.GetCurrentTurn(), stoppedAt + 20) << "the survivor plays on";
    EXPECT_EQ(host.m_Session.IsStallCheckRunning(), 0);
}

// A join that takes longer than the stall interval (every join holds the turns) meets a stall
// check running on everyone: the joiner's slot was free when the check started, which must not
// make it count as lost once taken. It joins, is never dropped, and all play on in step.
TEST_F(SessionJoinTest, AJoinerTakingItsSlotDuringAStallCheckIsNotDropped) {
    Host();
    for (int i = 0; i < 2; ++i) {
        Peer& member = Add();
        ASSERT_EQ(Join(member), 1);
        ASSERT_EQ(StepUntilInSession(member), 1);
    }
    for (auto& peer : m_Peers) peer->m_Session.SetStallInterval(2000);
    Step(50);
    Step(300, 0); // 3 s without turn data
    for (auto& peer : m_Peers) ASSERT_EQ(peer->m_Session.IsStallCheckRunning(), 1);
    Peer& joiner = Add();
    ASSERT_EQ(Join(joiner), 1);
    for (int i = 0; i < 2000 && joiner.m_Session.GetState() == kSessionJoining; ++i) Step(1, 0);
    ASSERT_EQ(joiner.m_Session.GetState(), kSessionInSession);
    for (auto& peer : m_Peers) ASSERT_GE(peer->m_Session.GetPlayerState(3), kPlayerACC);
    Step(500);
    for (auto& peer : m_Peers) {
        SCOPED_TRACE(peer->m_Port);
        EXPECT_EQ(peer->m_Session.GetPlayerCount(), 4u);
        EXPECT_EQ(peer->m_Session.GetPlayerState(3), kPlayerACT);
        EXPECT_EQ(peer->Count(kSessionEventPlayerLost, 3), 0);
    }
    EXPECT_EQ(joiner.Count(kSessionEventJoinFailed, -1), 0);
    const std::string& last = joiner.m_Turns.rbegin()->second;
    EXPECT_NE(last.find("[3]"), std::string::npos);
    EXPECT_GT(ExpectAgreement(), 100u);
}

// A stall check that starts at one player only (its interval is shorter: its game started first;
// or its turns stopped while the others' still came) draws the others into it with its first
// report: they answer, so it hears everyone and gives nobody up, and play goes on in step.
TEST_F(SessionJoinTest, AReportDrawsAPlayerWhoseTurnsStillCameIntoTheCheck) {
    Host();
    for (int i = 0; i < 3; ++i) {
        Peer& member = Add();
        ASSERT_EQ(Join(member), 1);
        ASSERT_EQ(StepUntilInSession(member), 1);
    }
    Peer& waiting = *m_Peers[1];
    for (auto& peer : m_Peers) peer->m_Session.SetStallInterval(60000);
    waiting.m_Session.SetStallInterval(2000);
    Step(100);
    Step(700, 0); // 7 s without turn data: past the waiting player's interval and its limit (3 s)
    for (auto& peer : m_Peers) {
        SCOPED_TRACE(peer->m_Port);
        EXPECT_EQ(peer->m_Session.IsStallCheckRunning(), 1);
        EXPECT_EQ(peer->Count(kSessionEventStallCheckStarted, 0), 1);
    }
    for (int id = 0; id < 4; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(waiting.m_Session.IsPlayerLost(id), 0);
        if (id != 1) {
            EXPECT_LT(waiting.m_Session.GetReportAge(id), 1500u);
        }
    }
    Step(500);
    for (auto& peer : m_Peers) {
        SCOPED_TRACE(peer->m_Port);
        EXPECT_EQ(peer->m_Session.GetPlayerCount(), 4u);
        EXPECT_EQ(peer->m_Session.IsStallCheckRunning(), 0);
    }
    EXPECT_GT(ExpectAgreement(), 100u);
}

// A peer that stops for longer than a minute (a slow level load; a faster clock on the other
// machine) comes back to the same session: the connection keeps resending, nobody is lost, and
// both play on in step.
TEST_F(SessionJoinTest, TwoPlayersWaitOutALongSilenceAndPlayOnInStep) {
    Host();
    Peer& joiner = Add();
    ASSERT_EQ(Join(joiner), 1);
    ASSERT_EQ(StepUntilInSession(joiner), 1);
    for (auto& peer : m_Peers) peer->m_Session.SetStallInterval(2000);
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 2;
    faults.m_MaxDelayMs = 50;
    m_Network.SetFaults(faults);
    // Its game counts a player as lost only after its limit, 90 s while a game's first turns
    // run (everyone may still be loading).
    for (auto& peer : m_Peers) peer->m_LostAfter = 90000;
    Step(100);
    joiner.m_Stopped = 1;
    Step(850, 1, 100); // 85 s
    const uint32_t stoppedAt = joiner.m_Session.GetCurrentTurn();
    joiner.m_Stopped = 0;
    Step(3000);
    for (auto& peer : m_Peers) {
        EXPECT_EQ(peer->Count(kSessionEventPlayerLost, 1 - peer->m_Session.GetLocalPlayerId()), 0);
        EXPECT_EQ(peer->m_Session.GetPlayerCount(), 2u);
        EXPECT_GT(peer->m_Session.GetCurrentTurn(), stoppedAt + 100);
        EXPECT_EQ(peer->m_Session.IsStallCheckRunning(), 0);
    }
    EXPECT_GT(ExpectAgreement(), 200u);
}

TEST_F(SessionJoinTest, DiscoveryFindsAnAdvertisedHostAndPingsAreAnswered) {
    Peer& host = Host();
    host.m_Session.SetAdvertised(1);
    Peer& browser = Add();
    browser.m_Session.StartBrowsingAt(Loopback(7000));
    Step(20, 0);
    std::vector<FoundSession> found;
    browser.m_Session.ForEachFoundSession(
        [](const FoundSession& f, void* c) { static_cast<std::vector<FoundSession>*>(c)->push_back(f); },
        &found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].m_SessionInstance, host.m_Session.GetSessionInstance());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found[0].m_Description)),
              "the host's game");
    // Not advertised any more: gone after one interval of 2000 ms.
    host.m_Session.SetAdvertised(0);
    Step(250, 0);
    EXPECT_EQ(browser.m_Session.GetFoundSessionCount(), 0u);

    std::vector<float> pongs;
    browser.m_Session.SetPingCallback(
        [](const NetAddress&, float seconds, void* c) {
            static_cast<std::vector<float>*>(c)->push_back(seconds);
        },
        &pongs);
    browser.m_Session.Ping(Loopback(7000));
    Step(5, 0);
    EXPECT_EQ(pongs.size(), 1u);
    // Pongs from a bare reliable layer elsewhere: one with a sequence nobody sent is ignored.
    MessagePool rawPool;
    rawPool.Init(1024, 64, 0);
    Pumper raw;
    PumperSettings rawSettings;
    rawSettings.m_Transport = kNetTransportUDP;
    rawSettings.m_Port = 7099;
    ASSERT_TRUE(raw.Start(rawSettings, &rawPool, nullptr));
    auto pong = [&](uint8_t sequence) {
        const uint8_t bytes[5] = {kPktPong, sequence, 0, 0, 0};
        raw.SendDirect(Loopback(7001), bytes, sizeof bytes);
        for (int i = 0; i < 3; ++i) {
            raw.Update(1);
            Step(1, 0);
        }
    };
    pong(0x77);
    EXPECT_EQ(pongs.size(), 1u);
    // 101 pings nobody answers: the first of them (sequence 1) drops out, the second stays.
    for (int i = 0; i < 101; ++i) browser.m_Session.Ping(Loopback(7098));
    pong(1);
    EXPECT_EQ(pongs.size(), 1u);
    pong(2);
    EXPECT_EQ(pongs.size(), 2u);
    raw.Stop();
}

// A join searches its given address for four seconds: requests lost on the way for all but the
// last four tenths of them still leave it time to find the host (it asks four times a second).
TEST_F(SessionJoinTest, DiscoveryAtAnAddressFindsTheHostWithinAJoinsSearchAfterLostRequests) {
    Peer& host = Host();
    host.m_Session.SetAdvertised(1);
    Peer& browser = Add();
    m_Network.SetLinkCut(7001, 7000, true);
    browser.m_Session.StartBrowsingAt(Loopback(7000));
    Step(360, 0);
    EXPECT_EQ(browser.m_Session.GetFoundSessionCount(), 0u);
    m_Network.SetLinkCut(7001, 7000, false);
    Step(40, 0); // four seconds since the search began
    EXPECT_EQ(browser.m_Session.GetFoundSessionCount(), 1u);
}

TEST_F(SessionJoinTest, TwoHostsOnOneMachineAreFoundApart) {
    Peer& first = Host();
    first.m_Session.SetAdvertised(1);
    Peer& second = Add();
    SessionHostParams params;
    ASSERT_EQ(second.m_Session.Host(params), 1);
    second.m_Session.SetAdvertised(1);
    EXPECT_NE(first.m_Session.GetSessionInstance(), second.m_Session.GetSessionInstance());
    Peer& browser = Add();
    browser.m_Session.StartBrowsingAt(Loopback(7000));
    Step(5, 0);
    EXPECT_EQ(browser.m_Session.GetFoundSessionCount(), 1u);
    browser.m_Session.StartBrowsingAt(Loopback(7001));
    Step(5, 0);
    EXPECT_EQ(browser.m_Session.GetFoundSessionCount(), 1u) << "a new target starts a new list";
}

// Host and one joiner, in session, for the file tests.
class SessionFileTest : public SessionJoinTest {
protected:
    void SetUp() override {
        Host();
        Peer& joiner = Add();
        ASSERT_EQ(Join(joiner), 1);
        ASSERT_EQ(StepUntilInSession(joiner), 1);
        Step(100); // both active on both sides
        ASSERT_EQ(m_Peers[0]->m_Session.GetPlayerState(1), kPlayerACT);
    }
    static void TakeOffer(FileTransfer& t, void* context) {
        *static_cast<uint32_t*>(context) = t.m_FileId;
    }
    // Offers `bytes` from the host to player 1, which accepts them as "in.bin"; steps until
    // the transfer ends one way or the other; with `play` 0 no turn data shares the
    // connection. The received file, or "" when none.
    std::string Send(const std::string& bytes, int maxSteps, int play) {
        m_Dir.WriteFile("out.bin", bytes);
        Peer& host = *m_Peers[0];
        Peer& joiner = *m_Peers[1];
        host.m_Events.clear();
        joiner.m_Events.clear();
        EXPECT_EQ(host.m_Session.OfferFile(1, m_Dir.Engine("out.bin").c_str(), 7), 1);
        uint32_t offered = 0xFFFFFFFF;
        for (int i = 0; i < 200 && offered == 0xFFFFFFFF; ++i) {
            Step(1, play);
            joiner.m_Session.ForEachOffer(TakeOffer, &offered);
        }
        EXPECT_EQ(joiner.Count(kSessionEventFileOffered, int32_t(offered)), 1);
        EXPECT_EQ(joiner.m_Session.AcceptFile(offered, m_Dir.Engine("in.bin").c_str()), 1);
        for (int i = 0; i < maxSteps; ++i) {
            uint32_t offers = 0, receiving = 0, sending = 0;
            host.m_Session.GetFileCounts(&offers, &receiving, &sending);
            uint32_t chunk = 0;
            host.m_Session.ForEachSendingFile(
                [](FileTransfer& t, void* c) { *static_cast<uint32_t*>(c) = t.m_ChunkSize; },
                &chunk);
            if (chunk && (m_Chunks.empty() || m_Chunks.back() != chunk)) m_Chunks.push_back(chunk);
            if (!offers && !sending && joiner.Count(kSessionEventFileReceived, int32_t(offered)))
                break;
            Step(1, play, 1); // finer than the connection's ping, which paces the chunks
        }
        m_FileId = offered;
        return m_Dir.Exists("in.bin") ? m_Dir.ReadFile("in.bin") : std::string();
    }

    testing_support::TempDir m_Dir;
    std::vector<uint32_t> m_Chunks;
    uint32_t m_FileId = 0;
};

TEST_F(SessionFileTest, FilesOfEverySizeArriveWholeUnderLoss) {
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 10;
    faults.m_DuplicatePercent = 5;
    m_Network.SetFaults(faults);
    for (size_t size : {size_t(0), size_t(1), size_t(243), size_t(244), size_t(100000)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + size) & 0xFF);
        const std::string got = Send(bytes, 200000, 0);
        EXPECT_EQ(got.size(), size);
        EXPECT_TRUE(got == bytes);
        EXPECT_EQ(m_Peers[1]->Count(kSessionEventFileReceived, int32_t(m_FileId)), 1);
        if (size) {
            EXPECT_EQ(m_Peers[0]->Count(kSessionEventFileSent, int32_t(m_FileId)), 1);
        }
    }
    EXPECT_FALSE(m_Dir.Exists("in.bin.tmp"));
}

// On a connection that carries nothing else (no turns) the chunks grow by 20 from 100 and never
// pass the largest payload.
TEST_F(SessionFileTest, ChunksGrowByTwentyAndStayWithinThePayload) {
    Send(std::string(20000, 'c'), 200000, 0);
    ASSERT_GE(m_Chunks.size(), 2u);
    EXPECT_EQ(m_Chunks[0], 120u) << "100 sent first, then 120";
    for (size_t i = 1; i < m_Chunks.size(); ++i) {
        EXPECT_LE(m_Chunks[i], 243u);
        if (m_Chunks[i] > m_Chunks[i - 1]) {
            EXPECT_TRUE(m_Chunks[i] - m_Chunks[i - 1] == 20 || m_Chunks[i] == 243) << m_Chunks[i];
        }
    }
}

TEST(FileTransferChunks, GrowWhenAllIsAcknowledgedAndHalveWhenTooMuchWaits) {
    FileTransfer t;
    t.m_MaximumChunk = 243; // message limit 256 - 13
    // Each send: the chunk size the connection's unacknowledged count gives, then the send
    // records it as the previous one.
    struct Case {
        uint32_t unacked;
        uint32_t chunk; // 0: nothing sent
    };
    const Case kCases[] = {
        {0, 120}, {0, 140}, {0, 160}, {0, 180}, {0, 200}, {0, 220}, {0, 240}, {0, 243},
        {0, 243}, {3, 243}, {6, 0},   {6, 0},   {2, 121}, {0, 141}, {9, 0},   {1, 70},
    };
    for (const Case& c : kCases) {
        const uint32_t chunk = t.NextChunkSize(c.unacked);
        EXPECT_EQ(chunk, c.chunk) << c.unacked;
        if (chunk) t.m_PreviousChunkSize = t.m_ChunkSize;
    }
    // Halving stops at the minimum of 10.
    FileTransfer small;
    small.m_ChunkSize = small.m_PreviousChunkSize = 15;
    EXPECT_EQ(small.NextChunkSize(6), 0u);
    EXPECT_EQ(small.m_ChunkSize, 10u);
}

TEST_F(SessionFileTest, CancellingADownloadDeletesThePartialFileOnly) {
    m_Dir.WriteFile("in.bin", "the old level");
    Peer& host = *m_Peers[0];
    Peer& joiner = *m_Peers[1];
    m_Dir.WriteFile("out.bin", std::string(50000, 'x'));
    ASSERT_EQ(host.m_Session.OfferFile(1, m_Dir.Engine("out.bin").c_str(), 0), 1);
    uint32_t offered = 0xFFFFFFFF;
    for (int i = 0; i < 200 && offered == 0xFFFFFFFF; ++i) {
        Step(1);
        joiner.m_Session.ForEachOffer(TakeOffer, &offered);
    }
    ASSERT_EQ(joiner.m_Session.AcceptFile(offered, m_Dir.Engine("in.bin").c_str()), 1);
    Step(30);
    uint32_t receiving = 0;
    joiner.m_Session.GetFileCounts(nullptr, &receiving, nullptr);
    ASSERT_EQ(receiving, 1u) << "still coming";
    joiner.m_Session.CancelFile(offered, 3);
    Step(50);
    EXPECT_EQ(m_Dir.ReadFile("in.bin"), "the old level") << "the download never replaced it";
    EXPECT_EQ(m_Dir.ReadFile("out.bin"), std::string(50000, 'x'));
    EXPECT_EQ(host.Count(kSessionEventFileCancelled, int32_t(offered)), 1);
    EXPECT_EQ(joiner.Count(kSessionEventFileCancelled, int32_t(offered)), 1);
    uint32_t sending = 0;
    host.m_Session.GetFileCounts(nullptr, nullptr, &sending);
    EXPECT_EQ(sending, 0u);
}

} // namespace sessionjoin_test
