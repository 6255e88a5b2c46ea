// The object's saved part (336 bytes) and its 132-byte state record.
#include "world/Object.h"

#include "k_standard/K_File.h"
#include "world/RecordRefusal.h"

#include <bit>
#include <cstring>

namespace object_io {

// Little-endian words into a byte buffer, in order.
struct Writer {
    // Next byte to write. Each word moves it on by 4 with no end test, so the caller must supply a
    // buffer large enough for all the words it writes.
    uint8_t* p;
    void U32(uint32_t v) {
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
        p += 4;
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // The float's bits are stored, not a converted number, so a value comes back bit for bit,
    // negative zero included.
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Vec(const K_Vector3& v) { F32(v.x), F32(v.y), F32(v.z); }
    void Quat(const K_Quaternion& q) { F32(q.w), F32(q.x), F32(q.y), F32(q.z); }
};

// The mirror of Writer: it must be called with the same types in the same order, since the bytes
// carry no field names or tags.
struct Reader {
    const uint8_t* p;
    uint32_t U32() {
        // Each byte is widened before its shift, so a top byte of 128 or more does not shift into
        // the sign of an int. Bytes 64 00 00 00 (hex) give 100.
        const uint32_t v =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    K_Vector3 Vec() {
        K_Vector3 v;
        // The commas fix the order x, y, z. Passing three F32() calls as arguments of one call
        // would leave their order to the compiler.
        v.x = F32(), v.y = F32(), v.z = F32();
        return v;
    }
    K_Quaternion Quat() {
        K_Quaternion q;
        q.w = F32(), q.x = F32(), q.y = F32(), q.z = F32();
        return q;
    }
};

constexpr uint32_t kHeadSize = 12; // version, type, owner
constexpr uint32_t kRootSize = 68;
// 336 - 12 - 68 = 256 bytes, which is the 64 words that Save puts in the tail.
constexpr uint32_t kTailSize = kObjectRecordSize - kHeadSize - kRootSize; // 256

} // namespace object_io

// Writes the head at bytes 0 to 11, the WorldObject part at 12 to 79 and the tail at 80 to 335.
// The tail is built in memory first, and the first write that fails ends the chain and gives 0. A
// field added here needs the same place in Load and a new tail size.
int Object::Save(K_File& file) {
    using namespace object_io;
    const int32_t head[3] = {kObjectVersion, m_Type, m_Owner};
    uint8_t tail[kTailSize];
    Writer w{tail};
    w.I32(m_Removed), w.U32(m_CreationRealTime), w.U32(m_CreationGameTime), w.U32(m_Tint.packed);
    w.I32(m_Amount), w.I32(m_SoundEvent), w.I32(m_SoundHandle), w.I32(m_BoulderOff);
    w.Vec(m_DisplayPosition), w.Quat(m_DisplayOrientation), w.Quat(m_DisplayRoll);
    w.Vec(m_DisplayVelocity), w.Vec(m_DisplayRollAxis), w.F32(m_DisplayRollAngle);
    w.U32(m_DisplayTime), w.I32(m_AtRest), w.Quat(m_Roll), w.Vec(m_Velocity), w.Vec(m_RollAxis);
    w.F32(m_RollAngle), w.F32(m_Radius), w.U32(m_BounceCount), w.F32(m_BoulderConstant);
    w.I32(m_InWater), w.U32(m_CrushMarks), w.U32(m_SimulationTime);
    w.I32(m_AlertParameter), w.I32(m_AmbientSoundEvent), w.F32(m_TriggerRadius);
    w.I32(m_AlertSoundEvent), w.I32(m_AmbientLifeId), w.U32(m_LastAmbientSoundTime);
    w.U32(m_AmbientSoundInterval), w.U32(m_LastSpawnTime), w.I32(m_SpawnArmed);
    w.I32(m_SpawnerThrottle), w.I32(m_RiceLook), w.I32(m_Claimed), w.I32(m_Claimer);
    w.U32(m_WaterLevel), w.U32(m_GrowthAccumulator), w.I32(m_Reserved2), w.U32(m_LastGrowthTime);
    w.I32(m_Reserved3[0]), w.I32(m_Reserved3[1]);
    return file.Write(head, 4, 3) && WorldObject::Save(file) && file.Write(tail, 1, kTailSize);
}

// Nothing is stored until the whole part was read.
int Object::Load(K_File& file) {
    using namespace object_io;
    // Kept so that a refusal can name the offset of the bad field: the version lies at start, the
    // type 4 bytes later.
    const int64_t start = file.Tell();
    int32_t version = 0, type = 0, owner = 0;
    if (!ReadRecordField(file, &version, 4, "object version")) return 0;
    if (version != kObjectVersion) {
        ReportRecordRefusal(file, "object version is not 100", start);
        return 0;
    }
    if (!ReadRecordField(file, &type, 4, "object type")) return 0;
    if (type < 0 || type >= kObjectTypeCount) {
        ReportRecordRefusal(file, "object type is not 0 to 61", start + 4);
        return 0;
    }
    if (!ReadRecordField(file, &owner, 4, "object owner")) return 0;
    // The root part goes into a temporary, because a later failure on the tail must leave this
    // object as it was.
    WorldObject root;
    if (!root.Load(file)) return 0;
    uint8_t tail[kTailSize];
    if (!ReadRecordField(file, tail, kTailSize, "object fields")) return 0;

    // From here on nothing can fail. The root's fields are copied one by one, and the tail is then
    // decoded in exactly the order Save wrote it.
    m_ObjectVersion = version;
    m_Type = type;
    m_Owner = owner;
    m_Version = root.m_Version;
    m_Orientation = root.m_Orientation;
    m_Position = root.m_Position;
    m_Motion = root.m_Motion;
    m_HalfExtents = root.m_HalfExtents;
    m_BaseHalfExtents = root.m_BaseHalfExtents;
    Reader r{tail};
    m_Removed = r.I32(), m_CreationRealTime = r.U32(), m_CreationGameTime = r.U32();
    m_Tint = K_Color(r.U32());
    m_Amount = r.I32(), m_SoundEvent = r.I32(), m_SoundHandle = r.I32(), m_BoulderOff = r.I32();
    m_DisplayPosition = r.Vec(), m_DisplayOrientation = r.Quat(), m_DisplayRoll = r.Quat();
    m_DisplayVelocity = r.Vec(), m_DisplayRollAxis = r.Vec(), m_DisplayRollAngle = r.F32();
    m_DisplayTime = r.U32(), m_AtRest = r.I32(), m_Roll = r.Quat(), m_Velocity = r.Vec();
    m_RollAxis = r.Vec(), m_RollAngle = r.F32(), m_Radius = r.F32(), m_BounceCount = r.U32();
    m_BoulderConstant = r.F32(), m_InWater = r.I32(), m_CrushMarks = r.U32();
    m_SimulationTime = r.U32(), m_AlertParameter = r.I32(), m_AmbientSoundEvent = r.I32();
    m_TriggerRadius = r.F32(), m_AlertSoundEvent = r.I32(), m_AmbientLifeId = r.I32();
    m_LastAmbientSoundTime = r.U32(), m_AmbientSoundInterval = r.U32();
    m_LastSpawnTime = r.U32(), m_SpawnArmed = r.I32(), m_SpawnerThrottle = r.I32();
    m_RiceLook = r.I32(), m_Claimed = r.I32(), m_Claimer = r.I32(), m_WaterLevel = r.U32();
    m_GrowthAccumulator = r.U32(), m_Reserved2 = r.I32(), m_LastGrowthTime = r.U32();
    m_Reserved3[0] = r.I32(), m_Reserved3[1] = r.I32();
    return 1;
}

// Fills 33 words, 132 bytes, so pOut must have that much room. The handle is at byte 0, the motion
// at 4, the position at 16, the orientation at 28 and the type at 44. The display and sound fields
// of the saved part are left out.
void Object::BuildStateRecord(uint8_t* pOut) const {
    object_io::Writer w{pOut};
    w.I32(GetHandle()), w.Vec(m_Motion), w.Vec(m_Position), w.Quat(m_Orientation);
    w.I32(m_Type), w.I32(m_Removed), w.I32(m_Owner), w.U32(m_CreationGameTime), w.I32(m_Amount);
    w.I32(m_AtRest), w.F32(m_RollAngle), w.F32(m_Radius), w.U32(m_BounceCount);
    w.F32(m_BoulderConstant), w.I32(m_InWater), w.U32(m_CrushMarks), w.U32(m_SimulationTime);
    w.U32(m_LastSpawnTime), w.I32(m_SpawnArmed), w.I32(m_RiceLook), w.I32(m_Claimed);
    w.I32(m_Claimer), w.U32(m_WaterLevel), w.U32(m_GrowthAccumulator), w.I32(m_Reserved2);
    w.U32(m_LastGrowthTime);
}
