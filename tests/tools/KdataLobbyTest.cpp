// `kdata commands dump|build --lobby|--direct` on lobby areas and direct messages laid out by
// hand: one message a line, the lines built back byte for byte, a refused message with why.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_lobby_test {

using testing_support::TempDir;

// Output redirection is left to the caller: the refusal checks add 2>&1 to find the reason in out.
int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

// Taking ints lets values above 127, such as 0xC0, stand in the braces without a narrowing error,
// and pushing them singly keeps the zero bytes.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string b;
    for (int v : bytes) b.push_back(char(v));
    return b;
}

TEST(KdataLobbyTest, LobbyAreaDumpsAndBuildsBackByteForByte) {
    TempDir dir;
    // Name "A\"b" for slot 1; clan 5 with value 7; a computer slot with a NaN value; start.
    std::string area = Bytes({1, 0, 1, 0, 'A', 0, '"', 0, 'b', 0, 0, 0});
    area += Bytes({3, 0, 2, 0, 5, 0, 7, 0, 0, 0});
    area += Bytes({26, 0, 4, 0});
    area += Bytes({0, 0, 0x48, 0x42}); // 50
    area += Bytes({0, 0, 0xC0, 0x7F}); // NaN
    // These nine are 1.0f; with the 50 and the NaN before them they fill v0 to v10.
    for (int i = 0; i < 9; ++i) area += Bytes({0, 0, 0x80, 0x3F});
    area += Bytes({3, 0, 0, 0, 'T', 0, 0, 0});
    area += Bytes({5, 0, 99, 0, 0, 0, 1, 2, 3, 4});
    dir.WriteFile("area.bin", area);
    std::string out;
    ASSERT_EQ(RunKdata("commands dump --lobby '" + dir.Native("area.bin") + "'", &out), 0) << out;
    // A line opens with the message's byte offset and its type. The first message takes 12 bytes,
    // the second 10 and the third 56, hence 12, 22 and 78. The NaN is shown as raw bits so that
    // the build can restore the same word, and the seed bytes 1 2 3 4 read as 0x04030201, which is
    // 67305985.
    EXPECT_EQ(out, "0 1 SlotName slot=1 name=\"A\\\"b\"\n"
                   "12 3 SlotClan slot=2 clan=5 clanvalue=7\n"
                   "22 26 ComputerSlot slot=4 v0=50 v1=bits:0x7FC00000 v2=1 v3=1 v4=1 v5=1 v6=1 "
                   "v7=1 v8=1 v9=1 v10=1 computervalue=3 profile=\"T\"\n"
                   "78 5 StartGame startnetturn=99 seed=67305985\n");
    dir.WriteFile("area.txt", out);
    ASSERT_EQ(RunKdata("commands build --lobby '" + dir.Native("area.txt") + "' '" +
                           dir.Native("again.bin") + "'", &out), 0) << out;
    EXPECT_EQ(dir.ReadFile("again.bin"), area);

    // Clan 4 is refused with the offset of its message.
    dir.WriteFile("bad.bin", Bytes({12, 0, 4, 0, 3, 0, 1, 0, 4, 0, 0, 0, 0, 0}));
    // The slot count message fills the first 4 bytes and is still printed, although the clan
    // message after it makes the exit code 1.
    EXPECT_EQ(RunKdata("commands dump --lobby '" + dir.Native("bad.bin") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("0 12 UsedSlotCount count=4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bad.bin: lobby clan not 0, 2, 3 or 5 (offset 4)"), std::string::npos) << out;
}

TEST(KdataLobbyTest, DirectMessagesHideThePassword) {
    TempDir dir;
    std::string out;
    const struct {
        std::string bytes;
        std::string line;
    } cases[] = {
        {Bytes({0, 0, 0x34, 0x12}), "0 0 Ping sequence=4660\n"},
        {Bytes({2, 0, 'h', 0, 'i', 0, 0, 0}), "0 2 Chat text=\"hi\"\n"},
        {Bytes({5, 0, 'x', 0, 0, 0}), "0 5 LevelRequest file=\"x\"\n"},
        {Bytes({4, 0, 's', 0, 'e', 0, 0, 0}), "0 4 Password password=(2 characters)\n"},
    };
    for (const auto& c : cases) {
        dir.WriteFile("m.bin", c.bytes);
        ASSERT_EQ(RunKdata("commands dump --direct '" + dir.Native("m.bin") + "'", &out), 0);
        EXPECT_EQ(out, c.line);
        // The dump gives only the password's length, so its line lacks the text needed to rebuild
        // the bytes, and the round trip is skipped.
        if (c.line.find("Password") != std::string::npos) continue;
        dir.WriteFile("m.txt", out);
        ASSERT_EQ(RunKdata("commands build --direct '" + dir.Native("m.txt") + "' '" +
                               dir.Native("m2.bin") + "'", &out), 0);
        EXPECT_EQ(dir.ReadFile("m2.bin"), c.bytes);
    }
    // A chat message that ends right after its first character, with no 16-bit zero to close the
    // text.
    dir.WriteFile("cut.bin", Bytes({2, 0, 'h', 0}));
    EXPECT_EQ(RunKdata("commands dump --direct '" + dir.Native("cut.bin") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("direct text without its zero"), std::string::npos) << out;
}

} // namespace kdata_lobby_test
