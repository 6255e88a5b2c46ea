// `kdata record dump|build ai` run as a modder runs it: one computer player's record of the
// computer players' saved part, with and without the expansion's unit-type table, a home party
// in use with a route, war parties not in use (their 17 bytes: marker, version, owner -1 and the
// mission) and one in use, built from its lines, compared with the record laid out by hand,
// dumped back to the same lines and built again to the same bytes. Spoilt records are refused
// with file, check and offset, spoilt lines with their number.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_ai_test {

using namespace kdata_record_bytes;
using testing_support::TempDir;

struct Record : RecordBytes {
    void Version() {
        Marker();
        Put(100);
    }
    // A war party; in use with `route` points when owner is not -1.
    void Party(const std::string& p, int32_t owner, int32_t mission, int route) {
        Version();
        Fixed(p + "Owner", {owner});
        Fixed(p + "Mission", {mission});
        if (owner == -1) return;
        for (const char* name : {"Phase", "SubMission", "SubPhase", "StageSector", "AuxTarget", "TargetSector", "Index",
                                 "Leader", "Launched", "InContact"})
            Words(p + name, 1);
        Floats(p + "Waypoint", 3);
        Words(p + "Table10", 1);
        Floats(p + "DamageDealt", 1);
        Put(10);
        Words(p + "MissionTimers", 4);
        for (const char* name : {"ParentParty", "ChildParty", "PathingGroup", "PathPlanned", "Succeeded", "Engaged"})
            Words(p + name, 1);
        Put(9);
        Floats(p + "Points", 27);
        Put(uint32_t(route));
        Floats(p + "Route", 3 * route);
        Floats(p + "LegEnd", 3);
        Floats(p + "ContactPoint", 3);
        Words(p + "Fighting", 1);
        Floats(p + "LaunchStrength", 1);
        for (const char* name : {"Table13", "Active"}) Words(p + name, 1);
        Words(p + "Table15", 2);
        for (const char* name : {"GatherStart", "GatherTime"}) Words(p + name, 1);
        Words(p + "Table20", 3);
        Words(p + "HorseSearch14", 2);
        Words(p + "HitsBy0", 6);
        Words(p + "HitsBy6", 4);
        Words(p + "HorseSearch", 14);
        Fixed(p + "MemberCount", {2});
        Put(32);
        for (int i = 0; i < 32; ++i) Words(p + "Slot" + std::to_string(i), 5);
    }
};

Record MakeRecord(int expansion) {
    Record r;
    r.lines = "Version 100\nExpansion " + std::to_string(expansion) + "\n";
    r.Marker();
    r.Put(100u | (expansion ? 0x80000000u : 0u));
    r.Fixed("Sectors", {2});
    for (int i = 0; i < 2; ++i) {
        const std::string n = "Sector" + std::to_string(i) + ".";
        for (const char* name : {"Id", "Threat", "SmoothedThreat", "TallyTurn"}) r.Words(n + name, 1);
        r.Floats(n + "Centre", 3);
        r.Put(10);
        r.Words(n + "Counts", 10);
    }
    r.Put(12);
    r.Floats("MissionWeights", 12);
    if (expansion) r.List("UnitTypes", 3);
    for (const char* name : {"ProfileIndex", "PrevTargetSector", "TargetSector", "ForcedTargetSector", "LastLaunch",
                             "LaunchInterval", "LastGearCheck", "GearInterval", "LastTowerCheck", "TowerInterval",
                             "LastPurchase", "PurchaseInterval", "HomeSector", "GroupCursor"})
        r.Words(name, 1);
    r.Floats("Tuning", 2);
    for (const char* name :
         {"EnemyPlayer", "LastHarassTime", "PartiesLaunched", "LaunchesSinceAttacked", "Fighting", "PeasantsFight"})
        r.Words(name, 1);
    r.Words("MissionBlock", 7);
    r.Version();
    for (const char* name : {"BuildingsStarted", "PlannedRice", "PlannedWater", "NoWaterIncome", "TrainBudget"})
        r.Words(std::string("Economy.") + name, 1);
    r.Floats("Economy.NearestRivalStart", 3);
    r.Words("Economy.LastReplan", 1);
    r.Floats("Economy.SpendRates", 4);
    for (const char* name : {"ClanBuildingsDone", "Spare14", "GatherEnabled", "BuildEnabled", "TrainEnabled"})
        r.Words(std::string("Economy.") + name, 1);
    r.Words("Economy.Spare18", 3);
    r.Floats("Economy.BasePosition", 3);
    r.Floats("Economy.FrontPosition", 3);
    r.Party("Home.", 4, 2, 2);
    r.Put(8);
    for (int i = 0; i < 8; ++i) {
        const std::string p = "Party" + std::to_string(i) + ".";
        const size_t before = r.bytes.size();
        if (i == 3)
            r.Party(p, 4, 11, 0);
        else
            r.Party(p, -1, i == 0 ? -1 : i, 0);
        if (i != 3) {
            EXPECT_EQ(r.bytes.size() - before, 17u);
        }
    }
    return r;
}

TEST(KdataAITest, BuildsTheRecordAndDumpsItBack) {
    for (int expansion : {0, 1}) {
        SCOPED_TRACE(expansion);
        const Record record = MakeRecord(expansion);
        TempDir dir;
        std::string out;
        ASSERT_EQ(BuildRecord("ai", dir, record.lines, "ai", &out), record.bytes) << out;
        ASSERT_EQ(RunKdata("record dump ai '" + dir.Native("ai.bin") + "'", &out), 0) << out;
        EXPECT_EQ(out, record.lines);
        EXPECT_EQ(BuildRecord("ai", dir, out, "again", &out), record.bytes) << out;
    }
}

TEST(KdataAITest, RefusesSpoiltRecordsAndLines) {
    const Record good = MakeRecord(0);
    const std::string& b = good.bytes;
    // Offsets: the marker, the version, the sector count, two 72-byte entries (their count of ten
    // at 28 after each entry's start), the weights' count.
    const size_t firstTen = 5 + 4 + 4 + 28;
    const size_t weights = 5 + 4 + 4 + 2 * 72;
    const size_t lastParty = b.size() - 17;
    auto spoil = [&](size_t at, uint32_t v) { return WithWord(b, at, v); };
    // Eleven weights stored: the reader takes the short table, the text would give back twelve.
    const std::string shortTable = spoil(weights, 11).erase(weights + 4 + 44, 4);
    ExpectDumpsRefused("ai", {
        {"cut", b.substr(0, b.size() - 1), "computer-player part truncated (offset " + std::to_string(b.size() - 4) + ")"},
        {"version", spoil(5, 101), "AI load failed: bad version number (offset 5)"},
        {"ten", spoil(firstTen, 9), "computer-player sector entry count is not 10 (offset " + std::to_string(firstTen) + ")"},
        {"weights", spoil(weights, 13), "computer-player table count above 12"},
        {"centre", spoil(5 + 4 + 4 + 16, 0x7FC00000u), "computer-player position not finite"},
        {"owner", spoil(lastParty + 9, 9), "war party owner outside 0..8"},
        {"party version", spoil(lastParty + 5, 99), "AIWarParty load failed: bad version number"},
        {"longer", b + "x", "bytes left after the record"},
        {"short table", shortTable, "would not build back to its bytes"},
    });
    auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(good.lines, from, to); };
    ExpectBuildsRefused("ai", {
        {replaced("Version 100", "Version 101"), "line 1: field Version: bad value \"101\""},
        {replaced("Expansion 0", "Expansion 1"), "missing field UnitTypes"},
        {replaced("Sectors 2", "Sectors 3"), "missing field Sector2.Id"},
        {replaced("Party3.Owner 4", "Party3.Owner -1"), "unknown field Party3."},
        {replaced("Home.Route ", "Home.Route 1 "), "field Home.Route needs three values a point"},
        {replaced("Party3.Mission 11", "Party3.Mission 12"), "the engine's reader refuses the record"},
        {replaced("MissionWeights ", "MissionWeights x"), "field MissionWeights: bad value"},
    });
}

} // namespace kdata_ai_test
