// Arbitrary bytes read as a building's 204-byte sync record (a game-log record of kind 1). The
// reader takes only what the writer makes: whatever it accepts must write back to the same
// bytes, and nothing may read out of bounds.
#include "buildings/BuildingSyncRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    BuildingSyncRecord record;
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
    if (!record.Read(pData, length, "fuzz")) return 0;
    uint8_t back[kBuildingSyncRecordSize];
    record.Write(back);
    if (size != kBuildingSyncRecordSize || std::memcmp(back, pData, size) != 0) std::abort();
    return 0;
}
