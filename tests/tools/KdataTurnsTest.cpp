// `kdata record dump|build turns` run as a modder runs it: the game-turn driver's saved part
// built from its lines, compared with the part laid out by hand, dumped back to the same lines,
// and a part no running game holds refused with its reason.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_turns_test {

using testing_support::TempDir;

// Builds the binary turns record from text, checks it byte by byte and feeds the tool's own dump
// back into a second build. RunKdata captures the command's output, and a caller that wants the
// error text must add the redirection itself. The second test shows a division of work: building
// accepts a lead that is out of range, and dumping the result refuses it.
int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

// In each Speed line the second number is 200 divided by the first, rounded to a float: 200 / 80 =
// 2.5 and 200 / 150 = 1.33333337. The field order matches the byte layout the test writes by hand.
const char kTurnsLines[] = "Version 100\n"
                           "Count 11\n"
                           "Speed0 70 2.85714293\n"
                           "Speed1 75 2.66666675\n"
                           "Speed2 80 2.5\n"
                           "Speed3 86 2.3255814\n"
                           "Speed4 92 2.17391300\n"
                           "Speed5 100 2\n"
                           "Speed6 109 1.83486235\n"
                           "Speed7 118 1.69491529\n"
                           "Speed8 128 1.5625\n"
                           "Speed9 139 1.43884897\n"
                           "Speed10 150 1.33333337\n"
                           "GameSpeed 10\n"
                           "RequestedSpeed 3\n"
                           "Drift -0.25\n"
                           "TurnLength 100\n"
                           "Reserved16 0\n"
                           "GameTurn 70000\n"
                           "PendingGameTurns 0.5\n"
                           "FramesSinceTurn 2\n"
                           "GameTimeAtTurn 7000000\n"
                           "EndTurn 0\n"
                           "NetTurn 35001\n"
                           "Lead 3\n"
                           "ConfiguredLead 3\n"
                           "Reserved 0\n"
                           "EndChecksEnabled 1\n";

void PutU32(std::string& b, uint32_t v) {
    // The low byte goes first whatever the host's own order: 70000 is 0x00011170 and becomes 70 11
    // 01 00.
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}

TEST(KdataTurnsTest, BuildsTheSavedPartAndDumpsItBack) {
    TempDir dir;
    dir.WriteFile("turns.txt", kTurnsLines);
    std::string out;
    ASSERT_EQ(RunKdata("record build turns '" + dir.Native("turns.txt") + "' '" +
                           dir.Native("turns.bin") + "'",
                       &out),
              0)
        << out;
    // By hand: the network table with its credits' bits, then the fields in order.
    std::string expected;
    PutU32(expected, 100);
    PutU32(expected, 11);
    // The second column is the float's bit pattern, so the comparison is exact: 2.5 is 0x40200000
    // and 2 is 0x40000000.
    const uint32_t table[11][2] = {{70, 0x4036DB6E},  {75, 0x402AAAAB},  {80, 0x40200000},
                                   {86, 0x4014D653},  {92, 0x400B2164},  {100, 0x40000000},
                                   {109, 0x3FEADCC5}, {118, 0x3FD8F2FC}, {128, 0x3FC80000},
                                   {139, 0x3FB82C34}, {150, 0x3FAAAAAB}};
    for (const auto& pair : table) {
        PutU32(expected, pair[0]);
        PutU32(expected, pair[1]);
    }
    for (uint32_t v : {10u, 3u, 0xBE800000u, 100u}) PutU32(expected, v);
    // Reserved16 takes two bytes, not four, so the words after it start at offset 114. The total
    // is 8 + 88 + 16 + 2 + 40 = 154 bytes.
    expected.append(2, '\0');
    for (uint32_t v : {70000u, 0x3F000000u, 2u, 7000000u, 0u, 35001u, 3u, 3u, 0u, 1u})
        PutU32(expected, v);
    const std::string built = dir.ReadFile("turns.bin");
    EXPECT_EQ(built.size(), 154u);
    EXPECT_EQ(built, expected);

    ASSERT_EQ(RunKdata("record dump turns '" + dir.Native("turns.bin") + "'", &out), 0) << out;
    // The dump is judged by building it again, not by comparing text, since one float can be
    // spelled in several ways: 2.17391300 and 2.173913 are the same number.
    dir.WriteFile("again.txt", out);
    ASSERT_EQ(RunKdata("record build turns '" + dir.Native("again.txt") + "' '" +
                           dir.Native("again.bin") + "'",
                       &out),
              0)
        << out;
    EXPECT_EQ(dir.ReadFile("again.bin"), built);
}

TEST(KdataTurnsTest, DumpRefusesAPartNoRunningGameHolds) {
    TempDir dir;
    std::string lines = kTurnsLines;
    // "ConfiguredLead 3" also contains this text, but find returns the first match, which is the
    // Lead line above it. The new line has the same length, and only that one field changes.
    lines.replace(lines.find("Lead 3\n"), 7, "Lead 9\n");
    dir.WriteFile("turns.txt", lines);
    std::string out;
    ASSERT_EQ(RunKdata("record build turns '" + dir.Native("turns.txt") + "' '" +
                           dir.Native("turns.bin") + "'",
                       &out),
              0)
        << out;
    // Lead is the seventh word after the two reserved bytes: 114 + 6 * 4 gives the offset 138 in
    // the message.
    EXPECT_EQ(RunKdata("record dump turns '" + dir.Native("turns.bin") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("turns.bin: Turns load failed: lead outside 1..3 (offset 138)"),
              std::string::npos)
        << out;
}

} // namespace kdata_turns_test
