#pragma once
// What the player sees and hears of the weather's lightning and of script fades: the flash
// sequence (short full-screen additive blinks) with its thunder, the screen fade overlay, and
// where the precipitation emitter sits in front of the camera. One global object
// (gWeatherEffects), presentation only: it takes the weather's flash requests by their count and
// draws from its own random generator, none of the game's streams.
#include "k_standard/K_Color.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Weather;

class WeatherEffects {
public:
    static constexpr int32_t kThunderNear = 359;
    static constexpr int32_t kThunderFar = 360;
    static constexpr int32_t kThunderMiddle = 361;

    WeatherEffects() { Reset(); }

    void Reset();
    // The thunder's sound (the game plays the event at the point); none in tests and headless.
    void SetThunderHook(void (*pPlay)(int32_t event, const K_Vector3& position)) {
        m_pPlayThunder = pPlay;
    }
    void SeedVisualRandom(uint32_t seed) { m_VisualRand.Seed(seed); }
    // A new level: requests made before it are not shown.
    void SkipRequestsOf(const Weather& weather);

    // The lightning timing of a frame at this time: thunder when its countdown ran out, a new
    // flash for a new request of the weather.
    void UpdateLightningFlash(const Weather& weather, uint32_t time);
    // The flash's blink (only with the weather enabled); visible tells whether a strike with a
    // position can be seen (the fog and the screen). 1 when a quad was drawn.
    int DrawFlash(const Weather& weather, int strikeVisible);

    void FadeTo(float r, float g, float b, float a, uint32_t duration, uint32_t now);
    void StopFade();
    // 1 when the overlay was drawn.
    int DrawFade(uint32_t now);
    K_Color GetFadeColor(uint32_t now) const; // the colour shown at that time

    // 359 up to distance 13, 360 above 41, 361 between.
    static int32_t ThunderEvent(uint32_t strikeDistance);
    // The precipitation emitter in front of the camera: kind 0 a (viewSize x L) sheet at the
    // eye's height, other kinds a 30 x 30 square at the view's top; P clamped into the map.
    static void PlaceEmitter(int kind, const K_Vector3& eye, const K_Vector3& target,
                             const K_Vector3& forward, float viewSize, float worldWidth,
                             float worldHeight, float viewTop, K_Vector3& position,
                             K_Vector3& size);
    // A snow particle that left the emitter's square comes back in from the opposite side.
    static void WrapIntoSquare(const K_Vector3& position, const K_Vector3& size, K_Vector3& p);

    int IsFlashActive() const { return m_FlashActive; }
    int IsFlashRequested() const { return m_FlashRequest; }
    int32_t GetFlashDelay() const { return m_FlashDelay; }
    uint32_t GetStrikeDistance() const { return m_StrikeDistance; }
    int IsThunderPending() const { return m_ThunderPending; }
    int32_t GetThunderTimer() const { return m_ThunderTimer; }
    uint32_t GetBlinkIndex() const { return m_BlinkIndex; }
    int IsFadeActive() const { return m_FadeActive; }
    // Set in tests to check the blink brightness.
    K_Color m_LastFlashColor;

private:
    void (*m_pPlayThunder)(int32_t, const K_Vector3&) = nullptr;
    K_Random m_VisualRand;
    uint32_t m_LastFrameTime;
    uint32_t m_SeenSerial;
    int m_FlashRequest;
    int32_t m_FlashKind;
    int m_FlashActive;
    int32_t m_FlashDelay;
    uint32_t m_StrikeDistance;
    int m_ThunderPending;
    int32_t m_ThunderTimer;
    int m_HasStrikePosition;
    K_Vector3 m_StrikePosition;
    uint32_t m_BlinkIndex;
    K_Color m_FadeTo, m_FadeFrom;
    uint32_t m_FadeStart, m_FadeEnd;
    int m_FadeActive;
};

extern WeatherEffects gWeatherEffects;
