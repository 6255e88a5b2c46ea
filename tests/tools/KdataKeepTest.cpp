// `kdata record dump|build keep` run as a modder runs it: the keep manager's saved part built
// from its lines in both versions, compared with the part laid out by hand, dumped back to the
// same lines and built again to the same bytes; spoilt parts and spoilt lines refused with
// their reasons.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kdata_keep_test {

using testing_support::TempDir;

// The tool's path is put in single quotes so that a space in it does not split the shell command.
// The arguments go in as they are, so a caller quotes its own file paths and appends 2>&1 when it
// needs the error text in out.
int RunKdata(const std::string& arguments, std::string* out) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' " + arguments, out);
}

// Shifting out the lowest byte first makes the bytes little-endian on any host: 101 becomes 65 00
// 00 00.
void PutU32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char(v >> (8 * i)));
}

// The lines and the bytes of one part: keep handles, tables and hero values made from their
// positions so that a word in the wrong place shows.
struct Part {
    std::string lines;
    std::string bytes;
};

// Lines and bytes grow side by side in the same order, since the tests compare both whole. The
// counts of players and heroes go into the bytes alone; the text has no line for them.
Part MakePart(uint32_t version, int expansion) {
    Part part;
    part.lines = "Version " + std::to_string(version) + "\nExpansion " + std::to_string(expansion) + "\n";
    // The expansion flag shares the version's word as its top bit, so version 100 with expansion 1
    // is stored as 0x80000064.
    PutU32(part.bytes, version | (expansion ? 0x80000000u : 0u));
    PutU32(part.bytes, 10);
    part.lines += "Keep";
    for (int p = 0; p < 10; ++p) {
        // Player 3 holds -1 to cover a negative handle; player 2, for instance, gets 0x20007,
        // written as 131079.
        const int32_t keep = p == 3 ? -1 : 0x10000 * p + 7;
        (part.lines += ' ') += std::to_string(keep);
        PutU32(part.bytes, uint32_t(keep));
    }
    part.lines += "\n";
    PutU32(part.bytes, 10);
    const char* const tables[5] = {"MonkNinjaChoice", "MonkNinjaActive", "MonkNinjaLimit", "MonkNinjaCount",
                                   "Unused"};
    for (int t = 0; t < 5; ++t) {
        part.lines += tables[t];
        for (int p = 0; p < 10; ++p) {
            // One cell holds the lowest 32-bit value. It is written as a subtraction because
            // 2147483648 does not fit an int.
            const int32_t value = t == 2 && p == 9 ? -2147483647 - 1 : 100 * t + p;
            (part.lines += ' ') += std::to_string(value);
            PutU32(part.bytes, uint32_t(value));
        }
        part.lines += "\n";
    }
    // The hero table has two dimension words, 10 and 6, which give the 60 hero lines of five
    // values below.
    PutU32(part.bytes, 10);
    PutU32(part.bytes, 6);
    for (int i = 0; i < 60; ++i) {
        part.lines += "Hero" + std::to_string(i);
        for (int v = 0; v < 5; ++v) {
            const int32_t value = i == 59 && v == 3 ? -1 : 1000 * i + v;
            (part.lines += ' ') += std::to_string(value);
            PutU32(part.bytes, uint32_t(value));
        }
        part.lines += "\n";
    }
    return part;
}

TEST(KdataKeepTest, BuildsBothVersionsAndDumpsThemBack) {
    for (const Part& part : {MakePart(101, 0), MakePart(100, 1)}) {
        // The first 24 characters are exactly the Version and Expansion lines, 12 characters each
        // with their line ends.
        SCOPED_TRACE(part.lines.substr(0, 24));
        TempDir dir;
        dir.WriteFile("keep.txt", part.lines);
        std::string out;
        ASSERT_EQ(RunKdata("record build keep '" + dir.Native("keep.txt") + "' '" + dir.Native("keep.bin") + "'",
                           &out),
                  0)
            << out;
        // Checks the hand-made part itself: 4 for the version, 44 for the keeps, 204 for the
        // tables, 8 for the dimensions and 1200 for the heroes make 1460.
        ASSERT_EQ(part.bytes.size(), size_t(1460));
        EXPECT_EQ(dir.ReadFile("keep.bin"), part.bytes);
        ASSERT_EQ(RunKdata("record dump keep '" + dir.Native("keep.bin") + "'", &out), 0) << out;
        EXPECT_EQ(out, part.lines);
        // The second build starts from the tool's own output rather than from the hand-made lines,
        // so dumped text is shown to be valid input.
        dir.WriteFile("again.txt", out);
        ASSERT_EQ(RunKdata("record build keep '" + dir.Native("again.txt") + "' '" + dir.Native("again.bin") + "'",
                           &out),
                  0)
            << out;
        EXPECT_EQ(dir.ReadFile("again.bin"), part.bytes);
    }
}

TEST(KdataKeepTest, RefusesSpoiltPartsAndLines) {
    const Part good = MakePart(101, 0);
    struct Bytes {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // One byte is changed in a separate copy for each case, so that only the check under test can
    // refuse it.
    std::string version = good.bytes, players = good.bytes, heroes = good.bytes;
    version[0] = char(102);
    players[48] = char(9); // the second player count
    // The sum is 256: past the version, the first count and its keeps, the second count and its
    // tables, and the 10, it lands on the low byte of the 6.
    heroes[4 + 4 + 40 + 4 + 200 + 4] = char(7);
    const Bytes spoilt[] = {
        {"cut", good.bytes.substr(0, good.bytes.size() - 1), "keep part truncated"},
        {"version", version, "keep part version is not 100 or 101"},
        {"players", players, "keep player count is not 10"},
        {"heroes", heroes, "keep hero table is not 10 x 6"},
        {"longer", good.bytes + "x", "bytes left after the record"},
    };
    for (const Bytes& c : spoilt) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.WriteFile("keep.bin", c.bytes);
        std::string out;
        EXPECT_EQ(RunKdata("record dump keep '" + dir.Native("keep.bin") + "' 2>&1", &out), 1);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
    struct Lines {
        std::string lines;
        const char* reason;
    };
    // Changes only the first match. The searched text must occur in the good lines, because
    // replace throws when find returns npos.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string lines = good.lines;
        lines.replace(lines.find(from), from.size(), to);
        return lines;
    };
    // Apart from its one fault, a case stays well formed. "Keep 7 8" makes eleven values,
    // 4294967296 is one more than 32 bits hold, and the second Hero0 line has its proper five
    // values, so only the repetition is wrong.
    const Lines bad[] = {
        {replaced("Version 101", "Version 99"), "field Version: not 100 or 101"},
        {replaced("Expansion 0", "Expansion 2"), "field Expansion: not 0 or 1"},
        {replaced("Hero59 ", "Hero60 "), "missing field Hero59"},
        {replaced("Keep 7", "Keep 7 8"), "field Keep needs 10 values"},
        {replaced("Unused 400", "Unused 4294967296"), "field Unused: bad value \"4294967296\""},
        {good.lines + "Spare 1\n", "unknown field Spare"},
        {good.lines + "Hero0 1 2 3 4 5\n", "Hero0 given twice"},
    };
    for (const Lines& c : bad) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        dir.WriteFile("keep.txt", c.lines);
        std::string out;
        EXPECT_EQ(RunKdata("record build keep '" + dir.Native("keep.txt") + "' '" + dir.Native("keep.bin") + "' 2>&1",
                           &out),
                  1);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
}

} // namespace kdata_keep_test
