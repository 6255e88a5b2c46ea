// `kdata record dump|build serpent` run as a modder runs it: the serpent charge manager's saved
// part built from its lines in versions 100 and 101 and tables of several shapes, compared with the
// part laid out by hand, dumped back to the same lines and built again to the same bytes; spoilt
// parts and lines are refused.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_serpent_test {

using namespace kdata_record_bytes;
using testing_support::TempDir;

// Builds a serpent manager part twice over, as the text lines kdata reads and as the bytes it
// should write, so each can be checked against the other. The version, row and column words come
// first, then one bound reference per table slot, one charging reference per row, and the counted
// wasting references. One test sends several shapes through build and dump; the other spoils a
// single word, length or line of a good part and expects the matching refusal.
RecordBytes MakePart(int32_t version, int32_t rows, int32_t columns, int wasting) {
    const int32_t empty = version == 100 ? 0 : -1;
    RecordBytes r;
    r.Fixed("Version", {version});
    r.Fixed("Rows", {rows});
    r.Fixed("Columns", {columns});
    // Units in slots 1, 2, ... of generation 1, every third slot empty.
    int32_t n = 0;
    // The counter runs on through the bound, charging and wasting references, so the filled ones
    // all differ: the first two calls give 0x4001 and 0x4002, the third gives the version's empty
    // value, the fourth 0x4004.
    auto reference = [&]() { return ++n % 3 == 0 ? empty : 0x4000 + n; };
    for (int32_t row = 0; row < rows; ++row) {
        r.lines += "Bound" + std::to_string(row);
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t v = reference();
            (r.lines += ' ') += std::to_string(v);
            r.Put(uint32_t(v));
        }
        r.lines += "\n";
    }
    r.lines += "Charging";
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t v = reference();
        (r.lines += ' ') += std::to_string(v);
        r.Put(uint32_t(v));
    }
    r.lines += "\nWasting";
    // The wasting count is stored only in the bytes; in the text it is implied by how many values
    // follow the name, so a count of 0 leaves a bare "Wasting" line.
    r.Put(uint32_t(wasting));
    for (int i = 0; i < wasting; ++i) {
        const int32_t v = reference();
        (r.lines += ' ') += std::to_string(v);
        r.Put(uint32_t(v));
    }
    r.lines += "\n";
    return r;
}

TEST(KdataSerpentTest, BuildsEachVersionAndShapeAndDumpsItBack) {
    // The 0 x 0 case has no Bound lines at all and empty Charging and Wasting lines; the version
    // 100 case is the one that writes empty references as 0 instead of -1.
    const struct {
        int32_t version, rows, columns;
        int wasting;
    } cases[] = {{101, 10, 3, 4}, {101, 0, 0, 0}, {100, 4, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.rows) + " x " + std::to_string(c.columns));
        const RecordBytes part = MakePart(c.version, c.rows, c.columns, c.wasting);
        ExpectBuildsAndDumpsBack("serpent", part);
    }
}

TEST(KdataSerpentTest, RefusesSpoiltPartsAndLines) {
    const RecordBytes good = MakePart(101, 10, 3, 2);
    const std::string& b = good.bytes;
    // Three header words take 12 bytes, then 10 x 3 bound and 10 charging references make 40
    // words, so the wasting count is at 172.
    const size_t wasting = 12 + 4 * 40;
    // Offset 16 is the second reference of Bound0. The cut at 30 leaves the word at 28 with only
    // two bytes. "old empty" changes just the version word, so the -1 references already in the
    // part no longer count as empty. The wasting count of 3 claims one reference more than the two
    // that follow it.
    ExpectDumpsRefused("serpent", {
        {"cut", b.substr(0, 30), "serpent manager part truncated (offset 28)"},
        {"version", WithWord(b, 0, 99), "serpent manager part version is not 100 or 101 (offset 0)"},
        {"rows", WithWord(b, 4, 11), "serpent manager table is not within 10 rows of 3 slots"},
        {"columns", WithWord(b, 8, 4), "serpent manager table is not within 10 rows of 3 slots"},
        {"reference", WithWord(b, 16, 0x10000), "serpent manager unit reference outside the unit pool (offset 16)"},
        {"slot", WithWord(b, 16, 2000), "serpent manager unit reference outside the unit pool (offset 16)"},
        {"old empty", WithWord(b, 0, 100), "serpent manager unit reference outside the unit pool"},
        {"wasting", WithWord(b, wasting, 3), "wasting-unit count above the unit pool or the bytes left (offset " +
                                                 std::to_string(wasting) + ")"},
        {"longer", b + "x", "bytes left after the record"},
    });
    // An edited shape or an extra value no longer agrees with the other lines: with Columns 2,
    // Bound0 still carries three values. The 70000 is a well-formed number, so it is refused only
    // when the engine's reader checks the built record.
    ExpectBuildsRefused("serpent", {
        {Replaced(good.lines, "Rows 10", "Rows 11"), "field Rows: bad value \"11\""},
        {Replaced(good.lines, "Columns 3", "Columns 2"), "field Bound0 needs 2 values"},
        {Replaced(good.lines, "Charging ", "Charging 1 "), "field Charging needs 10 values"},
        {Replaced(good.lines, "Wasting ", "Wasting 70000 "), "the engine's reader refuses the record"},
    });
}

} // namespace kdata_serpent_test
