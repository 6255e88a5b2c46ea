// `kdata wav decode` run as a person checking a game sound runs it, compared with sox: the
// output holds what sox decodes from the same file, up to where the game ends the sound.
#include "SoundTestSupport.h"
#include "formats/WavWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kdata_wav_test {

using namespace sound_test;

int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return RunCommand(Quote(KDATA_PATH) + " " + arguments, pOutput);
}

TEST(KdataWav, DecodesAsSoxDoesUpToTheSoundsEnd) {
    testing_support::TempDir dir;
    struct Case {
        const char* name;
        const char* encoding; // sox's output encoding of the game file
        int rate;
        int channels;
        double seconds;
    };
    // sox writes whole MS ADPCM blocks and a "fact" chunk with the true length, and decodes
    // every sample of the blocks; the game, like the tool, stops at the fact count.
    const Case cases[] = {
        {"MS ADPCM, mono 22050 Hz", "ms-adpcm", 22050, 1, 0.3},
        {"MS ADPCM, stereo 44100 Hz", "ms-adpcm", 44100, 2, 0.1},
        {"16-bit PCM, stereo 11025 Hz", "signed-integer", 11025, 2, 0.25},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string game = dir.Native("game.wav"), out = dir.Native("out.wav");
        ASSERT_TRUE(Sox("-R -n -r " + std::to_string(item.rate) + " -c " +
                        std::to_string(item.channels) + " -b 16 -e signed-integer " +
                        Quote(dir.Native("source.wav")) + " synth " + std::to_string(item.seconds) +
                        " sine 300-5000 pinknoise vol 0.8"));
        ASSERT_TRUE(
            Sox(Quote(dir.Native("source.wav")) + " -e " + item.encoding + " " + Quote(game)));

        std::string output;
        ASSERT_EQ(Kdata("wav decode " + Quote(game) + " " + Quote(out), &output), 0) << output;
        const size_t frames = size_t(item.seconds * item.rate + 0.5);
        EXPECT_NE(output.find(std::to_string(frames) + " frames"), std::string::npos) << output;

        Samples expected = SoxDecode(game, dir.Native("a.raw"));
        ASSERT_GE(expected.size(), frames * item.channels);
        expected.resize(frames * item.channels);
        EXPECT_EQ(SoxDecode(out, dir.Native("b.raw")), expected);
        // The output is plain 16-bit PCM of the game file's rate and channels.
        const Bytes written = ReadBytes(out);
        ASSERT_GE(written.size(), 44u);
        EXPECT_EQ(Bytes(written.begin() + 20, written.begin() + 36),
                  WavWriter::Pcm16Format(uint16_t(item.channels), uint32_t(item.rate)));
    }
}

TEST(KdataWav, RefusesWhatTheGameRefuses) {
    testing_support::TempDir dir;
    const std::string out = dir.Native("out.wav");
    ASSERT_TRUE(
        Sox("-n -r 8000 -c 1 -b 8 " + Quote(dir.Native("eight.wav")) + " synth 0.1 sine 440"));
    ASSERT_TRUE(Sox("-n -r 8000 -c 1 -e ima-adpcm " + Quote(dir.Native("ima.wav")) +
                    " synth 0.1 sine 440"));
    dir.WriteFile("text.wav", "not a sound at all");
    const Bytes cut = WavWriter::Pcm16File(1, 8000, Samples(100, 5));
    dir.WriteFile("cut.wav", std::string(cut.begin(), cut.end() - 10));
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {{"eight.wav", "error 6"},
                          {"ima.wav", "error 6"},
                          {"text.wav", "error 6"},
                          {"cut.wav", "error 5"},
                          {"missing.wav", "error 4"}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.file);
        std::string output;
        EXPECT_EQ(Kdata("wav decode " + Quote(dir.Native(item.file)) + " " + Quote(out), &output),
                  1);
        EXPECT_NE(output.find(item.message), std::string::npos) << output;
        EXPECT_FALSE(dir.Exists("out.wav"));
    }
    EXPECT_EQ(Kdata("wav decode " + Quote(dir.Native("text.wav"))), 2);
    EXPECT_EQ(Kdata("wav encode a b"), 2);
}

} // namespace kdata_wav_test
