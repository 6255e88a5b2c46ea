/*
 * Checks how GameOptions loads, clamps, applies and saves the player's settings, using made-up
 * detail rows and temporary folders in place of the real ones. Settings travel by two stores: most
 * go through the registry key, which StartRun opens, while the sound settings go through
 * Kaidomar.ini in the program folder. A detail level picks a row from g_Rows, and that row
 * supplies the decal, particle, model and sound limits. The rows, the settings folder and the
 * current directory are shared by the whole process, so the fixture swaps them in before a test
 * and puts the old ones back afterwards. Values meant to come from an earlier run must be stored
 * before StartRun and Load.
 */
#include "frame/GameOptions.h"

#include "database/Data_Graphics.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace gameoptions_test {

using testing_support::TempDir;

// Floats are kept in the registry as the 32-bit word holding their bit pattern, so the tests store
// and compare them in this form. memcpy copies the bits without a numeric conversion and without
// breaking the aliasing rules.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Detail rows that tell the levels apart: level i has decal limit 10 + i, particle limit
// 20 + i, model detail 30 + i, sound channels 6, 9, 12, 14, 20 and map sounds 0, 0, 1, 1, 1.
Data_GameLOD g_Rows[5];
// A true entry makes TestRow return null for that level, as if the row did not exist. SetUp clears
// the flags, so a test that sets one does not affect the next.
bool g_RowMissing[5];

// Stands in as the game's row source. It returns null outside 0 to 4 and otherwise points into
// g_Rows, so the pointer stays valid after the call.
const Data_GameLOD* TestRow(int level) {
    return level >= 0 && level < 5 && !g_RowMissing[level] ? &g_Rows[level] : nullptr;
}

// A run of the game: a settings folder and a program folder of its own, and detail rows.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        const int32_t channels[5] = {6, 9, 12, 14, 20};
        for (int i = 0; i < 5; ++i) {
            g_Rows[i].m_Id = i;
            g_Rows[i].m_DecalLimit = 10 + i;
            g_Rows[i].m_ParticleLimit = 20 + i;
            g_Rows[i].m_ModelDetail = 30 + i;
            g_Rows[i].m_SoundChannels = channels[i];
            g_Rows[i].m_MapSounds = i >= 2 ? 1 : 0;
            g_RowMissing[i] = false;
        }
        // Each swap hands back the earlier setting, which TearDown needs to restore it.
        m_PreviousSource = SetGameLODRowSource(TestRow);
        m_PreviousSettings = platform::SetSettingsFolder(m_Dir.Native("config"));
        // Must be read before the change below, or TearDown would return to the temporary folder.
        m_PreviousFolder = platform::GetCurrentDirectory();
        ASSERT_EQ(platform::SetCurrentDirectory(m_Dir.Path()), 1);
        // Has to come after the directory change: the tests expect Kaidomar.ini to be read and
        // written in m_Dir.
        RefreshProgramDirectory();
    }
    void TearDown() override {
        // The key is closed first, while the settings folder it was opened under is still the
        // current one.
        K_CloseRegistryKey();
        platform::SetSettingsFolder(m_PreviousSettings);
        platform::SetCurrentDirectory(m_PreviousFolder);
        RefreshProgramDirectory();
        SetGameLODRowSource(m_PreviousSource);
    }
    // The values a previous run left in the settings key; the key then exists before this run.
    void StoreBeforeRun(const char* name, uint32_t value) {
        K_OpenRegistryKey(K_String("Kaidomar"), 1.0f);
        K_String valueName;
        valueName.SetNarrow(name);
        ASSERT_TRUE(K_RegistryWriteDword(valueName, value));
        K_CloseRegistryKey();
    }
    void StartRun() { K_OpenRegistryKey(K_String("Kaidomar"), 1.0f); }
    // What the next run reads.
    int ReadNextRun(const char* name) {
        // Closing and reopening the key imitates a restart. The key is left open, so a test can go
        // on using the options or read further values.
        K_CloseRegistryKey();
        StartRun();
        K_String valueName;
        valueName.SetNarrow(name);
        // Returned when the read fails without setting a value; the EXPECT below reports the name
        // and the test continues.
        int value = -1;
        EXPECT_TRUE(K_RegistryReadDword(valueName, value)) << name;
        return value;
    }

    // Members are destroyed after TearDown, so the process has already left this folder when it
    // goes.
    TempDir m_Dir;
    GameLODRowSource m_PreviousSource = nullptr;
    std::string m_PreviousSettings, m_PreviousFolder;
};

// With nothing stored the level is 2, so the limits are those of row 2: 10 + 2 = 12 decals, 20 + 2
// = 22 particles and model detail 32.
TEST_F(Options, AFirstRunHasTheDefaults) {
    StartRun();
    GameOptions options;
    EXPECT_EQ(options.Load(), 1);
    EXPECT_EQ(options.GetGlobalLOD(), 2u);
    EXPECT_EQ(options.GetDecalLimit(), 12u);
    EXPECT_EQ(options.GetParticleLimit(), 22u);
    EXPECT_EQ(options.GetModelLOD(), 32u);
    EXPECT_EQ(options.GetNumSFXChannels(), 12u);
    EXPECT_EQ(options.GetMapSoundsEnabled(), 1u);
    EXPECT_EQ(options.GetMaturity(), 1u);
    EXPECT_EQ(options.GetDifficulty(), 1u);
    EXPECT_EQ(options.GetAIDifficultySetting(), 30u);
    EXPECT_FLOAT_EQ(options.GetScrollSpeed(), 1.0f);
    EXPECT_EQ(options.GetGameSpeed(), 4u);
    EXPECT_FLOAT_EQ(options.GetBrightness(), 1.3f);
    EXPECT_EQ(options.GetAutoDetail(), 100u);
    EXPECT_EQ(options.GetSessionMode(), 0u);
}

TEST_F(Options, StoredValuesAreClampedWhenLoaded) {
    // Each case stores one value, and the other columns stay at their defaults. Out-of-range
    // values are not all treated alike: level 7 and difficulty 5 fall back to the defaults 2 and
    // 1, while game speed 9 stops at its maximum 8. Scroll speed is held to 0.5 to 1.5 and
    // brightness to 0.5 to 2.0, with NaN of either sign ending at the lower bound. Difficulty 0, 1
    // and 2 give AI settings 15, 30 and 45.
    const struct {
        const char* name;
        uint32_t stored;
        uint32_t level, gameSpeed, difficulty, aiSetting, maturity;
        float scrollSpeed, brightness;
    } kCases[] = {
        {"GlobalLOD", 7, 2, 4, 1, 30, 1, 1.0f, 1.3f},
        {"GlobalLOD", 0, 0, 4, 1, 30, 1, 1.0f, 1.3f},
        {"GameSpeed", 9, 2, 8, 1, 30, 1, 1.0f, 1.3f},
        {"GameSpeed", 0xFFFFFFFF, 2, 8, 1, 30, 1, 1.0f, 1.3f}, // unsigned: -1 is huge
        {"GameSpeed", 0, 2, 0, 1, 30, 1, 1.0f, 1.3f},
        {"ScrollSpeed", Bits(0.2f), 2, 4, 1, 30, 1, 0.5f, 1.3f},
        {"ScrollSpeed", Bits(1.75f), 2, 4, 1, 30, 1, 1.5f, 1.3f},
        {"ScrollSpeed", Bits(std::numeric_limits<float>::quiet_NaN()), 2, 4, 1, 30, 1, 0.5f, 1.3f},
        {"ScrollSpeed", Bits(1.25f), 2, 4, 1, 30, 1, 1.25f, 1.3f},
        {"Brightness", Bits(3.0f), 2, 4, 1, 30, 1, 1.0f, 2.0f},
        {"Brightness", Bits(0.1f), 2, 4, 1, 30, 1, 1.0f, 0.5f},
        {"Brightness", Bits(-std::numeric_limits<float>::quiet_NaN()), 2, 4, 1, 30, 1, 1.0f, 0.5f},
        {"Difficulty", 5, 2, 4, 1, 30, 1, 1.0f, 1.3f},
        {"Difficulty", 0, 2, 4, 0, 15, 1, 1.0f, 1.3f},
        {"Difficulty", 2, 2, 4, 2, 45, 1, 1.0f, 1.3f},
        {"Maturity", 0, 2, 4, 1, 30, 0, 1.0f, 1.3f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << c.stored);
        // Each case gets an empty settings folder, so no value carries over from the case before.
        // The key is closed before the folder is switched.
        K_CloseRegistryKey();
        TempDir settings;
        platform::SetSettingsFolder(settings.Native("config"));
        StoreBeforeRun(c.name, c.stored);
        StartRun();
        GameOptions options;
        ASSERT_EQ(options.Load(), 1);
        EXPECT_EQ(options.GetGlobalLOD(), c.level);
        EXPECT_EQ(options.GetDecalLimit(), 10 + c.level);
        EXPECT_EQ(options.GetModelLOD(), 30 + c.level);
        EXPECT_EQ(options.GetGameSpeed(), c.gameSpeed);
        EXPECT_EQ(options.GetDifficulty(), c.difficulty);
        EXPECT_EQ(options.GetAIDifficultySetting(), c.aiSetting);
        EXPECT_EQ(options.GetMaturity(), c.maturity);
        EXPECT_FLOAT_EQ(options.GetScrollSpeed(), c.scrollSpeed);
        EXPECT_FLOAT_EQ(options.GetBrightness(), c.brightness);
        // Closed here because the case's folder is destroyed at the end of this pass.
        K_CloseRegistryKey();
    }
}

TEST_F(Options, ChangingTheDetailLevelAppliesItsRowAndWritesTheSoundSettings) {
    StartRun();
    GameOptions options;
    options.Load();
    // Loading must not create the file, or the check after the unforced call would prove nothing.
    ASSERT_FALSE(m_Dir.Exists("Kaidomar.ini"));

    // The current level, unforced: nothing happens, nothing is written.
    options.SetGlobalLOD(2, 0);
    EXPECT_FALSE(m_Dir.Exists("Kaidomar.ini"));

    options.SetGlobalLOD(4, 0);
    EXPECT_EQ(options.GetDecalLimit(), 14u);
    EXPECT_EQ(options.GetParticleLimit(), 24u);
    EXPECT_EQ(options.GetModelLOD(), 34u);
    // Still the detail of level 2, which was in force before the change to 4.
    EXPECT_EQ(options.GetPreviousModelLOD(), 32u);
    EXPECT_EQ(options.GetNumSFXChannels(), 16u); // the row's 20, clamped
    EXPECT_EQ(m_Dir.ReadFile("Kaidomar.ini"), "[Sound]\nMapSoundsEnabled=1\nNumSFXChannels=16\n");
    EXPECT_EQ(ReadNextRun("GlobalLOD"), 4);

    options.SetGlobalLOD(9, 0); // out of range: the default level
    EXPECT_EQ(options.GetGlobalLOD(), 2u);
    EXPECT_EQ(options.GetDecalLimit(), 12u);
    options.SetGlobalLOD(0, 0);
    EXPECT_EQ(options.GetNumSFXChannels(), 8u); // the row's 6, clamped
    EXPECT_EQ(m_Dir.ReadFile("Kaidomar.ini"), "[Sound]\nMapSoundsEnabled=0\nNumSFXChannels=8\n");

    // Forced, the level is written again but unchanged sub-levels keep their values.
    options.SetDecalLevel(3);
    // The level is already 0, so without the force flag this call would do nothing. Forced, it
    // brings the decal level back from 3 to 0 and the limit to row 0's 10.
    options.SetGlobalLOD(0, 1);
    EXPECT_EQ(options.GetDecalLimit(), 10u);
    EXPECT_EQ(options.GetDecalLevel(), 0u);

    // A missing row leaves the limits as they were.
    g_RowMissing[1] = true;
    // The level itself still changes to 1, but the decal limit stays at level 0's 10 and does not
    // become 11.
    options.SetGlobalLOD(1, 0);
    EXPECT_EQ(options.GetGlobalLOD(), 1u);
    EXPECT_EQ(options.GetDecalLimit(), 10u);
}

TEST_F(Options, TheSoundSettingsComeFromTheIniFile) {
    // Channels are held to 8 to 16. The value is clamped as a signed number, so -3 gives 8, unlike
    // the stored game speed, where -1 counts as huge. A key absent from the section keeps the
    // level's value.
    const struct {
        const char* file;
        uint32_t mapSounds, channels;
    } kCases[] = {
        {"", 1, 12}, // the level's row
        {"[Sound]\nMapSoundsEnabled=0\nNumSFXChannels=10\n", 0, 10},
        {"[Sound]\nNumSFXChannels=4\n", 1, 8},
        {"[Sound]\nNumSFXChannels=40\n", 1, 16},
        {"[Sound]\nNumSFXChannels=-3\n", 1, 8},
    };
    StartRun();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        m_Dir.WriteFile("Kaidomar.ini", c.file);
        GameOptions options;
        options.SetDefaults();
        EXPECT_EQ(options.GetMapSoundsEnabled(), c.mapSounds);
        EXPECT_EQ(options.GetNumSFXChannels(), c.channels);
    }
    GameOptions options;
    options.SetDefaults();
    options.SetMapSoundsEnabled(0);
    options.SetNumSFXChannels(11);
    // Replaces the file after the setters have run, so the save has to write both sound values
    // itself and keep a section it does not own.
    m_Dir.WriteFile("Kaidomar.ini", "[Language]\nLanguageCharacter=E\n");
    EXPECT_EQ(options.SaveSoundSettings(), 1);
    EXPECT_EQ(m_Dir.ReadFile("Kaidomar.ini"),
              "[Language]\nLanguageCharacter=E\n[Sound]\nMapSoundsEnabled=0\nNumSFXChannels=11\n");
    // A write that cannot happen is reported.
    m_Dir.WriteFile("Kaidomar.ini", "[Sound]\n;" + std::string(1 << 20, 'x') + "\n");
    // The file now holds a comment line of over a million characters, which makes the save fail
    // and return 0.
    EXPECT_EQ(options.SaveSoundSettings(), 0);
}

TEST_F(Options, SettersWriteTheirValuesForTheNextRun) {
    StartRun();
    GameOptions options;
    options.Load();
    options.SetGameSpeed(6);
    options.SetScrollSpeed(0.75f);
    // Setters clamp before they store: brightness 5.0 is written as 2.0, and difficulty 7 below as
    // the default 1.
    options.SetBrightness(5.0f);
    options.SetDifficulty(7);
    options.SetMaturity(0);
    EXPECT_EQ(ReadNextRun("GameSpeed"), 6);
    EXPECT_EQ(uint32_t(ReadNextRun("ScrollSpeed")), Bits(0.75f));
    EXPECT_EQ(uint32_t(ReadNextRun("Brightness")), Bits(2.0f));
    EXPECT_EQ(ReadNextRun("Difficulty"), 1);
    EXPECT_EQ(ReadNextRun("Maturity"), 0);
}

TEST_F(Options, AutomaticDetailFollowsTheMeanFrameRate) {
    // The expected values fit a straight line from 5 to 20 frames a second, cut to whole numbers
    // and held to 1 to 100. A rate of 12.5 gives 7.5 / 15 = 50, and 19 gives 14 / 15 = 93. A rate
    // of 5.1 would give 0 and is raised to 1.
    const struct {
        float rate;
        uint32_t detail;
    } kCases[] = {
        {12.5f, 50},
        {4.0f, 1},
        {5.0f, 1},
        {5.1f, 1},
        {20.0f, 100},
        {60.0f, 100},
        {19.0f, 93},
        {std::numeric_limits<float>::quiet_NaN(), 1},
        {std::numeric_limits<float>::max(), 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rate);
        GameOptions options;
        options.SetDefaults();
        K_RateMeter meter;
        meter.m_Rate = c.rate;
        // A hundred equal samples fill the averaging window, so the mean is the rate itself. For
        // the largest float, a plain float sum of them would overflow, yet the detail must still
        // come out as 100.
        for (int frame = 0; frame < 100; ++frame) options.UpdateAutoDetail(meter);
        EXPECT_EQ(options.GetAutoDetail(), c.detail);
        // Automatic detail only lowers the row's limits: at detail 50 they stay 22 and 12, at
        // detail 1 both become 1.
        EXPECT_EQ(options.GetParticleLimit(), std::min(22u, c.detail));
        EXPECT_EQ(options.GetDecalLimit(), std::min(12u, c.detail));
    }
    // The mean is over the last hundred frames: one slow frame barely moves it.
    GameOptions options;
    options.SetDefaults();
    K_RateMeter meter;
    meter.m_Rate = 0.0f;
    // A mean resting on this sample alone would be 0 and give detail 1, so the defaults must
    // already count as fast frames.
    options.UpdateAutoDetail(meter);
    EXPECT_EQ(options.GetAutoDetail(), 100u);
}

} // namespace gameoptions_test
