// Absorbing: a unit walks up to one of its own units and absorbs it (order 43: the other dies,
// this one is restored or equipped), or to a corpse for a reward (order 44). After one
// absorption the order looks for the next target nearby.
#include "buildings/Building.h"
#include "buildings/BuildingSeams.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/Unit_PeasantSteps.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/WorldIndexes.h"

#include <cmath>
#include <cstring>

namespace unit_absorb {

using namespace unit_peasant;

constexpr int32_t kAbsorbUnitAnimation = 23;
constexpr int32_t kAbsorbCorpseAnimation = 21;
// Contact tests compare squared distances, so this counts as 0.04 there.
constexpr float kContact = 0.2f;
constexpr float kWalkDistance = 10.0f;
constexpr int32_t kCorpseRewardRow = 6;
constexpr int32_t kUndeadGainRow = 227;
constexpr int32_t kAbsorbGearKind = 6;

// Looks the handle up again on every call, as the target may be gone since the last update. A dead
// unit is still returned, because order 44 needs it; callers test for death themselves.
Unit* TargetOf(const UnitOrder& order) {
    const uint32_t handle = uint32_t(order.m_Params[0]);
    if (handle == kNoHandle) return nullptr;
    Unit* p = GetUnitByHandle(handle, 0);
    return p && !p->IsFree() && !p->m_Released ? p : nullptr;
}

// The point of the target's box nearest the unit.
K_Vector3 NearestPointOf(const Unit& unit, const Unit& target) {
    return target.GetNearestGroundPoint(unit.m_Position);
}

// The running animation is the only record that an absorption has begun. A negative resolved state
// counts as not playing.
int IsPlaying(const Unit& unit, int32_t state) {
    const int32_t resolved = unit.ResolveAnimation(state);
    return resolved >= 0 && unit.m_AnimationState == resolved;
}

int IsUnburdened(const Unit& unit) {
    return !unit.m_pMount && !PackHorseOf(unit);
}

// Going back to idle also keeps a following absorb order from finding the old animation still
// playing.
void Settle(Unit& unit) {
    StandStill(unit);
    unit.m_MoveFlag = 0;
    unit.PlayAnimation(kIdleAnimation, -1, 0);
}

struct KeyList {
    uint32_t m_Keys[512];
    uint32_t m_Count = 0;
};

// Keeps the first 512 keys and drops later ones; the return value is 1 either way.
int CollectKey(uint32_t key, void* pUser) {
    KeyList& list = *static_cast<KeyList*>(pUser);
    if (list.m_Count < 512) list.m_Keys[list.m_Count++] = key;
    return 1;
}

// Walks up to the target: the horse is left outside within 11, the last 10 follow the target
// itself, stopping 0.2 short. 0 when the target cannot be reached.
int Approach(Unit& unit, Unit& target, const UnitOrder& order) {
    const K_Vector3 r = NearestPointOf(unit, target);
    if (!CanReach(unit, r)) return 0;
    const int32_t commanded = order.m_Commanded, commandValue = order.m_CommandValue;
    const float c = std::sqrt(GroundDistanceSquared(unit.m_Position, r));
    if (c > kWalkDistance) {
        if (unit.LeaveHorse(r, commanded, commandValue)) return 1;
        unit.PushMoveQuiet(r.x, r.y, commanded, commandValue, kWalkMode, unit.GetRadius());
        return 1;
    }
    if (unit.LeaveHorse(r, commanded, commandValue)) return 1;
    // After a successful push the move is the current order, so the mark lands on it and not on
    // the absorb order beneath.
    if (unit.PushMoveToObject(&target, 0, 0, kWalkMode, kContact))
        if (UnitOrder* pMove = unit.GetCurrentOrder()) pMove->m_Params[6] = 1; // approaching
    // Still 1 when the push failed: the absorb order stays and tries again at its next update.
    return 1;
}

// The follow-up: order 43 or 44 again on the nearest target found, with the search's mark.
int ChainTo(Unit& unit, int32_t type, int corpses) {
    Unit* pNext = unit.FindAbsorbTarget(corpses);
    if (!pNext) return 0;
    UnitOrder next{};
    next.m_Type = type;
    next.m_Mode = unit.GetOrderMode();
    next.m_Commanded = 1;
    next.m_Params[0] = int32_t(uint32_t(pNext->GetHandle()));
    const float mark = kContact;
    // The slot holds an integer, so the float goes in by its bits; a plain assignment would turn
    // 0.2 into 0.
    std::memcpy(&next.m_Params[1], &mark, sizeof mark);
    unit.PushOrder(&next, 1);
    return 1;
}

} // namespace unit_absorb

// Own, living, absorbable units for order 43; for order 44 corpses of any side. Ties keep the
// first found, in the sweep index's order.
Unit* Unit::FindAbsorbTarget(int corpses) {
    using namespace unit_absorb;
    SweepIndex& index = gSweepIndexes[kSweepUnits];
    if (!index.GetQuantum()) return nullptr;
    // Half the side of a square, and nothing later trims its corners: with a sight range of 20, a
    // unit 18 away on both axes, about 25.5 off, can still be chosen.
    const float half = float(GetSightRange(this));
    KeyList keys;
    index.QueryRect(CollectKey, &keys,
                    SweepRect{m_Position.x - half, m_Position.y - half, m_Position.x + half, m_Position.y + half});
    Unit* pBest = nullptr;
    float best = 0.0f;
    for (uint32_t i = 0; i < keys.m_Count; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(keys.m_Keys[i]);
        if (!p || p == this || p->m_Released || p->m_Garrisoned) continue;
        if (corpses) {
            if (!p->IsDeadOrDying() || p->IsInactive()) continue;
        } else if (p->m_Player != m_Player || p->IsDeadOrDying() || !p->GetActionTargetFlag()) {
            continue;
        }
        const float d = GroundDistanceSquared(m_Position, p->m_Position);
        // Distance is tested first, so reachability is asked only for a unit that would replace
        // the best so far.
        if (pBest && d >= best) continue;
        if (!gBuildingSeams.m_pReach->CanReach(GetPathingCategory(), p->m_Position.x, p->m_Position.y,
                                               m_Position.x, m_Position.y))
            continue;
        pBest = p;
        best = d;
    }
    return pBest;
}

// Each call takes one step: approach, then on contact strike and start the animation, then wait
// for its cycle and pay out. The playing case must come before the others, because the target has
// been struck by then and a dead one no longer passes the contact test.
void Unit::UpdateAbsorbUnit(uint32_t) {
    using namespace unit_absorb;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    if (m_Garrisoned) return PopOrder();
    Unit* t = TargetOf(*pOrder);
    const int playing = IsPlaying(*this, kAbsorbUnitAnimation);
    // Without a target this is the unit's own position, so an absorption under way can finish
    // after the target is gone.
    const K_Vector3 r = t ? NearestPointOf(*this, *t) : m_Position;
    const int contact = t && GroundDistanceSquared(m_Position, r) <= kContact * kContact && IsUnburdened(*this) &&
                        !t->IsDeadOrDying() && !t->m_Garrisoned;
    if (playing) {
        FacePosition(r.x, r.y, 0);
        // The target is turned the way this unit looks, so it has its back to it.
        if (t) t->FaceDirection(GetForward(), 0);
        if (!HasCompletedCycle(*this)) return;
        // A finished absorption ends the order here without calling ChainTo; the search below runs
        // only when the target is missing, dead or garrisoned while no absorption is playing.
        PopOrder();
        Settle(*this);
        if (m_Type == kUnitTypeRestorer) {
            // The amount is the whole maximum, not the missing part: with 30 of 100 left, 100 is
            // passed.
            ChangeHealth(IntToFixed(GetMaxHealth(this)));
            ChangeStamina(IntToFixed(GetMaxStamina(this)));
        } else if (const Data_RiziruGear* pGear = FindRiziruGearOfKind(kAbsorbGearKind)) {
            EquipRiziruGear(pGear->m_Id);
        }
        return;
    }
    if (contact) {
        FacePosition(r.x, r.y, 0);
        PlayAnimation(kAbsorbUnitAnimation, -1, 1);
        t->PlayAnimation(kIdleAnimation, -1, 1);
        // Twice the maximum, so a target with at most 100 health takes 200. The blow falls as the
        // animation starts, not when it ends.
        t->ChangeHealth(-2 * IntToFixed(t->GetMaxHealth(t)));
        return;
    }
    if (t && !t->IsDeadOrDying() && !t->m_Garrisoned) {
        if (!Approach(*this, *t, *pOrder)) PopOrder();
        return;
    }
    // Read before PopOrder, since pOrder points to the order being removed.
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    PopOrder();
    if (ChainTo(*this, UnitOrders_AbsorbUnit, 0)) return;
    K_Vector3 spot;
    // Reached only when no next target was found; if there is no free position either, no order is
    // pushed.
    if (FindFreePosition(m_Position, GetRadius(), spot, this, 35.0f, nullptr, 0))
        PushMoveQuiet(spot.x, spot.y, commanded, commandValue, GetOrderMode(), GetRadius());
}

void Unit::UpdateAbsorbCorpse(uint32_t) {
    using namespace unit_absorb;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    if (m_Garrisoned) return PopOrder();
    Unit* t = TargetOf(*pOrder);
    const int playing = IsPlaying(*this, kAbsorbCorpseAnimation);
    const K_Vector3 r = t ? NearestPointOf(*this, *t) : m_Position;
    // Playing alone counts as contact, so a started absorption runs to its end even if the corpse
    // vanishes.
    const int contact = playing || (t && CanReach(*this, r) && IsUnburdened(*this) &&
                                    GroundDistanceSquared(m_Position, r) <= kContact * kContact);
    if (contact) {
        if (!playing) {
            FacePosition(r.x, r.y, 0);
            PlayAnimation(kAbsorbCorpseAnimation, -1, 1);
            return;
        }
        if (!HasCompletedCycle(*this)) return;
        PopOrder();
        Settle(*this);
        if (m_Type == kUnitTypeCorpseEater) {
            const Data_Abilities* pRow = gDatLoader.FindAbilitiesRecord(kCorpseRewardRow);
            if (Player* pOwner = gPlayerManager.GetPlayer(m_Player); pOwner && pRow) {
                // The test for a positive amount also guards the cast: -5 would become 4294967291.
                if (pRow->m_Open31 > 0) pOwner->AddRice(uint32_t(pRow->m_Open31), 0);
                if (pRow->m_Open34 > 0) pOwner->AddWater(uint32_t(pRow->m_Open34), 0);
            }
            // The corpse goes even if no reward was paid. Types matching neither branch gain
            // nothing and leave it lying.
            if (t) gUnitManager.FreeUnit(t);
        } else if (m_Type == kUnitTypeUndead && IsExpansionGame()) {
            const Data_Abilities* pRow = gDatLoader.FindAbilitiesRecord(kUndeadGainRow);
            // The gain is a share of current health, not of the maximum: 20 percent at 50 health
            // adds about 10.
            if (pRow) ChangeHealth(FixedMul(m_Health, FixedDiv(IntToFixed(pRow->m_HealPercent), IntToFixed(100))));
            if (t) gUnitManager.FreeUnit(t);
        }
        return;
    }
    if (t && t->IsDeadOrDying() && !t->IsInactive()) {
        if (!Approach(*this, *t, *pOrder)) PopOrder();
        return;
    }
    PopOrder();
    // If no corpse is found the order simply ends, without the step to a free position that order
    // 43 makes.
    ChainTo(*this, UnitOrders_AbsorbCorpse, 1);
}
