// A theme change heard through the file output, sample for sample: a 120-second track plays up to
// 30 s in one theme, then the theme changes at once. The old theme must fade out over 2 s from
// where it was, the new one come in over 1 s from a quarter of its own 120 s. The old track sounds
// only on the left, the new one only on the right, so each channel holds one of them; the sources
// are position-coded noise, so a frame heard names the source frame it came from.
#include "audio/AudioSeams.h"
#include "audio/Music.h"
#include "audio/SoundRows.h"
#include "formats/WavWriter.h"
#include "platform/Clock.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace music_mix_test {

struct OneTrackRows : SoundRows {
    Data_Music track{};
    Data_Themes themes[Music::kThemeCount] = {};
    const Data_SoundEvents* FindEvent(int) const override { return nullptr; }
    const Data_Sounds* FindSound(int) const override { return nullptr; }
    const Data_SpeechFX* FindSpeech(int) const override { return nullptr; }
    const Data_SpeechFXEvents* FindSpeechEvent(int) const override { return nullptr; }
    const Data_Music* FindTrack(int id) const override { return id == 0 ? &track : nullptr; }
    const Data_Themes* FindTheme(int id) const override {
        return id >= 0 && id < Music::kThemeCount ? &themes[id] : nullptr;
    }
};

constexpr uint32_t kRate = 44100;
constexpr uint32_t kTrackFrames = 120 * kRate;

// Position-coded noise: no two nearby frames alike.
int16_t Coded(uint32_t frame, uint32_t seed) {
    const uint32_t h = (frame + seed) * 2654435761u;
    return int16_t(int((h >> 16) % 20001u) - 10000);
}

// The device's gain for a linear volume: hundredths of a decibel truncated, as it converts.
double DeviceGain(float linear) {
    if (!(linear > 0.0f)) return 0.0;
    if (linear >= 1.0f) return 1.0;
    const double hundredths = std::trunc(double(3986.3137f * std::log10(linear)));
    return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0);
}

// The fade's factor at a tick, as the voice steps it.
float FadeFactor(float from, float to, float duration, uint32_t elapsedMs) {
    const float elapsed = float(elapsedMs) / 1000.0f;
    if (elapsed > duration) return to;
    const float factor = from + (to - from) * elapsed / duration;
    return factor < 0.0f ? 0.0f : factor > 1.0f ? 1.0f : factor;
}

TEST(MusicMix, AThemeChangeThirtySecondsInCrossFadesFromAQuarterOfTheNewTheme) {
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.Native("Sound/Music"));
    auto writeTrack = [&dir](const std::string& name, int channel, uint32_t seed) {
        std::vector<int16_t> samples(size_t(kTrackFrames) * 2, 0);
        for (uint32_t f = 0; f < kTrackFrames; ++f) samples[2 * f + channel] = Coded(f, seed);
        const std::vector<uint8_t> bytes = WavWriter::Pcm16File(2, kRate, samples);
        std::ofstream(dir.Native("Sound/Music/" + name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    writeTrack("T0_Alert.wav", 0, 1);  // theme 1, heard on the left
    writeTrack("T0_Battle.wav", 1, 7); // theme 0, heard on the right

    OneTrackRows rows;
    const char* names[Music::kThemeCount] = {"Battle", "Alert", "Calm"};
    for (int t = 0; t < Music::kThemeCount; ++t) {
        rows.themes[t].m_Id = t;
        rows.themes[t].m_Name.Format("%s", names[t]);
    }
    rows.track.m_Name = K_String("T0");
    for (int& key : rows.track.m_PlaylistKey) key = -1;

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string oldDirectory = cwd;
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    RefreshProgramDirectory();
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    clock.SetMilliseconds(100000);
    K_String path;
    path.SetWide(dir.Engine("mix.wav").c_str());
    FileSoundOutput output(path);
    ASSERT_EQ(SoundSystem::Init(&output, 40, 5, 0, 4, 0, 0, 0), 0);
    Music::SetRows(&rows);
    Music::SetAllowed(1);
    ASSERT_EQ(Music::Start(), 0);
    Music::ChangeTheme(1, 1); // nothing plays yet: only the theme is set
    ASSERT_EQ(Music::GetCurrentTheme(), 1);
    uint32_t oldHandle = 0;
    // Started 29 s in, it has come in fully by 30 s, when the theme changes.
    constexpr uint32_t kFirstFrame = 29 * kRate;
    ASSERT_EQ(Music::PlayTrack(0, 1, &oldHandle, 1.0f, 29.0f), 0);

    constexpr uint32_t kTickFrames = 441; // 10 ms
    constexpr int kChangeTick = 100;      // 30 s into the track
    constexpr int kTicks = kChangeTick + 300;
    uint32_t newHandle = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        SoundSystem::Tick();
        if (tick == kChangeTick) {
            EXPECT_EQ(Music::ChangeTheme(0, 1), 0);
            EXPECT_EQ(SoundSystem::IsStopping(oldHandle), 1);
            for (int i = 0; i < Music::kSlotCount; ++i)
                if (Music::GetSlot(i).m_InUse && Music::GetSlot(i).m_Theme == 0)
                    newHandle = Music::GetSlot(i).m_Handle;
            EXPECT_NE(newHandle, 0u);
        }
        EXPECT_EQ(output.Render(kTickFrames), 1);
        clock.Advance(10);
    }
    // The old theme's slot was freed when its fade ended; only the new one plays.
    int inUse = 0;
    for (int i = 0; i < Music::kSlotCount; ++i) inUse += Music::GetSlot(i).m_InUse;
    EXPECT_EQ(inUse, 1);
    Music::Shutdown(0.0f);
    Music::SetAllowed(0);
    Music::SetRows(nullptr);
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);
    EXPECT_EQ(chdir(oldDirectory.c_str()), 0);
    RefreshProgramDirectory();

    std::ifstream in(dir.Native("mix.wav"), std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    ASSERT_EQ(wav.size(), 44 + 4 * size_t(kTicks) * kTickFrames);
    auto sample = [&wav](size_t frame, int channel) {
        const size_t at = 44 + 4 * frame + 2 * size_t(channel);
        return int16_t(wav[at] | wav[at + 1] << 8);
    };
    // Each tick's block is heard at the gain its tick set. Every track comes in over 1 s from the
    // tick that starts its voice: the old one on the first tick, the new one on the tick after the
    // change (10 ms later), from the frame a quarter into its 120 s. The old one falls over 2 s
    // from the change, from where it was.
    const int newStartTick = kChangeTick + 1;
    const uint32_t newFirstFrame = kTrackFrames / 4;
    size_t wrongOld = 0, wrongNew = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        const float oldFactor =
            tick < kChangeTick ? FadeFactor(0.0f, 1.0f, 1.0f, 10u * uint32_t(tick))
                               : FadeFactor(1.0f, 0.0f, 2.0f, 10u * uint32_t(tick - kChangeTick));
        const float newFactor =
            tick < newStartTick ? 0.0f
                                : FadeFactor(0.0f, 1.0f, 1.0f, 10u * uint32_t(tick - newStartTick));
        const double oldGain = DeviceGain(oldFactor), newGain = DeviceGain(newFactor);
        for (uint32_t f = 0; f < kTickFrames; ++f) {
            const size_t frame = size_t(tick) * kTickFrames + f;
            const double left = Coded(kFirstFrame + uint32_t(frame), 1) * oldGain;
            const uint32_t newFrame =
                newFirstFrame +
                uint32_t(frame - size_t(std::min(tick, newStartTick)) * kTickFrames);
            const double right = Coded(newFrame, 7) * newGain;
            if (std::abs(sample(frame, 0) - std::lround(left)) > 1 && wrongOld++ < 3)
                ADD_FAILURE() << "old theme, tick " << tick << " frame " << frame << ": "
                              << sample(frame, 0) << " expected " << left;
            if (std::abs(sample(frame, 1) - std::lround(right)) > 1 && wrongNew++ < 3)
                ADD_FAILURE() << "new theme, tick " << tick << " frame " << frame << ": "
                              << sample(frame, 1) << " expected " << right;
        }
    }
    EXPECT_EQ(wrongOld, 0u);
    EXPECT_EQ(wrongNew, 0u);
}

} // namespace music_mix_test
