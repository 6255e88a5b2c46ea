// `kdata mat` run as a modder runs it: the built binary makes a material file from "key value"
// lines and dumps one back to them. The bytes are compared with the format's writer fed the same
// fields directly.
#include "formats/MatWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kdata_mat_test {

using testing_support::TempDir;

// Runs the built binary through the shell and returns its exit code. It drops stderr, so refusals
// tested through it are checked by code alone; a test that needs the message has to run the
// command itself with 2>&1.
int RunKdataMat(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(
        std::string("'") + KDATA_PATH + "' mat " + arguments + " 2>/dev/null", out);
}

// Must be character for character what the dump prints, since the same text is both the build's
// input and the expected dump: field order, eight-digit hex and the missing third value of stages
// without a file all count. Names hold a space on purpose, so a name has to run to the end of its
// line.
const char kVersion6Text[] = "version 6\n"
                             "name Lava Rock.mat\n"
                             "textureFactor 0x80FF0000\n"
                             "diffuse 0xFF102030\n"
                             "ambient 0x40506070\n"
                             "specular 0x8090A0B0\n"
                             "emissive 0x00C0D0E0\n"
                             "power 7.5\n"
                             "diffuseSource 0\n"
                             "ambientSource 2\n"
                             "specularSource 1\n"
                             "emissiveSource 2\n"
                             "stageMask 0x00000081\n"
                             "stage 0 0x16810885 0x00000022 lava.tga\n"
                             "stage 1 0x36810044 0x00001020\n"
                             "stage 2 0x36810044 0x00002020\n"
                             "stage 3 0x36810044 0x00003020\n"
                             "stage 4 0x36810044 0x00004020\n"
                             "stage 5 0x36810044 0x00005020\n"
                             "stage 6 0x36810044 0x00006020\n"
                             "stage 7 0x96810044 0xFFFF7020 glow map.tga\n";

TEST(KdataMat, BuildsWhatTheWriterWritesAndDumpsItBack) {
    TempDir dir;
    dir.WriteFile("lava.txt", kVersion6Text);
    ASSERT_EQ(RunKdataMat("build '" + dir.Native("lava.txt") + "' '" + dir.Native("lava.mat") + "'",
                          nullptr),
              0);
    // The same values as in kVersion6Text, set without the text reader, so a field read into the
    // wrong place shows as a difference in bytes. A value changed in one of the two must be
    // changed in the other.
    MatSource source;
    source.version = 6;
    source.name = "Lava Rock.mat";
    source.textureFactor = 0x80FF0000;
    source.diffuse = 0xFF102030;
    source.ambient = 0x40506070;
    source.specular = 0x8090A0B0;
    source.emissive = 0x00C0D0E0;
    source.power = 7.5f;
    source.diffuseSource = 0;
    source.ambientSource = 2;
    source.specularSource = 1;
    source.emissiveSource = 2;
    source.stageMask = 0x81;
    // Gives each stage the second word the text has: stage 3 gets 32 + 3 * 4096 = 12320, which is
    // 0x00003020. The first word keeps its default, which the text spells out as 0x36810044 for
    // stages 1 to 6. Stages 0 and 7 are replaced whole below, so this loop has to come first.
    for (uint32_t i = 0; i < 8; ++i) source.stages[i].wordB = 32 + i * 4096;
    source.stages[0] = {0x16810885, 0x22, "lava.tga"};
    source.stages[7] = {0x96810044, 0xFFFF7020, "glow map.tga"};
    const std::vector<uint8_t> expected = MatWriter::Build(source);
    EXPECT_EQ(dir.ReadFile("lava.mat"), std::string(expected.begin(), expected.end()));

    std::string dump;
    ASSERT_EQ(RunKdataMat("dump '" + dir.Native("lava.mat") + "'", &dump), 0);
    EXPECT_EQ(dump, kVersion6Text);
}

TEST(KdataMat, RefusesUnknownLinesAndShortFiles) {
    TempDir dir;
    // The first line is good, so the refusal comes from the unknown key on the second.
    dir.WriteFile("bad.txt", "version 1\nshininess 3\n");
    EXPECT_EQ(RunKdataMat("build '" + dir.Native("bad.txt") + "' '" + dir.Native("bad.mat") + "'",
                          nullptr),
              1);
    MatSource source;
    source.version = 2;
    const std::vector<uint8_t> bytes = MatWriter::Build(source);
    // One byte short of a whole file, so the reader meets the end only at the very last field.
    dir.WriteFile("short.mat", std::string(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(RunKdataMat("dump '" + dir.Native("short.mat") + "'", nullptr), 1);
}

// The text sources of materials, UV animations, images and particle systems: a build refuses a
// line it cannot read, and what the game's reader would refuse, naming the line or the check.
TEST(KdataAssetSources, BuildsRefuseByLineOrByTheGamesCheck) {
    using namespace std::string_literals;
    struct Case {
        const char* format;
        // A std::string and not a plain pointer, because one case holds a zero byte inside its
        // text.
        std::string text;
        const char* says; // in the tool's message
    };
    const Case kCases[] = {
        {"mat", "version 1\nshininess 3\n", "line 2: cannot read \"shininess 3\""},
        {"mat", "version 6\nname rock\0.mat\n"s, "line 2: cannot read"},
        {"tga", "width 0\nheight 1\npixels\n\n", "line 1: the game reads sides of 1 to 4096 only"},
        {"tga", "width 2\nheight 1\npixels\nFF0000FF\n", "line 4: the row is not as wide"},
        {"tga", "width 1\nheight 1\nbits 8\npixels\n", "line 3: bits must be 16, 24 or 32"},
        {"tga", "width 1\nheight 2\npixels\nFF0000FF\n", "line 5: fewer pixel rows"},
        {"uva", "version 2\nplayMode 300\n", "line 2: cannot read"},
        {"particle", "version 99\n", "version is not 7 to 15 (offset 0)"},
        {"particle", "version 15\nemitter sideways\n", "line 2: cannot read"},
    };
    TempDir dir;
    // The folder is shared by all cases, so each builds to its own name (out0.bin, out1.bin and so
    // on) and the check for a left-over file concerns this case only.
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.text);
        const std::string built = "out" + std::to_string(n++) + ".bin";
        dir.WriteFile("in.txt", c.text);
        std::string out;
        EXPECT_EQ(testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + c.format +
                                                  " build '" + dir.Native("in.txt") + "' '" +
                                                  dir.Native(built) + "' 2>&1",
                                              &out),
                  1);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // A refused build must leave no output file behind.
        EXPECT_FALSE(dir.Exists(built));
    }
}

} // namespace kdata_mat_test
