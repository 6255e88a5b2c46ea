// A computer player's watchtowers fire their tower power when enemies gather under them; the area
// counts it uses; and the threatened-path test of the economy planner.
#include "ai/AI.h"
#include "ai/EconomyManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GridLineWalk.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/SectorMap.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <cstdint>

namespace ai_tower_step {

// What an area count looks for and its running total, handed through the sweep query as the user
// pointer. It lives on the caller's stack for the length of the query.
struct AreaUnitCount {
    int32_t m_Player;
    int32_t m_WithoutAbility; // -1: every unit counts
    int32_t m_Count;
    const AI::UnitCountFilter* m_pFilter; // null: only the ability above filters
};

// The area is a square with the radius as half its side, and no distance test follows. With radius
// 10, a unit 9 off on both axes is counted although it is about 12.7 away.
SweepRect TowerSquare(float x, float y, float half) {
    return SweepRect{x - half, y - half, x + half, y + half};
}

int RidesMountOfType129(const Unit& u) {
    const Unit* pMount = u.GetMount();
    return u.m_Type == kUnitTypeGearKeeper && u.m_Riding && pMount &&
           pMount->m_Type == kUnitTypeHuntingAnimal;
}

// The value is in 65536ths and the maximum in whole points: 3276800 of 100 gives 0.5. A maximum of
// 0 or less gives 0, which avoids the division.
float ShareOf(int32_t value, int32_t most) {
    return most > 0 ? float(value) / 65536.0f / float(most) : 0.0f;
}

// Each test is off at its neutral setting: 0 for the skip flags and the two shares, -1 for the
// gear. The unit has to pass all that are on.
int PassesFilter(const Unit& u, const AI::UnitCountFilter& f) {
    if (RidesMountOfType129(u) || u.IsCloaked()) return 0;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(u.m_Type);
    // A type without a record counts as melee here.
    const int ranged = pRow && pRow->m_FightsAtRange != 0;
    if ((f.m_SkipRanged && ranged) || (f.m_SkipMelee && !ranged)) return 0;
    if (f.m_WithoutGearAbility != -1) {
        // The setting names a gear, while units are tested for the ability that gear gives. If the
        // gear has no record, nobody is left out.
        const Data_RiziruGear* pGear = gDatLoader.FindRiziruGearRecord(f.m_WithoutGearAbility);
        if (pGear && u.CountAbilities(pGear->m_Ability) != 0) return 0;
    }
    if (f.m_MaxHealth > 0.0f && ShareOf(u.m_Health, u.GetMaxHealth(&u)) > f.m_MaxHealth) return 0;
    if (f.m_MinStamina > 0.0f) {
        // For a rider the mount's stamina is what counts.
        const Unit& s = u.m_Riding && u.GetMount() ? *u.GetMount() : u;
        if (ShareOf(s.m_Stamina, s.GetMaxStamina(&s)) < f.m_MinStamina) return 0;
    }
    return 1;
}

// Called for each unit index the query finds. Each path returns 1, also for units that are not
// counted, so that the rest of the area is still looked at.
int CountLiveNear(uint32_t key, void* pUser) {
    AreaUnitCount& q = *static_cast<AreaUnitCount*>(pUser);
    const Unit* p = gUnitManager.GetUnitByIndex(key);
    if (!p || p->IsFree() || p->m_Type == -1 || p->IsDeadOrDying() || p->m_Player != q.m_Player) return 1;
    if (q.m_WithoutAbility != -1 && p->CountAbilities(q.m_WithoutAbility) != 0) return 1;
    if (q.m_pFilter && !PassesFilter(*p, *q.m_pFilter)) return 1;
    ++q.m_Count;
    return 1;
}

// Clan 2 has no entry because TowerStep makes its towers strike directly. The result -1 means no
// power by ability.
int32_t WatchtowerAbilityOfClan(int32_t clan) {
    switch (clan) {
    case 0: return 33;
    case 3: return 119;
    case 5: return 146;
    default: return -1;
    }
}

} // namespace ai_tower_step

int32_t AI::CountUnitsNear(float x, float y, float radius, int32_t player) const {
    return CountUnitsNear(x, y, radius, player, UnitCountFilter{});
}

int32_t AI::CountUnitsNear(float x, float y, float radius, int32_t player, const UnitCountFilter& f) const {
    using namespace ai_tower_step;
    AreaUnitCount q{player, -1, 0, &f};
    gSweepIndexes[kSweepUnits].QueryRect(CountLiveNear, &q, TowerSquare(x, y, radius));
    return q.m_Count;
}

// Counts units that do not have the ability yet, so TowerStep does not spend the power on those
// already under it.
int32_t AI::CountNotUnderAbility(float x, float y, float radius, int32_t player, int32_t ability) const {
    using namespace ai_tower_step;
    AreaUnitCount q{player, ability, 0, nullptr};
    gSweepIndexes[kSweepUnits].QueryRect(CountLiveNear, &q, TowerSquare(x, y, radius));
    return q.m_Count;
}

// Only units of the chosen enemy player set a tower off; other hostile players are not counted.
// Without such an enemy nothing happens.
void AI::TowerStep() {
    using namespace ai_tower_step;
    if (!m_FightingEnabled || m_EnemyPlayer < 0) return;
    const Player* pSelf = gPlayerManager.GetPlayer(m_PlayerId);
    if (!pSelf) return;
    const int32_t clan = pSelf->GetClan();
    const int32_t tower = AITowerType(clan);
    if (tower == -1) return;
    const int32_t ability = WatchtowerAbilityOfClan(clan);
    const Data_Abilities* pAbility = ability == -1 ? nullptr : gDatLoader.FindAbilitiesRecord(ability);
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(m_PlayerId, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(m_PlayerId, cursor)) {
        // These tests come before the area count, so the sweep runs only for towers that are
        // manned and ready.
        if (b->m_Type != tower || !b->IsWatchtower(1) || b->IsDestroyed() || !b->CanUsePower() ||
            !GetUnitByHandle(b->m_Occupant, 0))
            continue;
        const int32_t most = b->GetMaxHitPoints();
        // Hit points are stored in 65536ths and the maximum is whole, so full health gives 1.0. A
        // maximum of 0 counts as badly damaged.
        const float hp = most > 0 ? float(b->m_HitPoints) / float(most) / 65536.0f : 0.0f;
        const float x = b->m_Position.x, y = b->m_Position.y;
        if (clan == 2) {
            // The strike starts in the turn, as the building-ability command's reader starts it.
            const int32_t e = CountUnitsNear(x, y, 10.0f, m_EnemyPlayer);
            // Two enemies are always enough, while a single one is enough only below half health:
            // at 60 percent it is ignored, at 40 percent it draws the strike.
            if ((hp < 0.5f && e >= 1) || e > 1) b->StartStrike();
            continue;
        }
        if (!pAbility) continue;
        const int32_t f = CountNotUnderAbility(x, y, float(pAbility->m_Radius), m_EnemyPlayer, ability);
        if ((hp < 0.5f && f >= 1) || f > 1) b->UsePower();
    }
}

namespace ai_tower_step {

// Carries the maps and the limit into the cell visits and the answer back out.
struct PathThreatWalk {
    AI* m_pAI;
    SectorMap* m_pThreatMap;
    SectorMap* m_pReachMap;
    int32_t m_Limit;
    int m_Threatened;
};

// Returns 1 to go on and 0 to stop at the first threatened cell. A cell is a threat when its
// sector's smoothed threat is above the limit or an enemy building stands in the sector; a threat
// equal to the limit passes.
int VisitThreatCell(uint32_t column, uint32_t row, int32_t, void* pUser) {
    PathThreatWalk& w = *static_cast<PathThreatWalk*>(pUser);
    const uint32_t s = w.m_pThreatMap->GetCellSector(column, row);
    const AISectorInfo* pInfo = s == kNoSector ? nullptr : w.m_pAI->GetSector(s);
    if (!pInfo || (pInfo->m_SmoothedThreat <= w.m_Limit && pInfo->m_EnemyBuildingCount == 0)) return 1;
    // This second map is optional. Without it, or where it has no sector, the threat stands.
    if (w.m_pReachMap) {
        const uint32_t r = w.m_pReachMap->GetCellSector(column, row);
        const PathSector* pReach = r == kNoSector ? nullptr : w.m_pReachMap->GetSector(r);
        if (pReach && !pReach->IsOpen()) return 1; // closed by a roadblock
    }
    w.m_Threatened = 1;
    return 0;
}

} // namespace ai_tower_step

// Tests the route the path finder would take, not the straight line. The answer 0 also covers a
// missing finder or map, an unreachable goal and a path that could not be made, so it does not
// prove that a way exists.
int AI::IsPathThreatened(const K_Vector3& from, const K_Vector3& to, int32_t category, int32_t limit) {
    using namespace ai_tower_step;
    PathFinder* pFinder = GetUnitPathFinders().Get(uint32_t(category));
    SectorMap* pThreatMap = GetSectorMap(0);
    if (!pFinder || !pThreatMap || !pFinder->CanReach(from, to)) return 0;
    Path* pPath = Path::Create(from, to, pFinder, 0);
    if (!pPath) return 0;
    PathThreatWalk walk{this, pThreatMap, GetSectorMap(3), limit, 0};
    K_Vector3 at = from;
    for (PathWaypoint* p = pPath->FirstWaypoint(); p && !walk.m_Threatened; p = p->GetNext()) {
        // Walks the leg from the last point to this waypoint; the first leg begins at the start
        // itself.
        GridLineWalk(at.x, at.y, p->m_Position.x, p->m_Position.y, 2.0f, 2.0f, VisitThreatCell, &walk);
        at = p->m_Position;
    }
    // The loop ends through its condition instead of returning, so the path is released whether or
    // not a threat was found.
    Path::Release(pPath);
    return walk.m_Threatened;
}
