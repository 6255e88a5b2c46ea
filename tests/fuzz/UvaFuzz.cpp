// Arbitrary bytes read as a UV-animation file through the cache, as the particle reader and the
// materials load them (a 6000-byte scratch buffer, textures asked of the null device). A loaded
// descriptor's frames all give their corners, and an animation of it plays in each play mode
// over uneven steps, the clock wrapping too. Nothing may read or write out of bounds, leak,
// hang, or turn a float into an out-of-range frame number.
#include "FuzzNullRasterizer.h"
#include "FuzzScratchFile.h"
#include "effects/UvAnimation.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("uvafuzz");
    return s_Scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    StartNullRasterizer();
    GetNullRasterDevice()->ClearLog();
    Scratch().Write(data, size);
    UvAnimCache cache;
    cache.SetScratchSize(6000);
    const UvAnimHandle handle = LoadUvAnimation(cache, Scratch().EnginePath());
    UvAnimDesc* pDesc = cache.GetDescriptor(handle);
    if (handle && !pDesc) std::abort();
    if (!pDesc) return 0;
    if (size > 6000) std::abort(); // larger than the scratch buffer: never loaded

    UvCorner corners[4];
    const uint32_t frames = pDesc->m_FrameCount < 256 ? pDesc->m_FrameCount : 256;
    for (uint32_t i = 0; i < frames; ++i) pDesc->GetFrameUVs(i, corners);
    pDesc->GetFrameUVs(0xFFFFFFFFu, corners);

    const uint8_t storedMode = pDesc->m_PlayMode;
    for (uint8_t mode = 0; mode <= 5; ++mode) {
        pDesc->m_PlayMode = mode == 5 ? storedMode : mode;
        UvAnimation animation;
        animation.SetDescriptor(cache, handle);
        animation.m_PresetFrame = 3;
        animation.Start(0xFFFFF000u);
        uint32_t now = 0xFFFFF000u;
        for (int step = 0; step < 40; ++step) {
            now += uint32_t(step * 37 % 113);
            animation.Update(now);
        }
        animation.Update(now - 1); // an earlier time: one long interval
        animation.Advance(-1.0e30f);
        animation.Resync();
        if (pDesc->m_FrameCount > 1 && pDesc->m_SecondsPerFrame != 0.0f &&
            animation.m_CurrentFrame >= pDesc->m_FrameCount && pDesc->m_StartMode != 2)
            std::abort();
    }
    pDesc->m_PlayMode = storedMode;
    cache.Release(handle);
    if (cache.GetCount() != 0) std::abort();
    return 0;
}
