// Arbitrary bytes read as a UI image. Anything may be refused, but nothing may read or write out
// of bounds, leak or hang; a refusal names its check and an offset inside the input, and an
// image that is read writes back to exactly its bytes and loads into the registry.
#include "FuzzScratchFile.h"
#include "k_standard/K_Refusal.h"
#include "screens/UiImage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("uiimagefuzz");
    return s_Scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    K_SetRefusalSink(nullptr);
    UiImageFile file;
    K_RefusalReason why;
    const int read = file.Read(data, size, &why);
    if (read) {
        const std::vector<uint8_t> rebuilt = file.Write();
        if (rebuilt.size() != size || (size && std::memcmp(rebuilt.data(), data, size))) std::abort();
    } else if (!why.m_Check || why.m_Offset < 0 || uint64_t(why.m_Offset) > size) {
        std::abort();
    }
    Scratch().Write(data, size);
    UiImageHandle handle = LoadUiImage(Scratch().EnginePath());
    if ((handle != nullptr) != (read != 0)) std::abort();
    UiImageSprite sprite;
    sprite.SetUiImage(handle);
    sprite.SetPositionPixels(400, 300);
    ClearUiImages();
    return 0;
}
