#pragma once
// A point fixed to a unit, so that it follows the unit as it moves and turns: a rider keeps its
// seat on its horse through one. Every unit holds one; the riding code sets and reads it.
#include "k_standard/K_Vector.h"

#include <cstdint>

class Unit;

class AttachmentRecord {
public:
    // Modes: none, relative to the unit's position and rotation, relative to a bone of its model.
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kUnit = 1;
    static constexpr int32_t kBone = 2;

    AttachmentRecord() = default;
    void Reset(); // the last word stays
    // The world point kept in the unit's frame (mode 1).
    void Attach(const K_Vector3& point, Unit* pUnit);
    // The point in the world now; in mode 0 (or without a unit) the out point is left alone.
    void GetPoint(K_Vector3& out) const;

    int32_t m_Mode = kNone;
    Unit* m_pUnit = nullptr;
    uint32_t m_Bone = 0;
    K_Vector3 m_Offset;
    int32_t m_Word = 100; // set at construction, kept by resets
};
