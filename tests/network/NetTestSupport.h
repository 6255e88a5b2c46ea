#pragma once
// Scaffolding for the network tests: the manual clock and the in-process network installed for
// the life of a scope, and a recorder of socket completions.
#include "K_Network/DGramSocket.h"
#include "platform/Clock.h"
#include "platform/Sockets.h"

#include <cstdint>
#include <vector>

namespace nettest {

class ScopedClock {
public:
    ScopedClock() { m_pPrevious = platform::SetClockSource(&m_Clock); }
    ~ScopedClock() { platform::SetClockSource(m_pPrevious); }
    void Advance(uint32_t ms) { m_Clock.Advance(ms); }
    void Set(uint32_t ms) { m_Clock.SetMilliseconds(ms); }
    uint32_t Now() { return m_Clock.ReadMilliseconds(); }

private:
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious;
};

class ScopedLossyNetwork {
public:
    explicit ScopedLossyNetwork(uint32_t seed) : m_Network(seed) {
        m_pPrevious = platform::SetSocketProvider(&m_Network);
    }
    ~ScopedLossyNetwork() { platform::SetSocketProvider(m_pPrevious); }
    platform::LossyTransport& operator*() { return m_Network; }
    platform::LossyTransport* operator->() { return &m_Network; }

private:
    platform::LossyTransport m_Network;
    platform::SocketProvider* m_pPrevious;
};

// The sockets of another provider, with the clock moved on by a tick whenever one of them
// hands over a datagram: the receive path then reads a later clock than the pump step that
// polled it, as happens whenever the millisecond counter turns over in between.
class TickOnReceive : public platform::SocketProvider {
public:
    TickOnReceive(platform::SocketProvider* inner, ScopedClock* clock)
        : m_pInner(inner), m_pClock(clock) {
        m_pPrevious = platform::SetSocketProvider(this);
    }
    ~TickOnReceive() override { platform::SetSocketProvider(m_pPrevious); }
    TickOnReceive(const TickOnReceive&) = delete;
    TickOnReceive& operator=(const TickOnReceive&) = delete;

    platform::UdpSocket* OpenUdp(uint16_t port, uint32_t bufferBytes, int* error) override {
        platform::UdpSocket* socket = m_pInner->OpenUdp(port, bufferBytes, error);
        return socket ? new Socket(socket, m_pClock) : nullptr;
    }

private:
    class Socket : public platform::UdpSocket {
    public:
        Socket(platform::UdpSocket* inner, ScopedClock* clock) : m_pInner(inner), m_pClock(clock) {}
        ~Socket() override { delete m_pInner; }
        platform::SockStatus SendTo(const void* data, uint32_t length,
                                    const platform::Ipv4Endpoint& to, int* error) override {
            return m_pInner->SendTo(data, length, to, error);
        }
        platform::SockStatus RecvFrom(void* buffer, uint32_t capacity, uint32_t* length,
                                      platform::Ipv4Endpoint* from, int* error) override {
            platform::SockStatus status = m_pInner->RecvFrom(buffer, capacity, length, from, error);
            if (status == platform::SockStatus::Ok) m_pClock->Advance(1);
            return status;
        }
        int GetLocalPort(uint16_t* port, int* error) override {
            return m_pInner->GetLocalPort(port, error);
        }

    private:
        platform::UdpSocket* m_pInner;
        ScopedClock* m_pClock;
    };

    platform::SocketProvider* m_pInner;
    ScopedClock* m_pClock;
    platform::SocketProvider* m_pPrevious;
};

struct Completions {
    struct Entry {
        bool ok;
        NetMessage* message;
        uint64_t user;
    };
    std::vector<Entry> entries;
    static void Record(bool ok, NetMessage* message, void* context, uint64_t user) {
        static_cast<Completions*>(context)->entries.push_back(Entry{ok, message, user});
    }
    IoCompletion For(uint64_t user) { return IoCompletion{Record, this, user}; }
};

} // namespace nettest
