/*
 * Scales a weapon value by the height between attacker and target: GetHeightFraction gives a
 * signed share, and AdjustForHeight blends the plain and the modified value by its size.
 */
#include "database/Data_Combat.h"

#include <cmath>

float Data_Weapons::GetHeightFraction(float heightDifference) const {
    // A span of 0 would divide by zero; such a row adjusts nothing.
    if (m_HeightSpan == 0.0f) return 0.0f;
    const float fraction = heightDifference / m_HeightSpan;
    if (std::isnan(fraction)) return 0.0f;
    if (fraction > 1.0f) return 1.0f;
    if (fraction < -1.0f) return -1.0f;
    return fraction;
}

float Data_Weapons::AdjustForHeight(float value, float heightDifference, float modifier) const {
    const float fraction = GetHeightFraction(heightDifference);
    if (fraction == 0.0f) return value;
    const float factor = fraction > 0.0f ? m_HigherTargetFactor : m_LowerTargetFactor;
    // With value 10, modifier 1, factor 1.5 and fraction -0.5 the result is 5 + 7.5 = 12.5.
    const float share = std::fabs(fraction);
    return value * (1.0f - share) + value * modifier * factor * share;
}
