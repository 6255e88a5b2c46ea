// The raid (mission 5): a hidden approach to a point near the enemy's peasant huts and away from
// its watchtowers, a storm, then peasants, huts and production buildings first; afterwards the
// party carries on as a plain attack.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/SectorMap.h"

#include <cstdint>

namespace raid_mission {

using namespace warparty_internal;

// Any other clan value gives -1, including the -1 that UpdateRaid passes when the enemy player is
// not found.
int32_t HutTypeOf(int32_t clan) {
    switch (clan) {
    case 0: return 6;
    case 2: return 46;
    case 3: return 32;
    case 5: return 59;
    default: return -1;
    }
}

// A building whose row trains a unit.
int IsProducer(const Building* b) {
    const Data_Buildings* pRow = b->GetTypeRecord();
    if (!pRow) return 0;
    for (const Data_Buildings::TrainingPair& t : pRow->m_Training)
        if (t.m_UnitOut > 0) return 1;
    return 0;
}

enum BuildingKind { kHut, kProducer, kTower, kAnyBuilding };

int IsOfKind(const Building* b, int kind, int32_t clan) {
    switch (kind) {
    case kHut: return b->GetType() == HutTypeOf(clan);
    case kProducer: return IsProducer(b);
    case kTower: return b->IsWatchtower();
    default: return 1;
    }
}

// The player's nearest standing building of the kind reachable from the point (first on ties).
Building* NearestBuilding(AI& ai, int32_t player, int kind, int32_t clan, const K_Vector3& at, float& d) {
    // Without this sector map the reach test below is skipped and distance alone decides.
    SectorMap* pMap = ai.GetSectorMap(3);
    Building* pBest = nullptr;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
        if (b->IsDestroyed() || !IsOfKind(b, kind, clan)) continue;
        const float dist = PartyDistanceSquared(b->m_Position, at);
        // The distance test comes before the reach test, so CanReach is asked only about buildings
        // that would win. An unreachable one leaves the best distance untouched and cannot shadow
        // a farther, reachable one.
        if (pBest && dist >= d) continue;
        if (pMap && !pMap->CanReach(at, b->m_Position)) continue;
        pBest = b;
        d = dist;
    }
    return pBest;
}

K_Vector3 PositionOf(WorldObject* p) {
    K_Vector3 at;
    p->GetPosition(at);
    return at;
}

} // namespace raid_mission

// Phase 6 finds a target and gathers, 7 waits, 8 plans and starts a leg of the approach, 9 checks
// where the leg ended, 10 holds for the split-off party and 11 fights.
void AIWarParty::UpdateRaid() {
    using namespace raid_mission;
    if (m_Phase < 6 || m_Phase > 11) m_Phase = 6;
    if (CheckContact(11, 6, 8, 10)) return;
    Unit* pLeader = GetLeader();
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    // The second pass serves only the step from 9 back to 8, so the next leg starts in the same
    // update. Every other path through the switch returns.
    for (int again = 0; again < 2; ++again) {
        switch (m_Phase) {
        case 6: {
            // Clearing the flag makes phase 8 choose a new approach point instead of reusing the
            // one from an earlier round.
            m_PathPlanned = 0; // the approach point is not chosen
            if (!pLeader) return;
            if (m_TargetSector == 0xFFFF) {
                const K_Vector3 at = pLeader->m_Position;
                // The search widens step by step: the chosen enemy's buildings, any hostile
                // building, the enemy's units, any hostile unit. The party disbands only when all
                // four find nothing.
                WorldObject* pFound = m_pAI->FindNearestBuildingOf(enemy, at);
                if (!pFound) pFound = m_pAI->FindNearestHostileBuilding(at);
                if (!pFound) pFound = m_pAI->FindNearestUnitOf(enemy, at);
                if (!pFound) pFound = m_pAI->FindNearestHostileUnit(at);
                if (!pFound) {
                    Disband();
                    return;
                }
                const K_Vector3 p = PositionOf(pFound);
                SectorMap* pMap0 = m_pAI->GetSectorMap(0);
                const uint32_t s = pMap0 ? pMap0->FindSector(p.x, p.y) : kNoSector;
                // The phase stays at 6, so the search is repeated on the next update.
                if (s == kNoSector) return;
                m_TargetSector = s;
            }
            GatherAtTarget(7);
            return;
        }
        case 7:
            WaitUntilReady(8);
            return;
        case 8: {
            if (!AreMembersIdle() || !pLeader) return;
            // The approach point is chosen once per raid, while the path to it is planned afresh
            // from the leader's position for every leg.
            if (!m_PathPlanned) {
                const int a = RingApproachPoints(pLeader->m_Position, TargetCentre(), 5);
                const K_Vector3 p = a >= 0 ? m_Points[a] : K_Vector3();
                // A negative index or a point at the origin both mean there is nowhere to approach
                // from.
                if (a < 0 || (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)) {
                    Disband();
                    return;
                }
                m_Waypoint = p;
                m_PathPlanned = 1;
            }
            m_Path.RemoveAll();
            PlanHiddenPath(m_Path, pLeader->m_Position, m_Waypoint);
            if (m_Path.GetCount() == 0) {
                Disband();
                return;
            }
            MoveAlongLeg();
            m_Phase = 9;
            return;
        }
        case 9:
            if (!AreMembersIdle()) return;
            // A leg may end short of the approach point. Phases 8 and 9 then alternate until the
            // leg's end and the approach point are the same.
            if (!SamePoint(m_Waypoint, m_LegEnd)) {
                m_Phase = 8;
                continue;
            }
            if (m_SubMission != -1) {
                // The part split off starts in the first phase of its own mission, 21 being that
                // of the strike. A sub-mission of -1 means nothing is split off.
                if (m_SubMission == 7) m_SubPhase = 15;
                if (m_SubMission == 9) m_SubPhase = 21;
                if (m_SubMission == 10) m_SubPhase = 12;
                if (SplitOffSubMission() == -1) {
                    // When the split fails the raid is given up for a plain attack that keeps the
                    // target sector.
                    SetMission(kMissionAttack, 0, -1, -1, m_StageSector, m_AuxTarget,
                               m_TargetSector);
                    return;
                }
            }
            m_Phase = 10;
            return;
        case 10: {
            if (!AreMembersIdle()) return;
            AIWarParty* pChild = m_ChildParty != -1 ? m_pAI->GetWarParty(m_ChildParty) : nullptr;
            // The storm waits until the split-off party has met the enemy. With no such party, or
            // one that no longer exists, it begins as soon as the members are idle.
            if (pChild && !pChild->IsInContact()) return;
            StormTarget();
            m_Phase = 11;
            return;
        }
        default: {
            const Player* pEnemy = gPlayerManager.GetPlayer(enemy);
            const int32_t clan = pEnemy ? pEnemy->GetClan() : -1;
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                // A member that already has an attack order keeps its target, so choices are made
                // only for those without one.
                if (!IsLive(u) || IsCasterType(u->m_Type) || u->HasOrderType(UnitOrders_Attack, 1)) continue;
                const K_Vector3 at = u->m_Position;
                // Economy first: each candidate's constant minus its squared distance, the
                // first of equal scores in this order.
                WorldObject* pBest = nullptr;
                float bestScore = 0.0f;
                // The constants are squares of 120, 100, 80, 60, 40 and 20, so each kind's score
                // falls to zero at that distance. A hut 100 away scores 14400 - 10000 = 4400 and
                // loses to a peasant 70 away with 10000 - 4900 = 5100. The first candidate is
                // taken even with a negative score, so distant targets are still attacked.
                auto consider = [&](WorldObject* p, float constant, float d) {
                    if (!p) return;
                    const float score = constant - d;
                    if (!pBest || score > bestScore) {
                        pBest = p;
                        bestScore = score;
                    }
                };
                // One distance variable serves all the searches. NearestBuilding leaves it alone
                // when it finds nothing, which does no harm because consider drops a null
                // candidate before using the old value.
                float d = 0.0f;
                WorldObject* p = NearestBuilding(*m_pAI, enemy, kHut, clan, at, d);
                consider(p, 14400.0f, d);
                p = m_pAI->FindNearestPeasantOf(enemy, at, &d);
                consider(p, 10000.0f, d);
                p = NearestBuilding(*m_pAI, enemy, kProducer, clan, at, d);
                consider(p, 6400.0f, d);
                p = NearestBuilding(*m_pAI, enemy, kTower, clan, at, d);
                consider(p, 3600.0f, d);
                p = NearestBuilding(*m_pAI, enemy, kAnyBuilding, clan, at, d);
                consider(p, 1600.0f, d);
                Unit* pUnit = m_pAI->FindNearestUnitOf(enemy, at);
                consider(pUnit, 400.0f, pUnit ? PartyDistanceSquared(pUnit->m_Position, at) : 0.0f);
                if (!pBest) continue;
                u->OrderAttack(pBest, 0, 1, 1, 0);
                u->PushMoveToObject(pBest, 0, 1, 1, u->GetRadius());
            }
            HealWounded();
            if (!AreMembersIdle()) return;
            // The split-off members are taken back before the mission changes, and the link is
            // then cleared so they are not taken twice. The attack that follows gets no target
            // sector.
            if (m_ChildParty != -1) TakeMembersOf(m_ChildParty);
            m_ChildParty = -1;
            SetMission(kMissionAttack, 0, -1, -1, m_StageSector, m_AuxTarget, 0xFFFF);
            return;
        }
        }
    }
}
