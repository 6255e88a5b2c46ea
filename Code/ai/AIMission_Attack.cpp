// The attack (mission 2: gather, march leg by leg, let a flank engage, storm and fight) and the
// assault (mission 3: gather and march straight at the target), with the movement steps they
// share with the other missions: the contact check, gathering, waiting and path legs.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "buildings/Building.h"
#include "database/DatLoader.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/LevelMap.h"
#include "world/GameGlobals.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"

#include <cstring>

namespace {

using namespace warparty_internal;





// p must not be null; FightNearest calls this only after checking both targets.
K_Vector3 AttackPositionOf(WorldObject* p) {
    K_Vector3 at;
    p->GetPosition(at);
    return at;
}

// A guard order on the leader, which also becomes the caster's guard anchor.
void GuardLeader(Unit* pUnit, Unit* pLeader) {
    UnitOrder order;
    std::memset(&order, 0, sizeof(order));
    order.m_Type = UnitOrders_Guard;
    order.m_Mode = kOrderModeGuard;
    order.SetParamFloat(0, pLeader->m_Position.x);
    order.SetParamFloat(1, pLeader->m_Position.y);
    order.m_Params[2] = 0;
    order.m_Params[3] = int32_t(pLeader->GetHandle());
    pUnit->SetOrder(&order);
    // Kind 0 with a handle guards the leader as an object, and the guard point is marked invalid
    // so that it does not count. The ambush does the reverse with kind -1 and a valid point.
    pUnit->m_GuardTarget = pLeader->GetHandle();
    pUnit->m_GuardKind = 0;
    pUnit->m_GuardPointValid = 0;
}

} // namespace

K_Vector3 AIWarParty::TargetCentre() const {
    const AISectorInfo* pSector = m_pAI ? m_pAI->GetSector(m_TargetSector) : nullptr;
    return pSector ? pSector->m_Centre : K_Vector3();
}

// Without a leader, or with a leader that has no finder of its own, the walkers' finder stands in.
// It can be null too, so callers test the result.
PathFinder* AIWarParty::LeaderFinder() const {
    Unit* pLeader = GetLeader();
    if (pLeader && pLeader->m_pPathFinder) return pLeader->m_pPathFinder;
    return GetPathingWorld().m_pWalkerFinder;
}

int AIWarParty::CanLeaderReach(const K_Vector3& from, const K_Vector3& to) const {
    PathFinder* pFinder = LeaderFinder();
    return pFinder && pFinder->CanReach(from, to);
}

// The list is emptied first, so after a failure it is empty and not left with an old path. On
// success it starts with from and holds at least two points: a path without waypoints gives just
// from and to.
int AIWarParty::PlanPath(AIPointList& list, const K_Vector3& from, const K_Vector3& to) {
    list.RemoveAll();
    PathFinder* pFinder = LeaderFinder();
    if (!pFinder || !pFinder->CanReach(from, to)) return 0;
    Path* pPath = Path::Create(from, to, pFinder, 0);
    if (!pPath) return 0;
    list.AddTail(from);
    for (PathWaypoint* w = pPath->FirstWaypoint(); w; w = w->GetNext()) list.AddTail(w->m_Position);
    // The waypoints are copied: the path goes back to the pool that units share at once.
    Path::Release(pPath);
    if (list.GetCount() < 2) list.AddTail(to);
    return 1;
}

// Returns 1 when contact has just changed the course of the mission, and the caller then ends its
// update. In the hold phase contact only sets m_InContact and the answer is 0, so that the fight
// goes on. For the attack (5, 0, 2, 4), contact in phase 1 leads back to 0 and contact in phase 3
// leads to 5.
int AIWarParty::CheckContact(int holdPhase, int firstPhase, int lastEarly, int lastLate) {
    Unit* pContact = nullptr;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (IsLive(u) && (u->m_Engaged || u->m_EngagePoint)) pContact = u; // the last one
    }
    if (!pContact) return 0;
    m_InContact = 1;
    if (m_Phase == holdPhase) return 0;
    m_Outcome.m_Engaged = 1;
    m_Outcome.m_ContactPoint = pContact->m_Position;
    if (m_Phase >= firstPhase && m_Phase <= lastEarly)
        m_Phase = firstPhase;
    else if (m_Phase > lastEarly && m_Phase <= lastLate)
        m_Phase = holdPhase;
    return 1;
}

// The meeting place is the position of the live member nearest the target, not the target itself.
// The phase moves on at once; waiting for the arrival is left to WaitUntilReady.
void AIWarParty::GatherAtTarget(int32_t nextPhase) {
    const K_Vector3 c = TargetCentre();
    Unit* pMeet = nullptr;
    float best = 0.0f;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (!IsLive(u)) continue;
        const float d = PartyDistanceSquared(u->m_Position, c);
        if (!pMeet || d < best) {
            pMeet = u;
            best = d;
        }
    }
    if (pMeet) {
        const K_Vector3 at = pMeet->m_Position;
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u)) u->OrderMove(at.x, at.y, 0, 1, 1, u->GetRadius());
        }
    }
    m_Phase = nextPhase;
}

void AIWarParty::WaitUntilReady(int32_t nextPhase) {
    // The support abilities are not asked for until the members stand idle, as the second test is
    // then skipped. Both must hold in the same update before the gear is switched on and the phase
    // moves on.
    if (!AreMembersIdle() || !ApplySupportAbilities()) return;
    m_Phase = nextPhase;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (IsLive(u) && m_pAI) m_pAI->SwitchOnReadyGearOf(u);
    }
}

void AIWarParty::MoveAlongLeg(int32_t commandValue) {
    // AdvanceLeg comes first, because the loop below needs the new m_LegEnd to know where to stop.
    AdvanceLeg();
    m_PathingGroup = 0;
    PathingGroup* pGroup = gPathingGroupManager.IsInitialised() ? gPathingGroupManager.TakeGroup() : nullptr;
    if (pGroup) {
        // Without a free group the leg goes on with the queued moves alone.
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u)) pGroup->AddMember(u);
        }
        pGroup->SetFormationOffsets();
        m_PathingGroup = pGroup->m_PoolIndex + 1;
    }
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (!IsLive(u)) continue;
        // Old orders go first, so the queued moves start with this leg.
        u->ClearOrders();
        for (K_List<K_Vector3>::Node* n = m_Path.GetHeadNode(); n; n = n->m_pNext) {
            const K_Vector3& p = n->m_Data;
            u->QueueMoveOrder(p.x, p.y, 0, commandValue, 1, u->GetRadius());
            // The leg end itself is still queued. With a path A, B, C, D and the leg end at C,
            // each member gets moves to A, B and C. If no point matches, the whole path is queued.
            if (p.x == m_LegEnd.x && p.y == m_LegEnd.y && p.z == m_LegEnd.z) break;
        }
    }
}

// Does nothing while a target is set. Units of the enemy player come first, then other hostile
// units, and with neither the party disbands. If the unit found stands in no sector, the target
// stays 0xFFFF and the callers try again at their next update.
void AIWarParty::ChooseTargetNearLeader() {
    if (m_TargetSector != 0xFFFF || !m_pAI) return;
    Unit* pLeader = GetLeader();
    if (!pLeader) return;
    Unit* pTarget = m_pAI->FindNearestUnitOf(m_pAI->GetEnemyPlayer(), pLeader->m_Position);
    if (!pTarget) pTarget = m_pAI->FindNearestHostileUnit(pLeader->m_Position);
    if (!pTarget) {
        Disband();
        return;
    }
    SectorMap* pMap = m_pAI->GetSectorMap(0);
    const uint32_t s = pMap ? pMap->FindSector(pTarget->m_Position.x, pTarget->m_Position.y) : kNoSector;
    if (s != kNoSector) m_TargetSector = s;
}

void AIWarParty::FightNearest() {
    if (!m_pAI) return;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        // Members already attacking keep their target, so repeated calls do not restart their
        // orders.
        if (!IsLive(u) || IsCasterType(u->m_Type) || u->HasOrderType(UnitOrders_Attack, 1)) continue;
        const K_Vector3 at = u->m_Position;
        WorldObject* pU = m_pAI->FindTargetOf(enemy, at, 0);
        WorldObject* pB = m_pAI->FindTargetOf(enemy, at, 1);
        if (!pU || !pB) {
            pU = m_pAI->FindHostileTarget(at, 0);
            pB = m_pAI->FindHostileTarget(at, 1);
            if (!pU || !pB) continue;
        }
        const float du = PartyDistanceSquared(AttackPositionOf(pU), at);
        const float db = PartyDistanceSquared(AttackPositionOf(pB), at);
        WorldObject* pWinner = du < db ? pU : pB;
        // The limit is squared: 32 units. A unit at 20 (400) loses to a building at 15 (225), at
        // equal distance the building wins, and a nearest target at 40 (1600) is left alone.
        if ((du < db ? du : db) > 1024.0f) continue;
        // The move goes on top of the attack: setting it would replace the attack.
        u->OrderAttack(pWinner, 0, 1, 1, 0);
        u->PushMoveToObject(pWinner, 0, 1, 1, u->GetRadius());
    }
    HealWounded();
}

// Members leave the marching group, then casters guard the leader while the others move on the
// target's centre. Without a leader the casters move along with the rest. Success is noted when
// the orders are given, not when the fight is won.
void AIWarParty::StormTarget() {
    Unit* pLeader = GetLeader();
    const K_Vector3 c = TargetCentre();
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (!IsLive(u)) continue;
        GetUnitOrderSeam().ClearPathingGroup(u);
        if (IsCasterType(u->m_Type) && pLeader) {
            GuardLeader(u, pLeader);
            continue;
        }
        u->OrderMove(c.x, c.y, 0, IsRangedType(u->m_Type) ? 1 : 0, 1, u->GetRadius());
    }
    m_Outcome.m_Succeeded = 1;
}

// Phase 0 picks a target and gathers, 1 waits, 2 starts a leg, 3 checks the arrival, 4 waits for
// the flank and storms, 5 fights. After 5 the party returns to 0 without a target and so looks for
// a new one.
void AIWarParty::UpdateAttack() {
    if (m_Phase < 0 || m_Phase > 5) m_Phase = 0;
    if (CheckContact(5, 0, 2, 4)) return;
    Unit* pLeader = GetLeader();
    switch (m_Phase) {
    case 0:
        ChooseTargetNearLeader();
        // Tested after the choice, because ChooseTargetNearLeader may have disbanded the party.
        if (!m_Active || m_TargetSector == 0xFFFF) return;
        GatherAtTarget(1);
        return;
    case 1:
        WaitUntilReady(2);
        return;
    case 2:
        if (!AreMembersIdle() || !pLeader) return;
        // The path is planned once and then walked leg by leg, unlike the ambush, which plans
        // again for each leg.
        if (!m_PathPlanned) {
            // Unseen to the best point of the ring round the target.
            const int a = RingApproachPoints(pLeader->m_Position, TargetCentre(), 2);
            // RingApproachPoints gives an index into m_Points, or a negative value when no point
            // will do.
            if (a >= 0) PlanHiddenPath(m_Path, pLeader->m_Position, m_Points[a]);
            if (a < 0 || m_Path.GetCount() == 0) {
                m_Path.RemoveAll();
                Disband();
                return;
            }
            m_Waypoint = m_Path.GetTailNode()->m_Data;
            m_PathPlanned = 1;
        }
        MoveAlongLeg();
        m_Phase = 3;
        return;
    case 3:
        if (!AreMembersIdle()) return;
        if (!(m_Waypoint.x == m_LegEnd.x && m_Waypoint.y == m_LegEnd.y && m_Waypoint.z == m_LegEnd.z)) {
            // Points already walked are dropped, so the next leg does not lead back over them. The
            // nested call runs phase 2 in this same update and goes no deeper, since phase 2 does
            // not call back.
            DropPassedPoints();
            m_Phase = 2;
            UpdateAttack();
            return;
        }
        m_PathPlanned = 0;
        if (m_SubMission != -1) {
            // A second mission of the attack always flanks by circling.
            m_SubMission = 10;
            m_SubPhase = 12;
            if (SplitOffSubMission() == -1) {
                SetMission(kMissionAttack, 0, -1, -1, m_StageSector, m_AuxTarget, m_TargetSector);
                return;
            }
        }
        m_Phase = 4;
        return;
    case 4: {
        if (!AreMembersIdle()) return;
        AIWarParty* pChild = m_ChildParty != -1 ? m_pAI->GetWarParty(m_ChildParty) : nullptr;
        // The main party holds its storm until the flanking party has met the enemy. If that party
        // no longer exists, the storm starts at once.
        if (pChild && !pChild->m_InContact) return;
        StormTarget();
        m_Phase = 5;
        return;
    }
    case 5:
        FightNearest();
        // Tested after FightNearest: a member that has just been given a target is busy, so the
        // round ends only when nobody found anything to attack.
        if (!AreMembersIdle()) return;
        if (m_ChildParty != -1) TakeMembersOf(m_ChildParty);
        m_ChildParty = -1;
        m_Phase = 0;
        m_InContact = 0;
        m_TargetSector = 0xFFFF;
        return;
    }
}

// Gathers in phase 50, waits in 51, marches straight at the target in 52 and fights in 53, without
// a planned path or a flank. The late range given to CheckContact is empty (52 to 52), so contact
// anywhere before 53 leads back to 50.
void AIWarParty::UpdateAssault() {
    if (m_Phase < 50 || m_Phase > 53) m_Phase = 50;
    if (CheckContact(53, 50, 52, 52)) return;
    switch (m_Phase) {
    case 50:
        ChooseTargetNearLeader();
        if (!m_Active || m_TargetSector == 0xFFFF) return;
        GatherAtTarget(51);
        return;
    case 51:
        WaitUntilReady(52);
        return;
    case 52: {
        if (!AreMembersIdle()) return;
        const K_Vector3 c = TargetCentre();
        PathingGroup* pGroup = gPathingGroupManager.IsInitialised() ? gPathingGroupManager.TakeGroup() : nullptr;
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            // Without a free group the members still get the same move below, just without a
            // formation.
            if (IsLive(u) && pGroup) pGroup->AddMember(u);
        }
        if (pGroup) {
            pGroup->SetFormationOffsets();
            m_PathingGroup = pGroup->m_PoolIndex + 1;
        }
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u)) u->OrderMove(c.x, c.y, 0, 0, 1, u->GetRadius());
        }
        m_Phase = 53;
        return;
    }
    case 53:
        // A march that ends without contact counts as arrival once the members are idle. Setting
        // the flag here lets later updates go straight to the fight while members are busy.
        if (!m_InContact) {
            if (!AreMembersIdle()) return;
            m_InContact = 1;
        }
        m_Outcome.m_Succeeded = 1;
        FightNearest();
        if (!AreMembersIdle()) return;
        if (m_ChildParty != -1) TakeMembersOf(m_ChildParty);
        m_ChildParty = -1;
        m_InContact = 0;
        m_TargetSector = 0xFFFF;
        m_Phase = 50;
        return;
    }
}
