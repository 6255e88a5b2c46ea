// Arbitrary bytes read as a game-log file into the in-memory log. A refused file leaves the log
// empty and says why; an accepted one holds records of known kinds and lengths only, and nothing
// may read out of bounds or allocate from an unchecked count.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "net/GameLogFile.h"
#include "world/GameLog.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("gamelogfuzz");
    return s_Scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    K_ClearLastRefusal();
    if (!LoadGameLog(file)) {
        if (Log::GetRecordCount() || K_GetLastRefusal().empty()) std::abort();
        return 0;
    }
    for (uint32_t i = 0; i < Log::GetRecordCount(); ++i) {
        uint32_t kind = 0, length = 0, fixed = 0;
        if (!Log::GetRecord(i, &kind, &length) || !GetGameLogRecordLength(kind, &fixed) ||
            (fixed && length != fixed) || length > kGameLogMaxRecordLength)
            std::abort();
    }
    Log::Clear();
    return 0;
}
