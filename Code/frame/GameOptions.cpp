/*
 * Holds the player's options and passes each change on to whatever depends on it. A detail level
 * from 0 to 4 selects a database row, and that row supplies the model detail, the particle and
 * decal limits and the sound settings. SetDefaults fills every field, and Load then lays the
 * stored registry values over them through the setters, which check, apply and write back.
 * SetGlobalLOD fans one level out to the four sub-levels, each of which can also be set alone.
 * UpdateAutoDetail separately turns the recent frame rate into a ceiling that the two limit
 * getters apply on top of the chosen level.
 */
#include "frame/GameOptions.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "ai/AIPlayerProfileManager.h"
#include "buildings/BuildingManager.h"
#include "database/DatLoader.h"
#include "frame/GlobalObjects.h"
#include "frame/IniFile.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "render/LightningManager.h"
#include "render/MagicObjectDrawing.h"
#include "render/ProjectileDrawing.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "render/VisualObject.h"
#include "world/GameGlobals.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cmath>
#include <cstring>

// Consumers of the options that later parts of the game provide; until they exist their calls
// are left out, and the options only keep the values:
//   SetDifficulty: the game set-up's first option word := 1 and the local player's first slot
//                  word := difficulty
//   SetMaturity: both particle pools of the effects manager
//   UpdateAutoDetail: both particle pools (GetParticleLimit), decal manager (GetDecalLimit)

namespace gameoptions_internal {
namespace {

// Serves both as the starting level and as the replacement for a level out of range, so a stored
// level of 9 becomes 2.
constexpr uint32_t kDefaultLevel = 2;
constexpr uint32_t kDefaultAutoDetail = 100;
// Seeds the whole frame-rate history, so the automatic detail starts at its full 100 and falls
// only once enough slow frames have replaced the seeds.
constexpr float kDefaultFrameRate = 100.0f;
constexpr uint32_t kMinChannels = 8;
constexpr uint32_t kMaxChannels = 16;
// Without a detail row (a data file that lacks it) the sound settings fall back to the INI
// file's own defaults.
constexpr uint32_t kFallbackChannels = 16;
constexpr uint32_t kFallbackMapSounds = 1;

// The loader is one of the global objects, so it is not touched before they are built; callers
// then see the same null as for a missing row.
const Data_GameLOD* DatabaseRow(int level) {
    return AreGlobalObjectsConstructed() ? gDatLoader.FindGameLODRecord(level) : nullptr;
}

GameLODRowSource g_RowSource = nullptr;

// Null means no row, and callers must test for it: the level setters then keep the values they
// had, while LoadSoundSettings uses its fallbacks.
const Data_GameLOD* Row(uint32_t level) {
    if (level >= GameOptions::kLevelCount) return nullptr;
    return (g_RowSource ? g_RowSource : DatabaseRow)(int(level));
}

// Levels outside 0..4 mean the default level.
uint32_t CheckedLevel(uint32_t level) {
    return level < GameOptions::kLevelCount ? level : kDefaultLevel;
}

// Takes a signed count so that a negative number from the INI file ends at 8 instead of wrapping
// to a huge unsigned one.
uint32_t ClampChannels(int32_t channels) {
    if (channels < int32_t(kMinChannels)) return kMinChannels;
    if (channels > int32_t(kMaxChannels)) return kMaxChannels;
    return uint32_t(channels);
}

// Copies the bytes rather than converting the number, so 1.0f becomes 0x3F800000 and not 1.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

K_String ValueName(const char* name) {
    K_String text;
    text.SetNarrow(name);
    return text;
}

void WriteDword(const char* name, uint32_t value) {
    K_RegistryWriteDword(ValueName(name), value);
}

// A stored value, when the key existed before this run; else value keeps what it had.
void ReadDword(const char* name, uint32_t& value) {
    int stored = 0;
    if (K_RegistryReadDword(ValueName(name), stored)) value = uint32_t(stored);
}

void ReadFloat(const char* name, float& value) {
    float stored = 0.0f;
    if (K_RegistryReadFloat(ValueName(name), stored)) value = stored;
}

// Below the range, or not a number, gives the low end.
float Clamp(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

} // namespace
} // namespace gameoptions_internal

using namespace gameoptions_internal;

// The previous source is returned so that a caller can put it back afterwards.
GameLODRowSource SetGameLODRowSource(GameLODRowSource source) {
    GameLODRowSource previous = g_RowSource;
    g_RowSource = source;
    return previous;
}

GameOptions::GameOptions()
    : m_GlobalLOD(0), m_ModelLevel(0), m_ParticleLevel(0), m_DecalLevel(0), m_SoundLevel(0),
      m_ModelDetail(0), m_PreviousModelDetail(0), m_ParticleLimit(0), m_DecalLimit(0),
      m_AutoDetail(0), m_Maturity(0), m_Difficulty(0), m_SessionMode(0), m_ScrollSpeed(0.0f),
      m_GameSpeed(0), m_Brightness(0.0f), m_NumSFXChannels(0),
      m_MapSoundsEnabled(0), m_FrameRateHistory{}, m_HistoryPosition(0) {}

// Assigns the fields directly instead of going through the setters, so the defaults are not
// written over stored registry values before Load has read them.
void GameOptions::SetDefaults() {
    m_GlobalLOD = kDefaultLevel;
    m_ModelLevel = kDefaultLevel;
    m_ParticleLevel = kDefaultLevel;
    m_DecalLevel = kDefaultLevel;
    m_SoundLevel = kDefaultLevel;
    if (const Data_GameLOD* row = Row(kDefaultLevel)) {
        m_ModelDetail = uint32_t(row->m_ModelDetail);
        m_PreviousModelDetail = uint32_t(row->m_ModelDetail);
        m_ParticleLimit = uint32_t(row->m_ParticleLimit);
        m_DecalLimit = uint32_t(row->m_DecalLimit);
    }
    m_AutoDetail = kDefaultAutoDetail;
    m_Maturity = 1;
    m_Difficulty = 1;
    gAIPlayerProfileManager.SetDifficulty(int(m_Difficulty));
    m_SessionMode = 0;
    m_ScrollSpeed = 1.0f;
    m_GameSpeed = 4;
    m_Brightness = 1.3f;
    // Must follow the assignment of m_GlobalLOD, whose row supplies the values for missing INI
    // entries.
    LoadSoundSettings();
    for (float& sample : m_FrameRateHistory) sample = kDefaultFrameRate;
    m_HistoryPosition = 0;
}

int GameOptions::Load() {
    SetDefaults();
    // The locals start as the defaults, and a read that finds nothing leaves them alone, so a
    // missing value needs no separate handling.
    float scrollSpeed = m_ScrollSpeed;
    float brightness = m_Brightness;
    uint32_t gameSpeed = m_GameSpeed;
    uint32_t maturity = m_Maturity;
    uint32_t difficulty = m_Difficulty;
    uint32_t level = m_GlobalLOD;
    ReadFloat("ScrollSpeed", scrollSpeed);
    ReadDword("GameSpeed", gameSpeed);
    ReadFloat("Brightness", brightness);
    ReadDword("Maturity", maturity);
    ReadDword("Difficulty", difficulty);
    ReadDword("GlobalLOD", level);

    m_ScrollSpeed = Clamp(scrollSpeed, 0.5f, 1.5f);
    m_GameSpeed = gameSpeed > 8 ? 8 : gameSpeed;
    m_Maturity = maturity;
    SetBrightness(brightness);
    SetDifficulty(difficulty);
    // Without force, a stored level equal to the default 2 returns at once, and the sound settings
    // just read from the INI file stay. Any other valid level runs the sub-level setters, and its
    // row then replaces those sound settings.
    SetGlobalLOD(level, 0);
    return 1;
}

// Force skips only the comparison with the current global level; each sub-level setter still
// returns early when its own level is unchanged. A forced call therefore brings back into line the
// sub-levels that were set individually.
void GameOptions::SetGlobalLOD(uint32_t level, int force) {
    level = CheckedLevel(level);
    if (level == m_GlobalLOD && !force) return;
    m_GlobalLOD = level;
    WriteDword("GlobalLOD", level);
    SetDecalLevel(level);
    SetParticleLevel(level);
    SetModelLevel(level);
    SetSoundLevel(level);
}

void GameOptions::SetDecalLevel(uint32_t level) {
    level = CheckedLevel(level);
    if (level == m_DecalLevel) return;
    m_DecalLevel = level;
    if (const Data_GameLOD* row = Row(level)) m_DecalLimit = uint32_t(row->m_DecalLimit);
}

void GameOptions::SetParticleLevel(uint32_t level) {
    level = CheckedLevel(level);
    if (level == m_ParticleLevel) return;
    m_ParticleLevel = level;
    if (const Data_GameLOD* row = Row(level)) m_ParticleLimit = uint32_t(row->m_ParticleLimit);
}

void GameOptions::SetModelLevel(uint32_t level) {
    level = CheckedLevel(level);
    if (level == m_ModelLevel) return;
    m_ModelLevel = level;
    if (const Data_GameLOD* row = Row(level)) SetModelDetail(uint32_t(row->m_ModelDetail));
}

// A real change of level overwrites both sound settings from the row and saves them to the INI
// file, replacing values set there by hand.
void GameOptions::SetSoundLevel(uint32_t level) {
    level = CheckedLevel(level);
    if (level == m_SoundLevel) return;
    m_SoundLevel = level;
    if (const Data_GameLOD* row = Row(level)) {
        m_MapSoundsEnabled = uint32_t(row->m_MapSounds);
        m_NumSFXChannels = ClampChannels(row->m_SoundChannels);
    }
    SaveSoundSettings();
}

void GameOptions::SetMaturity(uint32_t value) {
    m_Maturity = value;
    WriteDword("Maturity", value);
}

void GameOptions::SetDifficulty(uint32_t value) {
    // The value is unsigned, so a negative number arrives as a very large one and also falls back
    // to 1.
    m_Difficulty = value <= 2 ? value : 1;
    WriteDword("Difficulty", m_Difficulty);
    gAIPlayerProfileManager.SetDifficulty(int(m_Difficulty));
}

void GameOptions::SetScrollSpeed(float value) {
    m_ScrollSpeed = value;
    WriteDword("ScrollSpeed", FloatBits(value));
}

void GameOptions::SetGameSpeed(uint32_t value) {
    m_GameSpeed = value;
    WriteDword("GameSpeed", value);
}

void GameOptions::SetBrightness(float value) {
    // Clamped first, so the field, the rasterizer and the registry all get the same value.
    m_Brightness = Clamp(value, 0.5f, 2.0f);
    if (RasterizerFuncTable.SetGamma) RasterizerFuncTable.SetGamma(m_Brightness);
    WriteDword("Brightness", FloatBits(m_Brightness));
}

// The buildings', static objects' and objects' models take the detail as their skin, the drawn
// units, building and object images, shots and magic objects make their models again at it
// (drawing only: the simulation never reads any of it).
void GameOptions::SetModelDetail(uint32_t value) {
    // The fields are updated before the check for global objects, so a detail chosen early is
    // kept, and ApplyDrawnModelDetail can hand it to the drawing side later.
    m_PreviousModelDetail = m_ModelDetail;
    m_ModelDetail = value;
    if (!AreGlobalObjectsConstructed()) return;
    gUnitDrawing.SetModelDetail(int(value));
    gBuildingManager.SetSkin(int(value));
    gStaticObjectManager.SetSkin(int(value));
    gObjectManager.SetSkin(int(value));
    gVisualBuildingManager.SetModelDetail(int(value));
    gVisualObjectManager.SetModelDetail(int(value));
    gProjectileDrawing.SetModelDetail(int(value));
    gMagicObjectDrawing.SetModelDetail(int(value));
    gLightningManager.SetModelDetail(int(value));
}

void GameOptions::ApplyDrawnModelDetail() const {
    if (!AreGlobalObjectsConstructed()) return;
    const int level = int(m_ModelDetail);
    // The comparisons spare a manager already at this detail from making its models again.
    if (gUnitDrawing.GetModelDetail() != level) gUnitDrawing.SetModelDetail(level);
    if (gVisualBuildingManager.GetModelDetail() != level) gVisualBuildingManager.SetModelDetail(level);
    if (gVisualObjectManager.GetModelDetail() != level) gVisualObjectManager.SetModelDetail(level);
    if (gProjectileDrawing.GetModelDetail() != level) gProjectileDrawing.SetModelDetail(level);
    if (gMagicObjectDrawing.GetModelDetail() != level) gMagicObjectDrawing.SetModelDetail(level);
    gLightningManager.SetModelDetail(level);
}

// Calls SetModelDetail directly, so the detail is applied even when no level has changed.
void GameOptions::ReapplyModelDetail() {
    if (const Data_GameLOD* row = Row(m_GlobalLOD)) SetModelDetail(uint32_t(row->m_ModelDetail));
}

void GameOptions::SetNumSFXChannels(uint32_t value) {
    // The upper bound is tested while the value is still unsigned: 0xFFFFFFFF gives 16, whereas
    // converted to signed first it would be -1 and give 8.
    m_NumSFXChannels = value > kMaxChannels ? kMaxChannels : ClampChannels(int32_t(value));
}

// With a decal limit of 80 and an automatic detail of 50 the result is 50; at an automatic detail
// of 100 it is 80 again.
uint32_t GameOptions::GetDecalLimit() const {
    return m_DecalLimit < m_AutoDetail ? m_DecalLimit : m_AutoDetail;
}

uint32_t GameOptions::GetParticleLimit() const {
    return m_ParticleLimit < m_AutoDetail ? m_ParticleLimit : m_AutoDetail;
}

int GameOptions::LoadSoundSettings() {
    const Data_GameLOD* row = Row(m_GlobalLOD);
    const int32_t mapSounds = row ? row->m_MapSounds : int32_t(kFallbackMapSounds);
    const int32_t channels = row ? row->m_SoundChannels : int32_t(kFallbackChannels);
    m_MapSoundsEnabled = uint32_t(ReadIniInt("Sound", "MapSoundsEnabled", mapSounds));
    m_NumSFXChannels = ClampChannels(ReadIniInt("Sound", "NumSFXChannels", channels));
    return 1;
}

int GameOptions::SaveSoundSettings() {
    // A failed first write returns before the second, so the channel count in the file is then
    // left as it was.
    if (!WriteIniSigned("Sound", "MapSoundsEnabled", int32_t(m_MapSoundsEnabled))) return 0;
    return WriteIniUnsigned("Sound", "NumSFXChannels", m_NumSFXChannels);
}

void GameOptions::UpdateAutoDetail(const K_RateMeter& frameRate) {
    float rate = frameRate.GetRate();
    // A rate that is no number would stay in the mean for a hundred frames.
    if (!(rate >= 0.0f)) rate = 0.0f;
    // The history is a ring: the position wraps from 99 to 0, so each new rate replaces the oldest
    // one.
    m_FrameRateHistory[m_HistoryPosition] = rate;
    m_HistoryPosition = (m_HistoryPosition + 1) % kFrameRateSamples;

    // Summed afresh on each call, so rounding errors do not build up as they could in a running
    // total.
    float sum = 0.0f;
    for (float sample : m_FrameRateHistory) sum += sample;
    const float mean = sum / float(kFrameRateSamples);
    uint32_t level;
    if (mean >= 20.0f)
        level = 100;
    else if (mean <= 5.0f)
        level = 1;
    else {
        // Maps means between 5 and 20 linearly onto 0 to 100 and drops the fraction: 12.5 gives
        // 7.5 / 15 * 100 = 50. A mean of 5.1 gives 0.67, which truncates to 0 and is raised to 1,
        // so the limits are not forced to zero. From a history full of 100s, a steady rate of 10
        // needs 89 frames to bring the mean below 20.
        level = uint32_t((mean - 5.0f) / (20.0f - 5.0f) * 100.0f);
        if (level == 0) level = 1;
        if (level > 100) level = 100;
    }
    if (level != m_AutoDetail) m_AutoDetail = level;
}
