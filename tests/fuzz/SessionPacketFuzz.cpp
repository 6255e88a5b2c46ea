// Arbitrary bytes as session packets. Each input is first read as one packet: an accepted one
// writes back to the same bytes. Then a host session on the in-process network receives the
// bytes from a bare reliable-layer peer, as packets on its connection (a player joining, known
// to the host) and connectionless (discovery, ping and the rest); nothing may read out of
// bounds, and once everything is torn down every pool message is back.
#include "K_Network/MessagePool.h"
#include "K_Network/Pumper.h"
#include "session/SessionPTP.h"
#include "session/SessionPTPPackets.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct World {
    World() : m_Network(1) {
        platform::SetClockSource(&m_Clock);
        platform::SetSocketProvider(&m_Network);
        m_Clock.SetMilliseconds(100000);
    }
    platform::ManualClock m_Clock;
    platform::LossyTransport m_Network;
};

World& GetWorld() {
    static World s_World;
    return s_World;
}

NetAddress Loopback(uint16_t port) {
    NetAddress address;
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return address;
}

void CheckRoundTrip(const uint8_t* data, uint32_t size) {
    SessionPacket packet;
    int64_t offset = 0;
    if (ReadSessionPacket(data, size, SessionPacketLimits{}, packet, &offset)) {
        if (offset < 0 || uint64_t(offset) > size) std::abort();
        return;
    }
    uint8_t out[1100];
    const uint32_t length = WriteSessionPacket(out, sizeof out, packet);
    if (length != size || std::memcmp(out, data, size) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 600) return 0;
    CheckRoundTrip(data, uint32_t(size));
    World& world = GetWorld();

    MessagePool hostPool, peerPool;
    hostPool.Init(1024, 256, 0);
    peerPool.Init(1024, 256, 0);
    {
        SessionPTP host;
        SessionSettings settings;
        settings.m_pPool = &hostPool;
        settings.m_ApplicationId = 1;
        settings.m_Pumper.m_Transport = kNetTransportUDP;
        settings.m_Pumper.m_Port = 7300;
        if (!host.Create(settings)) std::abort();
        SessionHostParams params;
        params.m_PlayerDataLength = 4;
        params.m_pPlayerData = "host";
        if (!host.Host(params)) std::abort();
        host.SetAdvertised(1);
        host.SetJoinable(1);

        Pumper peer;
        PumperSettings raw;
        raw.m_Transport = kNetTransportUDP;
        raw.m_Port = 7301;
        if (!peer.Start(raw, &peerPool, nullptr)) std::abort();
        uint32_t id = 0;
        // The first byte says how the rest arrives: on the connection or connectionless.
        const int connected = data[0] & 1;
        if (connected) peer.Connect(Loopback(7300), &id);
        for (int step = 0; step < 20; ++step) {
            world.m_Clock.Advance(10);
            peer.Update(1);
            host.Update(1);
            if (step == 10) {
                if (connected)
                    peer.Send(id, data + 1, uint32_t(size - 1), 1);
                else
                    peer.SendDirect(Loopback(7300), data + 1, uint32_t(size - 1));
            }
            NetMessage* taken[kSessionMaxSlots];
            while (host.GetNextTurn(taken, kSessionMaxSlots)) {
            }
            int sender = 0;
            while (NetMessage* message = host.ReceiveMessage(&sender)) hostPool.Release(message);
        }
        peer.Stop();
        host.Destroy();
        world.m_Clock.Advance(1000);
    }
    if (hostPool.GetInUseCount() != 0 || peerPool.GetInUseCount() != 0) std::abort();
    return 0;
}
