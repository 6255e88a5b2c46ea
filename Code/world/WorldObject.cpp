/*
 * Keeps the state that world objects share and maps a kind plus pool index to one flat global
 * number and back. InitId prepares a pool slot, then AcquireHandle alternates with Release or
 * MarkFree; they rewrite the same id word, so kind and generation survive reuse. Load and Save
 * carry the same field sequence and touch neither the id nor the index links, so restoring a
 * record does not make an object live or put it in an index.
 */
#include "world/WorldObject.h"

#include "k_standard/K_File.h"
#include "world/RecordRefusal.h"
#include "world/WorldIndexes.h"

namespace {

// The id ranges, each starting one after the previous one's last id. Kinds without a pool here
// (static objects and everything from 7 up) have no range.
constexpr uint32_t kIdRangeKindCount = 7;
// Indexed by kind. Changing a size shifts the base of the kinds after it, and with it the meaning
// of ids already stored in saved games.
constexpr uint32_t kIdRangePoolSizes[kIdRangeKindCount] = {2000, 500, 4000, 0, 400, 1000, 300};

struct IdRanges {
    uint32_t m_Base[kIdRangeKindCount];
    uint32_t m_Highest;
};

// A running sum gives the bases 0, 2000, 2500, 6500, 6500, 6900 and 7900; the final 8200 makes
// 8199 the highest id. Kind 3 adds nothing and so shares its base with kind 4, which is why
// callers ask HasIdRange first.
constexpr IdRanges MakeIdRanges() {
    IdRanges ranges{};
    uint32_t next = 0;
    for (uint32_t kind = 0; kind < kIdRangeKindCount; ++kind) {
        ranges.m_Base[kind] = next;
        next += kIdRangePoolSizes[kind];
    }
    ranges.m_Highest = next - 1;
    return ranges;
}

// Fixed at compile time, so the ids are right even for code that runs before the frame has
// built its global objects.
constexpr IdRanges kIdRanges = MakeIdRanges();

int HasIdRange(uint32_t kind) {
    return kind < kIdRangeKindCount && kIdRangePoolSizes[kind] != 0;
}

int ReadRootVector(K_File& file, K_Vector3& v, const char* what) {
    return ReadRecordField(file, &v.x, 4, what) && ReadRecordField(file, &v.y, 4, what) &&
           ReadRecordField(file, &v.z, 4, what);
}

int WriteRootVector(K_File& file, const K_Vector3& v) {
    return file.Write(&v.x, 4, 1) && file.Write(&v.y, 4, 1) && file.Write(&v.z, 4, 1);
}

} // namespace

// The index must be below the kind's pool size; it is not checked, and a larger one would name an
// object of a later range.
uint32_t GetGlobalObjectId(uint32_t kind, uint32_t index) {
    if (!HasIdRange(kind)) return kNoGlobalObjectId;
    return kIdRanges.m_Base[kind] + index;
}

int GetObjectOfGlobalId(uint32_t globalId, uint32_t* pKind, uint32_t* pIndex) {
    for (uint32_t kind = 0; kind < kIdRangeKindCount; ++kind) {
        if (!HasIdRange(kind)) continue;
        const uint32_t base = kIdRanges.m_Base[kind];
        // Id 7000 lies 500 past kind 4's base, beyond its 400 slots, and 100 past kind 5's, so it
        // comes back as kind 5, index 100.
        if (globalId >= base && globalId - base < kIdRangePoolSizes[kind]) {
            *pKind = kind;
            *pIndex = globalId - base;
            return 1;
        }
    }
    return 0;
}

uint32_t GetHighestGlobalObjectId() {
    return kIdRanges.m_Highest;
}

// ---------------------------------------------------------------------------------------------

WorldObject::WorldObject() {
    ResetFields();
}

WorldObject::~WorldObject() {
    ResetFields();
}

// All ones in the id include the free flag, so an object that InitId has not yet seen reads as
// free.
void WorldObject::ResetFields() {
    m_Id = 0xFFFFFFFFu;
    m_Version = kWorldObjectVersion;
    m_GridTreeCell = kNoGridTreeCell;
    m_pGridTreeNext = nullptr;
    m_SweepSlot = kNoSweepSlot;
    m_Orientation.SetIdentity();
    m_Position = K_Vector3();
    m_Motion = K_Vector3();
    m_HalfExtents = K_Vector3();
    m_BaseHalfExtents = K_Vector3();
}

int WorldObject::IsDead() {
    return 0;
}

int WorldObject::IsHiddenFrom(int) {
    return 1;
}

void WorldObject::GetPosition(K_Vector3& out) {
    out = m_Position;
}

int WorldObject::IsAlliedWith(int) {
    return 0;
}

// Nothing is stored in the object until the whole part has been read, so a short or foreign
// record leaves it as it was.
int WorldObject::Load(K_File& file) {
    const int64_t start = file.Tell();
    int32_t version = 0;
    if (!ReadRecordField(file, &version, 4, "world object version")) return 0;
    if (version != kWorldObjectVersion) {
        ReportRecordRefusal(file, "world object version is not 100", start);
        return 0;
    }
    K_Quaternion orientation;
    K_Vector3 position, motion, halfExtents, baseHalfExtents;
    if (!ReadRecordField(file, &orientation.w, 4, "world object orientation") ||
        !ReadRecordField(file, &orientation.x, 4, "world object orientation") ||
        !ReadRecordField(file, &orientation.y, 4, "world object orientation") ||
        !ReadRecordField(file, &orientation.z, 4, "world object orientation") ||
        !ReadRootVector(file, position, "world object position") ||
        !ReadRootVector(file, motion, "world object motion") ||
        !ReadRootVector(file, halfExtents, "world object half extents") ||
        !ReadRootVector(file, baseHalfExtents, "world object base half extents"))
        return 0;
    m_Version = version;
    m_Orientation = orientation;
    m_Position = position;
    m_Motion = motion;
    m_HalfExtents = halfExtents;
    m_BaseHalfExtents = baseHalfExtents;
    return 1;
}

// The order must match Load: version, orientation as w, x, y, z, then four vectors, 68 bytes in
// all. A failed write leaves the earlier fields in the file.
int WorldObject::Save(K_File& file) {
    m_Version = kWorldObjectVersion;
    return file.Write(&m_Version, 4, 1) && file.Write(&m_Orientation.w, 4, 1) &&
           file.Write(&m_Orientation.x, 4, 1) && file.Write(&m_Orientation.y, 4, 1) &&
           file.Write(&m_Orientation.z, 4, 1) && WriteRootVector(file, m_Position) &&
           WriteRootVector(file, m_Motion) && WriteRootVector(file, m_HalfExtents) &&
           WriteRootVector(file, m_BaseHalfExtents);
}

void WorldObject::InitId(uint32_t slot, uint32_t kind) {
    m_Id = (slot << 16) | kind | kObjectIdFreeFlag;
}

// Slot 0 would come round to the handle 0 every fourth reuse; it goes on to 0x4000 instead, so
// 0 never names a live object.
ObjectHandle WorldObject::AcquireHandle() {
    ObjectHandle handle = GetHandle();
    do {
        handle = NextHandleGeneration(handle);
    } while (handle == 0);
    // The kind mask drops the free flag, so this one store makes the object live.
    m_Id = (uint32_t(handle) << 16) | (m_Id & kObjectIdKindMask);
    return handle;
}

void WorldObject::Release() {
    MarkFree();
    m_Orientation.SetIdentity();
    m_Position = K_Vector3();
    m_Motion = K_Vector3();
    m_HalfExtents = K_Vector3();
    m_BaseHalfExtents = K_Vector3();
}

// The links are forgotten here, not undone in the indexes. An object still chained in a grid cell
// would cut off those behind it, so it must be taken out first.
void WorldObject::MarkFree() {
    m_Id |= kObjectIdFreeFlag;
    m_GridTreeCell = kNoGridTreeCell;
    m_pGridTreeNext = nullptr;
    m_SweepSlot = kNoSweepSlot;
}

uint32_t WorldObject::GetGlobalId() const {
    // The mask keeps the free flag, so a free object's kind comes out as 0x8000 or more, which has
    // no range.
    return GetGlobalObjectId(m_Id & 0xFFFF, GetHandleSlot(GetHandle()));
}

int WorldObject::IsOnScreen() {
    GridTreeView* pView = gObjectGridTree.GetView();
    return pView ? pView->IsOnScreen(this) : 0;
}
