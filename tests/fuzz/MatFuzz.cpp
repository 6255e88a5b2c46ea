// Arbitrary bytes read as a material file. Anything may be refused, but a refused file leaves
// exactly the defaults, and nothing may read or write out of bounds, leak, or hang. Texture
// names that survive the reading are looked up as a game would, on the null device.
#include "FuzzNullRasterizer.h"
#include "FuzzScratchFile.h"
#include "K_Rasterizer/K_Material.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("matfuzz");
    return s_Scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartNullRasterizer();
    // The null device logs every call it gets (a material without its texture resets the
    // device's stages): without this the log would grow for as long as the fuzzer runs.
    GetNullRasterDevice()->ClearLog();
    Scratch().Write(data, size);
    K_Material material;
    const int loaded = material.Load(Scratch().EnginePath());

    uint32_t version = 0;
    if (size >= 4) std::memcpy(&version, data, 4);
    const bool known = version == 1 || version == 2 || version == 4 || version == 5 || version == 6;
    if (!loaded || !known) {
        static const K_Material s_Defaults;
        if (!material.Equals(s_Defaults)) std::abort();
    }
    if (loaded && version != 5 && version != 6 && material.m_StageMask > 1) std::abort();
    for (uint32_t i = 0; i < kMaterialStageCount; ++i) {
        if (material.GetStageTexture(i) && !(material.m_StageMask >> i & 1)) std::abort();
    }
    return 0;
}
