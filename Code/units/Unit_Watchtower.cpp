// Units in watchtowers: climbing in (order 34) and down (35), standing guard on top (36),
// teleporting in, out and between the towers of clan 2 (37), falling from a destroyed tower (38)
// and the body of a unit killed on top coming down (39, and the dying order for such a unit).
// A tower holds one unit; the unit names its tower (m_Tower) and the tower its occupant, both by
// handle. Climbs and falls move the unit straight from where the phase began to where it ends,
// over the phase's time, keeping their progress in the order's words:
//   34, 35  P2 phase (34: 1 on the ladder, 2 climbing, 3 on top; 35: 1 climbing down, 2 off),
//           P3 the phase's start (game ms), P4..P6 where the climb began
//   37      P0 the tower to go into (0xFFFF: down to the ground), P1 the tower left (0xFFFF:
//           from the ground), P2 state 48, 49, 50, P3 the state's start, P4 a linked move
//   38      P0 the fall damage (float), P1 state 51 or 52, P2 1 once the landing is set up
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "k_standard/K_Fixed.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/Unit_Watchtower.h"
#include "units/Unit_PeasantSteps.h"
#include "world/FreePosition.h"

#include <cmath>

namespace unit_watchtower {

using namespace unit_peasant;

constexpr int kLadderBit = 7;
constexpr int kTopBit = 8;
constexpr int kEntranceBit = 15;
constexpr float kFreeSearch = 35.0f;
constexpr float kWalkDistance = 10.0f;
constexpr float kLadderStep = 0.8f;
constexpr uint32_t kClimbMs = 600;
constexpr uint32_t kTeleportMs = 1000;
constexpr uint32_t kDefaultLandingMs = 500;
constexpr int32_t kNearEntranceSlot = kNearEntranceArrivalSlot;
constexpr int32_t kTeleportClan = 2;
constexpr int32_t kGuardRanged = 17;
constexpr int32_t kIdle = 10;

enum Phase : int32_t { kPhaseWalk = 0, kPhaseLadder = 1, kPhaseClimb = 2, kPhaseTop = 3 };
enum TeleportState : int32_t { kTeleportStart = 48, kTeleportAway = 49, kTeleportArrive = 50 };
enum FallState : int32_t { kFallStart = 51, kFallLanding = 52 };

inline int IsTeleportTower(const Building& b) { return b.GetClan() == kTeleportClan; }

// A tower of the handle's generation, destroyed or not.
inline Building* AnyTower(uint32_t handle) {
    if (handle == kNoHandle) return nullptr;
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    return p && !p->IsFree() ? p : nullptr;
}

inline float Ground(float x, float y) { return GetTerrainSeam().GetHeight(x, y); }

K_Vector3 BoneOr(const Building& b, int bit, const K_Vector3& fallback) {
    K_Vector3 p;
    return b.GetBonePointWithFlag(bit, p) ? p : fallback;
}

K_Vector3 LadderFoot(const Building& b) {
    K_Vector3 at = b.m_Position;
    at.z = Ground(at.x, at.y);
    return BoneOr(b, kLadderBit, BoneOr(b, kEntranceBit, at));
}

K_Vector3 TopPoint(const Building& b) { return BoneOr(b, kTopBit, b.m_Position); }

K_Vector3 EntrancePoint(const Building& b) { return BoneOr(b, kEntranceBit, LadderFoot(b)); }

float GroundDistance(const K_Vector3& a, const K_Vector3& b) {
    return std::sqrt(GroundDistanceSquared(a, b));
}

// The unit on top of a tower: on the top bone, just above it.
void PlaceOnTop(Unit& unit, const Building& b) {
    const K_Vector3 top = TopPoint(b);
    unit.SetPositionExact(top.x, top.y, top.z + 0.01f);
}

void PlaceOnGround(Unit& unit, const K_Vector3& at) {
    unit.SetPosition(at.x, at.y, 0.0f);
}

// 0.8 from the ladder foot away from the tower's top.
K_Vector3 BeyondLadderFoot(const Building& b) {
    const K_Vector3 foot = LadderFoot(b), top = TopPoint(b);
    K_Vector3 away(foot.x - top.x, foot.y - top.y, 0.0f);
    if (away.x == 0.0f && away.y == 0.0f) away = K_Vector3(foot.x - b.m_Position.x, foot.y - b.m_Position.y, 0.0f);
    if (away.x == 0.0f && away.y == 0.0f) away = K_Vector3(0.0f, -1.0f, 0.0f);
    away.Normalize();
    const float x = foot.x + away.x * kLadderStep, y = foot.y + away.y * kLadderStep;
    return K_Vector3(x, y, Ground(x, y));
}

void TellSight(Building& b) {
    b.SetSightRadius(b.GetSightRange());
    gBuildingSeams.m_pSight->InvalidateBuildingSight(b.GetOwner());
}

void SetFloatParams(UnitOrder& order, uint32_t first, const K_Vector3& v) {
    order.SetParamFloat(first, v.x);
    order.SetParamFloat(first + 1, v.y);
    order.SetParamFloat(first + 2, v.z);
}

K_Vector3 GetFloatParams(const UnitOrder& order, uint32_t first) {
    return K_Vector3(order.GetParamFloat(first), order.GetParamFloat(first + 1),
                     order.GetParamFloat(first + 2));
}

// The share of a phase that has passed, 0..1.
float Progress(uint32_t now, uint32_t start, uint32_t duration) {
    if (duration == 0 || now - start >= duration) return 1.0f;
    return float(now - start) / float(duration);
}

K_Vector3 Between(const K_Vector3& a, const K_Vector3& b, float f) {
    return K_Vector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

int GiveTowerOrder(Unit& unit, int32_t type, uint32_t target, uint32_t left, int32_t state, int32_t linked) {
    UnitOrder order{};
    order.m_Type = type;
    order.m_Mode = kOrderModeNormal;
    order.m_Params[0] = int32_t(target);
    order.m_Params[1] = int32_t(left);
    order.m_Params[2] = state;
    order.m_Params[4] = linked;
    return unit.SetOrder(&order);
}

void Guard(Unit& unit) {
    unit.ClearOrders();
    GiveTowerOrder(unit, UnitOrders_InWatchtower, kNoHandle, kNoHandle, 0, 0);
}

// Another living unit on its way into the tower by teleport (the tower's busy mark): held only
// while that unit's teleport is under way, so it lapses with the unit.
int IsTeleportTarget(const Building& t, const Unit* pSelf) {
    const uint32_t handle = uint32_t(t.GetHandle());
    for (auto* pNode = gUnitManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const Unit* p = pNode->m_Data;
        if (!p || p == pSelf || p->IsInactive() || p->IsDeadOrDying()) continue;
        const UnitOrder* o = p->GetCurrentOrder();
        if (o && o->m_Type == UnitOrders_TeleportWatchtower && uint32_t(o->m_Params[0]) == handle &&
            o->m_Params[2] == kTeleportAway)
            return 1;
    }
    return 0;
}

// A living unit other than this one that stands in the tower.
Unit* OtherOccupant(const Building& t, const Unit& self) {
    if (t.m_Occupant == kNoHandle || t.m_Occupant == uint32_t(self.GetHandle())) return nullptr;
    Unit* p = GetUnitByHandle(t.m_Occupant, 0);
    return p && !p->IsDeadOrDying() ? p : nullptr;
}

// The landing point of a fall: in front of the unit by the model's root offset, on free ground.
K_Vector3 LandingPoint(Unit& unit) {
    K_Vector3 root;
    if (!unit.m_Model.GetBonePosition(0, root)) root = K_Vector3();
    K_Vector3 offset(root.x, root.y, 0.0f);
    unit.m_Orientation.RotateVector(offset);
    K_Vector3 at(unit.m_Position.x + offset.x, unit.m_Position.y + offset.y, 0.0f);
    K_Vector3 free;
    if (FindFreePosition(at, unit.GetRadius(), free, &unit, kFreeSearch, nullptr, 0)) at = free;
    at.z = Ground(at.x, at.y) + unit.m_Model.GetAnimOffset();
    return at;
}

uint32_t LandingTime(const Unit& unit) {
    const float seconds = unit.GetAnimationLength();
    return seconds > 0.0f && std::isfinite(seconds) ? uint32_t(seconds * 1000.0f) : kDefaultLandingMs;
}

void StartDrop(Unit& unit, uint32_t now, int32_t kind) {
    unit.m_TowerDropFrom = unit.m_Position;
    unit.m_TowerDropTo = LandingPoint(unit);
    unit.m_TowerDropStart = now;
    unit.m_TowerDropTime = LandingTime(unit);
    unit.m_TowerDrop = kind;
}

// The unit's tower link is not part of a saved game: a garrisoned unit without one takes the
// tower that names it as its occupant.
void RecoverTower(Unit& unit) {
    if (!unit.m_Garrisoned || unit.m_Tower != kNoHandle) return;
    const uint32_t self = uint32_t(unit.GetHandle());
    for (auto* pNode = gBuildingManager.GetActiveList().GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data && !pNode->m_Data->IsFree() && pNode->m_Data->m_Occupant == self) {
            unit.m_Tower = uint32_t(pNode->m_Data->GetHandle());
            return;
        }
}

} // namespace unit_watchtower

int IsTowerBusy(const Building& tower) {
    return unit_watchtower::IsTeleportTarget(tower, nullptr);
}

void Unit::LeaveTowerLinks() {
    using namespace unit_watchtower;
    if (Building* b = AnyTower(m_Tower)) {
        if (b->m_Occupant == uint32_t(GetHandle())) b->SetOccupant(kNoHandle);
        if (!b->HasUnitInside() && b->IsEntranceReservedBy(uint32_t(GetHandle()))) b->ReleaseEntrance();
    }
    m_Tower = kNoHandle;
}

// A unit killed on its tower is no longer in it: its body falls to the ground first, then lies
// as any other (the dying order waits for the landing).
void Unit::StartTowerDrop(uint32_t now) {
    m_Garrisoned = 0;
    NoteUnitStateChange();
    LeaveTowerLinks();
    unit_watchtower::StartDrop(*this, now, 1);
}

int Unit::StepTowerDrop(uint32_t now) {
    using namespace unit_watchtower;
    if (!m_TowerDrop) return 0;
    const float f = Progress(now, m_TowerDropStart, m_TowerDropTime);
    const K_Vector3 p = Between(m_TowerDropFrom, m_TowerDropTo, f);
    SetPositionExact(p.x, p.y, p.z);
    if (f < 1.0f) return 1;
    m_TowerDrop = 0;
    return 0;
}

// Into the tower at once, as a script asks: the unit and the tower name each other and the unit
// stands guard on the top, seeing as far as the tower. Like a unit that climbed in, it holds no
// entrance reservation on top and leaves the selections of every player at once.
int Unit::EnterTower(uint32_t building) {
    using namespace unit_watchtower;
    if (IsInactive() || IsDeadOrDying() || m_pMount || m_Riding || m_pRider) return 0;
    if (m_Garrisoned || m_Tower != kNoHandle) return 0;
    Building* t = LiveBuilding(int32_t(building));
    if (!t || !t->IsWatchtower(1) || t->IsDestroyed()) return 0;
    if (OtherOccupant(*t, *this) || IsTeleportTarget(*t, this)) return 0;
    const uint32_t self = uint32_t(GetHandle());
    m_WorkBuilding = uint32_t(t->GetHandle());
    m_TowerExit[0] = m_TowerExit[1] = -1;
    m_Garrisoned = 1;
    NoteUnitStateChange();
    gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
    gUnitSeams.m_pPlayers->RemoveFromPlayerSelections(this);
    m_Tower = uint32_t(t->GetHandle());
    t->SetOccupant(self);
    StandStill(*this);
    PlayAnimation(kIdle, -1, 1);
    Guard(*this);
    PlaceOnTop(*this, *t);
    SetSightRadius(t->GetSightRange());
    gBuildingSeams.m_pSight->InvalidateBuildingSight(t->GetOwner());
    return 1;
}

void Unit::UpdateEnterWatchtower(uint32_t now) {
    using namespace unit_watchtower;
    RecoverTower(*this);
    UnitOrder* o = GetCurrentOrder();
    if (!o) return;
    m_MoveFlag = 0;
    const uint32_t self = uint32_t(GetHandle());
    Building* t = LiveBuilding(o->m_Params[0]);
    if (t && !t->IsWatchtower()) t = nullptr;
    // Already in another tower: the order does not apply.
    if (m_Garrisoned && m_Tower != kNoHandle && (!t || uint32_t(t->GetHandle()) != m_Tower)) {
        if (t && !t->HasUnitInside() && t->IsEntranceReservedBy(self)) t->ReleaseEntrance();
        PopOrder();
        return;
    }
    if (!t || (!m_Garrisoned && !CanReach(*this, LadderFoot(*t)))) {
        if (t && !t->HasUnitInside() && t->IsEntranceReservedBy(self)) t->ReleaseEntrance();
        if (m_Garrisoned) { // its tower went while it climbed
            m_Garrisoned = 0;
            NoteUnitStateChange();
            LeaveTowerLinks();
            PlaceOnGround(*this, m_Position);
        }
        ClearOrders();
        return;
    }
    if (OtherOccupant(*t, *this)) {
        if (IsTeleportTower(*t)) {
            GoIdle(*this);
            FacePosition(t->m_Position.x, t->m_Position.y, 0);
        }
        return;
    }
    if (!m_Garrisoned) {
        t->ReserveEntrance(self, o->m_Params[1]);
        const int granted = t->IsEntranceReservedBy(self);
        const K_Vector3 foot = LadderFoot(*t);
        K_Vector3 goal = foot;
        K_Vector3 free;
        if (!granted && FindFreePosition(foot, GetRadius(), free, this, kFreeSearch, nullptr, 0))
            goal = K_Vector3(free.x, free.y, 0.0f);
        const int32_t commanded = o->m_Commanded, commandValue = o->m_CommandValue;
        if (LeaveHorse(goal, commanded, commandValue)) return;
        const float r = GetRadius();
        if (GroundDistance(m_Position, goal) > kWalkDistance) {
            PushMoveQuiet(goal.x, goal.y, commanded, commandValue, kWalkMode, r);
            return;
        }
        if (!t->IsComplete() || !granted) {
            StandStill(*this);
            GoIdle(*this);
            return;
        }
        if (GroundDistance(m_Position, foot) > r + 0.1f) {
            const K_Vector3 entrance = EntrancePoint(*t);
            K_Vector3 to = entrance;
            if (GroundDistance(m_Position, entrance) <= r + 1.0f) {
                to = foot;
                m_PlacementCheck = 0;
            }
            UseArrivalSlot(kNearEntranceSlot, &Unit::NearEntranceTest);
            PushMoveQuiet(to.x, to.y, commanded, commandValue, kWalkMode, r, kNearEntranceSlot + 1, 0);
            return;
        }
        // At the ladder's foot: the unit is in the tower from now on.
        m_Garrisoned = 1;
        NoteUnitStateChange();
        m_Tower = uint32_t(t->GetHandle());
        t->SetOccupant(self);
        gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
        gUnitSeams.m_pPlayers->RemoveFromPlayerSelections(this);
        StandStill(*this);
        if (IsTeleportTower(*t)) {
            GiveTowerOrder(*this, UnitOrders_TeleportWatchtower, m_Tower, kNoHandle, kTeleportStart, 0);
            PlayAnimation(kIdle, -1, 0);
            return;
        }
        const K_Vector3 entrance = EntrancePoint(*t);
        K_Vector3 toward(entrance.x - foot.x, entrance.y - foot.y, 0.0f);
        toward.Normalize();
        SetPositionExact(foot.x + toward.x * kLadderStep, foot.y + toward.y * kLadderStep, m_Position.z);
        FacePosition(t->m_Position.x, t->m_Position.y, 0);
        PlayAnimation(12, -1, 1);
        o->m_Params[2] = kPhaseLadder;
        return;
    }
    switch (o->m_Params[2]) {
    case kPhaseLadder:
        o->m_Params[2] = kPhaseClimb;
        o->m_Params[3] = int32_t(now);
        SetFloatParams(*o, 4, m_Position);
        PlayAnimation(13, -1, 1);
        return;
    case kPhaseClimb: {
        const float f = Progress(now, uint32_t(o->m_Params[3]), kClimbMs);
        const K_Vector3 top = TopPoint(*t);
        const K_Vector3 p = Between(GetFloatParams(*o, 4), K_Vector3(top.x, top.y, top.z + 0.01f), f);
        SetPositionExact(p.x, p.y, p.z);
        if (f < 1.0f) return;
        PlayAnimation(kIdle, -1, 1);
        o->m_Params[2] = kPhaseTop;
        return;
    }
    default: // on top
        if (!t->HasUnitInside() && t->IsEntranceReservedBy(self)) t->ReleaseEntrance();
        Guard(*this);
        PlaceOnTop(*this, *t);
        TellSight(*t);
        return;
    }
}

void Unit::UpdateLeaveWatchtower(uint32_t now) {
    using namespace unit_watchtower;
    RecoverTower(*this);
    UnitOrder* o = GetCurrentOrder();
    if (!o) return;
    Building* t = AnyTower(uint32_t(o->m_Params[0]));
    if (!t || !m_Garrisoned || uint32_t(t->GetHandle()) != m_Tower) {
        if (m_Garrisoned && !AnyTower(m_Tower)) { // its tower is gone: down at once
            m_Garrisoned = 0;
            NoteUnitStateChange();
            LeaveTowerLinks();
            PlaceOnGround(*this, m_Position);
        }
        if (t && !t->HasUnitInside() && t->IsEntranceReservedBy(uint32_t(GetHandle()))) t->ReleaseEntrance();
        if (!m_Garrisoned) ClearOrders();
        else Guard(*this);
        return;
    }
    switch (o->m_Params[2]) {
    case kPhaseLadder: {
        const float f = Progress(now, uint32_t(o->m_Params[3]), kClimbMs);
        const K_Vector3 p = Between(GetFloatParams(*o, 4), BeyondLadderFoot(*t), f);
        SetPositionExact(p.x, p.y, p.z + (f < 1.0f ? 0.0f : m_Model.GetAnimOffset()));
        if (f < 1.0f) return;
        PlayAnimation(12, -1, 1);
        o->m_Params[2] = kPhaseClimb;
        return;
    }
    case kPhaseClimb: {
        const K_Vector3 off = BeyondLadderFoot(*t);
        PlaceOnGround(*this, off);
        PlayAnimation(kIdle, -1, 0);
        m_Garrisoned = 0;
        NoteUnitStateChange();
        LeaveTowerLinks();
        ClearOrders();
        if (!t->IsDestroyed()) t->SendUnitToRallyPoint(this);
        return;
    }
    default:
        if (IsTeleportTower(*t)) {
            GiveTowerOrder(*this, UnitOrders_TeleportWatchtower, kNoHandle, m_Tower, kTeleportStart, 0);
            return;
        }
        o->m_Params[2] = kPhaseLadder;
        o->m_Params[3] = int32_t(now);
        SetFloatParams(*o, 4, m_Position);
        {
            const K_Vector3 foot = LadderFoot(*t);
            FacePosition(2.0f * m_Position.x - foot.x, 2.0f * m_Position.y - foot.y, 0);
        }
        PlayAnimation(13, -1, 1);
        TellSight(*t);
        return;
    }
}

void Unit::UpdateInWatchtower(uint32_t) {
    using namespace unit_watchtower;
    RecoverTower(*this);
    Building* t = AnyTower(m_Tower);
    if (!m_Garrisoned || !t) {
        // Nothing to stand on: down to the ground, at rest.
        if (m_Garrisoned) {
            m_Garrisoned = 0;
            NoteUnitStateChange();
            LeaveTowerLinks();
            PlaceOnGround(*this, m_Position);
        }
        UnitOrder idle{};
        idle.m_Type = UnitOrders_Idle;
        idle.m_Mode = kOrderModeNormal;
        ClearOrders();
        if (GetCurrentOrderType() == UnitOrders_InWatchtower) SetOrder(&idle);
        return;
    }
    if (t->IsDestroyed()) {
        if (IsTeleportTower(*t)) {
            ClearOrders();
            GiveTowerOrder(*this, UnitOrders_TeleportWatchtower, kNoHandle, m_Tower, kTeleportStart, 0);
        }
        return; // a climbing tower's fall is given by its destruction
    }
    const K_Vector3 top = TopPoint(*t);
    if (m_Position.x != top.x || m_Position.y != top.y || m_Position.z != top.z + 0.01f) PlaceOnTop(*this, *t);
    StandStill(*this);
    UseLinkedTower();
    if (GetCurrentOrderType() != UnitOrders_InWatchtower) return;
    ClearEngagePoint();
    const int32_t pose = GetRangedWeapon(this) != -1 ? kGuardRanged : kIdle;
    if (m_AnimationState != ResolveAnimation(pose)) PlayAnimation(pose, -1, 0);
}

void Unit::UseLinkedTower() {
    using namespace unit_watchtower;
    Building* t = LiveBuilding(int32_t(m_Tower));
    if (!t || !IsTeleportTower(*t) || !t->m_RallyPointSet) return;
    const K_Vector3 rally(t->m_RallyX, t->m_RallyY, 0.0f);
    Building* other = gBuildingManager.FindBuildingAt(m_Player, rally, 5.0f);
    if (!other || other == t || other->GetOwner() != m_Player || !other->IsWatchtower(1)) return;
    float x = 0.0f, y = 0.0f;
    if (!other->GetBonePositionXY(kEntranceBit, x, y) || x != rally.x || y != rally.y) return;
    if (other->HasUnitInside()) return;
    if (other->m_Occupant == kNoHandle || !GetUnitByHandle(other->m_Occupant, 0)) {
        GiveTowerOrder(*this, UnitOrders_TeleportWatchtower, uint32_t(other->GetHandle()), m_Tower,
                       kTeleportStart, 1);
        return;
    }
    Unit* pThere = GetUnitByHandle(other->m_Occupant, 0);
    if (pThere->GetCurrentOrderType() == UnitOrders_InWatchtower) other->SendOccupantDown();
}

void Unit::UpdateTeleportWatchtower(uint32_t now) {
    using namespace unit_watchtower;
    RecoverTower(*this);
    UnitOrder* o = GetCurrentOrder();
    if (!o) return;
    const uint32_t target = uint32_t(o->m_Params[0]), left = uint32_t(o->m_Params[1]);
    Building* t = target == kNoHandle ? nullptr : LiveBuilding(int32_t(target));
    Building* s = AnyTower(left);
    const int targetGone = target != kNoHandle && !t;
    m_MoveFlag = 0;
    // The tower to go into is gone: stay in the tower left, or stand where the unit is.
    auto stay = [&]() {
        if (s && !s->IsDestroyed() && m_Tower == left) {
            ClearOrders();
            Guard(*this);
            return;
        }
        m_Garrisoned = 0;
        NoteUnitStateChange();
        if (m_Tower == target) LeaveTowerLinks();
        ClearOrders();
    };
    switch (o->m_Params[2]) {
    case kTeleportStart:
        o->m_Params[3] = int32_t(now);
        if (targetGone) return stay();
        if (t && (OtherOccupant(*t, *this) || IsTeleportTarget(*t, this))) return;
        o->m_Params[2] = kTeleportAway;
        return;
    case kTeleportAway:
        if (targetGone) return stay();
        if (now - uint32_t(o->m_Params[3]) < kTeleportMs) return;
        if (s) {
            if (s->m_Occupant == uint32_t(GetHandle())) s->SetOccupant(kNoHandle);
            if (m_Tower == left) m_Tower = kNoHandle;
            if (!s->IsDestroyed()) TellSight(*s);
            if (!t) {
                const K_Vector3 door = EntrancePoint(*s);
                K_Vector3 free;
                const K_Vector3 at =
                    FindFreePosition(door, GetRadius(), free, this, kFreeSearch, nullptr, 0) ? free : door;
                PlaceOnGround(*this, at);
            }
        }
        if (t) {
            m_Garrisoned = 1;
            NoteUnitStateChange();
            m_Tower = target;
            t->SetOccupant(uint32_t(GetHandle()));
            PlaceOnTop(*this, *t);
        }
        o->m_Params[2] = kTeleportArrive;
        o->m_Params[3] = int32_t(now);
        return;
    default:
        if (targetGone) {
            if (m_Tower == target) LeaveTowerLinks();
            m_Garrisoned = 0;
            NoteUnitStateChange();
            ClearOrders();
            return;
        }
        if (now - uint32_t(o->m_Params[3]) < kTeleportMs) return;
        if (t) {
            ClearOrders();
            Guard(*this);
            TellSight(*t);
            return;
        }
        m_Garrisoned = 0;
        NoteUnitStateChange();
        ClearOrders();
        if (s && !s->IsDestroyed()) s->SendUnitToRallyPoint(this);
        return;
    }
}

void Unit::UpdateFallFromWatchtower(uint32_t now) {
    using namespace unit_watchtower;
    UnitOrder* o = GetCurrentOrder();
    if (!o) return;
    if (o->m_Params[1] != kFallLanding) {
        // Damage: fall damage x fall defence x the owner's damage factor. A height below the
        // ground or a word that is no number deals nothing.
        float fall = o->GetParamFloat(0);
        if (!std::isfinite(fall) || fall < 0.0f) fall = 0.0f;
        if (fall > 30000.0f) fall = 30000.0f;
        float defence = GetDefense(this, 0);
        if (!std::isfinite(defence) || defence < 0.0f) defence = 0.0f;
        if (defence > 30000.0f) defence = 30000.0f;
        const int32_t damage = FixedMul(FloatToFixed(fall), FloatToFixed(defence));
        const int32_t loss = FixedMul(-damage, FloatToFixed(gPlayerManager.GetDamageFactor(m_Player)));
        if (int64_t(m_Health) + loss > 65536 || IsInvulnerable()) {
            ChangeHealth(loss);
            PlayAnimation(27, -1, 0);
            o->m_Params[1] = kFallLanding;
            o->m_Params[2] = 0;
            return;
        }
        // Dead from the fall: killed as any unit is; its body comes down from the tower.
        ChangeHealth(loss);
        if (!IsDeadOrDying()) Kill();
        return;
    }
    if (!o->m_Params[2]) {
        PlayAnimation(kIdle, -1, 1);
        PlayAnimation(27, -1, 1);
        StartDrop(*this, now, 2);
        o->m_Params[2] = 1;
    }
    if (m_TowerDrop != 2) StartDrop(*this, now, 2); // a saved fall picks up where it is
    if (StepTowerDrop(now)) return;
    PlayAnimation(kIdle, -1, 0);
    m_Garrisoned = 0;
    NoteUnitStateChange();
    LeaveTowerLinks();
    ClearOrders();
}

// Order 39: a body on a tower comes down, then lies as the dying order has it.
void Unit::UpdateDieInWatchtower(uint32_t now) {
    if (!m_TowerDrop) StartTowerDrop(now);
    if (StepTowerDrop(now)) return;
    UnitOrder dying{};
    dying.m_Type = UnitOrders_Die;
    dying.m_Mode = kOrderModeNormal;
    m_OrderHandler.SetOrder(&dying);
    m_DeathStarted = 1;
}

void Unit::CheckTowerGuard() {
    using namespace unit_watchtower;
    RecoverTower(*this);
    if (!m_Garrisoned || IsInactive() || IsDeadOrDying()) return;
    if (!LiveBuilding(int32_t(m_Tower))) return;
    for (uint32_t i = 0; i < GetOrderCount(); ++i) {
        const UnitOrder* o = GetOrderByIndex(i);
        if (o && o->m_Type >= UnitOrders_EnterWatchtower && o->m_Type <= UnitOrders_DieInWatchtower) return;
    }
    ClearEngagePoint();
    Guard(*this);
}
