#pragma once
// The level's weather: a humidity between 0 and 100 that drifts toward a target chosen inside
// the level's range, and the rain (or snow), lightning, cloud cover, ambient light and cloud
// speed that follow from it. One global object; updated once per game turn in lockstep (its
// draws come from the weather random stream), saved with the game, steered by level scripts.
// What the player sees and hears of it is drawn elsewhere: the drawing side installs its hooks,
// and a headless game leaves them empty.
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_File;
class K_Texture;
class Terrain;

// The drawing side's part of the weather's set-up and turn update.
struct WeatherPresentationHooks {
    // The precipitation particle system of the level's record, by definition name.
    void (*pInitPrecipitation)(const K_String& systemName);
    // The cloud layers: texture name, start time and persistence factor (the octaves follow
    // the detail option); then each turn the time, the cover 0..1 and whether the climate is
    // snowy. pGetCloudTexture gives the layers' texture for the terrain's cloud shadows (null:
    // none) and pGetCloudRepeat the world units it covers.
    void (*pInitClouds)(const char* textureName, uint32_t time, float factor);
    void (*pUpdateClouds)(uint32_t now, float cover, int snowy);
    K_Texture* (*pGetCloudTexture)();
    uint32_t (*pGetCloudRepeat)();
    // The light manager's ambient intensity 0..1.
    void (*pSetAmbientIntensity)(float intensity);
};

constexpr uint32_t kWeatherPartVersion = 100;
constexpr uint32_t kWeatherExpansionBit = 0x80000000u;

// The level's precipitation record as the weather reads it (Data_Precipitation: the name is
// field 2; threshold 3, maximum amount 5, maximum lightning 14, minimum and maximum fall speed
// 4 and 6, lightning allowed 7, sound event 12 (-1 none); sound volumes 16 and 17).
struct WeatherRecord {
    K_String m_SystemName;
    int32_t m_Threshold = 75;
    int32_t m_MaxAmount = 200;
    int32_t m_MinSpeed = 0;
    int32_t m_MaxSpeed = 0;
    int32_t m_LightningAllowed = 1;
    int32_t m_MaxLightning = 10;
    int32_t m_SoundEvent = -1;
    float m_SoundVolumeLow = 0.3f;
    float m_SoundVolumeHigh = 0.75f;
};

class Weather {
public:
    Weather();

    static void SetPresentationHooks(const WeatherPresentationHooks* pHooks);

    // The level whose weather this is (its precipitation kind, climate, weather values, the
    // cloud shadows it drives); null: none.
    void SetTerrain(Terrain* pTerrain) { m_pTerrain = pTerrain; }
    // detail 0..4 (larger counts as 4).
    void Init(uint32_t detail);
    void Reset();
    void InitClouds();
    void Release();
    void SetEnabled(int enabled);
    float GetRainFraction() const; // 0..1; 0 when the maximum amount is 0
    void SetHumidity(float h);
    int SetTargetHumidity(uint32_t h, int32_t overrideTarget); // 5
    void Dry();
    void DryStrongly();
    // Scripts and buildings: a flash of that kind, at a position or none.
    void FlashLightning(int32_t kind, const K_Vector3* pPosition);
    void Update();

    // The saved part: version word (bit 31 in expansion games), enabled (expansion games only),
    // humidity, rain amount, target, lightning count, override. Load refuses a version other
    // than 100, non-finite floats and a humidity or target outside 0..100, with a refusal line;
    // *pExpansion is bit 31 of the version word.
    int Save(K_File& file, int expansion) const;
    int Load(K_File& file, int* pExpansion);

    const WeatherRecord& GetRecord() const { return m_Record; }

    uint32_t m_Enabled;
    float m_Humidity;
    float m_RainAmount;
    int32_t m_LightningCount;
    float m_TargetHumidity;
    uint32_t m_HumidityMin, m_HumidityMax;
    uint32_t m_RainThreshold;
    uint32_t m_LightningThreshold;
    int32_t m_MaxRainAmount;
    int32_t m_MaxLightning;
    uint32_t m_TargetInterval, m_TargetJitter;
    float m_HumidityStep;
    int32_t m_OverrideTarget;
    float m_SoundVolumeLow, m_SoundVolumeHigh;
    int32_t m_TargetTimer, m_LightningTimer;
    uint32_t m_LastUpdateTime;
    // Lightning requests for the drawing side, and the thunder countdown it runs down.
    int m_FlashRequest;
    int32_t m_FlashKind;
    int m_FlashActive;
    int m_HasStrikePosition;
    K_Vector3 m_StrikePosition;
    int32_t m_ThunderTimer;
    // Counts the requests (never saved): the drawing side takes each new one by this count and
    // keeps its flash on its own, so frames change nothing here.
    uint32_t m_FlashSerial = 0;

private:
    void ClampTarget();
    uint32_t NextTargetTime();

    Terrain* m_pTerrain;
    WeatherRecord m_Record;
};

extern Weather gWeather;

// The world set-up's weather steps for a loaded level: Init(4), the level's humidity range,
// the cloud texture and its repeat to the terrain, and the level's starting humidity.
void SetUpLevelWeather(Weather& weather, Terrain& terrain);
