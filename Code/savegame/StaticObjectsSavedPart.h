#pragma once
// The static objects' part of a saved game as a record: version 100, the manager word, the
// tree-fade flag, the count, then per object its type, its handle and its own record
// (StaticObject::Save): version (101; 100 without the water region), type, the object base
// record, hit points, burn level, the first type value, the water region (101), scale, a flag
// byte, two more type values, two alphas and six words.
//
// The reader is the load's walk, which comes before the level: it bounds the slots by the most a
// level holds (named once) and reads each record by its version's layout, keeping every value as
// read. The saved game writes the part from the level's objects and reads it over them
// (StaticObjects_IO.cpp); the data tool dumps and builds it through this reader and writer.
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedPartReader.h"
#include "world/ObjectHandle.h"
#include "world/StaticObject.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace static_objects_io {

constexpr int32_t kStaticPartVersion = 100;
constexpr uint32_t kOldStaticRecordSize = 141; // the smaller of the record's two layouts

struct StaticObjectSavedRecord {
    int32_t m_EntryType = 0, m_Handle = 0; // the entry's words before the record
    int32_t m_Version = kStaticObjectVersion, m_Type = -1;
    float m_Base[16] = {
        1.0f}; // orientation (w, x, y, z), position, motion, half extents, base half extents
    int32_t m_HitPoints = 0, m_BurnLevel = 0, m_TypeValue0 = 0, m_WaterRegion = -1;
    float m_Scale[3] = {};
    uint8_t m_Flag = 0;
    int32_t m_TypeValues[2] = {};
    float m_Alphas[2] = {};
    uint32_t m_Words[6] = {}; // see-through flag, fading back, see-through time, remains fade
                              // start, last fire spread, fire spread interval

    // The bytes after the object base: version 101's layout, or 100's without the water region.
    uint32_t RestBytes() const {
        return (m_Version == kStaticObjectVersion ? 4u : 3u) * 4 + 12 + 1 + 8 + 8 + 24;
    }

    int Write(K_File& file) const {
        WorldObject root;
        root.m_Orientation.w = m_Base[0];
        root.m_Orientation.x = m_Base[1];
        root.m_Orientation.y = m_Base[2];
        root.m_Orientation.z = m_Base[3];
        root.m_Position = K_Vector3(m_Base[4], m_Base[5], m_Base[6]);
        root.m_Motion = K_Vector3(m_Base[7], m_Base[8], m_Base[9]);
        root.m_HalfExtents = K_Vector3(m_Base[10], m_Base[11], m_Base[12]);
        root.m_BaseHalfExtents = K_Vector3(m_Base[13], m_Base[14], m_Base[15]);
        const int32_t entry[2] = {m_EntryType, m_Handle};
        const int32_t head[2] = {m_Version, m_Type};
        const int32_t words[4] = {m_HitPoints, m_BurnLevel, m_TypeValue0, m_WaterRegion};
        return file.Write(entry, 4, 2) && file.Write(head, 4, 2) && root.Save(file) &&
               file.Write(words, 4, 3) &&
               (m_Version != kStaticObjectVersion || file.Write(&words[3], 4, 1)) &&
               file.Write(m_Scale, 4, 3) && file.Write(&m_Flag, 1, 1) &&
               file.Write(m_TypeValues, 4, 2) && file.Write(m_Alphas, 4, 2) &&
               file.Write(m_Words, 4, 6);
    }

    // The record after the entry's words.
    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "static object record truncated");
        if (!in.Word(m_Version)) return 0;
        if (m_Version != kStaticObjectVersion && m_Version != kStaticObjectVersionNoWater)
            return in.Refuse("static object version is not 100 or 101");
        if (!in.Word(m_Type)) return 0;
        if (m_Type < -1 || m_Type >= kStaticObjectTypeCount)
            return in.Refuse("static object type is not -1 to 82");
        WorldObject root;
        if (!root.Load(file)) return 0;
        const float base[16] = {
            root.m_Orientation.w,    root.m_Orientation.x,     root.m_Orientation.y,
            root.m_Orientation.z,    root.m_Position.x,        root.m_Position.y,
            root.m_Position.z,       root.m_Motion.x,          root.m_Motion.y,
            root.m_Motion.z,         root.m_HalfExtents.x,     root.m_HalfExtents.y,
            root.m_HalfExtents.z,    root.m_BaseHalfExtents.x, root.m_BaseHalfExtents.y,
            root.m_BaseHalfExtents.z};
        std::memcpy(m_Base, base, sizeof base);
        uint8_t rest[4 * 4 + 12 + 1 + 8 + 8 + 24];
        if (!in.Bytes(rest, RestBytes())) return 0;
        const uint8_t* p = rest;
        auto take = [&p](void* out, size_t n) {
            std::memcpy(out, p, n);
            p += n;
        };
        take(&m_HitPoints, 4);
        take(&m_BurnLevel, 4);
        take(&m_TypeValue0, 4);
        m_WaterRegion = -1;
        if (m_Version == kStaticObjectVersion) take(&m_WaterRegion, 4);
        take(m_Scale, 12);
        take(&m_Flag, 1);
        take(m_TypeValues, 8);
        take(m_Alphas, 8);
        take(m_Words, 24);
        return 1;
    }
};

struct StaticObjectsSavedPart {
    int32_t m_Version = kStaticPartVersion, m_Reserved = 0, m_TreeFade = 0;
    std::vector<StaticObjectSavedRecord> m_Records;

    int Write(K_File& file, uint32_t&) const {
        const int32_t head[4] = {m_Version, m_Reserved, m_TreeFade, int32_t(m_Records.size())};
        if (!file.Write(head, 4, 4)) return 0;
        for (const StaticObjectSavedRecord& r : m_Records)
            if (!r.Write(file)) return 0;
        return 1;
    }

    // Slots below capacity, each named once. placedByLevel: capacity is what the file's level
    // places, not the pool's bound.
    int Read(K_File& file, uint32_t& counter, int32_t capacity = kMaxStaticObjects,
             int placedByLevel = 0) {
        const int64_t start = file.Tell();
        int32_t head[4];
        if (!file.Read(head, 4, 4)) {
            K_ReportRefusal(file, "static objects part truncated", start);
            return 0;
        }
        if (head[0] != kStaticPartVersion) {
            K_ReportRefusal(file, "static objects part version is not 100", start);
            return 0;
        }
        const int64_t left = file.GetSize() - file.Tell();
        if (head[3] < 0 || head[3] > capacity ||
            int64_t(head[3]) * (8 + kOldStaticRecordSize) > left) {
            K_ReportRefusal(file, "static object count above the pool or the bytes left",
                            start + 12);
            return 0;
        }
        m_Version = head[0];
        m_Reserved = head[1];
        m_TreeFade = head[2];
        std::vector<uint8_t> seen(size_t(capacity), 0);
        m_Records.assign(size_t(head[3]), StaticObjectSavedRecord());
        for (StaticObjectSavedRecord& r : m_Records) {
            const int64_t at = file.Tell();
            int32_t entry[2];
            if (!file.Read(entry, 4, 2)) {
                K_ReportRefusal(file, "static object entry truncated", at);
                return 0;
            }
            const int32_t slot = int32_t(GetHandleSlot(uint32_t(entry[1])));
            if (slot >= capacity) {
                K_ReportRefusal(file, placedByLevel ? "static object slot not placed by the level"
                                                    : "static object slot outside the pool",
                                at + 4);
                return 0;
            }
            if (seen[size_t(slot)]) {
                K_ReportRefusal(file, "static object slot named twice", at + 4);
                return 0;
            }
            seen[size_t(slot)] = 1;
            r.m_EntryType = entry[0];
            r.m_Handle = entry[1];
            if (!r.Read(file, counter)) return 0;
        }
        return 1;
    }
};

} // namespace static_objects_io
