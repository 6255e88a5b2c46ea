// `kdata record dump|build orders` run as a modder runs it: a stored queue built from its lines
// matches bytes laid out by hand, dumps back to the same lines, and a file the engine refuses is
// refused with the reader's line.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orderkdata_test {

using testing_support::TempDir;

int RunKdataRecord(const std::string& arguments, std::string* pOut) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' record " + arguments,
                                       pOut);
}

std::string Words(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes += char(uint8_t(w >> (8 * i)));
    return bytes;
}

// A horse's base order, then a move with its arrival test in slot 5 and a non-round float, then
// a placing order that keeps data in P9.
const char kQueue[] = "Count 3\n"
                      "Order0.Type 20\n"
                      "Order0.Mode 1\n"
                      "Order0.Commanded 0\n"
                      "Order0.CommandValue 0\n"
                      "Order0.Held 0\n"
                      "Order0.Params 0 16 0 0 0 0 0 0 0 0 0 0 0 0\n"
                      "Order1.Type 2\n"
                      "Order1.Mode 2\n"
                      "Order1.Commanded 1\n"
                      "Order1.CommandValue -1\n"
                      "Order1.Held 1\n"
                      "Order1.Params 1.5 0.100000001 1 16391 0x7FC00001 0 0 0 16391 5 0 0 0 0\n"
                      "Order2.Type 18\n"
                      "Order2.Mode 1\n"
                      "Order2.Commanded 0\n"
                      "Order2.CommandValue 0\n"
                      "Order2.Held 0\n"
                      "Order2.Params 1 2 3 4 5 6 7 8 9 99 11 12 13 -14\n";

std::string QueueBytes() {
    return Words({3}) + Words({20, 1, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
           Words({2, 2, 1, 0xFFFFFFFF, 1, 0x3FC00000, 0x3DCCCCCD, 1, 16391, 0x7FC00001, 0, 0, 0,
                  16391, 5, 0, 0, 0, 0}) +
           Words({18, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 11, 12, 13, 0xFFFFFFF2});
}

TEST(KdataOrders, QueueBuildsTheStoredBytesAndDumpsBack) {
    TempDir dir;
    dir.WriteFile("q.txt", kQueue);
    ASSERT_EQ(
        RunKdataRecord("build orders '" + dir.Native("q.txt") + "' '" + dir.Native("q.bin") + "'",
                       nullptr),
        0);
    EXPECT_EQ(dir.ReadFile("q.bin"), QueueBytes());
    std::string out;
    ASSERT_EQ(RunKdataRecord("dump orders '" + dir.Native("q.bin") + "'", &out), 0);
    EXPECT_EQ(out, kQueue);
}

TEST(KdataOrders, RefusesWhatTheEngineRefuses) {
    TempDir dir;
    std::string text = kQueue;
    text.replace(text.find("16391 5 0"), 9, "16391 7 0"); // the move's P9
    dir.WriteFile("slot.txt", text);
    EXPECT_EQ(RunKdataRecord("build orders '" + dir.Native("slot.txt") + "' '" +
                                 dir.Native("x.bin") + "' 2>/dev/null",
                             nullptr),
              1);

    // Type 33 as the second record: the reader's line names the file, the check and offset 80.
    std::string bytes = QueueBytes();
    bytes.replace(80, 4, Words({33}));
    dir.WriteFile("bad.bin", bytes);
    std::string out;
    EXPECT_EQ(RunKdataRecord("dump orders '" + dir.Native("bad.bin") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("order type is not 0 to 50 or is 33 (offset 80)"), std::string::npos) << out;
    dir.WriteFile("long.bin", QueueBytes() + "x");
    EXPECT_EQ(
        RunKdataRecord("dump orders '" + dir.Native("long.bin") + "' >/dev/null 2>&1", nullptr), 1);
}

} // namespace orderkdata_test
