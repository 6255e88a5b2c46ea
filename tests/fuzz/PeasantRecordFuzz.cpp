// Arbitrary bytes read as the peasant manager's 200-byte sync record (a game-log record of kind
// 8). Whatever the reader accepts must write back to the same bytes, and nothing may read out
// of bounds.
#include "buildings/PeasantManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    PeasantManagerSyncRecord record;
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    if (!record.Read(pData, length, "fuzz")) return 0;
    uint8_t back[kPeasantSyncRecordSize];
    record.Write(back);
    if (size != kPeasantSyncRecordSize || std::memcmp(back, pData, size) != 0) std::abort();
    return 0;
}
