// `kdata record dump|build ability` run as a modder runs it: one ability object of the ability
// objects' saved part (its handle and record) built from its lines in versions 100 to 102,
// compared with the record laid out by hand, dumped back to the same lines and built again to the
// same bytes. Spoilt records are refused with file, check and offset, spoilt lines with their
// number or the engine reader's refusal.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_ability_test {

using namespace kdata_record_bytes;
using testing_support::TempDir;

RecordBytes MakeRecord(int32_t version, int expansion) {
    RecordBytes r;
    r.Fixed("Handle", {0x4123});
    r.lines += "Version " + std::to_string(version) + "\n";
    r.Put(uint32_t(version) | (expansion ? 0x80000000u : 0u));
    r.lines += "Expansion " + std::to_string(expansion) + "\n";
    r.Marker();
    r.Marker();
    r.Put(100);
    r.Floats("Orientation", 4);
    for (const char* name : {"Position", "Motion", "HalfExtents", "BaseHalfExtents"}) r.Floats(name, 3);
    r.Words("Type", 1);
    r.Fixed("Player", {9});
    r.Fixed("Active", {1});
    r.Fixed("Caster", {0x8007});
    if (version >= 101) r.Words("OwnerDead", 1);
    r.Fixed("Holder", {0x431F});
    for (const char* name : {"Charges", "StartTime", "TrackedProjectile", "Started"}) r.Words(name, 1);
    r.Words("Kept", 2);
    r.Marker();
    r.List("AffectedUnits", 3);
    r.List("AffectedObjects", 0);
    r.List("AffectedStaticObjects", 1);
    r.List("AffectedBuildings", 2);
    r.Marker();
    r.Put(3);
    r.Fixed("MadeMagicObjects", {-1, 0x031F, 0});
    r.List("SummonedUnits", 2);
    r.Marker();
    return r;
}

TEST(KdataAbilityTest, BuildsEachVersionAndDumpsItBack) {
    const struct {
        int32_t version;
        int expansion;
    } cases[] = {{102, 0}, {102, 1}, {101, 0}, {100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " expansion " + std::to_string(c.expansion));
        const RecordBytes record = MakeRecord(c.version, c.expansion);
        ExpectBuildsAndDumpsBack("ability", record);
    }
}

TEST(KdataAbilityTest, RefusesSpoiltRecordsAndLines) {
    const RecordBytes good = MakeRecord(102, 0);
    const std::string& b = good.bytes;
    // Offsets: the handle and version, two markers, the base (its version and sixteen floats),
    // then type, player, active, caster, owner-dead flag and holder.
    const size_t base = 8 + 10;
    const size_t type = base + 68;
    const size_t holder = type + 20;
    const size_t units = holder + 4 + 24 + 5;
    const size_t made = b.size() - 5 - 12 - 16;
    auto spoil = [&](size_t at, uint32_t v) { return WithWord(b, at, v); };
    std::string marker = b;
    marker[12] = char(5);
    ExpectDumpsRefused("ability", {
        {"cut", b.substr(0, b.size() - 1), "ability objects marker is wrong (offset " + std::to_string(b.size() - 5) + ")"},
        {"handle", spoil(0, 4000), "ability object handle outside the pool (offset 0)"},
        {"no handle", spoil(0, 0), "ability object handle outside the pool (offset 0)"},
        {"version", spoil(4, 103), "bad version number (offset 4)"},
        {"marker", marker, "ability objects marker is wrong (offset 8)"},
        {"base version", spoil(base, 101), "world object version is not 100"},
        {"not finite", spoil(base + 4 + 16, 0x7FC00000u), "position or orientation not finite (offset 18)"},
        {"type", spoil(type, uint32_t(-2)), "ability object type without a Data_Abilities row (offset " +
                                                 std::to_string(type) + ")"},
        {"player", spoil(type + 4, 10), "ability object player outside 0..9"},
        {"active", spoil(type + 8, 2), "ability object active flag not 0 or 1"},
        {"holder", spoil(holder, 800), "ability object's magic object outside the pool (offset " +
                                           std::to_string(holder) + ")"},
        {"unit count", spoil(units, 2001), "affected unit count above the pool or the bytes left (offset " +
                                               std::to_string(units) + ")"},
        {"list past the end", spoil(units, 1000), "affected unit count above the pool or the bytes left"},
        {"made", spoil(made + 8, 0x0320), "made magic object outside the pool (offset " + std::to_string(made + 8) + ")"},
        {"longer", b + "x", "bytes left after the record"},
    });
    auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(good.lines, from, to); };
    ExpectBuildsRefused("ability", {
        {replaced("Version 102", "Version 103"), "the engine's reader refuses the record"},
        {replaced("Player 9", "Player 10"), "the engine's reader refuses the record"},
        {replaced("Kept ", "Kept 1 "), "line 19: field Kept needs 2 values"},
        {replaced("Charges ", "Charges x"), "field Charges: bad value"},
        {replaced("OwnerDead ", "Dead "), "missing field OwnerDead"},
        {replaced("Version 102", "Version 100"), "unknown field OwnerDead"},
        {good.lines + "Type 1\n", "Type given twice"},
    });
}

} // namespace kdata_ability_test
