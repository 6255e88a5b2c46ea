// The reliable layer against peers that open connections and never speak, and peers that never
// acknowledge, on the in-process network with the manual clock: each attack runs against a table
// of the match server's size or the game's, other hosts are other loopback addresses, and after
// (or during) each an honest peer that speaks at once is answered within a second while the
// attacked side's pool stays within a stated bound.
#include "K_Network/Pumper.h"

#include "NetTestSupport.h"
#include "PumperTestPeer.h"
#include "k_standard/K_Refusal.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pumperhostile_test {

using nettest::Peer;

// The match server's table and pool, and the game's (both with 1,024-byte messages here).
constexpr uint32_t kServerSlots = 1024;
constexpr uint32_t kServerPool = kServerSlots * 16 + 256;
constexpr uint32_t kGameSlots = 8;
constexpr uint32_t kGamePool = 256;

std::vector<std::string> gRefusals;
void CountRefusal(const char* line) {
    gRefusals.push_back(line);
}

class PumperHostileTest : public ::testing::Test {
protected:
    nettest::ScopedClock m_Clock;
    nettest::ScopedLossyNetwork m_Network{20261217};

    void SetUp() override {
        gRefusals.clear();
        K_SetRefusalSink(CountRefusal);
        K_SetRefusalRateLimit(20);
    }
    void TearDown() override {
        K_SetRefusalRateLimit(0);
        K_SetRefusalSink(nullptr);
    }

    // A peer on the loopback address 127.0.0.<host>.
    std::unique_ptr<Peer> Make(uint8_t host, uint32_t slots, uint32_t poolMessages,
                               PumperSettings settings = nettest::UdpSettings()) {
        auto peer = std::make_unique<Peer>(poolMessages);
        settings.m_MaxConnections = slots;
        EXPECT_TRUE(peer->Start(settings));
        const uint8_t address[4] = {127, 0, 0, host};
        m_Network->SetSourceAddress(peer->Port(), address);
        return peer;
    }

    // Connections of the server whose peer is on 127.0.0.<host>: opened minus ended.
    static size_t HeldBy(Peer& server, uint8_t host) {
        std::map<uint32_t, bool> open;
        for (const PumperEvent& event : server.m_Events) {
            if (event.m_Kind == kPumperEventConnected) {
                NetAddress address;
                if (!server.m_Pumper.GetPeerAddress(event.m_Id, &address)) continue;
                uint8_t bytes[4];
                uint16_t port = 0;
                address.GetIpv4(bytes, &port);
                if (bytes[3] == host) open[event.m_Id] = true;
            } else if (event.m_Kind == kPumperEventDisconnected) {
                open.erase(event.m_Id);
            }
        }
        return open.size();
    }

    // An honest peer connects, says hello at once and waits for the server's answer, which the
    // server gives as soon as the hello is in; the milliseconds that took (0xFFFFFFFF: never
    // within 3 s). The attackers are pumped all along, and eachStep runs every 5 ms.
    uint32_t ServeHonest(Peer& server, const std::vector<Peer*>& attackers, Peer& honest,
                         const std::function<void(int)>& eachStep = nullptr) {
        const uint32_t start = m_Clock.Now();
        uint32_t id = 0;
        EXPECT_TRUE(honest.m_Pumper.Connect(server.Address(), &id));
        bool greeted = false;
        for (uint32_t elapsed = 0; elapsed < 3000; elapsed += 5) {
            if (eachStep) eachStep(int(elapsed / 5));
            std::vector<Peer*> all = attackers;
            all.push_back(&server);
            all.push_back(&honest);
            nettest::PumpAll(all, 1);
            if (!greeted && honest.m_Pumper.IsConnected(id)) {
                greeted = honest.m_Pumper.Send(id, "hello", 5, 1);
            }
            for (auto& entry : server.m_Received)
                if (!entry.second.empty() && entry.second.back() == "hello") {
                    server.m_Pumper.Send(entry.first, "welcome", 7, 1);
                    entry.second.back() = "answered";
                }
            if (!honest.m_Received[id].empty() && honest.m_Received[id].back() == "welcome")
                return m_Clock.Now() - start;
            m_Clock.Advance(5);
        }
        return 0xFFFFFFFF;
    }
};

// 1,024 connections from one host that never say a word hold at most half of the match
// server's table, and each ends ten seconds after it was made; an honest peer from another host
// is answered within a second throughout.
TEST_F(PumperHostileTest, SilentConnectionsFromOneHostHoldHalfTheTableAndEnd) {
    auto server = Make(1, kServerSlots, kServerPool);
    auto attacker = Make(66, kServerSlots, 4096);
    auto honest = Make(2, 8, 256);
    for (uint32_t i = 0; i < kServerSlots; ++i) {
        uint32_t id = 0;
        ASSERT_TRUE(attacker->m_Pumper.Connect(server->Address(), &id));
    }
    size_t most = 0;
    for (int step = 0; step < 300; ++step) { // 3 s
        nettest::PumpAll({attacker.get(), server.get()}, 1);
        m_Clock.Advance(10);
        size_t held = HeldBy(*server, 66);
        if (held > most) most = held;
    }
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, kServerSlots / 2);
    EXPECT_LE(ServeHonest(*server, {attacker.get()}, *honest), 1000u);

    // Once the attacker stops asking, what it holds ends with the first-message deadline.
    attacker->m_Pumper.Stop();
    for (int step = 0; step < 11; ++step) {
        m_Clock.Advance(1000);
        nettest::PumpAll({server.get(), honest.get()}, 1);
    }
    EXPECT_EQ(HeldBy(*server, 66), 0u);
    EXPECT_EQ(HeldBy(*server, 2), 1u); // the honest peer spoke and stays
    // The pool holds the honest connection's few messages and the posted receives.
    EXPECT_LT(server->m_Pool.GetInUseCount(), 64u);
    EXPECT_LE(gRefusals.size(), 20u * 17);
}

// The game's table of eight: silent connections from two hosts take it all; a joiner from a
// fifth host still gets in within a second, pushing out the oldest of a host at its share.
TEST_F(PumperHostileTest, SilentHostsCannotKeepAJoinerOutOfTheGamesTable) {
    PumperSettings game = nettest::UdpSettings();
    game.m_ConnectTimeout = 60000;
    game.m_RetryInterval = 2000;
    game.m_InitialRtt = 400;
    auto host = Make(1, kGameSlots, kGamePool, game);
    std::vector<std::unique_ptr<Peer>> attackers;
    std::vector<Peer*> pumped;
    for (uint8_t i = 0; i < 2; ++i) {
        // 1,024 requests in all, the second host's half a second after the first's.
        attackers.push_back(Make(uint8_t(60 + i), 512, 2048, game));
        pumped.push_back(attackers.back().get());
        for (uint32_t n = 0; n < 512; ++n) {
            uint32_t id = 0;
            ASSERT_TRUE(attackers.back()->m_Pumper.Connect(host->Address(), &id));
        }
        for (int step = 0; step < 50; ++step) {
            std::vector<Peer*> all = pumped;
            all.push_back(host.get());
            nettest::PumpAll(all, 1);
            m_Clock.Advance(10);
        }
    }
    size_t held = 0;
    for (uint8_t i = 0; i < 2; ++i) {
        EXPECT_LE(HeldBy(*host, uint8_t(60 + i)), kGameSlots / 2);
        held += HeldBy(*host, uint8_t(60 + i));
    }
    EXPECT_EQ(held, kGameSlots); // every slot silent
    auto joiner = Make(2, kGameSlots, kGamePool, game);
    EXPECT_LE(ServeHonest(*host, pumped, *joiner), 1000u);
    EXPECT_EQ(HeldBy(*host, 2), 1u);
    bool gaveWay = false;
    for (const PumperEvent& event : host->Of(kPumperEventDisconnected))
        gaveWay |= event.m_Value == kDisconnectAbortedLocally;
    EXPECT_TRUE(gaveWay);
    EXPECT_LT(host->m_Pool.GetInUseCount(), kGamePool / 2);
}

// Requests from forged addresses, 150 a second, never confirm: the half-open ones give way to
// newer ones and a joiner that confirms at once gets in within a second, on the game's table and
// on the match server's.
TEST_F(PumperHostileTest, ForgedRequestsCannotKeepAPeerOut) {
    for (uint32_t slots : {kGameSlots, kServerSlots}) {
        SCOPED_TRACE(slots);
        auto host = Make(1, slots, slots == kGameSlots ? kGamePool : kServerPool);
        auto honest = Make(2, 8, 256);
        uint32_t forged = 0;
        // Three requests every 20 ms, each from another address.
        auto forge = [&](int step) {
            if (step % 4 != 0) return;
            for (int n = 0; n < 3; ++n, ++forged) {
                uint8_t packet[kConnectRequestSize];
                uint32_t length =
                    WriteConnectRequest(packet, PktConnectRequest{2, forged, 1000 + forged});
                const uint8_t high = uint8_t(forged >> 8), low = uint8_t(forged);
                m_Network->Inject(platform::Ipv4Endpoint{{127, 9, high, low}, uint16_t(61000 + n)},
                                  host->Port(), packet, length);
            }
        };
        for (int step = 0; step < 200; ++step) { // 1 s
            forge(step);
            nettest::PumpAll({host.get()}, 1);
            m_Clock.Advance(5);
        }
        EXPECT_GE(forged, 150u);
        EXPECT_LE(ServeHonest(*host, {}, *honest, forge), 1000u);
        EXPECT_EQ(HeldBy(*host, 2), 1u);
        EXPECT_LT(host->m_Pool.GetInUseCount(), 64u);
    }
}

// Some 400 connections that took their hello and then never acknowledge: the server keeps
// sending to them until the budget for queued messages stops it, each still sends its
// guaranteed few, the pool keeps room for receives, and a new peer is answered within a second.
TEST_F(PumperHostileTest, ConnectionsThatNeverAcknowledgeCannotTakeThePool) {
    auto server = Make(1, kServerSlots, kServerPool);
    const uint32_t kDeaf = 400;
    auto attacker = Make(66, kDeaf, 8192);
    attacker->m_TakeMessages = false;
    std::vector<uint32_t> ids(kDeaf);
    for (uint32_t& id : ids) ASSERT_TRUE(attacker->m_Pumper.Connect(server->Address(), &id));
    std::vector<bool> spoke(kDeaf, false);
    for (int step = 0; step < 300; ++step) {
        nettest::PumpAll({attacker.get(), server.get()}, 1);
        for (uint32_t i = 0; i < kDeaf; ++i)
            if (!spoke[i] && attacker->m_Pumper.IsConnected(ids[i]))
                spoke[i] = attacker->m_Pumper.Send(ids[i], "hello", 5, 1);
        m_Clock.Advance(10);
    }
    std::vector<uint32_t> serverIds;
    for (auto& entry : server->m_Received)
        if (!entry.second.empty()) {
            serverIds.push_back(entry.first);
            entry.second.back() = "answered";
        }
    ASSERT_EQ(serverIds.size(), kDeaf);

    // The attacker stops pumping: nothing it is sent is acknowledged from now on. The server
    // offers each of them a full window of list lines.
    const std::string line(200, 'g');
    uint32_t refused = 0;
    for (uint32_t id : serverIds)
        for (int n = 0; n < 48; ++n)
            if (!server->m_Pumper.Send(id, line.data(), uint32_t(line.size()), 1)) ++refused;
    EXPECT_GT(refused, 0u);
    const uint32_t budget = server->m_Pumper.GetQueueBudget();
    EXPECT_GT(budget, 0u);
    EXPECT_LE(server->m_Pumper.GetQueuedMessages(), budget + kServerSlots * kQueueGuaranteed);
    EXPECT_LT(server->m_Pool.GetInUseCount(), kServerPool - 64);
    for (int step = 0; step < 50; ++step) {
        nettest::PumpAll({server.get()}, 1);
        m_Clock.Advance(10);
    }
    // Receives still find messages, and a newcomer is answered within a second.
    auto honest = Make(2, 8, 256);
    EXPECT_LE(ServeHonest(*server, {}, *honest), 1000u);
    // The pool's bytes stay what the server made it: its messages, never more.
    EXPECT_LE(server->m_Pool.GetHighWater(), kServerPool);
    attacker->m_Pumper.Stop();
}

} // namespace pumperhostile_test
