#include "world/SightObject.h"

SightObject::SightObject()
    : m_HoldSightPosition(0), m_CachedSight(0), m_SightRadius(0.0f), m_SightRadiusCells(0) {}

SightObject::~SightObject() {
    m_HoldSightPosition = 0;
    m_CachedSight = 0;
    m_SightRadius = 0.0f;
    m_SightRadiusCells = 0;
    m_SightPosition = K_Vector3();
}

float SightObject::GetCoverSightFactor() {
    return 1.0f;
}

// The radius comes from the data tables. A value whose cell count does not fit an int (or NaN)
// would make the conversion undefined; it is held to the int range instead (NaN counts as 0).
void SightObject::SetSightRadius(float radius) {
    m_SightRadius = radius;
    const double cells = (1.0 + double(radius)) / 2.0;
    int32_t count = 0;
    if (cells >= 2147483647.0)
        count = 2147483647;
    else if (cells > -2147483648.0)
        count = int32_t(cells);
    else if (cells <= -2147483648.0)
        count = -2147483647 - 1;
    m_SightRadiusCells = count == 0 ? 1 : count;
}

void SightObject::ClearSightRadius() {
    m_SightRadius = 0.0f;
    m_SightRadiusCells = 0;
}

void SightObject::UpdateSightPosition() {
    if (!m_HoldSightPosition) m_SightPosition = m_Position;
}
