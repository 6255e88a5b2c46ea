// An advertised host against a flood of discovery requests from 500 ports of one machine, on the
// in-process network with a stepped clock: the host sends that machine fewer bytes than it is
// sent, while a browser on another machine still finds the game within a second.
#include "session/SessionPTP.h"
#include "session/SessionPTPPackets.h"

#include "K_Network/MessagePool.h"

#include "platform/Clock.h"
#include "platform/Sockets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace sessiondiscoveryflood_test {

constexpr uint32_t kApplication = 1;
constexpr uint32_t kVersion = 0x05ED0002;
constexpr uint16_t kHostPort = 7000;

NetAddress At(uint8_t host, uint16_t port) {
    NetAddress address;
    const uint8_t bytes[4] = {127, 0, 0, host};
    address.SetIpv4(kNetTransportUDP, bytes, port);
    return address;
}

struct Session {
    explicit Session(uint16_t port) {
        m_Pool.Init(1024, 256, 0);
        SessionSettings s;
        s.m_pPool = &m_Pool;
        s.m_ApplicationId = kApplication;
        s.m_ApplicationVersion = kVersion;
        s.m_Pumper.m_Transport = kNetTransportUDP;
        s.m_Pumper.m_Port = port;
        m_Created = m_Session.Create(s);
    }
    size_t Found() { return m_Session.GetFoundSessionCount(); }
    MessagePool m_Pool;
    SessionPTP m_Session;
    int m_Created = 0;
};

class SessionDiscoveryFloodTest : public ::testing::Test {
protected:
    SessionDiscoveryFloodTest() : m_Network(76) {
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(200000);
        m_pPreviousSockets = platform::SetSocketProvider(&m_Network);
    }
    ~SessionDiscoveryFloodTest() override {
        m_Sessions.clear();
        for (platform::UdpSocket* socket : m_Flood) delete socket;
        platform::SetSocketProvider(m_pPreviousSockets);
        platform::SetClockSource(m_pPreviousClock);
    }

    Session& Add(uint16_t port, uint8_t host) {
        m_Sessions.push_back(std::make_unique<Session>(port));
        EXPECT_EQ(m_Sessions.back()->m_Created, 1);
        const uint8_t address[4] = {127, 0, 0, host};
        m_Network.SetSourceAddress(port, address);
        return *m_Sessions.back();
    }
    void Step(uint32_t milliseconds) {
        m_Clock.Advance(milliseconds);
        for (auto& session : m_Sessions) session->m_Session.Update(1);
    }
    // Every flooding port sends one request; the bytes sent.
    uint64_t FloodOnce() {
        SessionPacket request;
        request.m_Type = kPktDiscoveryRequest;
        request.m_Words[0] = kApplication;
        request.m_Words[1] = kVersion;
        uint8_t bytes[64];
        const uint32_t length = WriteSessionPacket(bytes, sizeof bytes, request);
        // The reliable layer's connectionless header in front: type 0 and the length.
        uint8_t datagram[80] = {0, uint8_t(length), uint8_t(length >> 8)};
        std::memcpy(datagram + 3, bytes, length);
        uint64_t sent = 0;
        for (platform::UdpSocket* socket : m_Flood) {
            int error = 0;
            platform::Ipv4Endpoint to{{127, 0, 0, 1}, kHostPort};
            socket->SendTo(datagram, length + 3, to, &error);
            sent += length + 3;
        }
        return sent;
    }
    // The bytes of the replies that reached the flooding ports.
    uint64_t Replies(uint32_t* count) {
        uint64_t bytes = 0;
        for (platform::UdpSocket* socket : m_Flood) {
            uint8_t buffer[2048];
            uint32_t length = 0;
            platform::Ipv4Endpoint from{};
            int error = 0;
            while (socket->RecvFrom(buffer, sizeof buffer, &length, &from, &error) ==
                   platform::SockStatus::Ok) {
                bytes += length;
                ++*count;
            }
        }
        return bytes;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock;
    platform::LossyTransport m_Network;
    platform::SocketProvider* m_pPreviousSockets;
    std::vector<std::unique_ptr<Session>> m_Sessions;
    std::vector<platform::UdpSocket*> m_Flood;
};

TEST_F(SessionDiscoveryFloodTest, FiveHundredPortsOfOneMachineGetFewerBytesThanTheySend) {
    Session& host = Add(kHostPort, 1);
    const std::string description(120, 'd');
    SessionHostParams params;
    params.m_DescriptionLength = uint32_t(description.size());
    params.m_pDescription = description.data();
    ASSERT_EQ(host.m_Session.Host(params), 1);
    host.m_Session.SetAdvertised(1);
    // The flooding machine is 127.0.0.9: 500 ports, each asking four times a second.
    const uint8_t flooder[4] = {127, 0, 0, 9};
    for (int i = 0; i < 500; ++i) {
        int error = 0;
        m_Flood.push_back(platform::OpenUdpSocket(0, 65536, &error));
        ASSERT_NE(m_Flood.back(), nullptr);
        uint16_t port = 0;
        m_Flood.back()->GetLocalPort(&port, &error);
        m_Network.SetSourceAddress(port, flooder);
    }
    // A browser on another machine starts a second into the flood.
    Session& other = Add(7103, 2);
    uint64_t in = 0, out = 0;
    uint32_t replies = 0;
    uint32_t foundAfter = 0;
    for (uint32_t elapsed = 0; elapsed < 5000; elapsed += 10) {
        if (elapsed % 250 == 0) in += FloodOnce();
        if (elapsed == 1000) other.m_Session.StartBrowsingAt(At(1, kHostPort));
        Step(10);
        out += Replies(&replies);
        if (elapsed >= 1000 && !foundAfter && other.Found()) foundAfter = elapsed - 1000 + 10;
    }
    EXPECT_GT(in, 0u);
    EXPECT_LE(out, in);
    // Four ports a browse interval: some seven intervals' worth in five seconds.
    EXPECT_LE(replies, kRepliesPerHost * (5000 / 750 + 1));
    EXPECT_GT(foundAfter, 0u);
    EXPECT_LE(foundAfter, 1000u);
    EXPECT_EQ(other.Found(), 1u); // still answered every interval at the end
}

// Two browsers on one machine share its replies and both keep the game listed.
TEST_F(SessionDiscoveryFloodTest, TwoBrowsersOnOneMachineBothKeepTheGameListed) {
    Session& host = Add(kHostPort, 1);
    SessionHostParams params;
    ASSERT_EQ(host.m_Session.Host(params), 1);
    host.m_Session.SetAdvertised(1);
    Session& first = Add(7101, 9);
    Session& second = Add(7102, 9);
    first.m_Session.StartBrowsingAt(At(1, kHostPort));
    Step(300);
    second.m_Session.StartBrowsingAt(At(1, kHostPort));
    for (int step = 0; step < 1000; ++step) { // 10 s
        Step(10);
        if (step >= 100) {
            ASSERT_EQ(first.Found(), 1u) << step;
            ASSERT_EQ(second.Found(), 1u) << step;
        }
    }
}

} // namespace sessiondiscoveryflood_test
