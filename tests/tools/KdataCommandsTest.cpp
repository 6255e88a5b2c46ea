// `kdata commands dump` on turn packets and command areas laid out by hand: one command a line
// with its fields, and a malformed area refused with the splitter's reason.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_commands_test {

using testing_support::TempDir;

int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string b;
    for (int v : bytes) b.push_back(char(v));
    return b;
}

TEST(KdataCommandsTest, DecodesATurnPacketOneCommandALine) {
    TempDir dir;
    // Game turn 7, net turn 3, sender 1, in game; move (Shift) to 10, 0.5; place building 12
    // with the variant flag; select group -1; checksum 0x11223344.
    std::string packet = Bytes({0x63, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    packet += Bytes({0x25, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x00, 0x3F});
    packet += Bytes({0x06, 0x80, 0x0C, 0x00});
    for (int i = 0; i < 9; ++i) packet += Bytes({0x00, 0x00, 0x80, 0x3F}); // 1.0
    packet += Bytes({0x04, 0x00});
    packet += Bytes({0x17, 0x00, 0xFF, 0xFF});
    packet += Bytes({0x44, 0x33, 0x22, 0x11});
    dir.WriteFile("turn.bin", packet);
    std::string out;
    ASSERT_EQ(RunKdata("commands dump '" + dir.Native("turn.bin") + "'", &out), 0) << out;
    EXPECT_EQ(out, "packet gameturn=7 netturn=3 sender=1 ingame=1 area=58 checksum=0x11223344\n"
                   "18 37 Move modifiers=0x000C x=10 y=0.5\n"
                   "30 6 PlaceBuilding variant type=12 minx=1 miny=1 maxx=1 maxy=1 z=1 qw=1 "
                   "qx=1 qy=1 qz=1 modifiers=0x0004\n"
                   "72 23 SelectGroup group=-1\n");
}

TEST(KdataCommandsTest, ABareAreaAndAMalformedOne) {
    TempDir dir;
    dir.WriteFile("area.bin", Bytes({0x1D, 0x00, 0x00, 0x00, 0x01, 0x40}));
    std::string out;
    ASSERT_EQ(RunKdata("commands dump '" + dir.Native("area.bin") + "'", &out), 0) << out;
    EXPECT_EQ(out, "0 29 NoEffect\n2 0 SelectUnit unit=0x4001\n");

    dir.WriteFile("bad.bin", Bytes({0x0D, 0x00, 0x21, 0x00, 0x0D, 0x00}));
    EXPECT_EQ(RunKdata("commands dump '" + dir.Native("bad.bin") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("0 13 Hold\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bad.bin: unknown command id (offset 2)"), std::string::npos) << out;
}

} // namespace kdata_commands_test
