// `kdata record dump|build statistics` run as a modder runs it: the statistics block of the
// players' saved part built from its lines for both part versions, compared with the block laid
// out by hand, dumped back to the same lines and built again to the same bytes; spoilt blocks
// refused with file, check and offset, spoilt lines with their number.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_statistics_test {

using testing_support::TempDir;

// Checks the statistics block in both directions between text and bytes. MakeBlock writes the same
// numbered values into a set of lines and a hand-laid block; the first test builds the lines,
// compares the bytes, dumps them and builds the dump again, for versions 102 and 101. The second
// test spoils one spot of a good block or one line of its text and looks for the reason in the
// output. This helper adds no redirection, so a caller that wants error text in the result must
// append 2>&1 itself.
int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

void PutU32(std::string& b, uint32_t v) {
    // Lowest byte first, whatever the host's byte order: 11 becomes 0B 00 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}

// Three records with 5, 0 and 2 summon counters; each value comes from its place.
struct Block {
    std::string lines, bytes;
};

Block MakeBlock(uint32_t version) {
    Block b;
    const int count = 3, summons[count] = {5, 0, 2};
    b.lines = "Version " + std::to_string(version) + "\nCount 3\n";
    // The length is given explicitly because the marker ends in a zero byte, which a plain C
    // string would drop.
    b.bytes = std::string("GOOD\0", 5);
    PutU32(b.bytes, count);
    uint32_t next = 1;
    // Writes one line and the same words to the block, with numbering that carries on from call to
    // call, so a swapped or skipped field shows up as a wrong value.
    auto words = [&](const std::string& name, int n) {
        b.lines += name;
        for (int k = 0; k < n; ++k, ++next) {
            // The seventh word, inside Counters0, is the largest 32-bit value; it must print as
            // 4294967295 and not as -1.
            const uint32_t v = next == 7 ? 0xFFFFFFFFu : next;
            (b.lines += ' ') += std::to_string(v);
            PutU32(b.bytes, v);
        }
        b.lines += "\n";
    };
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        words("Counters" + n, 13);
        // The summon count goes into the bytes alone, since the text implies it by the number of
        // values. Record 1 has none, so its line is just "Summons1".
        PutU32(b.bytes, uint32_t(summons[i]));
        words("Summons" + n, summons[i]);
        words("RiceWatered" + n, 1);
        // Only version 102 has these two lists, each with one word per record in the block.
        if (version == 102) {
            words("BuildingsLostTo" + n, count);
            words("UnitsLostTo" + n, count);
        }
    }
    b.bytes += std::string("GOOD\1", 5);
    return b;
}

TEST(KdataStatisticsTest, BuildsBothVersionsAndDumpsThemBack) {
    for (uint32_t version : {102u, 101u}) {
        SCOPED_TRACE(version);
        const Block block = MakeBlock(version);
        // The 14 bytes are two 5-byte markers and the record count. Each record has 13 counters, a
        // summon count and one RiceWatered word, 15 in all; the summons add 5 + 0 + 2 = 7 words
        // and version 102 adds 3 x 2 x 3 = 18. That makes 294 bytes for 102 and 222 for 101.
        ASSERT_EQ(block.bytes.size(), size_t(version == 102 ? 14 + 4 * (3 * 15 + 7 + 18) : 14 + 4 * (3 * 15 + 7)));
        TempDir dir;
        dir.WriteFile("stats.txt", block.lines);
        std::string out;
        ASSERT_EQ(RunKdata("record build statistics '" + dir.Native("stats.txt") + "' '" + dir.Native("stats.bin") +
                               "' 2>&1",
                           &out),
                  0)
            << out;
        EXPECT_EQ(dir.ReadFile("stats.bin"), block.bytes);
        // The block stores no version, so the dump has to be told which layout to read. Error
        // output is left out here because the result is compared with the lines exactly.
        ASSERT_EQ(RunKdata("record dump statistics '" + dir.Native("stats.bin") + "' " + std::to_string(version), &out),
                  0)
            << out;
        EXPECT_EQ(out, block.lines);
        dir.WriteFile("again.txt", out);
        ASSERT_EQ(RunKdata("record build statistics '" + dir.Native("again.txt") + "' '" + dir.Native("again.bin") +
                               "' 2>&1",
                           &out),
                  0)
            << out;
        EXPECT_EQ(dir.ReadFile("again.bin"), block.bytes);
    }
}

TEST(KdataStatisticsTest, RefusesSpoiltBlocksAndLines) {
    const Block good = MakeBlock(102);
    const std::string& b = good.bytes;
    // Overwrites four bytes in a copy and leaves the length alone, so a refusal comes from the
    // value and not from a shorter block.
    auto spoil = [&](size_t at, uint32_t v) {
        std::string s = b;
        for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
        return s;
    };
    std::string marker = b;
    marker[b.size() - 1] = char(2);
    // The first marker and the count take 9 bytes and 13 counters take 52, so this count is at 61.
    // The refusal still reports 9, the start of its record.
    const size_t summons = 9 + 52; // the first record's summon count; the record is at 9
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;
    } spoilt[] = {
        {"cut", b.substr(0, b.size() - 6), "statistics record truncated"},
        {"count", spoil(5, 11), "statistics record count outside 0..10 (offset 5)"},
        {"summons", spoil(summons, 6), "summon counter count outside 0..5 (offset 9)"},
        {"marker", marker, "players part marker is wrong (offset " + std::to_string(b.size() - 5) + ")"},
        {"longer", b + "x", "bytes left after the record"},
    };
    for (const auto& c : spoilt) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.WriteFile("stats.bin", c.bytes);
        std::string out;
        EXPECT_EQ(RunKdata("record dump statistics '" + dir.Native("stats.bin") + "' 102 2>&1", &out), 1);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
    // The text to replace must occur in the good lines: a failed find returns npos, and replace
    // then throws out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string lines = good.lines;
        lines.replace(lines.find(from), from.size(), to);
        return lines;
    };
    const struct {
        std::string lines;
        const char* reason;
    } bad[] = {
        {replaced("Version 102", "Version 100"), "line 1: field Version: bad value \"100\""},
        {replaced("Count 3", "Count 11"), "line 2: field Count: bad value \"11\""},
        {replaced("Summons2 ", "Summons2 1 2 3 4 "), "line 14: field Summons2 holds more than 5 values"},
        {replaced("UnitsLostTo1 ", "UnitsLostTo1 9 "), "line 12: field UnitsLostTo1 needs 3 values"},
        {replaced("RiceWatered0 ", "RiceWatered0 x"), "line 5: field RiceWatered0: bad value \"x"},
        {replaced("Counters2", "Counters3"), "missing field Counters2"},
        {good.lines + "Summons0 1\n", "line 18: Summons0 given twice"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        dir.WriteFile("stats.txt", c.lines);
        std::string out;
        EXPECT_EQ(RunKdata("record build statistics '" + dir.Native("stats.txt") + "' '" + dir.Native("stats.bin") +
                               "' 2>&1",
                           &out),
                  1);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
}

} // namespace kdata_statistics_test
