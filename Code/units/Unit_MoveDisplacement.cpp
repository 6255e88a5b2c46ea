// Timed displacements of a unit: the motion that its own behaviours start (spacing steps, the
// slide onto a mounting point, a nudge into an approach spot) and the knock-back that hits
// start. While the unit rides, both act on its horse, which carries the pair. Also the movement
// state's words of the unit's sync image.
#include "units/Unit.h"
#include "units/UnitSyncImage.h"
#include "world/Path.h"

namespace unitmovedisplacement_internal {

// The unit whose records move the pair: the horse while riding.
Unit* Carrier(Unit* pUnit) {
    return pUnit->GetMount() && pUnit->m_Riding ? pUnit->GetMount() : pUnit;
}

const Unit* Carrier(const Unit* pUnit) {
    return pUnit->GetMount() && pUnit->m_Riding ? pUnit->GetMount() : pUnit;
}

void SetVector(UnitSyncImage& image, uint32_t word, const K_Vector3& v) {
    image.SetFloat(word, v.x);
    image.SetFloat(word + 1, v.y);
    image.SetFloat(word + 2, v.z);
}

} // namespace unitmovedisplacement_internal

void Unit::StartDisplacement(const K_Vector3& v, uint32_t now, uint32_t duration, uint32_t delay) {
    unitmovedisplacement_internal::Carrier(this)->m_Displacement.Set(v, now, duration, delay);
}

K_Vector3 Unit::StepDisplacement(uint32_t now) {
    return unitmovedisplacement_internal::Carrier(this)->m_Displacement.TakeForSimulation(now);
}

K_Vector3 Unit::StepDisplacementForFrame(uint32_t now) {
    return unitmovedisplacement_internal::Carrier(this)->m_Displacement.TakeForDrawing(now);
}

void Unit::ResetDisplacement() {
    if (m_pMount && m_Riding) m_pMount->m_Displacement.Reset();
    m_Displacement.Reset();
}

uint32_t Unit::GetDisplacementTimeLeft() const {
    return unitmovedisplacement_internal::Carrier(this)->m_Displacement.m_Channels[0].m_Duration;
}

int Unit::StartKnockback(const K_Vector3& v, uint32_t now, uint32_t duration, uint32_t delay) {
    if (!IsTargetable() || IsAbilityBusyAt(0)) return 0;
    unitmovedisplacement_internal::Carrier(this)->m_Knockback.Set(v, now, duration, delay);
    return 1;
}

K_Vector3 Unit::StepKnockback(uint32_t now) {
    return unitmovedisplacement_internal::Carrier(this)->m_Knockback.TakeForSimulation(now);
}

K_Vector3 Unit::StepKnockbackForFrame(uint32_t now) {
    return unitmovedisplacement_internal::Carrier(this)->m_Knockback.TakeForDrawing(now);
}

void Unit::ResetKnockback() {
    if (m_pMount && m_Riding) m_pMount->m_Knockback.Reset();
    m_Knockback.Reset();
}

uint32_t Unit::GetKnockbackTimeLeft() const {
    return unitmovedisplacement_internal::Carrier(this)->m_Knockback.m_Channels[0].m_Duration;
}

// Words 110-139: the formation offset (2), its reference angle, the look-ahead, probe and
// avoidance check points (3 each), the way-ahead-clear and destination-fitted flags, the radius,
// the extents (3), the motion record's velocity (3), speed and maximum speed, the look-ahead-in-
// use flag, the step counter, the path's waypoint count and its first waypoint (position, 3, and
// flags). Words 274-277: the reference-angle-taken flag, the group-steering flag, whether the
// destination marker is filed, and the placement-check (avoidance) flag.
void Unit::FillMovementImage(UnitSyncImage& image) const {
    using unitmovedisplacement_internal::SetVector;
    image.SetFloat(110, m_PathingFields.m_FormationOffset.x);
    image.SetFloat(111, m_PathingFields.m_FormationOffset.y);
    image.SetFloat(112, m_FormationAngle);
    SetVector(image, 113, m_LookAheadPoint);
    SetVector(image, 116, m_ProbePoint);
    SetVector(image, 119, m_AvoidanceCheckPoint);
    image.SetWord(122, uint32_t(m_WayAheadClear));
    image.SetWord(123, uint32_t(m_DestinationFitted));
    image.SetFloat(124, m_DestinationRadius);
    for (uint32_t i = 0; i < 3; ++i) image.SetFloat(125 + i, m_Extents[i]);
    SetVector(image, 128, m_MotionRecord.m_Velocity);
    image.SetFloat(131, m_MotionRecord.m_Speed);
    image.SetFloat(132, m_MotionRecord.GetMaxSpeed());
    image.SetWord(133, uint32_t(m_LookAheadInUse));
    image.SetWord(134, uint32_t(m_StepCounter));
    if (m_pPath) {
        image.SetWord(135, m_pPath->GetWaypointCount());
        // The path's cursor is not part of the state: walk from the first without moving it.
        const PathWaypoint* pFirst = const_cast<Path*>(m_pPath)->FirstWaypoint();
        if (pFirst) {
            SetVector(image, 136, pFirst->m_Position);
            image.SetWord(139, pFirst->m_Flags);
        }
    }
    image.SetWord(274, uint32_t(m_FormationAngleSet));
    image.SetWord(275, uint32_t(m_GroupSteering));
    image.SetWord(276, m_Destination.IsInSweepIndex() ? 1u : 0u);
    image.SetWord(277, uint32_t(m_PlacementCheck));
}
