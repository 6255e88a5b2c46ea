// The battle-gear step's rule for each of a computer player's units, by the id of the gear it
// carries, and the area searches the rules use (fallen units, the healthiest, the nearest unarmed
// unit, peasants, the nearest hostile watchtower).
#include "ai/AI.h"
#include "ai/AIGearRules.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "units/MagicAbility.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/SectorMap.h"
#include "world/SweepIndex.h"
#include "world/Weather.h"
#include "world/WorldIndexes.h"

#include <cstdint>

namespace ai_gear_step {

// A box of side 2 * half around the point. The visitors make no circle test of their own, so units
// in its corners count too: half 10 reaches about 14.1 along the diagonal.
SweepRect Square(float x, float y, float half) {
    return SweepRect{x - half, y - half, x + half, y + half};
}

// Height is ignored and no root is taken, so callers must compare the result with a squared reach.
float DistanceSquared(const K_Vector3& a, float x, float y) {
    const float dx = a.x - x, dy = a.y - y;
    return dx * dx + dy * dy;
}

// m_Health holds 65536 per health point while the maximum is in whole points: 3276800 with a
// maximum of 100 gives 50 / 100 = 0.5. A maximum of zero or less gives 0 instead of a division by
// zero.
float HealthShare(const Unit& u) {
    const int32_t most = u.GetMaxHealth(&u);
    return most > 0 ? float(u.m_Health) / 65536.0f / float(most) : 0.0f;
}

// Stamina as a share of its maximum, the horse's while the unit rides.
float StaminaShare(const Unit& u) {
    // Current and maximum stamina both come from the one unit chosen here, so a rider's stamina is
    // never divided by its horse's maximum.
    const Unit& s = u.m_Riding && u.GetMount() ? *u.GetMount() : u;
    const int32_t most = s.GetMaxStamina(&s);
    return most > 0 ? float(s.m_Stamina) / 65536.0f / float(most) : 0.0f;
}

// Points, not a share, and the unit's own even while it rides, unlike StaminaShare. The 0.2 that
// gear 69 and 70 compare with it is therefore a fifth of one point, not 20 percent.
float AbsoluteStamina(const Unit& u) {
    return float(u.m_Stamina) / 65536.0f;
}

const Data_Abilities* GearAbilityRow(int32_t gearId) {
    const Data_RiziruGear* pGear = gDatLoader.FindRiziruGearRecord(gearId);
    return pGear ? gDatLoader.FindAbilitiesRecord(pGear->m_Ability) : nullptr;
}

// The gear's stamina percentages are met; gear without an ability always is.
int CanAfford(const Unit& u, int32_t gearId) {
    const Data_Abilities* pRow = GearAbilityRow(gearId);
    if (!pRow) return 1;
    const float sf = StaminaShare(u);
    // Both percentages must be met, so the higher one decides: with 20 needed and a cost of 50, a
    // share of 0.4 passes here and fails on the next line.
    if (sf < float(pRow->m_StaminaNeededPercent) / 100.0f) return 0;
    return pRow->m_StaminaCostPercent == 0 || sf >= float(pRow->m_StaminaCostPercent) / 100.0f;
}

// Input and result of one area query in a single object, because a visitor gets just one user
// pointer. The visitors read the upper fields and write m_pBest, m_Best and m_Count.
struct AreaSearch {
    float m_X, m_Y;
    int32_t m_Player; // -1: any player
    const Unit* m_pExcluded;
    // Null means that no path test is made.
    SectorMap* m_pReach;
    Unit* m_pBest;
    // A squared distance in the nearest searches, a health share in the healthiest one. It means
    // nothing while m_pBest is null.
    float m_Best;
    int32_t m_Count;
};

// Turns a key of the sweep index into a unit. Free entries and those of type -1 give null, so each
// visitor has to test the result first.
const Unit* UnitOfKey(uint32_t key) {
    const Unit* p = gUnitManager.GetUnitByIndex(key);
    return p && !p->IsFree() && p->m_Type != -1 ? p : nullptr;
}

int Reachable(const AreaSearch& q, const Unit& u) {
    return !q.m_pReach || q.m_pReach->CanReach(K_Vector3(q.m_X, q.m_Y, 0.0f), u.m_Position);
}

void KeepNearest(AreaSearch& q, const Unit& u) {
    const float d = DistanceSquared(u.m_Position, q.m_X, q.m_Y);
    // The distance is compared before the path is asked for, so CanReach runs just for a unit that
    // would become the best. On a tie the earlier unit stays, and a nearer unit that cannot be
    // reached leaves the best untouched.
    if (q.m_pBest && d >= q.m_Best) return;
    if (!Reachable(q, u)) return;
    q.m_pBest = const_cast<Unit*>(&u);
    q.m_Best = d;
}

// Serves two searches: with a player it counts that player's fallen units, with -1 it takes
// anyone's and also keeps the nearest.
int VisitFallen(uint32_t key, void* pUser) {
    AreaSearch& q = *static_cast<AreaSearch*>(pUser);
    const Unit* p = UnitOfKey(key);
    if (!p || !p->IsDeadOrDying() || (q.m_Player != -1 && p->m_Player != q.m_Player)) return 1;
    ++q.m_Count;
    if (q.m_Player == -1) KeepNearest(q, *p);
    return 1;
}

int VisitPeasant(uint32_t key, void* pUser) {
    AreaSearch& q = *static_cast<AreaSearch*>(pUser);
    const Unit* p = UnitOfKey(key);
    if (p && !p->IsDeadOrDying() && p->m_Player == q.m_Player && p->IsPeasant()) ++q.m_Count;
    return 1;
}

// The unit on whose behalf the search runs is not left out, so it can be its own result. Callers
// that want another unit must compare.
int VisitHealthiest(uint32_t key, void* pUser) {
    AreaSearch& q = *static_cast<AreaSearch*>(pUser);
    const Unit* p = UnitOfKey(key);
    if (!p || p->IsDeadOrDying() || p->m_Player != q.m_Player) return 1;
    const float h = HealthShare(*p);
    if (!q.m_pBest || h > q.m_Best) {
        q.m_pBest = const_cast<Unit*>(p);
        q.m_Best = h;
    }
    return 1;
}

int VisitUnarmed(uint32_t key, void* pUser) {
    AreaSearch& q = *static_cast<AreaSearch*>(pUser);
    const Unit* p = UnitOfKey(key);
    if (!p || p == q.m_pExcluded || p->IsDeadOrDying() || p->m_Player != q.m_Player || p->m_pRiziruGear) return 1;
    KeepNearest(q, *p);
    return 1;
}

// The values follow the field order of AreaSearch, so a field added or moved there must be added
// or moved here too.
AreaSearch Search(float x, float y, int32_t player, const Unit* pExcluded, SectorMap* pReach) {
    return AreaSearch{x, y, player, pExcluded, pReach, nullptr, 0.0f, 0};
}

int IsWatchtowerType(int32_t type) {
    return type == kBuildingTypeWatchtower || type == kBuildingTypeStrikeTower ||
           type == kBuildingTypeClan3Watchtower || type == kBuildingTypeClan5Watchtower;
}

// The object the gear carries: its ability object, when it is one of the ability manager's.
MagicAbility* GearObject(const RiziruGear& gear) {
    MagicAbility* p = gear.m_pAbility;
    // The manager is asked about the pointer before the object's own GetRow is called, so the
    // order of these tests matters.
    return p && gpGearAbilitySeam->GetRow(p) && p->GetRow() ? p : nullptr;
}

// How far the gear reaches against a tower: its object's radius, 5 without an object.
float GearReach(const RiziruGear& gear) {
    const MagicAbility* p = GearObject(gear);
    return p ? float(p->GetRow()->m_Radius) : 5.0f;
}

// The gear's object could fire now (costs, limits and, for some, a hostile tower near).
int GearObjectReady(const RiziruGear& gear) {
    MagicAbility* p = GearObject(gear);
    return p && p->CanActivate(0);
}

// Gear 108 waits for a unit that carries two abilities or more besides its gear's, or holds an
// object.
int CarriesEnough(const Unit& u) {
    if (u.m_HeldObject != kNoHandle) return 1;
    // The gear's own ability may be in the carried list and must not count: that one plus two
    // others gives 2 and passes, that one plus a single other gives 1 and does not.
    const MagicAbility* pOwn = u.m_pRiziruGear ? u.m_pRiziruGear->m_pAbility : nullptr;
    uint32_t carried = 0;
    for (const K_List<MagicAbility*>::Node* p = u.m_CarriedAbilities.GetHeadNode(); p; p = p->m_pNext)
        carried += p->m_Data != pOwn;
    return carried >= 2;
}

// Gear ids whose step rule stops the gear once nobody attacks the unit and it is not engaged.
int StopsWhenUnengaged(int32_t gear) {
    switch (gear) {
    case 0: case 7: case 8: case 9: case 11: case 15: case 21: case 23: case 59: case 60:
    case 61: case 66: case 68: case 73: case 75: case 81: case 87: case 88: case 90: case 95:
        return 1;
    default:
        return 0;
    }
}

// The gear switched off at once (as the parties switch their mission gear off).
void Off(Unit& u) {
    u.SwitchRiziruGearOff(0);
}

// Off, and a use order still running when the gear is not on ended with it.
void Stop(Unit& u) {
    if (u.m_RiziruGearOn) {
        Off(u);
        return;
    }
    if (u.GetCurrentOrderType() == UnitOrders_RiziruGear) u.PopOrder();
}

void On(Unit& u) {
    u.SwitchRiziruGearOn(0);
}

// Engagements ended and the fallen unit taken up (order 44).
void TakeUpFallen(Unit& u, Unit& fallen) {
    u.Disengage();
    u.ClearEngagePoint();
    // The braces zero the whole order, so parameters not set below are 0.
    UnitOrder order{};
    order.m_Type = UnitOrders_AbsorbCorpse;
    order.m_Mode = kOrderModeNormal;
    order.m_Commanded = 1;
    order.m_Params[0] = int32_t(fallen.GetHandle());
    order.SetParamFloat(1, 2.5f);
    u.SetOrder(&order);
}

} // namespace ai_gear_step

int32_t AI::CountFallenUnitsNear(float x, float y, float radius, int32_t player) const {
    using namespace ai_gear_step;
    // A negative player has to stop here: VisitFallen reads -1 as any player and would count
    // everyone's fallen units.
    if (player < 0) return 0;
    AreaSearch q = Search(x, y, player, nullptr, nullptr);
    gSweepIndexes[kSweepUnits].QueryRect(VisitFallen, &q, Square(x, y, radius));
    return q.m_Count;
}

int32_t AI::CountPeasantsNear(float x, float y, float radius, int32_t player) const {
    using namespace ai_gear_step;
    AreaSearch q = Search(x, y, player, nullptr, nullptr);
    gSweepIndexes[kSweepUnits].QueryRect(VisitPeasant, &q, Square(x, y, radius));
    return q.m_Count;
}

// Null when no living unit of the player is in the box. The result may be the asking unit itself.
Unit* AI::FindHealthiestUnitNear(float x, float y, float radius, int32_t player) const {
    using namespace ai_gear_step;
    AreaSearch q = Search(x, y, player, nullptr, nullptr);
    gSweepIndexes[kSweepUnits].QueryRect(VisitHealthiest, &q, Square(x, y, radius));
    return q.m_pBest;
}

Unit* AI::FindNearestFallenUnit(float x, float y, float radius) const {
    using namespace ai_gear_step;
    // Player -1 lets friend and foe through and makes VisitFallen keep the nearest. The sector map
    // drops fallen units that cannot be reached from the point.
    AreaSearch q = Search(x, y, -1, nullptr, GetSectorMap(3));
    gSweepIndexes[kSweepUnits].QueryRect(VisitFallen, &q, Square(x, y, radius));
    return q.m_pBest;
}

Unit* AI::FindNearestUnarmedUnit(float x, float y, float radius, int32_t player, const Unit* pExcluded) const {
    using namespace ai_gear_step;
    AreaSearch q = Search(x, y, player, pExcluded, GetSectorMap(3));
    gSweepIndexes[kSweepUnits].QueryRect(VisitUnarmed, &q, Square(x, y, radius));
    return q.m_pBest;
}

// Sets no limit on the distance, so the caller must test whether the tower is in reach. Null when
// no enemy has a standing, reachable tower.
Building* AI::FindNearestHostileTower(const K_Vector3& point) const {
    using namespace ai_gear_step;
    SectorMap* pReach = GetSectorMap(3);
    Building* pBest = nullptr;
    float best = 0.0f;
    for (int32_t i = 0; i < 9; ++i) {
        if (i == m_PlayerId || !gPlayerManager.IsPlayerActive(i) || !gPlayerManager.AreEnemies(m_PlayerId, i))
            continue;
        // First and Next share this cursor, so each player's walk starts with a fresh one.
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(i, cursor); b;
             b = gBuildingManager.GetNextPlayerBuilding(i, cursor)) {
            if (b->IsDestroyed() || !IsWatchtowerType(b->m_Type)) continue;
            const float d = DistanceSquared(b->m_Position, point.x, point.y);
            // As in KeepNearest, the path is asked for only when the tower would be the new
            // nearest.
            if (pBest && d >= best) continue;
            if (pReach && !pReach->CanReach(point, b->m_Position)) continue;
            pBest = b;
            best = d;
        }
    }
    return pBest;
}

// Returns 1 when the unit is already taking up a fallen unit or has just been sent to one, else 0.
// An undead goes only at a health share of 0.8 or less, a charger at any health.
int AI::TakesUpFallenUnit(Unit& u) {
    using namespace ai_gear_step;
    if (u.m_Type != kUnitTypeCharger && u.m_Type != kUnitTypeUndead) return 0;
    if (u.m_Type == kUnitTypeUndead && HealthShare(u) > 0.8f) return 0;
    // Giving the order again would start the unit's take-up over at every step.
    if (u.GetCurrentOrderType() == UnitOrders_AbsorbCorpse) return 1;
    Unit* pFallen = FindNearestFallenUnit(u.m_Position.x, u.m_Position.y, 10.0f);
    if (!pFallen) return 0;
    TakeUpFallen(u, *pFallen);
    return 1;
}

// Applies one rule per call, in this order: gear 108 with enough carried, then the gears that stop
// when unengaged, then the switch by id. Whatever the rule, gear is switched on or used on another
// unit only when ready is set.
void AI::ApplyGearStepRule(Unit* pUnit) {
    using namespace ai_gear_step;
    Unit& u = *pUnit;
    const RiziruGear* pGear = u.GetRiziruGear(1);
    if (!pGear) return;
    const int32_t gear = pGear->m_GearType;
    const float x = u.m_Position.x, y = u.m_Position.y;
    const uint32_t A = u.GetAttackerCount();
    const int engaged = u.m_Engaged || u.m_EngagePoint;
    // A unit that still has a use order is not idle, so the rules do not give it a second one.
    const int idle = !u.HasOrderType(UnitOrders_RiziruGear, 1);
    const int ready = idle && CanAfford(u, gear);
    const int active = u.m_RiziruGearOn;
    const float hf = HealthShare(u);
    // Without a chosen enemy the count is 0, which the rules read as no enemy near: gear 34 and 71
    // then go off, and gear 52 is free to take up the fallen.
    auto enemiesNear = [&](float r, const UnitCountFilter& f) {
        return m_EnemyPlayer < 0 ? 0 : CountUnitsNear(x, y, r, m_EnemyPlayer, f);
    };
    auto towerInReach = [&]() {
        const Building* pTower = FindNearestHostileTower(u.m_Position);
        // The reach is squared for the comparison: 5 without an object means a squared distance of
        // up to 25.
        const float reach = GearReach(*pGear);
        return pTower && DistanceSquared(pTower->m_Position, x, y) <= reach * reach;
    };
    auto stopWhenNoEnemyWithin10 = [&]() {
        UnitCountFilter closeOnly;
        closeOnly.m_SkipRanged = 1;
        if (active && enemiesNear(10.0f, closeOnly) == 0) Stop(u);
    };

    // Returns even when the gear is not ready, so a unit carrying enough does not fall through to
    // the stop rule below.
    if (gear == 108 && CarriesEnough(u)) {
        if (ready) On(u);
        return;
    }
    if (StopsWhenUnengaged(gear) || gear == 108) {
        if (A == 0 && !engaged) Stop(u);
        return;
    }
    switch (gear) {
    // Only attackers keep these on; the unit's own engagement does not. Gear 10 below is the
    // reverse.
    case 4: case 14: case 129: case 130:
        if (A == 0) Stop(u);
        break;
    case 10:
        if (!engaged) Stop(u);
        break;
    case 16:
        if (ready && StaminaShare(u) >= 1.0f && gPeasantManager.FindNearestWildHorse(x, y, 150.0f)) On(u);
        break;
    case 28: case 37:
        // Off rather than Stop, so a running use order is left to go on.
        if (A == 0 && !engaged) Off(u);
        break;
    case 29:
        if (ready && CountFallenUnitsNear(x, y, 5.0f, m_PlayerId) > 1) On(u);
        break;
    case 34:
        stopWhenNoEnemyWithin10();
        break;
    case 39:
        // The unit must be below 0.3 and the other above 0.6: at 0.25 it uses the gear on a unit
        // at 0.7, but not on one at 0.55.
        if (ready && hf < 0.3f) {
            Unit* v = FindHealthiestUnitNear(x, y, 10.0f, m_PlayerId);
            if (v && v != &u && HealthShare(*v) > 0.6f) u.UseRiziruGearOnUnit(v);
        }
        break;
    case 52:
        // Does not ask for ready, since the order to take up a fallen unit uses no gear. An order
        // of that kind already given is not repeated.
        if (!u.HasOrderType(UnitOrders_AbsorbCorpse, 1) && enemiesNear(5.0f, UnitCountFilter{}) == 0)
            if (Unit* pFallen = FindNearestFallenUnit(x, y, 10.0f)) TakeUpFallen(u, *pFallen);
        break;
    case 62: {
        const Data_Abilities* pRow = GearAbilityRow(62);
        // On top of the share tested by CanAfford, the same number is compared with stamina
        // points: with 30 in the row and a maximum of 50, 20 points pass as a share of 0.4 but
        // fail here.
        if (ready && pRow && AbsoluteStamina(u) >= float(pRow->m_StaminaNeededPercent)) On(u);
        break;
    }
    case 69:
        // Below half health the gear goes on only while nobody attacks. Under attack it stays as
        // it is.
        if (hf >= 0.5f) {
            Off(u);
        } else if (A == 0 && ready) {
            On(u);
        }
        // Comes after the health test, so it also switches off gear that was switched on just
        // above.
        if (AbsoluteStamina(u) < 0.2f) Off(u);
        break;
    case 70:
        if (AbsoluteStamina(u) < 0.2f) Off(u);
        break;
    case 71:
        // Needs both an enemy and units of its own player near; losing either switches the gear
        // off.
        if (active && (enemiesNear(10.0f, UnitCountFilter{}) == 0 || CountUnitsNear(x, y, 10.0f, m_PlayerId) == 0))
            Off(u);
        break;
    case 76:
        Off(u);
        break;
    case 83:
        if (ready && CountPeasantsNear(x, y, 5.0f, m_PlayerId) > 1) On(u);
        break;
    case 92:
        if (ready && hf > 0.5f) {
            Unit* v = FindNearestUnarmedUnit(x, y, 5.0f, m_PlayerId, &u);
            // The search covers a box, so the distance is tested again: a unit 4 off on both axes
            // is in the box, but 32 is not below 25.
            if (v && !v->m_pRiziruGear && DistanceSquared(v->m_Position, x, y) < 25.0f) u.UseRiziruGearOnUnit(v);
        }
        break;
    case 94: {
        // Counts living called peasants and stops at 3, as more would not change the answer.
        int32_t helpers = 0;
        for (Unit* p = gUnitManager.GetFirstUnitOfType(m_PlayerId, kUnitTypeCalledPeasant);
             p && helpers < 3; p = p->GetNextInTypeList())
            helpers += !p->IsDeadOrDying();
        if (ready && helpers < 3) On(u);
        break;
    }
    case 98:
        if (ready && StaminaShare(u) >= 1.0f && gWeather.m_Humidity < 75.0f) On(u);
        break;
    case 99:
        if (A == 0) Off(u);
        break;
    case 101: case 111: case 127:
        // A tower in reach keeps the gear from being stopped, even when the unit is not ready to
        // switch it on.
        if (towerInReach()) {
            if (ready) On(u);
        } else if (A == 0 && !engaged) {
            Stop(u);
        }
        break;
    case 102:
        if (ready) On(u);
        break;
    case 131:
        if (towerInReach()) {
            if (ready) On(u);
        } else {
            // Unlike gear 101, 111 and 127, being attacked does not matter here, only whether an
            // enemy that passes the filter is near.
            stopWhenNoEnemyWithin10();
        }
        break;
    case 109: case 112:
        if (ready && GearObjectReady(*pGear)) On(u);
        break;
    default:
        break;
    }
}
