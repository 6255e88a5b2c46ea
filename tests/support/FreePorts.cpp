/*
 * Finds a run of free UDP ports by binding them: each attempt draws a random start, holds the
 * run's sockets open together, then closes them and returns the start if every bind succeeded.
 */
#include "support/FreePorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <vector>

namespace testing_support {

namespace {
int BindLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
} // namespace

uint16_t FreeUdpPorts(uint32_t count) {
    constexpr uint32_t kLow = 20000, kHigh = 60000, kTries = 200;
    if (count == 0 || count > 64) return 0;
    std::random_device seed;
    std::mt19937 draw(seed() ^ uint32_t(getpid()));
    for (uint32_t attempt = 0; attempt < kTries; ++attempt) {
        // With count 4 the draw is taken modulo 39996, so first is at most 59995 and the last port
        // 59998, which still fits uint16_t.
        const uint32_t first = kLow + draw() % (kHigh - kLow - count);
        std::vector<int> bound;
        for (uint32_t i = 0; i < count; ++i) {
            const int fd = BindLoopback(uint16_t(first + i));
            if (fd < 0) break;
            bound.push_back(fd);
        }
        const bool whole = bound.size() == count;
        // Closes a partly bound run too, so that failed attempts do not use up descriptors.
        for (int fd : bound) close(fd);
        if (whole) return uint16_t(first);
    }
    return 0;
}

} // namespace testing_support
