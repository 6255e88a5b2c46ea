#pragma once
// The fixed-size records of a level file: placements, players, markers, spawn points, start
// positions, lights and camera waypoints. Each is stored as it lay in memory in the original
// 32-bit program; here every record is decoded from and encoded to its stored bytes field by
// field (little-endian), so the level loader and the level writer share one definition. Fields
// the game does not interpret keep their stored bits.
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace klevel {

inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline float GetF32(const uint8_t* p) {
    return std::bit_cast<float>(GetU32(p));
}
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
inline void PutF32(uint8_t* p, float v) {
    PutU32(p, std::bit_cast<uint32_t>(v));
}
inline K_Vector3 GetVector3(const uint8_t* p) {
    return K_Vector3(GetF32(p), GetF32(p + 4), GetF32(p + 8));
}
inline void PutVector3(uint8_t* p, const K_Vector3& v) {
    PutF32(p, v.x), PutF32(p + 4, v.y), PutF32(p + 8, v.z);
}
// Stored w, x, y, z.
inline K_Quaternion GetQuaternion(const uint8_t* p) {
    K_Quaternion q;
    q.w = GetF32(p), q.x = GetF32(p + 4), q.y = GetF32(p + 8), q.z = GetF32(p + 12);
    return q;
}
inline void PutQuaternion(uint8_t* p, const K_Quaternion& q) {
    PutF32(p, q.w), PutF32(p + 4, q.x), PutF32(p + 8, q.y), PutF32(p + 12, q.z);
}

} // namespace klevel

// The common placement form (56 bytes). The three words at 44..55 mean different things per
// array (player, fire and hit-point percent, sound values, alert radius and id): kept as bits.
struct PlacementRecord {
    static constexpr uint32_t kSize = 56;
    K_Quaternion m_Rotation;
    K_Vector3 m_Position;
    int32_t m_Type = 0; // -1: creates nothing
    uint32_t m_Word32 = 0;
    uint32_t m_Word36 = 0;
    uint32_t m_NameIndex = 0;
    uint32_t m_Values[3] = {};

    float GetValueF(uint32_t i) const { return std::bit_cast<float>(m_Values[i]); }
    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

// Objects, static objects and effects: a scale at 44..55.
struct ScaledPlacementRecord {
    static constexpr uint32_t kSize = 56;
    K_Quaternion m_Rotation;
    K_Vector3 m_Position;
    int32_t m_Type = 0;
    uint32_t m_Word32 = 0;
    uint32_t m_Word36 = 0;
    uint32_t m_NameIndex = 0;
    K_Vector3 m_Scale;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct MagicPlacementRecord {
    static constexpr uint32_t kSize = 60;
    K_Quaternion m_Rotation;
    K_Vector3 m_Position;
    int32_t m_Type = 0;
    uint32_t m_Word32 = 0;
    uint32_t m_Word36 = 0;
    uint32_t m_NameIndex = 0;
    uint32_t m_Player = 0;
    K_Vector3 m_Scale;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

// The second static-object list: a scaled placement and two words, none of them applied.
struct StaticObject2Record {
    static constexpr uint32_t kSize = 64;
    ScaledPlacementRecord m_Placement;
    uint32_t m_Words[2] = {};

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

// Objects created twice: at the position and at the second position.
struct PairedObjectRecord {
    static constexpr uint32_t kSize = 60;
    K_Quaternion m_Rotation;
    K_Vector3 m_Position;
    int32_t m_Type = 0;
    uint32_t m_Word32 = 0;
    uint32_t m_Word36 = 0;
    uint32_t m_NameIndex = 0;
    K_Vector3 m_SecondPosition;
    uint32_t m_Word56 = 0;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct PlayerSetupRecord {
    static constexpr uint32_t kSize = 72;
    K_Vector3 m_Vector;
    uint32_t m_PlayerIndex = 0;
    uint32_t m_ClanId = 0;
    uint32_t m_Value = 0;
    uint32_t m_Flag = 0;
    uint32_t m_Relations[10] = {};
    uint32_t m_Word68 = 0; // stored, not read by the game

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct ScriptWaypointRecord {
    static constexpr uint32_t kSize = 20;
    uint32_t m_NameIndex = 0;
    K_Vector3 m_Position;
    float m_Value = 0.0f;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct Marker61Record {
    static constexpr uint32_t kSize = 24;
    uint32_t m_NameIndex = 0;
    K_Vector3 m_Position;
    uint8_t m_Bytes[4] = {}; // the first is copied into the static object
    float m_Value = 0.0f;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct SpawnPointRecord {
    static constexpr uint32_t kSize = 40;
    uint32_t m_Word0 = 0;
    uint32_t m_Word4 = 0;
    uint32_t m_NameIndex = 0;
    K_Vector3 m_Position;
    float m_Value = 0.0f;
    uint32_t m_Word28 = 0;
    int32_t m_Word32 = 0;
    int32_t m_Word36 = 0;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct StartPositionRecord {
    static constexpr uint32_t kSize = 20;
    K_Vector3 m_Position;
    uint32_t m_Words[2] = {};

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct Marker70Record {
    static constexpr uint32_t kSize = 20;
    uint32_t m_NameIndex = 0;
    K_Vector3 m_Position;
    uint32_t m_Word16 = 0;

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct SpareRecord {
    static constexpr uint32_t kSize = 8;
    uint32_t m_Words[2] = {};

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct LightRecord {
    static constexpr uint32_t kSize = 72;
    uint32_t m_Colors[3] = {}; // packed ARGB
    K_Vector3 m_Position;
    K_Vector3 m_Direction;
    uint32_t m_Parameters[6] = {};
    uint32_t m_Type = 0; // 3 = directional
    uint32_t m_Group = 0;
    uint32_t m_NameIndex = 0; // 0xFFFFFFFF = none

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};

struct CameraWaypointRecord {
    static constexpr uint32_t kSize = 28;
    uint32_t m_NameIndex = 0;
    float m_Values[6] = {};

    void Decode(const uint8_t* p);
    void Encode(uint8_t* p) const;
};
