// `kdata record dump|build unit` run as a modder runs it: one unit of the units' saved part (its
// reference word and record) built from its lines in versions 100 to 102, compared with the
// record laid out by hand, dumped back to the same lines and built again to the same bytes; the
// order queue holds a move of each arrival-test slot and of none. Spoilt records are refused
// with file, check and offset, spoilt lines with their number.
#include "KdataRecordBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace kdata_unit_test {

using namespace kdata_record_bytes;
using testing_support::TempDir;

// One unit's lines and bytes; the order queue holds the base and a move of each arrival-test slot.
struct Record : RecordBytes {
    // Markers occupy bytes in the record but have no line in the text. Each is five bytes long, so
    // a pair adds ten to the offsets worked out in the refusal test.
    void Between() {
        Marker();
        Marker();
    }
    // The order queue: the base, then a move for each arrival-test slot from -1 to 6.
    void Orders() {
        // The capacity is one above the count, so the queue is valid but not full. Lowering the
        // capacity to 8 is then enough to make the nine orders too many.
        Fixed("OrderCapacity", {10});
        Marker();
        Marker();
        Fixed("OrderCount", {9});
        for (int i = 0; i < 9; ++i) {
            const std::string n = "Order" + std::to_string(i) + ".";
            // The first order is the base; the eight after it are moves.
            const int32_t type = i == 0 ? 1 : 2;
            Fixed((n + "Type").c_str(), {type});
            for (const char* field : {"Mode", "Commanded", "CommandValue", "Held"}) Words((n + field).c_str(), 1);
            lines += n + "Params";
            for (int p = 0; p < 14; ++p) {
                // A move's parameters 0, 1 and 4 are floats; its others, and all fourteen of the
                // base order, are written as integers.
                if (type == 2 && (p == 0 || p == 1 || p == 4)) {
                    lines += Float();
                    continue;
                }
                // Parameter 9 of a move is its arrival slot: i = 1 gives -1 and i = 8 gives 6. The
                // other integers come from the running counter, so neighbouring fields differ and
                // a swap would show.
                const int32_t v = type == 2 && p == 9 ? i - 2 : next++;
                (lines += ' ') += std::to_string(v);
                Put(uint32_t(v));
            }
            lines += "\n";
        }
        Marker();
        Marker();
        Words("OrderBusy", 1);
        Marker();
    }
    // The leading version word goes into the bytes only. It has no line, so the tool must supply
    // it when building and leave it out when dumping.
    void Base(const char* orientation, const char* vectors) {
        Put(100);
        Floats(orientation, 4);
        Floats(vectors, 12);
    }
    // The line names the set bits and the record packs them into 32-bit words, after the word
    // count 3 and the bit count 82. Bit 0 gives 1 in the first word, bit 33 is bit 1 of the second
    // and gives 2, and bit 81 is bit 17 of the third and gives 0x20000.
    void Bits(const char* name) {
        lines += std::string(name) + " 0 33 81\n";
        Put(3);
        Put(82);
        Put(1);
        Put(2);
        Put(0x20000);
    }
};

// Lines and bytes grow together, so the order of these calls is the record's layout. Moving,
// adding or dropping a call shifts what follows and also the offsets computed in the refusal test.
Record MakeRecord(int32_t version, int hasPath, int hasGroup) {
    Record r;
    // The reference word comes before the version, which puts the version at offset 4 and on the
    // second line.
    r.Fixed("Reference", {0x0107});
    r.Fixed("Version", {version});
    r.Marker();
    r.Marker();
    r.Words("Type", 1);
    r.Words("Player", 1);
    r.Floats("Position", 3);
    r.Floats("Orientation", 4);
    r.Between();
    r.Floats("DisplacementVectors", 6);
    r.Words("DisplacementTimes", 6);
    r.Floats("KnockbackVectors", 6);
    r.Words("KnockbackTimes", 6);
    r.Floats("TiltAxis", 3);
    r.Floats("TiltAngle", 1);
    r.Words("TiltTimes", 2);
    r.Put(100); // the target record's version
    for (const char* name : {"TargetKind", "TargetBone"}) r.Words(name, 1);
    r.Floats("TargetPoint", 3);
    for (const char* name : {"TargetUnit", "ControlGroup", "ControlGroup2"}) r.Words(name, 1);
    // This word exists from version 101 on, so a version 100 record is four bytes shorter from
    // here.
    if (version >= 101) r.Words("BuildingWord", 1);
    r.Base("BaseOrientation", "BaseVectors");
    r.Between();
    r.Put(100); // the order handler's version
    for (int i = 0; i < 4; ++i) r.Marker();
    r.Orders();
    r.Between();
    r.List("Attackers", 2);
    r.Between();
    r.Words("ActivityFlags", 3);
    r.Floats("HitDirection", 3);
    r.Words("Hit", 1);
    r.Floats("HitStrength", 1);
    for (const char* name : {"FadeFlag", "MoveFlag", "AnimationStarted", "AnimationState", "Looping", "Removing",
                             "DeathStarted"})
        r.Words(name, 1);
    r.Floats("Alpha", 1);
    for (const char* name : {"Invulnerable", "AmbientOnly", "LoopingSoundId"}) r.Words(name, 1);
    r.Between();
    for (const char* name : {"Health", "Stamina"}) r.Words(name, 1);
    r.Between();
    for (const char* name : {"WorkPositionIndex", "WorkPositionBuilding"}) r.Words(name, 1);
    r.Floats("DrawnPosition", 3);
    r.Floats("DrawnRotation", 4);
    r.Floats("TurnStartRotation", 4);
    r.Between();
    for (const char* name : {"Riding", "CatchLink", "CatchesWild", "Tamed", "WanderTime", "WanderInterval",
                             "Following", "ClanLook", "Rider", "Mount", "Claimer", "ClaimedHorse", "Follower"})
        r.Words(name, 1);
    r.List("Followers", 3);
    r.Floats("RidingVector", 3);
    r.Words("WentWildTime", 1);
    r.Between();
    for (const char* name : {"Version2", "StableOrLeftBehindTime", "Summoned", "PlacementCheck", "WorkBuilding",
                             "HomeBuilding", "ReservedHealer", "HeldObject", "HoldSight"})
        r.Words(name, 1);
    r.Bits("Techniques");
    r.Floats("RiderHeight", 1);
    r.Floats("PlaybackFactor0", 1);
    r.Words("JobOption", 1);
    r.Floats("PlaybackFactors", 2);
    r.Between();
    for (const char* name : {"RangedWeapon", "RangedWord", "HoldTime", "PendingOrderTime", "PendingOrderActive",
                             "AcquisitionWord", "AcquisitionCounter", "CombatState", "EngagedTarget", "LastVictim",
                             "FleeTime", "CalmDownDelay", "Burning", "BurnDamageLeft", "Engaged", "EngagePoint"})
        r.Words(name, 1);
    r.Floats("IndexedPosition", 3);
    for (const char* name : {"Hold", "StandGround", "AttackTarget", "GuardTarget", "GuardKind", "GuardPointValid"})
        r.Words(name, 1);
    r.Floats("GuardPoint", 3);
    for (const char* name : {"AttackTargetWord", "AttackTargetKind"}) r.Words(name, 1);
    r.Floats("AttackTargetPoint", 3);
    for (const char* name : {"BurnTimeLeft", "CarriedWater", "CarriedRice"}) r.Words(name, 1);
    r.Between();
    for (const char* name : {"DeathTime", "CorpseTime"}) r.Words(name, 1);
    r.Words("TowerExit", 2);
    r.Between();
    for (const char* name : {"Job", "WarParty", "PathingSector"}) r.Words(name, 1);
    r.Between();
    for (const char* name : {"GearType", "GearAbility", "GearOn", "GearRequest", "InDamageTrigger"})
        r.Words(name, 1);
    r.Marker();
    r.List("CarriedAbilities", 1);
    r.Marker();
    // An empty list is included on purpose beside the filled ones, so a count of zero with no
    // elements is covered too.
    r.List("TargetingAbilities", 0);
    r.Between();
    // Both flags come before either id. An id is written only if its flag is set, so with no path
    // the group id follows the flags directly.
    r.Fixed("HasPath", {hasPath});
    r.Fixed("HasGroup", {hasGroup});
    if (hasPath) r.Words("PathId", 1);
    if (hasGroup) r.Words("GroupId", 1);
    r.Floats("FormationAngle", 1);
    r.Floats("LookAhead", 3);
    r.Floats("FormationOffset", 2);
    for (const char* name : {"DestinationRadius", "Extent", "DestinationIndexed", "AnimationPlayed"})
        r.Floats(name, 1);
    r.Floats("MotionParameters", 8);
    r.Floats("MotionPosition", 3);
    r.Floats("MotionVector1", 3);
    r.Floats("MotionSpeed", 1);
    for (const char* name : {"Velocity", "MotionVector2", "AvoidanceCheckPoint", "ProbePoint", "TurnVector"})
        r.Floats(name, 3);
    r.Words("MotionWords", 2);
    for (const char* name :
         {"WayAheadClear", "DestinationFitted", "FormationAngleSet", "StepCounter", "LookAheadInUse", "GroupSteering"})
        r.Words(name, 1);
    r.Base("DestinationOrientation", "DestinationVectors");
    // The model fields and the two markers before them belong to version 102 alone; older records
    // go straight to the closing marker.
    if (version == 102) {
        r.Between();
        r.Words("ModelAnimation", 1);
        r.Words("ModelVariant", 1);
        r.Floats("ModelPosition", 1);
    }
    r.Marker();
    return r;
}

TEST(KdataUnitTest, BuildsEachVersionAndDumpsItBack) {
    // The four cases cover each version and each combination of the path and group flags.
    const struct {
        int32_t version;
        int hasPath, hasGroup;
    } cases[] = {{102, 1, 1}, {101, 1, 0}, {100, 0, 1}, {100, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " path " + std::to_string(c.hasPath) + " group " +
                     std::to_string(c.hasGroup));
        const Record record = MakeRecord(c.version, c.hasPath, c.hasGroup);
        TempDir dir;
        std::string out;
        ASSERT_EQ(BuildRecord("unit", dir, record.lines, "unit", &out), record.bytes) << out;
        ASSERT_EQ(RunKdata("record dump unit '" + dir.Native("unit.bin") + "'", &out), 0) << out;
        // Here the dump must match the text exactly, so field names, order and number spelling are
        // all checked; the rebuild below then checks the bytes.
        EXPECT_EQ(out, record.lines);
        EXPECT_EQ(BuildRecord("unit", dir, out, "again", &out), record.bytes) << out;
    }
}

TEST(KdataUnitTest, RefusesSpoiltRecordsAndLines) {
    const Record good = MakeRecord(102, 1, 1);
    const std::string& b = good.bytes;
    // Offsets: the reference and version, two markers, type and player, seven floats, two
    // markers, then the twelve displacement words of each channel, the tilt's six words and the
    // target record's version.
    const size_t targetVersion = 8 + 10 + 8 + 28 + 10 + 48 + 48 + 24;
    // Searching for the last marker before the capacity saves adding up the fields ahead of it;
    // the 5 steps over the marker itself.
    const size_t orderCapacity = b.find(std::string("GOOD\x09", 5)) + 5;
    // This skips the capacity word, two markers, the count word and the base order. An order is 19
    // words, its type, four single words and 14 parameters, hence 76 bytes.
    const size_t firstMove = orderCapacity + 4 + 10 + 4 + 76;
    // After the eight moves come two markers, the OrderBusy word, one marker and the pair from
    // Between; the attackers' count follows.
    const size_t attackers = firstMove + 8 * 76 + 10 + 4 + 5 + 10;
    auto spoil = [&](size_t at, uint32_t v) { return WithWord(b, at, v); };
    std::string marker = b;
    // The first marker covers offsets 8 to 12, so this changes its last byte, while the message
    // names its start.
    marker[12] = char(5);
    // These two checks confirm that the computed offsets land on the capacity 10 and the list
    // count 2. Without them, a layout change could make the cases below spoil some other field.
    ASSERT_EQ(b.substr(orderCapacity, 4), std::string("\x0A\0\0\0", 4));
    ASSERT_EQ(b.substr(attackers, 4), std::string("\x02\0\0\0", 4));
    // Each case spoils one thing in an otherwise good record. The arrival slot lies 56 bytes into
    // a move: five words before the parameters and nine parameters before it. Offset 26 is the
    // first position float, which is set to infinity.
    ExpectDumpsRefused("unit", {
        {"cut", b.substr(0, b.size() - 1), "unit record marker is wrong (offset " + std::to_string(b.size() - 5) + ")"},
        {"version", spoil(4, 103), "unit record version outside 100..102 (offset 4)"},
        {"marker", marker, "unit record marker is wrong (offset 8)"},
        {"target version", spoil(targetVersion, 101), "unit target record version is not 100"},
        {"no capacity", spoil(orderCapacity, 0), "order handler capacity outside 1..10"},
        {"over capacity", spoil(orderCapacity, 8), "order handler holds more orders than its capacity"},
        {"move slot", spoil(firstMove + 56, 7), "move arrival slot is not -1 to 6 (offset " + std::to_string(firstMove + 56) + ")"},
        {"list count", spoil(attackers, 2001), "unit list count above the unit pool or the bytes left (offset " +
                                                   std::to_string(attackers) + ")"},
        {"not finite", spoil(8 + 10 + 8, 0x7F800000u), "unit value not finite (offset 26)"},
        {"longer", b + "x", "bytes left after the record"},
    });
    auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(good.lines, from, to); };
    // The order count 11 exceeds the capacity of 10, and bit 82 is one past the last of 82 bits.
    // Clearing HasGroup leaves its GroupId line behind, which then counts as unknown. Order type
    // 33 passes the line checks and is stopped only when the engine's reader tries the finished
    // record.
    ExpectBuildsRefused("unit", {
        {replaced("Version 102", "Version 99"), "line 2: field Version: bad value \"99\""},
        {replaced("OrderCount 9", "OrderCount 11"), "field OrderCount: bad value \"11\""},
        {replaced("Order1.Params", "Order1.Params 1"), "field Order1.Params needs 14 values"},
        {replaced("Order1.Params ", "Order1.Params x"), "field Order1.Params: bad value"},
        {replaced("Techniques 0", "Techniques 82"), "field Techniques: bad value \"82\""},
        {replaced("HasGroup 1", "HasGroup 0"), "unknown field GroupId"},
        {replaced("Stamina ", "Stamna "), "missing field Stamina"},
        {replaced("Order0.Type 1", "Order0.Type 33"), "the engine's reader refuses the record"},
        {good.lines + "Health 1\n", "Health given twice"},
    });
}

} // namespace kdata_unit_test
