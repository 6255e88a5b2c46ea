// The strike (mission 9: a split-off part that goes straight for the target and fights there)
// and the harassment (mission 6: a small party that runs in from a random side two sector rings
// out, comes in when close, fights back when hit and starts over).
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/SectorMap.h"

#include <cstdint>
#include <vector>

namespace {

using namespace warparty_internal;

// How long a harassment party may stand with nobody on the move before it starts over (ms).
constexpr int32_t kHarassIdleWait = 5000;
// Closer than this (squared) the harassment goes straight at its target.
constexpr float kHarassCloseSquared = 1800.0f;

int IsInList(const std::vector<uint32_t>& list, uint32_t id) {
    for (uint32_t v : list)
        if (v == id) return 1;
    return 0;
}

} // namespace

// Phase 21 sends the members towards the target once, and phase 22 fights until they are idle. A
// phase outside that pair, as on the first update after another mission, restarts at 21.
void AIWarParty::UpdateStrike() {
    if (m_Phase < 21 || m_Phase > 22) m_Phase = 21;
    // Contact moves the party into its fight, whose step runs in this same update.
    CheckContact(22, 21, 20, 21);
    if (m_Phase == 21) {
        // The march is ordered only once the whole party is idle, so orders still running are not
        // cut short.
        if (!AreMembersIdle()) return;
        const K_Vector3 c = TargetCentre();
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u)) continue;
            GetUnitOrderSeam().ClearPathingGroup(u);
            u->OrderMove(c.x, c.y, 0, 1, 1, u->GetRadius());
        }
        // Success is recorded when the march is ordered, not when a fight is won. The next update
        // is already in phase 22, with or without contact.
        m_Outcome.m_Succeeded = 1;
        m_Phase = 22;
        return;
    }
    FightNearest();
    // A part split off a main party waits there until its parent takes it back.
    if (AreMembersIdle() && m_ParentParty == -1) Disband();
}

// Fills the list with a route and returns 1, or returns 0 when there is no AI, no way for the
// leader, no sector under the target or no path. The caller disbands on 0. The list is emptied
// first, so a failure never leaves an old route in it.
int AIWarParty::PlanHarassPath(const K_Vector3& from, const K_Vector3& target, AIPointList& list) {
    list.RemoveAll();
    if (!m_pAI || !CanLeaderReach(from, target)) return 0;
    SectorMap* pMap = m_pAI->GetSectorMap(0);
    const uint32_t b = pMap ? pMap->FindSector(target.x, target.y) : kNoSector;
    const AISectorInfo* pBase = b != kNoSector ? m_pAI->GetSector(b) : nullptr;
    if (!pBase) return 0;
    uint32_t destination = b;
    const int n = int(pBase->m_Neighbours.size());
    if (n > 0) {
        // Picks a random neighbour of the target sector, then a random neighbour of that one which
        // is neither the target sector nor next to it, so the destination lies exactly two steps
        // out. Without such an outer sector the first neighbour is used, and without neighbours
        // the target sector itself. These draws also happen when the party is close and the result
        // goes unused, so moving them below the distance test would change the sequence of
        // gAIRand.
        const uint32_t n1 = pBase->m_Neighbours[size_t(gAIRand.NextInRange(0, n - 1))];
        destination = n1;
        std::vector<uint32_t> outer;
        if (const AISectorInfo* pN1 = m_pAI->GetSector(n1))
            for (uint32_t s : pN1->m_Neighbours)
                if (s != b && !IsInList(pBase->m_Neighbours, s)) outer.push_back(s);
        if (!outer.empty()) destination = outer[size_t(gAIRand.NextInRange(0, int(outer.size()) - 1))];
    }
    K_Vector3 to = target;
    // The limit is a squared distance, so 1800 means about 42.4 units. Below it the route ends at
    // the target itself, otherwise at the centre of the chosen sector.
    if (PartyDistanceSquared(from, target) < kHarassCloseSquared) {
        UseMissionGear(); // going straight in
    } else {
        const AISectorInfo* pDest = m_pAI->GetSector(destination);
        if (!pDest) return 0;
        to = pDest->m_Centre;
    }
    if (!PlanPath(list, from, to)) return 0;
    if (PathFinder* pFinder = LeaderFinder()) {
        // Points are shifted in place to a passable spot nearby. A point for which none is found
        // stays as it was planned.
        for (K_List<K_Vector3>::Node* p = list.GetHeadNode(); p; p = p->m_pNext) {
            K_Vector3 passable;
            if (pFinder->FindPassableNeighbour(p->m_Data, &passable)) p->m_Data = passable;
        }
    }
    return 1;
}

// The cycle is 45 gather, 46 wait until ready, 47 plan and set off, 48 travel, 49 fight, then 45
// again. Each update handles one phase and returns.
void AIWarParty::UpdateHarass() {
    if (m_Phase < 45 || m_Phase > 49) m_Phase = 45;
    // The fight is left out of this scan, since its own engaged members would otherwise count as
    // fresh contact on every update.
    if (m_Phase != 49) {
        Unit* pContact = nullptr;
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u) && (u->m_Engaged || u->m_EngagePoint)) pContact = u; // the last one
        }
        if (pContact) {
            m_Outcome.m_Engaged = 1;
            m_Outcome.m_ContactPoint = pContact->m_Position;
            // Contact on the way leads into the fight, while contact during gathering or planning
            // sends the party back to the start.
            m_Phase = m_Phase == 48 ? 49 : 45;
            return;
        }
    }
    Unit* pLeader = GetLeader();
    switch (m_Phase) {
    case 45:
        // 0xFFFF means no target sector. Phase 48 sets it when a member arrives, so the next time
        // the cycle comes round to 45 the party becomes a plain attack.
        if (m_TargetSector == 0xFFFF) {
            SetMission(kMissionAttack, 0, m_SubMission, m_SubPhase, m_StageSector, m_AuxTarget,
                       m_TargetSector);
            return;
        }
        GatherAtTarget(46);
        return;
    case 46:
        WaitUntilReady(47);
        return;
    case 47: {
        if (!pLeader) return;
        if (!PlanHarassPath(pLeader->m_Position, TargetCentre(), m_Path)) {
            Disband();
            return;
        }
        m_Waypoint = m_Path.GetTailNode()->m_Data;
        SectorMap* pMap = m_pAI->GetSectorMap(0);
        const uint32_t start = pMap ? pMap->FindSector(pLeader->m_Position.x, pLeader->m_Position.y) : kNoSector;
        // The start sector is kept here for phase 48, which lets members walk in it and its
        // neighbours without stopping them.
        m_AuxTarget = start == kNoSector ? 0xFFFF : start;
        MoveAlongLeg();
        m_Phase = 48;
        return;
    }
    case 48: {
        SectorMap* pMap = m_pAI->GetSectorMap(0);
        const AISectorInfo* pStart = m_pAI->GetSector(m_AuxTarget);
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            // Only the first live, busy member standing in a known sector is examined per update,
            // because the loop body ends in a return. The idle clock below is therefore reached
            // only when no such member is left.
            if (!IsLive(u) || u->GetCurrentOrderType() == int32_t(UnitOrders_Idle)) continue;
            const uint32_t s = pMap ? pMap->FindSector(u->m_Position.x, u->m_Position.y) : kNoSector;
            if (s == kNoSector) continue;
            // Arrival is tested before the distance from the start, so a target sector that
            // borders the start sector still counts as reached.
            if (s == m_TargetSector) {
                m_InContact = 1;
                m_TargetSector = 0xFFFF;
                u->ClearOrders();
            } else if (s != m_AuxTarget && !(pStart && IsInList(pStart->m_Neighbours, s))) {
                u->ClearOrders();
            }
            return;
        }
        const int32_t now = int32_t(gGameTimer.GetGameTime());
        // A zero in slot 3 means the clock is not running. With a start at 12000 ms the party
        // begins again on the first idle update after 17000, and both slots are zeroed so the
        // clock can be set anew.
        if (m_MissionTimers[3] == 0) {
            m_MissionTimers[2] = now;
            m_MissionTimers[3] = kHarassIdleWait;
        } else if (now - m_MissionTimers[2] > m_MissionTimers[3]) {
            m_MissionTimers[2] = m_MissionTimers[3] = 0;
            m_Phase = 45;
        }
        return;
    }
    case 49: {
        m_Outcome.m_Succeeded = 1;
        Unit* pTarget = nullptr;
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u)) continue;
            const int32_t at = u->FindOrderIndex(UnitOrders_Attack, 1);
            const UnitOrder* pOrder = at >= 0 ? u->GetOrderByIndex(uint32_t(at)) : nullptr;
            // Only attack orders with 0 in parameter 2 are followed, as their parameter 3 is then
            // looked up as a unit handle.
            if (!pOrder || pOrder->m_Params[2] != 0) continue;
            if (Unit* r = GetUnitByHandle(uint32_t(pOrder->m_Params[3]), 0)) pTarget = r; // the last one
        }
        if (pTarget) {
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                // Members that already attack keep their own target, and casters are not sent in.
                // The rest join the attack on the unit found above.
                if (!IsLive(u) || u == pTarget || IsCasterType(u->m_Type) ||
                    u->HasOrderType(UnitOrders_Attack, 1))
                    continue;
                u->OrderAttack(pTarget, 1, 1, 1, 0);
                u->PushMoveToObject(pTarget, 0, 1, 1, u->GetRadius());
            }
        }
        HealWounded();
        if (AreMembersIdle()) m_Phase = 45;
        return;
    }
    }
}

// Follows the AI's target only when it has moved to a sector next to the present one. A farther
// jump, or a party without a target sector, changes nothing.
void AIWarParty::RetargetHarass() {
    if (m_TargetSector == 0xFFFF || !m_pAI) return;
    const uint32_t next = m_pAI->GetTargetSector();
    const AISectorInfo* pNow = m_pAI->GetSector(m_TargetSector);
    if (!pNow || !IsInList(pNow->m_Neighbours, next)) return;
    m_TargetSector = next;
    // In 47 and 48 the party is planning or walking a route for the old sector, so it starts over.
    // A fight in 49 is left to finish.
    if (m_Phase == 47 || m_Phase == 48) m_Phase = 45;
}
