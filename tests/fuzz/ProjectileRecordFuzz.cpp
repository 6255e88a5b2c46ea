// Arbitrary bytes read as a projectile's 192-byte sync record (a game-log record of kind 3), as
// `kdata record dump projectile` reads it. The check takes only what the manager writes: an
// accepted record copied field by field into a zeroed one must give the same bytes, and nothing
// may read out of bounds.
#include "units/ProjectileManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    if (!CheckProjectileSyncRecord(pData, length, "fuzz")) return 0;
    if (size != kProjectileSyncRecordSize) std::abort();
    uint8_t back[kProjectileSyncRecordSize] = {};
    for (const ProjectileSyncField& f : kProjectileSyncFields)
        std::memcpy(back + f.m_Offset, pData + f.m_Offset, 4 * f.m_Words);
    if (std::memcmp(back, pData, size) != 0) std::abort();
    return 0;
}
