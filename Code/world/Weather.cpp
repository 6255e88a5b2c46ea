/*
 * Steps a humidity toward a target on each Update and works out rain, lightning, cloud cover and
 * the terrain's rain level from where it stands against the thresholds and the level's range.
 * SetUpLevelWeather prepares a level: it attaches the terrain, runs Init, which resets the state
 * from the terrain's precipitation record, and then sets the range and the starting humidity.
 * Between updates the setters and the Dry methods change humidity, target or step, and the next
 * Update carries on from there. Random draws come from gWeatherRand, so their number and order are
 * part of the simulation. Drawing is reached only through hooks that may be null.
 */
#include "world/Weather.h"

#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Terrain.h"

#include <cmath>
#include <cstring>

Weather gWeather;

namespace kweather_internal {

// Shared by all Weather objects. The struct is not copied, so it must stay alive while it is
// installed.
const WeatherPresentationHooks* g_pHooks = nullptr;

float Clamp(float v, float low, float high) {
    if (!(v > low)) return low; // NaN goes to the low bound
    return v > high ? high : v;
}

// Without a terrain or a matching row the defaults of WeatherRecord come back, such as threshold
// 75 and maximum amount 200, so callers need no failure case.
WeatherRecord ReadRecord(const Terrain* pTerrain) {
    WeatherRecord record;
    const Data_Precipitation* pRow =
        pTerrain ? gDatLoader.FindPrecipitationRecord(int(pTerrain->m_Precipitation)) : nullptr;
    if (!pRow) return record;
    record.m_SystemName = pRow->m_Open2;
    record.m_Threshold = pRow->m_Open3;
    record.m_MaxAmount = pRow->m_Open5;
    record.m_MaxLightning = pRow->m_Open14;
    record.m_MinSpeed = pRow->m_Open4;
    record.m_MaxSpeed = pRow->m_Open6;
    record.m_LightningAllowed = pRow->m_Open7;
    record.m_SoundEvent = pRow->m_Open12;
    record.m_SoundVolumeLow = pRow->m_Open16;
    record.m_SoundVolumeHigh = pRow->m_Open17;
    return record;
}

// A threshold is a percentage of humidity: outside 0..100 the fractions below lose meaning.
uint32_t Percentage(int32_t v) {
    return v < 0 ? 0u : (v > 100 ? 100u : uint32_t(v));
}

// The fraction of the way from threshold to 100, clamped to 0..1 (1 when the threshold is 100).
float AboveThreshold(float humidity, uint32_t threshold) {
    // Handled apart because the division below would be by zero. Otherwise a humidity of 80 over a
    // threshold of 75 gives 5 / 25 = 0.2.
    if (threshold >= 100) return humidity >= 100.0f ? 1.0f : 0.0f;
    return Clamp((humidity - float(threshold)) / (100.0f - float(threshold)), 0.0f, 1.0f);
}

} // namespace kweather_internal

Weather::Weather()
    : m_Enabled(1), m_Humidity(50.0f), m_RainAmount(0.0f), m_LightningCount(0),
      m_TargetHumidity(100.0f), m_HumidityMin(0), m_HumidityMax(100), m_RainThreshold(75),
      m_LightningThreshold(75), m_MaxRainAmount(200), m_MaxLightning(10), m_TargetInterval(120000),
      m_TargetJitter(10000), m_HumidityStep(0.008f), m_OverrideTarget(0), m_SoundVolumeLow(0.3f),
      m_SoundVolumeHigh(0.75f), m_TargetTimer(0), m_LightningTimer(0), m_LastUpdateTime(0),
      m_FlashRequest(0), m_FlashKind(0), m_FlashActive(0), m_HasStrikePosition(0),
      m_ThunderTimer(10000), m_pTerrain(nullptr) {}

void Weather::SetPresentationHooks(const WeatherPresentationHooks* pHooks) {
    kweather_internal::g_pHooks = pHooks;
}

void Weather::Init(uint32_t detail) {
    using kweather_internal::g_pHooks;
    // Keeps the divisor 5 - detail at 1 or more.
    if (detail > 4) detail = 4;
    Reset();
    m_LastUpdateTime = gGameTimer.GetGameTime();
    if (g_pHooks && g_pHooks->pInitPrecipitation)
        g_pHooks->pInitPrecipitation(m_Record.m_SystemName);
    InitClouds();
    m_OverrideTarget = 0;
    // Must follow Reset, which writes the undivided maximum. With a record maximum of 200, detail
    // 4 keeps 200 and detail 0 leaves 40.
    m_MaxRainAmount = m_Record.m_MaxAmount / int32_t(5 - detail);
}

// Takes its record from the attached terrain, so SetTerrain has to come first. The last update
// time and the flash serial are left alone; Init sets the time itself.
void Weather::Reset() {
    m_Record = kweather_internal::ReadRecord(m_pTerrain);
    m_Enabled = 1;
    m_Humidity = 50.0f;
    m_RainAmount = 0.0f;
    m_LightningCount = 0;
    m_TargetHumidity = 100.0f;
    m_HumidityMin = 0;
    m_HumidityMax = 100;
    m_RainThreshold = m_LightningThreshold = kweather_internal::Percentage(m_Record.m_Threshold);
    m_MaxRainAmount = m_Record.m_MaxAmount;
    m_HumidityStep = 0.008f;
    m_MaxLightning = m_Record.m_MaxLightning;
    m_TargetInterval = 120000;
    m_TargetJitter = 10000;
    m_SoundVolumeLow = m_Record.m_SoundVolumeLow;
    m_SoundVolumeHigh = m_Record.m_SoundVolumeHigh;
    // A target timer at 0 makes the next Update draw a target at once, so the 100 set above is
    // only a placeholder.
    m_TargetTimer = m_LightningTimer = 0;
    m_ThunderTimer = 10000;
    m_FlashRequest = m_FlashActive = m_HasStrikePosition = 0;
    m_FlashKind = 0;
    m_StrikePosition = K_Vector3();
    m_OverrideTarget = 0;
}

void Weather::InitClouds() {
    using kweather_internal::g_pHooks;
    if (g_pHooks && g_pHooks->pInitClouds)
        g_pHooks->pInitClouds("varncloudtexture", m_LastUpdateTime, 0.99f);
}

void Weather::Release() {
    // The assignment below replaces the whole object, terrain pointer included, so the pointer is
    // carried across it and the terrain can still be told to drop its cloud texture.
    Terrain* pTerrain = m_pTerrain;
    *this = Weather();
    m_pTerrain = pTerrain;
    if (m_pTerrain) m_pTerrain->m_pCloudTexture = nullptr;
}

// Switching off sets humidity and target to 0. Switching on does not bring them back: the humidity
// climbs again from 0 once Update draws a new target.
void Weather::SetEnabled(int enabled) {
    using kweather_internal::g_pHooks;
    m_Enabled = enabled ? 1 : 0;
    if (enabled) {
        if (m_pTerrain)
            m_pTerrain->m_pCloudTexture =
                g_pHooks && g_pHooks->pGetCloudTexture ? g_pHooks->pGetCloudTexture() : nullptr;
        return;
    }
    m_Humidity = m_TargetHumidity = 0.0f;
    if (m_pTerrain) m_pTerrain->m_pCloudTexture = nullptr;
}

float Weather::GetRainFraction() const {
    if (m_MaxRainAmount == 0) return 0.0f;
    return m_RainAmount / float(m_MaxRainAmount);
}

// A scripted override may leave the level's range but not 0..100; without one the target is held
// between the level's minimum and maximum.
void Weather::ClampTarget() {
    using kweather_internal::Clamp;
    if (m_OverrideTarget)
        m_TargetHumidity = Clamp(m_TargetHumidity, 0.0f, 100.0f);
    else
        m_TargetHumidity = Clamp(m_TargetHumidity, float(m_HumidityMin), float(m_HumidityMax));
}

// Only the target is held to the level's range, not the humidity itself: with a range of 20..60, a
// call with 80 gives humidity 80 and target 60.
void Weather::SetHumidity(float h) {
    if (!m_Enabled) return;
    h = kweather_internal::Clamp(h, 0.0f, 100.0f);
    m_Humidity = m_TargetHumidity = h;
    if (!m_OverrideTarget) ClampTarget();
}

uint32_t Weather::NextTargetTime() {
    // Centres the jitter on the interval: with the defaults, 120000 plus a draw below 10000 minus
    // 5000 gives 115000 to 124999 ms.
    return m_TargetInterval + gWeatherRand.NextBelow(m_TargetJitter) - m_TargetJitter / 2;
}

// Sets a target to be reached in about a fifth of the usual interval. For t = 24000 that is 240
// updates, so going from 50 to 98 takes a step of 0.2. The override must be stored before
// ClampTarget, which picks its limits by it. While the weather is disabled it returns before the
// random draw.
int Weather::SetTargetHumidity(uint32_t h, int32_t overrideTarget) {
    if (!m_Enabled) return 5;
    m_OverrideTarget = overrideTarget;
    const uint32_t t = NextTargetTime() / 5;
    m_TargetTimer = int32_t(t);
    m_TargetHumidity = float(h > 100 ? 100 : h);
    ClampTarget();
    // Reached after t / 100 updates; a time under 100 ms takes one.
    const uint32_t updates = t / 100 ? t / 100 : 1;
    m_HumidityStep = (m_TargetHumidity - m_Humidity) / float(updates);
    return 5;
}

// Takes effect at once as well as over time: humidity 50 with target 60 becomes 49.65 with target
// 59. The step is negative even when the target lies above, so the humidity goes on falling until
// a new step is set.
void Weather::Dry() {
    m_TargetHumidity -= 1.0f;
    m_Humidity -= 0.35f;
    m_HumidityStep = -0.03f;
    ClampTarget();
    m_Humidity = kweather_internal::Clamp(m_Humidity, 0.0f, 100.0f);
}

// Leaves the humidity itself for Update to lower. From 70 the target is 20, or the level's minimum
// if that is higher and no override is set; at 0.05 an update, 50 points take 1000 updates.
void Weather::DryStrongly() {
    m_TargetHumidity = m_Humidity - 50.0f;
    m_HumidityStep = -0.05f;
    ClampTarget();
}

// The position is copied, so the caller's vector may go away after the call. A null position
// clears the flag and zeroes the stored vector.
void Weather::FlashLightning(int32_t kind, const K_Vector3* pPosition) {
    if (!m_Enabled) return;
    m_FlashActive = 0;
    m_FlashKind = kind;
    m_FlashRequest = 1;
    ++m_FlashSerial;
    m_HasStrikePosition = pPosition != nullptr;
    m_StrikePosition = pPosition ? *pPosition : K_Vector3();
}

void Weather::Update() {
    using namespace kweather_internal;
    const uint32_t now = gGameTimer.GetGameTime();
    // Unsigned subtraction keeps the difference right when the clock wraps: from 0xFFFFFF9C to
    // 0x64 it is 200.
    const int32_t dt = int32_t(now - m_LastUpdateTime);
    // Stored before the enabled test, so that time spent disabled is not taken off the timers in
    // one lump later.
    m_LastUpdateTime = now;
    if (!m_Enabled) return;
    m_TargetTimer -= dt;
    m_LightningTimer -= dt;
    // The override value doubles as the humidity at which the override ends: once within 3 points
    // of it, the level's own range takes over at the next target draw. 0 means no override.
    if (m_OverrideTarget && std::fabs(m_Humidity - float(m_OverrideTarget)) < 3.0f)
        m_OverrideTarget = 0;
    // An active override keeps its target and skips that draw, but still gets a new time and step.
    // The step size is 0.005 to 0.01, so a change of 5 points takes 500 to 1000 updates.
    if (m_TargetTimer <= 0) {
        m_TargetTimer = int32_t(NextTargetTime());
        if (!m_OverrideTarget)
            m_TargetHumidity =
                float(gWeatherRand.NextInRange(int(m_HumidityMin), int(m_HumidityMax)));
        ClampTarget();
        const float s = std::fabs(gWeatherRand.NextFloat(0.0f, 0.005f) + 0.005f);
        m_HumidityStep = m_TargetHumidity > m_Humidity ? s : -s;
    }
    // The step never carries the humidity past its target.
    const float before = m_Humidity;
    m_Humidity = Clamp(m_Humidity + m_HumidityStep, 0.0f, 100.0f);
    // Both tests compare with the humidity before the step, so a crossing is caught from either
    // side. A humidity already on its target is put back on it if the step moves it off.
    if (before <= m_TargetHumidity && m_Humidity > m_TargetHumidity) m_Humidity = m_TargetHumidity;
    if (before >= m_TargetHumidity && m_Humidity < m_TargetHumidity) m_Humidity = m_TargetHumidity;

    if (g_pHooks && g_pHooks->pSetAmbientIntensity)
        g_pHooks->pSetAmbientIntensity(Clamp(0.45f - 0.33f * m_Humidity / 100.0f, 0.0f, 1.0f));
    // Clouds start to gather at half the rain threshold. For a threshold of 75 that is 37.5, and a
    // humidity of 50 gives a cover of 12.5 / 62.5 = 0.2.
    const float half = float(m_RainThreshold) / 2.0f;
    float cover = 0.0f;
    if (m_Humidity >= half) cover = half >= 100.0f ? 1.0f : (m_Humidity - half) / (100.0f - half);
    if (g_pHooks && g_pHooks->pUpdateClouds)
        g_pHooks->pUpdateClouds(now, cover, m_pTerrain && m_pTerrain->m_Climate == 4);
    if (m_pTerrain) {
        // The position within the level's range, not within 0..100: in a range of 20..60 a
        // humidity of 30 gives 0.25. An empty range gives 0 and avoids dividing by zero.
        const float t = m_HumidityMin < m_HumidityMax ? (m_Humidity - float(m_HumidityMin)) /
                                                            float(m_HumidityMax - m_HumidityMin)
                                                      : 0.0f;
        m_pTerrain->SetRainLevel(m_pTerrain->m_WeatherValue1 / 100.0f * t);
    }
    m_RainAmount = float(m_MaxRainAmount) * AboveThreshold(m_Humidity, m_RainThreshold);
    const int32_t old = m_LightningCount;
    m_LightningCount =
        int32_t(float(m_MaxLightning) * AboveThreshold(m_Humidity, m_LightningThreshold));
    // The timer runs down even without lightning and may be far below zero by now; this puts the
    // first flash 4 seconds after the count leaves 0.
    if (old == 0 && m_LightningCount != 0) m_LightningTimer = 4000;
    if (m_LightningTimer <= 0 && m_LightningCount > 0) {
        m_HasStrikePosition = 0;
        m_StrikePosition = K_Vector3();
        m_FlashKind = 0;
        m_FlashRequest = 1;
        ++m_FlashSerial;
        // Spreads the flashes so that the count is roughly their number in two minutes: a count of
        // 4 gives f = 30000 and a wait of 15000 to 44999 ms.
        const uint32_t f = 120000u / uint32_t(m_LightningCount);
        m_LightningTimer = int32_t(gWeatherRand.NextBelow(f) + f - f / 2);
    }
}

int Weather::Save(K_File& file, int expansion) const {
    const uint32_t version = kWeatherPartVersion | (expansion ? kWeatherExpansionBit : 0u);
    if (!file.Write(&version, 4, 1)) return 0;
    if (expansion && !file.Write(&m_Enabled, 4, 1)) return 0;
    return file.Write(&m_Humidity, 4, 1) && file.Write(&m_RainAmount, 4, 1) &&
           file.Write(&m_TargetHumidity, 4, 1) && file.Write(&m_LightningCount, 4, 1) &&
           file.Write(&m_OverrideTarget, 4, 1);
}

// Reads into locals and assigns them only after the last check, so a refusal leaves the weather as
// it was. The caller's expansion flag is the exception: it is written before the version is
// tested.
int Weather::Load(K_File& file, int* pExpansion) {
    const int64_t start = file.Tell();
    auto refuse = [&](const char* check) {
        K_ReportRefusal(file, check, file.Tell() - start);
        return 0;
    };
    uint32_t version = 0;
    if (!file.Read(&version, 4, 1)) return refuse("Weather load failed: short version");
    const int expansion = (version & kWeatherExpansionBit) != 0;
    if (pExpansion) *pExpansion = expansion;
    if ((version & ~kWeatherExpansionBit) != kWeatherPartVersion)
        return refuse("Weather load failed: version is not 100");
    // Starts from the current value because a part without the expansion bit does not store it.
    uint32_t enabled = m_Enabled;
    float humidity, rain, target;
    int32_t lightning, overrideTarget;
    if (expansion && !file.Read(&enabled, 4, 1)) return refuse("Weather load failed: short part");
    // Offset of the humidity within the part, 4 or 8 depending on the enabled word; the refusals
    // below add 4 and 8 to point at the bad value.
    const int64_t floats = file.Tell() - start;
    if (!file.Read(&humidity, 4, 1) || !file.Read(&rain, 4, 1) || !file.Read(&target, 4, 1) ||
        !file.Read(&lightning, 4, 1) || !file.Read(&overrideTarget, 4, 1))
        return refuse("Weather load failed: short part");
    // A saved humidity outside 0..100 or a NaN would carry into every turn after the load.
    if (!(humidity >= 0.0f && humidity <= 100.0f)) {
        K_ReportRefusal(file, "Weather load failed: humidity outside 0..100", floats);
        return 0;
    }
    if (!std::isfinite(rain)) {
        K_ReportRefusal(file, "Weather load failed: rain amount not finite", floats + 4);
        return 0;
    }
    if (!(target >= 0.0f && target <= 100.0f)) {
        K_ReportRefusal(file, "Weather load failed: target outside 0..100", floats + 8);
        return 0;
    }
    m_Enabled = enabled;
    m_Humidity = humidity;
    m_RainAmount = rain;
    m_TargetHumidity = target;
    m_LightningCount = lightning;
    m_OverrideTarget = overrideTarget;
    return 1;
}

// The order matters: Init resets range and humidity, so the level's values go in after it, and
// SetHumidity comes last because it holds the target to the range set here.
void SetUpLevelWeather(Weather& weather, Terrain& terrain) {
    using kweather_internal::g_pHooks;
    weather.SetTerrain(&terrain);
    weather.Init(4);
    const float low = terrain.m_WeatherValue3, high = terrain.m_WeatherValue4;
    // The level's values are stored floats: a range outside 0..100 (or NaN) is held to it.
    weather.m_HumidityMin = uint32_t(kweather_internal::Clamp(std::trunc(low), 0.0f, 100.0f));
    weather.m_HumidityMax = uint32_t(kweather_internal::Clamp(std::trunc(high), 0.0f, 100.0f));
    // A reversed range collapses to its minimum, so the target draw in Update gets ordered bounds:
    // 70 and 40 become 70 and 70.
    if (weather.m_HumidityMax < weather.m_HumidityMin)
        weather.m_HumidityMax = weather.m_HumidityMin;
    terrain.m_pCloudTexture =
        g_pHooks && g_pHooks->pGetCloudTexture ? g_pHooks->pGetCloudTexture() : nullptr;
    if (g_pHooks && g_pHooks->pGetCloudRepeat) {
        const uint32_t repeat = g_pHooks->pGetCloudRepeat();
        // A repeat of 0 leaves the terrain's own value in place.
        if (repeat) terrain.m_CloudRepeat = repeat;
    }
    weather.SetHumidity(terrain.m_WeatherValue2);
}
