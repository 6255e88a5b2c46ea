/*
 * Puts rain or snow, lightning flashes with their thunder, and full-screen colour fades over the
 * player's view. Precipitation is one particle system that is steered by the humidity and moved
 * along with the camera. A lightning request is noticed by its changed serial;
 * UpdateLightningFlash then starts the flash, counts down its delays and plays the thunder, while
 * DrawFlash draws the blinks and ends the flash, so both must run every frame. The parts meet in
 * the thunder timer, which falling rain or snow cuts short. Fades keep their own state and take
 * their time from the caller.
 */
#include "render/WeatherEffects.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/ParticleType.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "render/GameCamera.h"
#include "world/Weather.h"

#include <cmath>

WeatherEffects gWeatherEffects;

namespace weather_effects_internal {

// The delay before each blink, indexed by the new blink index.
constexpr int32_t kBlinkDelays[4] = {0, 40, 120, 40};
constexpr uint32_t kBlendOne = 2;

void ScreenSize(float& width, float& height) {
    uint32_t w = 0, h = 0;
    GetGameCameraSeam().GetScreenSize(&w, &h);
    width = float(w);
    height = float(h);
}

// Packs alpha into the top byte, then red, green and blue, rounding to the nearest step: (0.4,
// 0.4, 0.4, 0.5) becomes 0x80666666.
uint32_t Pack(const K_Color& c) {
    auto byte = [](float v) { return uint32_t(v <= 0.0f ? 0 : v >= 1.0f ? 255 : int(v * 255.0f + 0.5f)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// The negated test also sends a NaN to the low bound.
float Clamp(float v, float low, float high) {
    if (!(v >= low)) return low;
    return v > high ? high : v;
}

} // namespace weather_effects_internal

using namespace weather_effects_internal;

// Leaves the precipitation and its sound alone; ReleasePrecipitation ends those. With the seen
// serial back at 0, a weather whose serial is not 0 counts as a new request unless SkipRequestsOf
// is called afterwards.
void WeatherEffects::Reset() {
    m_LastFrameTime = 0;
    m_SeenSerial = 0;
    m_FlashRequest = 0;
    m_FlashKind = 0;
    m_FlashActive = 0;
    m_FlashDelay = 0;
    m_StrikeDistance = 0;
    m_ThunderPending = 0;
    m_ThunderTimer = 10000;
    m_HasStrikePosition = 0;
    m_StrikePosition = K_Vector3();
    m_BlinkIndex = 0;
    m_FadeTo = m_FadeFrom = K_Color();
    m_FadeStart = m_FadeEnd = 0;
    m_FadeActive = 0;
    m_LastFlashColor = K_Color();
}

int WeatherEffects::InitPrecipitation(const ParticleSystem* pDefinition) {
    ReleasePrecipitation();
    m_HasPrecipitation = m_Precipitation.InitFromDefinition(pDefinition);
    return m_HasPrecipitation;
}

void WeatherEffects::ReleasePrecipitation() {
    if (m_PrecipitationSound && m_pSound && m_pSound->pStop) m_pSound->pStop(m_PrecipitationSound, 0.0f);
    m_PrecipitationSound = 0;
    m_Precipitation.Reset();
    m_HasPrecipitation = 0;
}

// Prefers the first emitter still emitting and falls back to the head of the list; null only when
// the list is empty.
ParticleEmitter* WeatherEffects::GetPrecipitationEmitter() {
    auto* pHead = m_Precipitation.m_Running.GetHeadNode();
    for (auto* pNode = pHead; pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data.m_Emitting) return &pNode->m_Data;
    return pHead ? &pHead->m_Data : nullptr;
}

void WeatherEffects::UpdatePrecipitation(const Weather& weather, uint32_t time,
                                         const PrecipitationView& view) {
    if (!weather.m_Enabled || !m_HasPrecipitation) return;
    ParticleSystem& system = m_Precipitation;
    const uint32_t threshold = weather.m_RainThreshold;
    const float humidity = weather.m_Humidity;
    // The sign test comes first because converting a negative or NaN float to unsigned is
    // undefined. The fraction is cut off: with a threshold of 60, 59.9 is still dry and 60.0
    // rains.
    if (!(humidity >= 0.0f) || uint32_t(humidity) < threshold) {
        if (m_PrecipitationSound && m_pSound && m_pSound->pStop) m_pSound->pStop(m_PrecipitationSound, 1.5f);
        m_PrecipitationSound = 0;
        if (system.m_Emitting) system.StopEmitting();
        // After the emission stops, the system is updated until it reports itself finished, so
        // what is already in the air can still come down.
        if (!system.m_Emitting && system.m_Finished) return;
        system.Update(view.m_Eye, time);
        return;
    }
    system.Start(time);
    ParticleEmitter* pEmitter = GetPrecipitationEmitter();
    if (!pEmitter) return; // a system without an emitter: nothing falls
    // Strength within the rainy range: threshold 60 and humidity 80 give 20 / 40 = 0.5. A
    // threshold of 100 or more would leave nothing to divide by, so it counts as full strength.
    const float t = threshold >= 100 ? 1.0f : Clamp((humidity - float(threshold)) / (100.0f - float(threshold)), 0.0f, 1.0f);
    pEmitter->SetRate(weather.m_RainAmount);
    const WeatherRecord& record = weather.GetRecord();
    const float z = float(record.m_MinSpeed) + float(record.m_MaxSpeed - record.m_MinSpeed) * t;
    if (ParticleType* pType = pEmitter->m_pType) {
        float* acceleration = pType->m_Block.m_Acceleration;
        if (view.m_Kind == 0) {
            // Kind 0 falls straight. For the other kinds the sideways pull is a random walk: each
            // frame adds a small step to the value left in the type, held to -1..1.
            acceleration[0] = acceleration[1] = 0.0f;
        } else {
            for (int axis = 0; axis < 2; ++axis)
                acceleration[axis] = Clamp(acceleration[axis] + m_VisualRand.NextFloat(-0.01f, 0.01f), -1.0f, 1.0f);
        }
        acceleration[2] = z;
        if (view.m_Kind == 1) {
            // Snow is launched downwards at the fall speed and drifts; its flakes (the type the
            // falling one turns into) melt sooner the wetter it is.
            pEmitter->m_Block.m_Speed = std::fabs(z);
            // The launch speed already carries the fall, so the downward pull set above is taken
            // back.
            acceleration[2] = 0.0f;
            pEmitter->m_Block.m_PitchVariance = 45.0f - 25.0f * t;
            if (ParticleType* pFlake = pType->GetTransformTarget(0)) {
                // At t = 0.5 the lifetime is 0.6 and its variance 0.275; the variance is capped at
                // the lifetime so that no flake gets a negative one.
                pFlake->m_Block.m_Lifetime = 1.0f - 0.8f * t;
                const float variance = 0.5f - 0.45f * t;
                pFlake->m_Block.m_LifetimeVariance = variance < 1.0f - 0.8f * t ? variance : 1.0f - 0.8f * t;
            }
        }
    }
    K_Vector3 position, size;
    PlaceEmitter(view.m_Kind == 0 ? 0 : 1, view.m_Eye, view.m_Target, view.m_Forward, view.m_ViewSize,
                 view.m_WorldWidth, view.m_WorldHeight, view.m_ViewTop, position, size);
    pEmitter->m_Block.m_ShapeSize[0] = size.x;
    pEmitter->m_Block.m_ShapeSize[1] = size.y;
    pEmitter->m_Block.m_ShapeSize[2] = size.z;
    system.SetPosition(position);
    // The square moves with the camera, so live flakes left behind are brought in at its other
    // side; otherwise the snow would thin out ahead of a moving view.
    if (view.m_Kind == 1)
        for (Particle* p = pEmitter->GetFirstLive(); p; p = p->m_pNext) WrapIntoSquare(position, size, p->m_Position);
    system.Update(view.m_Eye, time);
    // The sound follows the rain's strength; an instance that ended starts again.
    if (record.m_SoundEvent >= 0 && m_pSound) {
        const float volume = weather.m_SoundVolumeLow + (weather.m_SoundVolumeHigh - weather.m_SoundVolumeLow) * t;
        if (m_PrecipitationSound && m_pSound->pIsPlaying && m_pSound->pIsPlaying(m_PrecipitationSound)) {
            if (m_pSound->pSetVolume) m_pSound->pSetVolume(m_PrecipitationSound, volume);
        } else if (m_pSound->pPlay2D) {
            m_PrecipitationSound = m_pSound->pPlay2D(record.m_SoundEvent, volume);
        }
    }
    // While it rains a pending thunder plays at the next frame.
    m_ThunderTimer = 1;
}

// Takes the weather's current request as already seen, so that it starts no flash here.
void WeatherEffects::SkipRequestsOf(const Weather& weather) {
    m_SeenSerial = weather.m_FlashSerial;
}

void WeatherEffects::UpdateLightningFlash(const Weather& weather, uint32_t time) {
    // A new request of the weather replaces a running flash, as its own request would.
    if (weather.m_FlashSerial != m_SeenSerial) {
        m_SeenSerial = weather.m_FlashSerial;
        m_FlashActive = 0;
        m_FlashRequest = 1;
        m_FlashKind = weather.m_FlashKind;
        m_HasStrikePosition = weather.m_HasStrikePosition;
        m_StrikePosition = weather.m_StrikePosition;
    }
    // The signed difference of unsigned times stays right when the clock wraps.
    const int32_t dt = int32_t(time - m_LastFrameTime);
    m_LastFrameTime = time;
    m_ThunderTimer -= dt;
    // Checked before a new flash is started below, so a strike's thunder comes at the next call at
    // the earliest.
    if (m_ThunderPending && m_ThunderTimer <= 0) {
        K_Vector3 position = m_StrikePosition;
        if (!m_HasStrikePosition) {
            K_Vector3 eye;
            gGameCamera.GetEyeAndTarget(eye, position);
        }
        if (m_pPlayThunder) m_pPlayThunder(ThunderEvent(m_StrikeDistance), position);
        m_ThunderPending = 0;
    }
    if (!m_FlashRequest) return;
    // Only kind 0 depends on the weather record's permission; other kinds flash in any weather.
    if (!weather.GetRecord().m_LightningAllowed && m_FlashKind == 0) {
        m_FlashRequest = 0;
        m_FlashDelay = 1;
        return;
    }
    // The request flag stays set for the whole flash, which is what lets later calls reach this
    // countdown; DrawFlash clears both flags at the end.
    if (m_FlashActive) {
        m_FlashDelay -= dt;
        return;
    }
    m_FlashDelay = 0;
    m_FlashActive = 1;
    m_ThunderPending = 1;
    m_StrikeDistance = m_FlashKind ? m_VisualRand.NextBelow(10) : m_VisualRand.NextBelow(100);
    // 50 ms for each unit of distance: a strike at 20 is heard after about a second. While rain or
    // snow falls, UpdatePrecipitation overwrites this with 1.
    m_ThunderTimer = int32_t(float(m_StrikeDistance) * 0.01f * 5000.0f);
}

// Near is 0..13, middle 14..41, far from 42. DrawFlash uses the same limits for its brightness, so
// change them together.
int32_t WeatherEffects::ThunderEvent(uint32_t strikeDistance) {
    if (strikeDistance <= 13) return kThunderNear;
    return strikeDistance > 41 ? kThunderFar : kThunderMiddle;
}

int WeatherEffects::DrawFlash(const Weather& weather, int strikeVisible) {
    if (!weather.m_Enabled) return 0;
    // Returns without touching the state, so the blinks of a placed strike wait until it is
    // visible; its thunder does not wait.
    if (m_HasStrikePosition && !strikeVisible) return 0;
    if (!m_FlashRequest && !m_FlashActive) return 0;
    // Too far away to light the screen: the flash ends here undrawn, but its thunder stays
    // pending.
    if (m_StrikeDistance >= 42) {
        m_BlinkIndex = 0;
        m_FlashRequest = 0;
        m_FlashKind = 0;
        m_FlashActive = 0;
        return 0;
    }
    if (m_FlashDelay > 0) return 0;
    const float a = m_StrikeDistance <= 13 ? 0.4f : 0.2f;
    const float b = m_StrikeDistance <= 13 ? 0.2f : 0.1f;
    const float level = (m_BlinkIndex & 1) ? b : a;
    m_LastFlashColor = K_Color(level, level, level, 0.5f);
    float width, height;
    ScreenSize(width, height);
    RasterizerSlots& table = RasterizerFuncTable;
    uint32_t previousSource = 0, previousDestination = 0;
    int previousBlend = 0, previousWrite = 0;
    // Both factors are one, so the grey is added to the picture and brightens it. The old factors
    // are fetched here and put back after the quad.
    if (table.SetAlphaBlendEx)
        previousBlend = table.SetAlphaBlendEx(1, &previousSource, &previousDestination, kBlendOne, kBlendOne);
    if (table.SetZWrite) previousWrite = table.SetZWrite(0);
    ScreenQuad::DrawQuad(0.0f, 0.0f, width, height, nullptr, 0, Pack(m_LastFlashColor), 0.0001f);
    if (table.SetZWrite) table.SetZWrite(previousWrite);
    if (table.SetAlphaBlendEx)
        table.SetAlphaBlendEx(previousBlend, nullptr, nullptr, previousSource, previousDestination);
    // The four blinks alternate the two levels and come at 0, 40, 160 and 200 ms at the earliest.
    // Only the step back to index 0 gives a delay of 0, which ends the flash.
    m_BlinkIndex = (m_BlinkIndex + 1) & 3;
    m_FlashDelay = kBlinkDelays[m_BlinkIndex];
    if (m_FlashDelay == 0) {
        m_FlashRequest = 0;
        m_FlashKind = 0;
        m_FlashActive = 0;
        m_FlashDelay = 1;
    }
    return 1;
}

// Without a running fade this is the last target, which is where the next FadeTo begins.
K_Color WeatherEffects::GetFadeColor(uint32_t now) const {
    if (!m_FadeActive) return m_FadeTo;
    // A fade of no duration shows its target at once.
    float u = 1.0f;
    // A fade from 1000 to 1500 is at 0.5 when now is 1250; past its end the clamp holds the
    // target.
    if (m_FadeEnd != m_FadeStart) u = Clamp(float(int32_t(now - m_FadeStart)) / float(m_FadeEnd - m_FadeStart), 0.0f, 1.0f);
    return K_Color(m_FadeFrom.r * (1.0f - u) + m_FadeTo.r * u, m_FadeFrom.g * (1.0f - u) + m_FadeTo.g * u,
                   m_FadeFrom.b * (1.0f - u) + m_FadeTo.b * u, m_FadeFrom.a * (1.0f - u) + m_FadeTo.a * u);
}

void WeatherEffects::FadeTo(float r, float g, float b, float a, uint32_t duration, uint32_t now) {
    // Must be read before the fields below change: a fade begun in the middle of another goes on
    // from the colour now shown, without a jump.
    m_FadeFrom = GetFadeColor(now);
    m_FadeTo = K_Color(r, g, b, a);
    m_FadeStart = now;
    m_FadeEnd = now + duration;
    m_FadeActive = 1;
}

void WeatherEffects::StopFade() {
    m_FadeStart = m_FadeEnd = 0;
    m_FadeActive = 0;
}

int WeatherEffects::DrawFade(uint32_t now) {
    if (!m_FadeActive) return 0;
    // Only a fade to near transparency ends by itself. One that ends in a visible colour is drawn
    // on until StopFade or another FadeTo.
    if (int32_t(now - m_FadeEnd) > 0 && m_FadeTo.a < 0.01f) {
        StopFade();
        return 0;
    }
    float width, height;
    ScreenSize(width, height);
    RasterizerSlots& table = RasterizerFuncTable;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    const int depth = table.SetZEnable ? table.SetZEnable(0) : 0;
    ScreenQuad::DrawQuad(0.0f, 0.0f, width, height, nullptr, 0, Pack(GetFadeColor(now)), 0.0001f);
    if (depth && table.SetZEnable) table.SetZEnable(1);
    return 1;
}

void WeatherEffects::PlaceEmitter(int kind, const K_Vector3& eye, const K_Vector3& target,
                                  const K_Vector3& forward, float viewSize, float worldWidth,
                                  float worldHeight, float viewTop, K_Vector3& position,
                                  K_Vector3& size) {
    const float dx = target.x - eye.x, dy = target.y - eye.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    // The point lies ahead of the eye by the level distance between eye and target.
    position = eye + forward * l;
    if (kind == 0) {
        size.Set(viewSize, l, 0.0f);
        position.x = Clamp(position.x, 0.0f, worldWidth - 0.01f);
        position.y = Clamp(position.y, 0.0f, worldHeight - 0.01f);
        position.z = eye.z;
        return;
    }
    size.Set(30.0f, 30.0f, 0.0f);
    // The position is the square's lower corner, hence half a side back and a whole side kept free
    // at the far edge: in a world 256 wide, a point at x = 250 gives 235, held to 225.99.
    position.x = Clamp(position.x - 15.0f, 0.0f, worldWidth - 30.01f);
    position.y = Clamp(position.y - 15.0f, 0.0f, worldHeight - 30.01f);
    position.z = viewTop;
}

// Moves a point by one side per call, so one farther out needs several calls. With the corner at
// 100 and a side of 30, 95 becomes 125 and 133 becomes 103. Height is left alone.
void WeatherEffects::WrapIntoSquare(const K_Vector3& position, const K_Vector3& size, K_Vector3& p) {
    if (p.x < position.x) p.x += size.x;
    else if (p.x > position.x + size.x) p.x -= size.x;
    if (p.y < position.y) p.y += size.y;
    else if (p.y > position.y + size.y) p.y -= size.y;
}
