// Positioned sound events heard through the file output, sample for sample: the listener at the
// origin facing +x, an event heard fully within 20 units and not beyond 40. The mix written must
// hold the source scaled by the attenuation and split by the pan as the device's volume and pan
// law give them.
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundRows.h"
#include "formats/WavWriter.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace effects_mix_test {

struct OneSoundRows : SoundRows {
    Data_SoundEvents event{};
    Data_Sounds sound{};
    const Data_SoundEvents* FindEvent(int id) const override { return id == 0 ? &event : nullptr; }
    const Data_Sounds* FindSound(int id) const override { return id == 0 ? &sound : nullptr; }
    const Data_SpeechFX* FindSpeech(int) const override { return nullptr; }
    const Data_SpeechFXEvents* FindSpeechEvent(int) const override { return nullptr; }
};

// The device's gain for a linear volume: hundredths of a decibel truncated, as it converts.
double DeviceGain(double linear) {
    if (linear <= 0.0) return 0.0;
    if (linear >= 1.0) return 1.0;
    const double hundredths = std::trunc(double(3986.3137f * std::log10(float(linear))));
    return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0);
}

TEST(EffectsMix, DistanceAndSideGiveTheVolumeAndPanHeard) {
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    testing_support::TempDir dir;
    std::vector<int16_t> source(4410); // 0.1 s
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = int16_t(std::lround(12000.0 * std::sin(double(i) * 0.05)));
    {
        const std::vector<uint8_t> file = WavWriter::Pcm16File(1, 44100, source);
        std::ofstream(dir.Native("tone.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    OneSoundRows rows;
    rows.sound.m_FileName.SetWide(dir.Engine("tone.wav").c_str());
    rows.sound.m_PriorityRank = 50;
    rows.sound.m_Volume = 1.0f;
    rows.event.m_Open5 = 4;
    for (auto& choice : rows.event.m_Choices) choice = {-1, 0};
    rows.event.m_Choices[0] = {0, 1};

    K_String path;
    path.SetWide(dir.Engine("mix.wav").c_str());
    FileSoundOutput output(path);
    ASSERT_EQ(SoundSystem::Init(&output, 40, 5, 4, 0, 0, 0, 0), 0);
    SoundEffects::SetRows(&rows);
    SoundEffects::SetEnabled(1);
    ASSERT_EQ(SoundEffects::Start(8), 0);
    SoundEventTable::SetRows(&rows);
    SoundEventTable::SetEnabled(1);
    SoundEventTable::Build();
    const float origin[3] = {0.0f, 0.0f, 0.0f}, ahead[3] = {1.0f, 0.0f, 0.0f};
    SoundEffects::SetListenerPosition(origin);
    SoundEffects::SetListener(ahead, ahead);

    // Each case plays alone for 120 ms; the sound lasts 100 ms.
    struct Case {
        float x, y;
        double left, right; // expected gains
    };
    const double half = DeviceGain(0.5);
    const Case cases[] = {
        {15.0f, 0.0f, 1.0, 1.0},   // inside the minimum: full, straight ahead
        {30.0f, 0.0f, half, half}, // halfway out: half
        {45.0f, 0.0f, 0.0, 0.0},   // beyond the maximum: virtual, silent
        {0.0f, 20.0f, 1.0, 0.0},   // 20 units to the left: full, all left
    };
    constexpr uint32_t kTickFrames = 441;
    constexpr int kTicksPerCase = 12;
    for (const Case& c : cases) {
        const float at[3] = {c.x, c.y, 0.0f};
        const uint32_t handle = SoundEventTable::PlayEventAt(0, at, 0.0f, 0, -1.0f, 20.0f, 40.0f);
        EXPECT_NE(handle, 0u);
        for (int tick = 0; tick < kTicksPerCase; ++tick) {
            SoundSystem::Tick();
            ASSERT_EQ(output.Render(kTickFrames), 1);
            clock.Advance(10);
            SoundEffects::Update();
        }
        SoundEffects::StopAll(0.0f);
        SoundEffects::Update();
    }
    EXPECT_EQ(SoundEffects::Shutdown(0.0f), 0);
    SoundEventTable::Clear();
    SoundEventTable::SetRows(nullptr);
    SoundEffects::SetRows(nullptr);
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);

    std::ifstream in(dir.Native("mix.wav"), std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    const size_t caseFrames = size_t(kTicksPerCase) * kTickFrames;
    ASSERT_EQ(wav.size(), 44 + 4 * caseFrames * std::size(cases));
    for (size_t n = 0; n < std::size(cases); ++n) {
        size_t wrong = 0;
        for (size_t f = 0; f < caseFrames; ++f) {
            const size_t at = 44 + 4 * (n * caseFrames + f);
            const int16_t left = int16_t(wav[at] | wav[at + 1] << 8);
            const int16_t right = int16_t(wav[at + 2] | wav[at + 3] << 8);
            const double s = f < source.size() ? source[f] : 0.0;
            if (std::abs(left - std::lround(s * cases[n].left)) > 1 ||
                std::abs(right - std::lround(s * cases[n].right)) > 1) {
                if (wrong < 3)
                    ADD_FAILURE() << "case " << n << ", frame " << f << ": " << left << ", "
                                  << right << " expected " << s * cases[n].left << ", "
                                  << s * cases[n].right;
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << "case " << n;
    }
}

// A sound started out of hearing runs on silently; brought within hearing 0.5 s later it is
// heard from its running time, rising over 0.2 s. The source is a slow ramp, so a frame heard at
// full level names the source frame it came from.
TEST(EffectsMix, AVirtualSoundBroughtIntoHearingResumesAtItsRunningTime) {
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    testing_support::TempDir dir;
    std::vector<int16_t> source(88200); // 2 s
    for (size_t i = 0; i < source.size(); ++i) source[i] = int16_t(int(i / 4) - 11025);
    {
        const std::vector<uint8_t> file = WavWriter::Pcm16File(1, 44100, source);
        std::ofstream(dir.Native("ramp.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    OneSoundRows rows;
    rows.sound.m_FileName.SetWide(dir.Engine("ramp.wav").c_str());
    rows.sound.m_PriorityRank = 50;
    rows.sound.m_Volume = 1.0f;
    rows.event.m_Open5 = 4;
    for (auto& choice : rows.event.m_Choices) choice = {-1, 0};
    rows.event.m_Choices[0] = {0, 1};
    K_String path;
    path.SetWide(dir.Engine("mix.wav").c_str());
    FileSoundOutput output(path);
    ASSERT_EQ(SoundSystem::Init(&output, 40, 5, 4, 0, 0, 0, 0), 0);
    SoundEffects::SetRows(&rows);
    SoundEffects::SetEnabled(1);
    ASSERT_EQ(SoundEffects::Start(8), 0);
    SoundEventTable::SetRows(&rows);
    SoundEventTable::SetEnabled(1);
    SoundEventTable::Build();
    const float origin[3] = {0.0f, 0.0f, 0.0f}, ahead[3] = {1.0f, 0.0f, 0.0f};
    SoundEffects::SetListenerPosition(origin);
    SoundEffects::SetListener(ahead, ahead);

    constexpr uint32_t kTickFrames = 441;
    const float far[3] = {45.0f, 0.0f, 0.0f}, near[3] = {15.0f, 0.0f, 0.0f};
    const uint32_t handle = SoundEventTable::PlayEventAt(0, far, 0.0f, 0, -1.0f, 20.0f, 40.0f);
    ASSERT_NE(handle, 0u);
    constexpr int kFarTicks = 50, kNearTicks = 60;
    for (int tick = 0; tick < kFarTicks + kNearTicks; ++tick) {
        if (tick == kFarTicks) SoundEffects::SetPosition(handle, near);
        SoundEffects::Update();
        SoundSystem::Tick();
        ASSERT_EQ(output.Render(kTickFrames), 1);
        clock.Advance(10);
    }
    SoundEffects::StopAll(0.0f);
    SoundEffects::Update();
    EXPECT_EQ(SoundEffects::Shutdown(0.0f), 0);
    SoundEventTable::Clear();
    SoundEventTable::SetRows(nullptr);
    SoundEffects::SetRows(nullptr);
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);

    std::ifstream in(dir.Native("mix.wav"), std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    const size_t frames = size_t(kFarTicks + kNearTicks) * kTickFrames;
    ASSERT_EQ(wav.size(), 44 + 4 * frames);
    auto left = [&wav](size_t f) { return int16_t(wav[44 + 4 * f] | wav[45 + 4 * f] << 8); };
    // Silent while out of hearing.
    for (size_t f = 0; f < size_t(kFarTicks) * kTickFrames; ++f) ASSERT_EQ(left(f), 0) << f;
    // Rising for 0.2 s: below the source's own level at first, then at it.
    const size_t heard = size_t(kFarTicks) * kTickFrames;
    const size_t risen = heard + size_t(25) * kTickFrames; // past the fade, with a tick to spare
    int below = 0;
    for (size_t f = heard; f < heard + 4 * kTickFrames; ++f) {
        const size_t at = f; // the running time if it never paused
        if (std::abs(int(left(f))) + 2 < std::abs(int(source[at]))) ++below;
    }
    EXPECT_GT(below, int(2 * kTickFrames)) << "no fade-in";
    // At full level the frame heard is the source at its running time: 0.5 s in when it came
    // back, give or take a tick.
    for (size_t f = risen; f < risen + 10 * kTickFrames; f += kTickFrames) {
        const int index = (int(left(f)) + 11025) * 4;
        EXPECT_NEAR(index, int(f), int(kTickFrames) + 4) << "frame " << f;
    }
}

} // namespace effects_mix_test
