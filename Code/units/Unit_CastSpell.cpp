// Order 31: a caster walks into range of a spell's target and plays the spell's cast animation;
// the spell itself acts through the animation's events. P0 the spell (Data_Spells), P1 the
// target's handle, P2 its kind (0 unit, 1 building, 2 object, 3 static object), P3 and P4 the
// point of a spell without a target.
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/Unit_PeasantSteps.h"
#include "world/GameGlobals.h"

#include <cmath>

namespace unit_castspell {

constexpr int32_t kRidingCast = 51;
constexpr int32_t kCastSpeech = 19;
constexpr int32_t kStaminaTechnique = 9;

// A unit counts as gone from the moment it is dying, other objects only once they are dead.
int IsGone(WorldObject* pTarget) {
    if (pTarget->GetKind() == kObjectKindUnit) return static_cast<Unit*>(pTarget)->IsDeadOrDying();
    return pTarget->IsDead();
}

} // namespace unit_castspell

// Works without a stored state: while the cast animation plays, the turn belongs to the cast;
// otherwise the caster starts it when in range or walks closer. Leash, range and stamina are
// tested before the start and not during the cast, but the loss of a required target ends the
// order even then.
void Unit::UpdateCastSpell(uint32_t now) {
    using namespace unit_castspell;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    const Data_Spells* pSpell = gDatLoader.FindSpellsRecord(pOrder->m_Params[0]);
    if (!pSpell) return PopOrder(); // an id from a saved order or a peer
    const int32_t kind = pOrder->m_Params[2];
    WorldObject* pTarget = kind >= kObjectKindUnit && kind <= kObjectKindStaticObject
                               ? GetObjectByKindAndHandle(kind, uint32_t(pOrder->m_Params[1]))
                               : nullptr;
    const int needsTarget = pSpell->m_NeedsTarget != 0;
    if (needsTarget && (!pTarget || IsGone(pTarget))) return PopOrder();
    K_Vector3 aim = pTarget ? pTarget->m_Position
                            : K_Vector3(pOrder->GetParamFloat(3), pOrder->GetParamFloat(4), 0.0f);
    if (!std::isfinite(aim.x) || !std::isfinite(aim.y)) return PopOrder();
    const int self = pTarget == this;

    // With a spell range of 10, a radius of 0.5 and no tower bonus the reach is 10.5. The walk at
    // the end is pushed with 10 - 0.5 = 9.5, which leaves a margin of one unit.
    float range = pSpell->m_Range + GetRadius();
    range += GetTowerRangeBonus();
    const int32_t cast = m_pMount ? kRidingCast : pSpell->m_CastState;
    const int32_t resolved = ResolveAnimation(cast);

    if (resolved >= 0 && m_AnimationState == resolved) {
        if (!unit_peasant::HasCompletedCycle(*this)) {
            if (!self) FacePosition(aim.x, aim.y, 0);
            return;
        }
        // Read before the pop, after which pOrder must not be used.
        const int32_t mode = pOrder->m_Mode;
        PopOrder();
        m_MotionRecord.m_Velocity = K_Vector3();
        PlayIdleAnimation(now);
        if (m_pMount) m_pMount->PlayAnimation(10, -1, 0);
        // With a single order left, the caster gets a move to its own position that carries on the
        // cast's mode.
        if (IsTargetable() && GetOrderCount() == 1)
            PushMoveOrder(m_Position.x, m_Position.y, 0, 0, mode, GetRadius());
        return;
    }
    if (IsBeyondGuardLeash(pTarget)) return PopOrder();

    if (unit_peasant::GroundDistanceSquared(m_Position, aim) <= range * range) {
        int canCast = 0;
        if (m_Type == kUnitTypeGatherer) {
            canCast = gUnitSeams.m_pSpecialManagers->GetSpawnCount(this) != 0;
        } else {
            // Compared in fixed point: a cost of 40 with a modifier of 0.5 asks for 20 stamina.
            // Nothing is deducted here.
            const int32_t modifier = FloatToFixed(GetTechniqueModifier(kStaminaTechnique, 1));
            canCast = m_Stamina >= FixedMul(IntToFixed(pSpell->m_StaminaCost), modifier);
        }
        if (canCast && resolved >= 0) {
            if (!self) FacePosition(aim.x, aim.y, 0);
            if (pTarget && pTarget->GetKind() == kObjectKindUnit)
                gCombatSeams.m_pPresentation->PlaySpeech(this, kCastSpeech);
            PlayAnimation(cast, -1, 1);
        } else {
            // The order stays, so a caster short of stamina waits in range and tries again next
            // turn.
            unit_peasant::GoIdle(*this);
        }
        if (m_pMount && m_pMount->m_AnimationState != m_pMount->ResolveAnimation(10))
            m_pMount->PlayAnimation(10, -1, 0);
        return;
    }
    // A spell aimed at a bare point is not walked to: out of range, its order ends.
    if (!pTarget) return PopOrder();
    if (!m_Garrisoned && IsTargetable() && unit_peasant::CanReach(*this, aim))
        PushMoveToObject(pTarget, pOrder->m_Commanded, pOrder->m_CommandValue, pOrder->m_Mode,
                         pSpell->m_Range - GetRadius());
}
