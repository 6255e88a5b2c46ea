// `kdata record dump|build cryp` run as a modder runs it: the cryp manager's saved part built from
// its lines in versions 100 and 101, compared with the part laid out by hand, dumped back to the
// same lines and built again to the same bytes; spoilt parts and lines are refused.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_cryp_test {

using namespace kdata_record_bytes;
using testing_support::TempDir;

// Lays out the part's bytes and its text lines side by side. Most values come from the rising
// counter r.next, so a field read from the wrong place shows up as a wrong number.
RecordBytes MakePart(int32_t version, int expansion, int gathering, int raisers) {
    RecordBytes r;
    r.lines += "Version " + std::to_string(version) + "\n";
    // The version and the expansion flag share one word, the flag in the top bit: version 101 with
    // the expansion is stored as 0x80000065. The text gives them as two lines.
    r.Put(uint32_t(version) | (expansion ? 0x80000000u : 0u));
    r.lines += "Expansion " + std::to_string(expansion) + "\n";
    r.Put(10);
    r.Words("Cryp", 10);
    r.Words("FirstCryp", 10);
    // The table's shape, 10 players by 3 slots, comes before the data. These words have no text
    // line, as the shape is fixed.
    r.Put(10);
    r.Put(3);
    r.Words("SecondWord", 10);
    // The bytes alternate bound and stamina slot by slot, but the text has one line of each per
    // player, so the text is gathered here and added after the loop. If r.next is 50 at the start,
    // player 0's bytes run 50 to 55, Bound0 gets 50 52 54 and Stamina0 gets 51 53 55.
    std::string bound[10], stamina[10];
    for (int p = 0; p < 10; ++p)
        for (int k = 0; k < 3; ++k) {
            (bound[p] += ' ') += std::to_string(r.next);
            r.Put(uint32_t(r.next++));
            (stamina[p] += ' ') += std::to_string(r.next);
            r.Put(uint32_t(r.next++));
        }
    for (int p = 0; p < 10; ++p)
        r.lines += "Bound" + std::to_string(p) + bound[p] + "\nStamina" + std::to_string(p) + stamina[p] + "\n";
    r.Words("Requested", 3);
    r.Fixed("GatheringCount", {gathering});
    // The braces evaluate from left to right, so the two counter values keep their order. The
    // middle word must stay within 0..3, hence the remainder; four entries cover each allowed
    // value.
    for (int i = 0; i < gathering; ++i) r.Fixed("Gathering" + std::to_string(i), {r.next++, i % 4, r.next++});
    r.Fixed("RaiserCount", {raisers});
    for (int i = 0; i < raisers; ++i) r.Words("Raiser" + std::to_string(i), 2);
    return r;
}

TEST(KdataCrypTest, BuildsEachVersionAndDumpsItBack) {
    // Covers both versions, the expansion flag on and off, and an empty list of each kind.
    const struct {
        int32_t version;
        int expansion, gathering, raisers;
    } cases[] = {{101, 0, 4, 2}, {101, 1, 0, 1}, {100, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " expansion " + std::to_string(c.expansion));
        const RecordBytes part = MakePart(c.version, c.expansion, c.gathering, c.raisers);
        ExpectBuildsAndDumpsBack("cryp", part);
    }
}

TEST(KdataCrypTest, RefusesSpoiltPartsAndLines) {
    const RecordBytes good = MakePart(101, 0, 2, 1);
    const std::string& b = good.bytes;
    // The version word, the player count and two tables of ten words, which puts the shape at
    // offset 88.
    const size_t shape = 4 + 4 + 80;
    // After the shape's two words come SecondWord's ten, 10 x 3 pairs of words (240 bytes) and
    // Requested's three: 88 + 8 + 40 + 240 + 12 = 388.
    const size_t gathering = shape + 8 + 40 + 240 + 12;
    // Skips the gathering count and its two entries of 12 bytes each, giving 416.
    const size_t raisers = gathering + 4 + 24;
    // Fifty bytes hold twelve whole words, so the cut is reported at 48, where the thirteenth
    // starts. The raiser count of 2 is small, but only one raiser's 8 bytes follow it.
    ExpectDumpsRefused("cryp", {
        {"cut", b.substr(0, 50), "cryp part truncated (offset 48)"},
        {"version", WithWord(b, 0, 102), "cryp part version is not 100 or 101 (offset 0)"},
        {"players", WithWord(b, 4, 11), "cryp player count is not 10 (offset 4)"},
        {"shape", WithWord(b, shape + 4, 4), "cryp bound-unit table is not 10 x 3 (offset " + std::to_string(shape + 4) + ")"},
        {"gathering", WithWord(b, gathering, 2001), "cryp gathering units above the unit pool or the bytes left (offset " +
                                                        std::to_string(gathering) + ")"},
        {"spawns", WithWord(b, gathering + 8, 4), "cryp spawn count outside 0..3 (offset " + std::to_string(gathering + 8) + ")"},
        {"raisers", WithWord(b, raisers, 2), "cryp raisers above the unit pool or the bytes left"},
        {"longer", b + "x", "bytes left after the record"},
    });
    // Changing a count without its lines fails both ways: GatheringCount 3 lacks Gathering2, and
    // RaiserCount 0 leaves Raiser0 over as an unknown field.
    ExpectBuildsRefused("cryp", {
        {Replaced(good.lines, "Version 101", "Version 99"), "the engine's reader refuses the record"},
        {Replaced(good.lines, "GatheringCount 2", "GatheringCount 2001"), "field GatheringCount: bad value \"2001\""},
        {Replaced(good.lines, "GatheringCount 2", "GatheringCount 3"), "missing field Gathering2"},
        {Replaced(good.lines, "Stamina9 ", "Stamina9 1 "), "field Stamina9 needs 3 values"},
        {Replaced(good.lines, "RaiserCount 1", "RaiserCount 0"), "unknown field Raiser0"},
    });
}

} // namespace kdata_cryp_test
