// Arbitrary datagrams fed to a running Pumper through the in-process network, between pumps,
// clock jumps and real traffic on a connection that the input can address (its ids are fixed
// by the clock the run starts at). The Pumper may drop anything but must never crash, overrun,
// hang or lose a pool message: after both ends stop, both pools are whole.
#include "K_Network/Pumper.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Runs two Pumpers, each with its own message pool, over an in-process network and a hand-driven
// clock. After a short connection phase the input is read as pairs of an operation and a value
// byte, which inject datagrams, move the clock, send, disconnect or change whether connections are
// accepted. Traffic moves when an end is pumped with Update, and arriving messages reach
// End::OnEvent, which gives those it takes back to the pool. Both ends must stop before the pools
// are counted, and must be destroyed before the previous clock and socket provider return. A
// failed check aborts.
void Check(bool condition) {
    if (!condition) std::abort();
}

// The pool is declared before the Pumper that uses it, so it is destroyed after it.
struct End {
    MessagePool m_Pool;
    Pumper m_Pumper;
    uint32_t m_Connection = 0;
    uint32_t m_Taken = 0;

    static void OnEvent(const PumperEvent& event, void* context) {
        End* end = static_cast<End*>(context);
        NetMessage* message = nullptr;
        // Keeps the first connection's id, with 0 meaning none yet; later connections do not
        // replace it.
        if (event.m_Kind == kPumperEventConnected && !end->m_Connection)
            end->m_Connection = event.m_Id;
        // Every other message is left to the event's own release.
        if (event.m_Kind == kPumperEventReceived && (++end->m_Taken & 1))
            message = end->m_Pumper.Receive(event.m_Id, event.m_Value);
        // Shares m_Taken with the branch above, so the alternation runs over both kinds together:
        // of a received, a direct and a received message, the first and third are taken.
        if (event.m_Kind == kPumperEventDirect && (++end->m_Taken & 1))
            message = end->m_Pumper.ReceiveDirect(event.m_Value);
        // A taken message belongs to this handler; without the release it would still count as in
        // use at the end.
        if (message) end->m_Pool.Release(message);
    }

    bool Start(uint32_t maxConnections) {
        m_Pool.Init(1024, 64, 0);
        PumperSettings settings;
        settings.m_Transport = kNetTransportUDP;
        settings.m_MaxConnections = maxConnections;
        settings.m_PacketRecords = 24;
        settings.m_SendSlots = 16;
        settings.m_RecvSlots = 16;
        settings.m_IoRecords = 16;
        if (!m_Pumper.Start(settings, &m_Pool, nullptr)) return false;
        // One handler serves every kind and sorts them itself, with this End as its context.
        for (uint32_t kind = 0; kind < kPumperEventKinds; ++kind)
            m_Pumper.SetHandler(kind, OnEvent, this);
        return true;
    }
};

struct Reader {
    const uint8_t* m_pData;
    size_t m_Left;
    // Leaves *out unchanged when the input is used up, so callers set a default first.
    bool Byte(uint8_t* out) {
        if (!m_Left) return false;
        *out = *m_pData++;
        --m_Left;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::ManualClock clock;
    clock.SetMilliseconds(1000);
    platform::ClockSource* previousClock = platform::SetClockSource(&clock);
    platform::LossyTransport network(1);
    platform::SocketProvider* previousProvider = platform::SetSocketProvider(&network);
    {
        End target, peer;
        Check(target.Start(4));
        // The two ends start at different clock values, 1000 and 1500.
        clock.Advance(500);
        Check(peer.Start(2));
        uint32_t id = 0;
        NetAddress targetAddress;
        const uint8_t kLoopback[4] = {127, 0, 0, 1};
        targetAddress.SetIpv4(kNetTransportUDP, kLoopback, target.m_Pumper.GetPort());
        Check(peer.m_Pumper.Connect(targetAddress, &id));
        // Several rounds on both sides let the connection messages go back and forth before the
        // input takes over.
        for (int i = 0; i < 4; ++i) {
            peer.m_Pumper.Update(1);
            target.m_Pumper.Update(1);
        }
        platform::Ipv4Endpoint fromPeer{{127, 0, 0, 1}, peer.m_Pumper.GetPort()};
        platform::Ipv4Endpoint fromStranger{{127, 0, 0, 1}, 1234};

        Reader in{data, size};
        uint8_t op = 0;
        while (in.Byte(&op)) {
            uint8_t value = 0;
            // If the operation was the last byte, the value stays 0.
            in.Byte(&value);
            switch (op & 7) {
            case 0:
            case 1:
            case 2: { // a datagram of `value` bytes, mostly from the connected peer's address
                uint8_t datagram[256];
                // Limited to what is left of the input, and at most 255, so it fits the buffer:
                // value 200 with 50 bytes left gives 50.
                size_t length = value < in.m_Left ? value : in.m_Left;
                std::memcpy(datagram, in.m_pData, length);
                in.m_pData += length;
                in.m_Left -= length;
                // Op 2 addresses the live connection: its id goes where packets carry one.
                if ((op & 7) == 2 && length >= 5)
                    for (int i = 0; i < 4; ++i)
                        datagram[1 + i] = uint8_t(target.m_Connection >> (8 * i));
                // Goes straight to the target's port under a chosen sender address, without
                // passing through the peer's Pumper.
                network.Inject((op & 7) == 1 ? fromStranger : fromPeer, target.m_Pumper.GetPort(),
                               datagram, uint32_t(length));
                target.m_Pumper.Update(1);
                break;
            }
            case 3:
                // Jumps by 0 to 64005 milliseconds, as 255 * 251 = 64005.
                clock.Advance(uint32_t(value) * 251);
                target.m_Pumper.Update(1);
                peer.m_Pumper.Update(1);
                break;
            case 4: {
                uint8_t message[200];
                std::memset(message, value, sizeof message);
                // The length is 1 to 200, never empty and never beyond the buffer.
                peer.m_Pumper.Send(id, message, 1 + value % 200, value & 1);
                peer.m_Pumper.Update(1);
                target.m_Pumper.Update(1);
                break;
            }
            case 5:
                // The connection may already be closed, or still 0, so the send may fail and its
                // result is not checked.
                target.m_Pumper.Send(target.m_Connection, &value, 1, value & 1);
                target.m_Pumper.Update(1);
                break;
            case 6:
                // Odd values disconnect; even ones set whether connections are accepted, off for 0
                // and on for 2.
                if (value & 1)
                    target.m_Pumper.Disconnect(target.m_Connection, value, value & 2);
                else
                    target.m_Pumper.SetAcceptConnections(value & 2);
                target.m_Pumper.Update(1);
                break;
            default:
                // The address is the target's own, so it sends to itself, and the second pump
                // gives the datagram time to arrive.
                target.m_Pumper.SendDirect(targetAddress, &value, 1);
                target.m_Pumper.Update(1);
                target.m_Pumper.Update(1);
                break;
            }
        }
        target.m_Pumper.Stop();
        peer.m_Pumper.Stop();
        // Counted only after both stops, since messages still queued hold their place in the pool
        // until then.
        Check(target.m_Pool.GetInUseCount() == 0);
        Check(peer.m_Pool.GetInUseCount() == 0);
    }
    // The network and clock are locals, so leaving them installed would give the next input
    // dangling pointers.
    platform::SetSocketProvider(previousProvider);
    platform::SetClockSource(previousClock);
    return 0;
}
