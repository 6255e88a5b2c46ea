// `kdata gamelog` on a game log laid out by hand: dumped as records and hex, built back byte
// for byte, and a file no game wrote refused with the reader's reason; `kdata sync diff` names
// where two such logs part.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_gamelog_test {

using testing_support::TempDir;

int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

void PutU32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}

TEST(KdataGameLogTest, DumpsRecordsAsHexAndBuildsThemBack) {
    std::string log = "GLOG";
    PutU32(log, 1);
    PutU32(log, 2);
    PutU32(log, 9);
    PutU32(log, 3);
    log += "abc";
    PutU32(log, 4);
    PutU32(log, 76);
    for (int i = 0; i < 76; ++i) log.push_back(char(i));
    TempDir dir;
    dir.WriteFile("game.log", log);
    std::string out;
    ASSERT_EQ(RunKdata("gamelog dump '" + dir.Native("game.log") + "'", &out), 0) << out;
    EXPECT_EQ(out.substr(0, 52), "Record 9 3\n  61 62 63\nRecord 4 76\n  00 01 02 03 04 0");
    EXPECT_NE(out.find("\n  40 41 42 43 44 45 46 47 48 49 4A 4B\n"), std::string::npos) << out;

    dir.WriteFile("game.txt", out);
    ASSERT_EQ(
        RunKdata("gamelog build '" + dir.Native("game.txt") + "' '" + dir.Native("again.log") + "'",
                 &out),
        0)
        << out;
    EXPECT_EQ(dir.ReadFile("again.log"), log);

    dir.WriteFile("bad.txt", "Record 2 131\n  00\n");
    ASSERT_EQ(RunKdata("gamelog build '" + dir.Native("bad.txt") + "' '" + dir.Native("bad.log") +
                           "' 2>&1",
                       &out),
              1);
    EXPECT_NE(out.find("the last record has too few bytes"), std::string::npos) << out;
    dir.WriteFile("short.txt", "Record 2 1\n  00\n");
    ASSERT_EQ(RunKdata("gamelog build '" + dir.Native("short.txt") + "' '" +
                           dir.Native("short.log") + "'",
                       &out),
              0);
    EXPECT_EQ(RunKdata("gamelog dump '" + dir.Native("short.log") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("short.log: game log record length wrong for its kind (offset 16)"),
              std::string::npos)
        << out;
}

// Two peers' logs that part in a projectile's motion: the tool names the record, the manager
// and the field, and says so by its exit code; alike logs are "alike", a refused one is 2.
TEST(KdataGameLogTest, SyncDiffNamesTheManagerAndFieldWhereTwoLogsPart) {
    auto logWith = [](char motion) {
        std::string log = "GLOG";
        PutU32(log, 1);
        PutU32(log, 2);
        PutU32(log, 9);
        PutU32(log, 3);
        log += "abc";
        PutU32(log, 3);
        PutU32(log, 192);
        std::string projectile(192, '\0');
        projectile[20] = motion;
        return log + projectile;
    };
    TempDir dir;
    dir.WriteFile("a.log", logWith(0));
    dir.WriteFile("b.log", logWith(1));
    dir.WriteFile("bad.log", "GLOG");
    std::string out;
    EXPECT_EQ(
        RunKdata("sync diff '" + dir.Native("a.log") + "' '" + dir.Native("a.log") + "'", &out), 0);
    EXPECT_EQ(out, "alike\n");
    EXPECT_EQ(
        RunKdata("sync diff '" + dir.Native("a.log") + "' '" + dir.Native("b.log") + "'", &out), 1);
    EXPECT_EQ(
        out,
        "record 1, the projectile manager's projectiles (kind 3): field Motion[2], byte 20 of it "
        "(file offset 51)\n");
    EXPECT_EQ(
        RunKdata("sync diff '" + dir.Native("a.log") + "' '" + dir.Native("bad.log") + "' 2>&1",
                 &out),
        2);
    EXPECT_NE(out.find("the second log is refused"), std::string::npos) << out;
}

} // namespace kdata_gamelog_test
