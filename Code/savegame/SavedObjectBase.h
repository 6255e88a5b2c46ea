#pragma once
// The object base record that saved world objects open with: its version (100), the orientation
// (w, x, y, z), then position, motion, half extents and base half extents, all floats. Records
// that keep their words as read hold it as these sixteen floats.
#include "k_standard/K_Refusal.h"
#include "savegame/SavedPartReader.h"
#include "world/WorldObject.h"

#include <cstdint>

struct SavedObjectBase {
    static constexpr int32_t kVersion = 100;
    int32_t m_Version = kVersion;
    float m_Words[16] = {1.0f};

    void Capture(const WorldObject& o) {
        const float words[16] = {o.m_Orientation.w,  o.m_Orientation.x,  o.m_Orientation.y,  o.m_Orientation.z,
                                 o.m_Position.x,     o.m_Position.y,     o.m_Position.z,     o.m_Motion.x,
                                 o.m_Motion.y,       o.m_Motion.z,       o.m_HalfExtents.x,  o.m_HalfExtents.y,
                                 o.m_HalfExtents.z,  o.m_BaseHalfExtents.x, o.m_BaseHalfExtents.y,
                                 o.m_BaseHalfExtents.z};
        for (int i = 0; i < 16; ++i) m_Words[i] = words[i];
    }
    K_Quaternion Orientation() const {
        K_Quaternion q;
        q.w = m_Words[0];
        q.x = m_Words[1];
        q.y = m_Words[2];
        q.z = m_Words[3];
        return q;
    }
    K_Vector3 Vector(int i) const { return K_Vector3(m_Words[4 + 3 * i], m_Words[5 + 3 * i], m_Words[6 + 3 * i]); }
    K_Vector3 Position() const { return Vector(0); }
    K_Vector3 Motion() const { return Vector(1); }
    K_Vector3 HalfExtents() const { return Vector(2); }
    K_Vector3 BaseHalfExtents() const { return Vector(3); }

    int Write(SavedPartWriter& out) const { return out.Word(m_Version) && out.Words(m_Words, 16); }
    // notFinite is the check a NaN or infinity is refused with, at the record's offset.
    int Read(SavedPartReader& in, const char* notFinite) {
        if (!in.Word(m_Version)) return 0;
        const int64_t at = in.LastOffset();
        if (m_Version != kVersion) return in.Refuse("world object version is not 100");
        if (!in.Words(m_Words, 16)) return 0;
        if (!SavedFinite(m_Words, 16)) {
            K_ReportRefusal(in.GetFile(), notFinite, at);
            return 0;
        }
        return 1;
    }
};
