// The patrol (mission 11): a split-off part walks a route of points just beyond its own
// player's sight round the home sector, on the side nearest the target, back and forth, and
// fights whoever it meets.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"
#include "world/PathFinder.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace patrol_mission {

// Eight unit vectors 45 degrees apart, from +y round by way of -x. The index must be 0 to 7 and is
// not checked. UpdatePatrol relies on neighbouring indices being neighbouring directions.
K_Vector3 RouteDirection(int i) {
    static const float c = 0.70710678f;
    static const float kRing[8][2] = {{0, 1}, {-c, c}, {-1, 0}, {-c, -c}, {0, -1}, {c, -c}, {1, 0}, {c, c}};
    return K_Vector3(kRing[i][0], kRing[i][1], 0.0f);
}

} // namespace patrol_mission

// Phase 41 finds the eight points, 42 builds a route from them, 43 walks it and 44 fights. The
// fight and the route's end both return to 42, so the points are kept and only the route is made
// anew.
void AIWarParty::UpdatePatrol() {
    using namespace warparty_internal;
    if (m_Phase < 41 || m_Phase > 44) m_Phase = 41;
    if (Unit* pContact = FindEngagedMember()) {
        m_InContact = 1;
        // Contact during 41 is noted but does not start the fight yet: the fight ends in 42, which
        // needs the points that 41 fills in.
        if (m_Phase != 41 && m_Phase != 44) {
            m_Outcome.m_Engaged = 1;
            m_Outcome.m_ContactPoint = pContact->m_Position;
            m_Phase = 44;
        }
    }
    Unit* pLeader = GetLeader();
    switch (m_Phase) {
    case 41: {
        // Points just beyond what this player itself sees round home.
        const AISectorInfo* pHome = m_pAI->GetSector(m_pAI->GetHomeSector());
        const K_Vector3 home = pHome ? pHome->m_Centre : (pLeader ? pLeader->m_Position : K_Vector3());
        for (int i = 0; i < 8; ++i) m_Points[i] = FindHiddenPoint(home, patrol_mission::RouteDirection(i), m_Player);
        m_Phase = 42;
        return;
    }
    case 42: {
        if (!pLeader) return;
        PathFinder* pFinder = LeaderFinder();
        int standable[8];
        // Without a path finder no point counts as standable, and the party disbands below.
        for (int i = 0; i < 8; ++i) standable[i] = pFinder && pFinder->IsPointPassable(m_Points[i]);
        const K_Vector3 target = TargetCentre();
        int b = -1;
        float best = 0.0f;
        for (int i = 0; i < 8; ++i) {
            if (!standable[i]) continue;
            const float d = PartyDistanceSquared(m_Points[i], target);
            // Finds the standable point nearest the target. On equal distances the lower index
            // stays.
            if (b < 0 || d < best) {
                b = i;
                best = d;
            }
        }
        if (b < 0) {
            Disband();
            return;
        }
        // The route grows from the best point by up to two standable points on either side,
        // skipping blocked ones. With b = 2 and all points standable, 3 and 4 go to the back and 1
        // and 0 to the front, giving 0, 1, 2, 3, 4.
        std::deque<K_Vector3> route{m_Points[b]};
        for (int step = 1, n = 0; step < 8 && n < 2; ++step)
            if (standable[(b + step) % 8]) {
                route.push_back(m_Points[(b + step) % 8]);
                ++n;
            }
        for (int step = 1, n = 0; step < 8 && n < 2; ++step)
            if (standable[(b - step + 8) % 8]) {
                route.push_front(m_Points[(b - step + 8) % 8]);
                ++n;
            }
        // The walk starts at the end nearer the leader. After a finished route the leader stands
        // near its last point, so the rebuilt route is walked the other way, which makes the
        // patrol go back and forth.
        const int backwards = PartyDistanceSquared(pLeader->m_Position, route.back()) <
                              PartyDistanceSquared(pLeader->m_Position, route.front());
        m_Path.RemoveAll();
        if (backwards)
            for (auto it = route.rbegin(); it != route.rend(); ++it) m_Path.AddTail(*it);
        else
            for (const K_Vector3& p : route) m_Path.AddTail(p);
        const K_Vector3 first = m_Path.GetHeadNode()->m_Data;
        GroupLiveMembers();
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u)) u->OrderMove(first.x, first.y, 0, 0, 1, u->GetRadius());
        }
        m_Outcome.m_Succeeded = 1;
        m_Phase = 43;
        return;
    }
    case 43: {
        if (!AreMembersIdle() || !pLeader) return;
        K_List<K_Vector3>::Node* pNearest = nullptr;
        float best = 0.0f;
        // No progress is stored. The route point nearest the leader is taken as the one reached,
        // and the party goes to the one after it, so the patrol can resume from wherever the
        // leader stands.
        for (K_List<K_Vector3>::Node* n = m_Path.GetHeadNode(); n; n = n->m_pNext) {
            const float d = PartyDistanceSquared(n->m_Data, pLeader->m_Position);
            if (!pNearest || d < best) {
                pNearest = n;
                best = d;
            }
        }
        if (!pNearest || !pNearest->m_pNext) {
            m_Phase = 42; // the route's end: a new route
            return;
        }
        const K_Vector3 next = pNearest->m_pNext->m_Data;
        GroupLiveMembers();
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u)) u->OrderMove(next.x, next.y, 0, 0, 1, u->GetRadius());
        }
        return;
    }
    default: {
        Unit* pFoe = nullptr;
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u) || !(u->m_Engaged || u->m_EngagePoint)) continue;
            if (Unit* r = GetUnitByHandle(u->m_EngagedTarget, 0)) pFoe = r; // the last one
        }
        // The foe of the last engaged member whose target handle still resolves is given to every
        // live member without an attack order, casters included.
        if (pFoe)
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (!IsLive(u) || u->HasOrderType(UnitOrders_Attack, 1)) continue;
                u->PushAttack(pFoe, 0, 1, 1, 0);
                u->PushMoveToObject(pFoe, 0, 1, 1, u->GetRadius());
            }
        // Reached also when no foe was found, so a party left idle goes back to patrolling.
        if (AreMembersIdle()) m_Phase = 42;
        return;
    }
    }
}
