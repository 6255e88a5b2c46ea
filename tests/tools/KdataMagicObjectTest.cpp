// `kdata record dump|build magicobject` run as a modder runs it: one magic object of the magic
// objects' saved part (its handle and record) built from its lines, compared with the record laid
// out by hand, dumped back to the same lines and built again to the same bytes. Spoilt records are
// refused with file, check and offset, spoilt lines with their number or the engine reader's
// refusal.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_magic_object_test {

using namespace kdata_record_bytes;
using testing_support::TempDir;

RecordBytes MakeRecord(int expansion, int32_t secondAbility) {
    RecordBytes r;
    r.Fixed("Handle", {0x831F});
    r.lines += "Version 100\n";
    r.Put(100u | (expansion ? 0x80000000u : 0u));
    r.lines += "Expansion " + std::to_string(expansion) + "\n";
    r.Marker();
    r.Marker();
    r.Put(100);
    r.Floats("Orientation", 4);
    for (const char* name : {"Position", "Motion", "HalfExtents", "BaseHalfExtents"}) r.Floats(name, 3);
    for (const char* name : {"FirstType", "Type", "Destroyed"}) r.Words(name, 1);
    r.Fixed("Player", {3});
    for (const char* name : {"CreationClock", "CreationTime"}) r.Words(name, 1);
    r.Floats("Alpha", 1);
    for (const char* name : {"Reserved", "Active", "HitPoints"}) r.Words(name, 1);
    r.Fixed("Abilities", {0x4F9F, secondAbility});
    return r;
}

TEST(KdataMagicObjectTest, BuildsAndDumpsItBack) {
    for (const auto& c : {std::pair<int, int32_t>{0, 0}, {1, -1}, {0, 0x0123}}) {
        SCOPED_TRACE("expansion " + std::to_string(c.first) + " second ability " + std::to_string(c.second));
        const RecordBytes record = MakeRecord(c.first, c.second);
        ExpectBuildsAndDumpsBack("magicobject", record);
    }
}

TEST(KdataMagicObjectTest, RefusesSpoiltRecordsAndLines) {
    const RecordBytes good = MakeRecord(0, 0);
    const std::string& b = good.bytes;
    // Offsets: the handle and version, two markers, the base (its version and sixteen floats),
    // the two types, the destroyed flag and the player, six words and the two ability handles.
    const size_t base = 8 + 10;
    const size_t player = base + 68 + 12;
    const size_t alpha = player + 4 + 8;
    const size_t abilities = player + 4 + 24;
    auto spoil = [&](size_t at, uint32_t v) { return WithWord(b, at, v); };
    std::string marker = b;
    marker[17] = char(0);
    ExpectDumpsRefused("magicobject", {
        {"cut", b.substr(0, b.size() - 1), "magic objects part truncated (offset " + std::to_string(b.size() - 4) + ")"},
        {"handle", spoil(0, 800), "magic object handle outside the pool (offset 0)"},
        {"no handle", spoil(0, 0x10000), "magic object handle outside the pool (offset 0)"},
        {"version", spoil(4, 101), "MagicObject load failed: bad version number (offset 4)"},
        {"marker", marker, "magic objects marker is wrong (offset 13)"},
        {"base version", spoil(base, 0), "world object version is not 100 (offset 18)"},
        {"not finite", spoil(base + 8, 0xFF800000u), "magic object position or orientation not finite (offset 18)"},
        {"player", spoil(player, uint32_t(-1)), "magic object player outside 0..9 (offset " + std::to_string(player) + ")"},
        {"alpha", spoil(alpha, 0x7FC00000u), "magic object alpha not finite"},
        {"ability", spoil(abilities + 4, 4000), "magic object's ability object outside the pool (offset " +
                                                    std::to_string(abilities + 4) + ")"},
        {"longer", b + "x", "bytes left after the record"},
    });
    auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(good.lines, from, to); };
    ExpectBuildsRefused("magicobject", {
        {replaced("Version 100", "Version 101"), "the engine's reader refuses the record"},
        {replaced("Abilities 20383 0", "Abilities 20383"), "line 19: field Abilities needs 2 values"},
        {replaced("Alpha ", "Alpha x"), "field Alpha: bad value"},
        {replaced("Reserved ", "Spare "), "missing field Reserved"},
        {good.lines + "Type 1\n", "Type given twice"},
    });
}

} // namespace kdata_magic_object_test
