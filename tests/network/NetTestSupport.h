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
