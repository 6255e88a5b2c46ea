// Fetching water (order 12): a peasant walks to a well, a natural water source or a water load,
// draws until it and its pack horse are full, carries the water to a peasant hut and hands it
// over to the hut's owner. One step per game turn; walks are move orders pushed on top, so the
// order's state decides what follows when a walk ends.
//
// Order 12: P0 the well (building) or source (static object) in use, P1 the hut, P2 the state.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Fatal.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/FreePosition.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cmath>

namespace unit_water {

enum GatherWaterState : int32_t {
    kSearch = 5,
    kGoToWell = 6,
    kGoToSource = 7,
    kDrawAtWell = 8,
    kDrawAtSource = 9,
    kDeliver = 10,
    kFinish = 11,
};

constexpr int32_t kTargetParam = 0;
constexpr int32_t kHomeParam = 1;
constexpr int32_t kStateParam = 2;
constexpr int32_t kWalkMode = 2;
constexpr int32_t kIdleAnimation = 10;
constexpr int32_t kIdleCarryingWater = 65;
constexpr int32_t kWalkCarryingWater = 70;
constexpr int32_t kDrawAtSourceAnimation = 66;
constexpr int32_t kHandOverAnimation = 67;
constexpr int32_t kDrawAtWellAnimation = 71;
constexpr int32_t kLoadSubState = 38;
constexpr float kWaitSpotRadius = 35.0f;

Unit* PackHorseOf(const Unit& unit) {
    Unit* pHorse = unit.GetClaimedHorse();
    return pHorse && pHorse->m_Type == 79 ? pHorse : nullptr;
}

Building* LiveBuilding(int32_t handle) {
    if (uint32_t(handle) == kNoHandle) return nullptr;
    Building* p = gBuildingManager.GetBuildingByHandle(uint32_t(handle), 0);
    return p && !p->IsDestroyed() ? p : nullptr;
}

// A static object of the handle's own generation.
StaticObject* LiveStaticObject(int32_t handle) {
    if (uint32_t(handle) == kNoHandle) return nullptr;
    StaticObject* p = gStaticObjectManager.GetObjectBySlot(int32_t(uint32_t(handle) & 0x3FFFu));
    return p && !p->IsFree() && uint32_t(p->GetHandle()) == uint32_t(handle) ? p : nullptr;
}

float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int CanReach(const Unit& unit, const K_Vector3& to) {
    return gBuildingSeams.m_pReach->CanReach(unit.GetPathingCategory(), unit.m_Position.x,
                                             unit.m_Position.y, to.x, to.y);
}

int IsBurning(const Building& b) {
    return b.m_FireAmount > 0.0f;
}

// One cycle of the current animation: a one-shot one at its end, a looping one wrapped.
int HasCompletedCycle(const Unit& unit) {
    return unit.IsAnimationFinished() || unit.HasAnimationLooped();
}

void GoIdle(Unit& unit) {
    if (unit.m_AnimationState != unit.ResolveAnimation(kIdleAnimation))
        unit.PlayAnimation(kIdleAnimation, -1, 0);
}

void StandStill(Unit& unit) {
    unit.m_MotionRecord.m_Velocity = K_Vector3();
}

// Unless already standing idle (with or without water): idle and still.
void WaitHere(Unit& unit) {
    if (unit.m_AnimationState == kIdleCarryingWater || unit.m_AnimationState == kIdleAnimation)
        return;
    unit.PlayAnimation(kIdleAnimation, -1, 0);
    StandStill(unit);
}

// The carrier full: the peasant first, then its pack horse.
void FillParty(Unit& unit) {
    if (unit.IsWaterFull()) {
        if (Unit* pHorse = PackHorseOf(unit)) pHorse->SetWater(pHorse->GetWaterCapacity() * 1000u);
        return;
    }
    unit.SetWater(unit.GetWaterCapacity() * 1000u);
}

// Order 9 on a burning hut, the first flag copied; the fetching order searches again after it.
void PushExtinguish(Unit& unit, UnitOrder& order, const Building& hut) {
    order.m_Params[kStateParam] = kSearch;
    UnitOrder fire{};
    fire.m_Type = UnitOrders_ExtinguishFire;
    fire.m_Mode = order.m_Mode;
    fire.m_Commanded = order.m_Commanded;
    fire.m_Params[0] = int32_t(uint32_t(hut.GetHandle()));
    unit.PushOrder(&fire, 0);
}

} // namespace unit_water

int Unit::IsWaterFull() const {
    return uint64_t(m_CarriedWater) >= uint64_t(GetWaterCapacity()) * 1000u;
}

int Unit::IsPartyWaterFull() const {
    if (!IsWaterFull()) return 0;
    const Unit* pHorse = unit_water::PackHorseOf(*this);
    return !pHorse || pHorse->IsWaterFull();
}

void Unit::UpdateGatherWater(uint32_t) {
    using namespace unit_water;
    if (!IsPeasant()) {
        ClearOrders();
        return;
    }
    if (IsDeadOrDying()) return;
    m_MoveFlag = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    const int32_t state = pOrder->m_Params[kStateParam];
    switch (state) {
    case kSearch:
    case kGoToWell:
    case kGoToSource:
        if (IsPartyWaterFull()) return ReturnWater(pOrder);
        if (state == kSearch) return FindWaterSource(pOrder);
        if (state == kGoToWell) {
            Building* pWell = LiveBuilding(pOrder->m_Params[kTargetParam]);
            if (!pWell) return FindWaterSource(pOrder);
            return GoToWell(pOrder, pWell);
        } else {
            StaticObject* pSource = LiveStaticObject(pOrder->m_Params[kTargetParam]);
            if (!pSource) return FindWaterSource(pOrder);
            return GoToWaterSource(pOrder, pSource);
        }
    case kDrawAtWell:
        return DrawWaterAtWell(pOrder);
    case kDrawAtSource:
        return DrawWaterAtSource(pOrder);
    case kDeliver:
        return DeliverWater(pOrder);
    case kFinish:
        ReleaseEntrance();
        PopOrder();
        return;
    default:
        return;
    }
}

void Unit::FindWaterSource(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pHut = LiveBuilding(pOrder->m_Params[kHomeParam]);
    Building* pOld = LiveBuilding(pOrder->m_Params[kTargetParam]);
    auto alliedOther = [&](const Building* b) {
        return b && b->GetOwner() != m_Player && gPlayerManager.AreAllies(b->GetOwner(), m_Player);
    };
    int32_t ally = -1;
    if (alliedOther(pHut)) ally = pHut->GetOwner();
    else if (alliedOther(pOld)) ally = pOld->GetOwner();
    const int32_t category = GetPathingCategory();
    WorldObject* pFound =
        gPeasantManager.FindNearestWaterSource(m_Player, m_Position.x, m_Position.y, category);
    if (ally >= 0) {
        WorldObject* pAllied =
            gPeasantManager.FindNearestWaterSource(ally, m_Position.x, m_Position.y, category);
        // Equal distances keep the ally's.
        if (pAllied && (!pFound || !(GroundDistanceSquared(pFound->m_Position, m_Position) <
                                     GroundDistanceSquared(pAllied->m_Position, m_Position))))
            pFound = pAllied;
    }
    if (!pFound) return GoIdle(*this);
    switch (pFound->GetKind()) {
    case kObjectKindStaticObject:
        return GoToWaterSource(pOrder, static_cast<StaticObject*>(pFound));
    case kObjectKindBuilding:
        return GoToWell(pOrder, static_cast<Building*>(pFound));
    case kObjectKindObject:
        return PickUpWaterLoad(pOrder, static_cast<Object*>(pFound));
    default:
        K_FATAL(u"Gather Water Order was not Created!");
    }
}

void Unit::ReturnWater(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pHome = LiveBuilding(pOrder->m_Params[kHomeParam]);
    int32_t owner = m_Player;
    if (pHome && pHome->GetOwner() != m_Player && gPlayerManager.AreAllies(pHome->GetOwner(), m_Player))
        owner = pHome->GetOwner();
    Building* pHut =
        gPeasantManager.FindNearestPeasantHut(owner, m_Position.x, m_Position.y, GetPathingCategory());
    if (!pHut || pHut->IsDestroyed()) return GoIdle(*this);
    if (IsBurning(*pHut)) return PushExtinguish(*this, *pOrder, *pHut);
    if (!CanReach(*this, pHut->m_Position)) return GoIdle(*this);
    const uint32_t hut = uint32_t(pHut->GetHandle());
    if (ReserveEntrance(hut) && m_WorkPositionIndex >= 0) {
        pOrder->m_Type = UnitOrders_PeasantAI_GatherWater;
        pOrder->m_Params[kHomeParam] = int32_t(hut);
        pOrder->m_Params[kStateParam] = kDeliver;
        const K_Vector3 at = pHut->GetWorkPositionPoint(uint32_t(m_WorkPositionIndex));
        PushMoveQuiet(at.x, at.y, pOrder->m_Commanded, pOrder->m_CommandValue, kWalkMode,
                      GetRadius());
        return;
    }
    // Every work position taken: wait beside the hut, moving only when it brings the peasant
    // more than 2.0 nearer.
    K_Vector3 spot;
    if (FindFreePosition(pHut->m_Position, GetRadius(), spot, this, kWaitSpotRadius, nullptr, 0) &&
        std::sqrt(GroundDistanceSquared(m_Position, pHut->m_Position)) - 2.0f >
            std::sqrt(GroundDistanceSquared(spot, pHut->m_Position))) {
        PushMoveQuiet(spot.x, spot.y, pOrder->m_Commanded, pOrder->m_CommandValue, pOrder->m_Mode,
                      GetRadius());
        return;
    }
    WaitHere(*this);
}

// On the way to a well or source with nothing carried, a free water load near the middle of the
// walk comes first. 1 when the load was taken.
static int DetourForWaterLoad(Unit& unit, UnitOrder* pOrder, const K_Vector3& goal) {
    using namespace unit_water;
    if (unit.GetWater() != 0) return 0;
    const K_Vector3 middle((unit.m_Position.x + goal.x) * 0.5f, (unit.m_Position.y + goal.y) * 0.5f,
                           0.0f);
    const K_Vector3 toMiddle(unit.m_Position.x - middle.x, unit.m_Position.y - middle.y,
                             unit.m_Position.z);
    const float h = toMiddle.Length() + 3.0f;
    Object* pLoad = gPeasantManager.FindWaterLoadInArea(unit.m_Player, middle.x, middle.y, h, h, 3);
    if (!pLoad) return 0;
    pOrder->m_Params[kStateParam] = kSearch;
    if (GroundDistanceSquared(pLoad->m_Position, middle) > h * h) return 0;
    unit.PickUpWaterLoad(pOrder, pLoad);
    return 1;
}

void Unit::GoToWell(UnitOrder* pOrder, WorldObject* pWellObject) {
    using namespace unit_water;
    Building* pWell = static_cast<Building*>(pWellObject);
    pOrder->m_Type = UnitOrders_PeasantAI_GatherWater;
    pOrder->m_Params[kTargetParam] = int32_t(uint32_t(pWell->GetHandle()));
    pOrder->m_Params[kStateParam] = kDrawAtWell;
    if (!CanReach(*this, pWell->m_Position) || !ReserveEntrance(uint32_t(pWell->GetHandle())) ||
        m_WorkPositionIndex < 0) {
        WaitHere(*this);
        pOrder->m_Params[kStateParam] = kSearch;
        return;
    }
    const K_Vector3 goal = pWell->GetWorkPositionPoint(uint32_t(m_WorkPositionIndex));
    if (DetourForWaterLoad(*this, pOrder, goal)) return;
    PushMoveQuiet(goal.x, goal.y, pOrder->m_Commanded, pOrder->m_CommandValue, kWalkMode,
                  GetRadius());
}

void Unit::GoToWaterSource(UnitOrder* pOrder, WorldObject* pSource) {
    using namespace unit_water;
    pOrder->m_Type = UnitOrders_PeasantAI_GatherWater;
    pOrder->m_Params[kTargetParam] = int32_t(uint32_t(pSource->GetHandle()));
    // An unreachable source searches again rather than drawing where the peasant stands.
    if (!CanReach(*this, pSource->m_Position)) {
        pOrder->m_Params[kStateParam] = kSearch;
        return;
    }
    pOrder->m_Params[kStateParam] = kDrawAtSource;
    if (DetourForWaterLoad(*this, pOrder, pSource->m_Position)) return;
    PushMoveQuiet(pSource->m_Position.x, pSource->m_Position.y, pOrder->m_Commanded,
                  pOrder->m_CommandValue, kWalkMode, GetRadius());
}

void Unit::PickUpWaterLoad(UnitOrder* pOrder, WorldObject* pLoadObject) {
    using namespace unit_water;
    Object* pLoad = static_cast<Object*>(pLoadObject);
    pOrder->m_Params[kStateParam] = kSearch;
    SetHeldObject(pLoad);
    pLoad->Claim(1, uint16_t(GetHandle()));
    UnitOrder pickUp{};
    pickUp.m_Type = UnitOrders_PickUpLoad;
    pickUp.m_Mode = pOrder->m_Mode;
    pickUp.m_Commanded = pOrder->m_Commanded;
    pickUp.m_CommandValue = pOrder->m_CommandValue;
    pickUp.m_Params[0] = int32_t(uint32_t(pLoad->GetHandle()));
    pickUp.m_Params[1] = kLoadSubState;
    PushOrder(&pickUp, 1);
}

void Unit::DrawWaterAtWell(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pWell = LiveBuilding(pOrder->m_Params[kTargetParam]);
    if (!pWell) return FindWaterSource(pOrder);
    if (!IsPartyWaterFull()) {
        if (m_AnimationState != kDrawAtWellAnimation) {
            FacePosition(pWell->m_Position.x, pWell->m_Position.y, 0);
            PlayAnimation(kDrawAtWellAnimation, -1, 0);
        } else if (HasCompletedCycle(*this)) {
            FillParty(*this);
        }
    }
    if (IsPartyWaterFull() &&
        (IsAnimationFinished() || m_AnimationState == kIdleCarryingWater ||
         m_AnimationState == kWalkCarryingWater))
        ReturnWater(pOrder);
}

// Drawing never measures the distance to the source: reaching it was the walk's work.
void Unit::DrawWaterAtSource(UnitOrder* pOrder) {
    using namespace unit_water;
    StaticObject* pSource = LiveStaticObject(pOrder->m_Params[kTargetParam]);
    if (!pSource) return FindWaterSource(pOrder);
    if (!IsPartyWaterFull()) {
        if (m_AnimationState != kDrawAtSourceAnimation) {
            FacePosition(pSource->m_Position.x, pSource->m_Position.y, 0);
            PlayAnimation(kDrawAtSourceAnimation, -1, 0);
        } else if (IsAnimationFinished()) {
            FillParty(*this);
        }
    }
    if (IsPartyWaterFull() &&
        (HasCompletedCycle(*this) ||
         (m_AnimationState < kDrawAtSourceAnimation || m_AnimationState > 69)))
        ReturnWater(pOrder);
}

void Unit::DeliverWater(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pHut = LiveBuilding(pOrder->m_Params[kHomeParam]);
    if (!pHut) return ReturnWater(pOrder);
    if (IsBurning(*pHut)) return PushExtinguish(*this, *pOrder, *pHut);
    Player* pOwner = gPlayerManager.GetPlayer(pHut->GetOwner());
    if (pOwner && pOwner->IsWaterStorageFull()) return GoIdle(*this);
    if (m_AnimationState != kHandOverAnimation && m_AnimationState != kIdleCarryingWater &&
        m_AnimationState != kIdleAnimation) {
        FacePosition(pHut->m_Position.x, pHut->m_Position.y, 0);
        PlayAnimation(kHandOverAnimation, -1, 0);
    }
    if (!HasCompletedCycle(*this)) return;
    // Whole units only: what is below one unit is lost.
    Unit* pHorse = PackHorseOf(*this);
    for (Unit* pCarrier : {this, pHorse}) {
        if (!pCarrier) continue;
        if (pOwner) pOwner->AddWater(pCarrier->m_CarriedWater / 1000u, 1);
        pCarrier->m_CarriedWater = 0;
    }
    ReleaseEntrance();
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    if (pBelow && pBelow->m_Type == UnitOrders_Idle) pOrder->m_Params[kStateParam] = kSearch;
    else PopOrder();
}
