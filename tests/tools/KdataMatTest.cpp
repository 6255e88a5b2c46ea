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

int RunKdataMat(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(
        std::string("'") + KDATA_PATH + "' mat " + arguments + " 2>/dev/null", out);
}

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
    dir.WriteFile("bad.txt", "version 1\nshininess 3\n");
    EXPECT_EQ(RunKdataMat("build '" + dir.Native("bad.txt") + "' '" + dir.Native("bad.mat") + "'",
                          nullptr),
              1);
    MatSource source;
    source.version = 2;
    const std::vector<uint8_t> bytes = MatWriter::Build(source);
    dir.WriteFile("short.mat", std::string(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(RunKdataMat("dump '" + dir.Native("short.mat") + "'", nullptr), 1);
}

} // namespace kdata_mat_test
