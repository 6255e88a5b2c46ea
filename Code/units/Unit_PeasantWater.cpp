// Fetching water (order 12) and watering rice (order 24, below): a peasant walks to a well, a natural water source or a water load,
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
#include "database/DatLoader.h"
#include "database/Data_World.h"
#include "k_standard/K_Fatal.h"
#include "units/ArrivalTests.h"
#include "units/EconomyLedger.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/Unit_PeasantSteps.h"
#include "units/UnitOrder.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"

#include <cmath>

namespace unit_water {

using namespace unit_peasant;

// The state sits in P2 and names the step to run once the walk above this order has ended:
// GoToWell stores 8, GoToWaterSource 9 and ReturnWater 10 before they push their move. States 5 to
// 7 share one branch in UpdateGatherWater, which asks first whether the party is full. The path is
// thus search, walk, draw, walk to the hut, hand over, and then back to 5 or off the order stack.
enum GatherWaterState : int32_t {
    kSearch = 5,
    kGoToWell = 6,
    kGoToSource = 7,
    kDrawAtWell = 8,
    kDrawAtSource = 9,
    kDeliver = 10,
    kFinish = 11,
};

// Animation states, compared with m_AnimationState. This one counts as standing still in WaitHere
// and DeliverWater, next to kIdleAnimation.
constexpr int32_t kIdleCarryingWater = 65;
constexpr int32_t kWalkCarryingWater = 70;
constexpr int32_t kDrawAtSourceAnimation = 66;
constexpr int32_t kHandOverAnimation = 67;
constexpr int32_t kDrawAtWellAnimation = 71;
// Goes into P1 of the pick-up orders that PickUpWaterLoad and FindWaterForRice push.
constexpr int32_t kLoadSubState = 38;
constexpr float kWaitSpotRadius = 35.0f;

int IsBurning(const Building& b) {
    return b.m_FireAmount > 0.0f;
}

// Unless already standing idle (with or without water): idle and still.
void WaitHere(Unit& unit) {
    // Without this early return the idle animation would start afresh on each turn of a long wait,
    // because GoToWell comes back here for as long as the well has no free position.
    if (unit.m_AnimationState == kIdleCarryingWater || unit.m_AnimationState == kIdleAnimation)
        return;
    unit.PlayAnimation(kIdleAnimation, -1, 0);
    StandStill(unit);
}

// The carrier full: the peasant first, then its pack horse.
void FillParty(Unit& unit) {
    // One call fills one carrier, so an empty peasant with a pack horse needs two calls before
    // IsPartyWaterFull holds. Without a horse the pointer is null and nothing happens.
    Unit* pCarrier = unit.IsWaterFull() ? PackHorseOf(unit) : &unit;
    if (pCarrier) pCarrier->FillWater();
}

// Order 9 on a burning hut, the first flag copied; the fetching order searches again after it.
void PushExtinguish(Unit& unit, UnitOrder& order, const Building& hut) {
    // Written before the push, while this order is still the current one. When the fire order is
    // gone, state 5 sends a party that is still full straight to ReturnWater, and any other to a
    // new source.
    order.m_Params[kStateParam] = kSearch;
    UnitOrder fire{};
    fire.m_Type = UnitOrders_ExtinguishFire;
    fire.m_Mode = order.m_Mode;
    fire.m_Commanded = order.m_Commanded;
    // Order parameters are signed words. The casts keep the handle's bits unchanged, and
    // LiveObject, LiveBuilding or LiveStaticObject turns such a word back into a pointer on a
    // later turn.
    fire.m_Params[0] = int32_t(uint32_t(hut.GetHandle()));
    unit.PushOrder(&fire, 0);
}

} // namespace unit_water

// m_CarriedWater counts thousandths of a unit and the capacity whole units: with a capacity of 5
// the unit is full from 5000 on. The product is taken in 64 bits so that a large capacity cannot
// wrap. A capacity of 0 counts as full even with nothing carried.
int Unit::IsWaterFull() const {
    return uint64_t(m_CarriedWater) >= uint64_t(GetWaterCapacity()) * 1000u;
}

int Unit::IsPartyWaterFull() const {
    if (!IsWaterFull()) return 0;
    // Looked up afresh on each call, so a horse gained or lost during the order changes the answer
    // at once.
    const Unit* pHorse = unit_water::PackHorseOf(*this);
    return !pHorse || pHorse->IsWaterFull();
}

void Unit::UpdateGatherWater(uint32_t) {
    using namespace unit_water;
    if (!IsPeasant()) {
        // A unit that is not a peasant loses its whole order list here, not just this order.
        ClearOrders();
        return;
    }
    if (IsDeadOrDying()) return;
    m_MoveFlag = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    // Read once, because the steps below overwrite P2 for a later turn while this turn still goes
    // by the old value.
    const int32_t state = pOrder->m_Params[kStateParam];
    switch (state) {
    case kSearch:
    case kGoToWell:
    case kGoToSource:
        // Asked before any source is looked at, so that a party filled on the way, for instance by
        // a water load, turns to the hut instead of walking on.
        if (IsPartyWaterFull()) return ReturnWater(pOrder);
        if (state == kSearch) return FindWaterSource(pOrder);
        if (state == kGoToWell) {
            Building* pWell = LiveBuilding(pOrder->m_Params[kTargetParam]);
            // P0 holds a handle, not a pointer: the well may have gone since it was chosen, and
            // then a new search replaces it.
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
        // The work position is given back before the order goes, as in DeliverWater; otherwise it
        // would stay taken.
        ReleaseEntrance();
        PopOrder();
        return;
    // An unknown state leaves the order in place and does nothing.
    default:
        return;
    }
}

// Looks for the nearest supply of the peasant's own player and, when the hut in P1 or the well in
// P0 belongs to an ally, of that ally too. The nearer one wins, and its kind decides which step
// follows.
void Unit::FindWaterSource(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pHut = LiveBuilding(pOrder->m_Params[kHomeParam]);
    Building* pOld = LiveBuilding(pOrder->m_Params[kTargetParam]);
    auto alliedOther = [&](const Building* b) {
        return b && b->GetOwner() != m_Player && gPlayerManager.AreAllies(b->GetOwner(), m_Player);
    };
    // -1 means that no ally is involved and the second search is left out. The hut's owner is
    // asked before the old well's.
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
    // No supply at all ends in GoIdle, not in another search next turn.
    if (!pFound) return GoIdle(*this);
    // The search returns the common base type, so the kind has to be tested before the casts
    // below, which check nothing themselves.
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

// P1 only tells whose huts to look for. The hut itself is chosen again, the nearest to where the
// peasant stands now, so the result may differ from the one stored. An allied owner is kept; in
// other cases the peasant's own player is used.
void Unit::ReturnWater(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pHome = LiveBuilding(pOrder->m_Params[kHomeParam]);
    int32_t owner = m_Player;
    if (pHome && pHome->GetOwner() != m_Player && gPlayerManager.AreAllies(pHome->GetOwner(), m_Player))
        owner = pHome->GetOwner();
    Building* pHut =
        gPeasantManager.FindNearestPeasantHut(owner, m_Position.x, m_Position.y, GetPathingCategory());
    if (!pHut || pHut->IsDestroyed()) return GoIdle(*this);
    // Fire is tested before reach, so a burning hut leads to the extinguishing order even when
    // CanReach would say no.
    if (IsBurning(*pHut)) return PushExtinguish(*this, *pOrder, *pHut);
    if (!CanReach(*this, pHut->m_Position)) return GoIdle(*this);
    const uint32_t hut = uint32_t(pHut->GetHandle());
    // The position is taken before the walk begins, so that the peasant has a place when it
    // arrives. A negative index means that there is no position to walk to, even if the call
    // succeeded.
    if (ReserveEntrance(hut) && m_WorkPositionIndex >= 0) {
        // Writing the type as well makes this an order 12, whatever kind of order was handed in.
        pOrder->m_Type = UnitOrders_PeasantAI_GatherWater;
        pOrder->m_Params[kHomeParam] = int32_t(hut);
        // Has to be set before the move is pushed: the move becomes the current order, and
        // DeliverWater runs when it ends.
        pOrder->m_Params[kStateParam] = kDeliver;
        const K_Vector3 at = pHut->GetWorkPositionPoint(uint32_t(m_WorkPositionIndex));
        PushMoveQuiet(at.x, at.y, pOrder->m_Commanded, pOrder->m_CommandValue, kWalkMode,
                      GetRadius());
        return;
    }
    // Every work position taken: wait beside the hut, moving only when it brings the peasant
    // more than 2.0 nearer.
    K_Vector3 spot;
    // The margin needs real distances, since 2.0 cannot be taken off a square. Standing 10 from
    // the hut, a spot 7 from it is worth the walk (8 > 7), one 9 from it is not. This keeps the
    // peasant from shuffling about for small gains.
    if (FindFreePosition(pHut->m_Position, GetRadius(), spot, this, kWaitSpotRadius, nullptr, 0) &&
        std::sqrt(GroundDistanceSquared(m_Position, pHut->m_Position)) - 2.0f >
            std::sqrt(GroundDistanceSquared(spot, pHut->m_Position))) {
        PushMoveQuiet(spot.x, spot.y, pOrder->m_Commanded, pOrder->m_CommandValue, pOrder->m_Mode,
                      GetRadius());
        return;
    }
    // The state is left as it was, so a later turn asks for a work position again.
    WaitHere(*this);
}

// On the way to a well or source with nothing carried, a free water load near the middle of the
// walk comes first. 1 when the load was taken.
static int DetourForWaterLoad(Unit& unit, UnitOrder* pOrder, const K_Vector3& goal) {
    using namespace unit_water;
    if (unit.GetWater() != 0) return 0;
    // The middle of the straight line to the goal; the search area is laid around it.
    const K_Vector3 middle((unit.m_Position.x + goal.x) * 0.5f, (unit.m_Position.y + goal.y) * 0.5f,
                           0.0f);
    const K_Vector3 toMiddle(unit.m_Position.x - middle.x, unit.m_Position.y - middle.y,
                             unit.m_Position.z);
    // Half the walk plus 3, used as the half side of the area. At height 0, a walk of 20 gives 10
    // + 3 = 13, so both ends of the walk lie inside with a little to spare.
    const float h = toMiddle.Length() + 3.0f;
    Object* pLoad = gPeasantManager.FindWaterLoadInArea(unit.m_Player, middle.x, middle.y, h, h, 3);
    if (!pLoad) return 0;
    pOrder->m_Params[kStateParam] = kSearch;
    // The area is given by the same h in both directions; this test narrows it to a circle of
    // radius h, dropping loads in the corners.
    if (GroundDistanceSquared(pLoad->m_Position, middle) > h * h) return 0;
    unit.PickUpWaterLoad(pOrder, pLoad);
    return 1;
}

// The argument must be a building, as the cast does not check it. The order is filled in first and
// taken back to state 5 if the well cannot be used.
void Unit::GoToWell(UnitOrder* pOrder, WorldObject* pWellObject) {
    using namespace unit_water;
    Building* pWell = static_cast<Building*>(pWellObject);
    pOrder->m_Type = UnitOrders_PeasantAI_GatherWater;
    pOrder->m_Params[kTargetParam] = int32_t(uint32_t(pWell->GetHandle()));
    pOrder->m_Params[kStateParam] = kDrawAtWell;
    // The order of the tests matters: a position is asked for only once the well is known to be
    // reachable, so an unreachable well does not tie one up.
    if (!CanReach(*this, pWell->m_Position) || !ReserveEntrance(uint32_t(pWell->GetHandle())) ||
        m_WorkPositionIndex < 0) {
        WaitHere(*this);
        // Back to searching, so the next turn may settle on another supply instead of waiting for
        // this one.
        pOrder->m_Params[kStateParam] = kSearch;
        return;
    }
    const K_Vector3 goal = pWell->GetWorkPositionPoint(uint32_t(m_WorkPositionIndex));
    if (DetourForWaterLoad(*this, pOrder, goal)) return;
    PushMoveQuiet(goal.x, goal.y, pOrder->m_Commanded, pOrder->m_CommandValue, kWalkMode,
                  GetRadius());
}

// Natural sources have no work positions: nothing is reserved, and the peasant walks to the
// source's own position.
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

// Turns a found load into a pick-up order on top of the fetching order. With state 5 below it, a
// party that is full afterwards goes to the hut and any other looks for more water.
void Unit::PickUpWaterLoad(UnitOrder* pOrder, WorldObject* pLoadObject) {
    using namespace unit_water;
    Object* pLoad = static_cast<Object*>(pLoadObject);
    pOrder->m_Params[kStateParam] = kSearch;
    // Both ends of the link are set before the walk: the peasant refers to the load, and the load
    // is given the peasant's handle, so that it counts as taken.
    SetHeldObject(pLoad);
    pLoad->Claim(1, uint16_t(GetHandle()));
    UnitOrder pickUp{};
    pickUp.m_Type = UnitOrders_PickUpLoad;
    pickUp.m_Mode = pOrder->m_Mode;
    pickUp.m_Commanded = pOrder->m_Commanded;
    // Mode and command fields are carried over, so the pick-up runs under the same terms as the
    // order that caused it.
    pickUp.m_CommandValue = pOrder->m_CommandValue;
    pickUp.m_Params[0] = int32_t(uint32_t(pLoad->GetHandle()));
    pickUp.m_Params[1] = kLoadSubState;
    PushOrder(&pickUp, 1);
}

// Runs on each turn at the well. The first turn starts the animation, later ones wait for a
// completed cycle and then fill one carrier, until the whole party is full.
void Unit::DrawWaterAtWell(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pWell = LiveBuilding(pOrder->m_Params[kTargetParam]);
    if (!pWell) return FindWaterSource(pOrder);
    if (!IsPartyWaterFull()) {
        // The resolved state is compared because a model may play a substitute for animation 71.
        // Against the raw number the drawing would restart each turn.
        if (m_AnimationState != ResolveAnimation(kDrawAtWellAnimation)) {
            FacePosition(pWell->m_Position.x, pWell->m_Position.y, 0);
            PlayAnimation(kDrawAtWellAnimation, -1, 0);
        } else if (HasCompletedCycle(*this)) {
            FillParty(*this);
        }
    }
    // Asked again rather than in an else branch, because FillParty may have filled the last
    // carrier just now. The two water-carrying states let a party through that is full without
    // having drawn here.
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
        // As at the well, the resolved number is compared, so that a substitute animation is not
        // restarted each turn.
        if (m_AnimationState != ResolveAnimation(kDrawAtSourceAnimation)) {
            FacePosition(pSource->m_Position.x, pSource->m_Position.y, 0);
            PlayAnimation(kDrawAtSourceAnimation, -1, 0);
        } else if (IsAnimationFinished()) {
            FillParty(*this);
        }
    }
    // States 66 to 69 wait for a completed cycle before the peasant leaves; anything outside that
    // range, such as 65, leaves at once.
    if (IsPartyWaterFull() &&
        (HasCompletedCycle(*this) ||
         (m_AnimationState < kDrawAtSourceAnimation || m_AnimationState > 69)))
        ReturnWater(pOrder);
}

// Checks the hut again on arrival, since it may have gone or caught fire, or its owner's storage
// filled up, during the walk. The water changes hands only after an animation cycle, and then the
// order either starts over or ends.
void Unit::DeliverWater(UnitOrder* pOrder) {
    using namespace unit_water;
    Building* pHut = LiveBuilding(pOrder->m_Params[kHomeParam]);
    if (!pHut) return ReturnWater(pOrder);
    if (IsBurning(*pHut)) return PushExtinguish(*this, *pOrder, *pHut);
    Player* pOwner = gPlayerManager.GetPlayer(pHut->GetOwner());
    // Tested before the hand-over, so with a full storage the peasant keeps its water. A missing
    // owner passes this test and reaches HandLoadsTo as null.
    if (pOwner && pOwner->IsWaterStorageFull()) return GoIdle(*this);
    // A peasant already standing idle does not start the hand-over; it goes on to the cycle test
    // below.
    if (m_AnimationState != kHandOverAnimation && m_AnimationState != kIdleCarryingWater &&
        m_AnimationState != kIdleAnimation) {
        FacePosition(pHut->m_Position.x, pHut->m_Position.y, 0);
        PlayAnimation(kHandOverAnimation, -1, 0);
    }
    if (!HasCompletedCycle(*this)) return;
    // Whole units only: what is below one unit is lost.
    HandLoadsTo(pOwner, 0);
    ReleaseEntrance();
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    // An idle order underneath means that nothing else is waiting, so the peasant fetches again.
    // Any other order, or none, gets its turn by the pop.
    if (pBelow && pBelow->m_Type == UnitOrders_Idle) pOrder->m_Params[kStateParam] = kSearch;
    else PopOrder();
}

// Watering rice (order 24): the peasant fetches water as above, walks to a rice field, claims it
// and pours; a human player's peasant with nothing queued goes round again to the same field.
//
// Order 24: P0 the rice field, P1 the well or source in use, P2 the state.
namespace unit_water {

// Kept in P2 like the states of order 12, but in a separate range. From 40 the peasant fetches
// water or goes to the field; 41 to 44 draw, 45 pours, 46 looks for another field. The drawing
// states come in pairs because they also remember whether to return to the field in P0.
enum WaterRiceState : int32_t {
    kRiceStart = 40,
    kRiceDrawAtWellReturn = 41,
    kRiceDrawAtSourceReturn = 42,
    kRiceDrawAtWell = 43,
    kRiceDrawAtSource = 44,
    kRicePour = 45,
    kRiceFindField = 46,
    kRiceStop = 47,
};

// P0 is the field here but the water source in order 12, so the fetching methods above would
// misread a rice order.
constexpr int32_t kFieldParam = 0;
constexpr int32_t kSourceParam = 1;
constexpr int32_t kPourAnimation = 68;

int IsFieldFreeFor(const Object& field, const Unit& unit) {
    return field.CanTendRiceField(uint16_t(unit.GetHandle()));
}

// The limit in the same fixed-point form as GetAmount, with 16 fraction bits: 3 becomes 196608.
// From 32768 on the shifted value no longer fits a signed 32-bit number and is cut to the largest
// one. Without a type record the limit is 0.
int32_t FieldMaximum(const Object& field) {
    const int64_t most = field.m_pTypeRecord ? int64_t(field.m_pTypeRecord->m_MaxAmount) << 16 : 0;
    return most > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(most);
}

// The well's work-position bone nearest to the unit, in the world; the well's own position when
// it has none.
K_Vector3 NearestWellPoint(const Unit& unit, const Building& well) {
    K_Vector3 best = well.m_Position;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < well.GetWorkPositionCount(); ++i) {
        const K_Vector3 at = well.GetWorkPositionPoint(i);
        const float d = GroundDistanceSquared(at, unit.m_Position);
        // The first point is taken regardless of distance. Since bestDistance starts at 0, no
        // point could ever beat it otherwise.
        if (i == 0 || d < bestDistance) best = at, bestDistance = d;
    }
    return best;
}

// The walk to a field ends early when someone else has it; within sight the peasant claims it.
int WaterRiceArrivalTest(Unit* pUnit, float remaining, int32_t field);

// The slot has to be filled before a walk to a field refers to it; GoToRiceField checks this again
// before each walk.
void RegisterArrivalTests() {
    gOrderManager.SetCallback(kWaterRiceArrivalSlot, WaterRiceArrivalTest);
}

int WaterRiceArrivalTest(Unit* pUnit, float remaining, int32_t field) {
    // Further away than the peasant can see, the field's condition is ignored and the walk goes
    // on: 0 continues it, 1 ends it.
    if (remaining > pUnit->GetSightRange()) return 0;
    Object* pField = LiveObject(field);
    if (pField && IsFieldFreeFor(*pField, *pUnit)) {
        // Claimed once, then left alone, as the test may run many times during one walk.
        if (!IsClaimedBy(*pField, *pUnit)) Hold(*pUnit, *pField);
        return 0;
    }
    // During the walk the move is the current order, so the rice order is the one below. Its type
    // is checked because P2 means something else in other orders. State 46 then makes the peasant
    // choose another field.
    if (UnitOrder* pBelow = pUnit->GetOrderBelowCurrent())
        if (pBelow->m_Type == UnitOrders_PeasantAI_WaterRice) pBelow->m_Params[kStateParam] = kRiceFindField;
    return 1;
}

} // namespace unit_water

void Unit::UpdateWaterRice(uint32_t) {
    using namespace unit_water;
    if (!IsPeasant()) {
        ClearOrders();
        return;
    }
    if (IsDeadOrDying()) return;
    m_MoveFlag = 0;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    switch (pOrder->m_Params[kStateParam]) {
    case kRiceStart:
        // The 1 keeps the field in P0 for this round, both here and after fetching.
        if (IsPartyWaterFull()) return GoToRiceField(pOrder, 1);
        return FindWaterForRice(pOrder, 1);
    // One method serves all four states and reads from the state itself where to draw and where to
    // go next.
    case kRiceDrawAtWellReturn:
    case kRiceDrawAtWell:
    case kRiceDrawAtSourceReturn:
    case kRiceDrawAtSource:
        return DrawWaterForRice(pOrder);
    case kRicePour:
        return WaterRiceField(pOrder);
    case kRiceFindField:
        return GoToRiceField(pOrder, 0);
    case kRiceStop:
        return StopWaterRice(pOrder);
    default:
        return;
    }
}

void Unit::FindWaterForRice(UnitOrder* pOrder, int returnToField) {
    using namespace unit_water;
    // Asks for the peasant's own player alone; allies are not considered as they are in order 12.
    WorldObject* pFound = gPeasantManager.FindNearestWaterSource(m_Player, m_Position.x, m_Position.y,
                                                                 GetPathingCategory());
    // An unreachable supply ends in GoIdle, whereas GoToWaterSource in order 12 goes back to
    // searching.
    if (!pFound || !CanReach(*this, pFound->m_Position)) return GoIdle(*this);
    switch (pFound->GetKind()) {
    case kObjectKindStaticObject:
        pOrder->m_Type = UnitOrders_PeasantAI_WaterRice;
        pOrder->m_Params[kSourceParam] = int32_t(uint32_t(pFound->GetHandle()));
        pOrder->m_Params[kStateParam] = returnToField ? kRiceDrawAtSourceReturn : kRiceDrawAtSource;
        PushMoveQuiet(pFound->m_Position.x, pFound->m_Position.y, pOrder->m_Commanded,
                      pOrder->m_CommandValue, kWalkMode, GetRadius());
        return;
    case kObjectKindBuilding: {
        // No work position is claimed at the well.
        const K_Vector3 at = NearestWellPoint(*this, *static_cast<Building*>(pFound));
        // Only P1 and P2 change, so the field in P0 survives the fetching.
        pOrder->m_Params[kSourceParam] = int32_t(uint32_t(pFound->GetHandle()));
        pOrder->m_Params[kStateParam] = returnToField ? kRiceDrawAtWellReturn : kRiceDrawAtWell;
        PushMoveQuiet(at.x, at.y, pOrder->m_Commanded, pOrder->m_CommandValue, kWalkMode, GetRadius());
        return;
    }
    case kObjectKindObject: {
        Object* pLoad = static_cast<Object*>(pFound);
        // After the pick-up, state 40 decides again: to the field with a full party, otherwise on
        // to more water.
        pOrder->m_Params[kStateParam] = kRiceStart;
        Hold(*this, *pLoad);
        UnitOrder pickUp{};
        pickUp.m_Type = UnitOrders_PickUpLoad;
        pickUp.m_Mode = pOrder->m_Mode;
        pickUp.m_Commanded = pOrder->m_Commanded;
        pickUp.m_CommandValue = pOrder->m_CommandValue;
        pickUp.m_Params[0] = int32_t(uint32_t(pLoad->GetHandle()));
        pickUp.m_Params[1] = kLoadSubState;
        PushOrder(&pickUp, 1);
        return;
    }
    default:
        K_FATAL(u"Gather Water Order was not Created!");
    }
}

// States 41 to 44: draw at the well or source in P1 until the party is full, then on to the
// same field (41, 42) or to any field that wants water (43, 44).
void Unit::DrawWaterForRice(UnitOrder* pOrder) {
    using namespace unit_water;
    const int32_t state = pOrder->m_Params[kStateParam];
    const int atWell = state == kRiceDrawAtWellReturn || state == kRiceDrawAtWell;
    const int sameField = state == kRiceDrawAtWellReturn || state == kRiceDrawAtSourceReturn;
    // Both results are cast to the common base because the conditional needs one type.
    WorldObject* pSource = atWell ? static_cast<WorldObject*>(LiveBuilding(pOrder->m_Params[kSourceParam]))
                                  : static_cast<WorldObject*>(LiveStaticObject(pOrder->m_Params[kSourceParam]));
    // With the source gone, the 0 also gives up the tie to the field: the next drawing state is 43
    // or 44, and a field is searched for afterwards.
    if (!pSource) return FindWaterForRice(pOrder, 0);
    const int32_t drawing = atWell ? kDrawAtWellAnimation : kDrawAtSourceAnimation;
    if (!IsPartyWaterFull()) {
        if (m_AnimationState != ResolveAnimation(drawing)) {
            FacePosition(pSource->m_Position.x, pSource->m_Position.y, 0);
            PlayAnimation(drawing, -1, 0);
        } else if (HasCompletedCycle(*this)) {
            FillParty(*this);
        }
    }
    if (IsPartyWaterFull() && (IsAnimationFinished() || m_AnimationState == kIdleCarryingWater))
        GoToRiceField(pOrder, sameField);
}

// Runs each turn at the field. A full party means that the pouring is still to come: the carriers
// are emptied by it, so the next turn falls through to the end, where the order starts over or is
// popped.
void Unit::WaterRiceField(UnitOrder* pOrder) {
    using namespace unit_water;
    Object* pField = LiveObject(pOrder->m_Params[kFieldParam]);
    // The field may have gone or been taken by another since the walk. The claim is dropped before
    // a new one is looked for.
    if (!pField || !IsFieldFreeFor(*pField, *this)) {
        LetGo(*this);
        return GoToRiceField(pOrder, 0);
    }
    const int32_t sight = int32_t(GetSightRange());
    // A field at its limit is left only when another one in sight still wants water. If there is
    // none, the peasant pours here all the same.
    if (pField->GetAmount() == FieldMaximum(*pField) && IsPartyWaterFull()) {
        Object* pOther = gPeasantManager.FindRiceFieldToWater(
            m_Player, pField->m_Position.x, pField->m_Position.y, float(sight), GetPathingCategory());
        if (pOther && pOther->GetAmount() != FieldMaximum(*pOther)) {
            LetGo(*this);
            return GoToRiceField(pOrder, 0);
        }
    }
    if (IsPartyWaterFull()) {
        if (!IsClaimedBy(*pField, *this)) Hold(*this, *pField);
        // A model without the pour plays its fallback, or nothing: compared with the raw state
        // the pour restarted every turn and the peasant held the field for ever.
        const int32_t pour = ResolveAnimation(kPourAnimation);
        // A negative number means that there is no animation to play: both tests are skipped and
        // the water is poured in this same turn.
        if (pour >= 0 && m_AnimationState != pour) {
            FacePosition(pField->m_Position.x, pField->m_Position.y, 0);
            PlayAnimation(kPourAnimation, -1, 0);
            return;
        }
        if (pour >= 0 && !HasCompletedCycle(*this)) return;
        // Each carrier pours its own whole units.
        const Data_Climates* pClimate = gDatLoader.FindClimatesRecord(0);
        // A missing record or a gain of 0 or less adds nothing to the field, but the water is used
        // up nevertheless.
        const uint32_t perUnit = pClimate && pClimate->m_RainGainC > 0 ? uint32_t(pClimate->m_RainGainC) : 0;
        Unit* pHorse = PackHorseOf(*this);
        for (Unit* pCarrier : {this, pHorse}) {
            if (!pCarrier) continue;
            const uint32_t carried = pCarrier->m_CarriedWater;
            // Carrying 2500 with a gain of 300 per unit gives 2 * 300 = 600; the odd 500 adds
            // nothing. The product is formed in 64 bits and cut to the 32-bit maximum instead of
            // wrapping.
            const uint64_t level = uint64_t(carried / 1000u) * perUnit;
            pField->AddWater(level > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(level));
            // The two entries add up to what the carrier loses: 2000 poured and 500 lost for 2500
            // carried. Both must be noted before m_CarriedWater is cleared.
            NoteEconomyFlow(m_Player, 0, EconomyFlow::kPouredOnField, carried - carried % 1000u);
            NoteEconomyFlow(m_Player, 0, EconomyFlow::kBelowUnitLost, carried % 1000u);
            pCarrier->m_CarriedWater = 0;
        }
        return;
    }
    LetGo(*this);
    // A computer player's peasant ends the order after one round, whatever lies below.
    if (IsComputerOwned(*this)) return PopOrder();
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    // P0 still names the field, so the new round returns to it.
    if (pBelow && pBelow->m_Type == UnitOrders_Idle) pOrder->m_Params[kStateParam] = kRiceStart;
    else PopOrder();
}

void Unit::GoToRiceField(UnitOrder* pOrder, int sameField) {
    using namespace unit_water;
    // Any water at all is enough to set out; with none, the peasant fetches first and then takes
    // any field.
    if (GetWater() == 0) return FindWaterForRice(pOrder, 0);
    Object* pField = LiveObject(pOrder->m_Params[kFieldParam]);
    if (!sameField) {
        K_Vector3 around = m_Position;
        // The search is centred on the old field while it exists, so the peasant stays in that
        // area; otherwise it starts from where the peasant stands.
        if (pField) around = pField->m_Position;
        else LetGo(*this);
        pField = gPeasantManager.FindRiceFieldToWater(m_Player, around.x, around.y, GetSightRange(),
                                                      GetPathingCategory());
    }
    // Also the end of a return to the same field when that field has gone, as no other is looked
    // for in that case.
    if (!pField || !CanReach(*this, pField->m_Position)) return GoIdle(*this);
    pOrder->m_Params[kStateParam] = kRicePour;
    pOrder->m_Params[kFieldParam] = int32_t(uint32_t(pField->GetHandle()));
    if (gOrderManager.GetCallback(kWaterRiceArrivalSlot) != WaterRiceArrivalTest)
        gOrderManager.SetCallback(kWaterRiceArrivalSlot, WaterRiceArrivalTest);
    // The walk takes the slot number plus one, while SetCallback takes the slot itself. The
    // field's handle goes along as the last argument of the arrival test.
    PushMoveQuiet(pField->m_Position.x, pField->m_Position.y - 0.1f, pOrder->m_Commanded,
                  pOrder->m_CommandValue, kWalkMode, GetRadius(), kWaterRiceArrivalSlot + 1,
                  int32_t(uint32_t(pField->GetHandle())));
}

void Unit::StopWaterRice(UnitOrder* pOrder) {
    using namespace unit_water;
    Object* pField = LiveObject(pOrder->m_Params[kFieldParam]);
    // Lets go only of a claim on this very field, so something else the peasant may hold is not
    // dropped.
    if (pField && IsClaimedBy(*pField, *this)) LetGo(*this);
    PopOrder();
}
