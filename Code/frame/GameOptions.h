#pragma once
// The player's options (one object, owned by the frame): detail level and its sub-levels,
// maturity, difficulty, scroll speed, game speed, brightness and the two sound settings, plus
// the session mode the front end sets and the automatic detail that follows the frame rate.
// The options are kept in the registry settings key as DWORDs (floats as their bit pattern),
// the sound settings in "Kaidomar.ini"; each setter applies its value and writes it back. The
// detail levels are the rows 0..4 of the game database's Data_GameLOD. Main thread only.
#include <cstdint>

class K_RateMeter;
struct Data_GameLOD;

// Where the detail rows come from: the game database once the global objects are built (null
// for a missing row). Tests give rows of their own; null returns to the game database.
using GameLODRowSource = const Data_GameLOD* (*)(int level);
GameLODRowSource SetGameLODRowSource(GameLODRowSource source); // returns the previous one

class GameOptions {
public:
    static constexpr uint32_t kLevelCount = 5;
    static constexpr uint32_t kFrameRateSamples = 100;

    GameOptions(); // every field 0
    GameOptions(const GameOptions&) = delete;
    GameOptions& operator=(const GameOptions&) = delete;

    // Defaults, then the registry values that existed before this run, clamped and applied; 1.
    int Load();
    void SetDefaults();

    void SetGlobalLOD(uint32_t level, int force);
    void SetDecalLevel(uint32_t level);
    void SetParticleLevel(uint32_t level);
    void SetModelLevel(uint32_t level);
    void SetSoundLevel(uint32_t level);

    void SetMaturity(uint32_t value);
    void SetDifficulty(uint32_t value);
    void SetScrollSpeed(float value);
    void SetGameSpeed(uint32_t value);
    void SetBrightness(float value);

    void SetModelDetail(uint32_t value);
    void ReapplyModelDetail();
    // The drawn models (units, building and object images, shots, magic objects) that stand at
    // another detail take the option's; game set-up calls it, as the stored option reaches
    // them only when it changes. Drawing only.
    void ApplyDrawnModelDetail() const;

    void SetMapSoundsEnabled(uint32_t value) { m_MapSoundsEnabled = value; }
    void SetNumSFXChannels(uint32_t value); // clamped to 8..16
    uint32_t GetMapSoundsEnabled() const { return m_MapSoundsEnabled; }
    uint32_t GetNumSFXChannels() const { return m_NumSFXChannels; }

    uint32_t GetDecalLimit() const;    // min(decal limit, automatic detail)
    uint32_t GetParticleLimit() const; // min(particle limit, automatic detail)
    uint32_t GetModelLOD() const { return m_ModelDetail; }
    uint32_t GetPreviousModelLOD() const { return m_PreviousModelDetail; }
    uint32_t GetMaturity() const { return m_Maturity; }
    uint32_t GetDifficulty() const { return m_Difficulty; }
    // The computer players' setting 5 for the difficulty: 15, 30 or 45.
    uint32_t GetAIDifficultySetting() const { return 15 * (m_Difficulty + 1); }
    uint32_t GetGlobalLOD() const { return m_GlobalLOD; }
    uint32_t GetDecalLevel() const { return m_DecalLevel; }
    uint32_t GetParticleLevel() const { return m_ParticleLevel; }
    uint32_t GetModelLevel() const { return m_ModelLevel; }
    uint32_t GetSoundLevel() const { return m_SoundLevel; }
    float GetScrollSpeed() const { return m_ScrollSpeed; }
    uint32_t GetGameSpeed() const { return m_GameSpeed; }
    float GetBrightness() const { return m_Brightness; }
    uint32_t GetAutoDetail() const { return m_AutoDetail; }

    // 1 (the INI values, or the current level's row for missing ones).
    int LoadSoundSettings();
    // "MapSoundsEnabled" then "NumSFXChannels" into the INI file; 0 at the first failed write.
    int SaveSoundSettings();

    // Once per full game frame, with the frame-rate meter.
    void UpdateAutoDetail(const K_RateMeter& frameRate);

    uint32_t GetSessionMode() const { return m_SessionMode; }
    void SetSessionMode(uint32_t mode) { m_SessionMode = mode; }

private:
    uint32_t m_GlobalLOD;
    uint32_t m_ModelLevel;
    uint32_t m_ParticleLevel;
    uint32_t m_DecalLevel;
    uint32_t m_SoundLevel;
    uint32_t m_ModelDetail;
    uint32_t m_PreviousModelDetail;
    uint32_t m_ParticleLimit;
    uint32_t m_DecalLimit;
    uint32_t m_AutoDetail;
    uint32_t m_Maturity;
    uint32_t m_Difficulty;
    // 0 and 1 single-player kinds that keep campaign state, 2 skirmish, 3 to 5 network kinds
    // (4 direct IP, 5 network set-up).
    uint32_t m_SessionMode;
    float m_ScrollSpeed;
    uint32_t m_GameSpeed;
    float m_Brightness;
    uint32_t m_NumSFXChannels;
    uint32_t m_MapSoundsEnabled;
    float m_FrameRateHistory[kFrameRateSamples];
    uint32_t m_HistoryPosition;
};

