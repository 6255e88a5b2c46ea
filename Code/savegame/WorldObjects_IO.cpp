// The world objects' part of a saved game: version 100, the number of active objects, then per
// object in active-list order its type, its owner, its handle and its own record (no markers).
//
// The load walks the whole part first with a scratch object (version, count against the pool
// and the bytes left, slots in the pool, free and named once, types with a row, finite values),
// touching nothing; then it reads the part again into the pool. Each object goes back into its
// slot under its saved handle, so that the units' orders, the peasants' claims and the scripts
// find it again.
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "world/Object.h"
#include "world/ObjectHandle.h"
#include "world/ObjectManager.h"
#include "world/GameGlobals.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace world_objects_io {

constexpr int32_t kObjectsPartVersion = 100;
constexpr uint32_t kObjectEntryBytes = 12 + kObjectRecordSize;

int IsFiniteObject(const Object& o) {
    const float v[] = {o.m_Orientation.w,   o.m_Orientation.x,    o.m_Orientation.y,
                       o.m_Orientation.z,   o.m_Position.x,       o.m_Position.y,
                       o.m_Position.z,      o.m_Motion.x,         o.m_Motion.y,
                       o.m_Motion.z,        o.m_HalfExtents.x,    o.m_HalfExtents.y,
                       o.m_HalfExtents.z,   o.m_Velocity.x,       o.m_Velocity.y,
                       o.m_Velocity.z,      o.m_Roll.w,           o.m_Roll.x,
                       o.m_Roll.y,          o.m_Roll.z,           o.m_RollAxis.x,
                       o.m_RollAxis.y,      o.m_RollAxis.z,       o.m_RollAngle,
                       o.m_Radius,          o.m_BoulderConstant,  o.m_TriggerRadius,
                       o.m_BaseHalfExtents.x, o.m_BaseHalfExtents.y, o.m_BaseHalfExtents.z};
    return SavedFinite(v, int(sizeof(v) / sizeof(v[0])));
}

// The walk: 1 when the whole part would load, with the count read; nothing changes.
int WalkObjectsPart(K_File& file, int32_t& count) {
    ObjectManager& manager = gObjectManager;
    uint32_t unusedCounter = 0;
    SavedPartReader in(file, unusedCounter, "world objects part truncated");
    uint32_t version = 0;
    int expansion = 0;
    if (!in.Version(version, expansion)) return 0;
    if (version != uint32_t(kObjectsPartVersion))
        return in.Refuse("ObjectManager load failed: bad version number");
    if (!in.Count(count, int32_t(kMaxObjects), kObjectEntryBytes,
                  "world object count above the pool or the bytes left"))
        return 0;
    std::vector<uint8_t> used(kMaxObjects, 0);
    // The load's own walk comes before the level's objects: it looks at none.
    K_List<Object*>::Node* pCursor = nullptr;
    if (!IsSavedGameWalk())
        for (Object* p = manager.FirstObject(pCursor); p; p = manager.NextObject(pCursor))
            used[GetHandleSlot(p->GetHandle())] = 1;
    std::unique_ptr<Object> pScratch(new Object());
    for (int32_t i = 0; i < count; ++i) {
        int32_t head[3];
        if (!in.Words(head, 3)) return 0;
        const int64_t entryAt = in.LastOffset();
        if (!gDatLoader.FindObjectsRecord(head[0])) {
            K_ReportRefusal(file, "saved object type has no Data_Objects row", entryAt);
            return 0;
        }
        const uint32_t handle = uint32_t(head[2]);
        const uint32_t slot = GetHandleSlot(handle);
        if (handle == 0 || handle > 0xFFFF || slot >= kMaxObjects) {
            K_ReportRefusal(file, "saved object handle outside the pool", entryAt + 8);
            return 0;
        }
        if (used[slot]) {
            K_ReportRefusal(file, "saved object slot in use or named twice", entryAt + 8);
            return 0;
        }
        used[slot] = 1;
        const int64_t recordAt = file.Tell();
        if (!pScratch->Load(file)) return 0;
        if (!gDatLoader.FindObjectsRecord(pScratch->m_Type)) {
            K_ReportRefusal(file, "object type has no Data_Objects row", recordAt + 4);
            return 0;
        }
        if (!IsFiniteObject(*pScratch)) {
            K_ReportRefusal(file, "object position, orientation or motion not finite", recordAt);
            return 0;
        }
    }
    if (expansion) gGameSetup.m_bExpansion = 1;
    return 1;
}

} // namespace world_objects_io

using namespace world_objects_io;

int SaveObjectsPart(K_File& file) {
    ObjectManager& manager = gObjectManager;
    const int32_t head[2] = {kObjectsPartVersion, int32_t(manager.GetObjectCount())};
    if (!file.Write(head, 4, 2)) return 0;
    K_List<Object*>::Node* pCursor = nullptr;
    for (Object* p = manager.FirstObject(pCursor); p; p = manager.NextObject(pCursor))
        if (!manager.SaveObject(*p, file)) return 0;
    return 1;
}

int LoadObjectsPart(K_File& file) {
    ObjectManager& manager = gObjectManager;
    const int64_t start = file.Tell();
    int32_t count = 0;
    if (!WalkObjectsPart(file, count)) return 0;
    if (IsSavedGameWalk()) return 1;
    const int64_t end = file.Tell();
    // The shared rice-field model of a game set up from a saved one.
    manager.LoadRiceModels();
    if (!file.Seek(start + 8)) {
        K_ReportRefusal(file, "world objects part cannot be read again", start);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t head[3];
        const int64_t at = file.Tell();
        if (!file.Read(head, 4, 3) || !file.Seek(at) || !manager.LoadObject(file)) {
            // The walk read the same bytes: only a failing file gets here.
            K_ReportRefusal(file, "world object changed between the walk and the load", at);
            return 0;
        }
        Object* pObject = manager.GetObjectBySlot(GetHandleSlot(uint32_t(head[2])));
        pObject->m_Id = (uint32_t(head[2]) << 16) | kObjectKindObject;
    }
    if (file.Tell() != end) {
        K_ReportRefusal(file, "world objects part read to another end than its walk", end);
        return 0;
    }
    return 1;
}
