// The generated sounds' source: what it renders, sample for sample, and the sources it refuses
// with their line and reason. The rendered files go through the engine's own WAV reader.
#include "formats/WavSource.h"
#include "formats/WavWriter.h"
#include "sound/WaveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Renders short source texts and compares the outcome with values worked out independently here.
// Pcm strips the header to get at the samples, and Expected turns a computed level into a sample,
// so tones can be checked for exact equality. The remaining tests open an ADPCM result in the
// engine's reader and match each refusal's full message.
std::vector<int16_t> Pcm(const std::vector<uint8_t>& file) {
    // "RIFF" + size + "WAVE", "fmt " 16 bytes, then "data" + size: samples from byte 44.
    std::vector<int16_t> samples;
    // Samples are little-endian, so bytes E8 03 give 1000. An odd last byte is ignored, and a file
    // of 44 bytes or fewer gives no samples.
    for (size_t i = 44; i + 1 < file.size(); i += 2)
        samples.push_back(int16_t(file[i] | file[i + 1] << 8));
    return samples;
}

// Full scale is 32767 either way, and rounding goes to the nearest value: 0.4 gives 13106.8 and so
// 13107.
int16_t Expected(double value) {
    return int16_t(std::round(value * 32767.0));
}

TEST(WavSource, TonesEnvelopesPanAndSilenceRenderAsComputed) {
    const std::string text =
        "# a short two-channel test\n"
        "channels 2\n"
        "pan 1 0.5\n"
        "tone 441+882 0.01 0.8 0.002 0.004   # two sines under a rise and fall\n"
        "silence 0.001\n";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WavSource::Render(text, bytes, error)) << error;
    // Wrapping the samples again must give the same file, which checks the header that Pcm skips.
    EXPECT_EQ(bytes, WavWriter::Pcm16File(2, 44100, std::vector<int16_t>(Pcm(bytes))));
    const std::vector<int16_t> samples = Pcm(bytes);
    // 0.01 s is 441 frames and 0.001 s is 44.1, cut to 44; two channels make 970 samples.
    ASSERT_EQ(samples.size(), size_t(2 * (441 + 44)));
    const double pi2 = 6.283185307179586;
    for (size_t i = 0; i < 441; ++i) {
        double gain = 1.0;
        // The rise of 0.002 s is 88.2 frames and the fall of 0.004 s is 176.4, so frame 0 is
        // silent and the fall starts at frame 265.
        if (i < 88.2) gain = double(i) / 88.2;
        if (441.0 - double(i) < 176.4) gain = std::min(gain, (441.0 - double(i)) / 176.4);
        // The two sines share the amplitude of 0.8, 0.4 each, so their sum cannot pass it.
        const double v = (std::sin(pi2 * 441 * double(i) / 44100.0) +
                          std::sin(pi2 * 882 * double(i) / 44100.0)) * 0.4 * gain;
        ASSERT_EQ(samples[2 * i], Expected(v)) << i;
        // The right channel's gain is applied before rounding; halving the rounded left sample
        // could differ by one.
        ASSERT_EQ(samples[2 * i + 1], Expected(v * 0.5)) << i;
    }
    for (size_t i = 441; i < 485; ++i) EXPECT_EQ(samples[2 * i] | samples[2 * i + 1], 0);

    // The same source renders the same bytes (the noise's generator is fixed).
    std::vector<uint8_t> again, noise1, noise2;
    ASSERT_TRUE(WavSource::Render(text, again, error));
    EXPECT_EQ(bytes, again);
    ASSERT_TRUE(WavSource::Render("noise 0.05 0.5\n", noise1, error));
    ASSERT_TRUE(WavSource::Render("noise 0.05 0.5\n", noise2, error));
    EXPECT_EQ(noise1, noise2);
}

TEST(WavSource, AdpcmSourcesOpenInTheEngineReader) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WavSource::Render("format adpcm 512\nsweep 200 800 0.3 0.5 0.01 0.1\n", bytes,
                                  error))
        << error;
    WaveFile reader;
    ASSERT_EQ(reader.OpenMemory(bytes.data(), uint32_t(bytes.size())), 0);
    // The source names no channel count, so the default of one is expected.
    EXPECT_EQ(reader.GetSamplesPerBlock(), WavWriter::AdpcmSamplesPerBlock(1, 512));
}

TEST(WavSource, RefusesWithTheLineAndTheReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "line 0: no sound in the source"},
        {"tone 440 1 0.5\nchannels 2\n", "line 2: 'channels' after the first sound"},
        {"channels 3\n", "line 1: channels takes 1 or 2"},
        {"rate 48000\n", "line 1: rate takes 44100 or 22050"},
        {"format adpcm 7\n", "line 1: format takes pcm, or adpcm and a block size of 32 to 8192 bytes"},
        {"hum 1\n", "line 1: unknown statement 'hum'"},
        {"tone 440 1\n", "line 1: tone takes 3 or 5 values"},
        {"tone 440 nan 0.5\n", "line 1: 'nan' is not a number"},
        {"tone 440++220 1 0.5\n", "line 1: '' is not a frequency of 0 to 22050 Hz"},
        {"tone 30000 1 0.5\n", "line 1: '30000' is not a frequency of 0 to 22050 Hz"},
        {"noise 1 1.5\n", "line 1: the amplitude must be 0 to 1"},
        {"noise 1 0.5 2 0\n", "line 1: rise and fall must lie within the sound"},
        {"pan 1\n", "line 1: pan takes two gains 0 to 1"},
        {"silence -1\n", "line 1: a length must be 0 to the limit"},
        {"silence 40\nsilence 40\n", "line 2: the sound grows past 60 s"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(WavSource::Render(c.text, bytes, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // A refusal leaves no partial output, even when an earlier line was a valid sound.
        EXPECT_TRUE(bytes.empty());
    }
}

} // namespace
