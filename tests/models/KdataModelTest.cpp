// `kdata model` run as a modder runs it: each of the four files dumped to text and built back
// gives the same bytes; a damaged file names its failed check and offset.
#include "ModelBytes.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_model_test {

using namespace model_test;

int RunKdataModel(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' model " + arguments, out);
}

std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(KdataModel, DumpAndBuildGiveTheSameBytes) {
    testing_support::TempDir dir;
    DefinitionFaults wide;
    wide.narrowSkinName = false;
    DefinitionFaults version302 = wide;
    version302.version = 302;
    version302.effectCount = 0;
    version302.childVersion = 103;
    version302.eventVersion = 101;
    struct Case {
        const char* kind;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"definition", HandDefinition(wide)},
                          {"definition", HandDefinition(version302)},
                          {"mesh", HandMesh()},
                          {"joints", HandJoints()},
                          {"skin", HandSkin()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        dir.WriteFile("in.bin", AsText(c.bytes));
        std::string text;
        ASSERT_EQ(0, RunKdataModel(std::string("dump ") + c.kind + " '" + dir.Native("in.bin") + "'",
                                   &text));
        dir.WriteFile("in.txt", text);
        ASSERT_EQ(0, RunKdataModel("build '" + dir.Native("in.txt") + "' '" +
                                       dir.Native("out.bin") + "' 2>&1",
                                   nullptr));
        EXPECT_EQ(AsText(c.bytes), dir.ReadFile("out.bin"));
    }
}

// An event's bytes print as the tool-script command they hold ("command Name arg ...", the data
// and each event's length and offset following from the commands) and build back to the same
// bytes; data that is not one command an event, end to end, stays numbers and hex. A command the
// table does not know fails the build on its line.
TEST(KdataModel, EventsAreToolScriptCommandsInText) {
    testing_support::TempDir dir;
    DefinitionFaults f;
    f.narrowSkinName = false;
    f.version = 302;
    f.effectCount = 0;
    f.childVersion = 103;
    f.eventVersion = 101;
    f.eventLength = 8;
    f.eventOffset = 0;
    dir.WriteFile("raw.bin", AsText(HandDefinition(f)));
    std::string raw;
    ASSERT_EQ(0, RunKdataModel("dump definition '" + dir.Native("raw.bin") + "'", &raw));
    const std::string hex = "eventData 8 a0a1a2a3a4a5a6a7";
    const size_t at = raw.find(hex);
    ASSERT_NE(std::string::npos, at) << raw; // no command: hex kept
    EXPECT_EQ(std::string::npos, raw.find("command"));

    const struct {
        const char* name;
        const char* data; // the event's 8 bytes
        const char* line; // the command line the dump gives; null: numbers and hex
    } cases[] = {
        {"a sound", "280000005f020000", "  command Sound 607\n"},
        {"a hit with a float", "000000000000403f", nullptr}, // 8 bytes: MeleeHit needs 12
        {"a child model shown", "0d00000002000000", "  command ShowChildModel 2\n"},
        {"a word past the arguments", "0b000000ffffffff", "  command FootstepSound w:0xffffffff\n"},
        {"an id without a handler", "1d00000000000000", nullptr},
        {"an id past the table", "3600000000000000", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = raw;
        text.replace(at, hex.size(), std::string("eventData 8 ") + c.data);
        dir.WriteFile("in.txt", text);
        ASSERT_EQ(0, RunKdataModel("build '" + dir.Native("in.txt") + "' '" + dir.Native("in.bin") + "' 2>&1", nullptr));
        std::string dump;
        ASSERT_EQ(0, RunKdataModel("dump definition '" + dir.Native("in.bin") + "'", &dump));
        if (c.line) {
            EXPECT_NE(std::string::npos, dump.find(c.line)) << dump;
            EXPECT_EQ(std::string::npos, dump.find("eventData")) << dump;
            EXPECT_EQ(std::string::npos, dump.find("  offset ")) << dump;
        } else {
            EXPECT_EQ(std::string::npos, dump.find("command")) << dump;
            EXPECT_NE(std::string::npos, dump.find(std::string("eventData 8 ") + c.data)) << dump;
        }
        dir.WriteFile("out.txt", dump);
        ASSERT_EQ(0, RunKdataModel("build '" + dir.Native("out.txt") + "' '" + dir.Native("out.bin") + "' 2>&1", nullptr));
        EXPECT_EQ(dir.ReadFile("in.bin"), dir.ReadFile("out.bin"));
    }

    // Written by hand: a command in place of the event's length and offset, and no data line.
    std::string two = raw;
    const size_t time = two.find("  time 0.5\n");
    ASSERT_NE(std::string::npos, time);
    const size_t hold = two.find("  hold ", time);
    two.replace(time, hold - time, "  time 0.5\n  command Decal 1 -2 3\n");
    two.erase(two.find(hex), hex.size() + 1);
    dir.WriteFile("two.txt", two);
    ASSERT_EQ(0, RunKdataModel("build '" + dir.Native("two.txt") + "' '" + dir.Native("two.bin") + "' 2>&1", nullptr));
    std::string dump;
    ASSERT_EQ(0, RunKdataModel("dump definition '" + dir.Native("two.bin") + "'", &dump));
    EXPECT_NE(std::string::npos, dump.find("  command Decal 1 -2 3\n")) << dump;

    std::string bad = two;
    bad.replace(bad.find("Decal 1 -2 3"), 12, "Nonsense 1");
    dir.WriteFile("bad.txt", bad);
    std::string out;
    EXPECT_EQ(1, RunKdataModel("build '" + dir.Native("bad.txt") + "' '" + dir.Native("o") + "' 2>&1", &out));
    EXPECT_NE(std::string::npos, out.find("unknown command \"Nonsense\"")) << out;
    EXPECT_NE(std::string::npos, out.find("line ")) << out;
}

TEST(KdataModel, DumpOfADamagedFileNamesTheCheck) {
    testing_support::TempDir dir;
    MeshFaults bad;
    bad.triangleIndex = 3;
    dir.WriteFile("bad.msh", AsText(HandMesh(bad)));
    std::string out;
    EXPECT_EQ(1, RunKdataModel("dump mesh '" + dir.Native("bad.msh") + "' 2>&1", &out));
    EXPECT_NE(std::string::npos, out.find("triangle vertex not below the vertex count (offset "))
        << out;
    dir.WriteFile("bad.txt", "skin 1\nvertices x\n");
    EXPECT_EQ(1, RunKdataModel("build '" + dir.Native("bad.txt") + "' '" + dir.Native("o") +
                                   "' 2>&1",
                               &out));
    EXPECT_NE(std::string::npos, out.find("line 2")) << out;
}

} // namespace kdata_model_test
