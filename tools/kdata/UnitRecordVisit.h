/*
 * Names the fields of one unit record in a single place, so that printing and building cannot
 * drift apart in names or order. Visit hands each field by reference to a visitor: UnitPrinter
 * turns it into a line, UnitBuilder fills it from the line of that name. The reference word and
 * the version are left to the caller, and the version has to be in the record before Visit runs,
 * because it decides which fields are visited. A builder needs its lines read beforehand and is
 * finished afterwards. Prefixed stands between Visit and either visitor and changes only the
 * names.
 */
#pragma once
// One unit record's fields as "Name value" lines, for `kdata record dump|build unit` and for the
// units' part inside a saved game's text (`kdata save`): the visit that names every field after
// the record's version in file order, the printer and builder it runs with, and the same names
// under a prefix ("Unit3.Health") for records that sit side by side in one text.
#include "kdata/KdataCommands.h"
#include "kdata/KdataRecordLines.h"
#include "savegame/UnitSavedRecord.h"

#include <string>
#include <vector>

namespace kdata_unit {

using kdata_lines::Builder;
using kdata_lines::Printer;
using units_io::UnitSavedRecord;

// The record's fields after its version, in file order, for the printer and the builder alike.
template <class V> inline void Visit(UnitSavedRecord& r, V& v) {
    // 1 placement
    v.Word("Type", r.m_Type);
    v.Word("Player", r.m_Player);
    v.Floats("Position", r.m_Position, 3);
    v.Floats("Orientation", r.m_Orientation, 4);
    // 2 motion, the attachment and the object base
    v.Floats("DisplacementVectors", &r.m_Displacement.m_Vectors[0][0], 6);
    v.Words("DisplacementTimes", r.m_Displacement.m_Words, 6);
    // The nested array is passed by the address of its first element, so the six floats run over
    // its rows in memory order and share one line.
    v.Floats("KnockbackVectors", &r.m_Knockback.m_Vectors[0][0], 6);
    v.Words("KnockbackTimes", r.m_Knockback.m_Words, 6);
    v.Floats("TiltAxis", r.m_TiltAxis, 3);
    // m_TiltWords mixes kinds: word 0 holds a float's bits and goes through FloatWords, words 1
    // and 2 are plain integers. Passing word 0 to Words would print the bits as an integer.
    v.FloatWords("TiltAngle", &r.m_TiltWords[0], 1);
    v.Words("TiltTimes", &r.m_TiltWords[1], 2);
    v.Word("TargetKind", r.m_TargetKind);
    v.Word("TargetBone", r.m_TargetBone);
    v.Floats("TargetPoint", r.m_TargetPoint, 3);
    v.Word("TargetUnit", r.m_TargetUnit);
    v.Word("ControlGroup", r.m_ControlGroup);
    v.Word("ControlGroup2", r.m_ControlGroup2);
    // For version 100 the line is neither printed nor asked for, and the field keeps the value the
    // record already had.
    if (r.m_Version >= 101) v.Word("BuildingWord", r.m_BuildingWord);
    v.Floats("BaseOrientation", r.m_Base.m_Orientation, 4);
    v.Floats("BaseVectors", &r.m_Base.m_Vectors[0][0], 12);
    // 3 orders
    v.Word("OrderCapacity", r.m_OrderCapacity);
    // Must come before the loop: when building, this call sets m_OrderCount, which is the loop's
    // bound.
    v.OrderCount(r);
    for (uint32_t i = 0; i < r.m_OrderCount; ++i) {
        UnitOrder& o = r.m_Orders[i];
        // For i = 2 the names become "Order2.Type", "Order2.Mode" and so on.
        const std::string n = "Order" + std::to_string(i) + ".";
        // The type goes first because Params reads o.m_Type to decide how each parameter is
        // written or parsed.
        v.Word((n + "Type").c_str(), o.m_Type);
        v.Word((n + "Mode").c_str(), o.m_Mode);
        v.Word((n + "Commanded").c_str(), o.m_Commanded);
        v.Word((n + "CommandValue").c_str(), o.m_CommandValue);
        v.Word((n + "Held").c_str(), o.m_Held);
        v.Params(n + "Params", o);
    }
    v.Word("OrderBusy", r.m_OrderBusy);
    // 4 attackers
    v.List("Attackers", r.m_Attackers);
    // 5 activity
    v.Words("ActivityFlags", r.m_ActivityFlags, 3);
    v.Floats("HitDirection", r.m_HitDirection, 3);
    // Thirteen words, indexes 0 to 12, under one name each. Words 1 and 9 hold float bits and use
    // FloatWords; the rest are integers.
    int32_t* a = r.m_ActivityWords;
    v.Word("Hit", a[0]);
    v.FloatWords("HitStrength", &a[1], 1);
    v.Word("FadeFlag", a[2]);
    v.Word("MoveFlag", a[3]);
    v.Word("AnimationStarted", a[4]);
    v.Word("AnimationState", a[5]);
    v.Word("Looping", a[6]);
    v.Word("Removing", a[7]);
    v.Word("DeathStarted", a[8]);
    v.FloatWords("Alpha", &a[9], 1);
    v.Word("Invulnerable", a[10]);
    v.Word("AmbientOnly", a[11]);
    v.Word("LoopingSoundId", a[12]);
    // 6 vitality
    v.Word("Health", r.m_Health);
    v.Word("Stamina", r.m_Stamina);
    // 7 work and look
    v.Word("WorkPositionIndex", r.m_WorkWords[0]);
    v.Word("WorkPositionBuilding", r.m_WorkWords[1]);
    v.Floats("DrawnPosition", r.m_DrawnPosition, 3);
    v.Floats("DrawnRotation", r.m_DrawnRotation, 4);
    v.Floats("TurnStartRotation", r.m_TurnStartRotation, 4);
    // 8 riding and links
    v.Word("Riding", r.m_Riding);
    v.Word("CatchLink", r.m_RidingWords[0]);
    v.Word("CatchesWild", r.m_RidingWords[1]);
    v.Word("Tamed", r.m_RidingWords[2]);
    v.Word("WanderTime", r.m_RidingWords[3]);
    v.Word("WanderInterval", r.m_RidingWords[4]);
    v.Word("Following", r.m_Following);
    v.Word("ClanLook", r.m_ClanLook);
    v.Word("Rider", r.m_Rider);
    v.Word("Mount", r.m_Mount);
    v.Word("Claimer", r.m_Claimer);
    v.Word("ClaimedHorse", r.m_ClaimedHorse);
    v.Word("Follower", r.m_Follower);
    v.List("Followers", r.m_Followers);
    v.Floats("RidingVector", r.m_RidingVector, 3);
    v.Word("WentWildTime", r.m_RidingTail);
    // 9 buildings and objects
    v.Word("Version2", r.m_Version2);
    v.Word("StableOrLeftBehindTime", r.m_BuildingWords[0]);
    v.Word("Summoned", r.m_BuildingWords[1]);
    v.Word("PlacementCheck", r.m_BuildingWords[2]);
    v.Word("WorkBuilding", r.m_WorkBuilding);
    v.Word("HomeBuilding", r.m_HomeBuilding);
    v.Word("ReservedHealer", r.m_ReservedHealer);
    v.Word("HeldObject", r.m_HeldObject);
    v.Word("HoldSight", r.m_HoldSight);
    v.Bits("Techniques", r.m_Techniques);
    // The five words of m_BuildingTail are split by kind: 0 and 1 are floats, 2 is an integer, 3
    // and 4 are floats again. The calls follow the array, so JobOption stands between the playback
    // factors.
    v.FloatWords("RiderHeight", &r.m_BuildingTail[0], 1);
    v.FloatWords("PlaybackFactor0", &r.m_BuildingTail[1], 1);
    v.Word("JobOption", r.m_BuildingTail[2]);
    v.FloatWords("PlaybackFactors", &r.m_BuildingTail[3], 2);
    // 10 engagement
    const char* const combat[14] = {"RangedWeapon",    "RangedWord",        "HoldTime",          "PendingOrderTime",
                                    "PendingOrderActive", "AcquisitionWord", "AcquisitionCounter", "CombatState",
                                    "EngagedTarget",   "LastVictim",        "FleeTime",          "CalmDownDelay",
                                    "Burning",         "BurnDamageLeft"};
    // The position in the name table is the index of the word: i = 8 pairs "EngagedTarget" with
    // m_CombatWords[8]. Swapping two names would still build, but would put the values of existing
    // texts into each other's words.
    for (int i = 0; i < 14; ++i) v.Word(combat[i], r.m_CombatWords[i]);
    v.Word("Engaged", r.m_Engaged);
    v.Word("EngagePoint", r.m_EngagePoint);
    v.Floats("IndexedPosition", r.m_IndexedPosition, 3);
    v.Word("Hold", r.m_Hold);
    v.Word("StandGround", r.m_StandGround);
    v.Word("AttackTarget", r.m_AttackTarget);
    v.Word("GuardTarget", r.m_GuardTarget);
    v.Word("GuardKind", r.m_GuardKind);
    v.Word("GuardPointValid", r.m_GuardPointValid);
    v.Floats("GuardPoint", r.m_GuardPoint, 3);
    v.Word("AttackTargetWord", r.m_AttackTargetWord);
    v.Word("AttackTargetKind", r.m_AttackTargetKind);
    v.Floats("AttackTargetPoint", r.m_AttackTargetPoint, 3);
    v.Word("BurnTimeLeft", r.m_CombatTail[0]);
    v.Word("CarriedWater", r.m_CombatTail[1]);
    v.Word("CarriedRice", r.m_CombatTail[2]);
    // 11 death, 12 job
    v.Word("DeathTime", r.m_DeathWords[0]);
    v.Word("CorpseTime", r.m_DeathWords[1]);
    v.Words("TowerExit", &r.m_DeathWords[2], 2);
    v.Word("Job", r.m_Job);
    v.Word("WarParty", r.m_WarParty);
    v.Word("PathingSector", r.m_PathingSector);
    // 13 gear and abilities
    v.Word("GearType", r.m_GearWords[0]);
    v.Word("GearAbility", r.m_GearWords[1]);
    v.Word("GearOn", r.m_GearWords[2]);
    v.Word("GearRequest", r.m_GearWords[3]);
    v.Word("InDamageTrigger", r.m_GearWords[4]);
    v.List("CarriedAbilities", r.m_Carried);
    v.List("TargetingAbilities", r.m_Targeting);
    // 14 path following
    v.Word("HasPath", r.m_HasPath);
    v.Word("HasGroup", r.m_HasGroup);
    // Both flags are visited before either id, so when building they already hold the text's
    // values here and decide whether an id line is expected.
    if (r.m_HasPath) v.Word("PathId", r.m_PathId);
    if (r.m_HasGroup) v.Word("GroupId", r.m_GroupId);
    v.Floats("FormationAngle", &r.m_FormationAngle, 1);
    v.Floats("LookAhead", r.m_LookAhead, 3);
    // m_Follower6 is six floats under five names: 0 and 1 are the offset, then 2, 3, 4 and 5 have
    // a line each.
    v.Floats("FormationOffset", &r.m_Follower6[0], 2);
    v.Floats("DestinationRadius", &r.m_Follower6[2], 1);
    v.Floats("Extent", &r.m_Follower6[3], 1);
    v.Floats("DestinationIndexed", &r.m_Follower6[4], 1);
    v.Floats("AnimationPlayed", &r.m_Follower6[5], 1);
    v.FloatWords("MotionParameters", r.m_MotionParameters, 8);
    v.Floats("MotionPosition", r.m_MotionVectors[0], 3);
    v.Floats("MotionVector1", r.m_MotionVectors[1], 3);
    v.FloatWords("MotionSpeed", &r.m_MotionSpeed, 1);
    v.Floats("Velocity", r.m_MoveVectors[0], 3);
    v.Floats("MotionVector2", r.m_MoveVectors[1], 3);
    v.Floats("AvoidanceCheckPoint", r.m_MoveVectors[2], 3);
    v.Floats("ProbePoint", r.m_MoveVectors[3], 3);
    v.Floats("TurnVector", r.m_MoveVectors[4], 3);
    v.Words("MotionWords", r.m_MoveWords, 2);
    const char* const move[6] = {"WayAheadClear", "DestinationFitted", "FormationAngleSet",
                                 "StepCounter",   "LookAheadInUse",    "GroupSteering"};
    // The first two of the eight words went out as "MotionWords", hence the 2 + i: "StepCounter"
    // at i = 3 is m_MoveWords[5].
    for (int i = 0; i < 6; ++i) v.Word(move[i], r.m_MoveWords[2 + i]);
    v.Floats("DestinationOrientation", r.m_Destination.m_Orientation, 4);
    v.Floats("DestinationVectors", &r.m_Destination.m_Vectors[0][0], 12);
    // 15 the model's animation
    if (r.m_Version == kUnitRecordVersion) {
        // The condition compares with the constant, so raising kUnitRecordVersion would move these
        // three lines to the new version and take them away from the present one.
        v.Word("ModelAnimation", r.m_AnimationState);
        v.Word("ModelVariant", r.m_AnimationVariant);
        v.Floats("ModelPosition", &r.m_AnimationPosition, 1);
    }
}

// Adds the two steps that differ between printing and building. Visit is a template, so these
// methods are found by the visitor's static type and need no virtual base.
struct UnitPrinter : Printer {
    void OrderCount(UnitSavedRecord& r, const std::string& name = "OrderCount") { Word(name.c_str(), r.m_OrderCount); }
    void Params(const std::string& name, UnitOrder& o) {
        std::string values;
        // The text of a parameter depends on the order's type and on its position p, so the same
        // word can print differently in another order. All kUnitOrderParams values share one line.
        for (uint32_t p = 0; p < kUnitOrderParams; ++p) {
            values += ' ';
            values += KdataOrderParamText(o.m_Type, p, o.m_Params[p]);
        }
        Line(name.c_str(), values);
    }
};

// The building side of the same two steps. It works on lines already read, and reports trouble
// through m_Error, which the caller checks at the end.
struct UnitBuilder : Builder {
    void OrderCount(UnitSavedRecord& r, const std::string& name = "OrderCount") {
        int32_t count = 0;
        Word(name.c_str(), count);
        // The count is read as a signed number, so a negative one is caught here along with zero
        // and anything above kMaxStoredOrders. An earlier error skips the check, as count may then
        // be only its initial 0.
        if (m_Error.empty() && (count < 1 || count > int32_t(kMaxStoredOrders))) Bad(name.c_str(), std::to_string(count));
        // After any error the count becomes 0, so Visit's loop never indexes m_Orders with a
        // number that was not accepted.
        r.m_OrderCount = m_Error.empty() ? uint32_t(count) : 0;
    }
    void Params(const std::string& name, UnitOrder& o) {
        const std::vector<std::string>* values = Take(name.c_str(), int(kUnitOrderParams));
        // A null from Take skips the loop. The first value that does not parse ends it, with the
        // parameters before it already stored in the order.
        for (uint32_t p = 0; values && p < kUnitOrderParams; ++p)
            if (!KdataParseOrderParam(o.m_Type, p, (*values)[p], o.m_Params[p])) return Bad(name.c_str(), (*values)[p]);
    }
};

// A visitor's fields under a prefix.
template <class V> struct Prefixed {
    // Held by reference: the inner visitor must outlive this wrapper, and its text or error
    // gathers there, across all the records visited through it.
    V& m_V;
    // Put in front as it stands, so it has to bring its own dot: "Unit3." and "Health" give
    // "Unit3.Health".
    std::string m_Prefix;

    // Returns a temporary string, which lives until the end of the calling expression, long enough
    // for the c_str() passed on below.
    std::string Name(const char* name) const { return m_Prefix + name; }
    template <class T> void Word(const char* name, T& v) { m_V.Word(Name(name).c_str(), v); }
    template <class T> void Words(const char* name, T* v, int n) { m_V.Words(Name(name).c_str(), v, n); }
    void Floats(const char* name, float* v, int n) { m_V.Floats(Name(name).c_str(), v, n); }
    void FloatWords(const char* name, int32_t* v, int n) { m_V.FloatWords(Name(name).c_str(), v, n); }
    void List(const char* name, std::vector<int32_t>& list) { m_V.List(Name(name).c_str(), list); }
    // Visit itself does not call this one. The value comes by copy, so the field cannot be changed
    // through it.
    void Range(const char* name, int32_t v, int32_t lo, int32_t hi) { m_V.Range(Name(name).c_str(), v, lo, hi); }
    void Bits(const char* name, K_BitArray& bits) { m_V.Bits(Name(name).c_str(), bits); }
    // The name is passed explicitly, since the inner visitor's default "OrderCount" would lack the
    // prefix and be the same for every unit.
    void OrderCount(UnitSavedRecord& r) { m_V.OrderCount(r, Name("OrderCount")); }
    void Params(const std::string& name, UnitOrder& o) { m_V.Params(m_Prefix + name, o); }
};

} // namespace kdata_unit
