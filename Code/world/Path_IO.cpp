/*
 * Saves and loads the list of active paths, and supplies the typed reads, writes and markers that
 * saved parts are built from. Saving writes a marker, a version, the path count and then one
 * record per path with its waypoints. Loading walks the same layout through a reader that
 * remembers where the current field began, so a refusal can name the offset. The marker counter
 * belongs to the caller and has to advance in step in saving and loading. A load that fails gives
 * back the paths it had taken.
 */
#include "world/Path_IO.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Vector.h"
#include "world/Path.h"

#include <cstring>

namespace path_io {

PartReader::PartReader(K_File& file) : m_File(file), m_FieldOffset(file.Tell()) {}

int PartReader::Refuse(const char* check) {
    K_ReportRefusal(m_File, check, m_FieldOffset);
    return 0;
}

// Notes the offset before reading, so a refusal points at the start of the field that failed
// rather than at where the read stopped.
int PartReader::Field(void* pOut, uint32_t bytes, const char* what) {
    m_FieldOffset = m_File.Tell();
    if (!m_File.Read(pOut, bytes, 1)) return Refuse(what);
    return 1;
}

int PartReader::Marker(uint32_t& markerCounter, const char* what) {
    m_FieldOffset = m_File.Tell();
    if (!CheckSavedGameMarker(m_File, markerCounter)) return Refuse(what);
    return 1;
}

int PartReader::Int(int32_t& out, const char* what) {
    return Field(&out, 4, what);
}

int PartReader::Float(float& out, const char* what) {
    return Field(&out, 4, what);
}

int PartReader::Vector(K_Vector3& out, const char* what) {
    float xyz[3];
    if (!Field(xyz, 12, what)) return 0;
    out.Set(xyz[0], xyz[1], xyz[2]);
    return 1;
}

int PartReader::Fits(int32_t count, uint32_t itemBytes, const char* what) {
    // The product is taken in 64 bits: 200,000,000 items of 44 bytes make 8,800,000,000, which
    // would wrap in 32 bits and could pass for a smaller size. A negative count is refused here
    // too.
    const int64_t left = m_File.GetSize() - m_File.Tell();
    if (count < 0 || left < 0 || int64_t(count) * int64_t(itemBytes) > left) return Refuse(what);
    return 1;
}

int WriteInt(K_File& file, int32_t value) {
    return file.Write(&value, 4, 1);
}

int WriteFloat(K_File& file, float value) {
    return file.Write(&value, 4, 1);
}

int WriteVector(K_File& file, const K_Vector3& value) {
    const float xyz[3] = {value.x, value.y, value.z};
    return file.Write(xyz, 12, 1);
}

} // namespace path_io

int WriteSavedGameMarker(K_File& file, uint32_t& markerCounter) {
    const uint8_t marker[5] = {'G', 'O', 'O', 'D', uint8_t(markerCounter & 0xFF)};
    ++markerCounter;
    return file.Write(marker, 5, 1);
}

// A marker is GOOD plus the low byte of the counter, so its fifth byte wraps from 255 to 0. The
// counter moves on once the letters match, even when the number is wrong, and stays put when the
// read or the letters fail.
int CheckSavedGameMarker(K_File& file, uint32_t& markerCounter) {
    uint8_t marker[5];
    if (!file.Read(marker, 5, 1) || std::memcmp(marker, "GOOD", 4) != 0) return 0;
    const uint8_t expected = uint8_t(markerCounter & 0xFF);
    ++markerCounter;
    return marker[4] == expected;
}

int SavePathList(K_File& file, uint32_t& markerCounter) {
    using namespace path_io;
    // The count goes ahead of the records in the file, so the list is walked once just to count
    // it.
    int32_t count = 0;
    for (Path* pPath = GetFirstActivePath(); pPath; pPath = GetNextActivePath(pPath)) ++count;
    if (!WriteSavedGameMarker(file, markerCounter) || !WriteInt(file, kPathListVersion) ||
        !WriteInt(file, count))
        return 0;
    for (Path* pPath = GetFirstActivePath(); pPath; pPath = GetNextActivePath(pPath)) {
        if (!WriteInt(file, pPath->GetPoolIndex()) ||
            !WriteInt(file, int32_t(pPath->GetWaypointCount())))
            return 0;
        for (PathWaypoint* pWaypoint = pPath->FirstWaypoint(); pWaypoint;
             pWaypoint = pWaypoint->GetNext()) {
            if (!WriteVector(file, pWaypoint->m_LookAhead) ||
                !WriteInt(file, int32_t(pWaypoint->m_Flags)) ||
                !WriteInt(file, int32_t(pWaypoint->m_Word)) ||
                !WriteVector(file, pWaypoint->m_LegDirection) ||
                !WriteVector(file, pWaypoint->m_Position))
                return 0;
        }
    }
    return 1;
}

namespace path_io {

// The paths a load took so far, given back when it fails.
struct TakenPaths {
    Path* m_pPaths[kPathPoolSize];
    uint32_t m_Count = 0;
    int Fail() {
        for (uint32_t i = 0; i < m_Count; ++i) Path::Release(m_pPaths[i]);
        m_Count = 0;
        return 0;
    }
};

} // namespace path_io

int LoadPathList(K_File& file, uint32_t& markerCounter, PathFinder* pWalkerFinder) {
    using namespace path_io;
    PartReader in(file);
    int32_t version = 0, count = 0;
    if (!in.Marker(markerCounter, "paths marker") || !in.Int(version, "paths version truncated"))
        return 0;
    if (version != kPathListVersion) return in.Refuse("Path load failed: bad version number");
    if (!in.Int(count, "path count truncated")) return 0;
    if (count > int32_t(kPathPoolSize)) return in.Refuse("path count above the pool size");
    // Eight bytes is the least a path takes: its index and its waypoint count. This also turns
    // away a negative count, which the pool size test lets through.
    if (!in.Fits(count, 8, "path count beyond the file")) return 0;
    TakenPaths taken;
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0, waypoints = 0;
        if (!in.Int(index, "path index truncated")) return taken.Fail();
        Path* pPath = TakePathByIndex(index);
        if (!pPath) {
            in.Refuse("path index out of range or taken");
            return taken.Fail();
        }
        // Recorded before its waypoints are read, so a failure further on gives this path back as
        // well. The array cannot overflow, as the count was held to the pool size.
        taken.m_pPaths[taken.m_Count++] = pPath;
        pPath->SetFinder(pWalkerFinder);
        if (!in.Int(waypoints, "waypoint count truncated")) return taken.Fail();
        if (!in.Fits(waypoints, kSavedWaypointBytes, "waypoint count beyond the file"))
            return taken.Fail();
        for (int32_t k = 0; k < waypoints; ++k) {
            K_Vector3 lookAhead, leg, position;
            int32_t flags = 0, word = 0;
            if (!in.Vector(lookAhead, "waypoint truncated") ||
                !in.Int(flags, "waypoint truncated") || !in.Int(word, "waypoint truncated") ||
                !in.Vector(leg, "waypoint truncated") || !in.Vector(position, "waypoint truncated"))
                return taken.Fail();
            PathWaypoint* pWaypoint = pPath->AppendWaypoint(position);
            if (!pWaypoint) {
                in.Refuse("waypoint pool exhausted");
                return taken.Fail();
            }
            pWaypoint->m_LookAhead = lookAhead;
            pWaypoint->m_Flags = uint32_t(flags);
            pWaypoint->m_Word = uint32_t(word);
            pWaypoint->m_LegDirection = leg;
        }
    }
    return 1;
}
