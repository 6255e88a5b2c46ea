#pragma once
// What the player sees and hears of the weather: the rain or snow falling in front of the camera
// with its sound, the lightning's flash sequence (short full-screen additive blinks) with its
// thunder, and the screen fade overlay of scripts. One global object (gWeatherEffects),
// presentation only: it reads the weather, takes its flash requests by their count and draws
// from its own random generator, none of the game's streams.
#include "effects/ParticleSystem.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class Weather;

// Where the camera that the precipitation follows looks: the game camera, or the script camera
// while it runs (its view size 30). viewTop is the highest z of the view volume's corners.
struct PrecipitationView {
    int32_t m_Kind = 0; // the level's precipitation kind: 0 rain, others snow-like
    K_Vector3 m_Eye, m_Target, m_Forward;
    float m_ViewSize = 30.0f;
    float m_WorldWidth = 0.0f, m_WorldHeight = 0.0f;
    float m_ViewTop = 0.0f;
};

// The precipitation's sound: a looping 2-D event (handle, 0 when it did not start), its volume,
// whether an instance still plays, and a stop with a fade in seconds. None in tests and headless.
struct PrecipitationSoundHooks {
    uint32_t (*pPlay2D)(int32_t event, float volume);
    void (*pSetVolume)(uint32_t handle, float volume);
    int (*pIsPlaying)(uint32_t handle);
    void (*pStop)(uint32_t handle, float fadeSeconds);
};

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
    void SetPrecipitationSoundHooks(const PrecipitationSoundHooks* pHooks) { m_pSound = pHooks; }
    void SeedVisualRandom(uint32_t seed) { m_VisualRand.Seed(seed); }

    // The level's precipitation system from its loaded definition (held here, not taken from
    // a pool); null: none, and nothing falls. Release stops its sound and clears it.
    int InitPrecipitation(const ParticleSystem* pDefinition);
    void ReleasePrecipitation();
    // A frame's precipitation, before the particles are drawn (only with the weather enabled):
    // below the weather's threshold it stops emitting, stops its sound and lets the last drops
    // fall; at or above it emits at the weather's rain amount, falls faster (or, for snow, drifts
    // and lives shorter) the wetter it is, follows the camera and plays its sound at a volume
    // between the record's low and high. The particles go to the frame's particle queue.
    void UpdatePrecipitation(const Weather& weather, uint32_t time, const PrecipitationView& view);
    const ParticleSystem& GetPrecipitation() const { return m_Precipitation; }
    int HasPrecipitation() const { return m_HasPrecipitation; }
    uint32_t GetPrecipitationSound() const { return m_PrecipitationSound; }
    // The emitter the weather steers: the first running one that emits, else the first; null
    // without a started system.
    ParticleEmitter* GetPrecipitationEmitter();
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
    const PrecipitationSoundHooks* m_pSound = nullptr;
    ParticleSystem m_Precipitation;
    int m_HasPrecipitation = 0;
    uint32_t m_PrecipitationSound = 0;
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
