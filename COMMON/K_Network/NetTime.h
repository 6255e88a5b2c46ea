#pragma once
// Time spans on the millisecond tick count, for the transport's time-outs and measurements.
#include <cstdint>

// Milliseconds from a stamp to now, right across the counter's wrap. A stamp newer than now is
// no time at all: within one pump step the receive path reads the clock after the step did, so
// what it stamps can be a tick ahead of the step's own reading, and an unsigned difference would
// read that as some 49 days gone (a handshake refused as timed out the moment it began). The
// transport measures spans of minutes at most, far below half the counter's range.
inline uint32_t NetTicksSince(uint32_t stamp, uint32_t now) {
    uint32_t span = now - stamp;
    return span < 0x80000000u ? span : 0;
}
