// Arbitrary bytes read as a run of world-object root parts, each one loaded into a fresh object
// and saved again. A refused part leaves the object untouched; an accepted one writes back the
// same 68 bytes it was read from.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("worldobjectfuzz");
    return s_Scratch;
}
const FuzzScratchFile& Output() {
    static const FuzzScratchFile s_Output("worldobjectfuzz-out");
    return s_Output;
}

constexpr int64_t kRootPartSize = 68;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    for (int part = 0; part < 8; ++part) {
        const int64_t start = file.Tell();
        WorldObject object;
        object.InitId(uint32_t(part), kObjectKindObject);
        if (!object.Load(file)) {
            WorldObject fresh;
            if (object.m_Version != fresh.m_Version ||
                std::memcmp(&object.m_Position, &fresh.m_Position, sizeof(K_Vector3)) != 0)
                std::abort();
            return 0;
        }
        if (file.Tell() - start != kRootPartSize) std::abort();
        K_File out;
        if (!out.Create(Output().EnginePathWide())) std::abort();
        if (!object.Save(out)) std::abort();
        out.Close();
        K_File back;
        if (!back.Open(Output().EnginePathWide())) std::abort();
        uint8_t saved[kRootPartSize];
        if (!back.Read(saved, 1, kRootPartSize)) std::abort();
        if (std::memcmp(saved, data + start, kRootPartSize) != 0) std::abort();
    }
    return 0;
}
