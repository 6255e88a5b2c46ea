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
