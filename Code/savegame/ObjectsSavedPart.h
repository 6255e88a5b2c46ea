#pragma once
// The world objects' part of a saved game as a record: version 100 (the word's top bit marks an
// expansion game), the number of objects, then per object its type, its owner, its handle and its
// own record of 336 bytes (Object::Load and Object::Save; no markers).
//
// The reader is the load's walk: it checks the count against the pool and the bytes left, slots
// in the pool, free and named once, types with a row and finite values through a scratch object,
// and keeps each record's bytes as read. The saved game then reads the objects into the pool
// (WorldObjects_IO.cpp); the data tool dumps and builds the part through the same reader and
// writer.
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedPartReader.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectHandle.h"
#include "world/ObjectManager.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace world_objects_io {

constexpr int32_t kObjectsPartVersion = 100;
constexpr uint32_t kObjectEntryBytes = 12 + kObjectRecordSize;
constexpr uint32_t kObjectRecordWords = kObjectRecordSize / 4;

inline int IsFiniteObject(const Object& o) {
    const float v[] = {o.m_Orientation.w,
                       o.m_Orientation.x,
                       o.m_Orientation.y,
                       o.m_Orientation.z,
                       o.m_Position.x,
                       o.m_Position.y,
                       o.m_Position.z,
                       o.m_Motion.x,
                       o.m_Motion.y,
                       o.m_Motion.z,
                       o.m_HalfExtents.x,
                       o.m_HalfExtents.y,
                       o.m_HalfExtents.z,
                       o.m_Velocity.x,
                       o.m_Velocity.y,
                       o.m_Velocity.z,
                       o.m_Roll.w,
                       o.m_Roll.x,
                       o.m_Roll.y,
                       o.m_Roll.z,
                       o.m_RollAxis.x,
                       o.m_RollAxis.y,
                       o.m_RollAxis.z,
                       o.m_RollAngle,
                       o.m_Radius,
                       o.m_BoulderConstant,
                       o.m_TriggerRadius,
                       o.m_BaseHalfExtents.x,
                       o.m_BaseHalfExtents.y,
                       o.m_BaseHalfExtents.z};
    return SavedFinite(v, int(sizeof(v) / sizeof(v[0])));
}

struct ObjectSavedEntry {
    int32_t m_Type = 0, m_Owner = 0, m_Handle = 0;
    uint32_t m_Record[kObjectRecordWords] = {};
};

struct ObjectsSavedPart {
    uint32_t m_Version = kObjectsPartVersion;
    int m_Expansion = 0;
    std::vector<ObjectSavedEntry> m_Entries;

    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version | (m_Expansion ? kSavedExpansionBit : 0u)) ||
            !out.Word(int32_t(m_Entries.size())))
            return 0;
        for (const ObjectSavedEntry& e : m_Entries)
            if (!out.Word(e.m_Type) || !out.Word(e.m_Owner) || !out.Word(e.m_Handle) ||
                !out.Words(e.m_Record, kObjectRecordWords))
                return 0;
        return 1;
    }

    // used marks the slots already taken (the level's objects), null for none.
    int Read(K_File& file, uint32_t& counter, const std::vector<uint8_t>* pUsed = nullptr) {
        SavedPartReader in(file, counter, "world objects part truncated");
        int32_t count = 0;
        if (!in.Version(m_Version, m_Expansion)) return 0;
        if (m_Version != uint32_t(kObjectsPartVersion))
            return in.Refuse("ObjectManager load failed: bad version number");
        if (!in.Count(count, int32_t(kMaxObjects), kObjectEntryBytes,
                      "world object count above the pool or the bytes left"))
            return 0;
        std::vector<uint8_t> used = pUsed ? *pUsed : std::vector<uint8_t>(kMaxObjects, 0);
        std::unique_ptr<Object> pScratch(new Object());
        m_Entries.assign(size_t(count), ObjectSavedEntry());
        for (ObjectSavedEntry& e : m_Entries) {
            int32_t head[3];
            if (!in.Words(head, 3)) return 0;
            const int64_t entryAt = in.LastOffset();
            e.m_Type = head[0];
            e.m_Owner = head[1];
            e.m_Handle = head[2];
            if (!gDatLoader.FindObjectsRecord(e.m_Type)) {
                K_ReportRefusal(file, "saved object type has no Data_Objects row", entryAt);
                return 0;
            }
            const uint32_t handle = uint32_t(e.m_Handle);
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
                K_ReportRefusal(file, "object position, orientation or motion not finite",
                                recordAt);
                return 0;
            }
            // The record's bytes as they are, for a writer that gives them back.
            if (!file.Seek(recordAt) || !in.Words(e.m_Record, kObjectRecordWords)) return 0;
        }
        return 1;
    }
};

} // namespace world_objects_io
