// `kdata dat` run as a user runs it: the built tool on temporary folders.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kdata_dat_test {

namespace fs = std::filesystem;
using testing_support::TempDir;

struct ToolRun {
    int exitCode;
    std::string out; // stdout and stderr together
};

ToolRun Kdata(const std::string& arguments) {
    ToolRun run{-1, ""};
    run.exitCode = testing_support::RunCommand(
        std::string("'") + KDATA_PATH + "' " + arguments + " 2>&1", &run.out);
    return run;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
        EXPECT_EQ(dir.ReadFile("dump/" + name), ReadWhole(entry.path())) << name;
        ++files;
    }
    EXPECT_EQ(files, 82u);
    ASSERT_EQ(Kdata("dat build " + Quote(dir.Native("dump")) + " " + Quote(second)).exitCode, 0);
    EXPECT_EQ(dir.ReadFile("first.dat"), dir.ReadFile("second.dat"));
}

TEST(KdataDat, BadInputGetsAMessageAndAFailingExit) {
    TempDir dir;
    dir.WriteFile("junk.dat", "not a data file");
    dir.WriteFile("src/00_Data_Abilities.tsv", "Id:int\n");
    struct BadCase {
        std::string arguments;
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
    EXPECT_FALSE(dir.Exists("x.dat"));
}

} // namespace kdata_dat_test
