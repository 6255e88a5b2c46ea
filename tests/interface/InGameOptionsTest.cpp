// The in-game options over a fake of the game options and the sound system: slider values both
// ways, what each session mode lets change, Cancel back to the kept values, Apply and the
// display switch.
#include "interface/InGameOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace in_game_options_test {

using namespace OptionsScreen;

// Getters and setters work on plain fields that the tests read directly. Calls whose order or mere
// occurrence matters are also written to m_Calls as text, so one comparison checks what was
// called, with which value and in which order.
class FakeOptions : public OptionsSeams {
public:
    // The four volumes differ, so a value put back on the wrong channel would show.
    float m_Scroll = 1.0f, m_Brightness = 1.0f, m_Volume[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    int32_t m_Speed = 4, m_Running = 4, m_Maturity = 0, m_Difficulty = 1, m_Detail = 0, m_Resolution = 2;
    int32_t m_Muted[4] = {}, m_Mode = 0, m_bSwitchWorks = 1;
    std::vector<std::string> m_Calls;

    float GetScrollSpeed() override { return m_Scroll; }
    void SetScrollSpeed(float v) override { m_Scroll = v; }
    int32_t GetGameSpeed() override { return m_Speed; }
    // The stored and the running speed log under different names, because session mode 2 changes
    // the running one and leaves the stored one alone.
    void SetGameSpeed(int32_t v) override {
        m_Speed = v;
        m_Calls.push_back("stored speed " + std::to_string(v));
    }
    void SetRunningSpeed(int32_t v) override {
        m_Running = v;
        m_Calls.push_back("running speed " + std::to_string(v));
    }
    int32_t GetMaturity() override { return m_Maturity; }
    void SetMaturity(int32_t v) override { m_Maturity = v; }
    int32_t GetDifficulty() override { return m_Difficulty; }
    void SetDifficulty(int32_t v) override {
        m_Difficulty = v;
        m_Calls.push_back("difficulty " + std::to_string(v));
    }
    float GetBrightness() override { return m_Brightness; }
    void SetBrightness(float v) override { m_Brightness = v; }
    void SetDetailLevel(int32_t v) override { m_Detail = v; }
    int32_t GetResolutionIndex() override { return m_Resolution; }
    int SetModeByIndex(int32_t i) override {
        // Logged before the outcome is known, so a failed switch appears in the calls too; the
        // resolution moves on success alone.
        m_Calls.push_back("mode " + std::to_string(i));
        if (m_bSwitchWorks) m_Resolution = i;
        return m_bSwitchWorks;
    }
    void ResetLayers() override { m_Calls.push_back("layers"); }
    int IsMuted(int32_t c) override { return m_Muted[c]; }
    void SetMuted(int32_t c, int on) override { m_Muted[c] = on; }
    float GetVolume(int32_t c) override { return m_Volume[c]; }
    void SetVolume(int32_t c, float v) override { m_Volume[c] = v; }
    // Adding 0.5 before the cast rounds to the nearest percent, so that 0.3 cannot log as 29 when
    // the product falls just below 30.
    void PlayTestSound(float v) override { m_Calls.push_back("test sound " + std::to_string(int(v * 100.0f + 0.5f))); }
    void PlayTestSpeech(float v) override { m_Calls.push_back("test speech " + std::to_string(int(v * 100.0f + 0.5f))); }
    void PlayClanSound(int32_t kind) override { m_Calls.push_back("clan " + std::to_string(kind)); }
    void SaveSoundSettings() override { m_Calls.push_back("save sound"); }
    int32_t GetSessionMode() override { return m_Mode; }
};

class InGameOptions : public ::testing::Test {
protected:
    // The seams get the address of m_Options. The tests that assign a new FakeOptions to it reset
    // the values and the log without having to set the seams again.
    void SetUp() override { SetOptionsSeams(&m_Options); }
    void TearDown() override { SetOptionsSeams(nullptr); }
    FakeOptions m_Options;
};

TEST(InGameOptionsValues, SlidersBothWays) {
    // The slider spreads brightness 0.5 to 2.0 over 0 to 100: 1.25 is 0.75 above the bottom, half
    // of the 1.5 range, so it reads 50. Values beyond either end, 3.0 and 0.1, stop at 100 and 0.
    const struct {
        float brightness;
        int32_t value;
    } kBrightness[] = {{2.0f, 100}, {0.5f, 0}, {1.25f, 50}, {3.0f, 100}, {0.1f, 0}};
    for (const auto& c : kBrightness) EXPECT_EQ(BrightnessSliderValue(c.brightness), c.value) << c.brightness;
    EXPECT_FLOAT_EQ(BrightnessOfSlider(50), 1.25f);
    EXPECT_FLOAT_EQ(BrightnessOfSlider(100), 2.0f);

    // The scroll slider reads floor((s - 0.5) x steps) and writes v / (steps - 1) + 0.5.
    EXPECT_EQ(ScrollSliderValue(1.0f, 11), 5);
    // Reading multiplies by the steps, (1.5 - 0.5) x 11 = 11, while writing divides by one less,
    // so position 10 gives 10 / 10 + 0.5 = 1.5.
    EXPECT_EQ(ScrollSliderValue(1.5f, 11), 11);
    float speed = 0.0f;
    ASSERT_EQ(ScrollSpeedOfSlider(5, 11, &speed), 1);
    EXPECT_FLOAT_EQ(speed, 1.0f);
    ASSERT_EQ(ScrollSpeedOfSlider(10, 11, &speed), 1);
    EXPECT_FLOAT_EQ(speed, 1.5f);
    // A value no slider position here gives, so that the last check can tell that the refused
    // calls left the output alone.
    speed = 7.0f;
    EXPECT_EQ(ScrollSpeedOfSlider(0, 1, &speed), 0); // no range: nothing divided by zero
    EXPECT_EQ(ScrollSpeedOfSlider(0, 0, &speed), 0);
    EXPECT_FLOAT_EQ(speed, 7.0f);
}

TEST_F(InGameOptions, GameSpeedAndDifficultyBySessionMode) {
    struct Case {
        int32_t mode;
        std::vector<std::string> calls;
    };
    // Modes 0 and 1 change the stored speed, the running speed and the difficulty; mode 2 leaves
    // the stored speed out; modes 3 to 5 change nothing. The first half of each list comes from
    // the two controls, the second half from Revert.
    const Case kCases[] = {
        {0, {"stored speed 5", "running speed 5", "difficulty 2", "stored speed 4", "running speed 4", "difficulty 1"}},
        {1, {"stored speed 5", "running speed 5", "difficulty 2", "stored speed 4", "running speed 4", "difficulty 1"}},
        {2, {"running speed 5", "difficulty 2", "running speed 4", "difficulty 1"}},
        {3, {}},
        {4, {}},
        {5, {}},
    };
    for (const Case& c : kCases) {
        m_Options = FakeOptions();
        m_Options.m_Mode = c.mode;
        // Keeps speed 4 and difficulty 1 for Revert, so it has to run before the controls change
        // them.
        ReadOptions();
        // Position 3 of the 9 steps comes out as speed 5.
        OnSliderReleased(kGameSpeed, 3, 9);
        OnDifficultyChosen(2);
        Revert(); // the kept speed 4 and difficulty 1 come back where they may change
        EXPECT_EQ(m_Options.m_Calls, c.calls) << c.mode;
    }
    m_Options = FakeOptions();
    // No choice, -1, is taken as difficulty 0. The new fake is in mode 0, where the difficulty may
    // change.
    OnDifficultyChosen(-1);
    EXPECT_EQ(m_Options.m_Difficulty, 0);
}

TEST_F(InGameOptions, CancelRestoresTheValuesOfTheShowOrOfTheLastApply) {
    ReadOptions();
    // Position 20 of 101 steps is 20 / 100, a volume of 0.2; Revert has to bring back 0.7.
    OnSliderReleased(kMusicVolume, 20, 101);
    OnToggle(kMusicMute, 1);
    OnBrightnessDragged(100);
    OnSliderReleased(kScrollSpeed, 0, 11);
    Revert();
    EXPECT_FLOAT_EQ(m_Options.m_Volume[kMusic], 0.7f);
    EXPECT_EQ(m_Options.m_Muted[kMusic], 0);
    EXPECT_FLOAT_EQ(m_Options.m_Brightness, 1.0f);
    EXPECT_FLOAT_EQ(m_Options.m_Scroll, 1.0f);

    // Apply keeps the new values, all but the brightness.
    OnSliderReleased(kMusicVolume, 20, 101);
    OnBrightnessDragged(100);
    // Resolution 2 is the one already in use, so no display switch takes part here; 3 is the
    // detail level.
    Apply(2, 3);
    // This moves the volume to 0.9 after the Apply. Revert must go back to the applied 0.2 and not
    // to the 0.7 read at the start, while the brightness returns from 2.0 to the 1.0 it had then.
    OnSliderReleased(kMusicVolume, 90, 101);
    Revert();
    EXPECT_FLOAT_EQ(m_Options.m_Volume[kMusic], 0.2f);
    EXPECT_FLOAT_EQ(m_Options.m_Brightness, 1.0f);
    EXPECT_EQ(m_Options.m_Detail, 3);
}

TEST_F(InGameOptions, ApplySwitchesTheDisplayOnlyForAnotherModeThatWorks) {
    // The last field is the resolution kept after Apply: the new one after a switch that worked,
    // otherwise still 2. The layers are reset after a successful switch alone, and the sound
    // settings are saved in every case.
    struct Case {
        int32_t chosen;
        int works;
        std::vector<std::string> calls;
        int32_t kept;
    };
    const Case kCases[] = {
        {2, 1, {"save sound"}, 2},                   // unchanged: no switch
        {-1, 1, {"save sound"}, 2},                  // none chosen
        {4, 1, {"mode 4", "layers", "save sound"}, 4},
        {0, 0, {"mode 0", "save sound"}, 2},         // a failed switch changes nothing
    };
    for (const Case& c : kCases) {
        m_Options = FakeOptions();
        m_Options.m_bSwitchWorks = c.works;
        ReadOptions();
        Apply(c.chosen, 1);
        EXPECT_EQ(m_Options.m_Calls, c.calls) << c.chosen;
        EXPECT_EQ(GetKept().m_Resolution, c.kept) << c.chosen;
    }
}

TEST_F(InGameOptions, VolumesPlayTheirTestSoundsAndTogglesTheirClicks) {
    ReadOptions();
    OnSliderReleased(kMasterVolume, 40, 101);
    OnSliderReleased(kEffectVolume, 30, 101);
    OnSliderReleased(kMusicVolume, 20, 101);
    OnSliderReleased(kDialogueVolume, 10, 101);
    OnToggle(kEffectMute, 1);
    OnToggle(kMaturity, 0);
    // The master slider plays its test sound at 100 although its volume becomes 0.4; effects and
    // dialogue play at their own new volumes, 30 and 10. The music slider plays nothing. Switching
    // a toggle on gives clan sound 8, switching it off gives 9.
    EXPECT_EQ(m_Options.m_Calls, (std::vector<std::string>{"test sound 100", "test sound 30", "test speech 10",
                                                          "clan 8", "clan 9"}));
    EXPECT_EQ(m_Options.m_Muted[kEffects], 1);
    EXPECT_FLOAT_EQ(m_Options.m_Volume[kMaster], 0.4f);
}

} // namespace in_game_options_test
