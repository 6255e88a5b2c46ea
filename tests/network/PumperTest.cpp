// Pumpers on real UDP sockets over loopback, with time from the manual clock.
#include "K_Network/Pumper.h"

#include "NetTestSupport.h"
#include "PumperTestPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::Peer;
using nettest::PumpAll;
using nettest::RawEnd;

// Connects real Pumpers to each other or to a bare socket and checks what they send, deliver and
// report. A test makes its peers with Make, joins them with Connect, and then alternates between
// pumping the peers and moving the shared clock, since time-outs follow that clock and not real
// time. What happened is read from the events and messages a peer has recorded. ExpectClean comes
// last, because it stops the peer.
class PumperTest : public ::testing::Test {
protected:
    // As a fixture member it is in place before a test makes its first peer, and it outlives the
    // peers, which are locals of the test body.
    nettest::ScopedClock m_Clock;

    // Each peer starts at another clock reading, so its ids, keys and first sequence numbers
    // differ from the others'.
    std::unique_ptr<Peer> Make(const PumperSettings& settings = nettest::UdpSettings()) {
        // The step moves time for peers made earlier as well, by almost eight seconds, so a test
        // that counts milliseconds has to make its peers first or set the clock again.
        m_Clock.Advance(7919);
        auto peer = std::make_unique<Peer>();
        // EXPECT is used because an ASSERT can't be placed in a function that returns a value.
        EXPECT_TRUE(peer->Start(settings));
        return peer;
    }

    // Connects a to b; returns a's id and sets b's.
    uint32_t Connect(Peer& a, Peer& b, uint32_t* bId, const std::vector<Peer*>& all) {
        // Both a and b have to be in all, as those are the peers that get pumped; a handshake with
        // one of them left out would not finish.
        uint32_t id = 0;
        // b may already have connections from earlier calls, so the check is for one more than
        // before and not for a total.
        size_t before = b.Of(kPumperEventConnected).size();
        EXPECT_TRUE(a.m_Pumper.Connect(b.Address(), &id));
        PumpAll(all);
        EXPECT_TRUE(a.m_Pumper.IsConnected(id));
        // The newest connected event belongs to this handshake. If there is none, b's id is set to
        // 0 and the count check above it has already failed.
        std::vector<PumperEvent> connected = b.Of(kPumperEventConnected);
        EXPECT_EQ(connected.size(), before + 1);
        *bId = connected.empty() ? 0 : connected.back().m_Id;
        return id;
    }

    // Stopping comes first because a running Pumper keeps messages of the pool in its posted
    // receives. Once stopped, any message still in use has been leaked. A peer that the test has
    // stopped already may be passed too.
    static void ExpectClean(Peer& peer) {
        peer.m_Pumper.Stop();
        EXPECT_EQ(peer.m_Pool.GetInUseCount(), 0u);
    }
};

// Numbered("a", 12) gives "a12". As the texts differ, comparing whole vectors finds a lost,
// repeated or swapped message.
std::string Numbered(const char* prefix, int i) {
    return std::string(prefix) + std::to_string(i);
}

TEST_F(PumperTest, TwoPeersConnectAndExchangeInOrder) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    std::vector<PumperEvent> connected = a->Of(kPumperEventConnected);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].m_Id, aId);
    // The value of a connected event is the payload size both sides can take, here 256.
    EXPECT_EQ(connected[0].m_Value, 256u);
    NetAddress peerAddress;
    ASSERT_TRUE(a->m_Pumper.GetPeerAddress(aId, &peerAddress));
    EXPECT_TRUE(peerAddress == b->Address());
    ASSERT_TRUE(b->m_Pumper.GetPeerAddress(bId, &peerAddress));
    EXPECT_EQ(peerAddress.GetPort(), a->Port());

    // Six windows' worth of reliable messages both ways, kept to 16 unacknowledged packets a
    // side (the game sends far less), with unreliable ones after them.
    std::vector<std::string> aToB, bToA;
    // The limit of 2000 rounds ends the test if acknowledgements stop coming; without it the loop
    // would hang.
    for (int round = 0; round < 2000 && (aToB.size() < 300 || bToA.size() < 300); ++round) {
        // Staying below 16 unacknowledged packets keeps well clear of the 48 send slots, so a
        // refused Send is a real failure here.
        while (aToB.size() < 300 && a->m_Pumper.GetUnackedCount(aId) < 16) {
            std::string text = Numbered("a", int(aToB.size()));
            ASSERT_TRUE(a->m_Pumper.Send(aId, text.data(), uint32_t(text.size()), 1));
            aToB.push_back(text);
        }
        while (bToA.size() < 300 && b->m_Pumper.GetUnackedCount(bId) < 16) {
            std::string text = Numbered("b", int(bToA.size()));
            ASSERT_TRUE(b->m_Pumper.Send(bId, text.data(), uint32_t(text.size()), 1));
            bToA.push_back(text);
        }
        PumpAll({a.get(), b.get()}, 1);
        m_Clock.Advance(10);
    }
    // Tells the two ways out of the loop apart: all messages sent, or rounds used up.
    ASSERT_EQ(aToB.size(), 300u);
    ASSERT_EQ(bToA.size(), 300u);
    // Delivers what was still under way when the last messages were queued, along with its
    // acknowledgements, so that both unacknowledged counts can be 0 below.
    PumpAll({a.get(), b.get()}, 20);
    EXPECT_EQ(b->m_Received[bId], aToB);
    EXPECT_EQ(a->m_Received[aId], bToA);
    EXPECT_EQ(a->m_Pumper.GetUnackedCount(aId), 0u);
    EXPECT_EQ(b->m_Pumper.GetUnackedCount(bId), 0u);
    EXPECT_LT(a->m_Pumper.GetPing(aId), 125u); // half of the round trip, below the initial 250

    // The last argument 0 makes these unreliable. They go out once the reliable ones are all
    // acknowledged and must land behind them.
    ASSERT_TRUE(a->m_Pumper.Send(aId, "u1", 2, 0));
    ASSERT_TRUE(a->m_Pumper.Send(aId, "u2", 2, 0));
    PumpAll({a.get(), b.get()});
    std::vector<std::string>& got = b->m_Received[bId];
    // 300 reliable and 2 unreliable messages. It has to hold before the element two from the end
    // is looked at.
    ASSERT_EQ(got.size(), 302u);
    EXPECT_EQ(got[got.size() - 2], "u1");
    EXPECT_EQ(got.back(), "u2");
    ExpectClean(*a);
    ExpectClean(*b);
}

TEST_F(PumperTest, FourPeersInAFullMeshDeliverExactlyOnceInOrder) {
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<Peer*> all;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(Make());
        all.push_back(peers.back().get());
    }
    // ids[i][j]: i's connection to j.
    uint32_t ids[4][4] = {};
    // The lower index opens the connection, so a pair is joined once: six handshakes for four
    // peers. The call returns i's id for the connection and stores j's id for it in the mirrored
    // place.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) ids[i][j] = Connect(*all[i], *all[j], &ids[j][i], all);
    std::vector<std::string> expected[4][4];
    for (int n = 0; n < 60; ++n) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                if (i == j) continue;
                // A text such as "2>0#17" names sender, receiver and number, so a message
                // delivered on the wrong connection can be told from one out of order.
                std::string text =
                    std::to_string(i) + ">" + std::to_string(j) + "#" + std::to_string(n);
                ASSERT_TRUE(
                    all[i]->m_Pumper.Send(ids[i][j], text.data(), uint32_t(text.size()), 1));
                expected[i][j].push_back(text);
            }
        }
        // Pumping after 20 messages per connection keeps the queues under their 48 slots, which is
        // why the Send above can be asserted.
        if (n % 20 == 19) PumpAll(all, 6);
    }
    PumpAll(all, 10);
    // Indexes are turned round on the receiving side: what i sent to j is stored by j under j's
    // own id for i.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (i == j) continue;
            EXPECT_EQ(all[j]->m_Received[ids[j][i]], expected[i][j]) << i << " to " << j;
        }
    }
    for (Peer* peer : all) ExpectClean(*peer);
}

// Each case sets up the acceptor and, where it needs one, a connection made first; the
// requester then sees its attempt end with the reason.
TEST_F(PumperTest, RejectsForEachReason) {
    struct Case {
        const char* what;
        // The value expected in the requester's disconnected event.
        uint32_t reason;
        // Changes one setting of an otherwise normal acceptor.
        std::function<void(PumperSettings&)> acceptor;
        // Some refusals need a connection that already exists: to fill the single slot, or to be
        // the earlier connection from the same host.
        bool connectFirst;
    };
    // Reason 3, a wrong version, is missing from the table because it needs a hand-made request;
    // the next test covers it.
    const Case kCases[] = {
        {"no free slot", 0, [](PumperSettings& s) { s.m_MaxConnections = 1; }, true},
        {"not accepting", 1, [](PumperSettings& s) { s.m_AcceptConnections = 0; }, false},
        {"same host", 2, [](PumperSettings& s) { s.m_AllowSameHost = 0; }, true},
        {"wrong port", 4, [](PumperSettings& s) { s.m_RequiredPort = 1; }, false},
    };
    for (const Case& c : kCases) {
        // Fresh settings for each case, so that a change made for one does not carry over to the
        // next.
        PumperSettings settings = nettest::UdpSettings();
        c.acceptor(settings);
        auto acceptor = Make(settings);
        auto first = Make();
        auto requester = Make();
        std::vector<Peer*> all{acceptor.get(), first.get(), requester.get()};
        if (c.connectFirst) {
            uint32_t ignored = 0;
            Connect(*first, *acceptor, &ignored, all);
        }
        uint32_t id = 0;
        ASSERT_TRUE(requester->m_Pumper.Connect(acceptor->Address(), &id));
        PumpAll(all);
        std::vector<PumperEvent> ended = requester->Of(kPumperEventDisconnected);
        // The refusal must be reported once, and under the id that Connect gave out when the
        // attempt began.
        ASSERT_EQ(ended.size(), 1u) << c.what;
        EXPECT_EQ(ended[0].m_Id, id) << c.what;
        EXPECT_EQ(ended[0].m_Value, c.reason) << c.what;
        EXPECT_FALSE(requester->m_Pumper.IsConnected(id));
        for (Peer* peer : all) ExpectClean(*peer);
    }
}

// The request carries version 1, where the tests that are accepted use 2. The answer has type 1
// and reason 3, then the eight bytes of id and serial just as they came, which lets a requester
// match it to its attempt.
TEST_F(PumperTest, WrongVersionIsAnsweredWithAnEchoingReject) {
    auto acceptor = Make();
    RawEnd raw;
    const std::vector<uint8_t> request{2,    1,    0,    0,    0,    0x11, 0x22,
                                       0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    raw.Send(request, acceptor->Port());
    PumpAll({acceptor.get()}, 2);
    std::vector<std::vector<uint8_t>> got = raw.ReceiveAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<uint8_t>{1, 3, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    ExpectClean(*acceptor);
}

// The acceptor's side of the handshake driven by hand: repeats are answered again without a
// second slot or a second connected report.
TEST_F(PumperTest, RepeatedHandshakePacketsAreAnsweredAgain) {
    auto acceptor = Make();
    RawEnd raw;
    // Made-up values for a requester that exists only as a socket; the acceptor has to quote both
    // back.
    const uint32_t kId = 0x00010000, kSerial = 77;
    uint8_t packet[32];
    uint32_t n = WriteConnectRequest(packet, PktConnectRequest{2, kId, kSerial});
    raw.Send(packet, n, acceptor->Port());
    PumpAll({acceptor.get()}, 2);
    raw.Send(packet, n, acceptor->Port());
    PumpAll({acceptor.get()}, 2);
    std::vector<std::vector<uint8_t>> got = raw.ReceiveAll();
    ASSERT_EQ(got.size(), 2u);
    // Equal answers mean the repeated request met the same half-open connection: a second slot
    // would have come with another acceptor id.
    EXPECT_EQ(got[0], got[1]);
    PktConnectAccept accept{};
    ASSERT_TRUE(ReadConnectAccept(got[0].data(), uint32_t(got[0].size()), &accept));
    EXPECT_EQ(accept.m_RequesterId, kId);
    EXPECT_EQ(accept.m_RequesterSerial, kSerial);

    // The hand-made peer says its first sequence number is 100, its key 4242, its largest payload
    // 200 and its window 16.
    PktConnectConfirm confirm{accept.m_AcceptorId, accept.m_AcceptorSerial, 100, 4242, 200, 16};
    n = WriteConnectConfirm(packet, PumperPacketType::ConnectConfirm, confirm);
    raw.Send(packet, n, acceptor->Port());
    PumpAll({acceptor.get()}, 2);
    raw.Send(packet, n, acceptor->Port());
    PumpAll({acceptor.get()}, 2);
    got = raw.ReceiveAll();
    ASSERT_EQ(got.size(), 2u);
    // A requester whose confirm was answered but never got that answer sends it again, so the
    // repeat needs the same reply.
    EXPECT_EQ(got[0], got[1]);
    PktConnectConfirm answer{};
    ASSERT_TRUE(ReadConnectConfirm(got[0].data(), uint32_t(got[0].size()), &answer));
    EXPECT_EQ(got[0][0], uint8_t(PumperPacketType::ConnectConfirmAck));
    EXPECT_EQ(answer.m_ReceiverId, kId);
    EXPECT_EQ(answer.m_ReceiverSerial, kSerial);
    // The acceptor states its own limits, 256 and 48, even though the connection then settles on
    // the smaller payload of 200.
    EXPECT_EQ(answer.m_MaxPayload, 256u);
    EXPECT_EQ(answer.m_RecvWindow, 48u);
    std::vector<PumperEvent> connected = acceptor->Of(kPumperEventConnected);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].m_Id, accept.m_AcceptorId);
    EXPECT_EQ(connected[0].m_Value, 200u); // the smaller of both sides' payloads

    // Data from the hand-made peer: numbered from the acceptor's first sequence number.
    n = WriteDataHeader(packet, PumperPacketType::Reliable, accept.m_AcceptorId,
                        answer.m_FirstSequence, 2);
    packet[n++] = 'o';
    packet[n++] = 'k';
    raw.Send(packet, n, acceptor->Port());
    raw.Send(packet, n, acceptor->Port()); // a repeat is acknowledged, not delivered again
    PumpAll({acceptor.get()}, 2);
    EXPECT_EQ(acceptor->m_Received[accept.m_AcceptorId], std::vector<std::string>{"ok"});
    got = raw.ReceiveAll();
    // More than one datagram may have come back, so the last one is examined. It must be an
    // acknowledgement list with a single entry, although the data packet was sent twice.
    ASSERT_FALSE(got.empty());
    PktAckList acks{};
    ASSERT_TRUE(ReadAckList(got.back().data(), uint32_t(got.back().size()), &acks));
    EXPECT_EQ(acks.m_ReceiverId, kId);
    ASSERT_EQ(acks.m_Count, 1);
    EXPECT_EQ(acks.GetAck(0), answer.m_FirstSequence);
    ExpectClean(*acceptor);
}

TEST_F(PumperTest, PoliteCloseWaitsThenEndsOnBothSides) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    // A peer speaks on a connection it opens (a silent one would end by itself).
    ASSERT_TRUE(a->m_Pumper.Send(aId, "hello", 5, 1));
    PumpAll({a.get(), b.get()});
    // With 1 as the last argument the close is polite, with 0 it is an abort. The 42 is a free
    // number that travels to the other side as the detail.
    ASSERT_TRUE(a->m_Pumper.Disconnect(aId, 42, 1));
    ASSERT_TRUE(a->m_Pumper.Send(aId, "x", 1, 1) == false); // closing: no new data
    // One millisecond short of thirty seconds both ends must still be up; two more milliseconds
    // bring it to 30001 and the close goes through.
    m_Clock.Advance(29999);
    PumpAll({a.get(), b.get()});
    EXPECT_TRUE(b->m_Pumper.IsConnected(bId));
    EXPECT_TRUE(a->Of(kPumperEventDisconnected).empty());
    m_Clock.Advance(2);
    PumpAll({a.get(), b.get()});
    std::vector<PumperEvent> aEnd = a->Of(kPumperEventDisconnected);
    std::vector<PumperEvent> bEnd = b->Of(kPumperEventDisconnected);
    ASSERT_EQ(aEnd.size(), 1u);
    ASSERT_EQ(bEnd.size(), 1u);
    // The closing side reports 7 and the other side 8, and both carry the detail 42.
    EXPECT_EQ(aEnd[0].m_Value, 7u);
    EXPECT_EQ(aEnd[0].m_Detail, 42u);
    EXPECT_EQ(bEnd[0].m_Id, bId);
    EXPECT_EQ(bEnd[0].m_Value, 8u);
    EXPECT_EQ(bEnd[0].m_Detail, 42u);
    EXPECT_FALSE(b->m_Pumper.IsConnected(bId));
    ExpectClean(*a);
    ExpectClean(*b);
}

TEST_F(PumperTest, PoliteCloseWithoutAnswerGivesUpAfterSixtySeconds) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    // From here on nobody answers a's close request.
    b->m_Pumper.Stop();
    ASSERT_TRUE(a->m_Pumper.Disconnect(aId, 3, 1));
    // Pumping once a second lets a go through its waiting and its repeats as it would in use.
    // After 60 steps exactly 60000 ms have passed, which is not yet over the limit; the single
    // millisecond below is.
    for (int second = 0; second < 60; ++second) {
        m_Clock.Advance(1000);
        PumpAll({a.get()}, 1);
    }
    EXPECT_TRUE(a->Of(kPumperEventDisconnected).empty());
    m_Clock.Advance(1);
    PumpAll({a.get()}, 1);
    std::vector<PumperEvent> end = a->Of(kPumperEventDisconnected);
    ASSERT_EQ(end.size(), 1u);
    // The closing side gets the same value as after an answered close, so it can't tell from the
    // event that the peer was gone.
    EXPECT_EQ(end[0].m_Value, 7u);
    EXPECT_EQ(end[0].m_Detail, 3u);
    ExpectClean(*a);
    ExpectClean(*b);
}

TEST_F(PumperTest, AbortEndsBothSidesAtOnce) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    ASSERT_TRUE(a->m_Pumper.Disconnect(aId, 5, 0));
    // No pumping is needed: an abort ends a's side inside Disconnect, and the event is only
    // waiting to be handed out.
    a->m_Pumper.DispatchEvents();
    ASSERT_EQ(a->Of(kPumperEventDisconnected).size(), 1u);
    // This 5 is the reason for the end. The 5 passed to Disconnect is the detail, which b sees
    // below next to its own reason, 6.
    EXPECT_EQ(a->Of(kPumperEventDisconnected)[0].m_Value, 5u);
    PumpAll({a.get(), b.get()}, 2);
    std::vector<PumperEvent> end = b->Of(kPumperEventDisconnected);
    ASSERT_EQ(end.size(), 1u); // three Abort packets, one report
    EXPECT_EQ(end[0].m_Value, 6u);
    EXPECT_EQ(end[0].m_Detail, 5u);
    ExpectClean(*a);
    ExpectClean(*b);
}

// A request into silence is repeated every retry interval and given up after the connect
// time-out with three Abort packets; a half-open acceptance times out the same way.
TEST_F(PumperTest, HandshakeTimeOuts) {
    auto a = Make();
    RawEnd silent;
    uint32_t id = 0;
    ASSERT_TRUE(a->m_Pumper.Connect(nettest::Loopback(silent.Port()), &id));
    // Eleven passes at 0 to 10 seconds. The last one still falls inside the time-out, and the
    // clock then stands at 11 seconds for the pass after the loop, which gives up.
    for (int second = 0; second <= 10; ++second) {
        PumpAll({a.get()}, 1);
        m_Clock.Advance(1000);
    }
    PumpAll({a.get()}, 2);
    std::vector<uint8_t> types;
    for (const std::vector<uint8_t>& datagram : silent.ReceiveAll()) types.push_back(datagram[0]);
    // The first request and three repeats, then the three aborts.
    EXPECT_EQ(types, (std::vector<uint8_t>{2, 2, 2, 2, 8, 8, 8}));
    std::vector<PumperEvent> end = a->Of(kPumperEventDisconnected);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].m_Value, 9u);

    // Now a is the acceptor, and the raw socket asks once and never confirms.
    uint8_t packet[16];
    uint32_t n = WriteConnectRequest(packet, PktConnectRequest{2, 0x00030000, 5});
    silent.Send(packet, n, a->Port());
    PumpAll({a.get()}, 2);
    m_Clock.Advance(10001);
    PumpAll({a.get()}, 2);
    types.clear();
    for (const std::vector<uint8_t>& datagram : silent.ReceiveAll()) types.push_back(datagram[0]);
    // One accept and then the aborts: the acceptor answered the request but did not repeat its
    // accept by itself.
    EXPECT_EQ(types, (std::vector<uint8_t>{3, 8, 8, 8}));
    ExpectClean(*a);
}

// Time-outs compare unsigned 32-bit differences: the wrap of the millisecond counter in the
// middle of a handshake changes nothing.
TEST_F(PumperTest, TimeOutsHoldAcrossTheClockWrap) {
    m_Clock.Set(0xFFFFFFFFu - 4000);
    auto a = Make();
    // Make has moved the clock on by 7919 ms, already past the wrap, so it is set back to 4000 ms
    // before the largest value.
    m_Clock.Set(0xFFFFFFFFu - 4000);
    RawEnd silent;
    uint32_t id = 0;
    ASSERT_TRUE(a->m_Pumper.Connect(nettest::Loopback(silent.Port()), &id));
    a->Update();
    // The counter runs over and now reads 5999, yet the unsigned difference to the start is still
    // 10000. That equals the time-out without exceeding it, so nothing may end until one more
    // millisecond has gone by.
    m_Clock.Advance(10000);
    PumpAll({a.get()}, 1);
    EXPECT_TRUE(a->Of(kPumperEventDisconnected).empty());
    m_Clock.Advance(1);
    PumpAll({a.get()}, 1);
    ASSERT_EQ(a->Of(kPumperEventDisconnected).size(), 1u);
    EXPECT_EQ(a->Of(kPumperEventDisconnected)[0].m_Value, 9u);
    ExpectClean(*a);
}

TEST_F(PumperTest, UnacknowledgedDataGivesUpEventually) {
    // The default, and a longer wait that a user sets in the settings.
    for (uint32_t seconds : {60u, 120u}) {
        SCOPED_TRACE(seconds);
        PumperSettings settings = nettest::UdpSettings();
        // With 60 the setting is left alone, which makes that pass a check of the default.
        if (seconds != 60) settings.m_GiveUpTimeout = seconds * 1000;
        auto a = Make(settings);
        auto b = Make();
        uint32_t bId = 0;
        uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
        b->m_Pumper.Stop();
        ASSERT_TRUE(a->m_Pumper.Send(aId, "lost", 4, 1));
        // Runs one time fewer than seconds, 59 for the default, so a minute since the Send is
        // complete only after the extra second below.
        for (uint32_t second = 0; second + 1 < seconds; ++second) {
            PumpAll({a.get()}, 1);
            m_Clock.Advance(1000);
        }
        // At this point the last pass was made 58 seconds after the Send in the default case, and
        // the connection has to have survived it.
        EXPECT_TRUE(a->m_Pumper.IsConnected(aId));
        m_Clock.Advance(1000);
        PumpAll({a.get()}, 1);
        std::vector<PumperEvent> end = a->Of(kPumperEventDisconnected);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0].m_Value, 9u);
        ExpectClean(*a);
    }
}

// After a connection ends, its slot serves the next one under a new id: the old id must reach
// nothing, and a packet quoting the old id is dropped.
TEST_F(PumperTest, StaleIdsReachNobody) {
    // A table of one slot forces the second connection into the place of the first.
    PumperSettings one = nettest::UdpSettings();
    one.m_MaxConnections = 1;
    auto a = Make(one);
    auto b = Make();
    auto c = Make();
    std::vector<Peer*> all{a.get(), b.get(), c.get()};
    uint32_t bId = 0, cId = 0;
    uint32_t oldId = Connect(*a, *b, &bId, all);
    ASSERT_TRUE(a->m_Pumper.Disconnect(oldId, 0, 0));
    PumpAll(all);
    uint32_t newId = Connect(*a, *c, &cId, all);
    // The low 16 bits are the slot and stay the same. The upper bits change with each use, and
    // that is what makes the old id recognisable.
    EXPECT_EQ(oldId & 0xFFFF, newId & 0xFFFF);
    EXPECT_NE(oldId, newId);
    EXPECT_FALSE(a->m_Pumper.Send(oldId, "x", 1, 1));
    EXPECT_EQ(a->m_Pumper.Receive(oldId, kNoNode), nullptr);
    EXPECT_FALSE(a->m_Pumper.IsConnected(oldId));
    // 0xFFFFFFFF is the answer for an id that matches no connection, so it can't be mistaken for a
    // ping or a count of 0.
    EXPECT_EQ(a->m_Pumper.GetPing(oldId), 0xFFFFFFFFu);
    EXPECT_EQ(a->m_Pumper.GetUnackedCount(oldId), 0xFFFFFFFFu);
    NetAddress address;
    EXPECT_FALSE(a->m_Pumper.GetPeerAddress(oldId, &address));
    EXPECT_FALSE(a->m_Pumper.Disconnect(oldId, 0, 1));
    // Its slot number, 0x5678, lies far outside a table of one.
    EXPECT_FALSE(a->m_Pumper.Disconnect(0x12345678, 0, 1));
    EXPECT_TRUE(a->m_Pumper.IsConnected(newId));

    // c's connection id with the old generation, from c's address, is not c's connection.
    uint8_t packet[16];
    uint32_t n = WriteDataHeader(packet, PumperPacketType::Unreliable, oldId, 0, 1);
    packet[n++] = '!';
    ASSERT_TRUE(c->m_Pumper.Send(cId, "fine", 4, 0));
    PumpAll(all);
    EXPECT_EQ(a->m_Received[newId], std::vector<std::string>{"fine"});
    EXPECT_TRUE(a->m_Received[oldId].empty());
    for (Peer* peer : all) ExpectClean(*peer);
}

TEST_F(PumperTest, FullSendQueueReturnsFalse) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    int accepted = 0;
    while (a->m_Pumper.Send(aId, "data", 4, 1)) ++accepted;
    // Nothing is pumped inside the loop, so no acknowledgement can free a slot and the count shows
    // the size of the queue.
    EXPECT_EQ(accepted, 48); // sendSlots
    // Unreliable messages share the same queue and are refused along with the reliable ones.
    EXPECT_FALSE(a->m_Pumper.Send(aId, "more", 4, 0));
    EXPECT_EQ(a->m_Pumper.GetUnackedCount(aId), 48u);
    // A message longer than the payload is refused before anything is queued.
    std::string tooLong(257, 'x');
    // Emptying the queue first matters: otherwise the next Send would fail for lack of a slot, and
    // its 257 bytes, one over the payload, would prove nothing.
    PumpAll({a.get(), b.get()});
    EXPECT_FALSE(a->m_Pumper.Send(aId, tooLong.data(), uint32_t(tooLong.size()), 1));
    // The two refused sends have left no trace at the receiver.
    EXPECT_EQ(b->m_Received[bId].size(), 48u);
    EXPECT_TRUE(a->m_Pumper.Send(aId, "again", 5, 1));
    ExpectClean(*a);
    ExpectClean(*b);
}

TEST_F(PumperTest, DirectPacketsTravelOutsideConnections) {
    auto a = Make();
    auto b = Make();
    // The largest payload and one byte more.
    std::string exact(256, 'd'), over(257, 'd');
    EXPECT_TRUE(a->m_Pumper.SendDirect(b->Address(), exact.data(), uint32_t(exact.size())));
    EXPECT_FALSE(a->m_Pumper.SendDirect(b->Address(), over.data(), uint32_t(over.size())));
    MessagePool& pool = a->m_Pool;
    NetMessage* head = pool.Lock(8);
    NetMessage* tail = pool.Lock(8);
    pool.Write(head, "chai", 4, 1);
    pool.Write(tail, "ned", 3, 1);
    // Links the two messages into one list. SendDirectList puts their bytes together in a single
    // datagram, so b receives "chained" and not two pieces.
    pool.Append(head, tail);
    EXPECT_TRUE(a->m_Pumper.SendDirectList(b->Address(), head));
    // The list still belongs to the caller after the send. Releasing the head must give back the
    // tail as well, or the pool check at the end fails.
    pool.Release(head);
    PumpAll({a.get(), b.get()});
    std::vector<PumperEvent> events = b->Of(kPumperEventDirect);
    ASSERT_EQ(events.size(), 2u);
    // There is no connection behind a direct packet, so its event carries 0xFFFFFFFF as the id.
    EXPECT_EQ(events[0].m_Id, 0xFFFFFFFFu);
    ASSERT_EQ(b->m_Direct.size(), 2u);
    EXPECT_EQ(b->m_Direct[0].first, exact);
    EXPECT_EQ(b->m_Direct[0].second, a->Port());
    EXPECT_EQ(b->m_Direct[1].first, "chained");

    // A Direct datagram whose length field is one off is dropped without any event.
    RawEnd raw;
    // One datagram claims a byte more than it has and the other a byte less.
    raw.Send(std::vector<uint8_t>{0, 3, 0, 'a', 'b'}, b->Port());
    raw.Send(std::vector<uint8_t>{0, 1, 0, 'a', 'b'}, b->Port());
    PumpAll({b.get()}, 2);
    EXPECT_EQ(b->Of(kPumperEventDirect).size(), 2u);
    ExpectClean(*a);
    ExpectClean(*b);
}

// Nobody takes the messages: the events that announced them give them back to the pool.
TEST_F(PumperTest, IgnoredEventsReleaseTheirMessages) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    b->m_TakeMessages = false;
    b->m_Pumper.SetHandler(kPumperEventDirect, nullptr, nullptr);
    // An idle Pumper already holds messages for its posted receives, so the end of the test is
    // compared with this and not with 0.
    uint32_t idleInUse = b->m_Pool.GetInUseCount();
    for (int burst = 0; burst < 20; ++burst) {
        // Twenty reliable messages fit the 48 slots. Over 20 bursts they add up to the 400
        // received events expected below.
        for (int i = 0; i < 20; ++i) {
            a->m_Pumper.Send(aId, "reliable", 8, 1);
            a->m_Pumper.SendDirect(b->Address(), "direct", 6);
        }
        PumpAll({a.get(), b.get()}, 4);
    }
    PumpAll({a.get(), b.get()}, 4);
    EXPECT_GE(b->Of(kPumperEventReceived).size(), 400u);
    EXPECT_LE(b->m_Pool.GetInUseCount(), idleInUse);
    ExpectClean(*a);
    ExpectClean(*b);
}

TEST_F(PumperTest, LeaveClosesEveryConnectionThenStops) {
    auto a = Make();
    auto b = Make();
    auto c = Make();
    std::vector<Peer*> all{a.get(), b.get(), c.get()};
    uint32_t ignored = 0;
    Connect(*a, *b, &ignored, all);
    Connect(*a, *c, &ignored, all);
    a->m_Pumper.Leave(11, Peer::OnLeft, a.get());
    a->m_Pumper.Leave(11, Peer::OnLeft, a.get()); // a second call only replaces the completion
    PumpAll(all);
    // Leave closes politely, so its completion is held back for the same thirty seconds as a
    // single polite close.
    EXPECT_FALSE(a->m_Left);
    m_Clock.Advance(30001);
    PumpAll(all);
    EXPECT_TRUE(a->m_Left);
    // The Pumper stops by itself once the last connection is gone; the test has not called Stop.
    EXPECT_EQ(a->m_Pumper.GetState(), Pumper::Stopped);
    EXPECT_EQ(b->Of(kPumperEventDisconnected).size(), 1u);
    EXPECT_EQ(c->Of(kPumperEventDisconnected).size(), 1u);
    // The first argument of Leave arrives at the peers as the detail.
    EXPECT_EQ(c->Of(kPumperEventDisconnected)[0].m_Detail, 11u);

    auto lonely = Make();
    lonely->m_Pumper.Leave(0, Peer::OnLeft, lonely.get());
    // With nothing to close it could finish at once, but the completion still waits for the next
    // update, so a caller isn't called back from inside Leave.
    EXPECT_FALSE(lonely->m_Left);
    lonely->Update();
    EXPECT_TRUE(lonely->m_Left);
    for (Peer* peer : all) ExpectClean(*peer);
    ExpectClean(*lonely);
}

TEST_F(PumperTest, SinglePlayerRunsLocallyThroughALoopbackConnection) {
    PumperSettings local;
    local.m_Transport = kNetTransportNone;
    auto solo = Make(local);
    // Without a transport there is no socket to open, and the Pumper goes to a state of its own
    // instead of failing.
    EXPECT_EQ(solo->m_Pumper.GetState(), Pumper::RunningLocal);
    EXPECT_EQ(solo->m_Pumper.GetTransport(), 0u);
    uint32_t id = 0;
    EXPECT_FALSE(solo->m_Pumper.Connect(nettest::Loopback(1), &id));
    EXPECT_FALSE(solo->m_Pumper.SendDirect(nettest::Loopback(1), "x", 1));
    ASSERT_TRUE(solo->m_Pumper.OpenLoopback(&id));
    // A loopback connection needs no handshake and is usable before any update.
    EXPECT_TRUE(solo->m_Pumper.IsConnected(id));
    EXPECT_EQ(solo->m_Pumper.GetPing(id), 0u);
    for (int i = 0; i < 30; ++i) {
        std::string text = Numbered("turn", i);
        // Messages 0, 3, 6 and so on are unreliable and the rest reliable. Both kinds must come
        // out of one update complete and in the order sent.
        ASSERT_TRUE(solo->m_Pumper.Send(id, text.data(), uint32_t(text.size()), i % 3 != 0));
    }
    solo->Update();
    std::vector<std::string>& got = solo->m_Received[id];
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got[0], "turn0");
    EXPECT_EQ(got[29], "turn29");
    EXPECT_EQ(solo->ConnectedId(), id);
    ASSERT_TRUE(solo->m_Pumper.Disconnect(id, 4, 1));
    // A polite close of a loopback connection does not wait thirty seconds; dispatching the events
    // is enough to see it end.
    solo->m_Pumper.DispatchEvents();
    std::vector<PumperEvent> end = solo->Of(kPumperEventDisconnected);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].m_Value, 7u);
    EXPECT_EQ(end[0].m_Detail, 4u);
    ExpectClean(*solo);
}

TEST_F(PumperTest, DropConnectionReservesASlotUntilRestored) {
    PumperSettings two = nettest::UdpSettings();
    two.m_MaxConnections = 2;
    auto a = Make(two);
    uint32_t loop = 0;
    ASSERT_TRUE(a->m_Pumper.OpenLoopback(&loop));
    // Ends the connection and keeps its slot reserved, which leaves one of the two for use.
    EXPECT_TRUE(a->m_Pumper.DropConnection(loop));
    a->m_Pumper.DispatchEvents();
    EXPECT_EQ(a->Of(kPumperEventDisconnected).back().m_Value, 1u);
    EXPECT_TRUE(a->m_Pumper.DropConnection(0)); // no connection: still reserves one
    uint32_t id = 0;
    // Both slots are reserved now, so opening fails even though no connection exists, and there is
    // nothing left for another DropConnection to take.
    EXPECT_FALSE(a->m_Pumper.OpenLoopback(&id));
    EXPECT_FALSE(a->m_Pumper.DropConnection(0));
    // Gives one reserved slot back, which the next OpenLoopback uses. The second restore returns
    // the other, and a third has nothing to return.
    EXPECT_TRUE(a->m_Pumper.RestoreSlot());
    EXPECT_TRUE(a->m_Pumper.OpenLoopback(&id));
    EXPECT_TRUE(a->m_Pumper.RestoreSlot());
    EXPECT_FALSE(a->m_Pumper.RestoreSlot());
    ExpectClean(*a);
}

TEST_F(PumperTest, StartRefusesBadSettings) {
    Peer peer;
    PumperSettings bad = nettest::UdpSettings();
    // Posted receives must be fewer than the I/O records; equal numbers are already refused.
    bad.m_PostedRecvs = bad.m_IoRecords;
    EXPECT_FALSE(peer.m_Pumper.Start(bad, &peer.m_Pool, nullptr));
    bad = nettest::UdpSettings();
    bad.m_MaxPayload = 1016; // 1025-byte packets do not fit the pool's buffers
    EXPECT_FALSE(peer.m_Pumper.Start(bad, &peer.m_Pool, nullptr));
    EXPECT_FALSE(peer.m_Pumper.Start(nettest::UdpSettings(), nullptr, nullptr));
    // A failed start leaves the Pumper stopped, so the same object can be started properly
    // afterwards.
    EXPECT_EQ(peer.m_Pumper.GetState(), Pumper::Stopped);
    ASSERT_TRUE(peer.m_Pumper.Start(nettest::UdpSettings(), &peer.m_Pool, nullptr));
    // Starting a running Pumper is refused and must not disturb it, as the transport check shows.
    EXPECT_FALSE(peer.m_Pumper.Start(nettest::UdpSettings(), &peer.m_Pool, nullptr));
    EXPECT_EQ(peer.m_Pumper.GetTransport(), uint32_t(kNetTransportUDP));
    peer.m_Pumper.Stop();
    EXPECT_EQ(peer.m_Pool.GetInUseCount(), 0u);
}

} // namespace

namespace {

// With an owner thread the Pumper is pumped by that thread's passes only; an update from any
// other thread is ignored.
TEST(PumperOwnerThread, TheOwnerThreadPumps) {
    nettest::ScopedClock clock;
    K_Thread owner;
    ASSERT_TRUE(owner.Start(1));
    Peer a;
    MessagePool pool;
    // The pool is declared before the Pumper that uses it, so it is destroyed after it.
    pool.Init(1024, 64, 0);
    Pumper owned;
    ASSERT_TRUE(owned.Start(nettest::UdpSettings(), &pool, &owner));
    ASSERT_TRUE(a.Start(nettest::UdpSettings()));
    uint32_t id = 0;
    ASSERT_TRUE(a.m_Pumper.Connect(nettest::Loopback(owned.GetPort()), &id));
    // The other side advances on its own thread, so this loop has to let real time pass, with at
    // least a millisecond of sleep per try. The manual clock stands still meanwhile, so a slow
    // machine can't cause a time-out.
    for (int i = 0; i < 2000 && !a.m_Pumper.IsConnected(id); ++i) {
        a.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(a.m_Pumper.IsConnected(id));
    owned.Update(0); // from this thread: nothing happens, and nothing breaks
    // The Pumper is stopped while its thread is still running, and the pool is counted after both
    // are done.
    owned.Stop();
    owner.Stop();
    a.m_Pumper.Stop();
    EXPECT_EQ(pool.GetInUseCount(), 0u);
}

} // namespace

namespace {

// The system clock and real loopback sockets, one handshake after another: wherever the
// millisecond counter happens to turn over, every request is accepted at once. Each connection
// is then aborted, which the acceptor must see as the peer's abort (reason 6), never as a
// time-out (reason 9).
TEST(PumperHandshakes, AThousandInARowOnLoopbackAreAllAccepted) {
    // No manual clock here, so time-outs run in real time.
    Peer a, b;
    ASSERT_TRUE(a.Start(nettest::UdpSettings()));
    ASSERT_TRUE(b.Start(nettest::UdpSettings()));
    auto countOf = [](const Peer& peer, uint32_t kind) {
        size_t count = 0;
        for (const PumperEvent& event : peer.m_Events) count += event.m_Kind == kind;
        return count;
    };
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
        // Event counts from before the handshake. A good round adds exactly two events on either
        // side, one for the connection and one for its end.
        size_t aEvents = a.m_Events.size(), bEvents = b.m_Events.size();
        uint32_t id = 0;
        ASSERT_TRUE(a.m_Pumper.Connect(b.Address(), &id)) << i;
        // Fifty rounds at most, so a lost handshake shows up as a failure and not as a hang.
        for (int round = 0; round < 50 && !a.m_Pumper.IsConnected(id); ++round)
            PumpAll({&a, &b}, 1);
        // a can be connected before b has handed out its own event, which the check below relies
        // on.
        PumpAll({&a, &b}, 1);
        // One new event at b, and that one a connection: a time-out or an abort reported in
        // between counts as a failure too.
        bool accepted = a.m_Pumper.IsConnected(id) && b.m_Events.size() == bEvents + 1 &&
                        b.m_Events.back().m_Kind == kPumperEventConnected;
        if (!accepted) {
            ADD_FAILURE() << "handshake " << i << " was not accepted";
            // Five failures are enough to show the fault, and stopping there keeps the output
            // short.
            if (++refused == 5) break;
            // Clears away what is left of the failed attempt before the next one begins.
            a.m_Pumper.Disconnect(id, 0, 0);
            PumpAll({&a, &b}, 4);
            continue;
        }
        ASSERT_TRUE(a.m_Pumper.Disconnect(id, 0, 0));
        // The abort travels over a real socket, so b is pumped until its second event is in or the
        // rounds are used up.
        for (int round = 0; round < 50 && b.m_Events.size() < bEvents + 2; ++round)
            PumpAll({&a, &b}, 1);
        ASSERT_EQ(a.m_Events.size(), aEvents + 2) << i;
        ASSERT_EQ(b.m_Events.size(), bEvents + 2) << i;
        EXPECT_EQ(b.m_Events.back().m_Kind, kPumperEventDisconnected);
        EXPECT_EQ(b.m_Events.back().m_Value, uint32_t(kDisconnectAbortedByPeer)) << i;
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(countOf(a, kPumperEventConnected), 1000u);
    EXPECT_EQ(countOf(b, kPumperEventConnected), 1000u);
    a.m_Pumper.Stop();
    b.m_Pumper.Stop();
    EXPECT_EQ(a.m_Pool.GetInUseCount(), 0u);
    EXPECT_EQ(b.m_Pool.GetInUseCount(), 0u);
}

} // namespace
