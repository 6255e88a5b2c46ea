#pragma once
// The tilt of a unit's body: an axis and an angle reached over a duration from a start time.
// Every unit holds one; the death behaviour tilts the falling body with it. Plain data, cleared
// when the unit is reset.
#include "k_standard/K_Vector.h"

#include <cstdint>

class TiltRecord {
public:
    TiltRecord() { Clear(); }

    void Clear();
    // A zero axis is ignored (the record stays as it was).
    void Set(const K_Vector3& axis, float angle, uint32_t duration, uint32_t startTime);
    // Grows in proportion to the time since the start until the duration has passed, then
    // stays at the final angle; 0 before the start and for a cleared record.
    float GetAngle(uint32_t time) const;

    K_Vector3 m_Axis;
    float m_Angle;
    uint32_t m_Duration; // ms
    uint32_t m_StartTime;
};
