// The decoders behind the codec stream, cross-checked against sox: files sox makes and files
// our writer makes decode to exactly the samples sox decodes them to. Then the stream's rules:
// whole blocks unless last, the conversions it refuses, and the codec manager's error mapping.
#include "SoundTestSupport.h"
#include "formats/WavWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace acm_stream_test {

using namespace sound_test;

// Decodes a WAV file with the engine from a memory block and from disk; both must agree.
Samples EngineDecodeFile(const testing_support::TempDir& dir, const std::string& name,
                         int includeTail = 0) {
    const Bytes file = ReadBytes(dir.Native(name));
    WaveFile memory, disk;
    EXPECT_EQ(memory.OpenMemory(file.data(), uint32_t(file.size())), 0);
    EXPECT_EQ(disk.OpenFile(EnginePath(dir.Engine(name)), nullptr), 0);
    Samples fromMemory, fromDisk;
    EXPECT_EQ(EngineDecode(memory, fromMemory, 3, includeTail), 0);
    EXPECT_EQ(EngineDecode(disk, fromDisk, 5, includeTail), 0);
    EXPECT_EQ(fromMemory, fromDisk);
    return fromMemory;
}

struct SoxSource {
    const char* name;
    const char* make; // sox arguments after the output file's options
    int rate;
    int channels;
};

// Sweeps, noise and a clipped square wave: large and small steps, every predictor, saturation.
const SoxSource kSoxSources[] = {
    {"sweep, mono 22050 Hz", "synth 0.37 sine 200-7000", 22050, 1},
    {"noise, mono 8000 Hz", "synth 0.21 whitenoise vol 0.7", 8000, 1},
    {"square, mono 11025 Hz", "synth 0.15 square 90 vol 1.0", 11025, 1},
    {"sweep and noise, stereo 44100 Hz", "synth 0.29 sine 3000-100 pinknoise", 44100, 2},
    {"tones, stereo 11025 Hz", "synth 0.4 sine 440 square 660 vol 0.8", 11025, 2},
};

TEST(AcmStream, SoxFilesDecodeAsSoxDecodesThem) {
    testing_support::TempDir dir;
    for (const SoxSource& source : kSoxSources) {
        SCOPED_TRACE(source.name);
        const std::string pcm = dir.Native("pcm.wav"), adpcm = dir.Native("adpcm.wav");
        const std::string raw = dir.Native("sox.raw");
        ASSERT_TRUE(Sox("-R -n -r " + std::to_string(source.rate) + " -c " +
                        std::to_string(source.channels) + " -b 16 -e signed-integer " + Quote(pcm) +
                        " " + source.make));
        ASSERT_TRUE(Sox("-R " + Quote(pcm) + " -e ms-adpcm " + Quote(adpcm)));
        for (const char* name : {"pcm.wav", "adpcm.wav"}) {
            SCOPED_TRACE(name);
            const Samples expected = SoxDecode(dir.Native(name), raw);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(EngineDecodeFile(dir, name), expected);
        }
    }
}

// A signal with every kind of step: a sweep, a sudden jump to full scale and back, silence.
Samples TestSignal(size_t frames, int channels) {
    Samples samples;
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double t = double(f) / 22050.0;
            double value =
                12000.0 * std::sin(2 * std::numbers::pi * (200 + 4000 * t) * t * (c + 1));
            if (f / 300 % 5 == 2) value = c ? -32768.0 : 32767.0;
            if (f / 300 % 7 == 4) value = 0;
            samples.push_back(int16_t(value));
        }
    return samples;
}

// The other direction: our encoder's blocks, sox as the decoder. A data chunk cut inside its
// last block shows that the final, flagged conversion decodes the samples that part holds.
TEST(AcmStream, WriterFilesDecodeAsSoxDecodesThem) {
    testing_support::TempDir dir;
    struct Case {
        int channels;
        uint16_t blockAlign;
        size_t frames;
        size_t cutTo; // data bytes kept; 0 = all
    };
    const Case cases[] = {{1, 256, 2300, 0},
                          {2, 512, 1900, 0},
                          {1, 512, 3000, 2 * 512 + 100},
                          {2, 1024, 3000, 1024 + 31},
                          {1, 256, 600, 256 + 7}};
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << item.channels << " channels, block " << item.blockAlign
                                        << ", cut to " << item.cutTo);
        const Samples input = TestSignal(item.frames, item.channels);
        Bytes data = WavWriter::EncodeAdpcm(input, uint16_t(item.channels), item.blockAlign);
        if (item.cutTo) data.resize(item.cutTo);
        const Bytes file = WavWriter::BuildRiff(
            {{"fmt ", WavWriter::AdpcmFormat(uint16_t(item.channels), 22050, item.blockAlign)},
             {"data", data}});
        ASSERT_TRUE(WavWriter::WriteFile(dir.Native("ours.wav"), file));
        const Samples expected = SoxDecode(dir.Native("ours.wav"), dir.Native("sox.raw"));
        ASSERT_FALSE(expected.empty());
        const Samples decoded = EngineDecodeFile(dir, "ours.wav", 1);
        EXPECT_EQ(decoded, expected);

        // And the encoder is worth its name: the decoded sound stays close to the input.
        double error = 0, power = 0;
        for (size_t i = 0; i < std::min(decoded.size(), input.size()); ++i) {
            error += std::pow(double(decoded[i]) - input[i], 2);
            power += std::pow(double(input[i]), 2);
        }
        EXPECT_GT(10 * std::log10(power / (error + 1)), 20.0);
    }
}

Bytes WithField16(Bytes format, uint32_t offset, uint16_t value) {
    format[offset] = uint8_t(value);
    format[offset + 1] = uint8_t(value >> 8);
    return format;
}

Bytes Pcm18(uint16_t channels, uint32_t rate) {
    uint8_t record[kWaveFormatExSize];
    WaveMakePcm16Format(record, channels, rate);
    return Bytes(record, record + sizeof record);
}

TEST(AcmStream, RefusesWhatItCannotConvert) {
    const Bytes adpcm = WavWriter::AdpcmFormat(1, 22050, 256);
    struct Case {
        const char* name;
        Bytes source;
        Bytes destination;
        int result;
    };
    const Case cases[] = {
        {"16-bit PCM", Pcm18(2, 44100), Pcm18(2, 44100), 0},
        {"MS ADPCM", adpcm, Pcm18(1, 22050), 0},
        {"8-bit PCM",
         WithField16(WithField16(Pcm18(1, 22050), kWaveFormatBitsPerSample, 8),
                     kWaveFormatBlockAlign, 1),
         Pcm18(1, 22050), 6},
        {"IMA ADPCM", WithField16(adpcm, kWaveFormatTag, 0x11), Pcm18(1, 22050), 6},
        {"another rate", Pcm18(1, 22050), Pcm18(1, 44100), 6},
        {"another channel count", adpcm, Pcm18(2, 22050), 6},
        {"8-bit destination", Pcm18(1, 22050),
         WithField16(Pcm18(1, 22050), kWaveFormatBitsPerSample, 8), 6},
        {"samples per block that the block cannot hold",
         WithField16(adpcm, kWaveFormatSamplesPerBlock, 501), Pcm18(1, 22050), 6},
        {"coefficients beyond the extra size", WithField16(adpcm, kWaveFormatExtraSize, 28),
         Pcm18(1, 22050), 6},
        {"no coefficients", WithField16(adpcm, kWaveFormatCoefficientCount, 0), Pcm18(1, 22050), 6},
        {"three ADPCM channels", WithField16(adpcm, kWaveFormatChannels, 3), Pcm18(3, 22050), 6},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        AcmStream stream;
        EXPECT_EQ(stream.Open(item.source.data(), item.destination.data()), item.result);
        EXPECT_EQ(stream.IsOpen(), item.result == 0);
        EXPECT_EQ(stream.Close(), 0);
        EXPECT_FALSE(stream.IsOpen());
    }
    AcmStream stream;
    const Bytes pcm = Pcm18(1, 22050);
    EXPECT_EQ(stream.Open(nullptr, pcm.data()), 7);
    EXPECT_EQ(stream.Open(pcm.data(), nullptr), 7);
}

TEST(AcmStream, ConvertsWholeBlocksUnlessLast) {
    const Bytes format = WavWriter::AdpcmFormat(1, 22050, 256); // 500 samples a block
    const Samples input = TestSignal(1000, 1);
    const Bytes data = WavWriter::EncodeAdpcm(input, 1, 256);
    const Bytes destinationFormat = Pcm18(1, 22050);
    AcmStream stream;
    ASSERT_EQ(stream.Open(format.data(), destinationFormat.data()), 0);
    Bytes out(4000);
    uint32_t produced = 99;
    struct Case {
        uint32_t sourceBytes;
        uint32_t room;
        int last;
        uint32_t produced;
    };
    const Case cases[] = {
        {256 + 128, 4000, 0, 1000},       // the part of the second block waits
        {256 + 128, 4000, 1, 1000 + 488}, // 2 header samples + 121 bytes of codes x 2
        {256 + 6, 4000, 1, 1000},         // a part shorter than a block header holds nothing
        {512, 1999, 0, 1000},             // the second block's output does not fit
        {512, 999, 1, 0},                 // nor does the first
        {0, 4000, 1, 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message()
                     << item.sourceBytes << " bytes, room " << item.room << ", last " << item.last);
        EXPECT_EQ(stream.Convert(data.data(), item.sourceBytes, out.data(), item.room, produced,
                                 item.last),
                  0);
        EXPECT_EQ(produced, item.produced);
    }

    // A part of a PCM frame is no sample.
    AcmStream pcm;
    ASSERT_EQ(pcm.Open(destinationFormat.data(), destinationFormat.data()), 0);
    EXPECT_EQ(pcm.Convert(data.data(), 5, out.data(), 100, produced, 1), 0);
    EXPECT_EQ(produced, 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(data.begin(), data.begin() + 4));
}

TEST(AcmStream, ConversionFailuresMapToTheDeviceCodes) {
    const Bytes format = WavWriter::AdpcmFormat(2, 22050, 512);
    const Bytes destinationFormat = Pcm18(2, 22050);
    Bytes data = WavWriter::EncodeAdpcm(TestSignal(1000, 2), 2, 512);
    Bytes out(8192);
    uint32_t produced = 0;

    AcmStream closed;
    EXPECT_EQ(closed.Convert(data.data(), 512, out.data(), 8192, produced, 0), 7);

    AcmStream stream;
    ASSERT_EQ(stream.Open(format.data(), destinationFormat.data()), 0);
    EXPECT_EQ(stream.Convert(data.data(), 512, nullptr, 8192, produced, 0), 7);
    EXPECT_EQ(stream.Convert(nullptr, 512, out.data(), 8192, produced, 0), 7);
    // The right channel's predictor names a pair past the seven in the table.
    data[512 + 1] = 7;
    EXPECT_EQ(stream.Convert(data.data(), 1024, out.data(), 8192, produced, 0), 7);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(stream.Convert(data.data(), 512, out.data(), 8192, produced, 0), 0);
    EXPECT_EQ(produced, 2u * 2 * 500);
}

} // namespace acm_stream_test
