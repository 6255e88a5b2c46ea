// The simple standing orders: animate (0), idle (1), stop (5) and rear (40). Each is one step
// per game turn with no end of its own but rear's. The units' order-step seam runs them unless a
// test puts its own steps there.
#include "units/Unit.h"
#include "database/UnitTypes.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"

namespace unit_basic_orders {

constexpr int32_t kIdleState = 10;
constexpr int32_t kReadyMelee = 16;
constexpr int32_t kReadyRanged = 19;
constexpr int32_t kRearState = 47;

void StandStill(Unit& unit) {
    unit.m_MoveFlag = 0;
    unit.m_MotionRecord.m_Velocity = K_Vector3();
    unit.m_MotionRecord.m_Speed = 0.0f;
}

} // namespace unit_basic_orders

void OrderStepSeam::RunCurrentOrder(Unit* pUnit, uint32_t time) {
    pUnit->RunStandingOrder(time);
}

void Unit::RunStandingOrder(uint32_t time) {
    switch (GetCurrentOrderType()) {
    case UnitOrders_Animate:
        return UpdateAnimate();
    case UnitOrders_Idle:
        return UpdateIdle(time);
    case UnitOrders_Stop:
        return UpdateStop();
    case UnitOrders_Rear:
        return UpdateRear();
    default:
        return;
    }
}

void Unit::UpdateAnimate() {
    m_MoveFlag = 0;
}

// A unit whose walk or attack ended settles: out of an attack into the ready pose, out of a
// walk into its idle animation; the ready pose plays out before idle takes over.
void Unit::UpdateIdle(uint32_t now) {
    using namespace unit_basic_orders;
    StandStill(*this);
    if (m_Engaged) Disengage();
    const int32_t a = m_AnimationState;
    if (a == 0) return PlayAnimation(kReadyMelee, -1, 0);
    if (a == 2 || a == gUnitSeams.m_pGear->GetAttackState(this, 2))
        return PlayAnimation(kReadyRanged, -1, 0);
    const int ready = a == ResolveAnimation(kReadyMelee) || a == ResolveAnimation(kReadyRanged);
    if (ready && a != kIdleState && !(IsAnimationFinished() || HasAnimationLooped())) return;
    PlayIdleAnimation(now);
}

void Unit::UpdateStop() {
    using namespace unit_basic_orders;
    if (m_AnimationState != ResolveAnimation(kIdleState)) PlayAnimation(kIdleState, -1, 0);
    if (m_pMount && m_pMount->m_AnimationState != m_pMount->ResolveAnimation(kIdleState))
        m_pMount->PlayAnimation(kIdleState, -1, 0);
}

// A horse whose living rider is not rearing with it stands at once; any other unit plays the
// rear once.
void Unit::UpdateRear() {
    using namespace unit_basic_orders;
    if (m_Type == kUnitTypeHorse && m_pRider && !m_pRider->IsDeadOrDying() &&
        m_pRider->GetCurrentOrderType() != UnitOrders_Rear) {
        PlayAnimation(kIdleState, -1, 0);
        PopOrder();
        return;
    }
    StandStill(*this);
    if (ResolveAnimation(kRearState) < 0) { // a model without the rear stands at once
        PlayAnimation(kIdleState, -1, 0);
        PopOrder();
        return;
    }
    if (m_AnimationState != ResolveAnimation(kRearState)) {
        PlayAnimation(kRearState, -1, 1);
        return;
    }
    if (!(IsAnimationFinished() || HasAnimationLooped())) return;
    PlayAnimation(kIdleState, -1, 0);
    PopOrder();
}
