// `kdata record dump|build gear` run as a modder runs it: one item of the battle gear's saved part
// built from its lines in versions 100 and 101, compared with the record laid out by hand, dumped
// back to the same lines and built again to the same bytes; spoilt records and lines are refused.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_gear_test {

using namespace kdata_record_bytes;
using testing_support::TempDir;

RecordBytes MakeRecord(int32_t version, int32_t unit, int32_t ability) {
    RecordBytes r;
    r.Fixed("Version", {version});
    r.Marker();
    r.Words("Type", 1);
    r.Fixed("Unit", {unit});
    r.Marker();
    r.Words("SecondType", 1);
    r.Words("StoredUnit", 1);
    r.Words("Active", 1);
    r.Fixed("Ability", {ability});
    return r;
}

TEST(KdataGearTest, BuildsEachVersionAndDumpsItBack) {
    const struct {
        int32_t version, unit, ability;
    } cases[] = {{101, 0x4007, 0x8F9F}, {101, -1, -1}, {100, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " unit " + std::to_string(c.unit));
        const RecordBytes record = MakeRecord(c.version, c.unit, c.ability);
        ExpectBuildsAndDumpsBack("gear", record);
    }
}

TEST(KdataGearTest, RefusesSpoiltRecordsAndLines) {
    const RecordBytes good = MakeRecord(101, 0x4007, 0x8F9F);
    const std::string& b = good.bytes;
    std::string marker = b;
    marker[4] = 'X';
    ExpectDumpsRefused("gear", {
        {"cut", b.substr(0, b.size() - 2), "battle gear part truncated (offset " + std::to_string(b.size() - 4) + ")"},
        {"version", WithWord(b, 0, 102), "battle gear record version is not 100 or 101 (offset 0)"},
        {"marker", marker, "battle gear marker is wrong (offset 4)"},
        {"ability", WithWord(b, b.size() - 4, 4000), "battle gear ability outside the pool (offset " +
                                                         std::to_string(b.size() - 4) + ")"},
        {"longer", b + "x", "bytes left after the record"},
    });
    ExpectBuildsRefused("gear", {
        {Replaced(good.lines, "Version 101", "Version 102"), "the engine's reader refuses the record"},
        {Replaced(good.lines, "Active ", "Active 1 "), "line 6: field Active needs 1 value"},
        {Replaced(good.lines, "Type ", "Kind "), "missing field Type"},
    });
}

} // namespace kdata_gear_test
