// The software mixer: its gains in hundredths of a decibel, the pan law, rings consumed at their
// own rate; then the whole device into the file output, compared with samples computed here
// from the inputs.
#include "formats/WavWriter.h"
#include "platform/Clock.h"
#include "sound/SoundMixer.h"
#include "sound/SoundOutput.h"
#include "sound/SoundSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace sound_mixer_test {

TEST(SoundMixer, GainsAndPanLaw) {
    const struct {
        int32_t hundredths;
        double gain;
    } gains[] = {{0, 1.0},      {-2000, 0.1},  {-600, 0.501187},
                 {-10000, 0.0}, {-12000, 0.0}, {300, 1.0}};
    for (const auto& c : gains)
        EXPECT_NEAR(SoundMixer::AttenuationToGain(c.hundredths), c.gain, 1e-6) << c.hundredths;
    // A pan to the right attenuates the left channel by its size, and the other way round.
    const struct {
        int32_t pan;
        double left, right;
    } pans[] = {
        {0, 1, 1}, {1200, 0.251189, 1}, {-1200, 1, 0.251189}, {10000, 0, 1}, {-10000, 1, 0}};
    for (const auto& c : pans) {
        float left = -1.0f, right = -1.0f;
        SoundMixer::PanToGains(c.pan, left, right);
        EXPECT_NEAR(left, c.left, 1e-6) << c.pan;
        EXPECT_NEAR(right, c.right, 1e-6) << c.pan;
    }
}

// Each ring is read at its own rate: a 22050 Hz frame lasts two output frames; a stereo ring
// feeds both channels; a stopped ring adds nothing and keeps its cursor.
TEST(SoundMixer, RingsAreConsumedAtTheirRate) {
    std::vector<SoundBuffer> buffers(3);
    ASSERT_EQ(buffers[0].Create(1, 22050), 0);
    ASSERT_EQ(buffers[1].Create(2, 44100), 0);
    ASSERT_EQ(buffers[2].Create(1, 44100), 0);
    for (SoundBuffer& buffer : buffers) {
        uint8_t *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_EQ(buffer.Lock(0, 0, p1, n1, p2, n2, 1), 0);
        for (uint32_t i = 0; i < n1 / 2; ++i) {
            p1[2 * i] = uint8_t(i * 10);
            p1[2 * i + 1] = 0;
        }
        buffer.Unlock();
    }
    buffers[0].Play(1);
    buffers[1].Play(1);
    SoundBuffer* pointers[] = {&buffers[0], &buffers[1], &buffers[2]};
    int16_t out[16];
    SoundMixer::Mix(pointers, 3, out, 8);
    for (int f = 0; f < 8; ++f) {
        const int slow = (f / 2) * 10;                   // 22 kHz mono, both channels
        EXPECT_EQ(out[2 * f], slow + (2 * f) * 10) << f; // stereo: left sample
        EXPECT_EQ(out[2 * f + 1], slow + (2 * f + 1) * 10) << f;
    }
    uint32_t cursor = 0;
    buffers[0].GetCurrentPosition(cursor);
    EXPECT_EQ(cursor, 8u);
    buffers[1].GetCurrentPosition(cursor);
    EXPECT_EQ(cursor, 32u);
    buffers[2].GetCurrentPosition(cursor);
    EXPECT_EQ(cursor, 0u);
}

// The voice volume in hundredths of a decibel, worked out here from its definition.
double DesignGain(double linear) {
    if (linear <= 0.0) return 0.0;
    if (linear >= 1.0) return 1.0;
    const double hundredths = std::trunc(double(3986.3137f * std::log10(float(linear))));
    return hundredths <= -10000 ? 0.0 : std::pow(10.0, hundredths / 2000.0);
}

std::vector<int16_t> Wave(size_t frames, double frequency, double amplitude) {
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = int16_t(std::lround(amplitude * std::sin(double(i) * frequency)));
    return samples;
}

// Two overlapping mono sounds, panned apart, the second fading in, rendered 10 ms per tick into
// the file output: the WAV written must hold the sum computed from the inputs.
TEST(SoundMixer, FileOutputHoldsTheMixOfTwoPannedSoundsWithAFade) {
    platform::ManualClock clock;
    platform::ClockSource* pPrevious = platform::SetClockSource(&clock);
    testing_support::TempDir dir;
    K_String path;
    path.SetWide(dir.Engine("mix.wav").c_str());
    FileSoundOutput output(path);
    ASSERT_EQ(SoundSystem::Init(&output, 40, 5, 2, 0, 0, 0, 0), 0);

    const std::vector<int16_t> first = Wave(20000, 0.031, 9000.0);
    const std::vector<int16_t> second = Wave(15000, 0.017, 12000.0);
    const std::vector<uint8_t> firstFile = WavWriter::Pcm16File(1, 44100, first);
    const std::vector<uint8_t> secondFile = WavWriter::Pcm16File(1, 44100, second);
    constexpr uint32_t kTickFrames = 441; // 10 ms
    constexpr int kSecondStartsAtTick = 12;
    constexpr int kFadeTicks = 10; // 100 ms
    uint32_t handle = 0;
    ASSERT_EQ(SoundSystem::Play(K_String(), nullptr, firstFile.data(), uint32_t(firstFile.size()),
                                nullptr, 0, SOUNDGROUP_MONO, &handle, 1, 0, 1.0f, -0.5f, 0.0f,
                                0.0f),
              0);
    const int ticks = 60;
    for (int tick = 0; tick < ticks; ++tick) {
        if (tick == kSecondStartsAtTick) {
            ASSERT_EQ(SoundSystem::Play(K_String(), nullptr, secondFile.data(),
                                        uint32_t(secondFile.size()), nullptr, 0, SOUNDGROUP_MONO,
                                        &handle, 1, 0, 0.5f, 0.5f, 0.1f, 0.0f),
                      0);
        }
        SoundSystem::Tick();
        ASSERT_EQ(output.Render(kTickFrames), 1);
        clock.Advance(10);
    }
    SoundSystem::Shutdown();
    platform::SetClockSource(pPrevious);

    std::ifstream in(dir.Native("mix.wav"), std::ios::binary);
    const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    const size_t frames = size_t(ticks) * kTickFrames;
    ASSERT_EQ(wav.size(), 44 + frames * 4);
    auto read32 = [&wav](size_t at) {
        return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
               uint32_t(wav[at + 3]) << 24;
    };
    EXPECT_EQ(read32(4), 36 + frames * 4);
    EXPECT_EQ(read32(24), 44100u);
    EXPECT_EQ(read32(40), frames * 4);

    // Pan -0.5 keeps the left side and lowers the right by 12 dB; +0.5 the other way round.
    const double panned = DesignGain(0.5);
    size_t wrong = 0;
    for (size_t f = 0; f < frames; ++f) {
        double left = 0.0, right = 0.0;
        if (f < first.size()) {
            left += first[f];
            right += first[f] * panned;
        }
        const size_t start = size_t(kSecondStartsAtTick) * kTickFrames;
        if (f >= start && f - start < second.size()) {
            // The fade factor is set at each tick: elapsed / duration, then 1 once it ends.
            const size_t ticksIn = (f - start) / kTickFrames;
            const double factor = ticksIn >= kFadeTicks ? 1.0 : double(ticksIn) / kFadeTicks;
            const double gain = DesignGain(0.5 * factor);
            left += second[f - start] * gain * panned;
            right += second[f - start] * gain;
        }
        const int16_t gotLeft = int16_t(wav[44 + 4 * f] | wav[45 + 4 * f] << 8);
        const int16_t gotRight = int16_t(wav[46 + 4 * f] | wav[47 + 4 * f] << 8);
        if (std::abs(gotLeft - std::lround(left)) > 1 ||
            std::abs(gotRight - std::lround(right)) > 1) {
            if (wrong < 5)
                ADD_FAILURE() << "frame " << f << ": " << gotLeft << ", " << gotRight
                              << " expected " << left << ", " << right;
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace sound_mixer_test
