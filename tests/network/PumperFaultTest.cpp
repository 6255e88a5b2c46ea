// Pumpers on the in-process lossy network: every datagram can be counted, held back, dropped,
// duplicated, reordered, cut or forged, and time is the manual clock's.
#include "K_Network/Pumper.h"

#include "NetTestSupport.h"
#include "PumperTestPeer.h"
#include "k_standard/K_Refusal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::Peer;
using nettest::PumpAll;
using nettest::RawEnd;

class PumperFaultTest : public ::testing::Test {
protected:
    nettest::ScopedClock m_Clock;
    nettest::ScopedLossyNetwork m_Network{20240601};

    std::unique_ptr<Peer> Make(const PumperSettings& settings = nettest::UdpSettings()) {
        m_Clock.Advance(7919);
        auto peer = std::make_unique<Peer>();
        EXPECT_TRUE(peer->Start(settings));
        return peer;
    }

    uint32_t Connect(Peer& a, Peer& b, uint32_t* bId, const std::vector<Peer*>& all) {
        uint32_t id = 0;
        EXPECT_TRUE(a.m_Pumper.Connect(b.Address(), &id));
        for (int i = 0; i < 200 && !a.m_Pumper.IsConnected(id); ++i) {
            PumpAll(all, 1);
            m_Clock.Advance(10);
        }
        PumpAll(all, 2);
        EXPECT_TRUE(a.m_Pumper.IsConnected(id));
        *bId = b.Of(kPumperEventConnected).empty() ? 0 : b.Of(kPumperEventConnected).back().m_Id;
        return id;
    }

    uint64_t Sent() { return m_Network->GetCounters().m_Sent; }

    static void ExpectClean(Peer& peer) {
        peer.m_Pumper.Stop();
        EXPECT_EQ(peer.m_Pool.GetInUseCount(), 0u);
    }
};

TEST_F(PumperFaultTest, HandshakeTakesFourPackets) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    Connect(*a, *b, &bId, {a.get(), b.get()});
    EXPECT_EQ(Sent(), 4u);
    PumpAll({a.get(), b.get()}, 5);
    EXPECT_EQ(Sent(), 4u); // nothing else goes out on an idle connection
    ExpectClean(*a);
    ExpectClean(*b);
}

// Each side's pump step reads the clock once, and the receive path reads it again when a packet
// arrives; here the tick moves on between the two at every arrival. The new connection is
// stamped a tick after the step's own reading, which must count as no time at all: the
// handshake completes in its four packets, with no time-out and no early resend. Acknowledgements
// also keep their delay, measured from the later reading of their arrival.
TEST_F(PumperFaultTest, ArrivalsStampedAfterTheStepsClockReadingAreNotOld) {
    nettest::TickOnReceive ticking(&*m_Network, &m_Clock);
    PumperSettings delayed = nettest::UdpSettings();
    delayed.m_MinAckDelay = 20;
    auto a = Make(delayed);
    auto b = Make(delayed);
    uint32_t id = 0;
    ASSERT_TRUE(a->m_Pumper.Connect(b->Address(), &id));
    PumpAll({a.get(), b.get()}, 4);
    EXPECT_TRUE(a->m_Pumper.IsConnected(id));
    ASSERT_EQ(b->Of(kPumperEventConnected).size(), 1u);
    EXPECT_TRUE(a->Of(kPumperEventDisconnected).empty());
    EXPECT_TRUE(b->Of(kPumperEventDisconnected).empty());
    EXPECT_EQ(Sent(), 4u);
    uint32_t bId = b->ConnectedId();

    ASSERT_TRUE(a->m_Pumper.Send(id, "late", 4, 1));
    a->Update();
    b->Update();
    b->Update();
    b->m_Pumper.DispatchEvents();
    EXPECT_EQ(b->m_Received[bId], std::vector<std::string>{"late"});
    EXPECT_EQ(Sent(), 5u); // the acknowledgement waits
    m_Clock.Advance(20);
    b->Update();
    EXPECT_EQ(Sent(), 6u);
    PumpAll({a.get(), b.get()}, 2);
    EXPECT_EQ(a->m_Pumper.GetUnackedCount(id), 0u);
    EXPECT_LT(a->m_Pumper.GetPing(id), 200u);
    ExpectClean(*a);
    ExpectClean(*b);
}

// With every packet lost, a reliable packet is resent after the initial round-trip estimate and
// then after doubled time-outs; once the wire works again it arrives once.
TEST_F(PumperFaultTest, ResendsFollowTheEstimator) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 100;
    m_Network->SetFaults(faults);
    ASSERT_TRUE(a->m_Pumper.Send(aId, "again", 5, 1));
    uint64_t before = Sent();
    a->Update();
    EXPECT_EQ(Sent(), before + 1);
    const struct {
        uint32_t advance;
        uint64_t sends;
    } kSteps[] = {{249, 0}, {1, 1}, {499, 0}, {1, 1}, {999, 0}, {1, 1}};
    for (const auto& step : kSteps) {
        before = Sent();
        m_Clock.Advance(step.advance);
        a->Update();
        EXPECT_EQ(Sent(), before + step.sends) << step.advance;
    }
    m_Network->SetFaults(platform::LossyTransport::Faults{});
    m_Clock.Advance(2000);
    PumpAll({a.get(), b.get()}, 3);
    m_Clock.Advance(10);
    PumpAll({a.get(), b.get()}, 3);
    EXPECT_EQ(b->m_Received[bId], std::vector<std::string>{"again"});
    EXPECT_EQ(a->m_Pumper.GetUnackedCount(aId), 0u);
    ExpectClean(*a);
    ExpectClean(*b);
}

// A steady stream both ways through a wire that loses a fifth of its datagrams and delays each
// by 20-100 ms: the round-trip estimate stays near the wire's (losses neither count as long round
// trips nor push the resend time-out to its ceiling), so a lost packet goes again soon.
TEST_F(PumperFaultTest, LossesLeaveTheRoundTripEstimateNearTheWires) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    const uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 20;
    faults.m_MinDelayMs = 20;
    faults.m_MaxDelayMs = 100;
    m_Network->SetFaults(faults);
    uint32_t highest[2] = {};
    int refused = 0; // a send refused: the connection's records are all waiting
    for (int step = 0; step < 6000; ++step) { // a minute of 10 ms steps, a message every 50 ms
        if (step % 5 == 0) {
            refused += !a->m_Pumper.Send(aId, "turn", 4, 1);
            refused += !b->m_Pumper.Send(bId, "turn", 4, 1);
        }
        PumpAll({a.get(), b.get()}, 1);
        m_Clock.Advance(10);
        if (step < 1000) continue;
        highest[0] = std::max(highest[0], a->m_Pumper.GetPing(aId));
        highest[1] = std::max(highest[1], b->m_Pumper.GetPing(bId));
    }
    EXPECT_LT(highest[0], 200u) << "half the smoothed round trip";
    EXPECT_LT(highest[1], 200u) << "half the smoothed round trip";
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(a->Of(kPumperEventDisconnected).empty());
    EXPECT_TRUE(b->Of(kPumperEventDisconnected).empty());
}

// Packets beyond the receiver's window wait at the sender: sent early they would be dropped and
// acknowledged as repeats by the receiver, and so lost.
TEST_F(PumperFaultTest, PacketsWaitForTheReceiversWindow) {
    PumperSettings narrow = nettest::UdpSettings();
    narrow.m_RecvSlots = 4;
    auto a = Make();
    auto b = Make(narrow);
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 100;
    m_Network->SetFaults(faults);
    std::vector<std::string> sent;
    for (int i = 0; i < 12; ++i) {
        sent.push_back(std::string(1, 'w') += std::to_string(i));
        ASSERT_TRUE(a->m_Pumper.Send(aId, sent.back().data(), uint32_t(sent.back().size()), 1));
    }
    uint64_t before = Sent();
    a->Update();
    EXPECT_EQ(Sent(), before + 4);
    m_Network->SetFaults(platform::LossyTransport::Faults{});
    for (int i = 0; i < 200 && b->m_Received[bId].size() < sent.size(); ++i) {
        m_Clock.Advance(50);
        PumpAll({a.get(), b.get()}, 1);
    }
    EXPECT_EQ(b->m_Received[bId], sent);
    ExpectClean(*a);
    ExpectClean(*b);
}

// Refused and failed sends: reliable packets wait for the resend pass, nothing else leaks.
TEST_F(PumperFaultTest, SocketRefusalsLoseNoReliablePacket) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    std::vector<std::string> sent;
    auto send = [&](int count) {
        for (int i = 0; i < count; ++i) {
            sent.push_back(std::string(1, 'r') += std::to_string(sent.size()));
            ASSERT_TRUE(a->m_Pumper.Send(aId, sent.back().data(), uint32_t(sent.back().size()), 1));
        }
    };
    m_Network->SetSendError(10065);
    send(5);
    ASSERT_TRUE(a->m_Pumper.Send(aId, "unreliable", 10, 0));
    a->m_Pumper.SendDirect(b->Address(), "direct", 6);
    PumpAll({a.get()}, 2);
    m_Network->SetSendError(0);

    // The socket's queue holds 16 blocked sends; the rest are refused at once.
    m_Network->SetSendsBlocked(true);
    send(30);
    PumpAll({a.get()}, 2);
    m_Network->SetSendsBlocked(false);
    for (int i = 0; i < 100 && b->m_Received[bId].size() < sent.size(); ++i) {
        m_Clock.Advance(100);
        PumpAll({a.get(), b.get()}, 1);
    }
    EXPECT_EQ(b->m_Received[bId], sent);
    PumpAll({a.get(), b.get()}, 2);
    EXPECT_EQ(a->m_Pumper.GetUnackedCount(aId), 0u);
    ExpectClean(*a);
    ExpectClean(*b);
}

// Fragments are never sent by this layer; forged ones from the peer's own address with the
// right id take nothing from the pool and deliver nothing. Nor do other forgeries.
TEST_F(PumperFaultTest, ForgedAndFragmentPacketsAreDropped) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    uint32_t idle = b->m_Pool.GetInUseCount();
    platform::Ipv4Endpoint fromA{{127, 0, 0, 1}, a->Port()};
    platform::Ipv4Endpoint stranger{{127, 0, 0, 1}, 40000};
    uint8_t packet[64];
    for (uint32_t sequence = 0; sequence < 65536; sequence += 97) {
        for (PumperPacketType type :
             {PumperPacketType::FragmentFirst, PumperPacketType::FragmentMiddle,
              PumperPacketType::FragmentLast}) {
            uint32_t n = WriteDataHeader(packet, type, bId, uint16_t(sequence), 4);
            std::memcpy(packet + n, "frag", 4);
            m_Network->Inject(fromA, b->Port(), packet, n + 4);
        }
    }
    uint32_t n = WriteDataHeader(packet, PumperPacketType::Unreliable, bId, 0, 1);
    packet[n++] = 'x';
    m_Network->Inject(stranger, b->Port(), packet, n); // wrong source
    uint32_t wrong = WriteDataHeader(packet, PumperPacketType::Unreliable, bId ^ 0x10000, 0, 1);
    packet[wrong++] = 'x';
    m_Network->Inject(fromA, b->Port(), packet, wrong); // wrong generation
    n = WriteDataHeader(packet, PumperPacketType::Unreliable, 0x0000FFFF, 0, 1);
    m_Network->Inject(fromA, b->Port(), packet, n + 1); // no such slot
    const uint8_t kUnknown[] = {15, 1, 2, 3};
    m_Network->Inject(fromA, b->Port(), kUnknown, sizeof kUnknown);
    m_Network->Inject(fromA, b->Port(), kUnknown, 0);
    for (int i = 0; i < 20; ++i) PumpAll({a.get(), b.get()}, 1);
    EXPECT_TRUE(b->m_Received[bId].empty());
    EXPECT_EQ(b->m_Pool.GetInUseCount(), idle);
    ASSERT_TRUE(a->m_Pumper.Send(aId, "real", 4, 1));
    PumpAll({a.get(), b.get()}, 3);
    EXPECT_EQ(b->m_Received[bId], std::vector<std::string>{"real"});
    ExpectClean(*a);
    ExpectClean(*b);
}

// Every datagram refused on its way in reports one line: the sender's address and port, the
// check that failed and the byte offset where it failed. The connection goes on unharmed.
TEST_F(PumperFaultTest, RefusedPacketsSayWhy) {
    auto a = Make();
    auto b = Make();
    uint32_t bId = 0;
    uint32_t aId = Connect(*a, *b, &bId, {a.get(), b.get()});
    auto id = [](uint32_t value) {
        return std::vector<uint8_t>{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                    uint8_t(value >> 24)};
    };
    auto packet = [&](std::vector<uint8_t> head, uint32_t connection, std::vector<uint8_t> tail) {
        std::vector<uint8_t> bytes = head;
        for (uint8_t byte : id(connection)) bytes.push_back(byte);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    std::vector<uint8_t> longDirect(303, 'd');
    longDirect[0] = 0;
    longDirect[1] = 44; // 300
    longDirect[2] = 1;
    const uint16_t kStranger = 40000;
    const struct {
        const char* what;
        uint16_t from; // 0: a's own port
        std::vector<uint8_t> bytes;
        const char* line; // after "127.0.0.1:<port>: "
    } kCases[] = {
        {"empty", 0, {}, "empty datagram (offset 0)"},
        {"unknown type", 0, {15, 1, 2, 3}, "unknown packet type (offset 0)"},
        {"Direct short of its length field",
         0,
         {0, 5, 0, 'a', 'b'},
         "Direct packet length differs from its length field (offset 1)"},
        {"Direct over the largest payload", 0, longDirect,
         "Direct payload longer than the largest payload (offset 1)"},
        {"Reject of 9 bytes",
         0,
         {1, 0, 1, 2, 3, 4, 5, 6, 7},
         "Reject packet is not 10 bytes long (offset 9)"},
        {"Reject reason 5", 0, packet({1, 5}, aId, id(1)), "Reject reason above 4 (offset 1)"},
        {"Reject for nobody", kStranger, packet({1, 0}, aId, id(1)),
         "Reject names no connection to its sender (offset 2)"},
        {"ConnectRequest of 14 bytes", 0, packet({2, 2, 0, 0, 0}, 7, {1, 0, 0, 0, 0}),
         "ConnectRequest packet is not 13 bytes long (offset 13)"},
        {"no room for an id",
         0,
         {3, 0, 0, 0},
         "connection packet shorter than its type and id (offset 4)"},
        {"no such slot", 0, packet({9}, 0x0000FFFF, {0, 0}),
         "connection id names no connection slot (offset 1)"},
        {"stranger on the connection", kStranger, packet({9}, bId, {1, 0, 'x'}),
         "connection id or sender does not match the connection (offset 1)"},
        {"Unreliable of 6 bytes", 0, packet({9}, bId, {1}),
         "Unreliable packet shorter than its header (offset 6)"},
        {"Reliable payload past the end", 0, packet({10}, bId, {0, 0, 10, 0, 'a', 'b'}),
         "payload length field runs past the end of the datagram (offset 7)"},
        {"AckList one byte long", 0, packet({14}, bId, {0, 0, 0}),
         "AckList packet length differs from its count (offset 5)"},
        {"Abort with another key", 0, packet({8}, bId, {0, 0, 0, 0, 5, 0}),
         "Abort quotes another key (offset 5)"},
        {"ConnectConfirm with another serial", 0,
         packet({4}, bId, {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 48, 0, 0, 0}),
         "ConnectConfirm quotes another serial (offset 5)"},
        {"DisconnectAck of 10 bytes", 0, packet({7}, bId, {0, 0, 0, 0, 0}),
         "DisconnectAck packet is not 9 bytes long (offset 9)"},
    };
    for (const auto& c : kCases) {
        uint16_t port = c.from ? c.from : a->Port();
        K_ClearLastRefusal();
        m_Network->Inject(platform::Ipv4Endpoint{{127, 0, 0, 1}, port}, b->Port(), c.bytes.data(),
                          uint32_t(c.bytes.size()));
        b->Update();
        EXPECT_EQ(K_GetLastRefusal(), "127.0.0.1:" + std::to_string(port) + ": " + c.line)
            << c.what;
    }
    // A Reject of an attempt still under way must quote the attempt's serial (never 0).
    RawEnd silent;
    uint32_t attempt = 0;
    ASSERT_TRUE(b->m_Pumper.Connect(nettest::Loopback(silent.Port()), &attempt));
    b->Update();
    uint8_t reject[kRejectSize];
    uint32_t n = WriteReject(reject, PktReject{0, attempt, 0});
    K_ClearLastRefusal();
    m_Network->Inject(platform::Ipv4Endpoint{{127, 0, 0, 1}, silent.Port()}, b->Port(), reject, n);
    b->Update();
    EXPECT_EQ(K_GetLastRefusal(), "127.0.0.1:" + std::to_string(silent.Port()) +
                                      ": Reject quotes another serial (offset 6)");

    ASSERT_TRUE(a->m_Pumper.Send(aId, "still here", 10, 1));
    PumpAll({a.get(), b.get()}, 3);
    EXPECT_EQ(b->m_Received[bId], std::vector<std::string>{"still here"});
    EXPECT_TRUE(b->Of(kPumperEventDisconnected).empty());
    ExpectClean(*a);
    ExpectClean(*b);
}

// Requests that never confirm may hold at most half the slots, and time out. Their addresses
// may be forged, so the oldest gives way to a newer request: a peer that confirms gets in during
// a flood of them.
TEST_F(PumperFaultTest, HalfOpenConnectionsAreLimitedAndTheOldestGivesWay) {
    PumperSettings four = nettest::UdpSettings();
    four.m_MaxConnections = 4;
    auto b = Make(four);
    auto c = Make();
    auto d = Make();
    RawEnd spoofed[3];
    uint8_t packet[16];
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t n = WriteConnectRequest(packet, PktConnectRequest{2, i, 100 + i});
        spoofed[i].Send(packet, n, b->Port());
    }
    PumpAll({b.get()}, 2);
    std::vector<uint8_t> answers;
    for (RawEnd& end : spoofed)
        for (const std::vector<uint8_t>& datagram : end.ReceiveAll())
            answers.push_back(datagram[0]);
    // The first request's acceptance never left: the third pushed it out first.
    EXPECT_EQ(answers, (std::vector<uint8_t>{3, 3}));
    // The slots this side needs for its own connections are still there, and a peer that
    // confirms gets in while the half-open slots are full.
    uint32_t cId = 0;
    uint32_t bId = Connect(*b, *c, &cId, {b.get(), c.get()});
    EXPECT_TRUE(b->m_Pumper.IsConnected(bId));
    uint32_t fromD = 0;
    uint32_t dId = Connect(*d, *b, &fromD, {b.get(), d.get()});
    EXPECT_TRUE(b->m_Pumper.IsConnected(fromD));
    ASSERT_TRUE(d->m_Pumper.Send(dId, "hello", 5, 1)); // as every peer does at once
    PumpAll({b.get(), d.get()}, 2);
    m_Clock.Advance(10001);
    PumpAll({b.get(), c.get(), d.get()}, 2);
    // d's request pushed out the oldest spoofed one; the last spoofed one times out.
    EXPECT_EQ(b->Of(kPumperEventDisconnected).size(), 1u);
    spoofed[2].ReceiveAll(); // its acceptance's resends and the time-out's aborts
    uint32_t n = WriteConnectRequest(packet, PktConnectRequest{2, 7, 107});
    spoofed[2].Send(packet, n, b->Port());
    PumpAll({b.get()}, 2);
    std::vector<std::vector<uint8_t>> got = spoofed[2].ReceiveAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 3);
    ExpectClean(*b);
    ExpectClean(*c);
    ExpectClean(*d);
}

TEST_F(PumperFaultTest, RejectsMustQuoteTheAttemptAndComeFromItsPeer) {
    auto a = Make();
    RawEnd target, other;
    uint32_t id = 0;
    ASSERT_TRUE(a->m_Pumper.Connect(nettest::Loopback(target.Port()), &id));
    PumpAll({a.get()}, 1);
    std::vector<std::vector<uint8_t>> got = target.ReceiveAll();
    ASSERT_EQ(got.size(), 1u);
    PktConnectRequest request{};
    ASSERT_TRUE(ReadConnectRequest(got[0].data(), uint32_t(got[0].size()), &request));
    EXPECT_EQ(request.m_Id, id);
    uint8_t packet[16];
    const PktReject kIgnored[] = {{0, id, request.m_Serial + 1},
                                  {0, id ^ 0x10000, request.m_Serial}};
    for (const PktReject& reject : kIgnored) {
        uint32_t n = WriteReject(packet, reject);
        target.Send(packet, n, a->Port());
    }
    uint32_t n = WriteReject(packet, PktReject{2, id, request.m_Serial});
    other.Send(packet, n, a->Port());
    PumpAll({a.get()}, 2);
    EXPECT_TRUE(a->Of(kPumperEventDisconnected).empty());
    target.Send(packet, n, a->Port());
    PumpAll({a.get()}, 2);
    std::vector<PumperEvent> end = a->Of(kPumperEventDisconnected);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].m_Value, 2u);
    ExpectClean(*a);
}

// Four connections in a ring carry 10,000 reliable messages, half each way, through a wire that
// loses, doubles and reorders a fifth of the datagrams and cuts a few: every message arrives
// once and in order, and every pool is whole afterwards.
TEST_F(PumperFaultTest, TenThousandMessagesThroughALossyWire) {
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<Peer*> all;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(Make());
        all.push_back(peers.back().get());
    }
    uint32_t ids[4][2] = {}; // ids[i][0]: i to i + 1; ids[i][1]: i to i - 1
    for (int i = 0; i < 4; ++i) {
        int next = (i + 1) % 4;
        ids[i][0] = Connect(*all[i], *all[next], &ids[next][1], all);
    }
    platform::LossyTransport::Faults faults;
    faults.m_DropPercent = 20;
    faults.m_DuplicatePercent = 20;
    faults.m_ReorderPercent = 20;
    faults.m_TruncatePercent = 2;
    faults.m_MinDelayMs = 1;
    faults.m_MaxDelayMs = 20;
    faults.m_ReorderSpreadMs = 60;
    m_Network->SetFaults(faults);

    const int kPerDirection = 1250;
    std::vector<std::string> expected[4][2];
    int sent[4][2] = {};
    auto allDone = [&]() {
        for (int i = 0; i < 4; ++i) {
            if (all[(i + 1) % 4]->m_Received[ids[(i + 1) % 4][1]].size() < size_t(kPerDirection))
                return false;
            if (all[(i + 3) % 4]->m_Received[ids[(i + 3) % 4][0]].size() < size_t(kPerDirection))
                return false;
        }
        return true;
    };
    int round = 0;
    for (; round < 200000 && !allDone(); ++round) {
        for (int i = 0; i < 4; ++i) {
            for (int way = 0; way < 2; ++way) {
                while (sent[i][way] < kPerDirection &&
                       all[i]->m_Pumper.GetUnackedCount(ids[i][way]) < 24) {
                    std::string text =
                        std::to_string(i) + (way ? "<" : ">") + std::to_string(sent[i][way]);
                    // Refused when the connection's records are all busy: try again later.
                    if (!all[i]->m_Pumper.Send(ids[i][way], text.data(), uint32_t(text.size()), 1))
                        break;
                    expected[i][way].push_back(text);
                    ++sent[i][way];
                }
            }
        }
        PumpAll(all, 1);
        m_Clock.Advance(10);
    }
    EXPECT_TRUE(allDone()) << "after " << round << " rounds";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[(i + 1) % 4]->m_Received[ids[(i + 1) % 4][1]], expected[i][0]);
        EXPECT_EQ(all[(i + 3) % 4]->m_Received[ids[(i + 3) % 4][0]], expected[i][1]);
        EXPECT_TRUE(all[i]->Of(kPumperEventDisconnected).empty());
    }
    const platform::LossyTransport::Counters& counters = m_Network->GetCounters();
    EXPECT_GT(counters.m_Dropped, counters.m_Sent / 10);
    EXPECT_GT(counters.m_Duplicated, counters.m_Sent / 10);
    RecordProperty("rounds", round);
    for (Peer* peer : all) ExpectClean(*peer);
}

} // namespace
