// `kdata tts` and `kdata level info` run as a modder runs them: a texture set's text builds the
// bytes the writer makes and dumps back to the same text, and a level's info shows what the
// source put in it.
#include "formats/LevelWriter.h"
#include "formats/TgaWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_level_test {

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return testing_support::RunCommand(Quote(KDATA_PATH) + " " + arguments, pOutput);
}

TEST(KdataTts, TextBuildsTheWritersBytesAndDumpsBackUnchanged) {
    testing_support::TempDir dir;
    const std::string text = "word 7\n"
                             "climate -1\n"
                             "text Temperate set\n"
                             "entry 12 4 0xFF6A8F3C grass01.tga | Grass\n"
                             "entry 0 9 0x00000000  | \n"
                             "entry 255 0 0x80FFFFFF rock 2.tga | Fels und Stein\n";
    dir.WriteFile("set.txt", text);
    ASSERT_EQ(
        Kdata("tts build " + Quote(dir.Native("set.txt")) + " " + Quote(dir.Native("set.tts"))), 0);

    TextureSetSource expected;
    expected.word = 7;
    expected.climate = -1;
    expected.text = u"Temperate set";
    expected.entries.resize(3);
    expected.entries[0] = {u"grass01.tga", 12, u"Grass", 4, 0xFF6A8F3C};
    expected.entries[1] = {u"", 0, u"", 9, 0};
    expected.entries[2] = {u"rock 2.tga", 255, u"Fels und Stein", 0, 0x80FFFFFF};
    const std::vector<uint8_t> bytes = BuildTextureSet(expected);
    EXPECT_EQ(dir.ReadFile("set.tts"), std::string(bytes.begin(), bytes.end()));

    std::string dumped;
    ASSERT_EQ(Kdata("tts dump " + Quote(dir.Native("set.tts")), &dumped), 0);
    EXPECT_EQ(dumped, text);

    // Bad lines and cut files fail with a message.
    dir.WriteFile("bad.txt", "entry 300 1 0x0 a | b\n");
    EXPECT_EQ(Kdata("tts build " + Quote(dir.Native("bad.txt")) + " " + Quote(dir.Native("x.tts")) +
                    " 2>/dev/null"),
              1);
    dir.WriteFile("cut.tts", std::string(bytes.begin(), bytes.end() - 3));
    EXPECT_EQ(Kdata("tts dump " + Quote(dir.Native("cut.tts")) + " >/dev/null 2>&1"), 1);
}

TEST(KdataLevel, InfoShowsWhatTheGameSees) {
    testing_support::TempDir dir;
    LevelSource s;
    s.name = u"Info";
    s.headerWords[2] = 4;
    s.terrain.verticesX = 5;
    s.terrain.verticesY = 4;
    s.terrain.vertices.resize(20);
    s.terrain.vertices[7].height = 3.5f;
    s.terrain.vertices[8].height = -1.0f;
    s.terrain.hasWaterLevels = true;
    s.terrain.waterLevels = {{2, 0.25f}};
    s.units.present = true;
    s.units.records.resize(3);
    s.startPositions.present = true;
    s.startPositions.records.resize(4);
    const std::vector<uint8_t> bytes = BuildLevelFile(s);
    dir.WriteFile("info.rnw", std::string(bytes.begin(), bytes.end()));
    std::string out;
    ASSERT_EQ(Kdata("level info " + Quote(dir.Native("info.rnw")), &out), 0);
    for (const char* line :
         {"version 0.70\n", "name Info\n", "players 4\n", "units 3\n", "startPositions 4\n",
          "terrain 4x3 cells, 1x1 patches\n", "water 2 0.25\n", "heights -1 3.5\n",
          "category 3 PATHING_CATEGORY_WALKER sectors no 0 areas 0 grid 0x0\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("checksum 0x"), std::string::npos);
    dir.WriteFile("bad.rnw", std::string(bytes.begin(), bytes.begin() + 100));
    EXPECT_EQ(Kdata("level info " + Quote(dir.Native("bad.rnw")) + " >/dev/null 2>&1"), 1);
}

} // namespace kdata_level_test

namespace kdata_tga_test {

using kdata_level_test::Kdata;
using kdata_level_test::Quote;

TEST(KdataTga, TextBuildsTheWritersBytesAndDumpsBackUnchanged) {
    testing_support::TempDir dir;
    struct ImageCase {
        const char* name;
        TgaImage image;
        std::string text;
    };
    TgaImage bottomUp;
    bottomUp.width = 2;
    bottomUp.height = 2;
    bottomUp.descriptor = 0x08;
    bottomUp.id = "demo";
    bottomUp.rgba = {0xFF000080, 0x00FF00FF, 0x0000FF00, 0x12345678};
    TgaImage topDown = bottomUp;
    topDown.descriptor = 0x18;
    topDown.rowsTopFirst = true;
    topDown.id.clear();
    TgaImage rgb = bottomUp;
    rgb.bitsPerPixel = 24;
    rgb.rgba = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x123456FF};
    TgaImage short16 = bottomUp;
    short16.bitsPerPixel = 16;
    short16.rgba = {0xF8000080, 0x00000000, 0x00000080, 0x10305000}; // 5 bits a channel
    const ImageCase cases[] = {
        {"32-bit, bottom row first", bottomUp,
         "width 2\nheight 2\nbits 32\ndescriptor 0x08\nid demo\npixels\nFF000080 "
         "00FF00FF\n0000FF00 12345678\n"},
        {"32-bit, top row first", topDown,
         "width 2\nheight 2\nbits 32\ndescriptor 0x18\nid \npixels\nFF000080 00FF00FF\n0000FF00 "
         "12345678\n"},
        {"24-bit", rgb,
         "width 2\nheight 2\nbits 24\ndescriptor 0x08\nid demo\npixels\nFF0000FF "
         "00FF00FF\n0000FFFF 123456FF\n"},
        {"16-bit", short16,
         "width 2\nheight 2\nbits 16\ndescriptor 0x08\nid demo\npixels\nF8000080 "
         "00000000\n00000080 10305000\n"},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("image.txt", c.text);
        ASSERT_EQ(Kdata("tga build " + Quote(dir.Native("image.txt")) + " " +
                        Quote(dir.Native("image.tga"))),
                  0);
        const std::vector<uint8_t> expected = TgaWriter::Build(c.image);
        EXPECT_EQ(dir.ReadFile("image.tga"), std::string(expected.begin(), expected.end()));
        std::string dumped;
        ASSERT_EQ(Kdata("tga dump " + Quote(dir.Native("image.tga")), &dumped), 0);
        EXPECT_EQ(dumped, c.text);
    }
    dir.WriteFile("bad.txt", "width 2\nheight 1\nbits 32\npixels\nFF0000FF\n");
    EXPECT_EQ(Kdata("tga build " + Quote(dir.Native("bad.txt")) + " " + Quote(dir.Native("x.tga")) +
                    " 2>/dev/null"),
              1);
    dir.WriteFile("cut.tga", "\x00\x00\x02");
    EXPECT_EQ(Kdata("tga dump " + Quote(dir.Native("cut.tga")) + " >/dev/null 2>&1"), 1);
}

} // namespace kdata_tga_test
