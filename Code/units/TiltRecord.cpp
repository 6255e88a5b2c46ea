#include "units/TiltRecord.h"

void TiltRecord::Clear() {
    m_Axis = K_Vector3(0.0f, 0.0f, 0.0f);
    m_Angle = 0.0f;
    m_Duration = 0;
    m_StartTime = 0;
}

void TiltRecord::Set(const K_Vector3& axis, float angle, uint32_t duration, uint32_t startTime) {
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) return;
    m_Axis = axis;
    m_Angle = angle;
    m_Duration = duration;
    m_StartTime = startTime;
}

float TiltRecord::GetAngle(uint32_t time) const {
    if (m_Axis.x == 0.0f && m_Axis.y == 0.0f && m_Axis.z == 0.0f) return 0.0f;
    // Game time only grows, but a record copied from a saved game may lie ahead of the clock.
    if (time < m_StartTime) return 0.0f;
    const uint32_t elapsed = time - m_StartTime;
    if (elapsed >= m_Duration) return m_Angle;
    return m_Angle * float(elapsed) / float(m_Duration);
}
