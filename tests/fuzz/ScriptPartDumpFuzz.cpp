// Arbitrary bytes read as the scripts part of a saved game by `kdata script`'s reader, which
// loads no script library. A refused part is fine; nothing may read out of bounds or leak, and a
// part that was taken must be written back to the very same bytes.
#include "FuzzScratchFile.h"
#include "savegame/ScriptSavedPart.h"
#include "k_standard/K_File.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("scriptpartdumpfuzz");
    return s_Scratch;
}

const FuzzScratchFile& Output() {
    static const FuzzScratchFile s_Output("scriptpartdumpfuzz-out");
    return s_Output;
}

std::vector<uint8_t> ReadBack(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) std::abort();
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(file);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch().Write(data, size);
    ScriptSavedPart part;
    {
        K_File file;
        if (!file.Open(Scratch().EnginePathWide())) return 0;
        if (!ReadScriptSavedPart(file, part)) return 0;
    }
    {
        K_File out;
        if (!out.Create(Output().EnginePathWide()) || !WriteScriptSavedPart(out, part) || !out.Close())
            std::abort();
    }
    const std::vector<uint8_t> back = ReadBack(Output().NativePath());
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
