/*
 * Carries one unit between a saved game and a plain record through a single template walk. The
 * read and write functions at the end each build a small IO object, take the reference word, then
 * hand the object to WalkUnitRecord, which visits the fields in file order and stops at the first
 * call that returns 0. Writer and reader offer the same calls, so a field added to the walk
 * reaches both; lists, technique bits and the order queue have code on each side that must be kept
 * in step. The marker counter belongs to the caller and runs on through the record.
 */
#pragma once
// One unit's record in the units' part of a saved game, as the file holds it, and the one layout
// function that walks it for the writer and the reader alike, so what is written is what is
// read. A unit record is its version (100 to 102) and fifteen sub-records between markers; in
// the part, each is preceded by the unit's reference word. The saved game captures a unit into
// a record and applies one back (Units_IO.cpp); the data tool dumps and builds the record through
// the same reader and writer.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "units/OrderHandler.h"
#include "units/Unit.h"
#include "units/UnitOrderRecord.h"
#include "world/Path.h" // the saved game's markers

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace units_io {

constexpr int32_t kTargetRecordVersion = 100;
constexpr int32_t kObjectBaseVersion = 100;
// A list of units is refused above this length, since the pool has no more units to name.
constexpr uint32_t kMaxListEntries = kUnitPoolSize;

// Copies the bit pattern, not the value: 1.0f becomes 0x3F800000, not 1. BitsFloat is the exact
// inverse, so a float kept in an integer word comes back unchanged.
inline int32_t FloatBits(float f) {
    int32_t i;
    std::memcpy(&i, &f, 4);
    return i;
}

inline float BitsFloat(int32_t i) {
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

inline void PutVector(float* out, const K_Vector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

inline K_Vector3 GetVector(const float* v) {
    return K_Vector3(v[0], v[1], v[2]);
}

// The scalar part goes first, which is why the identity rotation is written 1, 0, 0, 0 in the
// records below. GetQuaternion must keep the same order.
inline void PutQuaternion(float* out, const K_Quaternion& q) {
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

inline K_Quaternion GetQuaternion(const float* q) {
    K_Quaternion r;
    r.w = q[0];
    r.x = q[1];
    r.y = q[2];
    r.z = q[3];
    return r;
}

// The object base record: orientation, position and three more vectors.
struct ObjectBaseWords {
    float m_Orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // The rows are position, motion, half extents and base half extents; From and To must agree on
    // these indexes, because the walk stores the rows in this order.
    float m_Vectors[4][3] = {};

    void From(const WorldObject& o) {
        PutQuaternion(m_Orientation, o.m_Orientation);
        PutVector(m_Vectors[0], o.m_Position);
        PutVector(m_Vectors[1], o.m_Motion);
        PutVector(m_Vectors[2], o.m_HalfExtents);
        PutVector(m_Vectors[3], o.m_BaseHalfExtents);
    }
    void To(WorldObject& o) const {
        o.m_Orientation = GetQuaternion(m_Orientation);
        o.m_Position = GetVector(m_Vectors[0]);
        o.m_Motion = GetVector(m_Vectors[1]);
        o.m_HalfExtents = GetVector(m_Vectors[2]);
        o.m_BaseHalfExtents = GetVector(m_Vectors[3]);
    }
};

// A timed displacement: both channels' vectors, then their durations, delays and last takes.
struct DisplacementWords {
    float m_Vectors[2][3] = {};
    // Grouped by kind, not by channel: channel 0 uses words 0, 2 and 4, channel 1 uses words 1, 3
    // and 5.
    int32_t m_Words[6] = {};

    // The unsigned times are kept as signed words; the cast back in To restores the same 32 bits.
    void From(const TimedDisplacement& d) {
        for (int c = 0; c < 2; ++c) {
            const TimedDisplacementChannel& ch = d.m_Channels[c];
            PutVector(m_Vectors[c], ch.m_Remaining);
            m_Words[c] = int32_t(ch.m_Duration);
            m_Words[2 + c] = int32_t(ch.m_Delay);
            m_Words[4 + c] = int32_t(ch.m_LastTake);
        }
    }
    void To(TimedDisplacement& d) const {
        for (int c = 0; c < 2; ++c) {
            TimedDisplacementChannel& ch = d.m_Channels[c];
            ch.m_Remaining = GetVector(m_Vectors[c]);
            ch.m_Duration = uint32_t(m_Words[c]);
            ch.m_Delay = uint32_t(m_Words[2 + c]);
            ch.m_LastTake = uint32_t(m_Words[4 + c]);
        }
    }
};

// One unit's record as the file holds it, in file order. Words that hold a float of the unit are
// its bits; handles of buildings, objects and units are the reference words of the file.
struct UnitSavedRecord {
    // Stored ahead of the version word, so the read and write functions handle it and the walk
    // does not.
    int32_t m_Reference = 0; // the unit's own, before the record
    int32_t m_Version = kUnitRecordVersion;
    // 1 placement
    int32_t m_Type = -1, m_Player = -1;
    float m_Position[3] = {}, m_Orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // 2 motion
    DisplacementWords m_Displacement, m_Knockback;
    float m_TiltAxis[3] = {};
    // The angle is held as bits so that all three words can go through one Ints call.
    int32_t m_TiltWords[3] = {}; // angle bits, duration, start time
    int32_t m_TargetVersion = kTargetRecordVersion, m_TargetKind = 0, m_TargetBone = 0;
    float m_TargetPoint[3] = {};
    int32_t m_TargetUnit = 0;
    // The building word is stored from version 101 on; when a version 100 record is read into a
    // fresh record it stays 0.
    int32_t m_ControlGroup = -1, m_ControlGroup2 = -1, m_BuildingWord = 0;
    ObjectBaseWords m_Base;
    // 3 orders
    int32_t m_OrderCapacity = int32_t(kOrderHandlerCapacity);
    uint32_t m_OrderCount = 0;
    // The array has room for kMaxStoredOrders, while the reader also holds the count to the
    // record's own capacity.
    UnitOrder m_Orders[kMaxStoredOrders] = {};
    int32_t m_OrderBusy = 0;
    // 4 attackers
    std::vector<int32_t> m_Attackers;
    // 5 activity
    int32_t m_ActivityFlags[3] = {};
    float m_HitDirection[3] = {};
    int32_t m_ActivityWords[13] = {};
    // 6 vitality
    int32_t m_Health = 0, m_Stamina = 0;
    // 7 work and look
    int32_t m_WorkWords[2] = {};
    float m_DrawnPosition[3] = {}, m_DrawnRotation[4] = {}, m_TurnStartRotation[4] = {};
    // 8 riding and links
    int32_t m_Riding = 0, m_RidingWords[5] = {}, m_Following = 0, m_ClanLook = 4;
    int32_t m_Rider = 0, m_Mount = 0, m_Claimer = 0, m_ClaimedHorse = 0, m_Follower = 0;
    std::vector<int32_t> m_Followers;
    float m_RidingVector[3] = {};
    int32_t m_RidingTail = 0;
    // 9 buildings and objects
    int32_t m_Version2 = kUnitRecordVersion, m_BuildingWords[3] = {};
    int32_t m_WorkBuilding = 0, m_HomeBuilding = 0, m_ReservedHealer = 0xFFFF, m_HeldObject = 0;
    int32_t m_HoldSight = 0;
    K_BitArray m_Techniques;
    int32_t m_BuildingTail[5] = {};
    // 10 engagement
    int32_t m_CombatWords[14] = {};
    int32_t m_Engaged = 0, m_EngagePoint = 0;
    float m_IndexedPosition[3] = {};
    int32_t m_Hold = 0, m_StandGround = 0, m_AttackTarget = -1, m_GuardTarget = -1;
    int32_t m_GuardKind = -1, m_GuardPointValid = 0;
    float m_GuardPoint[3] = {};
    int32_t m_AttackTargetWord = 0, m_AttackTargetKind = -1;
    float m_AttackTargetPoint[3] = {};
    int32_t m_CombatTail[3] = {};
    // 11
    int32_t m_DeathWords[4] = {};
    // 12
    int32_t m_Job = 0, m_WarParty = -1, m_PathingSector = 0xFFFF;
    // 13 gear and abilities
    int32_t m_GearWords[5] = {};
    std::vector<int32_t> m_Carried, m_Targeting;
    // 14 path following
    int32_t m_HasPath = 0, m_HasGroup = 0, m_PathId = -1, m_GroupId = -1;
    float m_FormationAngle = 0.0f, m_LookAhead[3] = {}, m_Follower6[6] = {};
    int32_t m_MotionParameters[8] = {};
    float m_MotionVectors[2][3] = {};
    int32_t m_MotionSpeed = 0;
    float m_MoveVectors[5][3] = {};
    int32_t m_MoveWords[8] = {};
    ObjectBaseWords m_Destination;
    // 15 animation
    int32_t m_AnimationState = -1, m_AnimationVariant = 0;
    float m_AnimationPosition = 0.0f;
};

// The record's layout, walked by the writer and by the reader alike.
template <class IO> int WalkUnitRecord(IO& io, UnitSavedRecord& r) {
    auto base = [&](ObjectBaseWords& b) {
        // The writer stores this constant, while the reader overwrites it with the file's word, so
        // the check below can fail only when reading.
        int32_t version = kObjectBaseVersion;
        if (!io.Int(version) || !io.Quaternion(b.m_Orientation)) return 0;
        if (version != kObjectBaseVersion)
            return io.Refuse("object base record version is not 100");
        for (float* v : b.m_Vectors)
            if (!io.Vector(v)) return 0;
        return 1;
    };
    // Takes 48 bytes: two vectors of 12 bytes, then six words of 4.
    auto displacement = [&](DisplacementWords& d) {
        return io.Vector(d.m_Vectors[0]) && io.Vector(d.m_Vectors[1]) && io.Ints(d.m_Words, 6);
    };
    // One marker closes the section before and one opens the next. The counter runs through them,
    // so dropping or adding one here would put every later marker out of step with existing files.
    auto between = [&]() { return io.Marker() && io.Marker(); };

    // Must come before everything else, because the building word and the animation section depend
    // on it. When writing, the value already in the record chooses the layout.
    if (!io.Int(r.m_Version)) return 0;
    if (r.m_Version < 100 || r.m_Version > kUnitRecordVersion)
        return io.Refuse("unit record version outside 100..102");
    // 1
    if (!io.Marker() || !io.Marker() || !io.Int(r.m_Type) || !io.Int(r.m_Player) ||
        !io.Vector(r.m_Position) || !io.Quaternion(r.m_Orientation))
        return 0;
    // 2
    if (!between() || !displacement(r.m_Displacement) || !displacement(r.m_Knockback) ||
        !io.Vector(r.m_TiltAxis) || !io.Ints(r.m_TiltWords, 3) || !io.Int(r.m_TargetVersion))
        return 0;
    // Checked before the target's fields are visited, so a target record with another layout is
    // not taken for this one.
    if (r.m_TargetVersion != kTargetRecordVersion)
        return io.Refuse("unit target record version is not 100");
    if (!io.Int(r.m_TargetKind) || !io.Int(r.m_TargetBone) || !io.Vector(r.m_TargetPoint) ||
        !io.Int(r.m_TargetUnit) || !io.Int(r.m_ControlGroup) || !io.Int(r.m_ControlGroup2))
        return 0;
    // Version 100 goes straight from the second control group to the object base.
    if (r.m_Version >= 101 && !io.Int(r.m_BuildingWord)) return 0;
    if (!base(r.m_Base)) return 0;
    // 3
    if (!between() || !io.Orders(r)) return 0;
    // 4
    if (!between() || !io.List(r.m_Attackers)) return 0;
    // 5
    if (!between() || !io.Ints(r.m_ActivityFlags, 3) || !io.Vector(r.m_HitDirection) ||
        !io.Ints(r.m_ActivityWords, 13))
        return 0;
    // 6
    if (!between() || !io.Int(r.m_Health) || !io.Int(r.m_Stamina)) return 0;
    // 7
    if (!between() || !io.Ints(r.m_WorkWords, 2) || !io.Vector(r.m_DrawnPosition) ||
        !io.Quaternion(r.m_DrawnRotation) || !io.Quaternion(r.m_TurnStartRotation))
        return 0;
    // 8
    if (!between() || !io.Int(r.m_Riding) || !io.Ints(r.m_RidingWords, 5) ||
        !io.Int(r.m_Following) || !io.Int(r.m_ClanLook) || !io.Int(r.m_Rider) ||
        !io.Int(r.m_Mount) || !io.Int(r.m_Claimer) || !io.Int(r.m_ClaimedHorse) ||
        !io.Int(r.m_Follower) || !io.List(r.m_Followers) || !io.Vector(r.m_RidingVector) ||
        !io.Int(r.m_RidingTail))
        return 0;
    // 9
    if (!between() || !io.Int(r.m_Version2) || !io.Ints(r.m_BuildingWords, 3) ||
        !io.Int(r.m_WorkBuilding) || !io.Int(r.m_HomeBuilding) || !io.Int(r.m_ReservedHealer) ||
        !io.Int(r.m_HeldObject) || !io.Int(r.m_HoldSight) || !io.Bits(r.m_Techniques) ||
        !io.Ints(r.m_BuildingTail, 5))
        return 0;
    // 10
    if (!between() || !io.Ints(r.m_CombatWords, 14) || !io.Int(r.m_Engaged) ||
        !io.Int(r.m_EngagePoint) || !io.Vector(r.m_IndexedPosition) || !io.Int(r.m_Hold) ||
        !io.Int(r.m_StandGround) || !io.Int(r.m_AttackTarget) || !io.Int(r.m_GuardTarget) ||
        !io.Int(r.m_GuardKind) || !io.Int(r.m_GuardPointValid) || !io.Vector(r.m_GuardPoint) ||
        !io.Int(r.m_AttackTargetWord) || !io.Int(r.m_AttackTargetKind) ||
        !io.Vector(r.m_AttackTargetPoint) || !io.Ints(r.m_CombatTail, 3))
        return 0;
    // 11, 12
    if (!between() || !io.Ints(r.m_DeathWords, 4)) return 0;
    if (!between() || !io.Int(r.m_Job) || !io.Int(r.m_WarParty) || !io.Int(r.m_PathingSector))
        return 0;
    // 13
    if (!between() || !io.Ints(r.m_GearWords, 5) || !io.Marker() || !io.List(r.m_Carried) ||
        !io.Marker() || !io.List(r.m_Targeting))
        return 0;
    // 14
    if (!between() || !io.Int(r.m_HasPath) || !io.Int(r.m_HasGroup)) return 0;
    // The flags just visited decide whether these words exist. When writing, a flag and its id
    // must therefore be set together: flags 1 and 0 give one id word, flags 0 and 0 give none.
    if (r.m_HasPath && !io.Int(r.m_PathId)) return 0;
    if (r.m_HasGroup && !io.Int(r.m_GroupId)) return 0;
    if (!io.Float(r.m_FormationAngle) || !io.Vector(r.m_LookAhead)) return 0;
    for (float& f : r.m_Follower6)
        if (!io.Float(f)) return 0;
    if (!io.Ints(r.m_MotionParameters, 8) || !io.Vector(r.m_MotionVectors[0]) ||
        !io.Vector(r.m_MotionVectors[1]) || !io.Int(r.m_MotionSpeed))
        return 0;
    for (float* v : r.m_MoveVectors)
        if (!io.Vector(v)) return 0;
    if (!io.Ints(r.m_MoveWords, 8) || !base(r.m_Destination)) return 0;
    // 15
    if (r.m_Version == kUnitRecordVersion &&
        (!between() || !io.Int(r.m_AnimationState) || !io.Int(r.m_AnimationVariant) ||
         !io.Float(r.m_AnimationPosition)))
        return 0;
    // Closes the last section present: the animation in the newest version, path following in the
    // older ones.
    return io.Marker();
}

// The writing side of the walk. Its parameters are not const because the same walk must also fit
// the reader, but the writer changes none of the record's values.
class RecordWriter {
public:
    RecordWriter(K_File& file, uint32_t& counter) : m_File(file), m_Counter(counter) {}
    int Marker() { return WriteSavedGameMarker(m_File, m_Counter); }
    int Int(int32_t& v) { return m_File.Write(&v, 4, 1); }
    int Ints(int32_t* v, uint32_t n) { return m_File.Write(v, 4, n); }
    int Float(float& v) { return m_File.Write(&v, 4, 1); }
    int Vector(float* v) { return m_File.Write(v, 4, 3); }
    int Quaternion(float* v) { return m_File.Write(v, 4, 4); }
    // Reports nothing: a record whose version the walk does not accept just makes the write return
    // 0. By then the words before the check are already in the file.
    int Refuse(const char*) { return 0; }
    int List(std::vector<int32_t>& list) {
        // The count goes first, then the entries: three entries take 16 bytes, an empty list only
        // the 4 of its count.
        const int32_t n = int32_t(list.size());
        return m_File.Write(&n, 4, 1) && (!n || m_File.Write(list.data(), 4, uint32_t(n)));
    }
    int Bits(K_BitArray& bits) { return bits.Write(m_File); }
    int Orders(UnitSavedRecord& r) {
        // This layout is not shared with the reader, so the version, the four markers, the
        // capacity and the markers after it must match RecordReader::Orders step by step.
        const int32_t version = 100;
        if (!m_File.Write(&version, 4, 1) || !Marker() || !Marker() || !Marker() || !Marker() ||
            !Int(r.m_OrderCapacity) || !Marker() || !Marker())
            return 0;
        if (!WriteStoredOrderQueue(m_File, r.m_Orders, r.m_OrderCount)) return 0;
        return Marker() && Marker() && Int(r.m_OrderBusy) && Marker();
    }

private:
    K_File& m_File;
    uint32_t& m_Counter;
};

// The reading side of the walk. Each step notes its offset before it touches the file, so a
// refusal can name the place where the failing value starts.
class RecordReader {
public:
    RecordReader(K_File& file, uint32_t& counter) : m_File(file), m_Counter(counter) {}
    int Refuse(const char* check) {
        K_ReportRefusal(m_File, check, m_At);
        return 0;
    }
    int Marker() {
        // Noted before the check, since the check itself moves the file position.
        m_At = m_File.Tell();
        return CheckSavedGameMarker(m_File, m_Counter) ? 1 : Refuse("unit record marker is wrong");
    }
    int Int(int32_t& v) { return Ints(&v, 1); }
    int Ints(int32_t* v, uint32_t n) {
        m_At = m_File.Tell();
        return m_File.Read(v, 4, n) ? 1 : Refuse("units part truncated");
    }
    // Vectors and quaternions come through here too, so no NaN or infinity in a float field gets
    // past the read. The offset reported is that of the group's first float, not of the one that
    // failed.
    int Floats(float* v, uint32_t n) {
        m_At = m_File.Tell();
        if (!m_File.Read(v, 4, n)) return Refuse("units part truncated");
        for (uint32_t i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return Refuse("unit value not finite");
        return 1;
    }
    int Float(float& v) { return Floats(&v, 1); }
    int Vector(float* v) { return Floats(v, 3); }
    int Quaternion(float* v) { return Floats(v, 4); }
    // A count is checked against the pool and the bytes left before anything is kept.
    int List(std::vector<int32_t>& list) {
        int32_t n = 0;
        if (!Int(n)) return 0;
        // The count's sign is tested before the cast to unsigned, and the byte total is worked out
        // in 64 bits. A count of 3 needs 12 bytes left in the file.
        if (n < 0 || uint32_t(n) > kMaxListEntries || int64_t(n) * 4 > Left())
            return Refuse("unit list count above the unit pool or the bytes left");
        list.resize(size_t(n));
        // An empty list ends here with success, without asking the file for zero words.
        return !n || Ints(list.data(), uint32_t(n));
    }
    int Bits(K_BitArray& bits) {
        m_At = m_File.Tell();
        K_RefusalReason why;
        if (!bits.Read(m_File, &why)) return Refuse("unit technique set unreadable");
        // The stored set carries its own size, so a readable one can still have the wrong number
        // of bits for a unit.
        if (bits.GetBitCount() != kTechniqueBits)
            return Refuse("unit technique set is not 82 bits");
        return 1;
    }
    int Orders(UnitSavedRecord& r) {
        int32_t version = 0;
        if (!Int(version)) return 0;
        if (version != 100) return Refuse("order handler record version is not 100");
        if (!Marker() || !Marker() || !Marker() || !Marker() || !Int(r.m_OrderCapacity) ||
            !Marker() || !Marker())
            return 0;
        // Checked before the queue is read, because the capacity is the limit for the order count
        // below.
        if (r.m_OrderCapacity < 1 || r.m_OrderCapacity > int32_t(kOrderHandlerCapacity))
            return Refuse("order handler capacity outside 1..10");
        // The queue is read outside Ints, so the offset is set by hand; a count above the capacity
        // is then reported at the queue's start. With capacity 10, ten orders pass and eleven are
        // refused.
        m_At = m_File.Tell();
        if (!ReadStoredOrderQueue(m_File, r.m_Orders, r.m_OrderCount)) return 0;
        if (r.m_OrderCount > uint32_t(r.m_OrderCapacity))
            return Refuse("order handler holds more orders than its capacity");
        return Marker() && Marker() && Int(r.m_OrderBusy) && Marker();
    }
    int64_t Left() const { return m_File.GetSize() - m_File.Tell(); }

private:
    K_File& m_File;
    uint32_t& m_Counter;
    // Where the latest read began; Refuse reports this, not the current position.
    int64_t m_At = 0;
};

// A unit as the part stores it, its reference word and its record; 1 done, 0 when a write
// failed or (reading) with one refusal line.
inline int WriteUnitSavedRecord(K_File& file, uint32_t& counter, UnitSavedRecord& r) {
    // The record is taken by plain reference only because the walk requires it. A failed write
    // leaves part of the unit in the file, so the caller must give up the whole save.
    RecordWriter io(file, counter);
    return file.Write(&r.m_Reference, 4, 1) && WalkUnitRecord(io, r);
}
inline int ReadUnitSavedRecord(K_File& file, uint32_t& counter, UnitSavedRecord& r) {
    // Values go straight into the record, so after a 0 it is half filled and must not be applied
    // to a unit. Pass a fresh record: fields that the version or the path flags leave out are not
    // reset here.
    RecordReader io(file, counter);
    return io.Int(r.m_Reference) && WalkUnitRecord(io, r);
}

} // namespace units_io
