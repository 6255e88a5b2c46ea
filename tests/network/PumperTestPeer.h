#pragma once
// One Pumper with its own message pool, recording every event; received messages are taken and
// kept as text per connection unless the test wants them left alone. Plus a raw datagram end for
// speaking the wire format by hand.
#include "K_Network/Pumper.h"
#include "K_Network/PumperPacket.h"
#include "platform/Sockets.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nettest {

inline PumperSettings UdpSettings() {
    PumperSettings settings;
    settings.m_Transport = kNetTransportUDP;
    return settings;
}

inline NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

struct Peer {
    MessagePool m_Pool; // outlives the Pumper, which gives its messages back on the way out
    Pumper m_Pumper;
    std::vector<PumperEvent> m_Events;
    std::map<uint32_t, std::vector<std::string>> m_Received;
    std::vector<std::pair<std::string, uint16_t>> m_Direct; // payload, source port
    bool m_TakeMessages = true;
    bool m_Left = false;

    explicit Peer(uint32_t poolMessages = 256) { m_Pool.Init(1024, poolMessages, 0); }

    bool Start(const PumperSettings& settings) {
        if (!m_Pumper.Start(settings, &m_Pool, nullptr)) return false;
        for (uint32_t kind = 0; kind < kPumperEventKinds; ++kind)
            m_Pumper.SetHandler(kind, OnEvent, this);
        return true;
    }
    uint16_t Port() { return m_Pumper.GetPort(); }
    NetAddress Address() { return Loopback(Port()); }
    void Update() { m_Pumper.Update(1); }

    static void OnEvent(const PumperEvent& event, void* context) {
        Peer* peer = static_cast<Peer*>(context);
        peer->m_Events.push_back(event);
        if (!peer->m_TakeMessages) return;
        if (event.m_Kind == kPumperEventReceived) {
            NetMessage* message = peer->m_Pumper.Receive(event.m_Id, event.m_Value);
            if (!message) return;
            peer->m_Received[event.m_Id].push_back(
                std::string(reinterpret_cast<const char*>(message->m_pBuffer + message->m_Start),
                            message->m_Length));
            peer->m_Pool.Release(message);
        } else if (event.m_Kind == kPumperEventDirect) {
            NetMessage* message = peer->m_Pumper.ReceiveDirect(event.m_Value);
            if (!message) return;
            peer->m_Direct.emplace_back(
                std::string(reinterpret_cast<const char*>(message->m_pBuffer + message->m_Start),
                            message->m_Length),
                message->m_Address.GetPort());
            peer->m_Pool.Release(message);
        }
    }

    static void OnLeft(void* context) { static_cast<Peer*>(context)->m_Left = true; }

    std::vector<PumperEvent> Of(uint32_t kind) const {
        std::vector<PumperEvent> out;
        for (const PumperEvent& event : m_Events)
            if (event.m_Kind == kind) out.push_back(event);
        return out;
    }
    // The id of the first connected event, 0 without one.
    uint32_t ConnectedId(size_t index = 0) const {
        std::vector<PumperEvent> connected = Of(kPumperEventConnected);
        return index < connected.size() ? connected[index].m_Id : 0;
    }
};

// Rounds of updates; then every peer dispatches once more, so that what the last round
// reported has reached the handlers.
inline void PumpAll(const std::vector<Peer*>& peers, int rounds = 8) {
    for (int i = 0; i < rounds; ++i)
        for (Peer* peer : peers) peer->Update();
    for (Peer* peer : peers) peer->m_Pumper.DispatchEvents();
}

// A bare datagram end on the installed socket provider.
struct RawEnd {
    platform::UdpSocket* m_pSocket = nullptr;
    RawEnd() {
        int error = 0;
        m_pSocket = platform::OpenUdpSocket(0, 65536, &error);
    }
    ~RawEnd() { delete m_pSocket; }
    RawEnd(const RawEnd&) = delete;
    RawEnd& operator=(const RawEnd&) = delete;

    uint16_t Port() {
        uint16_t port = 0;
        int error = 0;
        m_pSocket->GetLocalPort(&port, &error);
        return port;
    }
    void Send(const std::vector<uint8_t>& bytes, uint16_t toPort) {
        int error = 0;
        platform::Ipv4Endpoint to{{127, 0, 0, 1}, toPort};
        m_pSocket->SendTo(bytes.data(), uint32_t(bytes.size()), to, &error);
    }
    void Send(const uint8_t* bytes, uint32_t length, uint16_t toPort) {
        Send(std::vector<uint8_t>(bytes, bytes + length), toPort);
    }
    std::vector<std::vector<uint8_t>> ReceiveAll() {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buffer[2048];
        for (;;) {
            uint32_t length = 0;
            platform::Ipv4Endpoint from{};
            int error = 0;
            platform::SockStatus status =
                m_pSocket->RecvFrom(buffer, sizeof buffer, &length, &from, &error);
            if (status != platform::SockStatus::Ok) break;
            out.emplace_back(buffer, buffer + length);
        }
        return out;
    }
};

inline uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

} // namespace nettest
