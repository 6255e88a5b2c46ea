// Target acquisition and the reactions to being attacked. Every sixth turn (at once after a
// kill) an idle or guarding soldier scores the enemies in range by how quickly it would kill
// each against how quickly each would kill it, and takes the best as an automatic attack; a
// unit that is hit strikes back, and its neighbours come to help. Candidates are taken in the
// unit index's sweep order and the first wins every tie, so every peer decides the same.
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "units/UnitSweepOrder.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <limits>

namespace unittargets_internal {

// AcquireTargets puts this into the counter when it scans, and each later unforced call that gets
// as far as the counter takes one off. Five calls see 5, 4, 3, 2 and 1 and return; the sixth sees
// 0 and scans again.
constexpr int32_t kScanInterval = 5; // the counter runs 5 .. 0
constexpr float kSightMargin = 2.5f;
constexpr float kPeasantScanRange = 4.0f;
// Stands in for the travel time when the target is nearer than the ranged weapon's minimum. It is
// large rather than -1, so such a target scores far below the rest but can still be picked when
// nothing better is there.
constexpr float kInsideMinimumTime = 10000.0f;
// Compared with a squared distance, so it means about 2.24 units between the two positions.
constexpr float kAdjacentSquared = 5.0f;
constexpr float kAdjacentFactor = 0.35f;
// A share of full health: a unit with 65 of 100 points counts as a patient, one with 66 or more
// does not.
constexpr float kNeedsHealing = 0.66f;
constexpr int32_t kSpellCostTechnique = 9;

// One enemy worth attacking, built by ScanForTargets and used up by PickBestTarget. The score is
// the enemy's time to kill this unit minus this unit's time to kill it, so higher is better and a
// negative score is still allowed.
struct Candidate {
    Unit* m_pUnit;
    float m_Score;
    int32_t m_Ranged;
};

// The work lists of one scan and of one call for help (main thread only, one at a time).
Candidate gCandidates[kUnitPoolSize];
// The lists are reused rather than cleared; only the first count entries mean anything.
uint32_t gCandidateCount = 0;
// Every query overwrites this list, so nothing that may start another query can run while a caller
// is still walking it.
uint32_t gFound[kUnitPoolSize];
uint32_t gFoundCount = 0;
UnitSweepKey gFoundKeys[kUnitPoolSize];
UnitSweepKey gSortScratch[kUnitPoolSize];
Unit* gResponders[kUnitPoolSize];
uint32_t gResponderCount = 0;

// The buildings met by one scan, in the building index's sweep order.
constexpr uint32_t kBuildingsSearched = 500;
uint32_t gBuildingsFound[kBuildingsSearched];

// Handles beyond the pool size are dropped, which keeps the list in bounds, and the return value
// is 1 either way.
int CollectUnit(uint32_t key, void*) {
    if (gFoundCount < kUnitPoolSize) gFound[gFoundCount++] = key;
    return 1;
}

// The units whose index boxes meet the square, into gFound in sweep order (x, then y, then the
// handle: the order in which candidates are weighed and ties won; the index reports them in the
// order of its walk along y).
void QueryUnits(const K_Vector3& centre, float half) {
    // Reset before the early return, so that a missing index or a bad size leaves an empty list
    // and not the one of the previous query.
    gFoundCount = 0;
    SweepIndex* pUnits = GetPathingWorld().m_pUnits;
    // Written as a negated comparison so that a size that is not a number is refused along with
    // zero and negative ones.
    if (!pUnits || !(half > 0.0f)) return;
    const SweepRect rect = {centre.x - half, centre.y - half, centre.x + half, centre.y + half};
    pUnits->QueryRect(CollectUnit, nullptr, rect);
    for (uint32_t i = 0; i < gFoundCount; ++i) {
        UnitSweepKey& key = gFoundKeys[i];
        // A handle that no longer yields a unit stays in the list with m_Found at 0 and a zero
        // position, so users of gFound must still test each unit for null.
        const Unit* pUnit = GetUnitByHandle(gFound[i], 1);
        key.m_Handle = gFound[i];
        key.m_Found = pUnit != nullptr;
        key.m_X = pUnit ? pUnit->m_Position.x : 0.0f;
        key.m_Y = pUnit ? pUnit->m_Position.y : 0.0f;
    }
    SortInSweepOrder(gFoundKeys, gFoundCount, gSortScratch);
    for (uint32_t i = 0; i < gFoundCount; ++i) gFound[i] = gFoundKeys[i].m_Handle;
}

// The units a call for help may turn, in sweep order: the units of the square that `keep`
// accepts (asked once each, before any is given an order). Sorting only the kept units gives
// them in the order the whole found list would (a stable sort of a subsequence is the
// subsequence of the stable sort); a place that is not a number sorts the whole list first, as
// the old order did, since it compares with nothing.
template <class Keep>
uint32_t QueryHelpers(const K_Vector3& centre, float half, Unit** pOut, Keep keep) {
    gFoundCount = 0;
    SweepIndex* pUnits = GetPathingWorld().m_pUnits;
    if (!pUnits || !(half > 0.0f)) return 0;
    const SweepRect rect = {centre.x - half, centre.y - half, centre.x + half, centre.y + half};
    pUnits->QueryRect(CollectUnit, nullptr, rect);
    for (uint32_t i = 0; i < gFoundCount; ++i) {
        const Unit* pUnit = GetUnitByHandle(gFound[i], 1);
        // A value differs from itself only when it is not a number. One such position among the
        // found units is enough to leave the short way.
        if (pUnit && (pUnit->m_Position.x != pUnit->m_Position.x ||
                      pUnit->m_Position.y != pUnit->m_Position.y)) {
            // This runs the query again and refills gFound, the list the outer loop is walking, so
            // the branch has to return instead of carrying on.
            QueryUnits(centre, half);
            uint32_t count = 0;
            for (uint32_t j = 0; j < gFoundCount; ++j) {
                Unit* pFound = GetUnitByHandle(gFound[j], 1);
                if (pFound && keep(*pFound)) pOut[count++] = pFound;
            }
            return count;
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < gFoundCount; ++i) {
        Unit* pUnit = GetUnitByHandle(gFound[i], 1);
        if (!pUnit || !keep(*pUnit)) continue;
        // The kept units are packed at the front of the key list. Their number cannot pass
        // gFoundCount, so the list stays in bounds.
        UnitSweepKey& key = gFoundKeys[kept++];
        key.m_Handle = gFound[i];
        key.m_Found = 1;
        key.m_X = pUnit->m_Position.x;
        key.m_Y = pUnit->m_Position.y;
    }
    SortInSweepOrder(gFoundKeys, kept, gSortScratch);
    for (uint32_t i = 0; i < kept; ++i) pOut[i] = GetUnitByHandle(gFoundKeys[i].m_Handle, 1);
    return kept;
}

// Height is left out, and the result stays squared: callers compare it with a squared range and
// take a root only where they need the distance itself.
float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

int IsOneOf(int32_t type, std::initializer_list<int32_t> types) {
    for (int32_t t : types)
        if (t == type) return 1;
    return 0;
}

int IsWildAnimalType(int32_t type) {
    return type == kUnitTypeHerdAnimal || type == kUnitTypeHuntingAnimal ||
           type == kUnitTypeDoomedFollower || type == kUnitTypeFollowerAnimal;
}

int AreEnemies(int a, int b) {
    return gMoveSeams.m_pPlayers->AreEnemies(a, b);
}

int AreAllies(int a, int b) {
    return a == b || GetPlayerSeam().AreAllied(a, b);
}

// Where the guarded unit, building or point is; 0 when there is nothing to guard.
int GetGuardedPoint(Unit& unit, K_Vector3& out) {
    // A guarded unit or building that is gone gives 0 and does not fall back to the stored point.
    // Callers then drop the guard distance test instead of measuring from a stale place.
    if (unit.m_GuardKind == kObjectKindUnit) {
        Unit* pGuarded = GetUnitByHandle(unit.m_GuardTarget, 0);
        if (!pGuarded) return 0;
        out = pGuarded->m_Position;
        return 1;
    }
    if (unit.m_GuardKind == kObjectKindBuilding) {
        WorldObject* pBuilding = GetObjectByKindAndHandle(kObjectKindBuilding, unit.m_GuardTarget);
        if (!pBuilding) return 0;
        pBuilding->GetPosition(out);
        return 1;
    }
    if (!unit.m_GuardPointValid) return 0;
    out = unit.m_GuardPoint;
    return 1;
}

float SightOf(Unit& unit) {
    return float(unit.GetSightRange(&unit));
}

float TargetFactor(Unit& target, int32_t damageKind) {
    // An unknown damage kind gives a factor of 0, which makes the damage rate 0 and lets
    // EstimateKillTime answer that the target cannot be killed.
    if (damageKind < 0 || damageKind > 5) return 0.0f;
    return target.GetDefense(&target, damageKind);
}

int IsWayTooLong(Unit& unit, const K_Vector3& point) {
    // A body without a path finder has no path to judge, so no distance counts as too long for it.
    if (!unit.GetMovingBody()->m_pPathFinder) return 0;
    return IsTooFarByPath(unit.GetMovingBody(), point.x, point.y);
}

// The current order aims at the unit already: a move toward it over an attack, or an automatic
// attack on it.
int IsAimedAt(Unit& unit, Unit& target) {
    // PickBestTarget asks this before giving an order, so that a unit whose best target is the one
    // it already goes for keeps its order instead of starting over at each scan.
    const UnitOrder* pCurrent = unit.GetCurrentOrder();
    if (!pCurrent) return 0;
    const uint32_t handle = uint32_t(target.GetHandle());
    if (pCurrent->m_Type == UnitOrders_Move && pCurrent->m_Params[2] == kObjectKindUnit &&
        uint32_t(pCurrent->m_Params[3]) == handle) {
        const UnitOrder* pBelow = unit.GetOrderBelowCurrent();
        return pBelow && pBelow->m_Type == UnitOrders_Attack;
    }
    return pCurrent->m_Type == UnitOrders_Attack && pCurrent->m_Params[5] &&
           pCurrent->m_Params[2] == kObjectKindUnit && uint32_t(pCurrent->m_Params[3]) == handle;
}

int IsAtMaximum(const Unit& unit) {
    return int32_t(unit.GetAttackerCount()) >= unit.GetMaxAttackers();
}

// Whether a unit comes to help against the attacker of the victim: a unit, or with none a
// building of the victim owner's (which peasants leave to the soldiers).
int WillHelp(Unit& u, Unit* pVictim, int32_t victimOwner, Unit& attacker) {
    // The victim is null when a building is defended. The first and last of these tests are then
    // false by themselves, and only the attacker is ruled out.
    if (pVictim == &attacker || &u == &attacker || &u == pVictim) return 0;
    if (u.IsDeadOrDying()) return 0;
    const int32_t mode = u.GetOrderMode();
    if (mode == 2 || mode == 4) return 0;
    if (u.IsCloaked() || gCombatSeams.m_pCombat->IsHealerType(u.m_Type) || IsHorseType(u.m_Type) ||
        u.m_Garrisoned || u.IsWounded() || u.m_StandGround)
        return 0;
    if (!AreAllies(u.m_Player, victimOwner)) return 0;
    // A peasant under attack is helped by other peasants only, a soldier by peasants and soldiers
    // alike. With no victim unit the second half applies and peasants stay out.
    if (pVictim ? pVictim->IsPeasant() && !u.IsPeasant() : u.IsPeasant()) return 0;
    if (u.m_Engaged) return 0;
    const UnitOrder* pCurrent = u.GetCurrentOrder();
    if (!pCurrent) return 0;
    if (u.m_EngagePoint) {
        // Only a unit firing in an automatic attack at a building may turn.
        if (!(pCurrent->m_Type == UnitOrders_Attack && pCurrent->m_Params[5] &&
              pCurrent->m_Params[2] == kObjectKindBuilding))
            return 0;
    }
    if (pCurrent->m_Commanded) return 0;
    if (IsOneOf(pCurrent->m_Type, {3, 5, 6, 7, 8, 17, 18, 19, 20, 26, 31, 34, 35, 41, 42, 44, 48}))
        return 0;
    if ((pCurrent->m_Type == UnitOrders_HarvestRice || pCurrent->m_Type == UnitOrders_Freed) &&
        pCurrent->m_Params[2] == 4)
        return 0;
    // A unit walking toward another and already within 8 units of it (64 squared) is left to
    // finish. From further away it may still be turned.
    if (pCurrent->m_Type == UnitOrders_Move && pCurrent->m_Params[2] == kObjectKindUnit) {
        Unit* pToward = GetUnitByHandle(uint32_t(pCurrent->m_Params[3]), 0);
        if (pToward && GroundDistanceSquared(pToward->m_Position, u.m_Position) <= 64.0f) return 0;
    }
    if (mode == 3 && !u.IsWithinGuardRange()) return 0;
    return 1;
}

// One wave of a call for help around a victim; the first wave keeps its responders.
void CallWave(Unit& victim, Unit& attacker, int firstWave) {
    const float radius = gCombatSeams.m_pCombat->GetHelpRadius(&victim);
    // The query's list is shared: take the helpers out before any of them is given an order.
    Unit* helpers[kUnitPoolSize];
    // Helpers are accepted on the victim's own player, so allies of that player come too. A helper
    // of the first wave is the victim of the second, and its player decides there.
    const uint32_t count = QueryHelpers(victim.m_Position, radius, helpers, [&](Unit& u) {
        return WillHelp(u, &victim, victim.m_Player, attacker);
    });
    for (uint32_t i = 0; i < count; ++i) {
        Unit* pHelper = helpers[i];
        // An earlier helper's attack may have changed what this one may do.
        if (!WillHelp(*pHelper, &victim, victim.m_Player, attacker)) continue;
        // The old automatic attack must go before the new one is pushed, or the new order would
        // lie on top of it and the helper would return to it later.
        pHelper->DropAutomaticAttack();
        // Read only after the drop, which may have popped orders: the command value has to come
        // from the order that is on top now.
        const UnitOrder* pCurrent = pHelper->GetCurrentOrder();
        pHelper->PushAttack(&attacker, 0, pCurrent ? pCurrent->m_CommandValue : 0,
                            pHelper->GetOrderMode(), 1);
        // Only the first wave records who came. The second passes 0 here, and so the call cannot
        // spread to a third ring of units.
        if (firstWave && gResponderCount < kUnitPoolSize) gResponders[gResponderCount++] = pHelper;
        if (victim.m_Player != kAnimalPlayer) {
            gCombatSeams.m_pCombat->TellComputerPlayer(&victim, 6);
            gCombatSeams.m_pCombat->TellComputerPlayerOfHelp(pHelper, &victim, &attacker);
        }
    }
}

} // namespace unittargets_internal

// Gives the time the attacker needs to kill the target with one weapon (0 close, 1 ranged), or -1
// when it cannot. Zero is a valid answer for a target without health, so callers test for below
// zero. With travel, the way to the target is added and closeness is rewarded.
float Unit::EstimateKillTime(Unit* pAttacker, Unit* pTarget, int ranged, int withTravel) {
    using namespace unittargets_internal;
    if (!pAttacker || !pTarget || !pAttacker->HasWeapon(ranged, pAttacker)) return -1.0f;
    const float r = pAttacker->GetRadius(), tr = pTarget->GetRadius();
    const float d2 = GroundDistanceSquared(pAttacker->m_Position, pTarget->m_Position);
    float minimum = 0.0f, maximum = 0.0f;
    pAttacker->GetWeaponRanges(ranged, pAttacker, minimum, maximum);
    // A unit holding its ground fights hand to hand only within a short reach: half the larger of
    // sight and ranged maximum, held between 1 and 5, plus both radii. With sight 12, ranged
    // maximum 8 and radii of 0.5, 6 is cut to 5 and the reach is 6.
    if (pAttacker->m_StandGround && !ranged) {
        float rangedMin = 0.0f, rangedMax = 0.0f;
        pAttacker->GetWeaponRanges(1, pAttacker, rangedMin, rangedMax);
        const float sight = SightOf(*pAttacker);
        const float reach = Clamp((sight > rangedMax ? sight : rangedMax) * 0.5f, 1.0f, 5.0f) + r + tr;
        if (d2 > reach * reach) return -1.0f;
    }
    // The path is checked only when travel counts. Estimates made with both units standing still,
    // as for the threat and in RateTarget, skip it.
    if (!ranged && withTravel && IsWayTooLong(*pAttacker, pTarget->m_Position)) return -1.0f;
    // A garrisoned shooter is spared the line of sight test; any other needs a clear line for its
    // ranged weapon.
    if (ranged && !pAttacker->m_Garrisoned && !pAttacker->HasLineOfSight(pTarget->m_Position))
        return -1.0f;
    const float perSecond = ranged ? gUnitManager.GetState2Rate(pAttacker)
                                   : gUnitManager.GetState0Rate(pAttacker);
    const float rate = pAttacker->GetWeaponDamage(ranged, pAttacker, pAttacker->m_Position.z) *
                       TargetFactor(*pTarget, pAttacker->GetWeaponDamageKind(ranged, pAttacker)) *
                       perSecond;
    // A rate of zero, below zero or not a number is turned away here, before it becomes the
    // divisor.
    if (!(rate > 0.0f)) return -1.0f;
    // Health is kept in 65536ths of a point. A stored 6553600 is 100 points, and at a rate of 20
    // the kill takes 5.
    float time = (float(pTarget->m_Health) / 65536.0f) / rate;
    if (!withTravel) return time;
    float travel = 0.0f;
    if (d2 < minimum * minimum) {
        travel = ranged ? kInsideMinimumTime : 0.0f;
    } else if (d2 > maximum * maximum) {
        // The whole distance is charged, not just the part outside the weapon's range: 10 units at
        // a speed of 4 add 2.5. A unit that cannot run gives -1, since it would not get there.
        const float run = gUnitManager.GetRunSpeed(pAttacker);
        if (!(run > 0.0f)) return -1.0f;
        travel = std::sqrt(d2) / run;
    }
    // A neighbour's close kill time counts at about a third, 10 becoming 3.5, so the unit leans
    // toward the enemy beside it. Estimates without travel have returned already and do not get
    // this.
    if (!ranged && d2 <= kAdjacentSquared) time *= kAdjacentFactor;
    return travel + time;
}

// The target scan weighs a candidate by how much sooner the unit kills it than it kills the
// unit; the rating is that kill time turned into a rate, so that one unit rates at least as
// high against another as the other against it exactly when it would win that race. The time
// leaves out the way there (both stand where they are), and a unit hurts a dead or healthless
// target at once.
float Unit::RateTarget(Unit* pUnit, Unit* pOther, int ranged) {
    if (!pUnit || !pOther) return 0.0f;
    const int weapon = ranged ? 1 : 0;
    float time = EstimateKillTime(pUnit, pOther, weapon, 0);
    // The other weapon is tried only when the unit lacks the one asked for. A unit that has the
    // weapon but cannot hurt the target with it rates 0.
    if (time < 0.0f && !pUnit->HasWeapon(weapon, pUnit)) time = EstimateKillTime(pUnit, pOther, !weapon, 0);
    if (time < 0.0f) return 0.0f;
    // A kill time of zero gives the highest rating instead of a division by zero. Otherwise a time
    // of 4 rates 0.25 and a time of 2 rates 0.5.
    if (!(time > 0.0f)) return std::numeric_limits<float>::max();
    return 1.0f / time;
}

// The tests run from the unit's own state to its current order, and the counter comes last, so a
// unit that may not scan does not use up its countdown. A forced call skips the counter but none
// of the other tests.
void Unit::AcquireTargets(int forced) {
    using namespace unittargets_internal;
    if (IsDeadOrDying() || IsAbilityBusyAt(0)) return;
    if (!IsTargetable() && !m_Garrisoned) return;
    if (IsHorseType(m_Type) || IsCreature() || IsPeasant() || m_Type == kUnitTypeCharger) return;
    if (m_Engaged && m_AttackTargetKind != kObjectKindBuilding) return;
    const UnitOrder* pCurrent = GetCurrentOrder();
    if (!pCurrent || pCurrent->m_Type == UnitOrders_Stop || pCurrent->m_Held) return;
    if (IsCloaked()) return;
    const int healer = gCombatSeams.m_pCombat->IsHealerType(m_Type);

    // Holding ground lasts only while an enemy is about. For a healer the search is left out and
    // the flag always falls, and the scan then goes on under the normal rules.
    if (m_StandGround) {
        if (!IsOneOf(pCurrent->m_Type, {1, 4, 41})) return;
        int enemyInSight = 0;
        if (!healer) {
            // The query covers a square and no distance is tested afterwards, so an enemy in a
            // corner, up to about 1.4 times the sight range away, also keeps the unit holding.
            QueryUnits(m_Position, SightOf(*this));
            for (uint32_t i = 0; i < gFoundCount && !enemyInSight; ++i) {
                Unit* pOther = GetUnitByHandle(gFound[i], 1);
                if (pOther && pOther != this && !pOther->IsDeadOrDying() &&
                    AreEnemies(m_Player, pOther->m_Player) && !pOther->IsHiddenFrom(m_Player) &&
                    pOther->GetCurrentOrderType() != UnitOrders_Animate)
                    enemyInSight = 1;
            }
        }
        if (!enemyInSight) m_StandGround = 0;
    }
    if (pCurrent->m_Commanded || pCurrent->m_Type == UnitOrders_AbsorbCorpse ||
        !IsWithinGuardRange())
        return;
    // A unit busy at an attack point is left alone, except when it attacks a building: units may
    // draw it away from that, if the order tests below allow it.
    if (m_EngagePoint && m_AttackTargetKind != kObjectKindBuilding) return;
    if (m_Garrisoned && !HasWeapon(1, this) && !healer) return;
    if (pCurrent->m_Mode == kOrderModePassive) return;
    if (IsOneOf(pCurrent->m_Type, {0, 5, 6, 7, 8, 10, 26, 31, 32, 34, 35, 37, 38, 39, 47})) return;
    if (pCurrent->m_Type == UnitOrders_Attack) {
        // Only an attack on a building that is gone or has nobody inside gives way.
        const uint32_t building = uint32_t(pCurrent->m_Params[3]);
        if (pCurrent->m_Params[2] != kObjectKindBuilding ||
            (GetObjectByKindAndHandle(kObjectKindBuilding, building) &&
             gMoveSeams.m_pBuildings->HasOccupant(building)))
            return;
    }
    if (!forced) {
        if (m_AcquisitionCounter != 0) {
            --m_AcquisitionCounter;
            return;
        }
    }
    // Set before the search and whatever it finds, so a scan without result waits as long as any
    // other. A forced scan restarts the wait too.
    m_AcquisitionCounter = kScanInterval;
    if (healer) {
        // A healer looks for a wounded ally and returns, so neither enemies nor buildings are
        // scanned for it.
        FindPatient();
        return;
    }
    ScanForTargets();
    // Read again because ScanForTargets may have pushed or popped orders. Buildings are looked for
    // only when no attack on top, or under a move, shows that the unit has a fight already.
    const UnitOrder* pNow = GetCurrentOrder();
    if (pNow && pNow->m_Type == UnitOrders_Move) {
        const UnitOrder* pBelow = GetOrderBelowCurrent();
        if (pBelow &&
            (pBelow->m_Type == UnitOrders_Attack || pBelow->m_Type == UnitOrders_FinishSwing))
            return;
    }
    if (pNow && pNow->m_Type != UnitOrders_Attack && pNow->m_Type != UnitOrders_FinishSwing)
        ScanForBuildings();
}

// The fallback when no unit was worth attacking: it takes the nearest enemy building that can be
// damaged, by distance alone and without kill times.
void Unit::ScanForBuildings() {
    using namespace unittargets_internal;
    if (IsPeasant()) return;
    const UnitOrder* pCurrent = GetCurrentOrder();
    if (!pCurrent || pCurrent->m_Held ||
        IsOneOf(pCurrent->m_Type, {0, 5, 6, 7, 8, 10, 32, 37, 38, 39, 47}))
        return;
    MoveBuildingSeam& buildings = *gMoveSeams.m_pBuildings;
    const float sight = SightOf(*this), r = GetRadius();
    float rangedMin = 0.0f, rangedMax = 0.0f;
    GetWeaponRanges(1, this, rangedMin, rangedMax);
    const int hasRanged = HasWeapon(1, this);
    const float range = sight > rangedMax ? sight : rangedMax;
    const int32_t mode = pCurrent->m_Mode, commandValue = pCurrent->m_CommandValue;
    // Such a unit has to strike from where it stands. It needs a ranged weapon, a line of sight
    // and a building whose footprint lies within that weapon's range.
    const int rangedOnly = mode == 4 || !IsTargetable();
    if (rangedOnly && !hasRanged) return;

    const uint32_t count = buildings.QueryBuildings(m_Position.x - range, m_Position.y - range,
                                                    m_Position.x + range, m_Position.y + range,
                                                    gBuildingsFound, kBuildingsSearched);
    WorldObject* pBest = nullptr;
    float best = 0.0f;
    // The second bound keeps the loop inside the array whatever count the query reports.
    for (uint32_t i = 0; i < count && i < kBuildingsSearched; ++i) {
        const uint32_t handle = gBuildingsFound[i];
        WorldObject* pBuilding = GetObjectByKindAndHandle(kObjectKindBuilding, handle);
        if (!pBuilding || pBuilding->IsDead() || !AreEnemies(m_Player, buildings.GetOwner(handle)) ||
            pBuilding->IsHiddenFrom(m_Player) || !buildings.TakesDamage(handle) ||
            !CanDamage(kObjectKindBuilding, handle))
            continue;
        K_Vector3 at;
        pBuilding->GetPosition(at);
        const float d2 = GroundDistanceSquared(m_Position, at);
        // The building's own size extends the sight but not the weapon. With sight 10, a reach
        // radius of 3 and a ranged maximum of 8 the limit is 13.
        const float within = sight + GetObjectReachRadius(pBuilding);
        const float limit = within > rangedMax ? within : rangedMax;
        if (d2 > limit * limit) continue;
        if (rangedOnly) {
            if (!HasLineOfSight(at)) continue;
            K_Vector3 nearest;
            float d = buildings.DistanceToFootprint(handle, m_Position, nearest);
            // A negative distance means there is no footprint figure to use, and the distance to
            // the building's position takes its place.
            if (d < 0.0f) d = std::sqrt(d2);
            if (d < rangedMin || d > rangedMax + 2.0f * r) continue;
        } else if (!hasRanged && buildings.AreAllSlotsTaken(handle)) {
            continue;
        }
        // The strict comparison keeps the earlier building on equal distance, which holds the
        // choice to the query's order.
        if (!pBest || d2 < best) {
            pBest = pBuilding;
            best = d2;
        }
    }
    if (!pBest) return;
    DropAutomaticAttack();
    PushAttack(pBest, 0, commandValue, mode, 1);
    if (mode == 4) m_RangedWeapon = 1;
}

// Filters the units in range down to enemies this unit can fight under its mode, works out for
// each the better weapon and a score, and leaves the choice and the order to PickBestTarget. No
// order is given while the list is being built.
void Unit::ScanForTargets() {
    using namespace unittargets_internal;
    const UnitOrder* pCurrent = GetCurrentOrder();
    if (!pCurrent) return;
    if (IsOneOf(pCurrent->m_Type, {0, 6, 7, 8, 10, 32, 37, 38, 39, 47})) return;
    const float sight = SightOf(*this), r = GetRadius();
    float rangedMin = 0.0f, rangedMax = 0.0f, meleeMin = 0.0f, meleeMax = 0.0f;
    GetWeaponRanges(1, this, rangedMin, rangedMax);
    GetWeaponRanges(0, this, meleeMin, meleeMax);
    const int hasRanged = HasWeapon(1, this);
    // Units are sought a little short of full sight unless the ranged weapon reaches further:
    // sight 12 gives 9.5, but a ranged maximum of 11 raises it to 11.
    float range = sight - kSightMargin;
    if (range < rangedMax) range = rangedMax;
    if (IsPeasant()) range = kPeasantScanRange;
    const float towerBonus = GetTowerRangeBonus();
    const float towerMinimum = GetTowerMinimumRange();
    range += towerBonus;
    // Applied after the tower bonus, so the bonus is halved and capped as well: a range of 8
    // becomes 4 plus the radius, and nothing goes beyond 5 plus the radius.
    if (m_StandGround && !hasRanged) range = Clamp(range * 0.5f, 1.0f, 5.0f) + r;
    const int32_t mode = pCurrent->m_Mode;
    const int hunter = gCombatSeams.m_pCombat->IsHunterType(m_Type);
    const int unarmed = IsUnarmed(this);

    QueryUnits(m_Position, range);
    gCandidateCount = 0;
    for (uint32_t i = 0; i < gFoundCount; ++i) {
        Unit* c = GetUnitByHandle(gFound[i], 1);
        if (!c || c == this) continue;
        const int wild = IsWildAnimalType(c->m_Type);
        // Wild animals count as prey even when their player is no enemy, as long as it is not an
        // ally. The tame-looking types below are then left to hunters.
        if (!AreEnemies(m_Player, c->m_Player) && !(wild && !AreAllies(m_Player, c->m_Player)))
            continue;
        if (c->IsDeadOrDying() || IsHorseType(c->m_Type)) continue;
        if ((c->m_Type == kUnitTypeHerdAnimal || c->m_Type == kUnitTypeDoomedFollower ||
             c->m_Type == kUnitTypeFollowerAnimal) &&
            !hunter)
            continue;
        if (c->IsHiddenFrom(m_Player)) continue;
        if (c->IsCloaked() && m_Type != kUnitTypeMonkNinja) continue;
        const float d2 = GroundDistanceSquared(m_Position, c->m_Position);
        // A garrisoned unit cannot fight what stands too near its tower, so anything inside the
        // minimum range is passed over.
        if (m_Garrisoned && d2 < towerMinimum * towerMinimum) continue;
        if (unarmed && (c->m_Garrisoned || c->GetStamina() <= 0)) continue;
        if (!CanDamage(kObjectKindUnit, uint32_t(c->GetHandle()))) continue;
        const float cr = c->GetRadius();
        // The query took a square with its own range; this is the exact round limit. With ranged
        // maximum 6 and both radii 0.5 it is 7.5, which a sight of 10 raises to 10 before the
        // tower bonus.
        float limit = rangedMax + 2.0f * r + cr;
        if (limit < sight) limit = sight;
        limit += towerBonus;
        if (d2 > limit * limit) continue;
        // A target with its full number of attackers has no room for another close fighter. It is
        // dropped for units without a ranged weapon and left to ranged attack for the others.
        const int full = IsAtMaximum(*c);
        if (!hasRanged && full) continue;
        int rangedOnly = full || c->m_Garrisoned;
        // In this mode the distance is measured from the guarded place, not from the unit, so a
        // chase cannot draw the guard further away with each scan. Beyond close reach a target may
        // still be shot, and beyond ranged reach it is dropped.
        if (mode == 3) {
            K_Vector3 guarded;
            if (GetGuardedPoint(*this, guarded)) {
                const float g2 = GroundDistanceSquared(guarded, c->m_Position);
                const float close = meleeMax + r + range, far = rangedMax + r + range;
                if (g2 > close * close) {
                    if (hasRanged && g2 <= far * far)
                        rangedOnly = 1;
                    else
                        continue;
                }
            }
        } else if (mode == 4 || !IsTargetable()) {
            // The unit does not walk to its target here, so only present reach counts. With close
            // maximum 1, ranged maximum 6 and a radius of 0.5, up to 2 may be fought close, from
            // there to 7.5 only by shooting, and anything further is dropped.
            const float close = meleeMax + 2.0f * r, far = rangedMax + 3.0f * r;
            if (d2 > close * close) {
                if (hasRanged && d2 >= rangedMin * rangedMin && d2 <= far * far)
                    rangedOnly = 1;
                else
                    continue;
            }
        }
        const float tClose = rangedOnly ? -1.0f : EstimateKillTime(this, c, 0, 1);
        const float tRanged = hasRanged ? EstimateKillTime(this, c, 1, 1) : -1.0f;
        if (tClose < 0.0f && tRanged < 0.0f) continue;
        // Close combat needs to be strictly quicker than shooting; on equal times the unit shoots.
        const int useClose = tClose >= 0.0f && (tRanged < 0.0f || (!rangedOnly && tClose < tRanged));
        const float chosen = useClose ? tClose : tRanged;
        // The threat leaves out travel, while the unit's own time includes it, so a distant enemy
        // loses score for the way there. The quicker of the enemy's two weapons counts, and -1
        // remains when it can hurt the unit with neither.
        const float threatClose = EstimateKillTime(c, this, 0, 0);
        const float threatRanged = EstimateKillTime(c, this, 1, 0);
        float threat = threatRanged;
        if (threatClose >= 0.0f && (threatRanged < 0.0f || threatClose < threatRanged))
            threat = threatClose;
        else if (threatRanged >= 0.0f)
            threat = threatRanged;
        // An enemy that needs 12 to kill this unit and falls in 5 scores 7, ahead of one with 20
        // and 15 that scores 5. Each found unit adds at most one entry, so the list cannot outgrow
        // the pool.
        gCandidates[gCandidateCount++] = Candidate{c, threat - chosen, (useClose && !full) ? 0 : 1};
    }
    PickBestTarget();
}

// Tries the candidates from the best score down until one can be attacked. A candidate is struck
// off only when no free place near it is found; if the list runs out, the unit's orders stay as
// they were.
void Unit::PickBestTarget() {
    using namespace unittargets_internal;
    while (gCandidateCount > 0) {
        uint32_t best = 0;
        for (uint32_t i = 1; i < gCandidateCount; ++i)
            if (gCandidates[i].m_Score > gCandidates[best].m_Score) best = i;
        const Candidate candidate = gCandidates[best];
        Unit* c = candidate.m_pUnit;
        if (IsAimedAt(*this, *c)) return;
        const UnitOrder* pCurrent = GetCurrentOrder();
        const int32_t mode = GetOrderMode();
        const int32_t commandValue = pCurrent ? pCurrent->m_CommandValue : 0;
        // In mode 4 the best candidate gets one try and the scan ends, whether or not an attack
        // came of it. No place to stand is searched for, since the unit is not to move.
        if (mode == 4) {
            if (candidate.m_Ranged || !IsMeleeAttacker()) {
                PushAttack(c, 0, 0, mode, 1);
                StartRangedAttack(c);
            } else if (!c->m_Hold && HasClearLineOfSight(c->m_IndexedPosition)) {
                PushAttack(c, 0, 0, mode, 1);
                Engage(c);
            }
            return;
        }
        // A ranged attack needs no free place beside the target, so it is ordered at once. The
        // flag is set after the push so that the new attack uses the ranged weapon.
        if (candidate.m_Ranged) {
            DropAutomaticAttack();
            PushAttack(c, 0, commandValue, mode, 1);
            m_RangedWeapon = 1;
            return;
        }
        const float r = GetRadius(), cr = c->GetRadius();
        K_Vector3 spot;
        int found = 0;
        // A unit that is no melee attacker looks for a place within its ranged distances of the
        // target, a melee attacker for one in a ring at arm's length. The spot found is not passed
        // on: it only shows that there is room.
        if (!IsMeleeAttacker()) {
            float minimum = 0.0f, maximum = 0.0f;
            GetWeaponRanges(1, this, minimum, maximum);
            found = FindBestPositionInAnnulus(m_Position, c->m_Position, r, spot, minimum,
                                              maximum + r + cr, this, c, 0);
        } else {
            float minimum = 0.0f, maximum = 0.0f;
            GetWeaponRanges(0, this, minimum, maximum);
            found = FindFreePositionRing(c->m_Position, r, spot, minimum + cr,
                                         maximum + 2.0f * r + cr, this, 0, c, 0);
        }
        if (found) {
            // The old automatic attack is given up only now that a place is certain, so a failed
            // search does not cost the unit the fight it had.
            DropAutomaticAttack();
            PushAttack(c, 0, commandValue, mode, 1);
            return;
        }
        // The rest keep their sweep order: the first still wins ties.
        for (uint32_t i = best; i + 1 < gCandidateCount; ++i) gCandidates[i] = gCandidates[i + 1];
        --gCandidateCount;
    }
}

// Clears the way for a new automatic attack by removing the one the unit took by itself. A unit
// already engaged keeps everything, and an order marked as commanded is not popped.
void Unit::DropAutomaticAttack() {
    if (m_Engaged || m_EngagePoint) return;
    const UnitOrder* pCurrent = GetCurrentOrder();
    // The approach lies on top of its attack, so it must be popped first for the attack to become
    // the current order.
    if (pCurrent && pCurrent->m_Type == UnitOrders_Move && !pCurrent->m_Commanded) {
        const UnitOrder* pBelow = GetOrderBelowCurrent();
        if (pBelow && pBelow->m_Type == UnitOrders_Attack) PopOrder();
    }
    // The pop above may have changed the top of the stack, so the earlier pointer must not be used
    // any further.
    pCurrent = GetCurrentOrder();
    if (pCurrent && pCurrent->m_Type == UnitOrders_Attack && !pCurrent->m_Commanded &&
        pCurrent->m_Params[5])
        PopOrder();
    Disengage();
    ClearEngagePoint();
}

void Unit::OnAttacked(Unit* pAttacker) {
    using namespace unittargets_internal;
    if (!pAttacker || IsDeadOrDying() || IsAbilityBusyAt(0)) return;
    const UnitOrder* pCurrent = GetCurrentOrder();
    if (!pCurrent || GetOrderMode() == 4) return;
    if (pCurrent->m_Type == UnitOrders_FinishSwing || pCurrent->m_Type == UnitOrders_RiziruGear ||
        pCurrent->m_Commanded || m_StandGround)
        return;
    // A unit that already has an attack on something other than a building keeps its target and
    // only calls its neighbours.
    if (HasOrderType(UnitOrders_Attack, 1) && m_AttackTargetKind != kObjectKindBuilding) {
        CallForHelp(pAttacker);
        return;
    }
    if ((m_Engaged || m_EngagePoint) && pCurrent->m_Type == UnitOrders_Attack &&
        pCurrent->m_Params[2] != kObjectKindBuilding)
        return;
    if (pCurrent->m_Mode != kOrderModeNormal || m_Hold) return;
    // No second attack is pushed when the attacker is the target already, nor is a present unit
    // target given up for an attacker too far away by path.
    if (m_AttackTargetKind == kObjectKindUnit &&
        (m_AttackTarget == uint32_t(pAttacker->GetHandle()) ||
         IsWayTooLong(*this, pAttacker->m_IndexedPosition)))
        return;
    if (m_AttackTargetKind == kObjectKindBuilding && pAttacker->m_Garrisoned) return;
    if (!IsWithinGuardRange()) return;
    // The unit's own answer comes before the call, so it has its attack order by the time its
    // neighbours are turned.
    PushAttack(pAttacker, 0, 1, kOrderModeNormal, 1);
    CallForHelp(pAttacker);
}

void Unit::CallForHelp(Unit* pAttacker) {
    using namespace unittargets_internal;
    if (!pAttacker || pAttacker == this) return;
    gResponderCount = 0;
    gCombatSeams.m_pPresentation->AlertLocalPlayer(this, m_Position);
    CallWave(*this, *pAttacker, 1);
    // The responders are copied out before the second wave, so that the loop does not depend on
    // the shared list while more orders are being given.
    const uint32_t responders = gResponderCount;
    Unit* first[kUnitPoolSize];
    for (uint32_t i = 0; i < responders; ++i) first[i] = gResponders[i];
    // Each responder now acts as a victim at its own place, which carries the call one help radius
    // further. Units that may not turn any more are refused by WillHelp.
    for (uint32_t i = 0; i < responders; ++i) CallWave(*first[i], *pAttacker, 0);
    gResponderCount = 0;
}

// The units around an attacked building are offered its attacker: the owner's allied soldiers
// that are free to turn take it on, as they would for a unit of theirs (one wave, no second).
void Unit::DefendBuilding(int32_t owner, const K_Vector3& centre, float radius, Unit* pAttacker) {
    using namespace unittargets_internal;
    // A radius of zero, below zero or not a number finds nobody, and without an attacker there is
    // nothing to offer.
    if (!pAttacker || !(radius > 0.0f)) return;
    Unit* helpers[kUnitPoolSize];
    const uint32_t count = QueryHelpers(
        centre, radius, helpers, [&](Unit& u) { return WillHelp(u, nullptr, owner, *pAttacker); });
    for (uint32_t i = 0; i < count; ++i) {
        Unit* pHelper = helpers[i];
        // Asked again because the orders given to earlier helpers may have changed this one since
        // the list was made.
        if (!WillHelp(*pHelper, nullptr, owner, *pAttacker)) continue;
        pHelper->DropAutomaticAttack();
        const UnitOrder* pCurrent = pHelper->GetCurrentOrder();
        pHelper->PushAttack(pAttacker, 0, pCurrent ? pCurrent->m_CommandValue : 0, pHelper->GetOrderMode(), 1);
    }
}

void Unit::AfterFight() {
    // Forced, so the next enemy is sought at once instead of after the countdown.
    AcquireTargets(1);
}

// The healer's counterpart to the target scan: it picks the ally with the smallest share of health
// left, orders the spell on it and reserves it. Nothing stops the healer from being its own
// patient.
void Unit::FindPatient() {
    using namespace unittargets_internal;
    CombatSeam& combat = *gCombatSeams.m_pCombat;
    const int32_t spell = combat.GetCasterSpell(this);
    const Data_Spells* pSpell = spell >= 0 ? gDatLoader.FindSpellsRecord(spell) : nullptr;
    if (!pSpell) return;
    // A gatherer pays with what it has spawned and needs at least one; the others need the
    // stamina.
    if (m_Type == kUnitTypeGatherer) {
        if (gUnitSeams.m_pSpecialManagers->GetSpawnCount(this) < 1) return;
    } else {
        // Stamina is held in 65536ths like health: a cost of 20 with a modifier of 0.5 needs a
        // stored 655360.
        const float cost =
            float(pSpell->m_StaminaCost) * GetTechniqueModifier(kSpellCostTechnique, 1);
        if (float(m_Stamina) < cost * 65536.0f) return;
    }
    const UnitOrder* pCurrent = GetCurrentOrder();
    if (!pCurrent || pCurrent->m_Type == UnitOrders_CastSpell ||
        pCurrent->m_Type == UnitOrders_Attack ||
        (pCurrent->m_Type == UnitOrders_Move && pCurrent->m_Commanded))
        return;
    const float sight = SightOf(*this), r = GetRadius();
    // A range that is not finite counts as 0, so that it cannot spoil the search square or the
    // reach.
    const float spellRange = std::isfinite(pSpell->m_Range) ? pSpell->m_Range : 0.0f;
    const float range = (sight > spellRange ? sight : spellRange) + GetTowerRangeBonus() + r;
    const int32_t mode = pCurrent->m_Mode;
    K_Vector3 guarded;
    const int hasGuarded = mode == 3 && GetGuardedPoint(*this, guarded);
    const int nearSelf = mode == 4 || !IsTargetable();
    const uint32_t self = uint32_t(GetHandle());

    QueryUnits(m_Position, range);
    Unit* pBest = nullptr;
    float bestFraction = 0.0f;
    for (uint32_t i = 0; i < gFoundCount; ++i) {
        Unit* c = GetUnitByHandle(gFound[i], 1);
        if (!c || c->IsDeadOrDying() || !AreAllies(m_Player, c->m_Player) ||
            combat.IsUnhealableType(c->m_Type))
            continue;
        // A patient reserved by another healer is passed over, which spreads healers over the
        // wounded. One's own reservation does not stand in the way.
        if (c->m_ReservedHealer != kNoHandle && c->m_ReservedHealer != self) continue;
        const int32_t maximum = c->GetMaxHealth(c);
        if (maximum <= 0) continue;
        // The maximum is in whole points and the health in 65536ths, so the maximum is scaled up:
        // a stored 3276800 of 100 points is 0.5.
        const float fraction = float(c->m_Health) / (float(maximum) * 65536.0f);
        if (!(fraction < kNeedsHealing)) continue;
        const float reach = r + c->GetRadius() + spellRange;
        // When guarding, the patient must lie within spell reach of the guarded place, which keeps
        // the healer from being led away from it.
        if (hasGuarded && GroundDistanceSquared(guarded, c->m_Position) > reach * reach) continue;
        if (nearSelf && GroundDistanceSquared(m_Position, c->m_Position) > reach * reach) continue;
        if (!pBest || fraction < bestFraction) {
            pBest = c;
            bestFraction = fraction;
        }
    }
    if (!pBest) return;
    // A spell the unit took by itself gives way, and a move it made toward one.
    const UnitOrder* pTop = GetCurrentOrder();
    const UnitOrder* pBelow = GetOrderBelowCurrent();
    if (pTop && pTop->m_Type == UnitOrders_Move && !pTop->m_Commanded && pBelow &&
        pBelow->m_Type == UnitOrders_CastSpell && !pBelow->m_Commanded)
        PopOrder();
    // Read again after the possible pop, since the spell under the move may be the current order
    // now.
    pTop = GetCurrentOrder();
    if (pTop && pTop->m_Type == UnitOrders_CastSpell && !pTop->m_Commanded) PopOrder();
    UnitOrder cast{};
    cast.m_Type = UnitOrders_CastSpell;
    cast.m_Mode = GetOrderMode();
    // Marked as commanded although the unit chose it: AcquireTargets and DropAutomaticAttack leave
    // such orders alone, so the cast is not replaced by the next scan.
    cast.m_Commanded = 1;
    cast.m_CommandValue = m_Type == kUnitTypeGatherer ? 1 : 0;
    cast.m_Params[0] = spell;
    cast.m_Params[1] = int32_t(pBest->GetHandle());
    cast.m_Params[2] = 0;
    cast.m_Params[5] = 0;
    PushOrder(&cast, 0);
    // Set after the order is pushed; from here other healers skip this unit until the field
    // changes.
    pBest->m_ReservedHealer = self;
}
