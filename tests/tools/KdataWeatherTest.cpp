// `kdata record dump|build weather` run as a modder runs it: the weather's saved part built from
// its lines, compared with the part laid out by hand, dumped back to the same lines and bytes,
// and a part with a humidity no game holds refused with its reason.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_weather_test {

using testing_support::TempDir;

// Returns the exit code. The arguments go into the shell command as they are, so callers quote
// their paths and add 2>&1 when the text they check may be on stderr.
int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

// Appends the lowest byte first whatever the host's byte order: 0xFFFFFFF9 becomes F9 FF FF FF.
void PutU32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}

TEST(KdataWeatherTest, BuildsBothFormsAndDumpsThemBack) {
    // The first word tells the two forms apart: 100 alone, or 100 with the top bit set
    // (0x80000064), which is followed by one more word for Enabled. Override -7 is stored in two's
    // complement as 0xFFFFFFF9.
    struct Case {
        const char* lines;
        std::vector<uint32_t> words;
    };
    // 62.5 = 0x427A0000, 0.1 = 0x3DCCCCCD, 80 = 0x42A00000.
    const Case cases[] = {
        {"Expansion 0\nHumidity 62.5\nRainAmount 0.100000001\nTarget 80\nLightning 3\n"
         "Override -7\n",
         {100, 0x427A0000, 0x3DCCCCCD, 0x42A00000, 3, 0xFFFFFFF9}},
        {"Expansion 1\nEnabled 0\nHumidity 62.5\nRainAmount 0.100000001\nTarget 80\n"
         "Lightning 3\nOverride -7\n",
         {0x80000064, 0, 0x427A0000, 0x3DCCCCCD, 0x42A00000, 3, 0xFFFFFFF9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TempDir dir;
        dir.WriteFile("weather.txt", c.lines);
        std::string out;
        ASSERT_EQ(RunKdata("record build weather '" + dir.Native("weather.txt") + "' '" +
                               dir.Native("weather.bin") + "'",
                           &out),
                  0)
            << out;
        std::string expected;
        for (uint32_t w : c.words) PutU32(expected, w);
        const std::string built = dir.ReadFile("weather.bin");
        EXPECT_EQ(built, expected);
        ASSERT_EQ(RunKdata("record dump weather '" + dir.Native("weather.bin") + "'", &out), 0)
            << out;
        // An exact text match, so the case lines must be spelled as the dump prints them:
        // 0.100000001 has the nine digits that bring a float back unchanged, while a plain 0.1
        // would fail here.
        EXPECT_EQ(out, c.lines);
        dir.WriteFile("again.txt", out);
        ASSERT_EQ(RunKdata("record build weather '" + dir.Native("again.txt") + "' '" +
                               dir.Native("again.bin") + "'",
                           &out),
                  0)
            << out;
        EXPECT_EQ(dir.ReadFile("again.bin"), built);
    }
}

TEST(KdataWeatherTest, DumpRefusesAHumidityOutsideItsRange) {
    TempDir dir;
    // The build takes 100.5 and exits 0; the range is enforced when the part is loaded for the
    // dump.
    dir.WriteFile("weather.txt", "Expansion 0\nHumidity 100.5\nRainAmount 0\nTarget 80\n"
                                 "Lightning 0\nOverride 0\n");
    std::string out;
    ASSERT_EQ(RunKdata("record build weather '" + dir.Native("weather.txt") + "' '" +
                           dir.Native("weather.bin") + "'",
                       &out),
              0)
        << out;
    EXPECT_EQ(RunKdata("record dump weather '" + dir.Native("weather.bin") + "' 2>&1", &out), 1);
    // Offset 4 because this form has just the 4-byte first word ahead of the humidity.
    EXPECT_NE(out.find("weather.bin: Weather load failed: humidity outside 0..100 (offset 4)"),
              std::string::npos)
        << out;
}

} // namespace kdata_weather_test
