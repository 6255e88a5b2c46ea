// Units going into buildings: to be trained (order 27), to be equipped (28) and to be docked
// (45), each walking to the building's entrance and going in once the entrance is theirs; and
// the horse a unit leaves outside first. The unit that goes in leaves the world: the building
// (or the docking manager) brings a unit back out.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/DockingManager.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "units/ArrivalTests.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "units/Unit_Horse.h"
#include "units/Unit_PeasantSteps.h"
#include "units/UnitOrder.h"
#include "world/FreePosition.h"

#include <algorithm>
#include <cmath>

namespace unit_enter {

using namespace unit_peasant;

constexpr uint32_t kEntranceBone = 15; // bit number of the entrance flag 0x8000
constexpr float kFreeSearch = 35.0f;
constexpr float kHorseDistance = 11.0f; // beyond it the horse comes along
constexpr float kWalkDistance = 10.0f;
constexpr float kDismountShort = 9.0f;
constexpr float kNearEntrance = 2.5f;
constexpr float kWaitAside = 4.0f;
// The near-entrance test's place in the order manager's callback registry.
constexpr int32_t kNearEntranceSlot = kNearEntranceArrivalSlot;
// The stable order's steps in P1.
constexpr int32_t kStableSetOff = 32;
constexpr int32_t kStableAtDoor = 33;
constexpr int32_t kStableClanWithoutPackHorses = 5;
constexpr int32_t kLeadHorseApproach = 12; // the catching order's first state

enum class Entry { Train, Gear, Dock };

float GroundDistance(const K_Vector3& a, const K_Vector3& b) {
    return std::sqrt(GroundDistanceSquared(a, b));
}

// The first bone flagged as the entrance; a model without one: the point of the building's
// ground box nearest the unit.
K_Vector3 EntrancePoint(const Unit& unit, const Building& b) {
    float x = 0.0f, y = 0.0f;
    if (b.GetBonePositionXY(int(kEntranceBone), x, y)) return K_Vector3(x, y, 0.0f);
    K_Vector3 nearest;
    b.DistanceToFootprint(unit.m_Position, nearest);
    return K_Vector3(nearest.x, nearest.y, 0.0f);
}

K_Vector3 FreeSpotAt(Unit& unit, const K_Vector3& at) {
    K_Vector3 spot;
    if (!FindFreePosition(at, unit.GetRadius(), spot, &unit, kFreeSearch, nullptr, 0)) return at;
    return K_Vector3(spot.x, spot.y, 0.0f);
}

// Standing at the door: idle (the mount too), still, facing the building.
void WaitAt(Unit& unit, const Building& b) {
    StandStill(unit);
    unit.m_MoveFlag = 0;
    GoIdle(unit);
    if (Unit* pMount = unit.GetMount()) GoIdle(*pMount);
    unit.FacePosition(b.m_Position.x, b.m_Position.y, 0);
}

void RegisterArrivalTests() {
    gOrderManager.SetCallback(kNearEntranceSlot, &Unit::NearEntranceTest);
}
} // namespace unit_enter

int Unit::NearEntranceTest(Unit* pUnit, float distance, int32_t) {
    if (distance <= unit_enter::kNearEntrance) pUnit->m_PlacementCheck = 0;
    return 0;
}

int Unit::LeaveHorse(const K_Vector3& goal, int32_t commanded, int32_t commandValue) {
    using namespace unit_enter;
    Unit* pPack = m_pMount ? nullptr : PackHorseOf(*this);
    if (!m_pMount && !pPack) return 0;
    const float c = GroundDistance(m_Position, goal);
    if (c > kHorseDistance) {
        // Close enough to leave the horse a short walk from the goal.
        const Unit* pHorse = m_pMount ? m_pMount : pPack;
        const float horseRadius = pHorse->GetRadius();
        K_Vector3 back(m_Position.x - goal.x, m_Position.y - goal.y, 0.0f);
        back.Normalize();
        const float along = kDismountShort - horseRadius;
        const K_Vector3 stop(goal.x + back.x * along, goal.y + back.y * along, 0.0f);
        if (!CanReach(*this, stop)) return 0;
        return PushMoveQuiet(stop.x, stop.y, commanded, commandValue, kWalkMode, horseRadius) ? 1 : 0;
    }
    if (m_pMount) {
        UnitOrder dismount{};
        dismount.m_Type = UnitOrders_Dismount;
        dismount.m_Mode = GetOrderMode();
        if (!PushOrder(&dismount, 1)) return 0;
        GoIdle(*m_pMount);
        return 1;
    }
    GoIdle(*pPack);
    pPack->ReleaseHorse();
    if (c <= kWalkDistance) return 0;
    if (CanReach(*this, goal)) PushMoveQuiet(goal.x, goal.y, commanded, commandValue, kWalkMode, GetRadius());
    return 1;
}

// The three ways in share the walk and the wait. Training waits aside from a busy entrance and
// reserves with the order's second handle; equipping needs a complete building and one that is
// not equipping another unit; docking takes the building only once the entrance is granted.
void Unit::EnterBuilding(int32_t how) {
    using namespace unit_enter;
    const Entry kind = how == UnitOrders_Train ? Entry::Gear
                       : how == UnitOrders_EnterToDock ? Entry::Dock
                                                       : Entry::Train;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    Building* b = LiveBuilding(pOrder->m_Params[0]);
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    auto giveUp = [&]() {
        LeaveWorkBuilding();
        m_WorkBuilding = kNoHandle;
        PopOrder();
    };
    if (!b || (kind == Entry::Gear && !b->IsComplete())) return giveUp();
    const K_Vector3 entrance = EntrancePoint(*this, *b);
    if (!CanReach(*this, entrance)) return giveUp();
    m_MoveFlag = 0;
    const uint32_t handle = uint32_t(b->GetHandle());
    if (kind != Entry::Dock) m_WorkBuilding = handle;
    const K_Vector3 goal = FreeSpotAt(*this, entrance);
    const float d = GroundDistance(m_Position, goal);
    if (d > kWalkDistance) {
        if (LeaveHorse(goal, commanded, commandValue)) return;
        PushMoveQuiet(goal.x, goal.y, commanded, commandValue, kWalkMode, GetRadius());
        return;
    }
    if (LeaveHorse(goal, commanded, commandValue)) return;
    const uint32_t self = uint32_t(GetHandle());
    b->ReserveEntrance(self, kind == Entry::Train ? pOrder->m_Params[1] : 0);
    const int mine = b->IsEntranceReservedBy(self) && !b->HasUnitInside();
    if (kind == Entry::Dock && mine) m_WorkBuilding = handle;
    const int busy = !mine || (kind == Entry::Gear && b->IsEquippingUnit());
    if (!b->IsComplete()) return WaitAt(*this, *b);
    const float r = GetRadius();
    const float atDoor = GroundDistance(m_Position, entrance);
    if (busy) {
        if (kind == Entry::Dock) return WaitAt(*this, *b);
        if (atDoor > r + kWaitAside) {
            const K_Vector3 aside = FreeSpotAt(*this, entrance);
            if (GroundDistance(aside, entrance) < atDoor) {
                PushMoveQuiet(aside.x, aside.y, commanded, commandValue, kWalkMode, r);
                return;
            }
        }
        return WaitAt(*this, *b);
    }
    if (atDoor > std::max(r + 0.2f, 0.5f)) {
        UseArrivalSlot(kNearEntranceSlot, &Unit::NearEntranceTest);
        PushMoveQuiet(entrance.x, entrance.y, commanded, commandValue, 1, r, kNearEntranceSlot + 1, 0);
        return;
    }
    int taken = 0;
    if (kind == Entry::Train) taken = b->AcceptUnitForTraining(this);
    else if (kind == Entry::Gear) taken = b->AcceptUnit(this);
    else taken = gDockingManager.DockUnit(handle, this);
    if (!taken) {
        // A building that does not train the type has ended the order itself.
        if (GetCurrentOrder() == pOrder && pOrder->m_Type == how) WaitAt(*this, *b);
        return;
    }
    if (kind != Entry::Train) b->ReleaseEntrance(); // training keeps it: the unit is inside
    GoInside(handle);
}

// Inside, the unit is out of the world: out of the selections and its lists, its followers
// left behind, its queue emptied (the unit manager frees the slot at the end of its update).
void Unit::GoInside(uint32_t building) {
    gUnitSeams.m_pPlayers->DeselectLocalSilently(this);
    gUnitSeams.m_pPlayers->RemoveFromPlayerSelections(this);
    HandOverFollowers(building);
    gUnitManager.UnlinkFromTypeList(this);
    m_WorkBuilding = kNoHandle;
    m_OrderHandler.ClearChangeCallback();
    m_OrderHandler.ClearPopCallback();
    m_OrderHandler.Kill();
}

void Unit::UpdateEnterToTrain(uint32_t) {
    EnterBuilding(UnitOrders_EnterToTrain);
}

void Unit::UpdateEnterForGear(uint32_t) {
    EnterBuilding(UnitOrders_Train);
}

void Unit::UpdateEnterToDock(uint32_t) {
    EnterBuilding(UnitOrders_EnterToDock);
}

// The most followers the type leads: the horses it takes out of a stable, the animals it is
// handed (the word at byte 444 of the type row).
int32_t Unit::GetFollowerCapacity() const {
    const Data_Units* pRow = GetTypeRecord();
    return pRow ? pRow->m_FollowerCapacity : 0;
}

int Unit::CanRideHorses() const {
    return !IsPeasant() && !IsAnimalType(m_Type) && !IsDeadOrDying();
}

void Unit::UpdateEnterStable(uint32_t) {
    using namespace unit_enter;
    if (!IsPeasant() && GetFollowerCapacity() == 0 && !CanRideHorses()) return ClearOrders();
    if (IsInactive() || IsDeadOrDying()) return;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    const int32_t commanded = pOrder->m_Commanded, commandValue = pOrder->m_CommandValue;
    Building* b = LiveBuilding(pOrder->m_Params[0]);
    const float r = GetRadius();
    if (pOrder->m_Params[1] == kStableSetOff) {
        pOrder->m_Params[1] = kStableAtDoor;
        if (!b) return; // the next turn gives up
        const K_Vector3 entrance = EntrancePoint(*this, *b);
        if (!CanReach(*this, entrance)) return PopOrder();
        const K_Vector3 spot = FreeSpotAt(*this, entrance);
        PushMoveQuiet(spot.x, spot.y, commanded, commandValue, GetOrderMode(), r);
        return;
    }
    // Orders from saved games and peers may carry any step: only the two known ones run.
    if (pOrder->m_Params[1] != kStableAtDoor || !b) return PopOrder();
    GoIdle(*this);
    const K_Vector3 entrance = EntrancePoint(*this, *b);
    if (!CanReach(*this, entrance)) return PopOrder();
    const K_Vector3 spot = FreeSpotAt(*this, entrance);
    const uint32_t self = uint32_t(GetHandle());
    b->ReserveEntrance(self, 0);
    const int mine = b->IsEntranceReservedBy(self);
    if (mine) m_WorkBuilding = uint32_t(b->GetHandle());
    if (!b->IsComplete() || !mine) return WaitAt(*this, *b);
    if (GroundDistance(m_Position, spot) > std::max(r + 0.2f, 0.5f)) {
        UseArrivalSlot(kNearEntranceSlot, &Unit::NearEntranceTest);
        PushMoveQuiet(spot.x, spot.y, commanded, commandValue, 1, r, kNearEntranceSlot + 1, 0);
        return;
    }
    b->ReleaseEntrance();
    m_WorkBuilding = kNoHandle;
    TakeAnimalsFromStable(*b, commanded);
}

// At the stable's door: a peasant (not of the clan without pack horses) or a unit that leads
// horses takes one as pack horse, a unit with room for followers takes as many as fit, any other
// unit takes one and mounts it. An empty stable ends the order.
void Unit::TakeAnimalsFromStable(Building& stable, int32_t commanded) {
    using namespace unit_enter;
    const Data_Clans* pClan = GetClanRecord();
    const int32_t clan = pClan ? pClan->m_Id : -1;
    const int32_t mode = GetOrderMode();
    const int32_t capacity = GetFollowerCapacity();
    const int32_t following = int32_t(m_Followers.GetCount());
    const int leadsHorses = GetHorseLeadingFlag() != 0;
    const int packHorse = (IsPeasant() && clan != kStableClanWithoutPackHorses) ||
                          (capacity <= following && leadsHorses);
    if (!packHorse && capacity > following) {
        for (int32_t i = following; i < capacity; ++i) {
            Unit* pAnimal = stable.ReleaseStabledUnit();
            if (!pAnimal) break;
            gUnitManager.SetUnitPlayer(pAnimal, m_Player);
            pAnimal->m_pClaimer = this;
            m_Followers.AddTail(pAnimal);
            if (UnitOrder* pOwn = pAnimal->GetCurrentOrder()) {
                pOwn->m_Params[0] = int32_t(kNoHandle);
                pOwn->m_Params[1] = 27;
                pOwn->m_Mode = pAnimal->GetOrderMode();
            }
        }
        PopOrder();
        stable.SendUnitToRallyPoint(this);
        return;
    }
    Unit* pAnimal = stable.ReleaseStabledUnit();
    if (!pAnimal) return PopOrder();
    UnitOrder next{};
    next.m_Mode = mode;
    next.m_Commanded = commanded;
    next.m_Params[0] = int32_t(pAnimal->GetHandle());
    if (packHorse) {
        gPlayerManager.AddStat(m_Player, kStatHorses);
        gHorseSeams.m_pPresentation->ShowPackSaddle(pAnimal, 1);
        PopOrder();
        stable.SendUnitToRallyPoint(this);
        next.m_Type = UnitOrders_LeadHorse;
        next.m_Params[1] = 0xFFFF;
        next.m_Params[2] = kLeadHorseApproach;
        PushOrder(&next, 0);
        return;
    }
    PopOrder();
    if (GetOrderCount() <= 1) stable.SendUnitToRallyPoint(this);
    next.m_Type = UnitOrders_Mount;
    PushOrder(&next, 0);
}
