#pragma once
// Ten times the system's milliseconds, from the moment it is made: the process tests' peers run
// every clock of the game (turns, time-outs, resends) ten times faster than real time.
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>

namespace testing_support {

class FastClock : public platform::ClockSource {
public:
    FastClock() : m_Base(Now()) {}
    uint32_t ReadMilliseconds() override { return uint32_t(10 * (Now() - m_Base)) + 1000; }
    uint64_t ReadPerformanceFrequency() override { return 1000; }
    uint64_t ReadPerformanceCounter() override { return ReadMilliseconds(); }
    uint64_t ReadWallTime() override { return platform::kFileTimeUnixEpoch; }

private:
    static uint64_t Now() {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    uint64_t m_Base;
};

} // namespace testing_support
