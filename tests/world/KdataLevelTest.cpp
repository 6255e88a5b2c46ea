// `kdata tts` and `kdata level info` run as a modder runs them: a texture set's text builds the
// bytes the writer makes and dumps back to the same text, and a level's info shows what the
// source put in it.
#include "formats/LevelWriter.h"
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
