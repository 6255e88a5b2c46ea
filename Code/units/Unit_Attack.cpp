// The attack order: giving it, and its turn. Each turn an attacking unit is in one of three
// states: closing in (a move pushed on top brings it within reach), firing (the engage-point
// flag: it plays its ranged attack toward the target) or engaged (locked in close combat,
// Unit_Combat.cpp). The blows themselves land through the attack animations' events.
#include "k_standard/K_MathFunctions.h"
#include "database/UnitTypes.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/PathFinder.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace unitattack_internal {

// Kept squared because it is compared with GroundDistanceSquared: a last known place 40 away gives
// 1600 and is walked to, while one 20 away gives 400 and is not, as long as it can be seen.
constexpr float kLostTargetDistanceSquared = 1225.0f; // 35
constexpr uint32_t kHoldTime = 3000;
constexpr uint32_t kWoundedHoldTime = 800;
// Counted from m_PendingOrderTime, so an order stored at 5000 is given on the first turn at or
// after 6600.
constexpr uint32_t kPendingOrderDelay = 1600;
constexpr uint32_t kTurnBackTime = 250;

// Orders to a point are refused unless both coordinates pass this. A NaN would make every later
// range comparison false, and the unit could neither fire nor be found out of reach.
int IsFinitePoint(float x, float y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Height is ignored and no root is taken, so callers must square their limits. Offsets of 3 and 4
// give 25, to be compared with reach * reach.
float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

K_Vector3 PositionOf(WorldObject* pObject) {
    K_Vector3 p;
    pObject->GetPosition(p);
    return p;
}

// The kind check is what makes the static_cast valid. Null and objects of another kind both come
// back as null, so callers need only one test.
Unit* AsUnit(WorldObject* pObject) {
    return pObject && pObject->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pObject) : nullptr;
}

// A unit's indexed position, another object's position: where blows and shots aim.
K_Vector3 AimPointOf(WorldObject* pObject) {
    if (Unit* pUnit = AsUnit(pObject)) return pUnit->m_IndexedPosition;
    return PositionOf(pObject);
}

// The way is measured from the moving body's position, which need not be the unit's own
// m_Position. Without a path finder every point counts as reachable.
int IsReachable(Unit& unit, const K_Vector3& point) {
    PathFinder* pFinder = unit.GetMovingBody()->m_pPathFinder;
    return !pFinder || pFinder->CanReach(unit.GetMovingBody()->m_Position, point);
}

// An automatic attack gives up a target whose way is longer than the path search allows; a map
// without pathing has no such limit.
int IsWayTooLong(Unit& unit, const K_Vector3& point) {
    if (!unit.GetMovingBody()->m_pPathFinder) return 0;
    return IsTooFarByPath(unit.GetMovingBody(), point.x, point.y);
}

float TerrainHeight(float x, float y) {
    return GetTerrainSeam().GetHeight(x, y);
}

// The current attack's target (kind, handle): the current order's, or the order below's when a
// move was pushed over the attack. 0 without an attack.
int GetCurrentAttackTarget(Unit& unit, int32_t& kind, uint32_t& handle) {
    // Only one move is looked through; a second move below it hides the attack. The outputs are
    // written only on success, so callers give them start values. An attack on the ground also
    // succeeds, with kind -1 and kNoHandle.
    UnitOrder* pOrder = unit.GetCurrentOrder();
    if (pOrder && pOrder->m_Type == UnitOrders_Move) pOrder = unit.GetOrderBelowCurrent();
    if (!pOrder || pOrder->m_Type != UnitOrders_Attack) return 0;
    kind = pOrder->m_Params[2];
    handle = uint32_t(pOrder->m_Params[3]);
    return 1;
}

// Leaving such a fight is a special case: the order methods then mark the new order as commanded
// and set the hold, so that the remaining attackers do not pull the unit back.
int IsEngagedWithAttackers(const Unit& unit) {
    return unit.m_Engaged && unit.m_Attackers.GetCount() > 0;
}

// The order methods refuse a dead unit and a horse with m_Riding set. DeferAttack does not ask,
// because the order it stores passes through OrderAttack later.
int IsLeftAlone(Unit& unit) {
    return unit.IsDeadOrDying() || (unit.m_Type == kUnitTypeHorse && unit.m_Riding);
}

void LeavePathingGroup(Unit& unit) {
    GetUnitOrderSeam().ClearPathingGroup(&unit);
}

// What a new attack does to a fight the unit is in.
void EndCurrentFight(Unit& unit) {
    // Close combat is tested first, and the engage point is cleared here only when the unit is not
    // engaged.
    if (unit.m_Engaged)
        unit.Disengage();
    else if (unit.m_EngagePoint)
        unit.ClearEngagePoint();
}

void StoreAsPending(Unit& unit, const UnitOrder& order) {
    // A flat layout of five header words followed by the parameters, so kUnitOrderWords must hold
    // at least 5 + kUnitOrderParams. A new header field has to move the parameter offset as well.
    int32_t words[kUnitOrderWords];
    words[0] = order.m_Type;
    words[1] = order.m_Mode;
    words[2] = order.m_Commanded;
    words[3] = order.m_CommandValue;
    words[4] = order.m_Held;
    for (uint32_t i = 0; i < kUnitOrderParams; ++i) words[5 + i] = order.m_Params[i];
    unit.StorePendingOrder(words);
}

void PopKeepingCommand(Unit& unit, UnitOrder& saved) {
    // The copy comes first because the pop takes away the order that the pointer refers to. There
    // must be a current order.
    saved = *unit.GetCurrentOrder();
    unit.PopOrder();
}

// The six damage factors of a target by damage kind; 0 when it is not alive.
float TargetFactor(int32_t kind, uint32_t handle, int32_t damageKind) {
    // A damage kind outside 0 to 5 gives 0, which the CanDamage methods read as "cannot hurt this
    // target".
    if (damageKind < 0 || damageKind > 5) return 0.0f;
    if (kind == 0) {
        Unit* pUnit = GetUnitByHandle(handle, 0);
        if (!pUnit || pUnit->IsDeadOrDying()) return 0.0f;
        return pUnit->GetDefense(pUnit, damageKind);
    }
    if (kind == kObjectKindBuilding) {
        if (!GetObjectByKindAndHandle(kind, handle)) return 0.0f;
        return gMoveSeams.m_pBuildings->GetDamageFactor(handle, damageKind);
    }
    return gCombatSeams.m_pCombat->GetObjectDamageFactor(kind, handle, damageKind);
}

// A target that went into a tower: the tower is attacked instead while it stands.
void AttackTowerOf(Unit& unit, Unit& target, int32_t commanded, int32_t commandValue,
                   int32_t mode, int32_t automatic) {
    // Both callers pop the attack on the unit before they come here, so the attack on the tower
    // takes its place on the stack. If the tower is gone or dead, nothing is pushed and the unit
    // goes on with the order below.
    const uint32_t tower = gMoveSeams.m_pBuildings->FindTowerOf(&target);
    WorldObject* pTower = GetObjectByKindAndHandle(kObjectKindBuilding, tower);
    if (pTower && !pTower->IsDead()) unit.PushAttack(pTower, commanded, commandValue, mode, automatic);
}

// The building's footprint point nearest to the unit and its ground distance; the building's
// position when the buildings cannot say.
float NearestBuildingPoint(Unit& unit, WorldObject* pBuilding, K_Vector3& nearest) {
    // A negative distance means there is no answer. The result is a plain distance, not a squared
    // one, which is why the fallback takes the root.
    const float d = gMoveSeams.m_pBuildings->DistanceToFootprint(uint32_t(pBuilding->GetHandle()),
                                                                 unit.m_Position, nearest);
    if (d >= 0.0f) return d;
    nearest = PositionOf(pBuilding);
    return std::sqrt(GroundDistanceSquared(unit.m_Position, nearest));
}

} // namespace unitattack_internal

UnitOrder* Unit::MakeAttackOrder(UnitOrder* pOut, float x, float y, int32_t kind,
                                 uint32_t handle, int32_t commanded, int32_t commandValue,
                                 int32_t mode, int32_t automatic) {
    *pOut = UnitOrder{};
    // Parameter slots of an attack: 0 and 1 hold the target's place, 2 its kind, 3 its handle, 4
    // the ground flag and 5 the automatic flag. UpdateAttack and UpdatePendingOrder read the same
    // slots, so they must change together.
    pOut->m_Type = UnitOrders_Attack;
    pOut->m_Mode = mode != 0 ? mode : kOrderModeNormal;
    pOut->m_Commanded = commanded;
    pOut->m_CommandValue = commandValue;
    pOut->SetParamFloat(0, x);
    pOut->SetParamFloat(1, y);
    pOut->m_Params[2] = kind;
    pOut->m_Params[3] = int32_t(handle);
    // The ground flag starts at 0. The point versions set it to 1 after this call; set before, it
    // would be wiped.
    pOut->m_Params[4] = 0;
    pOut->m_Params[5] = automatic;
    // A side effect on the unit itself: a melee attacker that had switched to its ranged weapon
    // starts again with the close one. This happens even when the order is only queued or
    // deferred.
    m_RangedWeapon = 0;
    return pOut;
}

int Unit::OrderAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue,
                      int32_t mode, int32_t automatic) {
    using namespace unitattack_internal;
    // A return of 0 means no new order was set, which includes the case where the unit is already
    // attacking this target.
    if (!pTarget || IsLeftAlone(*this)) return 0;
    GetUnitOrderSeam().StopFollowing(this);
    const int32_t kind = int32_t(pTarget->GetKind());
    const uint32_t handle = uint32_t(pTarget->GetHandle());
    int32_t currentKind = -1;
    uint32_t currentHandle = kNoHandle;
    // Repeating the order on the same target keeps the running attack and only raises it to a
    // commanded one. If a move lies on top, it is that move which gets marked. A melee attacker
    // that was shooting drops its ranged attack and goes back to closing in.
    if (GetCurrentAttackTarget(*this, currentKind, currentHandle) && currentKind == kind &&
        currentHandle == handle) {
        UnitOrder* pCurrent = GetCurrentOrder();
        pCurrent->m_Commanded = 1;
        pCurrent->m_CommandValue = 1;
        if (IsMeleeAttacker()) {
            ClearEngagePoint();
            m_RangedWeapon = 0;
        }
        return 0;
    }
    // Only units and buildings are tested for alliance here; other kinds of object pass.
    if ((kind == kObjectKindUnit || kind == kObjectKindBuilding) &&
        pTarget->IsAlliedWith(m_Player))
        return 0;
    // Breaking away from attackers needs the hold: UpdateAttack turns an unengaged unit on its
    // weakest attacker unless m_Hold is set, which would undo this order on the next turn.
    if (IsEngagedWithAttackers(*this)) {
        if (m_AttackTargetKind == kind && m_AttackTarget == handle) return 0;
        commanded = 1;
        commandValue = 1;
        SetOrderHold();
    }
    const K_Vector3 at = PositionOf(pTarget);
    UnitOrder order;
    MakeAttackOrder(&order, at.x, at.y, kind, handle, commanded, commandValue, mode, automatic);
    // SetOrder breaks off the fight the unit was in (with the hold when attackers remain).
    const int taken = SetOrder(&order);
    // The movement, the pathing group and the old fight are cleared whether or not SetOrder took
    // the order; the caller still gets its answer.
    StopMovement();
    LeavePathingGroup(*this);
    EndCurrentFight(*this);
    return taken;
}

int Unit::OrderAttackPoint(float x, float y, int32_t commanded, int32_t commandValue,
                           int32_t mode, int32_t automatic) {
    using namespace unitattack_internal;
    if (!IsFinitePoint(x, y) || IsLeftAlone(*this)) return 0;
    GetUnitOrderSeam().StopFollowing(this);
    // Slot 1 is the ranged weapon. Without one the unit cannot fire at the ground, so the order
    // becomes a plain move to the point, or nothing when the point cannot be reached.
    if (!HasWeapon(1, this)) {
        if (!IsReachable(*this, K_Vector3(x, y, 0.0f))) return 0;
        return PushMoveOrder(x, y, commanded, commandValue, mode, GetRadius());
    }
    if (IsEngagedWithAttackers(*this)) {
        commanded = 1;
        commandValue = 1;
        SetOrderHold();
    }
    UnitOrder order;
    MakeAttackOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, automatic);
    // This flag is what keeps the order alive: no object stands behind kNoHandle, and without the
    // flag UpdateAttack would take the target for dead.
    order.m_Params[4] = 1;
    const int taken = SetOrder(&order);
    StopMovement();
    LeavePathingGroup(*this);
    EndCurrentFight(*this);
    return taken;
}

int Unit::PushAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue,
                     int32_t mode, int32_t automatic) {
    using namespace unitattack_internal;
    // The attack goes on top of the current order, which resumes once the attack is popped.
    // Alliance is not tested here; UpdateAttack ends an attack on an allied target on its turn.
    if (!pTarget || IsLeftAlone(*this)) return 0;
    GetUnitOrderSeam().StopFollowing(this);
    if (IsEngagedWithAttackers(*this)) {
        commanded = 1;
        commandValue = 1;
        SetOrderHold();
    }
    const int32_t kind = int32_t(pTarget->GetKind());
    const uint32_t handle = uint32_t(pTarget->GetHandle());
    const UnitOrder* pCurrent = GetCurrentOrder();
    // Only the top order is compared, so unlike OrderAttack this does not notice the same attack
    // lying under a move. The hold has already been set by this time.
    if (pCurrent && pCurrent->m_Type == UnitOrders_Attack && pCurrent->m_Params[2] == kind &&
        uint32_t(pCurrent->m_Params[3]) == handle)
        return 0;
    const K_Vector3 at = PositionOf(pTarget);
    UnitOrder order;
    MakeAttackOrder(&order, at.x, at.y, kind, handle, commanded, commandValue, mode, automatic);
    const int taken = PushOrder(&order, 0);
    StopMovement();
    LeavePathingGroup(*this);
    EndCurrentFight(*this);
    return taken;
}

int Unit::QueueAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue,
                      int32_t mode, int32_t automatic) {
    using namespace unitattack_internal;
    // A queued attack leaves the present movement and fight alone. The target's place is the one
    // it has now, not the one it will have when the order's turn comes.
    if (!pTarget || IsLeftAlone(*this)) return 0;
    GetUnitOrderSeam().StopFollowing(this);
    const K_Vector3 at = PositionOf(pTarget);
    UnitOrder order;
    MakeAttackOrder(&order, at.x, at.y, int32_t(pTarget->GetKind()),
                    uint32_t(pTarget->GetHandle()), commanded, commandValue, mode, automatic);
    return QueueOrder(&order);
}

int Unit::QueueAttackPoint(float x, float y, int32_t commanded, int32_t commandValue,
                           int32_t mode, int32_t automatic) {
    using namespace unitattack_internal;
    // Whether the point can be reached is not asked here; AttackPoint decides that when the order
    // comes up.
    if (!IsFinitePoint(x, y) || IsLeftAlone(*this)) return 0;
    GetUnitOrderSeam().StopFollowing(this);
    UnitOrder order;
    MakeAttackOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, automatic);
    order.m_Params[4] = 1;
    return QueueOrder(&order);
}

void Unit::DeferAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue,
                       int32_t mode, int32_t automatic) {
    using namespace unitattack_internal;
    // Nothing is ordered yet. UpdatePendingOrder gives the order later through OrderAttack, so the
    // checks for alliance and for the unit's own state are made with the facts of that moment.
    if (!pTarget) return;
    const K_Vector3 at = PositionOf(pTarget);
    UnitOrder order;
    MakeAttackOrder(&order, at.x, at.y, int32_t(pTarget->GetKind()),
                    uint32_t(pTarget->GetHandle()), commanded, commandValue, mode, automatic);
    StoreAsPending(*this, order);
}

void Unit::DeferAttackPoint(float x, float y, int32_t commanded, int32_t commandValue,
                            int32_t mode, int32_t automatic) {
    using namespace unitattack_internal;
    if (!IsFinitePoint(x, y)) return;
    UnitOrder order;
    MakeAttackOrder(&order, x, y, -1, kNoHandle, commanded, commandValue, mode, automatic);
    order.m_Params[4] = 1;
    StoreAsPending(*this, order);
}

void Unit::UpdateAttack(uint32_t now) {
    using namespace unitattack_internal;
    // The current order must be an attack, since its slots are read without a check. The tests run
    // from strongest to weakest: target gone, target hidden, engaged, firing, attacked by others,
    // and only then closing in.
    m_MoveFlag = 0;
    if (gCombatSeams.m_pCombat->IsAttackLockedByAbility(this) || IsDeadOrDying() ||
        IsHorseType(m_Type)) {
        PopOrder();
        return;
    }
    UnitOrder* pOrder = GetCurrentOrder();
    const int32_t kind = pOrder->m_Params[2];
    const uint32_t handle = uint32_t(pOrder->m_Params[3]);
    const int ground = pOrder->m_Params[4] != 0;
    WorldObject* pTarget = GetObjectByKindAndHandle(kind, handle);
    // Dead is the starting assumption, so a handle that finds no object falls through to the
    // ending below. A ground attack has no object either and sets dead back to 0.
    int dead = 1, hidden = 0, allied = 0;
    if (pTarget) {
        dead = pTarget->IsDead();
        hidden = pTarget->IsHiddenFrom(m_Player);
        allied = pTarget->IsAlliedWith(m_Player);
    } else if (ground) {
        dead = 0;
        hidden = !gCombatSeams.m_pCombat->IsPointVisible(m_Player, pOrder->GetParamFloat(0),
                                                          pOrder->GetParamFloat(1));
    }

    if (!dead && !allied) {
        Unit* pTargetUnit = AsUnit(pTarget);
        if (hidden) {
            const int32_t mode = pOrder->m_Mode;
            // These two modes do not follow a target out of sight: the order is dropped, except
            // that an engaged unit keeps it.
            if (mode == 3 || mode == 4) {
                if (!m_Engaged) PopOrder();
                return;
            }
            // The attack on a hidden unit turns into an uncommanded move to where that unit stands
            // now. A hidden building, object or ground point is not stopped here and goes on to
            // the states below.
            if (pTargetUnit) {
                // Read before the pop, after which pOrder must not be used.
                const int32_t commandValue = pOrder->m_CommandValue;
                PopOrder();
                const K_Vector3 at = PositionOf(pTargetUnit);
                if (IsTargetable() && IsReachable(*this, at))
                    PushMoveOrder(at.x, at.y, 0, commandValue, mode, GetRadius());
                return;
            }
        }
        if (m_Engaged) {
            UpdateEngaged(pTarget);
            return;
        }
        if (m_EngagePoint) {
            if (ground)
                UpdateGroundFire();
            else
                UpdateRangedFire(pTarget);
            return;
        }
        // Attackers surround a unit that is still closing in. Unless it is on hold, its order is
        // swapped for an attack on the weakest of them, with the same command, mode and automatic
        // flag.
        if (m_Attackers.GetCount() > 0) {
            PruneAttackers();
            Unit* pWeakest = m_Hold ? nullptr : GetWeakestAttacker();
            if (pWeakest) {
                UnitOrder saved;
                PopKeepingCommand(*this, saved);
                PushAttack(pWeakest, saved.m_Commanded, saved.m_CommandValue, saved.m_Mode,
                           saved.m_Params[5]);
                // The engaged state is written by hand, and only after PushAttack, because
                // PushAttack ends any current fight and would clear it again. AddAttacker records
                // the fight on the other side.
                m_AttackTargetKind = kObjectKindUnit;
                m_AttackTarget = uint32_t(pWeakest->GetHandle());
                m_Engaged = 1;
                pWeakest->AddAttacker(this);
                return;
            }
        }
        // Closing in, by kind of target. A kind not listed does nothing and the order stays.
        switch (kind) {
        case -1: AttackPoint(pOrder->GetParamFloat(0), pOrder->GetParamFloat(1)); break;
        case 0: AttackUnit(pTargetUnit); break;
        case 1: AttackBuilding(pTarget); break;
        case 2:
        case 3:
        case 11: AttackObject(pTarget); break;
        default: break;
        }
        return;
    }

    // The target is dead, gone or allied.
    ResetKnockback();
    // The old fight is cleared away completely before a new target is chosen, and the attackers
    // are pruned before the weakest is picked from them.
    ReleaseEntrance();
    Disengage();
    ClearEngagePoint();
    PruneAttackers();
    Unit* pNext = GetWeakestAttacker();
    // The order is rewritten in place instead of being replaced, so its mode, command values and
    // automatic flag carry over to the attacker. One that sits in a garrison is not taken.
    if (pNext && !pNext->m_Garrisoned) {
        const K_Vector3 at = PositionOf(pNext);
        m_AttackTargetPoint = at;
        pOrder->m_Params[3] = int32_t(pNext->GetHandle());
        pOrder->m_Params[4] = 0;
        pOrder->m_Params[2] = kObjectKindUnit;
        pOrder->SetParamFloat(0, at.x);
        pOrder->SetParamFloat(1, at.y);
        m_AttackTarget = uint32_t(pNext->GetHandle());
        m_AttackTargetKind = kObjectKindUnit;
        pNext->AddAttacker(this);
        // The offset has to be taken before the next line makes both positions equal; the other
        // way round it would be zero and there would be no displacement.
        StartDisplacement(m_IndexedPosition - m_Position, gGameTimer.GetGameTime(), kTurnBackTime, 0);
        m_IndexedPosition = m_Position;
        gCombatSeams.m_pCombat->TellComputerPlayer(this, 4);
        return;
    }
    const float px = pOrder->GetParamFloat(0), py = pOrder->GetParamFloat(1);
    // With no attacker left, a unit far from the last known place, or without sight of it, walks
    // there until the place is within its sight range. The dead handle is cleared first so that
    // the order no longer names that target.
    if (GroundDistanceSquared(K_Vector3(px, py, 0.0f), m_Position) > kLostTargetDistanceSquared ||
        !gCombatSeams.m_pCombat->IsPointVisible(m_Player, px, py)) {
        pOrder->m_Params[3] = int32_t(kNoHandle);
        OrderMove(px, py, pOrder->m_Commanded, pOrder->m_CommandValue, pOrder->m_Mode,
                  float(GetSightRange(this)));
        return;
    }
    PopOrder();
    // The state is cleared before AfterFight, so this step runs once for each fight.
    if (m_CombatState) {
        m_CombatState = 0;
        AfterFight();
    }
    const UnitOrder* pNow = GetCurrentOrder();
    // When only a last order other than an attack or a move remains, a move to the spot the unit
    // already stands on is laid over it, with that order's command value.
    if (pNow && pNow->m_Type != UnitOrders_Attack && pNow->m_Type != UnitOrders_Move &&
        GetOrderCount() <= 1 && IsTargetable())
        PushMoveOrder(m_Position.x, m_Position.y, 0, pNow->m_CommandValue, GetOrderMode(),
                      GetRadius());
    (void)now;
}

void Unit::AttackUnit(Unit* pTarget) {
    using namespace unitattack_internal;
    // The order's values are copied out because several branches pop the order and then still need
    // them.
    UnitOrder* pOrder = GetCurrentOrder();
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    const int32_t mode = pOrder->m_Mode, automatic = pOrder->m_Params[5];
    const float r = GetRadius(), tr = pTarget->GetRadius();
    float meleeMin = 0.0f, meleeMax = 0.0f, rangedMin = 0.0f, rangedMax = 0.0f;
    GetWeaponRanges(0, this, meleeMin, meleeMax);
    GetWeaponRanges(1, this, rangedMin, rangedMax);
    // Both reaches add the target's radius and twice the attacker's own. With a weapon range of 1
    // and both radii 0.5, the close reach is 1 + 0.5 + 1 = 2.5, tested as 6.25 against d2.
    const float closeReach = meleeMax + tr + 2.0f * r;
    const float rangedReach = rangedMax + tr + 2.0f * r;
    const int hidden = pTarget->IsHiddenFrom(m_Player);
    // A hidden target is measured at the place stored in the order, not at its real one.
    const K_Vector3 targetAt =
        hidden ? K_Vector3(pOrder->GetParamFloat(0), pOrder->GetParamFloat(1), 0.0f)
               : PositionOf(pTarget);
    const float d2 = GroundDistanceSquared(m_Position, targetAt);
    auto chase = [&](float distance, const K_Vector3& toward) {
        // The move goes on top of the attack, so when it ends this method runs again and measures
        // afresh. A unit that cannot move or has no way gives up the attack.
        if (!IsTargetable() || !IsReachable(*this, toward)) {
            PopOrder();
            return;
        }
        PushMoveToObject(pTarget, commanded, commandValue, mode, distance);
    };

    if (!IsWithinGuardRange()) {
        PopOrder();
        return;
    }
    if (pTarget->m_Garrisoned) {
        PopOrder();
        if (!IsUnarmed(this)) AttackTowerOf(*this, *pTarget, commanded, commandValue, mode, automatic);
        return;
    }
    const int melee = IsMeleeAttacker();
    // All places around the target are taken. A melee attacker with a ranged weapon switches to it
    // and continues below; one without drops the attack, and walks to the target only if it has at
    // most one order left.
    if (melee && !m_RangedWeapon &&
        int32_t(pTarget->GetAttackerCount()) >= pTarget->GetMaxAttackers()) {
        if (!HasWeapon(1, this)) {
            PopOrder();
            const K_Vector3 spot = pTarget->m_IndexedPosition;
            if (GetOrderCount() <= 1 && IsTargetable() && IsReachable(*this, spot))
                PushMoveOrder(spot.x, spot.y, 0, 1, mode, r);
            return;
        }
        m_RangedWeapon = 1;
    }
    if (!melee || m_RangedWeapon) {
        int closeCombat = 0;
        // Too near to shoot: a minimum of 4 and a distance of 3 give 9 < 16. A moving target is
        // waited out, a target with a free place is fought at close range, and otherwise the unit
        // steps away to a spot it can fire from.
        if (d2 < rangedMin * rangedMin) {
            if (pTarget->GetCurrentOrderType() == UnitOrders_Move) return;
            if (int32_t(pTarget->GetAttackerCount()) != pTarget->GetMaxAttackers()) {
                closeCombat = 1;
            } else {
                K_Vector3 spot;
                // The search stops one radius short of the reach tested below, so the spot lies
                // inside it. With a range of 20 and radii of 0.5 the reach is 21.5 and the search
                // ends at 21.
                if (!FindBestPositionInAnnulus(m_Position, pTarget->m_IndexedPosition, r, spot,
                                               rangedMin, rangedReach - r, this, pTarget, 0))
                    return;
                if (IsTargetable() && IsReachable(*this, spot))
                    PushMoveOrder(spot.x, spot.y, commanded, 1, mode, r);
                else
                    PopOrder();
                return;
            }
        } else if (d2 <= rangedReach * rangedReach) {
            // Firing needs a spot nobody else occupies, unless the unit is garrisoned or cannot
            // move, and always a line of sight. If either is missing, the unit goes on to look for
            // a better distance.
            if ((m_Garrisoned || !IsTargetable() || IsPositionFree(m_Position, r, this, pTarget, 1)) &&
                HasLineOfSight(pTarget->m_IndexedPosition)) {
                StartRangedAttack(pTarget);
                return;
            }
        }
        if (!closeCombat) {
            // A garrisoned unit and one in mode 4 do not walk after a target out of reach; they
            // drop the order.
            if (m_Garrisoned || mode == 4) {
                PopOrder();
                return;
            }
            if (automatic && IsWayTooLong(*this, targetAt)) {
                PopOrder();
                return;
            }
            chase(rangedReach - r, targetAt);
            return;
        }
    }
    // Close combat.
    if (m_Garrisoned) {
        PopOrder();
        return;
    }
    if (d2 > closeReach * closeReach) {
        if (mode == 4) {
            PopOrder();
            return;
        }
        // Within 15 (225 squared) the ring around the target is searched for a free spot, and the
        // attack ends if there is none. The spot itself is not used: the chase goes to the target.
        // Farther away the search is skipped, as the ring may change before arrival.
        if (d2 <= 225.0f) {
            K_Vector3 spot;
            if (!FindFreePositionRing(targetAt, r, spot, tr, closeReach, this, 0, pTarget, 0)) {
                PopOrder();
                return;
            }
        }
        if (automatic && IsWayTooLong(*this, targetAt)) {
            PopOrder();
            return;
        }
        chase(closeReach, targetAt);
        return;
    }
    // A target on hold is not engaged. It is followed more closely, down to the unit's own radius.
    if (pTarget->m_Hold) {
        if (mode == 4)
            PopOrder();
        else
            chase(r, targetAt);
        return;
    }
    // In reach but with something in between: the unit moves nearer, to its own radius, before it
    // engages.
    if (HasClearLineOfSight(pTarget->m_IndexedPosition))
        Engage(pTarget);
    else
        chase(r, pTarget->m_IndexedPosition);
}

void Unit::AttackBuilding(WorldObject* pBuilding) {
    using namespace unitattack_internal;
    UnitOrder* pOrder = GetCurrentOrder();
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    const int32_t mode = pOrder->m_Mode;
    const uint32_t handle = uint32_t(pBuilding->GetHandle());
    MoveBuildingSeam& buildings = *gMoveSeams.m_pBuildings;
    if (!IsWithinGuardRange()) {
        PopOrder();
        return;
    }
    // An attack that can do no damage with either weapon is dropped at once.
    const int closeHurts = CanDamageWithCloseWeapon(kObjectKindBuilding, handle);
    const int rangedHurts = CanDamageWithRangedWeapon(kObjectKindBuilding, handle);
    if (!closeHurts && !rangedHurts) {
        PopOrder();
        return;
    }
    const float r = GetRadius();
    // A melee attacker also comes this way once m_RangedWeapon has been set because no place at
    // the building was free.
    if ((!IsMeleeAttacker() || m_RangedWeapon) && rangedHurts) {
        float minimum = 0.0f, maximum = 0.0f;
        GetWeaponRanges(1, this, minimum, maximum);
        if (r > maximum) {
            PopOrder();
            return;
        }
        K_Vector3 aim;
        const float d = NearestBuildingPoint(*this, pBuilding, aim);
        // The building's size is not added, because the distance already runs to the nearest point
        // of its footprint.
        const float reach = maximum + 2.0f * r;
        if (d <= reach && d >= minimum) {
            if (m_Garrisoned || IsPositionFree(m_Position, r, this, nullptr, 1)) {
                StartRangedAttack(pBuilding);
                return;
            }
        } else if (d < minimum) {
            // Too near: the inner edge of the search grows by one radius, so the new spot clears
            // the minimum. A minimum of 3 and a radius of 0.5 search from 3.5.
            minimum += r;
        }
        if (mode == 4 || !IsTargetable()) return;
        K_Vector3 spot;
        // If no free spot is found, the unit walks toward the footprint point and stops one radius
        // inside its reach.
        if (FindBestPositionInAnnulus(m_Position, aim, r, spot, minimum, reach - r, this, nullptr, 0))
            PushMoveOrder(spot.x, spot.y, commanded, commandValue, mode, r);
        else
            PushMoveOrder(aim.x, aim.y, commanded, commandValue, mode, reach - r);
        return;
    }
    if (mode == 4) return;
    float meleeMin = 0.0f, meleeMax = 0.0f;
    GetWeaponRanges(0, this, meleeMin, meleeMax);
    const float closeReach = meleeMax + r;
    K_Vector3 work;
    // Close combat uses the building's work positions. With a place already reserved here, the
    // distance is measured to that place and not to the building, and the unit engages only once
    // it stands there.
    if (m_WorkPositionBuilding == handle && m_WorkPositionIndex >= 0 &&
        buildings.GetWorkPositionPointAt(handle, m_WorkPositionIndex, work)) {
        if (GroundDistanceSquared(m_Position, work) <= closeReach * closeReach)
            Engage(pBuilding);
        else if (IsReachable(*this, work))
            PushMoveOrder(work.x, work.y, commanded, 1, mode, r);
        return;
    }
    const float reachRadius = GetObjectReachRadius(pBuilding);
    // Beyond twice the reach radius, that is 10 for a radius of 5, no place is reserved yet. The
    // unit only makes sure that a free one exists and can be reached, and then approaches the
    // building.
    if (GroundDistanceSquared(m_Position, PositionOf(pBuilding)) >
        4.0f * reachRadius * reachRadius) {
        const int32_t free =
            gUnitSeams.m_pBuildings->FindNearestFreeWorkPosition(handle, m_Position.x, m_Position.y);
        if (free >= 0 && buildings.GetWorkPositionPointAt(handle, free, work) &&
            IsReachable(*this, work))
            PushMoveToObject(pBuilding, commanded, commandValue, mode, r);
        else
            PopOrder();
        return;
    }
    // No place to be had: a unit with a ranged weapon keeps the order and takes the firing branch
    // on its next turn, others give up.
    if (!ReserveEntrance(handle)) {
        if (HasWeapon(1, this))
            m_RangedWeapon = 1;
        else
            PopOrder();
        return;
    }
    if (buildings.GetWorkPositionPointAt(handle, m_WorkPositionIndex, work) &&
        IsReachable(*this, work)) {
        PushMoveOrder(work.x, work.y, commanded, commandValue, mode, r);
        StopMovement();
        return;
    }
    // The reserved place cannot be reached, so it is given back before the order ends; otherwise
    // it would stay taken.
    ReleaseEntrance();
    PopOrder();
}

void Unit::AttackObject(WorldObject* pObject) {
    using namespace unitattack_internal;
    UnitOrder* pOrder = GetCurrentOrder();
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    const int32_t mode = pOrder->m_Mode;
    const float r = GetRadius();
    // The object's size as an attacker sees it; a point target has none.
    const float objectRadius = GetObjectReachRadius(pObject);
    const K_Vector3 at = PositionOf(pObject);
    const float d2 = GroundDistanceSquared(m_Position, at);
    const int melee = IsMeleeAttacker() && !m_RangedWeapon;
    float minimum = 0.0f, maximum = 0.0f;
    // Weapon slot 0 is the close weapon and slot 1 the ranged one.
    GetWeaponRanges(melee ? 0 : 1, this, minimum, maximum);
    if (!melee) {
        // The object's own radius counts toward the reach: a range of 10, a radius of 0.5 and an
        // object of 2 give 13. The close reach below adds the attacker's radius only once.
        const float reach = maximum + 2.0f * r + objectRadius;
        if (d2 <= reach * reach && IsPositionFree(m_Position, r, this, nullptr, 0)) {
            StartRangedAttack(pObject);
            return;
        }
        if (mode != 4 && IsReachable(*this, at)) {
            // The result of the search is not tested, so the object's own position serves as the
            // starting value.
            K_Vector3 spot = at;
            FindBestPositionInAnnulus(m_Position, at, r, spot, r, maximum + r, this, pObject, 0);
            PushMoveOrder(spot.x, spot.y, commanded, commandValue, mode, r);
            return;
        }
    } else {
        const float reach = maximum + r + objectRadius;
        if (d2 <= reach * reach) {
            Engage(pObject);
            return;
        }
        if (mode != 4 && IsReachable(*this, at)) {
            PushMoveOrder(at.x, at.y, commanded, commandValue, mode, reach);
            return;
        }
    }
    // Reached when the object is out of reach and the unit may not or cannot walk to it.
    PopOrder();
}

void Unit::AttackPoint(float x, float y) {
    using namespace unitattack_internal;
    if (!IsWithinGuardRange()) {
        PopOrder();
        return;
    }
    UnitOrder* pOrder = GetCurrentOrder();
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    const int32_t mode = pOrder->m_Mode;
    const float r = GetRadius();
    float m = 0.0f, maximum = 0.0f;
    GetWeaponRanges(1, this, m, maximum);
    // A point has no size, so only the unit's own radius is added to the range.
    const float reach = maximum + r;
    const K_Vector3 point(x, y, 0.0f);
    const float d2 = GroundDistanceSquared(m_Position, point);
    // Here the minimum range counts as well: a unit standing too near the point has to move away
    // before it fires.
    if (d2 >= m * m && d2 <= reach * reach && IsPositionFree(m_Position, r, this, nullptr, 1)) {
        StartRangedAttackAtPoint(x, y);
        return;
    }
    if (mode == 4 || !IsReachable(*this, point)) {
        PopOrder();
        return;
    }
    K_Vector3 spot;
    // When no spot is found nothing is pushed. The order stays, and the search is made again on
    // the next turn.
    if (FindBestPositionInAnnulus(m_Position, point, r, spot, m, reach - r, this, nullptr, 0))
        PushMoveOrder(spot.x, spot.y, commanded, commandValue, GetOrderMode(), r);
}

void Unit::StartRangedAttack(WorldObject* pTarget) {
    using namespace unitattack_internal;
    if (!pTarget || pTarget->IsDead()) return;
    // From the next turn this flag sends UpdateAttack to the firing methods instead of closing in.
    // The hold and the motion are cleared, and the indexed position is fixed where the unit
    // stands.
    m_EngagePoint = 1;
    m_Hold = 0;
    m_HoldTime = 0;
    m_Motion = K_Vector3();
    m_AttackTarget = uint32_t(pTarget->GetHandle());
    m_AttackTargetKind = int32_t(pTarget->GetKind());
    m_AttackTargetPoint = PositionOf(pTarget);
    m_IndexedPosition = m_Position;
    const K_Vector3 aim = AimPointOf(pTarget);
    FacePosition(aim.x, aim.y, 0);
    PlayCombatAnimation(2);
    gCombatSeams.m_pCombat->TellComputerPlayer(this, 2);
}

void Unit::StartRangedAttackAtPoint(float x, float y) {
    m_EngagePoint = 1;
    m_Hold = 0;
    m_HoldTime = 0;
    m_Motion = K_Vector3();
    // No object is attacked, so kind and handle take their empty values. Orders carry only x and
    // y, so the height comes from the terrain.
    m_AttackTarget = kNoHandle;
    m_AttackTargetKind = -1;
    m_AttackTargetPoint = K_Vector3(x, y, unitattack_internal::TerrainHeight(x, y));
    m_IndexedPosition = m_Position;
    FacePosition(x, y, 0);
    PlayCombatAnimation(2);
}

namespace unitattack_internal {
// Firing's last two steps: the shot's swing and the facing.
void KeepFiring(Unit& unit, const K_Vector3& aim) {
    // Read before the animation is played again, because a restart would lose the sign that the
    // last shot had ended.
    const int shotEnded = unit.IsAnimationFinished() || unit.HasAnimationLooped();
    unit.PlayCombatAnimation(2);
    if (shotEnded) {
        // Between two shots the unit is set back on its indexed position, never in the middle of a
        // swing.
        const K_Vector3 at = unit.m_IndexedPosition;
        unit.SetPosition(at.x, at.y, 0.0f);
    }
    unit.FacePosition(aim.x, aim.y, 0);
}
} // namespace unitattack_internal

void Unit::UpdateRangedFire(WorldObject* pTarget) {
    using namespace unitattack_internal;
    UnitOrder* pOrder = GetCurrentOrder();
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    const int32_t mode = pOrder->m_Mode, automatic = pOrder->m_Params[5];
    Unit* pTargetUnit = AsUnit(pTarget);
    // The target has gone into a tower. The engage point is cleared before the order is popped, so
    // the attack on the tower begins with closing in.
    if (pTargetUnit && pTargetUnit->m_Garrisoned) {
        ClearEngagePoint();
        PopOrder();
        AttackTowerOf(*this, *pTargetUnit, commanded, commandValue, mode, automatic);
        return;
    }
    float m = 0.0f, maximum = 0.0f;
    GetWeaponRanges(1, this, m, maximum);
    // A maximum of 0 means there is nothing to fire with, so the attack ends.
    if (maximum == 0.0f) {
        ClearEngagePoint();
        PopOrder();
        return;
    }
    const float r = GetRadius(), tr = pTargetUnit ? pTargetUnit->GetRadius() : 0.0f;
    const float reach = maximum + tr + 2.0f * r;
    const K_Vector3 at = PositionOf(pTarget);
    float d2 = GroundDistanceSquared(m_Position, at);
    if (pTarget->GetKind() == kObjectKindBuilding) {
        // A building is fired at from where its footprint is in reach, as the closing in chose.
        K_Vector3 nearest;
        const float d = NearestBuildingPoint(*this, pTarget, nearest);
        // Squared again to fit the comparisons below, which all use squared distances.
        d2 = d * d;
    }
    // Only the firing state ends here. The order stays, and on the next turn the closing in
    // chooses between close combat and stepping away.
    if (d2 < m * m) {
        ClearEngagePoint();
        return;
    }
    // The target has left the reach. The unit first looks for another one; only if that brings no
    // attack is the old target pushed again, so that it is followed.
    if (d2 > reach * reach) {
        ClearEngagePoint();
        PopOrder();
        ScanForTargets();
        const UnitOrder* pNow = GetCurrentOrder();
        if (!pNow || pNow->m_Type != UnitOrders_Attack)
            PushAttack(pTarget, commanded, 1, mode, automatic);
        return;
    }
    // The order's point follows the target while it is fired at. If the target then vanishes,
    // UpdateAttack has a recent place to judge by.
    pOrder->SetParamFloat(0, at.x);
    pOrder->SetParamFloat(1, at.y);
    const K_Vector3 aim = AimPointOf(pTarget);
    // The line of sight is lost: the unit moves to a spot within range and keeps the attack below
    // the move, or drops the attack when no such spot can be reached. A garrisoned unit skips this
    // test.
    if (!m_Garrisoned && !HasLineOfSight(aim)) {
        ClearEngagePoint();
        K_Vector3 spot;
        if (FindBestPositionInAnnulus(m_IndexedPosition, at, r, spot, m, reach - r, this, pTarget, 0) &&
            IsTargetable() && IsReachable(*this, spot))
            PushMoveOrder(spot.x, spot.y, 1, commandValue, mode, r);
        else
            PopOrder();
        return;
    }
    KeepFiring(*this, aim);
}

void Unit::UpdateGroundFire() {
    // A point does not move and the unit stands still, so range and sight are not measured again;
    // the firing goes on until UpdateAttack or a new order ends it.
    const UnitOrder* pOrder = GetCurrentOrder();
    unitattack_internal::KeepFiring(
        *this, K_Vector3(pOrder->GetParamFloat(0), pOrder->GetParamFloat(1), 0.0f));
}

void Unit::PlayCombatAnimation(int32_t state) {
    // The mount is given its own animation, but only when it is not already in it, so that it does
    // not start over each turn.
    if (m_pMount && m_Riding) {
        if (m_pMount->m_AnimationState != m_pMount->ResolveAnimation(10))
            m_pMount->PlayAnimation(10, -1, 0);
    }
    const int32_t wanted = gUnitSeams.m_pGear->GetAttackState(this, state);
    // A swing still running is left alone. This is called every turn while firing, and restarting
    // each time would keep the swing from ever reaching its end.
    if (m_AnimationState == ResolveAnimation(wanted) && !IsAnimationFinished()) return;
    PlayAnimation(wanted, -1, 0);
}

int Unit::CanDamageWithCloseWeapon(int32_t kind, uint32_t handle) {
    // A negative weapon means the unit has none of this sort. Otherwise a damage factor of exactly
    // 0 is what counts as harmless.
    if (GetCloseCombatWeapon(this) < 0) return 0;
    return unitattack_internal::TargetFactor(kind, handle, GetWeaponDamageKind(0, this)) != 0.0f;
}

int Unit::CanDamageWithRangedWeapon(int32_t kind, uint32_t handle) {
    if (GetRangedWeapon(this) < 0) return 0;
    return unitattack_internal::TargetFactor(kind, handle, GetWeaponDamageKind(1, this)) != 0.0f;
}

int Unit::CanDamage(int32_t kind, uint32_t handle) {
    return CanDamageWithCloseWeapon(kind, handle) || CanDamageWithRangedWeapon(kind, handle);
}

int Unit::IsWithinGuardRange() {
    using namespace unitattack_internal;
    // Only mode 3 ties a unit to something it guards; other modes have no limit.
    if (GetOrderMode() != 3) return 1;
    const float sight = float(GetSightRange(this));
    if (m_GuardKind == kObjectKindUnit) {
        Unit* pGuarded = GetUnitByHandle(m_GuardTarget, 0);
        // With the guarded unit gone, the guard is cleared and the unit may fight freely from then
        // on.
        if (!pGuarded || pGuarded->IsDeadOrDying()) {
            ClearGuardTarget();
            return 1;
        }
        // The limits depend on what is guarded. With a sight of 20 the unit may be 10 away from a
        // guarded unit, 28 from a building and 20 from a point.
        const float limit = 0.5f * sight;
        return GroundDistanceSquared(m_Position, pGuarded->m_Position) <= limit * limit;
    }
    if (m_GuardKind == kObjectKindBuilding) {
        WorldObject* pBuilding = GetObjectByKindAndHandle(kObjectKindBuilding, m_GuardTarget);
        if (!pBuilding || pBuilding->IsDead()) {
            ClearGuardTarget();
            return 1;
        }
        const float limit = 1.4f * sight;
        return GroundDistanceSquared(m_Position, PositionOf(pBuilding)) <= limit * limit;
    }
    if (!m_GuardPointValid) return 1;
    return GroundDistanceSquared(m_Position, m_GuardPoint) <= sight * sight;
}

void Unit::ClearOrderHold() {
    m_Hold = 0;
    m_HoldTime = 0;
}

void Unit::UpdateOrderHold(uint32_t now) {
    using namespace unitattack_internal;
    if (!m_Hold) return;
    // The lifetime is chosen anew each turn, so a unit wounded while on hold is released sooner. A
    // hold from 10000 ends at 13000, or at 10800 when wounded.
    const uint32_t lifetime = IsWounded() ? kWoundedHoldTime : kHoldTime;
    if (now >= m_HoldTime + lifetime) ClearOrderHold();
}

void Unit::UpdatePendingOrder(uint32_t now) {
    using namespace unitattack_internal;
    if (!m_PendingOrderActive || now < m_PendingOrderTime + kPendingOrderDelay) return;
    // Cleared before anything is given, so a stored order is tried only once, even if it is then
    // refused.
    m_PendingOrderActive = 0;
    m_PendingOrderTime = 0;
    if (IsDeadOrDying() || !m_PendingOrderFlag) return;
    m_PendingOrderFlag = 0;
    // Worked on as a copy, so that giving the order cannot change it halfway through.
    const UnitOrder order = m_PendingOrder;
    const float x = order.GetParamFloat(0), y = order.GetParamFloat(1);
    const int32_t kind = order.m_Params[2];
    if (order.m_Type == UnitOrders_Move) {
        if (kind == -1) {
            // Slot 4 depends on the type: for a move it is a distance stored as a float, for an
            // attack it is the ground flag.
            OrderMove(x, y, order.m_Commanded, order.m_CommandValue, order.m_Mode,
                      order.GetParamFloat(4));
        } else if (WorldObject* pObject = GetObjectByKindAndHandle(kind, uint32_t(order.m_Params[3]))) {
            OrderMoveToObject(pObject, order.m_Commanded, order.m_CommandValue, order.m_Mode,
                              order.GetParamFloat(4));
        }
        return;
    }
    if (order.m_Type == UnitOrders_Attack) {
        // The order is given as if it were new, with the usual checks. If its object no longer
        // exists, nothing happens.
        if (order.m_Params[4]) {
            OrderAttackPoint(x, y, order.m_Commanded, order.m_CommandValue, order.m_Mode,
                             order.m_Params[5]);
        } else if (WorldObject* pObject = GetObjectByKindAndHandle(kind, uint32_t(order.m_Params[3]))) {
            OrderAttack(pObject, order.m_Commanded, order.m_CommandValue, order.m_Mode,
                        order.m_Params[5]);
        }
        return;
    }
    SetOrder(&order);
}

// Order 26: an attack that ended mid-swing lets the swing play out, facing the target, and then
// gives way to the order below. The loop is stopped so the swing ends at its last frame.
void Unit::UpdateFinishSwing(uint32_t now) {
    using namespace unitattack_internal;
    (void)now;
    // A unit already locked in a new fight does not wait for the old swing.
    if (m_Engaged) {
        PopOrder();
        return;
    }
    if (m_EngagePoint) ClearEngagePoint();
    const int32_t kind = m_AttackTargetKind;
    // Turning needs a target that still exists and is of a kind in this range. After an attack on
    // the ground the unit keeps its facing.
    if (m_AttackTarget != kNoHandle && kind >= kObjectKindUnit && kind <= kObjectKindStaticObject) {
        if (WorldObject* pTarget = GetObjectByKindAndHandle(kind, m_AttackTarget)) {
            const K_Vector3 at = PositionOf(pTarget);
            FacePosition(at.x, at.y, 0);
        }
    }
    const int32_t gearState = GetUnitOrderSeam().GetGearAttackState(this);
    // A negative state from the gear means it has none of its own, and the general attack state 2
    // is used.
    const int32_t attackState = gearState >= 0 ? gearState : 2;
    const int32_t state = m_AnimationState;
    // The unit's state may hold either the plain number or the one it resolves to, so both forms
    // are compared.
    const int swinging = state >= 0 && (state == attackState || state == 2 ||
                                        state == ResolveAnimation(attackState) ||
                                        state == ResolveAnimation(2));
    if (swinging && !IsAnimationFinished() && !HasAnimationLooped()) {
        // Looping is turned off in the unit and in its model alike, and the order stays until the
        // animation reports its end.
        m_Looping = 0;
        m_Model.SetLooping(0);
        return;
    }
    // The swing has ended, or there was none, and the order below takes over.
    PopOrder();
}
