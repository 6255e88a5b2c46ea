#pragma once
// The visual buildings' part of a saved game as a record: version 100, marker, the count, then
// per copy its building's handle (-1 for a copy that outlives its building) and its record.
// Record version 101 (100 read, without the four ints): the object base record (orientation and
// position of the copy, the other vectors zero), marker, the base record again, the building
// type, a vector (the copy's opacity and ruin fade, 0), the texture flag (0: this build colours
// its copies when drawn), the build state, the owner, the viewer, the condition (0), the model
// id, the clan, four ints (seen, owner changed, hidden at creation, sight lost; version 101 only)
// and the animation position.
//
// The reader checks what does not need the buildings (versions, finite values, references that
// can be handles, types with a row, owners -1..9) and keeps every value as read; the saved game
// finds the buildings and makes the copies (render/VisualBuilding_FileIO.cpp), the data tool dumps
// and builds the part through the same reader and writer, and a headless game writes it empty.
#include "buildings/Building.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedPartReader.h"
#include "world/ObjectHandle.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace visual_buildings_io {

constexpr int32_t kPartVersion = 100;
constexpr int32_t kRecordVersion = 101;
constexpr int32_t kBaseVersion = 100;
constexpr int32_t kNoBuilding = -1;
constexpr uint32_t kBuildingPoolSlots = 500;
constexpr uint32_t kCopyPoolSize = 500; // the visual-building manager's pool
// The least one entry takes: reference, version, two base records, marker, the version-100
// words and the animation position.
constexpr uint32_t kSmallestEntry = 4 + 4 + 68 + 5 + 68 + 4 + 12 + 4 * 7 + 4;

struct BaseRecord {
    float m_Orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float m_Vectors[4][3] = {};
};

struct CopyRecord {
    int32_t m_Building = kNoBuilding;
    int32_t m_Version = kRecordVersion;
    BaseRecord m_Base;
    BaseRecord m_Again; // the second base record (the game writes the first again)
    int32_t m_Type = -1;
    float m_Vector[3] = {};
    int32_t m_Words[7] = {}; // texture flag, state, owner, viewer, condition, model, clan
    int32_t m_Flags[4] = {}; // version 101
    float m_AnimationPosition = 0.0f;
};

template <class IO> int WalkBase(IO& io, BaseRecord& b) {
    int32_t version = kBaseVersion;
    if (!io.Word(version) || !io.Floats(b.m_Orientation, 4)) return 0;
    if (version != kBaseVersion) return io.Refuse("object base record version is not 100");
    for (float* v : b.m_Vectors)
        if (!io.Floats(v, 3)) return 0;
    return 1;
}

template <class IO> int WalkCopy(IO& io, CopyRecord& r) {
    if (!io.Word(r.m_Building) || !io.Word(r.m_Version)) return 0;
    if (r.m_Version != 100 && r.m_Version != kRecordVersion)
        return io.Refuse("visual-building record version is not 100 or 101");
    if (!WalkBase(io, r.m_Base) || !io.Marker() || !WalkBase(io, r.m_Again) || !io.Word(r.m_Type) ||
        !io.Floats(r.m_Vector, 3) || !io.Words(r.m_Words, 7))
        return 0;
    if (r.m_Version == kRecordVersion && !io.Words(r.m_Flags, 4)) return 0;
    return io.Floats(&r.m_AnimationPosition, 1);
}

class CopyWriter {
public:
    CopyWriter(K_File& file, uint32_t& counter) : m_Out(file, counter) {}
    int Word(int32_t& v) { return m_Out.Word(v); }
    int Words(int32_t* p, uint32_t n) { return m_Out.Words(p, n); }
    int Floats(float* p, uint32_t n) { return m_Out.Words(p, n); }
    int Marker() { return m_Out.Marker(); }
    int Refuse(const char*) { return 0; }

private:
    SavedPartWriter m_Out;
};

class CopyReader {
public:
    CopyReader(K_File& file, uint32_t& counter)
        : m_In(file, counter, "visual-buildings part truncated") {}
    int Word(int32_t& v) { return m_In.Word(v); }
    int Words(int32_t* p, uint32_t n) { return m_In.Words(p, n); }
    int Floats(float* p, uint32_t n) {
        if (!m_In.Words(p, n)) return 0;
        return SavedFinite(p, int(n)) ? 1 : m_In.Refuse("visual-building value not finite");
    }
    int Marker() { return m_In.Marker(); }
    int Refuse(const char* check) { return m_In.Refuse(check); }
    SavedPartReader& In() { return m_In; }

private:
    SavedPartReader m_In;
};

// A reference that can name a building: -1, or a handle of the pool's slots.
inline int IsBuildingReference(int32_t ref) {
    return ref == kNoBuilding ||
           (ref >= 0 && ref <= 0xFFFF && GetHandleSlot(uint32_t(ref)) < kBuildingPoolSlots);
}

struct VisualBuildingsSavedPart {
    int32_t m_Version = kPartVersion;
    std::vector<CopyRecord> m_Records;

    int Write(K_File& file, uint32_t& counter) const {
        CopyWriter out(file, counter);
        int32_t version = m_Version, n = int32_t(m_Records.size());
        if (!out.Word(version) || !out.Marker() || !out.Word(n)) return 0;
        for (CopyRecord r : m_Records)
            if (!WalkCopy(out, r)) return 0;
        return 1;
    }

    // check looks at each copy as it is read (with the reader, to refuse it) and goes on or not.
    int Read(K_File& file, uint32_t& counter,
             const std::function<int(CopyReader&, size_t, const CopyRecord&)>& check = nullptr) {
        CopyReader in(file, counter);
        int32_t n = 0;
        if (!in.Word(m_Version)) return 0;
        if (m_Version != kPartVersion)
            return in.Refuse("VisualBuildingManager load failed: bad version number");
        if (!in.Marker() ||
            !in.In().Count(n, int32_t(kCopyPoolSize), kSmallestEntry,
                           "visual buildings above the pool of 500 or the bytes left"))
            return 0;
        m_Records.assign(size_t(n), CopyRecord());
        for (size_t i = 0; i < m_Records.size(); ++i) {
            const CopyRecord& r = m_Records[i];
            if (!WalkCopy(in, m_Records[i])) return 0;
            if (!IsBuildingReference(r.m_Building))
                return in.Refuse("visual-building reference is no building handle");
            if (!FindBuildingType(r.m_Type)) return in.Refuse("visual-building type has no row");
            if (r.m_Words[2] < -1 || r.m_Words[2] > kSavedGameMaxPlayer)
                return in.Refuse("visual-building owner outside -1..9");
            if (check && !check(in, i, r)) return 0;
        }
        return 1;
    }
};

} // namespace visual_buildings_io
