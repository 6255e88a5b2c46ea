// Arbitrary bytes read as a DDS file: decoded from memory, and loaded from a disk file into a
// null-device texture, once with the device's DXT formats and once without (so both the copy of
// the blocks and the decoder run). Anything may be refused; nothing may read or write out of
// bounds, leak or hang, and the reads must agree.
#include "FuzzScratchFile.h"
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DdsFile.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/DxtDecode.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("ddsfuzz");
    return s_Scratch;
}

// The null device offers DXT1-DXT5 or not; the texture back end reads the formats again.
void OfferDxt(bool dxt) {
    static bool s_Started = false;
    NullRasterDevice* pDevice = GetNullRasterDevice();
    if (!s_Started) {
        s_Started = true;
        const DisplayModeSettings settings;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) std::abort();
    }
    pDevice->textureFormats.resize(5); // the null device's own five
    if (dxt)
        for (uint32_t fourCC : {kFourCCDxt1, kFourCCDxt2, kFourCCDxt3, kFourCCDxt4, kFourCCDxt5})
            pDevice->textureFormats.push_back(RasterPixelFormat{0, 0, 0, 0, 0, fourCC});
    D3D7Texture::InitTable(1);
    pDevice->ClearLog();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    DdsInfo info;
    std::vector<uint32_t> rgba;
    const int decoded = DdsFile::Decode(data, size, info, rgba);
    if (decoded && rgba.size() != size_t(info.width) * info.height) std::abort();

    Scratch().Write(data, size);
    for (bool dxt : {false, true}) {
        OfferDxt(dxt);
        K_TextureHandle handle = K_TextureMgr::Load(Scratch().EnginePath(), 0);
        // A file that decodes loads unless no device format fits it; one that does not never does.
        if (handle && !decoded) std::abort();
        if (handle && K_TextureMgr::Release(handle) != 1) std::abort();
    }
    return 0;
}
