// Arbitrary bytes read as the game-setup hand-off file. Whatever is accepted writes back to the
// very same bytes, so the start-up writer only ever replaces a file it could have written.
#include "FuzzScratchFile.h"
#include "buildings/SetupFile.h"
#include "k_standard/K_File.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const FuzzScratchFile& Rewritten() {
    static const FuzzScratchFile s_Rewritten("setupfilefuzz-out");
    return s_Rewritten;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    SetupFile setup;
    if (!ParseSetupFile(data, uint32_t(size), K_String("fuzz"), setup)) return 0;
    K_File out;
    if (!out.Create(Rewritten().EnginePathWide()) || !WriteSetupFileTo(out, setup) || !out.Close())
        std::abort();
    K_File back;
    std::vector<uint8_t> bytes(size + 1);
    if (!back.Open(Rewritten().EnginePathWide()) || back.GetSize() != int64_t(size) ||
        (size && !back.Read(bytes.data(), uint32_t(size), 1)) ||
        std::memcmp(bytes.data(), data, size) != 0)
        std::abort();
    return 0;
}
