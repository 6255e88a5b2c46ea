/*
 * Adds little-endian 16-bit words by turns into two sums seeded from the halves of `seed`, then
 * folds both back to 16 bits.
 */
#include "world/SyncChecksum.h"

uint32_t ComputeSyncChecksum(const void* pData, uint32_t length, uint32_t seed)
{
    const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
    uint32_t a = seed >> 16;
    uint32_t b = seed & 0xFFFFu;
    const uint32_t groups = (length / 4) % 32768u;
    for (uint32_t i = 0; i < groups; ++i) {
        const uint8_t* pGroup = pBytes + i * 4;
        a += static_cast<uint32_t>(pGroup[0] | (pGroup[1] << 8));
        b += static_cast<uint32_t>(pGroup[2] | (pGroup[3] << 8));
    }
    // The tail follows the last whole group of the range, wrapped count or not.
    const uint8_t* pTail = pBytes + (length / 4) * 4;
    const uint32_t tail = length % 4;
    if (tail >= 1)
        a += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(pTail[0])) * 256);
    if (tail >= 2)
        a += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(pTail[1])));
    if (tail == 3)
        b += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(pTail[2])) * 256);
    // Each sum's carry goes into the other sum: a = 0x10005, b = 3 becomes a = 5, b = 4. At most
    // 32767 groups of 0xFFFF stay below 2^31, so whole groups cannot overflow the sums before
    // this.
    while (a >= 0x10000u || b >= 0x10000u) {
        const uint32_t foldedA = (a & 0xFFFFu) + (b >> 16);
        const uint32_t foldedB = (b & 0xFFFFu) + (a >> 16);
        a = foldedA;
        b = foldedB;
    }
    return (a << 16) + b;
}
