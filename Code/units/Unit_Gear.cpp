// The unit's side of battle gear and abilities: which gear it can get where, equipping and
// switching it (through the gear order, 29), the queries that tell whether an ability keeps the
// unit busy or locks its attacks, the abilities it carries, and the triggers that fire them.
#include "units/Unit.h"

#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/ProjectileManager.h"
#include "units/UnitTechniques.h"
#include "world/GameGlobals.h"
#include "world/FreePosition.h"
#include "world/PathFinder.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <vector>

namespace unit_gear {
// Steps of the gear order, carried in its m_Params[0]. CancelUse and CheckGearApproach act on the
// first one alone, and ComputeAbilityBusyAt lets the other two through as not busy.
constexpr int32_t kGearOrderOn = 53;
constexpr int32_t kGearOrderCast = 54;
constexpr int32_t kGearOrderOff = 55;
// Animation state played when a gear order is taken off the queue before its time.
constexpr int32_t kIdleState = 10;
// TriggerOnStrike fires this gear type's ability directly, whatever its kind, and then leaves the
// carried abilities alone.
constexpr int32_t kStrikeGear = 87;
// While this gear type is active its wearer counts as invulnerable.
constexpr int32_t kWardingGear = 14;
// Switching this gear type off leaves the running animation as it is.
constexpr int32_t kQuietGear = 130;

// The gear kind a building type offers; -1 none.
int32_t GearKindOfBuilding(int32_t buildingType) {
    // The result is compared with the m_GearKind of the gear rows in FindRiziruGearOfKind.
    // Building type 42, for example, offers the gear of kind 9 that the unit's own type row lists.
    switch (buildingType) {
    case 4:
        return 0;
    case 9:
        return 1;
    case 30:
        return 12;
    case 37:
        return 13;
    case 42:
        return 9;
    case 44:
        return 10;
    case 51:
        return 11;
    case 56:
        return 14;
    case 63:
        return 16;
    default:
        // FindRiziruGearOfKind turns a negative kind away, so such a building offers nothing.
        return -1;
    }
}

// For these unit types FindRiziruGearOfKind reads gear kinds 2, 3 and 4 as 5. A gear of kind 3
// then answers a request for kind 5 and no longer one for kind 3.
int ReadsKindsAsFive(int32_t type) {
    return type == 30 || type == 35 || type == 37 || type == 38 || type == 41 || type == 42 ||
           type == 124 || type == 125;
}

// The gear's ability object, when the gear seam knows it as one of the ability manager's.
MagicAbility* GearAbility(const RiziruGear* pGear) {
    MagicAbility* pAbility = pGear ? pGear->m_pAbility : nullptr;
    return pAbility && gpGearAbilitySeam->GetRow(pAbility) ? pAbility : nullptr;
}

// Gives the row whether the gear is on or off; ActiveGearRow is the one to ask when only running
// gear counts.
const Data_Abilities* GearRow(const RiziruGear* pGear) {
    const MagicAbility* pAbility = GearAbility(pGear);
    return pAbility ? pAbility->GetRow() : nullptr;
}

// The active gear ability's row: null when the gear is off or has none.
const Data_Abilities* ActiveGearRow(const RiziruGear* pGear) {
    const MagicAbility* pAbility = GearAbility(pGear);
    return pAbility && pAbility->IsActive() ? pAbility->GetRow() : nullptr;
}

// The carried abilities as they stand (firing may change the list), the gear's left out.
std::vector<MagicAbility*> Carried(const Unit& unit) {
    std::vector<MagicAbility*> out;
    // Callers deal with the gear's ability on their own. Left in the copy it could fire twice, or
    // be released by PruneCarriedAbilities while the gear still points to it.
    const MagicAbility* pGear = GearAbility(unit.m_pRiziruGear);
    for (K_List<MagicAbility*>::Node* p = unit.m_CarriedAbilities.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data != pGear) out.push_back(p->m_Data);
    return out;
}

// Asked before the old gear is released, so a unit does not lose its gear when no new one can be
// created.
int GearReady() {
    return gRiziruGearManager.IsInitialised();
}

// Height is ignored: reach is measured on the ground plane.
float DistanceXY(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// How far a use of the gear reaches by its ability's range kind: 1 the ability's radius, 2 the
// sight range, 3 the attack range, 4 the sight range where the owner sees the target (unseen,
// it is out of reach however near). Other kinds reach everywhere.
struct GearReach {
    // These defaults are the answer for the range kinds without a limit: in reach, with no range
    // to walk into.
    float m_Range = 0.0f;
    int m_InRange = 1;
};

// Visible matters for range kind 4 alone. The range is filled in for that kind too, because the
// callers need it to choose a place to walk to.
GearReach ReachOf(Unit& unit, const Data_Abilities& row, const K_Vector3& point, int visible) {
    GearReach reach;
    switch (row.m_RangeKind) {
    case 1:
        reach.m_Range = float(row.m_Radius);
        break;
    case 2:
    case 4:
        reach.m_Range = float(unit.GetSightRange(&unit));
        break;
    case 3: {
        float minimum = 0.0f, maximum = 0.0f;
        // The ranges for argument 1 are tried first, and those for 0 when the first give no
        // maximum. The minimum is not used, so a target that is very near still counts as in
        // reach.
        unit.GetWeaponRanges(1, &unit, minimum, maximum);
        if (maximum <= 0.0f) unit.GetWeaponRanges(0, &unit, minimum, maximum);
        reach.m_Range = maximum;
        break;
    }
    default:
        // Leaves before the distance test, so m_InRange keeps its 1.
        return reach;
    }
    // With a sight range of 20 and an unseen target 15 away, kind 2 is in reach and kind 4 is not.
    // Kind 4 with a visible target is in reach at whatever distance.
    reach.m_InRange =
        row.m_RangeKind == 4 ? visible : DistanceXY(unit.m_Position, point) <= reach.m_Range;
    return reach;
}

// The path is tested from the body that does the moving, which need not be this unit. Without a
// path finder the point counts as reachable.
int CanWalkTo(Unit& unit, const K_Vector3& point) {
    Unit* pBody = unit.GetMovingBody();
    PathFinder* pFinder = pBody ? pBody->m_pPathFinder : nullptr;
    return !pFinder || pFinder->CanReach(pBody->m_Position, point);
}

// A use that cannot go on: its gear order goes, the gear stays off and the interface shows the
// gear idle.
void CancelUse(Unit& unit) {
    // The order is popped only when it is the gear order in its switch-on step; another order on
    // top of the queue stays.
    const UnitOrder* pOrder = unit.GetCurrentOrder();
    if (pOrder && pOrder->m_Type == UnitOrders_RiziruGear && pOrder->m_Params[0] == kGearOrderOn)
        unit.PopOrder();
    // The 0 avoids the commanded switch-off, which would wait for the current use to finish.
    if (unit.m_RiziruGearOn) unit.SwitchRiziruGearOff(0);
    // Needed even when the gear never came on, since the switch-off above is skipped then and the
    // request would stay set.
    unit.SetRiziruGearRequest(0);
}

// Approach moves are pushed with the command value of the order that is current at that moment, or
// 0 when the queue is empty.
int32_t CurrentCommandValue(Unit& unit) {
    const UnitOrder* pOrder = unit.GetCurrentOrder();
    return pOrder ? pOrder->m_CommandValue : 0;
}

// The projectile is still in flight.
int IsLiveShot(int32_t handle) {
    // Both -1 and 0 stand for no shot; OnProjectileEnded writes -1 once the tracked shot has
    // landed.
    if (handle == -1 || handle == 0) return 0;
    return gProjectileManager.GetProjectileByHandle(uint32_t(handle), 0) != nullptr;
}

// Fires the ability at what a shot hit: the unit when it is alive, else the point when the
// ability may be aimed at the ground. 1 when it fired.
int FireAtHit(MagicAbility& ability, const K_Vector3& point, Unit* pHit) {
    const Data_Abilities* pRow = ability.GetRow();
    if (!pRow) return 0;
    // A unit that died from the hit is no target any more, so the shot is then treated like one
    // that hit the ground.
    if (pHit && !pHit->IsDeadOrDying()) {
        ability.SetPosition(pHit->m_Position);
        ability.AimAtUnit(pHit);
    } else if (pRow->m_OnMapPoint) {
        // Earlier targets are dropped first, so that the ability goes off at the point and not at
        // a unit it was aimed at before.
        ability.LetGoOfAllTargets();
        ability.SetPosition(point);
    } else {
        // Nothing to aim at: the ability does not fire, and it keeps its position and targets.
        return 0;
    }
    ability.Fire();
    return 1;
}
} // namespace unit_gear

// Picks a gear from the unit's type row by kind, then decides whether it may be offered now. Gear
// of a type the unit does not hold needs an ability with an activation kind; gear it already holds
// is offered again only as a refill.
const Data_RiziruGear* Unit::FindRiziruGearOfKind(int32_t kind) const {
    using namespace unit_gear;
    const Data_Units* pRow = GetTypeRecord();
    if (!pRow || kind < 0) return nullptr;
    const Data_RiziruGear* pCandidate = nullptr;
    for (int32_t id : pRow->m_RiziruGear) {
        // -1 marks an empty place in the type row, not the end of the list, so the search goes on.
        if (id == -1) continue;
        const Data_RiziruGear* pGear = gDatLoader.FindRiziruGearRecord(id);
        if (!pGear) continue;
        int32_t gearKind = pGear->m_GearKind;
        if (ReadsKindsAsFive(m_Type) && gearKind >= 2 && gearKind <= 4) gearKind = 5;
        // There is no break: when several gears of the row match, the last one wins.
        if (gearKind == kind) pCandidate = pGear;
    }
    if (!pCandidate) return nullptr;
    const Data_Abilities* pAbility = gDatLoader.FindAbilitiesRecord(pCandidate->m_Ability);
    if (m_pRiziruGear && m_pRiziruGear->m_GearType == pCandidate->m_Id) {
        // The same gear again: offered while its uses are not spent and below its maximum (with
        // the clan's learned techniques that add uses to its ability).
        const MagicAbility* pHeld = GearAbility(m_pRiziruGear);
        // Without the held ability or its row there are no uses to compare, so no refill is
        // offered.
        if (!pHeld || !pAbility) return nullptr;
        int32_t maximum = pAbility->m_Charges;
        int32_t first[2], last[2];
        // Fills up to two ranges of technique ids for the clan. Both ends belong to the range,
        // hence the <= in the loop below.
        const int blocks = unit_techniques::ClanTechniqueBlocks(pRow->m_Clan, first, last);
        for (int b = 0; b < blocks; ++b)
            for (int32_t t = first[b]; t <= last[b]; ++t) {
                // The id is checked against the size of the bit set before the bit is read. A
                // negative id becomes a huge unsigned number and is skipped by the same test.
                if (uint32_t(t) >= m_Techniques.GetBitCount() || !m_Techniques.Test(uint32_t(t)))
                    continue;
                const Data_Techniques* p = gDatLoader.FindTechniquesRecord(t);
                // Only learned techniques that name this very ability and have effect kind 6 raise
                // the maximum, and their amounts add up.
                if (p && p->m_Ability == pAbility->m_Id && p->m_EffectKind1 == 6)
                    maximum += p->m_AbilityAmount;
            }
        // With 3 charges in the row and a learned technique adding 2, the maximum is 5. A unit
        // holding 3 is offered the gear again; one holding 5 or 0 is not.
        return pHeld->m_Charges != 0 && pHeld->m_Charges < maximum ? pCandidate : nullptr;
    }
    return pAbility && pAbility->m_ActivationKind != -1 ? pCandidate : nullptr;
}

const Data_RiziruGear* Unit::FindRiziruGearForBuilding(int32_t buildingType) const {
    return FindRiziruGearOfKind(unit_gear::GearKindOfBuilding(buildingType));
}

int Unit::CanGetRiziruGearAt(int32_t buildingType) const {
    return !IsPeasant() && FindRiziruGearForBuilding(buildingType) != nullptr;
}

// Gives -1 for a peasant as well as for a building without a fitting gear, in step with
// CanGetRiziruGearAt.
int32_t Unit::GetRiziruGearIdForBuilding(int32_t buildingType) const {
    if (IsPeasant()) return -1;
    const Data_RiziruGear* pGear = FindRiziruGearForBuilding(buildingType);
    return pGear ? pGear->m_Id : -1;
}

int Unit::EquipRiziruGearFromBuilding(int32_t buildingType) {
    const Data_RiziruGear* pGear = FindRiziruGearForBuilding(buildingType);
    // Units of a player outside 0 to 9 are not equipped, even where a fitting gear exists.
    if (!pGear || m_Player < 0 || m_Player > 9) return 0;
    EquipRiziruGear(pGear->m_Id);
    return m_pRiziruGear != nullptr;
}

// Gear without a data row is not equipped: the unit keeps what it has.
void Unit::EquipRiziruGear(int32_t gearType) {
    if (!unit_gear::GearReady() || gearType < 0 || !gDatLoader.FindRiziruGearRecord(gearType))
        return;
    // The old gear goes only after the tests above have passed, which is what lets a refused
    // request leave the unit unchanged.
    ReleaseRiziruGear();
    m_RiziruGearRequest = 0;
    m_pRiziruGear = gRiziruGearManager.CreateRiziruGear(gearType, this, -1);
    // The on flag must be 0 before the switch below, because SwitchRiziruGearOn does nothing while
    // it is set. The setters also bring a rider or a ridden mount into step.
    SetRiziruGearOn(0);
    SetRiziruGearRequest(0);
    const Data_Abilities* pRow = unit_gear::GearRow(m_pRiziruGear);
    // Activation kind 1 is gear that is always on: it is switched on at once, without a command.
    // RestoreAlwaysOnGear looks for the same kind.
    if (pRow && pRow->m_ActivationKind == 1) SwitchRiziruGearOn(0);
}

// The old gear is released first, so unlike with EquipRiziruGear alone, a gear id that is refused
// leaves the unit without gear. -1 asks for exactly that.
void Unit::ReplaceRiziruGear(int32_t gearType) {
    ReleaseRiziruGear();
    if (gearType != -1) EquipRiziruGear(gearType);
    m_RiziruGearOn = 0;
}

int Unit::IsInvulnerable() const {
    if (m_Invulnerable) return 1;
    // The gear has to be active; merely carrying it gives no protection.
    return m_pRiziruGear && m_pRiziruGear->m_Active &&
           m_pRiziruGear->m_GearType == unit_gear::kWardingGear;
}

RiziruGear* Unit::GetRiziruGear(int ofMount) const {
    // While riding, the mount's gear stands in for the rider's own. If the mount has none the
    // result is null, with no fall back to the rider's gear.
    if (ofMount && m_Riding && m_pMount) return m_pMount->m_pRiziruGear;
    return m_pRiziruGear;
}

// Rider and mount share one request value. The partner's field is written directly rather than
// through this method, so the two do not call each other in a circle. A mount counts only while
// m_Riding is set.
void Unit::SetRiziruGearRequest(int32_t value) {
    m_RiziruGearRequest = value;
    if (m_pRider && m_pRider->m_RiziruGearRequest != value) m_pRider->m_RiziruGearRequest = value;
    if (m_pMount && m_Riding && m_pMount->m_RiziruGearRequest != value)
        m_pMount->m_RiziruGearRequest = value;
}

// Mirrored like the request. ToggleRiziruGear reads the unit's own flag but may work on the
// mount's gear, so the two flags have to agree.
void Unit::SetRiziruGearOn(int32_t value) {
    m_RiziruGearOn = value;
    if (m_pRider && m_pRider->m_RiziruGearOn != value) m_pRider->m_RiziruGearOn = value;
    if (m_pMount && m_Riding && m_pMount->m_RiziruGearOn != value) m_pMount->m_RiziruGearOn = value;
}

int Unit::CanToggleRiziruGear() {
    RiziruGear* pGear = GetRiziruGear(1);
    MagicAbility* pAbility = unit_gear::GearAbility(pGear);
    if (!pAbility) return 0;
    // The question depends on the state: active gear must allow being switched off, inactive gear
    // must be able to start.
    return pAbility->IsActive() ? pAbility->CanSwitchOff() : pAbility->CanActivate(0);
}

int Unit::IsGearAwaitingTarget() {
    const RiziruGear* pGear = GetRiziruGear(1);
    const MagicAbility* pAbility = unit_gear::GearAbility(pGear);
    if (!pAbility || !pGear->m_Active || !pAbility->GetRow()) return 0;
    const Data_Abilities& r = *pAbility->GetRow();
    // The gear runs but affects no unit yet, and it is of the kind that stays on. Always-on gear
    // is left out because it does not wait for a target to be chosen.
    return pAbility->m_AffectedUnits.GetCount() == 0 && r.m_StaysOn && r.m_ActivationKind != 1;
}

// Switching on only sets the request and pushes a gear order. Switching off acts at once, unless
// it was commanded during a use; then only the request is set.
void Unit::ToggleRiziruGear(int byCommand) {
    using namespace unit_gear;
    if (IsDeadOrDying()) return;
    if (IsHorseType(m_Type) && m_pRider) {
        // The rider's queue takes the gear order, so a ridden horse passes the call on. Through
        // GetRiziruGear(1) the rider then finds the horse's gear again.
        m_pRider->ToggleRiziruGear(byCommand);
        return;
    }
    RiziruGear* pGear = GetRiziruGear(1);
    MagicAbility* pAbility = GearAbility(pGear);
    if (!pAbility) return;
    const int turningOn = !m_RiziruGearOn;
    // Gear that still waits for a target has no use to finish, so even a commanded switch-off goes
    // through immediately.
    if (!turningOn && byCommand && !IsGearAwaitingTarget()) {
        // The ability finishes its current use first.
        SetRiziruGearRequest(1);
        return;
    }
    UnitOrder order{};
    order.m_Type = UnitOrders_RiziruGear;
    order.m_Mode = kOrderModeNormal;
    order.m_Commanded = 1;
    order.m_Params[0] = turningOn ? kGearOrderOn : kGearOrderOff;
    // The ability id lets CheckGearApproach tell whether the order still belongs to the gear in
    // use.
    order.m_Params[1] = pAbility->GetAbilityId();
    SetRiziruGearRequest(turningOn);
    if (turningOn) {
        // The order goes on top of the queue. Neither m_RiziruGearOn nor the gear's own state
        // changes here.
        PushOrder(&order, 0);
        return;
    }
    // The gear order is removed only when it is on top; a move or another order above it is not
    // disturbed.
    if (GetCurrentOrderType() == UnitOrders_RiziruGear) {
        PopOrder();
        if (pGear->m_GearType != kQuietGear) PlayAnimation(kIdleState, -1, 0);
    }
    // The interface leaves its unit-command mode by itself when the selected unit's gear goes off.
    pGear->Deactivate();
    SetRiziruGearOn(0);
}

// Does nothing when the gear is on already, so callers may repeat it without turning the gear off
// again. SwitchRiziruGearOff is the mirror case.
void Unit::SwitchRiziruGearOn(int byCommand) {
    if (!m_RiziruGearOn) ToggleRiziruGear(byCommand);
}

void Unit::SwitchRiziruGearOff(int byCommand) {
    if (m_RiziruGearOn) ToggleRiziruGear(byCommand);
}

// Brings always-on gear back directly, without a gear order, so the unit's current orders go on
// undisturbed.
void Unit::RestoreAlwaysOnGear() {
    if (IsDeadOrDying() || m_RiziruGearOn || !m_pRiziruGear) return;
    const Data_Abilities* pRow = unit_gear::GearRow(m_pRiziruGear);
    if (!pRow || pRow->m_ActivationKind != 1) return;
    m_pRiziruGear->Activate();
    // The gear may stay inactive after the call. The flags are raised only once it really runs,
    // otherwise they would claim gear that is off.
    if (!m_pRiziruGear->m_Active) return;
    SetRiziruGearOn(1);
    SetRiziruGearRequest(1);
}

// Ends the choice of a target and nothing else: gear that already affects a unit is left running.
void Unit::CancelGearTargeting() {
    if (!IsGearAwaitingTarget()) return;
    if (GetCurrentOrderType() == UnitOrders_RiziruGear) {
        PopOrder();
        if (!IsHorseType(m_Type)) PlayAnimation(unit_gear::kIdleState, -1, 0);
    }
    if (RiziruGear* pGear = GetRiziruGear(1)) pGear->Deactivate();
    SetRiziruGearOn(0);
}

// Gives 0, 1 or -1, where -1 means the gear has no say. An attack replacement is tested before a
// stance replacement, so a row with both gives 0.
int Unit::GetGearMeleeRule() {
    const Data_Abilities* pRow = unit_gear::ActiveGearRow(GetRiziruGear(1));
    if (!pRow) return -1;
    if (pRow->m_AttackReplacement != -1) return 0;
    if (pRow->m_StanceReplacement != -1) return 1;
    if (pRow->m_AbilityKind == 11) return 0;
    return -1;
}

int32_t Unit::GetGearValue552() const {
    const Data_Abilities* pRow = unit_gear::ActiveGearRow(m_pRiziruGear);
    if (!pRow || pRow->m_StanceReplacement == -1) return 0;
    // A unit fighting something other than a unit gets no stance replacement; the one type named
    // here keeps it against targets of other kinds too.
    if (m_Type != kUnitTypeStanceKeeper && m_Engaged && m_AttackTargetKind != kObjectKindUnit)
        return 0;
    return pRow->m_StanceReplacement;
}

int32_t Unit::GetGearValue556() const {
    const Data_Abilities* pRow = unit_gear::ActiveGearRow(m_pRiziruGear);
    // 2 is the answer whenever no active gear replaces the attack. This reads the unit's own gear,
    // not that of a mount.
    return pRow && pRow->m_AttackReplacement != -1 ? pRow->m_AttackReplacement : 2;
}

int Unit::IsAbilityBusy() {
    using namespace unit_gear;
    if (IsDeadOrDying()) return 0;
    // A ridden mount with its gear on makes the rider busy, whether or not that ability is
    // exclusive.
    if (m_Riding && m_pMount && m_pMount->m_RiziruGearOn) return 1;
    // Active gear settles the answer alone. If its ability is not exclusive the result is 0, and
    // the carried abilities are not looked at.
    if (const Data_Abilities* pRow = ActiveGearRow(m_pRiziruGear)) return pRow->m_Exclusive != 0;
    for (MagicAbility* pAbility : Carried(*this)) {
        // An idle unit is not held busy by carried abilities, though active gear above still
        // counts.
        if (GetCurrentOrderType() == UnitOrders_Idle) return 0;
        if (pAbility->IsActive() && pAbility->GetRow() && pAbility->GetRow()->m_Exclusive) return 1;
    }
    return 0;
}

int Unit::ComputeAbilityBusyAt(uint32_t level) {
    using namespace unit_gear;
    if (IsDeadOrDying()) return 0;
    // A gear order in its cast or off step does not count as busy at any level, even with
    // exclusive gear running.
    if (const UnitOrder* pOrder = GetCurrentOrder())
        if (pOrder->m_Type == UnitOrders_RiziruGear &&
            (pOrder->m_Params[0] == kGearOrderCast || pOrder->m_Params[0] == kGearOrderOff))
            return 0;
    if (m_Riding && m_pMount && m_pMount->m_RiziruGearOn) return 1;
    // Busy only for levels below the ability's priority: with priority 5, level 4 gives 1 and
    // level 5 gives 0. The wider signed type keeps a negative priority from turning into a huge
    // unsigned one.
    if (const Data_Abilities* pRow = ActiveGearRow(m_pRiziruGear))
        return pRow->m_Exclusive != 0 && int64_t(level) < pRow->m_Priority;
    for (MagicAbility* pAbility : Carried(*this)) {
        if (GetCurrentOrderType() == UnitOrders_Idle) return 0;
        const Data_Abilities* pRow = pAbility->GetRow();
        if (pAbility->IsActive() && pRow && pRow->m_Exclusive && int64_t(level) < pRow->m_Priority)
            return 1;
    }
    return 0;
}

int Unit::IsAttackLockedByAbility() {
    // The gear order itself must not be held back by the lock, so it lifts it while it is current.
    if (IsDeadOrDying() || GetCurrentOrderType() == UnitOrders_RiziruGear) return 0;
    // Unlike in IsAbilityBusy, active gear that does not block attacks leaves the question open
    // and the carried abilities are asked next.
    if (const Data_Abilities* pRow = unit_gear::ActiveGearRow(m_pRiziruGear))
        if (pRow->m_BlocksAttacking) return 1;
    for (MagicAbility* pAbility : unit_gear::Carried(*this))
        if (pAbility->IsActive() && pAbility->GetRow() && pAbility->GetRow()->m_BlocksAttacking)
            return 1;
    return 0;
}

int Unit::HasGearTargetSpec() {
    const Data_Abilities* pRow = unit_gear::GearRow(GetRiziruGear(1));
    return pRow && pRow->m_Targeting != -1;
}

int32_t Unit::GetGearTargetKind() {
    const Data_Abilities* pRow = unit_gear::GearRow(GetRiziruGear(1));
    // -1 stands both for gear without a usable row and for a row without targeting, which is why
    // HasGearTargetSpec tests against it.
    return pRow ? pRow->m_Targeting : -1;
}

int32_t Unit::GetGearAbilityCharges() {
    const MagicAbility* pAbility = unit_gear::GearAbility(GetRiziruGear(1));
    return pAbility ? pAbility->m_Charges : 0;
}

int32_t Unit::CountAbilities(int32_t abilityId) const {
    int32_t targeting = 0, carried = 0;
    for (K_List<MagicAbility*>::Node* p = m_TargetingAbilities.GetHeadNode(); p; p = p->m_pNext)
        targeting += p->m_Data->IsActive() && p->m_Data->GetAbilityId() == abilityId;
    for (K_List<MagicAbility*>::Node* p = m_CarriedAbilities.GetHeadNode(); p; p = p->m_pNext)
        carried += p->m_Data->IsActive() && p->m_Data->GetAbilityId() == abilityId;
    // The larger count is taken, not the sum, because one ability may stand in both lists. 2
    // targeting and 1 carried give 2.
    return int16_t(carried) > int16_t(targeting) ? carried : targeting;
}

MagicAbility* Unit::AddCarriedAbility(int32_t abilityId) {
    // Gives null for a dead or dying unit and before the ability manager is ready; callers have to
    // expect it.
    if (IsDeadOrDying() || !gMagicAbilityManager.IsInitialised()) return nullptr;
    MagicAbility* pAbility = gMagicAbilityManager.CreateOnUnit(abilityId, m_Player, this, -1);
    if (!pAbility) return nullptr;
    // The ability joins the list before it is made active, so it can already be found there while
    // it starts.
    m_CarriedAbilities.AddTail(pAbility);
    pAbility->SetActive(1);
    return pAbility;
}

// Only unlinks the ability. Releasing it is up to the caller, as PruneCarriedAbilities does.
void Unit::RemoveCarriedAbility(MagicAbility* pAbility) {
    for (K_List<MagicAbility*>::Node* p = m_CarriedAbilities.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pAbility) {
            m_CarriedAbilities.Remove(p);
            // Stops here because the node just removed must not be used to step on to the next
            // one.
            return;
        }
}

void Unit::PruneCarriedAbilities() {
    for (MagicAbility* pAbility : unit_gear::Carried(*this)) {
        if (pAbility->IsActive()) continue;
        // Unlinked before it is released, so the list does not hold a pointer to a released
        // ability. The loop runs over a copy, which makes removal during the walk possible.
        RemoveCarriedAbility(pAbility);
        // An ability already marked as freed must not be handed back a second time.
        if (!pAbility->m_Freed) gMagicAbilityManager.Release(pAbility);
    }
}

void Unit::StopBusyAbilities() {
    const Data_Abilities* pRow = unit_gear::ActiveGearRow(m_pRiziruGear);
    // Goes off without waiting for the current use. The carried abilities below are only made
    // inactive; they stay in the list until PruneCarriedAbilities takes them out.
    if (pRow && pRow->m_Exclusive) SwitchRiziruGearOff(0);
    for (MagicAbility* pAbility : unit_gear::Carried(*this))
        if (pAbility->IsActive() && pAbility->GetRow() && pAbility->GetRow()->m_Exclusive)
            pAbility->SetActive(0);
}

namespace unit_gear {
// The active gear ability first, then every active carried one, fired when its kind matches.
template <class Matches> void FireMatching(Unit& unit, Matches matches) {
    MagicAbility* pGear = GearAbility(unit.m_pRiziruGear);
    const uint32_t gearHandle = pGear ? uint32_t(pGear->GetHandle()) : 0;
    // Each ability is stored with its handle before the first one fires, as firing can free
    // abilities or put others in their place.
    std::vector<std::pair<MagicAbility*, uint32_t>> abilities;
    if (pGear && pGear->IsActive()) abilities.push_back({pGear, gearHandle});
    for (MagicAbility* p : Carried(unit)) abilities.push_back({p, uint32_t(p->GetHandle())});
    for (const auto& [pAbility, handle] : abilities) {
        // Checked again right before each firing: an ability freed, replaced or stopped by one
        // fired earlier in this loop is passed over.
        if (pAbility->m_Freed || uint32_t(pAbility->GetHandle()) != handle || !pAbility->IsActive())
            continue;
        if (pAbility->GetRow() && matches(pAbility->GetRow()->m_AbilityKind)) pAbility->Fire();
    }
}
} // namespace unit_gear

// Fires the abilities of kind 10 on a strike, except with the one gear type that takes the strike
// for itself.
void Unit::TriggerOnStrike(Unit*) {
    if (m_pRiziruGear && m_pRiziruGear->m_GearType == unit_gear::kStrikeGear) {
        if (MagicAbility* pAbility = unit_gear::GearAbility(m_pRiziruGear)) pAbility->Fire();
        return;
    }
    unit_gear::FireMatching(*this, [](int32_t kind) { return kind == 10; });
}

void Unit::TriggerByEvent(int32_t abilityId) {
    MagicAbility* pFound = nullptr;
    // The gear's ability comes before a carried one with the same id, and only a single ability
    // fires. It must be of kind 1, but it need not be active.
    MagicAbility* pGear = unit_gear::GearAbility(m_pRiziruGear);
    if (pGear && pGear->GetAbilityId() == abilityId) pFound = pGear;
    if (!pFound)
        for (MagicAbility* p : unit_gear::Carried(*this))
            if (p->GetAbilityId() == abilityId) {
                pFound = p;
                break;
            }
    if (pFound && pFound->GetRow() && pFound->GetRow()->m_AbilityKind == 1) pFound->Fire();
}

void Unit::TriggerOnDeath() {
    unit_gear::FireMatching(*this, [](int32_t kind) { return kind == 3; });
}

void Unit::TriggerOnDamage(Unit*, int flag) {
    // A fired ability may damage this very unit and lead back here. The flag cuts that off;
    // without it the triggers could call each other endlessly.
    if (m_InDamageTrigger) return;
    m_InDamageTrigger = 1;
    // Kind 5 fires on any damage, kind 7 only when the flag is set.
    unit_gear::FireMatching(*this,
                            [flag](int32_t kind) { return kind == 5 || (flag && kind == 7); });
    m_InDamageTrigger = 0;
}

// Aims the gear at a unit, switches it on and, when the unit is out of reach, walks there first.
// CheckGearApproach then watches that walk.
void Unit::UseRiziruGearOnUnit(Unit* pTarget) {
    using namespace unit_gear;
    MagicAbility* pAbility = GearAbility(GetRiziruGear(1));
    if (!pAbility || !pTarget) return;
    if (!CanToggleRiziruGear()) {
        // The request is taken back on each refusal, so that no use stays pending which will not
        // come.
        SetRiziruGearRequest(0);
        return;
    }
    const Data_Abilities& r = *pAbility->GetRow();
    const K_Vector3 at = pTarget->m_Position;
    FacePosition(at.x, at.y, 0);
    // Sight is asked for range kind 4 alone; for the other kinds the value is simply 1 and is not
    // read.
    const int visible = r.m_RangeKind != 4 || gUnitSeams.m_pPlayers->IsUnitVisible(m_Player, pTarget);
    const GearReach reach = ReachOf(*this, r, at, visible);
    // A unit the ability cannot affect is not refused outright: the use turns into one at the
    // ground where it stands, if the ability allows that.
    if (!pAbility->CanAffect(pTarget)) {
        UseRiziruGearAtPosition(at.x, at.y);
        return;
    }
    if (!reach.m_InRange && !CanWalkTo(*this, at)) {
        SetRiziruGearRequest(0);
        return;
    }
    // The old fight is dropped before the new target is written, not after, so that the fields set
    // below hold the gear's target.
    Disengage();
    ClearEngagePoint();
    m_AttackTarget = uint32_t(pTarget->GetHandle());
    m_AttackTargetKind = int32_t(pTarget->GetKind());
    m_AttackTargetPoint = at;
    // The ability gets its target before the gear is switched on, so the gear order finds it in
    // place.
    pAbility->AimAtUnit(pTarget);
    SwitchRiziruGearOn(1);
    pAbility->SetPosition(at);
    if (reach.m_InRange) return;
    // Into reach first: the move goes on top of the gear order.
    const float radius = GetRadius();
    const int32_t commandValue = CurrentCommandValue(*this);
    K_Vector3 spot;
    // Looks for a free place between 0.1 and the reach from the target, for example within 8 for a
    // reach of 8. With no such place, or hardly any reach, the unit walks to the target itself.
    if (reach.m_Range > 0.1f &&
        FindBestPositionInAnnulus(m_Position, at, radius, spot, 0.1f, reach.m_Range, this, pTarget, 0))
        PushMoveOrder(spot.x, spot.y, 1, commandValue, kOrderModePassive, radius);
    else
        PushMoveToObject(pTarget, 1, commandValue, kOrderModePassive, radius);
}

// Looks after the walk that UseRiziruGearOnUnit puts on top of the gear order: it ends the walk
// once the target is in reach and redirects it when the target has moved away. Any other pair of
// orders is left alone.
void Unit::CheckGearApproach() {
    using namespace unit_gear;
    const UnitOrder* pMove = GetCurrentOrder();
    const UnitOrder* pGearOrder = GetOrderBelowCurrent();
    if (!pMove || pMove->m_Type != UnitOrders_Move || !pGearOrder ||
        pGearOrder->m_Type != UnitOrders_RiziruGear || pGearOrder->m_Params[0] != kGearOrderOn || IsDeadOrDying())
        return;
    MagicAbility* pAbility = GearAbility(GetRiziruGear(1));
    // The gear may have changed since the order was given; the walk is steered only while the
    // ability is still the one named in the order.
    if (!pAbility || pAbility->GetAbilityId() != pGearOrder->m_Params[1] || !pAbility->GetRow()) return;
    // The target comes from the ability, since the unit's own attack target may have been changed
    // by a fight meanwhile.
    Unit* pTarget = pAbility->GetFirstAffectedUnit();
    if (!pTarget || pTarget->IsDeadOrDying()) return;
    const Data_Abilities& r = *pAbility->GetRow();
    const int visible = r.m_RangeKind != 4 || gUnitSeams.m_pPlayers->IsUnitVisible(m_Player, pTarget);
    // Where the target stands for the ability's gathering (a fighting unit's indexed place).
    K_Vector3 at;
    pTarget->GetPosition(at);
    const GearReach reach = ReachOf(*this, r, at, visible);
    if (reach.m_InRange) {
        PopOrder(); // the gear order goes next
        return;
    }
    // A walk to a spot the target has since left goes after the target itself.
    if (pMove->m_Params[2] != -1) return;
    const K_Vector3 goal(pMove->GetParamFloat(0), pMove->GetParamFloat(1), 0.0f);
    // As long as the spot still lies within reach of the target the walk goes on. With a reach of
    // 8, a target 6 from the spot changes nothing, while one 11 away starts a new walk.
    if (DistanceXY(goal, pTarget->m_Position) <= reach.m_Range) return;
    // The values are copied out first because pMove belongs to the order that PopOrder ends.
    const int32_t commanded = pMove->m_Commanded, commandValue = pMove->m_CommandValue, mode = pMove->m_Mode;
    const float distance = pMove->GetParamFloat(4);
    PopOrder();
    PushMoveToObject(pTarget, commanded, commandValue, mode, distance);
}

void Unit::UseRiziruGearOnUnitPosition(Unit* pTarget) {
    if (!pTarget) return;
    FacePosition(pTarget->m_Position.x, pTarget->m_Position.y, 0);
    UseRiziruGearAtPosition(pTarget->m_Position.x, pTarget->m_Position.y);
}

// The object serves only as a place: it is not kept as the target, so the use does not follow it
// if it moves.
void Unit::UseRiziruGearOnObject(WorldObject* pObject) {
    if (!pObject) return;
    FacePosition(pObject->m_Position.x, pObject->m_Position.y, 0);
    UseRiziruGearAtPosition(pObject->m_Position.x, pObject->m_Position.y);
}

void Unit::UseRiziruGearAtPosition(float x, float y) {
    using namespace unit_gear;
    MagicAbility* pAbility = GearAbility(GetRiziruGear(1));
    // Infinite or undefined coordinates are turned away before they can reach the terrain lookup
    // and the path search.
    if (!pAbility || !std::isfinite(x) || !std::isfinite(y)) return;
    // Every peer clears the request: the ability objects read it, so a flag left on one peer
    // alone would split the game.
    if (!CanToggleRiziruGear() || !pAbility->GetRow()->m_OnMapPoint) {
        SetRiziruGearRequest(0);
        return;
    }
    const Data_Abilities& r = *pAbility->GetRow();
    // The height comes from the terrain, so the ability is placed on the ground.
    const K_Vector3 at(x, y, GetTerrainSeam().GetHeight(x, y));
    FacePosition(x, y, 0);
    const int visible = r.m_RangeKind != 4 || gCombatSeams.m_pCombat->IsPointVisible(m_Player, x, y);
    const GearReach reach = ReachOf(*this, r, at, visible);
    if (!reach.m_InRange && !CanWalkTo(*this, at)) {
        SetRiziruGearRequest(0);
        return;
    }
    Disengage();
    ClearEngagePoint();
    m_AttackTargetPoint = at;
    // A use at a point has no target object; kind and handle are both cleared so that the unit
    // attacked before is not taken for it.
    m_AttackTargetKind = -1;
    m_AttackTarget = kNoHandle;
    pAbility->LetGoOfAllTargets();
    pAbility->SetPosition(at);
    SwitchRiziruGearOn(1);
    if (reach.m_InRange) return;
    // Only an unseen point can be this near and still out of reach: the use ends there.
    const float distance = DistanceXY(m_Position, at);
    // This also keeps the division below from running with a distance of 0.
    if (distance <= reach.m_Range) {
        CancelUse(*this);
        return;
    }
    // The approach point lies on the line from the point toward the unit, at the reach.
    const K_Vector3 toward((m_Position.x - x) / distance, (m_Position.y - y) / distance, 0.0f);
    // For a point at (100, 50), a unit at (130, 50) and a reach of 10, the direction is (1, 0) and
    // the approach point is (110, 50).
    const K_Vector3 approach(x + toward.x * reach.m_Range, y + toward.y * reach.m_Range, at.z);
    const float radius = GetRadius();
    K_Vector3 spot;
    // Without a spot the gear order would fire from out of reach: the use ends instead.
    if (!FindFreePosition(approach, radius, spot, this, 35.0f, nullptr, 0)) {
        CancelUse(*this);
        return;
    }
    // The move lies on top of the gear order, which becomes current again when the walk is done.
    PushMoveOrder(spot.x, spot.y, 1, CurrentCommandValue(*this), kOrderModePassive, radius);
}

// The gear's target is the first unit its ability affects: the unit's own attack target, set by
// the use, is taken over by its fights and idle steps.
int Unit::IsGearTargeting(uint32_t handle) {
    const RiziruGear* pGear = GetRiziruGear(1);
    const MagicAbility* pAbility = unit_gear::GearAbility(pGear);
    if (!pAbility || !pGear->m_Active) return 0;
    const Unit* pTarget = pAbility->GetFirstAffectedUnit();
    // Gear that affects its own wearer does not count as targeting.
    if (!pTarget || pTarget == this) return 0;
    // Handle 0 asks whether there is a target at all; another value asks for that unit.
    return handle == 0 || uint32_t(pTarget->GetHandle()) == handle;
}

Unit* Unit::GetGearTargetUnit() {
    const RiziruGear* pGear = GetRiziruGear(1);
    const MagicAbility* pAbility = unit_gear::GearAbility(pGear);
    if (!pAbility || !pGear->m_Active || !pAbility->IsActive() || !pAbility->GetRow()->m_UnitAimed)
        return nullptr;
    Unit* pTarget = pAbility->GetFirstAffectedUnit();
    if (!pTarget) return nullptr;
    // This query can change state: when the target is dead, dying or has its m_Tower set, the gear
    // is switched off at once and no target is returned.
    if (pTarget->IsDeadOrDying() || pTarget->m_Tower != kNoHandle) {
        SwitchRiziruGearOff(0);
        return nullptr;
    }
    return pTarget;
}

void Unit::TriggerByEventAt(int32_t abilityId, const K_Vector3& point, WorldObject* pObject) {
    MagicAbility* pFound = nullptr;
    MagicAbility* pGear = unit_gear::GearAbility(m_pRiziruGear);
    if (pGear && pGear->GetAbilityId() == abilityId) pFound = pGear;
    if (!pFound)
        for (MagicAbility* p : unit_gear::Carried(*this))
            if (p->GetAbilityId() == abilityId) {
                pFound = p;
                break;
            }
    if (!pFound || !pFound->GetRow() || pFound->GetRow()->m_AbilityKind != 1) return;
    // The point is set in any case; a unit is aimed at in addition, while an object of another
    // kind only leaves the point.
    pFound->SetPosition(point);
    if (pObject && pObject->GetKind() == kObjectKindUnit)
        pFound->AimAtUnit(static_cast<Unit*>(pObject));
    pFound->Fire();
}

// No row field says which ability blocks further ones: a garrisoned unit is the one case.
int Unit::CanStartAbility() const {
    return !m_Garrisoned;
}

void Unit::OnProjectileLaunched(uint32_t projectileHandle) {
    using namespace unit_gear;
    MagicAbility* pAbility = GearAbility(m_pRiziruGear);
    if (!pAbility || !pAbility->IsActive() || !pAbility->GetRow()) return;
    // The shot before is still in flight: it keeps its place as the pending shot.
    if (IsLiveShot(pAbility->m_TrackedProjectile)) return;
    const Data_Abilities& r = *pAbility->GetRow();
    // Kept so that the check after Fire can tell whether the object is still the same ability.
    const uint32_t handle = uint32_t(pAbility->GetHandle());
    if (r.m_AbilityKind == 9) pAbility->Fire();
    // Firing may have freed the ability, and a freed or reused object must not be given a shot to
    // track.
    if (pAbility->m_Freed || uint32_t(pAbility->GetHandle()) != handle) return;
    // Shots are tracked only for owner animation 2 or ability kind 11; OnProjectileEnded later
    // matches the tracked shot for kind 11.
    if (r.m_OwnerAnimation != 2 && r.m_AbilityKind != 11) return;
    pAbility->m_TrackedProjectile = int32_t(projectileHandle);
    // With the shot on its way the gear order has done its work, so the unit returns to idle and
    // to its next order.
    if (GetCurrentOrderType() == UnitOrders_RiziruGear) {
        PopOrder();
        PlayAnimation(unit_gear::kIdleState, -1, 0);
    }
}

void Unit::OnProjectileEnded(uint32_t projectileHandle, const K_Vector3& point, Unit* pHit) {
    using namespace unit_gear;
    MagicAbility* pGear = GearAbility(m_pRiziruGear);
    if (pGear && pGear->IsActive() && pGear->GetRow() && pGear->GetRow()->m_AbilityKind == 11 &&
        pGear->m_TrackedProjectile == int32_t(projectileHandle)) {
        // Cleared before the ability fires, so that a shot launched by the firing can be tracked
        // and is not wiped afterwards.
        pGear->m_TrackedProjectile = -1;
        const uint32_t handle = uint32_t(pGear->GetHandle());
        // Read before firing, because the ability may no longer exist afterwards.
        const int staysOn = pGear->GetRow()->m_StaysOn;
        FireAtHit(*pGear, point, pHit);
        // Gear that does not stay on ends with its shot, but only if the unit still holds the same
        // gear ability; firing may have replaced or released it.
        if (!staysOn && !pGear->m_Freed && uint32_t(pGear->GetHandle()) == handle &&
            m_pRiziruGear && m_pRiziruGear->m_pAbility == pGear) {
            m_pRiziruGear->Deactivate();
            SetRiziruGearOn(0);
        }
    }
    // Carried abilities are noted with their handles, as in FireMatching, since each firing can
    // change the list.
    std::vector<std::pair<MagicAbility*, uint32_t>> carried;
    for (MagicAbility* p : Carried(*this)) carried.push_back({p, uint32_t(p->GetHandle())});
    for (const auto& [pAbility, handle] : carried) {
        if (pAbility->m_Freed || uint32_t(pAbility->GetHandle()) != handle || !pAbility->IsActive())
            continue;
        const Data_Abilities* pRow = pAbility->GetRow();
        // No tracked shot is compared here: an active carried ability of this kind fires for each
        // projectile reported to the unit, provided its row has no owner animation.
        if (pRow && pRow->m_AbilityKind == 11 && pRow->m_OwnerAnimation == -1)
            FireAtHit(*pAbility, point, pHit);
    }
}
