// Arbitrary bytes read as a TGA file: decoded from memory, and loaded from a disk file by the
// texture manager into its scratch image and on to a null-device texture. Anything may be
// refused; nothing may read or write out of bounds, leak or hang, and both reads must agree.
#include "FuzzScratchFile.h"
#include "K_Rasterizer/D3D7Texture.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/TgaFile.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("tgafuzz");
    return s_Scratch;
}

void StartRasterizer() {
    static bool s_Started = false;
    if (s_Started) return;
    s_Started = true;
    const DisplayModeSettings settings;
    if (Rasterizer::Init(1, &settings, nullptr) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    StartRasterizer();
    GetNullRasterDevice()->ClearLog();
    TgaInfo info;
    std::vector<uint32_t> rgba;
    const int decoded = TgaFile::Decode(data, size, info, rgba);
    if (decoded && rgba.size() != size_t(info.width) * info.height) std::abort();

    Scratch().Write(data, size);
    TextureDesc desc;
    const int read = K_TextureMgr::ReadTga(Scratch().EnginePath(), &desc) == kRasterOk;
    if (read != decoded) std::abort();
    if (read) {
        if (desc.m_Width != info.width || desc.m_Height != info.height) std::abort();
        for (size_t i = 0; i < rgba.size(); ++i)
            if (desc.m_pPixels[i] != rgba[i]) std::abort();
    }

    // The whole load: the file's name needs its extension to be read as a TGA.
    K_String name = Scratch().EnginePath();
    name += ".tga";
    std::rename(Scratch().NativePath().c_str(), (Scratch().NativePath() + ".tga").c_str());
    K_TextureHandle handle = K_TextureMgr::Load(name, int(size & 0xC0));
    std::remove((Scratch().NativePath() + ".tga").c_str());
    if ((handle != nullptr) != (read != 0)) std::abort();
    if (handle && K_TextureMgr::Release(handle) != 1) std::abort();
    return 0;
}
