// Order 25: a unit walks up to a boulder and shoves it. P0 is the boulder (an object handle).
// A fast unit, and always the tamer type, starts the shove a turn's run early.
#include "units/Unit.h"
#include "database/UnitTypes.h"
#include "k_standard/K_BoundingBox.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/Unit_PeasantSteps.h"
#include "world/GameTimer.h"
#include "world/Object.h"

#include <cmath>

namespace unit_pushboulder {

constexpr float kFastFactor = 1.2f;
constexpr float kTamerExtra = 2.0f;
constexpr float kShove = 12.0f;

// Where the way from the unit to the middle of the boulder's box meets the box. A boulder whose
// model gives it no box (none loaded, or no bounds in it) is taken as the point where it lies:
// the walk then ends beside it instead of heading for a box that is not there.
K_Vector3 NearestBoxPoint(const Object& boulder, const K_Vector3& from) {
    K_BoundingBox box(boulder.m_Position, K_Vector3(0.0f, 0.0f, 0.0f));
    boulder.GetBoundingBox(box.m_Centre, box.m_HalfExtents);
    K_Vector3 r = box.m_Centre;
    box.SurfacePointToward(from, r);
    return r;
}

} // namespace unit_pushboulder

void Unit::UpdatePushBoulder(uint32_t) {
    using namespace unit_pushboulder;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    Object* pBoulder = unit_peasant::LiveObject(pOrder->m_Params[0]);
    if (m_pMount || m_Riding || !pBoulder || !pBoulder->IsBoulder()) return PopOrder();
    const K_Vector3 r = NearestBoxPoint(*pBoulder, m_Position);
    if (!unit_peasant::CanReach(*this, r)) return PopOrder();

    float reach = GetRadius() + pBoulder->m_Radius;
    const float factor = m_PlaybackFactors[0] * m_PlaybackFactors[1] * m_PlaybackFactors[2];
    const float turnRun =
        gUnitManager.GetBaseRunSpeed(this) * float(GameTimer::kTurnStep) * factor * 0.001f;
    if (factor > kFastFactor) {
        reach += turnRun;
        if (m_Type == kUnitTypeTamer) reach += kTamerExtra;
    } else if (m_Type == kUnitTypeTamer) {
        reach += turnRun;
    }

    if (unit_peasant::GroundDistanceSquared(m_Position, r) > reach * reach) {
        if (PushMoveToObject(pBoulder, 1, 1, 2, reach))
            if (UnitOrder* pMove = GetCurrentOrder()) pMove->m_Params[6] = 1; // approaching
        return;
    }
    FacePosition(pBoulder->m_Position.x, pBoulder->m_Position.y, 0);
    K_Vector3 way = pBoulder->m_Position - m_Position;
    if (way.x == 0.0f && way.y == 0.0f && way.z == 0.0f) way = GetForward();
    way.Normalize();
    pBoulder->Push(way * kShove);
    PopOrder();
}
