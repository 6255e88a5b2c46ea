#include "effects/UvAnimation.h"

#include "k_standard/K_MathFunctions.h"

#include <cmath>

namespace uv_animation {

enum PlayMode : uint8_t { kOnce = 0, kLoop = 1, kPingPong = 2, kOnceReverse = 3, kLoopReverse = 4 };

uint32_t FrameOf(float time, float secondsPerFrame) {
    return K_FloatToUnsigned(time / secondsPerFrame);
}

} // namespace uv_animation

UvAnimation::UvAnimation() {
    m_Corners[0] = {0.0f, 1.0f};
    m_Corners[1] = {1.0f, 1.0f};
    m_Corners[2] = {0.0f, 0.0f};
    m_Corners[3] = {1.0f, 0.0f};
}

K_Random& UvAnimation::GetRandom() {
    static K_Random s_Random;
    return s_Random;
}

UvAnimDesc* UvAnimation::SetDescriptor(const UvAnimCache& cache, UvAnimHandle handle) {
    m_pDesc = cache.GetDescriptor(handle);
    return m_pDesc;
}

int UvAnimation::Start(uint32_t now) {
    if (!m_pDesc) return 0;
    m_LastTime = now;
    const float s = m_pDesc->m_SecondsPerFrame;
    // A start mode the files do not know starts as mode 0 does.
    switch (m_pDesc->m_StartMode) {
    case 1:
        m_CurrentFrame = GetRandom().NextBelow(m_pDesc->m_FrameCount);
        m_Time = float(m_CurrentFrame) * s;
        break;
    case 2:
        m_CurrentFrame = m_PresetFrame;
        m_Time = float(m_PresetFrame) * s;
        break;
    case 3:
        m_CurrentFrame = m_pDesc->m_FrameCount - 1;
        m_Time = 0.0f;
        break;
    default:
        m_CurrentFrame = 0;
        m_Time = 0.0f;
        break;
    }
    m_Backwards = 0;
    m_pDesc->GetFrameUVs(m_CurrentFrame, m_Corners);
    return 1;
}

void UvAnimation::Restart() {
    Start(0);
}

// The played time in whole milliseconds, held to what an int32 holds before it is converted:
// a float out of that range would not convert to anything defined.
void UvAnimation::Resync() {
    float elapsed = m_Time * -1000.0f;
    if (!(elapsed > -2147483648.0f)) elapsed = -2147483648.0f;
    if (elapsed >= 2147483520.0f) elapsed = 2147483520.0f;
    Start(m_LastTime - uint32_t(int32_t(elapsed)));
}

// An earlier time counts as a long interval, as unsigned subtraction gives it: the same
// subtraction keeps the clock right when the millisecond count wraps.
void UvAnimation::Update(uint32_t now) {
    Advance(float(now - m_LastTime) / 1000.0f);
    m_LastTime = now;
}

void UvAnimation::Advance(float seconds) {
    using namespace uv_animation;
    if (!m_pDesc) return;
    const uint32_t n = m_pDesc->m_FrameCount;
    const float s = m_pDesc->m_SecondsPerFrame;
    if (n <= 1 || s == 0.0f) return;
    m_Time = m_Backwards ? m_Time - seconds : m_Time + seconds;
    const float total = float(n) * s;
    const uint8_t mode = m_pDesc->m_PlayMode;
    if (mode == kLoop || mode == kLoopReverse) {
        if (m_Time >= total) m_Time = std::fmod(m_Time, total);
    } else if (mode == kPingPong) {
        if (m_Time >= total) {
            m_Backwards = 1;
            m_Time = total - std::fmod(m_Time, total);
        } else if (m_Time <= 0.0f) {
            m_Backwards = 0;
            m_Time = -m_Time;
        }
    } else {
        const uint32_t last = mode == kOnceReverse ? 0 : n - 1;
        if (mode == kOnceReverse ? m_CurrentFrame == 0 : m_CurrentFrame >= last) return;
    }
    // Held to the last frame before a reverse mode counts from the end: a jump past the end of
    // a reverse once-through lands on its first frame (the one it holds), not its last.
    uint32_t frame = FrameOf(m_Time, s);
    if (frame > n - 1) frame = n - 1;
    if (mode == kOnceReverse || mode == kLoopReverse) frame = n - frame - 1;
    if (frame != m_CurrentFrame) {
        m_CurrentFrame = frame;
        m_pDesc->GetFrameUVs(frame, m_Corners);
    }
}

void UvAnimation::GetCornerUV(uint32_t corner, float& u, float& v) const {
    u = m_Corners[corner & 3].u;
    v = m_Corners[corner & 3].v;
}

void UvAnimation::RefreshCorners() {
    if (m_pDesc) m_pDesc->GetFrameUVs(m_CurrentFrame, m_Corners);
}

uint32_t UvAnimation::SetCornerUV(uint32_t corner, float u, float v) {
    if (corner < 4) m_Corners[corner] = {u, v};
    return corner;
}
