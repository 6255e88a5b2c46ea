// `kdata record dump|build player` run as a modder runs it: one player's record of the players'
// saved part built from its lines in both versions (and version 100 of an expansion game, which
// holds the two expansion words), compared with the record laid out by hand, dumped back to the
// same lines and built again to the same bytes; spoilt records refused with file, check and
// offset, spoilt lines with their number.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kdata_player_test {

using kdata_record_bytes::RunKdata;
using testing_support::TempDir;

// The lines and the bytes of one record (a word's first value may be fixed).
struct Record : kdata_record_bytes::RecordBytes {
    // Hides the base's Words and adds a fixed first value. Zero means no fixed value, so a zero
    // cannot be fixed this way: the running number would be written instead. A fixed value leaves
    // the running number where it was, and any values after the first still come from it.
    void Words(const char* name, int n, int32_t first = 0) {
        lines += name;
        for (int i = 0; i < n; ++i) {
            const int32_t v = i == 0 && first ? first : next++;
            (lines += ' ') += std::to_string(v);
            Put(uint32_t(v));
        }
        lines += "\n";
    }
    // Takes one value where the base's Fixed takes a list, and hides that one; a field of several
    // fixed values is therefore laid out by hand, as RingState is.
    void Fixed(const char* name, int32_t v) { Words(name, 1, v); }
    // A name of plain letters, a quote and one unit beyond ASCII.
    void Name(const char* name, const char* text) {
        lines += std::string(name) + " \"" + text + "\\\"\\u00E9\"\n";
        const size_t n = std::strlen(text);
        // A zero byte for two-byte units, then the count of units with the closing zero among
        // them. "Ren" gives 3 + 3 = 6 units, so the name takes 1 + 4 + 12 = 17 bytes, which the
        // offsets in the refusal test rely on.
        bytes.push_back(0);
        Put(uint32_t(n + 3));
        // The braces make a string of two characters, the letter and a zero byte; round brackets
        // would mean a count and a character.
        for (size_t i = 0; i < n; ++i) bytes += std::string{text[i], 0};
        bytes += std::string{'"', 0, char(0xE9), 0, 0, 0};
    }
    // Writes the bit numbers to the line, and to the bytes the count of set bits, the size 82 and
    // three words, 20 bytes in all. For 0, 31, 32 and 81 the words are 0x80000001, 1 and
    // 0x00020000, as 81 is bit 17 of the third. Numbers must differ, or the count would not match
    // the bits, and stay below 96 to fit the array.
    void Bits(const char* name, std::initializer_list<uint32_t> set) {
        lines += name;
        uint32_t words[3] = {};
        for (uint32_t b : set) {
            (lines += ' ') += std::to_string(b);
            words[b / 32] |= 1u << (b % 32);
        }
        lines += "\n";
        Put(uint32_t(set.size()));
        Put(82);
        for (uint32_t w : words) Put(w);
    }
};

Record MakeRecord(uint32_t version, int expansion) {
    Record r;
    r.lines = "Version " + std::to_string(version) + "\nExpansion " + std::to_string(expansion) + "\n";
    // The expansion flag shares the version's word as its top bit: version 100 with expansion is
    // stored as 0x80000064, though the text has two lines for it.
    r.Put(version | (expansion ? 0x80000000u : 0u));
    r.Marker();
    r.Fixed("Index", 4);
    r.Fixed("FirstClan", 5);
    r.Name("FirstName", "Ren");
    r.Marker();
    r.Words("Creation", 27);
    r.Marker();
    // Has no line of its own in the text. It must equal Index above, because the dump refuses a
    // record whose two blocks disagree.
    r.Put(4); // the index again
    for (const char* name : {"CeaseFire", "Alliance", "Team", "InGame", "Computer", "Dead"}) r.Words(name, 1);
    r.Name("Name", "Aki");
    r.Fixed("Clan", 3);
    r.Floats("Start", 3);
    r.Fixed("Exposure", -1);
    r.Words("Countdown", 1);
    // Two words present in version 102 whatever the flag, and in version 100 only with the
    // expansion. NewWords below depends on the version alone.
    if (version == 102 || expansion) r.Words("ExpansionWords", 2);
    r.Words("Presence", 1);
    r.Words("Colour", 1);
    if (version == 102) r.Words("NewWords", 2);
    r.Marker();
    for (const char* name : {"Rice", "Water", "RiceLimit", "WaterLimit"}) r.Words(name, 1);
    r.Words("RiceRing", 60);
    r.Words("WaterRing", 60);
    // Fixed values, since running numbers would by now be outside the 30 entries of a ring. The
    // first value is at its upper limit of 29 (the refusal test spoils it with 30), while the
    // third may be 30.
    r.lines += "RingState 29 0 30 7 3 4 5 6\n";
    for (uint32_t v : {29, 0, 30, 7, 3, 4, 5, 6}) r.Put(v);
    r.Marker();
    for (const char* name : {"Yin", "Yang", "Invested"}) r.Words(name, 1);
    r.Floats("PointProgress", 1);
    r.Floats("PointCost", 1);
    r.Words("ClanMultiplier", 1);
    r.Floats("HutCentre", 3);
    r.Words("HutCount", 1);
    r.Words("CentreSpare", 1);
    r.Marker();
    // Bits at the edges: the first and last of word 0, the first of word 1 and the last of the 82.
    // The empty set below gives a line of the name alone.
    r.Bits("Learned", {0, 31, 32, 81});
    r.Bits("InProgress", {});
    r.Floats("Cameras", 27);
    return r;
}

TEST(KdataPlayerTest, BuildsEachVersionAndDumpsItBack) {
    const struct {
        uint32_t version;
        int expansion;
        size_t size;
    } cases[] = {{102, 0, 980}, {100, 1, 972}, {100, 0, 964}};
    // The sizes differ by the optional pairs of words: 964 bytes with neither, 972 with
    // ExpansionWords, 980 with NewWords as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " expansion " + std::to_string(c.expansion));
        const Record record = MakeRecord(c.version, c.expansion);
        // Checks the hand-made record first, so that a slip in MakeRecord stops here and is not
        // taken for a fault of the tool.
        ASSERT_EQ(record.bytes.size(), c.size);
        TempDir dir;
        dir.WriteFile("player.txt", record.lines);
        std::string out;
        ASSERT_EQ(RunKdata("record build player '" + dir.Native("player.txt") + "' '" + dir.Native("player.bin") +
                               "' 2>&1",
                           &out),
                  0)
            << out;
        EXPECT_EQ(dir.ReadFile("player.bin"), record.bytes);
        ASSERT_EQ(RunKdata("record dump player '" + dir.Native("player.bin") + "'", &out), 0) << out;
        EXPECT_EQ(out, record.lines);
        dir.WriteFile("again.txt", out);
        ASSERT_EQ(RunKdata("record build player '" + dir.Native("again.txt") + "' '" + dir.Native("again.bin") +
                               "' 2>&1",
                           &out),
                  0)
            << out;
        EXPECT_EQ(dir.ReadFile("again.bin"), record.bytes);
    }
}

TEST(KdataPlayerTest, RefusesSpoiltRecordsAndLines) {
    const Record good = MakeRecord(102, 0);
    const std::string& b = good.bytes;
    // Offsets in the version 102 record: the first marker at 4, the index at 9, the names
    // 6 + 2 * 6 bytes each, the state block's index at 80 + 108 + 5.
    const size_t stateIndex = 4 + 5 + 8 + 17 + 5 + 108 + 5;
    // 28 bytes for the block's index and its six single words, then 17 for Name, which gives 197.
    const size_t clan = stateIndex + 28 + 17;
    const size_t start = clan + 4;
    // After Start (12) come Exposure with Countdown, ExpansionWords, Presence with Colour, and
    // NewWords (8 each), a marker (5), four amounts (16) and two rings of 60 words (480). The
    // result, 746, is the first word of RingState.
    const size_t rings = start + 12 + 8 + 8 + 8 + 8 + 5 + 16 + 480;
    // Counted from the end: 27 camera floats and the two 20-byte sets, which gives 832.
    const size_t learned = b.size() - 108 - 20 - 20;
    auto spoil = [&](size_t at, uint32_t v) {
        std::string s = b;
        for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
        return s;
    };
    // The first name (17 bytes at 17) stored narrow, or empty: the reader takes both, the text
    // could not give them back.
    const std::string narrow = b.substr(0, 17) + std::string("\x01\x04\0\0\0Ren\0", 9) + b.substr(34);
    // Five zero bytes are the width byte and a count of 0, without even a closing zero.
    const std::string empty = b.substr(0, 17) + std::string(5, '\0') + b.substr(34);
    std::string marker = b;
    // Byte 8 is the counter that ends the first marker, after its four letters; the refusal names
    // the marker's start, 4.
    marker[8] = char(1);
    // The offset in a reason is often where the block begins, not the spoilt byte: the cut record
    // lacks only its last byte but is reported at the start of the 27 camera floats, and the wrong
    // set size at learned + 4 is reported at learned.
    const struct {
        const char* what;
        std::string bytes;
        std::string reason;
    } spoilt[] = {
        {"cut", b.substr(0, b.size() - 1), "player record truncated (offset " + std::to_string(b.size() - 108) + ")"},
        {"version", spoil(0, 101), "player record version is not 100 or 102 (offset 0)"},
        {"marker", marker, "player record marker is wrong (offset 4)"},
        {"index", spoil(9, 9), "player index outside 0..8 (offset 9)"},
        {"second index", spoil(stateIndex, 3), "player index differs between its blocks"},
        {"clan", spoil(clan, 6), "player clan outside 0..5 (offset " + std::to_string(clan) + ")"},
        {"start", spoil(start + 4, 0x7FC00000u), "player start position not finite"},
        {"ring", spoil(rings, 30), "income ring position or count outside its 30 entries"},
        {"bits", spoil(learned + 4, 81), "player technique set is not 82 bits (offset " + std::to_string(learned) + ")"},
        {"set count", spoil(learned, 3), "Learned: the stored set-bit count or spare bits disagree"},
        {"longer", b + "x", "bytes left after the record"},
        {"narrow name", narrow, "would not build back to its bytes"},
        {"empty name", empty, "would not build back to its bytes"},
    };
    for (const auto& c : spoilt) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.WriteFile("player.bin", c.bytes);
        std::string out;
        EXPECT_EQ(RunKdata("record dump player '" + dir.Native("player.bin") + "' 2>&1", &out), 1);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
    // Changes the first match only, and the text must be there: replace throws when find comes
    // back empty-handed.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string lines = good.lines;
        lines.replace(lines.find(from), from.size(), to);
        return lines;
    };
    // The line numbers follow the field order in MakeRecord, where version 102 has 40 lines, so an
    // appended line is the 41st; a field added there shifts them. Learned 82 is one past the last
    // bit, and changing 0 to 31 lists 31 twice.
    const struct {
        std::string lines;
        const char* reason;
    } bad[] = {
        {replaced("Version 102", "Version 101"), "line 1: field Version: bad value \"101\""},
        {replaced("Expansion 0", "Expansion 2"), "line 2: field Expansion: bad value \"2\""},
        {replaced("Clan 3", "Clan 3 4"), "line 14: field Clan needs 1 value"},
        {replaced("FirstName \"Ren", "FirstName \"R\"en"), "line 5: field FirstName: bad value"},
        {replaced("Learned 0", "Learned 82"), "line 38: field Learned: bad value \"82\""},
        {replaced("Learned 0", "Learned 31"), "line 38: field Learned: bad value \"31\""},
        {replaced("HutCount ", "HutCounts "), "missing field HutCount"},
        {replaced("Team ", "Team 0x"), "line 9: field Team: bad value \"0x"},
        {good.lines + "Spare 1\n", "line 41: unknown field Spare"},
        {good.lines + "Team 1\n", "line 41: Team given twice"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.reason);
        TempDir dir;
        dir.WriteFile("player.txt", c.lines);
        std::string out;
        EXPECT_EQ(RunKdata("record build player '" + dir.Native("player.txt") + "' '" + dir.Native("player.bin") +
                               "' 2>&1",
                           &out),
                  1);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
}

} // namespace kdata_player_test
