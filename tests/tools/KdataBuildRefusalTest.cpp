// The demo's sources, each with one line spoilt so that the game would refuse the built file:
// `kdata ... build` refuses it, naming the source line, and builds the unspoilt source.
#include "database/DatLoader.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kdata_build_refusal_test {

// Wraps an argument for the shell, so that spaces in a path do not split it. The text must hold no
// single quote itself, since none is escaped.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// Joins the error stream to the output, so that a refusal's message can be searched for in
// pOutput. The tests take a return of 0 as success.
int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return testing_support::RunCommand(Quote(KDATA_PATH) + " " + arguments + " 2>&1", pOutput);
}

// The folder above the demo data, where the levels, models, archives and profiles used below lie.
const std::string kContent = std::string(KAIDOMAR_DEMO_DATA_DIR) + "/..";

// The text with its line number (from 1) replaced.
std::string ReplaceLine(const std::string& text, int number, const std::string& line) {
    // Every line is written back with a newline, so a text without a final one gains it. A number
    // outside the text replaces nothing.
    std::istringstream in(text);
    std::string out, current;
    for (int n = 1; std::getline(in, current); ++n) out += (n == number ? line : current) + "\n";
    return out;
}

// The number of the first line that starts with prefix; 0 when none does.
int FindLine(const std::string& text, const std::string& prefix) {
    // Counts from 1 as ReplaceLine does, so a result can be handed straight to it.
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.rfind(prefix, 0) == 0) return n;
    // 0 is never a real line number here, so callers assert a result above 0 before using it.
    return 0;
}

// The two glyph codes ascend, 0x0041 then 0x0042. The out-of-order case turns the second into
// 0x0040, below the first.
const char* const kFont = "valid 1\n"
                          "letterSpacing 0.001\n"
                          "lineSpacing 0\n"
                          "font 16 0.0625\n"
                          "page \"Sans16_0.tga\"\n"
                          "glyph 0 0x0041 9 0.03515625 0 0\n"
                          "glyph 0 0x0042 9 0.03515625 0.04 0\n";

// Each case is built twice from the same place: first with its good source, which must succeed,
// then with one line replaced, which must fail with that line's number and the expected reason.
TEST(KdataBuildRefusal, SpoiltDemoSourcesAreRefusedAtTheirLine) {
    testing_support::TempDir dir;
    std::string out;
    // The demo level as a dumped folder: its grids are then given as files and sizes.
    ASSERT_EQ(Kdata("level build " + Quote(kContent + "/levels/Demo") + " " +
                        Quote(dir.Native("demo.rnw")),
                    &out),
              0)
        << out;
    // Dumping the level just built gives a folder whose level.txt names its grid files, which the
    // grid cases need in order to spoil a size while the cells stay as they are.
    ASSERT_EQ(
        Kdata("level dump " + Quote(dir.Native("demo.rnw")) + " " + Quote(dir.Native("level")),
              &out),
        0)
        << out;
    const std::string level = dir.ReadFile("level/level.txt");
    const int gridLine = FindLine(level, "grid ");
    ASSERT_GT(gridLine, 0);
    // The search includes the newline before "grid " so that it matches only at a line's start;
    // adding 1 steps over that newline.
    std::istringstream gridWords(level.substr(level.find("\ngrid ") + 1));
    std::string key, gridFile, width, height;
    // The line reads as key, file, width and height. The file name and height are reused in the
    // spoilt lines, so that only the width is wrong.
    gridWords >> key >> gridFile >> width >> height;

    struct Case {
        const char* m_Name;
        const char* m_Kind;   // the kdata command
        std::string m_Source; // the unspoilt text
        const char* m_Target; // the source's file name (level: its folder's level.txt)
        std::string m_Prefix; // the line spoilt: the first starting so
        std::string m_Spoilt; // its replacement
        const char* m_Says;   // part of the message
        int m_After = 0;      // the line spoilt is this many lines after the one found
    };
    // A file that cannot be opened reads as an empty text. FindLine finds nothing in that, so the
    // case fails instead of passing unnoticed.
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    const std::string arrow = read(kContent + "/models/arrow.msh.txt");
    const std::string quit = read(kContent + "/archives/interface/Interface/Quit.ksr.src");
    const std::string profile = read(kContent + "/profiles/Demo Player.kmp.txt");
    const std::string skin = read(kContent + "/models/walker.skn.txt");
    const std::string joints = read(kContent + "/models/building.jnt.txt");
    const std::string hall = read(kContent + "/models/hall.mdf.txt");
    // An order table whose last track is one past the music table's 24.
    std::string noTrack = "table 1";
    // With the leading 1 and these 22 zeros, the 24 added next is the 24th number on the line; ids
    // counted from 0 end at 23.
    for (int i = 0; i < 22; ++i) noTrack += " 0";
    noTrack += " 24";
    // In the model lists the first number is the count of those that follow. "5 4 2 2 2 3" keeps
    // five share counts but they add up to 13, against 12 shared vertices; "4 4 2 2 4" still adds
    // up to 12 but has one entry too few. Likewise 12 is one past the last of twelve vertices, 0
    // to 11. The layout value 2139095040 is 0x7F800000, the bits of a float infinity.
    const Case cases[] = {
        {"grid wider than its cells", "level", level, "level", "grid ",
         "grid " + gridFile + " " + std::to_string(std::stoul(width) + 1) + " " + height,
         "cells for"},
        {"grid past the largest map", "level", level, "level", "grid ",
         "grid " + gridFile + " 300 " + height, "above 256"},
        {"share counts not adding up", "model", arrow, "arrow.txt", "shareCounts 5 ",
         "shareCounts 5 4 2 2 2 3", "share counts"},
        {"share counts one short", "model", arrow, "arrow.txt", "shareCounts 5 ",
         "shareCounts 4 4 2 2 4", "share counts"},
        {"shared vertex past the vertices", "model", arrow, "arrow.txt", "shareVertices 12 0 3",
         "shareVertices 12 0 3 6 9 1 5 2 4 7 11 8 12", "shared vertices"},
        {"font spacing not a number", "font", kFont, "font.txt", "letterSpacing",
         "letterSpacing nan", "bad value"},
        {"glyph width infinite", "font", kFont, "font.txt", "glyph 0 0x0042",
         "glyph 0 0x0042 inf 0.03 0 0", "bad value"},
        {"glyph codes out of order", "font", kFont, "font.txt", "glyph 0 0x0042",
         "glyph 0 0x0040 9 0.03515625 0.04 0", "ascend"},
        {"font set marked not valid", "font", kFont, "font.txt", "valid", "valid 0", "valid word"},
        {"layout float given as the bits of infinity", "layout", quit, "quit.txt", "f 0.35",
         "u 2139095040", "not finite"},
        {"layout version 0", "layout", quit, "quit.txt", "version", "version 0", "version"},
        {"playlist track past the music table", "profile", profile, "profile.txt", "table 1 0 0",
         noTrack, "track id"},
        {"shuffle switch not 0 or 1", "profile", profile, "profile.txt", "shuffle", "shuffle 2 0 0 0",
         "shuffle switch"},
        {"uv index past the mesh's UVs", "model", arrow, "arrow.txt", "uvIndex 12",
         "uvIndex 12 0 1 2 0 1 2 0 1 2 0 1 3", "base count"},
        {"triangle of a vertex past the vertices", "model", arrow, "arrow.txt", "triangles 12",
         "triangles 12 0 1 2 3 4 5 6 7 8 9 10 12", "vertex count"},
        {"skin vertex's influences past the influence count", "model", skin, "skin.txt", "first 1",
         "first 99999", "influence count"},
        {"skin influence of a joint without an offset", "model", skin, "skin.txt", "joint ",
         "joint 99", "no offset"},
        {"joint's parent after it", "model", joints, "joints.txt", "  parent 0", "  parent 5",
         "earlier joint"},
        {"attach-point table version 256", "model", hall, "hall.txt", "attachPoints",
         "  version 256", "version is not 100", 1},
        {"attach point version 0", "model", hall, "hall.txt", "attachPoints", "    version 0",
         "version is not 100", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        // A level is built from its folder, while the other kinds are built from a single file, so
        // the file written and the path given to the command differ for levels only.
        const std::string target =
            std::string(c.m_Target) == "level" ? "level/level.txt" : c.m_Target;
        const std::string source =
            std::string(c.m_Target) == "level" ? dir.Native("level") : dir.Native(c.m_Target);
        const std::string command = std::string(c.m_Kind) + " build " + Quote(source) + " " +
                                    Quote(dir.Native("built.bin"));
        // Overwrites whatever an earlier case left under this name, so no spoilt line carries over
        // into the next case.
        dir.WriteFile(target, c.m_Source);
        // Proves the source good first, so that the refusal below can only come from the replaced
        // line. A failed ASSERT here ends the whole test, not just this case.
        ASSERT_EQ(Kdata(command, &out), 0) << "the unspoilt source: " << out;
        // Searches the good text, since the replacement may no longer start with the prefix.
        const int found = FindLine(c.m_Source, c.m_Prefix);
        ASSERT_GT(found, 0) << c.m_Prefix;
        const int number = found + c.m_After;
        dir.WriteFile(target, ReplaceLine(c.m_Source, number, c.m_Spoilt));
        EXPECT_NE(Kdata(command, &out), 0);
        const bool named = out.find("line " + std::to_string(number) + ":") != std::string::npos ||
                           out.find(":" + std::to_string(number) + ":") != std::string::npos;
        EXPECT_TRUE(named) << out;
        // The line number alone is not enough: the same line could be refused for another reason.
        EXPECT_NE(out.find(c.m_Says), std::string::npos) << out;
    }
}

// A data file whose column is stored as another type than the game's row reads (a float where
// it reads an int) loads, the game reading each cell's text: dump then build gives its bytes.
TEST(KdataBuildRefusal, DataFileWithOtherColumnTypesRoundTrips) {
    // Works on a copy of the demo data, so the edit below leaves the source folder unchanged.
    testing_support::TempDir dir;
    std::filesystem::copy(KAIDOMAR_DEMO_DATA_DIR, dir.Native("src"));
    const std::string clans = dir.ReadFile("src/12_Data_Clans.tsv");
    // The tabs on both sides make this match a whole header cell, not part of a longer column
    // name.
    const size_t column = clans.find("\tOpen2:int\t");
    ASSERT_NE(column, std::string::npos);
    // 11 is the length of "\tOpen2:int\t", both tabs included, so the text goes on right after the
    // old cell.
    dir.WriteFile("src/12_Data_Clans.tsv",
                  clans.substr(0, column) + "\tOpen2:float\t" + clans.substr(column + 11));
    std::string out;
    ASSERT_EQ(
        Kdata("dat build " + Quote(dir.Native("src")) + " " + Quote(dir.Native("a.dat")), &out), 0)
        << out;
    // The build succeeds but must still report the differing column type.
    EXPECT_NE(out.find("where the game reads"), std::string::npos) << out;
    DatLoader loader;
    K_String path;
    path.SetWide(dir.Engine("a.dat").c_str());
    // Loads the file with the game's own loader, in this process; the path must be in engine form
    // for that.
    ASSERT_EQ(loader.Load(path), 1) << K_GetLastRefusal();
    ASSERT_EQ(
        Kdata("dat dump " + Quote(dir.Native("a.dat")) + " " + Quote(dir.Native("dump")), &out), 0)
        << out;
    // The dump must keep the stored type. If it wrote int again, the rebuilt file would no longer
    // test the float column.
    EXPECT_NE(dir.ReadFile("dump/12_Data_Clans.tsv").find("\tOpen2:float\t"), std::string::npos);
    ASSERT_EQ(
        Kdata("dat build " + Quote(dir.Native("dump")) + " " + Quote(dir.Native("b.dat")), &out), 0)
        << out;
    // Compared inside EXPECT_TRUE so that a difference prints this message and not two binary
    // files.
    EXPECT_TRUE(dir.ReadFile("a.dat") == dir.ReadFile("b.dat")) << "the rebuilt data file differs";
}

} // namespace kdata_build_refusal_test
