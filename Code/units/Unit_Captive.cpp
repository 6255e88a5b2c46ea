// Captives: a bound unit stands in order 48 (expansion games only) until a unit comes with order
// 49 (P0 the captive) and frees it; the freed unit passes to its rescuer's owner and plays its
// release in order 50.
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/Unit_PeasantSteps.h"

namespace unit_captive {

using unit_peasant::HasCompletedCycle;

constexpr int32_t kFreeingAnimation = 0;
constexpr int32_t kBoundAnimation = 39;
constexpr int32_t kReleaseAnimation = 40;
constexpr int32_t kCaptiveCategory = 3;
constexpr float kFreeingDistance = 3.0f;

// A state the model lacks resolves below zero and counts as not playing, whatever m_AnimationState
// holds.
int IsPlaying(const Unit& unit, int32_t state) {
    const int32_t resolved = unit.ResolveAnimation(state);
    return resolved >= 0 && unit.m_AnimationState == resolved;
}

} // namespace unit_captive

// A rescuer needs a type record and must be alive. Animals, creatures and slaves are turned away,
// so one captive can't free another.
int Unit::CanFreeCaptives() const {
    if (!GetTypeRecord() || IsDeadOrDying() || IsAnimalType(m_Type) || IsCreature()) return 0;
    return !IsSlave();
}

void Unit::UpdateCaptive(uint32_t) {
    using namespace unit_captive;
    if (IsDeadOrDying()) return;
    if (!IsSlave()) {
        // The order is overwritten in place, not popped: the queue keeps its length and the next
        // turn runs idle instead of 48.
        if (UnitOrder* pOrder = GetCurrentOrder()) {
            *pOrder = UnitOrder{};
            pOrder->m_Type = UnitOrders_Idle;
            pOrder->m_Mode = kOrderModeNormal;
        }
        return;
    }
    // Started only when not yet playing, since a restart each turn would keep the animation at its
    // beginning.
    if (!IsPlaying(*this, kBoundAnimation)) PlayAnimation(kBoundAnimation, -1, 0);
}

// No progress is stored: each turn repeats the checks, then distance and animation tell which step
// is due, be it walking near, starting the freeing animation, waiting for its cycle or handing the
// captive over.
void Unit::UpdateFreeCaptive(uint32_t now) {
    using namespace unit_captive;
    if (IsDeadOrDying()) return;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    Unit* pCaptive = GetUnitByHandle(uint32_t(pOrder->m_Params[0]), 0);
    // Tested anew each turn, since the captive may die or be freed by another while this unit is
    // on its way.
    if (!pCaptive || pCaptive == this || pCaptive->m_Released || pCaptive->IsDeadOrDying() ||
        !pCaptive->IsSlave())
        return PopOrder();
    if (!gBuildingSeams.m_pReach->CanReach(kCaptiveCategory, m_Position.x, m_Position.y,
                                           pCaptive->m_Position.x, pCaptive->m_Position.y))
        return PopOrder();
    const K_Vector3 r = pCaptive->GetNearestGroundPoint(m_Position);
    // Both sides are squared: at 4 units, 16 exceeds 9 and a walk is pushed on top of this order.
    if (unit_peasant::GroundDistanceSquared(m_Position, r) > kFreeingDistance * kFreeingDistance) {
        if (PushMoveQuiet(r.x, r.y, pOrder->m_Commanded, pOrder->m_CommandValue, 2, kFreeingDistance))
            if (UnitOrder* pMove = GetCurrentOrder()) pMove->m_Params[6] = 1; // approaching
        return;
    }
    FacePosition(pCaptive->m_Position.x, pCaptive->m_Position.y, 0);
    if (!IsPlaying(*this, kFreeingAnimation)) return PlayAnimation(kFreeingAnimation, -1, 1);
    if (!HasCompletedCycle(*this)) return;
    // The type is passed unchanged, so what changes is the owner.
    pCaptive->ChangeType(pCaptive->m_Type, m_Player);
    pCaptive->ClearOrders();
    // Idle is laid down first and order 50 pushed above it, so popping 50 leaves the freed unit
    // idling.
    if (UnitOrder* pBase = pCaptive->GetCurrentOrder()) {
        *pBase = UnitOrder{};
        pBase->m_Type = UnitOrders_Idle;
        pBase->m_Mode = kOrderModeNormal;
    }
    UnitOrder freed{};
    freed.m_Type = UnitOrders_Freed;
    freed.m_Mode = kOrderModeNormal;
    pCaptive->PushOrder(&freed, 1);
    PlayIdleAnimation(now);
    PopOrder();
}

void Unit::UpdateFreed(uint32_t now) {
    using namespace unit_captive;
    if (!IsPlaying(*this, kReleaseAnimation)) {
        // A model without the release pose has nothing to play out.
        if (ResolveAnimation(kReleaseAnimation) < 0) {
            PlayIdleAnimation(now);
            return PopOrder();
        }
        return PlayAnimation(kReleaseAnimation, -1, 1);
    }
    if (!unit_peasant::HasCompletedCycle(*this)) return;
    PlayIdleAnimation(now);
    PopOrder();
}
