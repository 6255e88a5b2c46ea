// `kdata dat` run as a user runs it: the built tool on temporary folders.
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include "k_standard/K_String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kdata_dat_test {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The two streams are merged, so a test can look for a message without knowing which stream the
// tool wrote it to.
struct ToolRun {
    int exitCode;
    std::string out; // stdout and stderr together
};

// The command line goes through a shell: the tool's path is quoted here, but `arguments` is passed
// as it stands, so callers quote each path in it. `2>&1` has to come last to apply to the whole
// command.
ToolRun Kdata(const std::string& arguments) {
    ToolRun run{-1, ""};
    run.exitCode = testing_support::RunCommand(
        std::string("'") + KDATA_PATH + "' " + arguments + " 2>&1", &run.out);
    return run;
}

// Binary mode keeps line endings as they are on disk, which a byte comparison needs. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Single quotes keep spaces and backslashes from the shell; the path itself must not contain a
// single quote.
std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// The demo sources build, dump to the same sources, and build again to the same bytes.
TEST(KdataDat, BuildDumpBuildRoundTrip) {
    TempDir dir;
    const std::string first = dir.Native("first.dat");
    const std::string second = dir.Native("second.dat");
    ToolRun build = Kdata("dat build " + Quote(KAIDOMAR_DEMO_DATA_DIR) + " " + Quote(first));
    ASSERT_EQ(build.exitCode, 0) << build.out;
    ToolRun dump = Kdata("dat dump " + Quote(first) + " " + Quote(dir.Native("dump")));
    ASSERT_EQ(dump.exitCode, 0) << dump.out;
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(KAIDOMAR_DEMO_DATA_DIR)) {
        const std::string name = entry.path().filename().string();
        // The loop goes over the source folder, so a source missing from the dump fails here,
        // while an extra file in the dump would go unnoticed.
        EXPECT_EQ(dir.ReadFile("dump/" + name), ReadWhole(entry.path())) << name;
        ++files;
    }
    // Without this count an empty demo folder would pass, since the loop would compare nothing.
    EXPECT_EQ(files, 82u);
    ASSERT_EQ(Kdata("dat build " + Quote(dir.Native("dump")) + " " + Quote(second)).exitCode, 0);
    EXPECT_EQ(dir.ReadFile("first.dat"), dir.ReadFile("second.dat"));
}

TEST(KdataDat, BadInputGetsAMessageAndAFailingExit) {
    TempDir dir;
    dir.WriteFile("junk.dat", "not a data file");
    // A single source with a header and no rows: the folder exists, so the build gets past the
    // "not a folder" check and fails on the number of tables.
    dir.WriteFile("src/00_Data_Abilities.tsv", "Id:int\n");
    struct BadCase {
        std::string arguments;
        // Wrong usage exits with 2; a well-formed command whose input cannot be used exits with 1.
        int exitCode;
        std::string message;
    };
    const BadCase cases[] = {
        {"dat", 2, "usage"},
        {"dat build onlyone", 2, "usage"},
        {"dat dump " + Quote(dir.Native("junk.dat")) + " " + Quote(dir.Native("out")), 1,
         "not a readable data file"},
        {"dat build " + Quote(dir.Native("nowhere")) + " " + Quote(dir.Native("x.dat")), 1,
         "not a folder"},
        {"dat build " + Quote(dir.Native("src")) + " " + Quote(dir.Native("x.dat")), 1,
         "at least 82"},
    };
    for (const BadCase& c : cases) {
        ToolRun run = Kdata(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
    // Both failing builds name this output, so neither may leave a file behind.
    EXPECT_FALSE(dir.Exists("x.dat"));
}

// The game reads columns by their place and never by their name, so a file whose column
// directories name them otherwise loads; dump and build give back its bytes, names included.
TEST(KdataDat, ColumnNamesOfTheFileSurviveDumpAndBuild) {
    DatWriter writer;
    DatAddEmptyTables(writer);
    // One row of two little-endian 32-bit integers, 7 and 42, matching the two columns declared
    // below.
    std::vector<uint8_t> creatures = {7, 0, 0, 0, 42, 0, 0, 0};
    writer.SetTable(kDatTables[kDat_Creatures].m_Position, "DATA_CREATURES",
                    {{"Ident", kDatColumnInt32}, {"unit type:x", kDatColumnInt32}}, 1, creatures);
    // Only the names get a prefix; the column types stay those of the row type, so the row still
    // loads.
    std::vector<DatColumn> textureColumns = DatColumnsOf<Data_Textures>();
    for (DatColumn& column : textureColumns) column.name = "col_" + column.name;
    // Fifteen bytes: the number 3, a zero byte, a count of 3, then three two-byte characters, 'a',
    // 'b' and the closing zero.
    std::vector<uint8_t> textures = {3, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 0, 'b', 0, 0, 0};
    writer.SetTable(kDatTables[kDat_Textures].m_Position, "Data_Textures", textureColumns, 1,
                    textures);
    const std::vector<uint8_t> bytes = writer.Build();
    TempDir dir;
    dir.WriteFile("renamed.dat", std::string(bytes.begin(), bytes.end()));
    {
        K_String path;
        path.SetWide(dir.Engine("renamed.dat").c_str());
        DatLoader loader;
        ASSERT_EQ(loader.Load(path), 1);
        // The lookup by 7 and the value 42 both work although the columns are called "Ident" and
        // "unit type:x".
        ASSERT_NE(loader.FindCreaturesRecord(7), nullptr);
        EXPECT_EQ(loader.FindCreaturesRecord(7)->m_UnitType, 42);
    }
    ToolRun dump =
        Kdata("dat dump " + Quote(dir.Native("renamed.dat")) + " " + Quote(dir.Native("src")));
    ASSERT_EQ(dump.exitCode, 0) << dump.out;
    char position[16];
    std::snprintf(position, sizeof position, "%02u", kDatTables[kDat_Creatures].m_Position);
    // The file name is the two-digit position and the table name as stored, capitals included. One
    // column name itself holds a colon, so when the header "unit type:x:int" is read back, only
    // its last colon separates name from type.
    EXPECT_EQ(dir.ReadFile(std::string("src/") + position + "_DATA_CREATURES.tsv"),
              "Ident:int\tunit type:x:int\n7\t42\n");
    ToolRun build =
        Kdata("dat build " + Quote(dir.Native("src")) + " " + Quote(dir.Native("again.dat")));
    ASSERT_EQ(build.exitCode, 0) << build.out;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files.
    EXPECT_TRUE(dir.ReadFile("again.dat") == dir.ReadFile("renamed.dat"));
}

} // namespace kdata_dat_test
