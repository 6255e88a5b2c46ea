// Peasants put up and mend buildings and put out fires: placing a planned building (order 18),
// building (19) and repairing (17) at a work position, and carrying water to a burning building
// (9). The work is Building::AddConstructionWork once per turn while the peasant stands at its
// work position playing the work animation.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "net/Turns.h"
#include "units/ArrivalTests.h"
#include "units/EconomyLedger.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/Unit_PeasantSteps.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <utility>

namespace unit_build {

using namespace unit_peasant;

constexpr int32_t kWorkAnimation = 55;
constexpr int32_t kPlaceArrivalSlot = kPlaceBuildingArrivalSlot;
// Order 18's words: the planned type, the placed flag, the remembered-image flag, the placed
// building, a spare handle word, the footprint (x1, y1, x2, y2) and height, the rotation
// (w, x, y, z). The place command and the computer player write them so.
constexpr uint32_t kPlannedType = 0, kPlaced = 1, kImageDone = 2, kPlacedBuilding = 3, kRect = 5,
                   kHeight = 9, kRotation = 10;
constexpr int32_t kRefused = 2; // the placed flag of a plan refused below its walk
// Order 9: fetching and pouring.
constexpr int32_t kDrawAtWell = 71, kDrawAtSource = 66, kPour = 69, kPourAmount = 0;
// Compared with the straight ground distance from the peasant to the next burning building, so a
// peasant who has finished one fire only goes on to another at most 20 away.
constexpr float kFireSearchRadius = 20.0f;

// Build time in 16.16 seconds, rounded to the nearest step: 30 seconds at factor 1 gives 30 *
// 65536 = 1966080. A missing row gives 0, which WorkRate takes as work done in one turn.
int32_t BuildTimeFixed(const Building& b, float factor) {
    const Data_Buildings* pRow = b.GetTypeRecord();
    const float seconds = pRow ? pRow->m_BuildTime : 0.0f;
    const double v = std::floor(double(factor) * double(seconds) * 65536.0 + 0.5);
    // The range is tested before the cast because converting a NaN or an out-of-range double to
    // int32_t is undefined. Such a product also gives 0.
    return std::isfinite(v) && v < 2147483647.0 && v > -2147483648.0 ? int32_t(v) : 0;
}

// Hit points a second, 16.16. A time of 0 or less finishes in one turn's work.
int32_t WorkRate(const Building& b, float factor) {
    // For 500 hit points and a build time of 50 seconds the rate is 10 hit points a second, or
    // 655360 in 16.16.
    const int32_t m = IntToFixed(b.GetMaxHitPoints());
    const int32_t time = BuildTimeFixed(b, factor);
    // Dividing by the length of a turn cancels the multiplication by it in WorkAtBuilding, so one
    // call adds about the full hit points.
    if (time <= 0) return FixedDiv(m, int32_t(Turns::kTurnSecondsFixed));
    return FixedDiv(m, time);
}

// Scales the build time for repairs: 0.5 halves the time and so doubles the rate, while 0 or less
// makes WorkRate finish in one turn. Without a record or with a value that is not finite, repair
// runs at building speed.
float RepairFactor() {
    const Data_WorldVariables* pWorld = gDatLoader.FindWorldVariablesRecord(0);
    return pWorld && std::isfinite(pWorld->m_RepairFactor) ? pWorld->m_RepairFactor : 1.0f;
}

// The asked state goes through ResolveAnimation first, because the unit's own state is compared in
// its resolved form. Pass the unresolved constants here.
int IsShowing(const Unit& unit, int32_t state) {
    return unit.m_AnimationState == unit.ResolveAnimation(state);
}

// The caller pops its own order first, so the fire order takes the place of the building or repair
// order and does not lie on top of it.
void PushFireOrder(Unit& unit, const Building& b) {
    UnitOrder fire{};
    fire.m_Type = UnitOrders_ExtinguishFire;
    fire.m_Mode = unit.GetOrderMode();
    fire.m_Commanded = 1;
    fire.m_CommandValue = 1;
    fire.m_Params[0] = int32_t(uint32_t(b.GetHandle()));
    unit.PushOrder(&fire, 0);
}

// Averaging makes the order of the corners irrelevant: x1 = 10 and x2 = 16 give 13, and so do 16
// and 10. The height is the one stored in the order and is not read from the terrain here.
K_Vector3 FootprintCentre(const UnitOrder& order) {
    return K_Vector3((order.GetParamFloat(kRect) + order.GetParamFloat(kRect + 2)) * 0.5f,
                     (order.GetParamFloat(kRect + 1) + order.GetParamFloat(kRect + 3)) * 0.5f,
                     order.GetParamFloat(kHeight));
}

K_Quaternion OrderRotation(const UnitOrder& order) {
    K_Quaternion q;
    q.w = order.GetParamFloat(kRotation);
    q.x = order.GetParamFloat(kRotation + 1);
    q.y = order.GetParamFloat(kRotation + 2);
    q.z = order.GetParamFloat(kRotation + 3);
    // Four zero words are no rotation, so an order that never had them filled in stands unrotated.
    if (q.w == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) q.SetIdentity();
    return q;
}

int IsFinite(const UnitOrder& order) {
    // Covers words 5 to 13: the four footprint values, the height and the four rotation values.
    for (uint32_t i = kRect; i < kRotation + 4; ++i)
        if (!std::isfinite(order.GetParamFloat(i))) return 0;
    return 1;
}

int IsFootprintFogged(const Unit& unit, const UnitOrder& order) {
    const float x1 = order.GetParamFloat(kRect), y1 = order.GetParamFloat(kRect + 1);
    const float x2 = order.GetParamFloat(kRect + 2), y2 = order.GetParamFloat(kRect + 3);
    // Only the four corners are looked at. One visible corner is enough for the footprint to count
    // as seen, and a view of the middle alone is not.
    return !gFOW.IsPointVisible(unit.m_Player, x1, y1) && !gFOW.IsPointVisible(unit.m_Player, x2, y1) &&
           !gFOW.IsPointVisible(unit.m_Player, x1, y2) && !gFOW.IsPointVisible(unit.m_Player, x2, y2);
}

// Receives the keys of one sweep query. They are collected first and resolved to buildings,
// objects or units afterwards, so each list is complete before anything is moved or removed.
struct KeyList {
    uint32_t m_Keys[256];
    uint32_t m_Count = 0;
};

int CollectKey(uint32_t key, void* pUser) {
    KeyList& list = *static_cast<KeyList*>(pUser);
    // Keys after the 256th are dropped, and the callback still returns 1 for them.
    if (list.m_Count < 256) list.m_Keys[list.m_Count++] = key;
    return 1;
}

// The corners may be stored in either order, so they are sorted before growing: x values 16 and 10
// with a grow of 1 give 9 to 17.
SweepRect RectOf(const UnitOrder& order, float grow) {
    float x1 = order.GetParamFloat(kRect), y1 = order.GetParamFloat(kRect + 1);
    float x2 = order.GetParamFloat(kRect + 2), y2 = order.GetParamFloat(kRect + 3);
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    return SweepRect{x1 - grow, y1 - grow, x2 + grow, y2 + grow};
}

int IsHorseType(int32_t type) {
    return type == kUnitTypeHorse || type == kUnitTypeWildHorse;
}

// Something in the footprint keeps the building out; a foundation of the same plan found there
// is handed back in pFoundation.
int IsFootprintBlocked(const Unit& unit, const UnitOrder& order, Building*& pFoundation) {
    const SweepRect rect = RectOf(order, 0.0f);
    const K_Vector3 centre = FootprintCentre(order);
    const K_Quaternion q = OrderRotation(order);
    pFoundation = nullptr;
    int blocked = 0;
    KeyList buildings;
    // An index with a quantum of 0 is not queried. The list then stays empty and nothing of that
    // kind blocks.
    if (gSweepIndexes[kSweepBuildings].GetQuantum())
        gSweepIndexes[kSweepBuildings].QueryRect(CollectKey, &buildings, rect);
    for (uint32_t i = 0; i < buildings.m_Count; ++i) {
        Building* p = gBuildingManager.GetBuildingAt(buildings.m_Keys[i]);
        if (!p || p->IsDestroyed()) continue;
        // A matching foundation counts as blocking too. The caller tells the two cases apart by
        // pFoundation, which stays null when only other buildings stand there.
        blocked = 1;
        // Exact float comparison serves here because PlaceBuilding positions the building with the
        // results of the same two helpers. Changing how either one computes its value for only one
        // side would stop peasants with equal plans from joining the same foundation.
        if (p->GetType() == order.m_Params[kPlannedType] && p->IsUnderConstruction() &&
            p->m_Position.x == centre.x && p->m_Position.y == centre.y && p->m_Position.z == centre.z &&
            p->m_Orientation.w == q.w && p->m_Orientation.x == q.x && p->m_Orientation.y == q.y &&
            p->m_Orientation.z == q.z)
            pFoundation = p;
    }
    // Buildings are settled before objects and units, since only a building can turn a blocked
    // footprint into a foundation to join.
    if (blocked) return 1;
    KeyList objects;
    if (gSweepIndexes[kSweepObjects].GetQuantum())
        gSweepIndexes[kSweepObjects].QueryRect(CollectKey, &objects, rect);
    for (uint32_t i = 0; i < objects.m_Count; ++i) {
        const Object* p = gObjectManager.GetObjectBySlot(objects.m_Keys[i]);
        // Rice and water loads do not block because ClearFootprint removes them once the building
        // exists. The two tests have to agree on what may lie there.
        if (p && !p->IsFree() && !p->m_Removed && !p->IsRiceLoad() && !p->IsWaterLoad()) return 1;
    }
    KeyList units;
    if (gSweepIndexes[kSweepUnits].GetQuantum()) gSweepIndexes[kSweepUnits].QueryRect(CollectKey, &units, rect);
    for (uint32_t i = 0; i < units.m_Count; ++i) {
        const Unit* p = gUnitManager.GetUnitByIndex(units.m_Keys[i]);
        if (!p || p == &unit || p->IsDeadOrDying()) continue;
        // Only another player's units block, and not even those if they are horses or creatures.
        // The player's own units are expected to step aside in ClearFootprint.
        if (p->m_Player != unit.m_Player && !IsHorseType(p->m_Type) && !p->IsCreature()) return 1;
    }
    return 0;
}

// The new building's ground is cleared: the player's units, free horses and creatures step off,
// loads lying there are gone.
void ClearFootprint(const Unit& unit, const UnitOrder& order) {
    const SweepRect rect = RectOf(order, 0.0f);
    KeyList units;
    if (gSweepIndexes[kSweepUnits].GetQuantum()) gSweepIndexes[kSweepUnits].QueryRect(CollectKey, &units, rect);
    for (uint32_t i = 0; i < units.m_Count; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(units.m_Keys[i]);
        // A unit that is already moving keeps its order.
        if (!p || p->IsDeadOrDying() || p->GetCurrentOrderType() == UnitOrders_Move) continue;
        // Horses without a rider and creatures are sent off whoever owns them. A ridden horse gets
        // no order of its own, even if it is the player's.
        const int loose = (IsHorseType(p->m_Type) && !p->GetRider()) || p->IsCreature();
        if (IsHorseType(p->m_Type) && p->GetRider()) continue;
        if (p->m_Player != unit.m_Player && !loose) continue;
        p->PushMoveOrder(p->m_Position.x, p->m_Position.y, 1, 1, kWalkMode, p->GetRadius());
    }
    KeyList objects;
    if (gSweepIndexes[kSweepObjects].GetQuantum())
        gSweepIndexes[kSweepObjects].QueryRect(CollectKey, &objects, rect);
    for (uint32_t i = 0; i < objects.m_Count; ++i) {
        Object* p = gObjectManager.GetObjectBySlot(objects.m_Keys[i]);
        // Only loads are removed. Any other live object would have made IsFootprintBlocked refuse
        // the plan before this point.
        if (p && !p->IsFree() && !p->m_Removed && (p->IsRiceLoad() || p->IsWaterLoad())) p->Remove();
    }
}

int PlaceArrivalTest(Unit* pUnit, float, int32_t);

void RegisterArrivalTests() {
    gOrderManager.SetCallback(kPlaceArrivalSlot, PlaceArrivalTest);
}

// Called for the walk towards the site, while the plan lies below that walk. It hands the plan to
// PlaceBuilding, whose result decides whether the walk goes on; with no plan below, the walk has
// no purpose and ends.
int PlaceArrivalTest(Unit* pUnit, float, int32_t) {
    UnitOrder* pBelow = pUnit->GetOrderBelowCurrent();
    if (!pBelow || pBelow->m_Type != UnitOrders_PlaceBuilding) return 1;
    return pUnit->PlaceBuilding(pBelow);
}

} // namespace unit_build

// Brings the peasant to a reserved work position and starts the work animation there. No work is
// added here: WorkAtBuilding does that on a later turn, once it finds the animation showing and
// the position held. Without a free position the peasant waits just outside the footprint.
void Unit::GoToWorkPosition(Building* pBuilding, int32_t secondFlag) {
    using namespace unit_build;
    // The tolerance is the unit's diameter. It is squared below to match the squared distance: a
    // radius of 0.5 accepts up to 1 away.
    const float d = 2.0f * GetRadius();
    if (!CanReach(*this, pBuilding->m_Position)) return;
    const uint32_t handle = uint32_t(pBuilding->GetHandle());
    if (ReserveEntrance(handle) && m_WorkPositionIndex >= 0) {
        const K_Vector3 at = pBuilding->GetWorkPositionPoint(uint32_t(m_WorkPositionIndex));
        if (GroundDistanceSquared(m_Position, at) <= d * d) {
            // Started only when not yet showing, so repeated calls do not start it over.
            if (!IsShowing(*this, kWorkAnimation)) PlayAnimation(kWorkAnimation, -1, 0);
            // A point 5 ahead in the work position's own frame, turned by its rotation, gives the
            // direction to face.
            K_Vector3 ahead(0.0f, 5.0f, 0.0f);
            pBuilding->GetWorkPositionRotation(uint32_t(m_WorkPositionIndex)).RotateVector(ahead);
            FacePosition(at.x + ahead.x, at.y + ahead.y, 0);
        } else {
            PushMoveQuiet(at.x, at.y, 1, secondFlag, kWalkMode, GetRadius());
        }
        return;
    }
    // The waiting spot lies 2 outside the nearest footprint point, on the line from the building's
    // centre. With the centre at (10, 10) and the nearest point at (13, 10) it is (15, 10).
    K_Vector3 nearest;
    pBuilding->DistanceToFootprint(m_Position, nearest);
    K_Vector3 out(nearest.x - pBuilding->m_Position.x, nearest.y - pBuilding->m_Position.y, 0.0f);
    // A zero vector cannot be normalised. If the nearest point is the centre itself, the spot is
    // simply that point.
    if (out.LengthSquared() > 0.0f) out.Normalize();
    const K_Vector3 spot(nearest.x + 2.0f * out.x, nearest.y + 2.0f * out.y, 0.0f);
    // A peasant already within tolerance of the spot is not sent again, which avoids a new walk
    // each turn while it waits.
    if (GroundDistanceSquared(m_Position, spot) > d * d)
        PushMoveQuiet(spot.x, spot.y, 1, secondFlag, kWalkMode, GetRadius());
    GoIdle(*this);
}

// Building and repairing share the work; repair ends when the building is whole and looks for
// nothing more.
void Unit::WorkAtBuilding(int repair) {
    using namespace unit_build;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    m_MoveFlag = 0;
    Building* b = gBuildingManager.GetBuildingByHandle(uint32_t(pOrder->m_Params[0]), 0);
    // The two orders end on different conditions: building lasts while the building is under
    // construction, repair while it is damaged. A destroyed or vanished building ends both.
    const int working = b && !b->IsDestroyed() && (repair ? b->IsDamaged() : b->IsUnderConstruction());
    if (working) {
        // Fire comes before work. The work position is given up first so that others can take it
        // while this peasant fetches water.
        if (b->m_FireAmount > 0.0f) {
            ReleaseEntrance();
            PopOrder();
            PushFireOrder(*this, *b);
            return;
        }
        // All three must hold before work counts. The animation alone is not enough, because the
        // position held might belong to another building.
        if (IsShowing(*this, kWorkAnimation) && m_WorkPositionBuilding == uint32_t(b->GetHandle()) &&
            m_WorkPositionIndex >= 0) {
            FacePosition(b->m_Position.x, b->m_Position.y, 0);
            const int32_t rate = WorkRate(*b, repair ? RepairFactor() : 1.0f);
            // A new shift starts only when none is running. It slides the peasant to one radius
            // beyond the work position, away from the building's centre, with no change in height.
            if (GetDisplacementTimeLeft() == 0) {
                const K_Vector3 at = b->GetWorkPositionPoint(uint32_t(m_WorkPositionIndex));
                K_Vector3 out(at.x - b->m_Position.x, at.y - b->m_Position.y, 0.0f);
                if (out.LengthSquared() > 0.0f) out.Normalize();
                const float r = GetRadius();
                const K_Vector3 goal(at.x + r * out.x, at.y + r * out.y, m_Position.z);
                StartDisplacement(K_Vector3(goal.x - m_Position.x, goal.y - m_Position.y, 0.0f),
                                  gGameTimer.GetGameTime(), 200, 0);
            }
            // Rate times turn length gives this turn's hit points: at 10 a second, a turn of 0.2
            // seconds would add 2. Each working peasant makes its own call.
            b->AddConstructionWork(FixedMul(int32_t(Turns::kTurnSecondsFixed), rate));
        } else {
            GoToWorkPosition(b, pOrder->m_CommandValue);
        }
        return;
    }
    if (b) ReleaseEntrance();
    if (repair) {
        ReleaseEntrance();
        PopOrder();
        return;
    }
    // A builder looks for another building under construction within its sight range, starting
    // from where it stands.
    Building* pNext = gPeasantManager.FindBuildingUnderConstruction(
        m_Player, m_Position.x, m_Position.y, float(GetSightRange(this)), GetPathingCategory());
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    // The peasant moves on by itself only when nothing but idling waits below. The same order is
    // then reused with a new handle; otherwise it is popped so that the waiting order gets its
    // turn.
    if (pNext && pBelow && pBelow->m_Type == UnitOrders_Idle)
        pOrder->m_Params[0] = int32_t(uint32_t(pNext->GetHandle()));
    else
        PopOrder();
}

void Unit::UpdateHelpBuild(uint32_t) {
    WorkAtBuilding(0);
}

void Unit::UpdateRepair(uint32_t) {
    WorkAtBuilding(1);
}

// Runs a plan in stages over several turns, with the order's own words as memory. It shows the
// planned image once, walks to the centre, and lets PlaceBuilding set the placed flag, either here
// or from the arrival test during the walk. The next turn on which the plan is current reads that
// flag and either ends the plan or turns it into a building order.
void Unit::UpdatePlaceBuilding(uint32_t) {
    using namespace unit_build;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    // A planned type without a row or a footprint that is not finite (from a saved game or a
    // peer) is no plan.
    if (!FindBuildingType(pOrder->m_Params[kPlannedType]) || !IsFinite(*pOrder)) return PopOrder();
    // Set while the plan lay below its walk, where it could not be popped.
    if (pOrder->m_Params[kPlaced] == kRefused) return PopOrder();
    if (pOrder->m_Params[kPlaced] == 1) {
        // Everything needed from the plan is copied before PopOrder, because pOrder must not be
        // read once the plan is off the stack.
        UnitOrder build{};
        build.m_Type = UnitOrders_HelpBuild;
        build.m_Mode = GetOrderMode();
        build.m_Commanded = pOrder->m_Commanded;
        build.m_CommandValue = pOrder->m_CommandValue;
        build.m_Params[0] = pOrder->m_Params[kPlacedBuilding];
        PopOrder();
        PushOrder(&build, 0);
        return;
    }
    // Once per plan: a footprint its player sees none of shows that player the planned building
    // (presentation's own image; the simulation only marks the step done).
    const K_Vector3 centre = FootprintCentre(*pOrder);
    if (!pOrder->m_Params[kImageDone] && IsFootprintFogged(*this, *pOrder))
        gBuildingSeams.m_pPresentation->ShowPlannedBuilding(pOrder->m_Params[kPlannedType], m_Player, centre,
                                                            OrderRotation(*pOrder));
    // Marked even when the footprint was visible, so a site that falls into fog later does not
    // bring up the image.
    pOrder->m_Params[kImageDone] = 1;
    if (!CanReach(*this, centre)) return;
    const float r = GetRadius();
    if (GroundDistanceSquared(m_Position, centre) <= r * r) {
        // The result is not needed: 0 leaves the plan for another try next turn, and a placed
        // building is picked up through the flag. A refusal has popped the order by now, so pOrder
        // must not be touched after this call.
        PlaceBuilding(pOrder);
        return;
    }
    // The test has to be in its slot before the walk that refers to it is pushed. The walk is
    // given the slot number plus one.
    UseArrivalSlot(kPlaceArrivalSlot, PlaceArrivalTest);
    PushMoveQuiet(centre.x, centre.y, pOrder->m_Commanded, pOrder->m_CommandValue, kWalkMode, r,
                  kPlaceArrivalSlot + 1, 0);
}

void Unit::UseArrivalSlot(int32_t slot, int (*test)(Unit*, float, int32_t)) {
    if (gOrderManager.GetCallback(slot) != test) gOrderManager.SetCallback(slot, test);
}

// 0 keeps walking; 1 ends the walk, with the order either placed or popped.
int Unit::PlaceBuilding(UnitOrder* pOrder) {
    using namespace unit_build;
    if (!pOrder || pOrder->m_Type != UnitOrders_PlaceBuilding) return 1;
    // While no corner is visible, nothing about the site is checked, so a blocked site is
    // discovered only when the player can see part of it.
    if (IsFootprintFogged(*this, *pOrder)) return 0;
    // True when called from UpdatePlaceBuilding, false from the arrival test, where the walk is
    // current and the plan lies below.
    const int isCurrent = GetCurrentOrder() == pOrder;
    // Refused: the order ends now, or (below its walk) on its next turn.
    auto drop = [&]() {
        // PopOrder takes off the current order, which during a walk would be the walk and not the
        // plan. Hence the mark in the other case.
        if (isCurrent) PopOrder();
        else pOrder->m_Params[kPlaced] = kRefused;
        return 1;
    };
    const int32_t type = pOrder->m_Params[kPlannedType];
    Building* pFoundation = nullptr;
    Building* pPlaced = nullptr;
    if (IsFootprintBlocked(*this, *pOrder, pFoundation)) {
        // A foundation of the same plan is joined at no cost, so several peasants sent with one
        // plan pay for one building. Anything else in the way refuses it.
        if (!pFoundation) return drop();
        pPlaced = pFoundation;
    } else {
        Player* pPlayer = gPlayerManager.GetPlayer(m_Player);
        const Data_Buildings* pRow = FindBuildingType(type);
        if (!pPlayer || !pRow) return drop();
        // A unique type is refused if the player already has it, has a building that counts as its
        // transform, or has one under construction. Other types are held only to the limit in
        // CanBuildAnother.
        if ((IsUniqueBuildingType(type) && (gBuildingManager.FindBuildingOfTypeOrTransform(m_Player, type) ||
                                            gBuildingManager.HasBuildingUnderConstruction(m_Player, type))) ||
            !gBuildingManager.CanBuildAnother(m_Player, type))
            return drop();
        // Negative costs become 0 before the cast; otherwise -5 would turn into 4294967291.
        const uint32_t rice = uint32_t(pRow->m_RiceCost > 0 ? pRow->m_RiceCost : 0);
        const uint32_t water = uint32_t(pRow->m_WaterCost > 0 ? pRow->m_WaterCost : 0);
        // Both stocks are checked before either is charged, so a refusal never leaves one of them
        // spent.
        if (pPlayer->GetRice() < rice || pPlayer->GetWater() < water) return drop();
        pPlayer->SpendRice(rice);
        pPlayer->SpendWater(water);
        pPlaced = gBuildingManager.CreateBuilding(type, m_Player, -1, kBuildingUnderConstruction);
        if (!pPlaced) {
            // A full pool: the costs come back and the plan ends.
            pPlayer->AddRice(rice, 0);
            pPlayer->AddWater(water, 0);
            return drop();
        }
        const K_Vector3 centre = FootprintCentre(*pOrder);
        pPlaced->SetPosition(centre.x, centre.y, centre.z);
        pPlaced->SetOrientation(OrderRotation(*pOrder));
        // Done only after the building exists, so a refused plan neither moves units nor destroys
        // loads.
        ClearFootprint(*this, *pOrder);
    }
    // A new building and a joined foundation both end here. UpdatePlaceBuilding reads these two
    // words to create the building order.
    pOrder->m_Params[kPlaced] = 1;
    pOrder->m_Params[kPlacedBuilding] = int32_t(uint32_t(pPlaced->GetHandle()));
    return 1;
}

// Keeps no stage of its own: the water carried and the animation showing tell what comes next.
// With water the peasant goes to the fire and pours; without, it goes to a source and draws. This
// repeats until the fire is out.
void Unit::UpdateExtinguishFire(uint32_t) {
    using namespace unit_build;
    UnitOrder* pOrder = GetCurrentOrder();
    if (!pOrder) return;
    // Rice is put down at the peasant's feet before it fetches water. The amount is read before it
    // is zeroed, and a fraction below one unit is lost in the drop.
    if (GetRice() > 0) {
        DropRiceAt(GetRice(), m_Position.x, m_Position.y);
        SetRice(0);
    }
    m_MoveFlag = 0;
    StandStill(*this);
    const int drawing = IsShowing(*this, kDrawAtWell) || IsShowing(*this, kDrawAtSource);
    const int pouring = IsShowing(*this, kPour);
    const int finished = HasCompletedCycle(*this);
    Building* b = LiveBuilding(pOrder->m_Params[0]);
    if (!b) {
        // A draw or pour under way plays to its end before the order is dropped.
        if ((drawing || pouring) && !finished) return;
        return PopOrder();
    }
    // Written as a negated comparison so that a NaN fire amount also counts as out.
    if (!(b->m_FireAmount > 0.0f)) {
        if ((drawing || pouring) && !finished) return;
        Building* pNext =
            gPeasantManager.FindNearestBurningBuilding(m_Player, m_Position.x, m_Position.y, GetPathingCategory());
        // The order is kept and pointed at the next fire, so the peasant goes on without a new
        // command.
        if (pNext && std::sqrt(GroundDistanceSquared(pNext->m_Position, m_Position)) <= kFireSearchRadius)
            pOrder->m_Params[0] = int32_t(uint32_t(pNext->GetHandle()));
        else
            PopOrder();
        return;
    }
    if (GetWater() > 0) {
        if (pouring) {
            // The fire is reduced once, when the pouring cycle completes. The whole load is used
            // up, and the reduction is 0.35 however much was carried.
            if (finished) {
                b->ReduceFire(0.35f);
                // Noted before SetWater clears the amount it reads.
                NoteEconomyFlow(m_Player, 0, EconomyFlow::kPouredOnFire, GetWater());
                SetWater(0);
                GoIdle(*this);
            }
            return;
        }
        K_Vector3 nearest;
        const float d = b->DistanceToFootprint(m_Position, nearest);
        // The walk below aims at 2.0 from the footprint, which leaves 0.25 to spare for a peasant
        // that stops slightly short.
        if (d <= 2.25f) {
            FacePosition(b->m_Position.x, b->m_Position.y, 0);
            PlayAnimation(kPour, -1, 1);
            return;
        }
        K_Vector3 out(nearest.x - b->m_Position.x, nearest.y - b->m_Position.y, 0.0f);
        if (out.LengthSquared() > 0.0f) out.Normalize();
        const K_Vector3 spot(nearest.x + 2.0f * out.x, nearest.y + 2.0f * out.y, 0.0f);
        if (CanReach(*this, spot)) PushMoveQuiet(spot.x, spot.y, 1, kPourAmount, kWalkMode, GetRadius());
        else GoIdle(*this);
        return;
    }
    if (drawing) {
        // A resolved state of 65 fills at once, without waiting for the cycle to end.
        if (finished || m_AnimationState == 65) {
            FillWater();
            // Leaving the drawing animation matters: with water in hand, the next turn takes the
            // branch above and heads for the fire.
            GoIdle(*this);
        }
        return;
    }
    WorldObject* pSource =
        gPeasantManager.FindNearestWellOrWaterSource(m_Player, m_Position.x, m_Position.y, GetPathingCategory());
    // The order stays, so the search is made again on the next turn.
    if (!pSource) return GoIdle(*this);
    const float r = GetRadius();
    // The kind is checked before the cast, since the source may be a plain world object and not a
    // building.
    if (pSource->GetKind() == kObjectKindBuilding) {
        Building* pWell = static_cast<Building*>(pSource);
        K_Vector3 at = pWell->m_Position;
        // The first work position is used without reserving it, so several peasants may draw at
        // the same well. A well without positions is approached at its centre.
        if (pWell->GetWorkPositionCount() > 0) at = pWell->GetWorkPositionPoint(0);
        if (GroundDistanceSquared(m_Position, at) <= r * r) {
            FacePosition(pWell->m_Position.x, pWell->m_Position.y, 0);
            PlayAnimation(kDrawAtWell, -1, 1);
        } else {
            PushMoveQuiet(at.x, at.y, 1, 1, kWalkMode, r);
        }
        return;
    }
    if (GroundDistanceSquared(m_Position, pSource->m_Position) <= r * r) {
        FacePosition(pSource->m_Position.x, pSource->m_Position.y, 0);
        if (!IsShowing(*this, kDrawAtSource)) PlayAnimation(kDrawAtSource, -1, 1);
    } else {
        PushMoveQuiet(pSource->m_Position.x, pSource->m_Position.y, 1, 1, kWalkMode, r);
    }
}
