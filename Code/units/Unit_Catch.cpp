// Catching horses (order 13): the catcher walks up to a horse, takes it by the bridle (a wild
// horse breaks away from the first try and is caught at the second), and keeps a tame horse as
// its pack horse or leads the horse into a stable; after stabling a wild horse it goes for the
// next one near where it caught the last.
//
// Order words: P0 the horse (handle), P1 the stable (building handle, 0xFFFF none yet), P2 the
// state: 12 approach, 13 catch, 14 lead to a stable, 15 look for the next wild horse.
// A horse's reservation names its catcher by handle and lapses as soon as that catcher is gone
// or no longer goes for that horse.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/UnitTypes.h"
#include "units/ArrivalTests.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitModel.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/Unit_Horse.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/PathFinder.h"
#include "world/WorldSeams.h"
#include "k_standard/K_MathFunctions.h"

#include <cmath>

namespace unit_catch {

// The usual path is 12, 13, 14. State 13 falls back to 12 whenever the catcher is too far off or a
// try has failed, 14 falls back when the horse is lost, and 15 is entered from 14 by catchers of
// wild horses and leads to 12 again.
enum CatchState : int32_t {
    kApproach = 12,
    kCatch = 13,
    kToStable = 14,
    kNextWild = 15,
};

constexpr uint32_t kHorseWord = 0;
constexpr uint32_t kStableWord = 1;
constexpr uint32_t kStateWord = 2;
constexpr int32_t kArrivalSlot = kCatchHorseArrivalSlot;
constexpr float kSearchHalfSize = 30.0f;
constexpr float kFreeSearch = 35.0f;
// Added to the catcher's radius, while kCatchReach multiplies it: a radius of 0.5 gives 3.5 for
// the first and 0.625 for the second.
constexpr float kReachMargin = 3.0f;
constexpr float kCatchReach = 1.25f;
constexpr int32_t kWildPlayer = 9;
// A catcher with this technique effect tames a wild horse at the first try.
constexpr int32_t kCatchTechnique = 24;
constexpr int32_t kStableEntranceBit = 15;
// Horse life states the catch sets.
constexpr int32_t kHorseWander = 16;
constexpr int32_t kHorseHeld = 17;
constexpr int32_t kHorseIdle = 18;
constexpr int32_t kHorseFollow = 19;
constexpr int32_t kHorseEnterStable = 21;

// Squared and without height, so callers compare it with a squared distance and need no root.
float Distance2(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int IsPlaying(const Unit& unit, int32_t state) {
    const int32_t resolved = unit.ResolveAnimation(state);
    return resolved >= 0 && unit.m_AnimationState == resolved;
}

// Covers both kinds of animation: one that stops at its end and one that starts over.
int HasCompletedCycle(const Unit& unit) {
    return unit.IsAnimationFinished() || unit.HasAnimationLooped();
}

void IdleUnlessPlaying(Unit& unit) {
    if (!IsPlaying(unit, 10)) unit.PlayAnimation(10, -1, 0);
}

int CanReachPoint(const Unit& unit, const K_Vector3& to) {
    return gBuildingSeams.m_pReach->CanReach(unit.GetPathingCategory(), unit.m_Position.x,
                                             unit.m_Position.y, to.x, to.y);
}

// Player 9 is never counted as a computer player here, so its catchers take the same branches as a
// human's.
int IsComputerInGame(int32_t player) {
    const Player* p = gPlayerManager.GetPlayer(player);
    return p && p->IsInGame() && p->IsComputer() && player != kWildPlayer;
}

// The catcher that holds the horse's reservation, or null when it has lapsed.
Unit* Reserver(const Unit& horse) {
    Unit* p = GetUnitByHandle(horse.m_ReservedBy, 0);
    // The stored handle alone proves nothing: the unit it names must be alive, have the catch as
    // its current order and name this very horse in P0. That is how a reservation lapses without
    // anyone clearing it.
    if (!p || p->IsDeadOrDying() || p->GetCurrentOrderType() != UnitOrders_LeadHorse) return nullptr;
    const UnitOrder* pOrder = p->GetCurrentOrder();
    return uint32_t(pOrder->m_Params[kHorseWord]) == uint32_t(horse.GetHandle()) ? p : nullptr;
}

// Looks at the bottom of the horse's queue, so the life order is found even while a move lies on
// top of it. Null when the base order is of another type.
UnitOrder* HorseLifeOrder(Unit& horse) {
    OrderNode* pBase = horse.m_OrderHandler.GetBaseOrder();
    return pBase && pBase->m_Order.m_Type == UnitOrders_HorseLife ? &pBase->m_Order : nullptr;
}

// Writes into the base order and leaves the orders above it alone, so a new state takes effect
// once those are done; callers who want it at once clear the orders first. Without a life order
// nothing happens.
void SetHorseLife(Unit& horse, int32_t state, uint32_t target) {
    if (UnitOrder* pLife = HorseLifeOrder(horse)) {
        pLife->m_Params[0] = int32_t(target);
        pLife->m_Params[1] = state;
    }
}

// Reads the current order, not the base: a horse still walking under a move order does not count
// as entering yet.
int IsEnteringStable(Unit& horse) {
    const UnitOrder* pCurrent = horse.GetCurrentOrder();
    return pCurrent && pCurrent->m_Type == UnitOrders_HorseLife &&
           pCurrent->m_Params[1] == kHorseEnterStable;
}

// The horse may be gone for: alive, no other claimer, no other catcher's reservation, not on
// its way into a stable, reachable.
int Qualifies(Unit& unit, Unit* pHorse) {
    if (!pHorse || !IsHorseType(pHorse->m_Type) || pHorse->IsDeadOrDying()) return 0;
    // The unit's own reservation and claim do not count against it, which lets state 13 repeat
    // this test on a horse it already holds.
    const Unit* pReserver = Reserver(*pHorse);
    if (pReserver && pReserver != &unit) return 0;
    if (pHorse->GetClaimer() && pHorse->GetClaimer() != &unit) return 0;
    if (IsEnteringStable(*pHorse)) return 0;
    return CanReachPoint(unit, pHorse->m_Position);
}

Unit* FindHorseNear(const Unit& unit, const K_Vector3& at) {
    return unit.m_CatchesWild ? gPeasantManager.FindNearestWildHorse(at.x, at.y, kSearchHalfSize)
                              : gPeasantManager.FindNearestHorse(at.x, at.y, kSearchHalfSize);
}

// The point the catcher walks to: the horse's mount point; on blocked ground the point as far
// from the horse towards the catcher; else the horse itself.
K_Vector3 CatchPoint(const Unit& unit, const Unit& horse) {
    K_Vector3 point = horse.m_Position;
    if (!horse.GetBonePoint(kBoneFlagRider, point)) return horse.m_Position;
    PathFinder* pFinder = unit.GetCategoryFinder();
    // Without a path finder the ground can't be tested, and the mount point is taken as it is.
    if (!pFinder || IsPassableFor(point, pFinder)) return point;
    K_Vector3 toward = unit.m_Position - horse.m_Position;
    toward.z = 0.0f;
    const float length = toward.Length();
    // Guards the division below when catcher and horse stand on the same spot.
    if (length > 0.0f) {
        const float reach = std::sqrt(Distance2(point, horse.m_Position));
        // With the mount point 0.5 from the horse and the catcher 4 away, the factor is 0.125 and
        // the new point lies 0.5 from the horse on the catcher's side.
        K_Vector3 other = horse.m_Position + toward * (reach / length);
        if (IsPassableFor(other, pFinder)) return other;
    }
    return horse.m_Position;
}

// The point state 13 measures from. Unlike CatchPoint it is not tested for blocked ground.
K_Vector3 MountPoint(const Unit& horse) {
    K_Vector3 point = horse.m_Position;
    horse.GetBonePoint(kBoneFlagRider, point);
    return point;
}

// The horse bolts from the catcher: 40 to 80 degrees off the line to the catcher, to a random
// side, 8 to 12 units away, kept on the map.
void BreakAway(Unit& horse, const Unit& catcher) {
    K_Vector3 away = catcher.m_Position - horse.m_Position;
    away.z = 0.0f;
    // Normalizing a zero vector gives no direction, so a horse on the catcher's own spot takes +y
    // as its line.
    if (away.Length() <= 0.0f) away = K_Vector3(0.0f, 1.0f, 0.0f);
    away.Normalize();
    float angle = gHorseRand.NextFloat(40.0f, 80.0f);
    if (gHorseRand.NextInRange(0, 1)) angle = -angle;
    const float length = gHorseRand.NextFloat(8.0f, 12.0f);
    const float a = angle * 3.14159265f / 180.0f;
    const float c = K_CosF(a), s = K_SinF(a);
    // A plane rotation of the unit vector: with (0, 1), an angle of 60 degrees and a length of 10,
    // the goal lies 8.66 towards -x and 5 towards +y from the horse.
    K_Vector3 goal(horse.m_Position.x + (away.x * c - away.y * s) * length,
                   horse.m_Position.y + (away.x * s + away.y * c) * length, horse.m_Position.z);
    TerrainSeam& terrain = GetTerrainSeam();
    const int32_t columns = terrain.GetVertexColumns();
    const float cell = columns > 1 ? terrain.GetWorldWidth() / float(columns - 1) : 1.0f;
    // Clamps to the map, then two cells in from its edges if the map is wide enough for that. With
    // a size of 256 and cells of 1, a value of 300 becomes 255 and then 254.
    const auto keep = [cell](float v, float size) {
        const float lo = 2.0f * cell, hi = size - 2.0f * cell;
        v = v < 0.0f ? 0.0f : (v > size - 1.0f ? size - 1.0f : v);
        if (hi > lo) v = v < lo ? lo : (v > hi ? hi : v);
        return v;
    };
    goal.x = keep(goal.x, terrain.GetWorldWidth());
    goal.y = keep(goal.y, terrain.GetWorldHeight());
    horse.ClearOrders();
    // The life state goes into the base order and the run is pushed above it, so the horse bolts
    // first and idles when it arrives.
    SetHorseLife(horse, kHorseIdle, kNoHandle);
    K_Vector3 spot = goal;
    FindFreePosition(goal, horse.GetRadius(), spot, &horse, kFreeSearch, nullptr, 0);
    horse.PushMoveOrder(spot.x, spot.y, 1, 1, 2, horse.GetRadius());
}

// One try at taming. It succeeds with the technique or when m_FailedHorse already names this
// horse; otherwise it records the horse and plays the failure on both. Just one handle is kept, so
// failing at horse B after horse A means A has to be failed again.
void Attempt(Unit& unit, Unit& horse) {
    SetHorseLife(horse, kHorseHeld, kNoHandle);
    unit.FacePosition(horse.m_Position.x, horse.m_Position.y, 0);
    if (unit.HasTechniqueEffect(kCatchTechnique) || unit.m_FailedHorse == uint32_t(horse.GetHandle())) {
        unit.m_FailedHorse = kNoHandle;
        horse.m_Tamed = 1;
        SetHorseLife(horse, kHorseFollow, kNoHandle);
        unit.PlayAnimation(56, -1, 1);
        const Data_Clans* pClan = unit.GetClanRecord();
        horse.PlayAnimation(pClan && pClan->m_Id == 5 ? 56 : 10, -1, 1);
        // Turned off while the taming animation plays; state 13 turns it on again when the
        // catcher's animation has completed its cycle.
        gHorseSeams.m_pPresentation->SetVariantCycling(&horse, 0);
        return;
    }
    // The next try at this same horse finds its handle here and succeeds.
    unit.m_FailedHorse = uint32_t(horse.GetHandle());
    unit.PlayAnimation(57, -1, 1);
    horse.PlayAnimation(47, -1, 1);
}

// Claimer and claimed horse, one each way: the catcher's previous horse and the horse's other
// claimer let go first. Only a tame horse changes hands (its type kept); a wild one stays wild.
void Link(Unit& unit, Unit& horse) {
    // Old partners are released before the new pointers are written, so that neither a former
    // horse nor a former claimer stays tied to this pair.
    if (unit.m_pClaimedHorse && unit.m_pClaimedHorse != &horse) unit.m_pClaimedHorse->ReleaseHorse();
    if (horse.m_pClaimer && horse.m_pClaimer != &unit) horse.ReleaseHorse();
    unit.m_pClaimedHorse = &horse;
    horse.m_pClaimer = &unit;
    const Data_Clans* pClan = unit.GetClanRecord();
    horse.m_ClanLook = pClan ? pClan->m_Id : 4;
    if (horse.m_Type == kUnitTypeHorse && horse.m_Player != unit.m_Player)
        horse.ChangeType(kUnitTypeHorse, unit.m_Player);
}

// Searches the whole queue because the arrival test runs during a walk, when the move lies above
// the catch order.
UnitOrder* CatchOrderOf(const Unit& unit) {
    for (uint32_t i = 0; i < unit.GetOrderCount(); ++i) {
        UnitOrder* p = unit.GetOrderByIndex(i);
        if (p && p->m_Type == UnitOrders_LeadHorse) return p;
    }
    return nullptr;
}

// Another horse for the order, in state 12; without one the catcher idles (and a computer
// player's catcher in state 14 ends the order).
void LookForAnother(Unit& unit, UnitOrder& order) {
    // Set before the search, so a catcher that finds nothing comes back through state 12 and
    // searches again next turn.
    order.m_Params[kStateWord] = kApproach;
    if (Unit* pOther = FindHorseNear(unit, unit.m_Position)) {
        order.m_Params[kHorseWord] = int32_t(pOther->GetHandle());
        return;
    }
    IdleUnlessPlaying(unit);
}

// The catcher's own walks are steps of the catch, not interruptions: pushed quietly, so the
// claim on the horse stays.
void WalkTo(Unit& unit, const UnitOrder& order, const K_Vector3& to, int32_t mode) {
    K_Vector3 spot = to;
    FindFreePosition(to, unit.GetRadius(), spot, &unit, kFreeSearch, nullptr, 0);
    unit.PushMoveQuiet(spot.x, spot.y, order.m_Commanded, order.m_CommandValue, mode, unit.GetRadius());
}

// Falls back to the stable's own position when the model has no entrance bone. The height is taken
// from the terrain in both cases, and the result is always 1.
int StableEntrance(const Building& stable, K_Vector3& out) {
    float x = 0.0f, y = 0.0f;
    if (!stable.GetBonePositionXY(kStableEntranceBit, x, y)) {
        x = stable.m_Position.x;
        y = stable.m_Position.y;
    }
    out = K_Vector3(x, y, GetTerrainSeam().GetHeight(x, y));
    return 1;
}

// Asked every turn in state 14, because a stable can be destroyed or fill up while the horse is
// led there. Null makes the caller look for another one.
Building* UsableStable(Unit& unit, uint32_t handle) {
    if (handle == kNoHandle) return nullptr;
    Building* p = gBuildingManager.GetBuildingByHandle(handle, 0);
    if (!p || p->IsDestroyed() || !p->IsComplete() || !p->IsStable(1) || p->IsStableFull())
        return nullptr;
    return CanReachPoint(unit, p->m_Position) ? p : nullptr;
}

void RegisterArrivalTests() {
    gOrderManager.SetCallback(kArrivalSlot, &Unit::CatchHorseArrivalTest);
}
} // namespace unit_catch

int Unit::CanCatchHorses() const {
    return IsPeasant() || GetHorseLeadingFlag() != 0;
}

// Run during the walk of state 12. It returns 1 when the horse can no longer be had, after putting
// the catch order back to state 12, and 0 in all other cases. Once the horse is within sight range
// and free, it reserves the horse on the way.
int Unit::CatchHorseArrivalTest(Unit* pUnit, float distance, int32_t horseHandle) {
    using namespace unit_catch;
    if (!pUnit || distance > float(pUnit->GetSightRange(pUnit))) return 0;
    Unit* pHorse = GetUnitByHandle(uint32_t(horseHandle), 0);
    UnitOrder* pOrder = CatchOrderOf(*pUnit);
    // Already reserved by this unit, so nothing is left to do; without this line the test below
    // would take the unit's own reservation for a rival's.
    if (pHorse && Reserver(*pHorse) == pUnit) return 0;
    if (!pHorse || !IsHorseType(pHorse->m_Type) || pHorse->IsDeadOrDying() ||
        (pHorse->GetClaimer() && pHorse->GetClaimer() != pUnit) || Reserver(*pHorse)) {
        if (pOrder) pOrder->m_Params[kStateWord] = kApproach;
        return 1;
    }
    pHorse->m_ReservedBy = uint32_t(pUnit->GetHandle());
    return 0;
}

void Unit::UpdateLeadHorse(uint32_t now) {
    using namespace unit_catch;
    (void)now;
    // Checked each turn, as a unit may lose the ability while the order is queued; all its orders
    // are then dropped.
    if (!CanCatchHorses()) return ClearOrders();
    if (IsInactive() || IsDeadOrDying()) return;
    UnitOrder& order = *GetCurrentOrder();
    // A reference into the order itself, so assigning to it moves the order on. It must not be
    // used after the order is popped.
    int32_t& state = order.m_Params[kStateWord];
    Unit* pHorse = GetUnitByHandle(uint32_t(order.m_Params[kHorseWord]), 0);

    switch (state) {
    case kApproach: {
        if (!Qualifies(*this, pHorse)) return LookForAnother(*this, order);
        // Advanced before the walk is pushed, so that the catch order wakes up in state 13 when
        // the walk is over.
        state = kCatch;
        const K_Vector3 goal = CatchPoint(*this, *pHorse);
        if (gOrderManager.GetCallback(kArrivalSlot) != &Unit::CatchHorseArrivalTest)
            gOrderManager.SetCallback(kArrivalSlot, &Unit::CatchHorseArrivalTest);
        PushMoveQuiet(goal.x, goal.y, order.m_Commanded, order.m_CommandValue, 2, GetRadius(),
                      kArrivalSlot + 1, int32_t(pHorse->GetHandle()));
        return;
    }
    case kCatch: {
        // A walk that ended at once (the catcher stood there already) never ran its arrival
        // test: the reservation is taken here then.
        if (Qualifies(*this, pHorse) && !Reserver(*pHorse)) pHorse->m_ReservedBy = uint32_t(GetHandle());
        // The horse may have died, been claimed or become unreachable during the walk, and another
        // catcher may hold the reservation.
        if (!Qualifies(*this, pHorse) || Reserver(*pHorse) != this) return LookForAnother(*this, order);
        const K_Vector3 point = MountPoint(*pHorse);
        const float d2 = Distance2(m_Position, point);
        const float reach = kCatchReach * GetRadius();
        // With a radius of 0.5 the limit is 0.625, beyond which the catcher approaches again. A
        // failure animation still playing is let finish, whatever the distance.
        if (d2 > reach * reach && !(IsPlaying(*this, 57) && !HasCompletedCycle(*this))) {
            state = kApproach;
            return;
        }
        // A horse claimed on an earlier turn. If tamed, it waits for the catcher's animation and
        // goes on to the stable; if not, it waits for the failure to play out, bolts and is
        // approached again.
        if (pHorse->GetClaimer() == this) {
            if (pHorse->m_Tamed) {
                if (IsPlaying(*this, 56) && !HasCompletedCycle(*this)) {
                    FacePosition(pHorse->m_Position.x, pHorse->m_Position.y, 0);
                    return;
                }
                state = kToStable;
                // Clears any earlier stable, so state 14 searches afresh.
                order.m_Params[kStableWord] = int32_t(kNoHandle);
                gHorseSeams.m_pPresentation->SetVariantCycling(pHorse, 1);
                return;
            }
            // P0 and the claim are left as they are, so state 12 follows the same horse and the
            // second try finds it in m_FailedHorse.
            if (IsPlaying(*pHorse, 47) && HasCompletedCycle(*pHorse)) {
                BreakAway(*pHorse, *this);
                state = kApproach;
                return;
            }
            // Reached on the return after the horse bolted: it is still claimed and untamed, and
            // no failure is playing, so the next try starts.
            if (!IsPlaying(*this, 57)) return Attempt(*this, *pHorse);
            if (HasCompletedCycle(*this)) {
                PlayAnimation(10, -1, 0);
                state = kApproach;
            }
            return;
        }
        const float near = GetRadius() + kReachMargin;
        if (d2 > near * near) {
            state = kApproach;
            return;
        }
        FacePosition(pHorse->m_Position.x, pHorse->m_Position.y, 0);
        // First contact. The horse's own orders are cleared before it is held, otherwise a walk
        // above the life order would carry it off.
        pHorse->ClearOrders();
        SetHorseLife(*pHorse, kHorseHeld, kNoHandle);
        pHorse->PlayAnimation(10, -1, 0);
        Link(*this, *pHorse);
        // A horse of the tame type needs no taming try when the catcher's player is in the game:
        // it follows at once, and is led to a stable for clan 5 or a computer player.
        if (pHorse->m_Type == kUnitTypeHorse) {
            SetHorseLife(*pHorse, kHorseFollow, kNoHandle);
            const Data_Clans* pClan = GetClanRecord();
            const int32_t clan = pClan ? pClan->m_Id : -1;
            if (IsPeasant() && clan != 5) gHorseSeams.m_pPresentation->ShowPackSaddle(pHorse, 1);
            const Player* pPlayer = gPlayerManager.GetPlayer(m_Player);
            if (pPlayer && pPlayer->IsInGame()) {
                if (clan == 5 || IsComputerInGame(m_Player)) {
                    state = kToStable;
                    order.m_Params[kStableWord] = int32_t(kNoHandle);
                    return;
                }
                return PopOrder(); // a human player or player 9 keeps its pack horse
            }
        }
        // Closer than the 1.25 radii tested above. With a radius of 0.5, a catcher at 0.55 has
        // claimed the horse but walks up once more, while at 0.5 it tries at once. The spot is
        // kept for state 15.
        if (d2 <= GetRadius() * GetRadius()) {
            m_CatchPosition = m_Position;
            m_HasCatchPosition = 1;
            return Attempt(*this, *pHorse);
        }
        state = kApproach;
        return;
    }
    case kToStable: {
        // A dead horse is let go before another is sought, so the claim does not outlast it.
        if (pHorse && IsHorseType(pHorse->m_Type) && pHorse->IsDeadOrDying()) pHorse->ReleaseHorse();
        if (!pHorse || pHorse->IsDeadOrDying() || (pHorse->GetClaimer() && pHorse->GetClaimer() != this)) {
            if (Unit* pOther = FindHorseNear(*this, m_Position)) {
                order.m_Params[kHorseWord] = int32_t(pOther->GetHandle());
                state = kApproach;
                return;
            }
            IdleUnlessPlaying(*this);
            // A computer player's order ends here, while any other catcher keeps it and searches
            // again each turn.
            if (IsComputerInGame(m_Player)) return PopOrder();
            return;
        }
        Building* pStable = UsableStable(*this, uint32_t(order.m_Params[kStableWord]));
        if (!pStable) {
            // Searched from the horse's position and with its pathing category, since it is the
            // horse that has to get in.
            pStable = gPeasantManager.FindStableWithRoom(m_Player, pHorse->m_Position.x, pHorse->m_Position.y,
                                                         pHorse->GetPathingCategory());
            if (!pStable) {
                if (IsComputerInGame(m_Player)) return PopOrder();
                return IdleUnlessPlaying(*this);
            }
            order.m_Params[kStableWord] = int32_t(pStable->GetHandle());
        }
        // A tame horse that has lost its claimer on the way is claimed again.
        if (pHorse->m_Type == kUnitTypeHorse && pHorse->GetClaimer() != this) Link(*this, *pHorse);
        K_Vector3 entrance;
        StableEntrance(*pStable, entrance);
        const float near = GetRadius() + kReachMargin;
        if (Distance2(m_Position, entrance) > near * near) return WalkTo(*this, order, entrance, 2);
        IdleUnlessPlaying(*this);
        // With radii of 0.8 and 0.5 the horse must be less than 2.3 from the entrance.
        const float horseNear = pHorse->GetRadius() + GetRadius() + 1.0f;
        if (Distance2(pHorse->m_Position, entrance) < horseNear * horseNear) {
            pHorse->ReleaseHorse();
            // The queue is emptied so that the life order is the current one and the stable state
            // runs next turn; IsEnteringStable reads it there too.
            pHorse->ClearOrders();
            SetHorseLife(*pHorse, kHorseEnterStable, uint32_t(pStable->GetHandle()));
            // Goes on to the next wild horse only with at most two orders in the queue, this one
            // included. With more waiting, the catch ends so they get their turn.
            if (m_CatchesWild && GetOrderCount() <= 2) {
                state = kNextWild;
                order.m_Params[kHorseWord] = int32_t(kNoHandle);
                order.m_Params[kStableWord] = int32_t(kNoHandle);
                return;
            }
            return PopOrder();
        }
        // A horse already walking has a move as its current order and is not given a second one
        // each turn.
        if (pHorse->GetCurrentOrderType() == UnitOrders_HorseLife) {
            K_Vector3 spot = entrance;
            FindFreePosition(entrance, pHorse->GetRadius(), spot, pHorse, kFreeSearch, nullptr, 0);
            // A free spot too far from the entrance is dropped for the entrance itself: with a
            // catcher radius of 0.5, one 3.5 or more away.
            if (Distance2(spot, entrance) >= near * near) spot = entrance;
            pHorse->PushMoveOrder(spot.x, spot.y, order.m_Commanded, order.m_CommandValue, 2,
                                  pHorse->GetRadius());
        }
        return;
    }
    case kNextWild: {
        if (!m_HasCatchPosition) return PopOrder();
        // The place of the last catch comes first, then the surroundings of the catcher, who now
        // stands by the stable.
        Unit* pNext = gPeasantManager.FindNearestWildHorse(m_CatchPosition.x, m_CatchPosition.y, kSearchHalfSize);
        if (!pNext) pNext = gPeasantManager.FindNearestWildHorse(m_Position.x, m_Position.y, kSearchHalfSize);
        if (pNext) {
            // Makes FindHorseNear keep to wild horses if this one is lost on the way.
            m_CatchesWild = 1;
            order.m_Params[kHorseWord] = int32_t(pNext->GetHandle());
            state = kApproach;
            return;
        }
        if (IsComputerInGame(m_Player)) return PopOrder();
        IdleUnlessPlaying(*this);
        const float near = GetRadius() + kReachMargin;
        // The state stays 15, so the search resumes after the walk back. Within radius plus 3 of
        // the old spot the catcher just idles.
        if (Distance2(m_Position, m_CatchPosition) > near * near)
            WalkTo(*this, order, m_CatchPosition, GetOrderMode());
        return;
    }
    default:
        return PopOrder();
    }
}

// Lets go in two cases: a wild horse not yet tamed, and an unridden tame one whose holder can no
// longer catch horses. In all others the claim stays.
void Unit::ReleaseClaimedHorse() {
    using namespace unit_catch;
    Unit* pHorse = m_pClaimedHorse;
    if (!pHorse) return;
    const int wildUntamed = pHorse->m_Type == kUnitTypeWildHorse && !pHorse->m_Tamed;
    const int strayPack =
        pHorse->m_Type == kUnitTypeHorse && !pHorse->m_Riding && !CanCatchHorses();
    if (!wildUntamed && !strayPack) return;
    m_pClaimedHorse = nullptr;
    // The horse's side is cleared only if it still names this unit, so a newer claimer or
    // reservation is not wiped out.
    if (pHorse->m_pClaimer == this) pHorse->m_pClaimer = nullptr;
    if (pHorse->m_ReservedBy == uint32_t(GetHandle())) pHorse->m_ReservedBy = kNoHandle;
    if (UnitOrder* pCurrent = GetCurrentOrder()) {
        pCurrent->m_Params[kHorseWord] = int32_t(kNoHandle);
        pCurrent->m_Params[kStableWord] = int32_t(kNoHandle);
    }
    SetHorseLife(*pHorse, kHorseWander, kNoHandle);
}
