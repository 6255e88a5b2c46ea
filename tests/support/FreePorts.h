#pragma once
// Ports for process tests that open real UDP sockets on 127.0.0.1: runs from several checkouts
// (and the tests of one run in parallel) on one machine must not share them.
#include <cstdint>

namespace testing_support {

// The first of `count` consecutive UDP ports that could all be bound on 127.0.0.1 just now
// (each bound, then all closed again), from a random place in 20000..59999; 0 when none was
// found in many tries. A program started later may still lose one to another process: the
// window is the time between this call and its bind.
uint16_t FreeUdpPorts(uint32_t count);

} // namespace testing_support
