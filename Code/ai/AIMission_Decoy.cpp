// The decoy (mission 7: a split-off part circles round the target, then draws attackers away
// toward a third player or the far corner) and the screen (mission 8: it stands between the
// target and its parent and keeps itself between the parent and whoever attacks).
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/GridLineWalk.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <cstdint>

namespace lure_mission {

using namespace warparty_internal;

constexpr int32_t kLureTime = 10000; // ms of luring after which the decoy reports contact

// A null order answers 0. Parameter 3 holds the target's handle as a signed number, hence the cast
// before comparing.
int AttacksHandle(const UnitOrder* pOrder, uint32_t handle) {
    return pOrder && pOrder->m_Type == UnitOrders_Attack && pOrder->m_Params[2] == 0 &&
           uint32_t(pOrder->m_Params[3]) == handle;
}

// The enemy's nearest unit that is not attacking, or null.
Unit* NearestIdleUnitOf(int32_t player, const K_Vector3& at) {
    if (player < 0 || player > 9) return nullptr;
    Unit* pBest = nullptr;
    float best = 0.0f;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        // Garrisoned units are passed over along with freed and dying ones, so a lure is not sent
        // after a unit inside a building.
        if (u->IsFree() || u->IsDeadOrDying() || u->m_Garrisoned) continue;
        if (u->GetCurrentOrderType() == int32_t(UnitOrders_Attack)) continue;
        const float d = PartyDistanceSquared(u->m_Position, at);
        if (!pBest || d < best) {
            pBest = u;
            best = d;
        }
    }
    return pBest;
}

// The walk from the target toward the parent: the last usable cell before ten unseen ones.
struct ScreenWalk {
    AI* pAI;
    int32_t seer;
    // Length of the current run of unseen cells; one visible cell sets it back to 0.
    uint32_t unseen = 0;
    int found = 0, stop = 0;
    uint32_t col = 0, row = 0;
};

// Called by GridLineWalk for each cell of a path leg, with the ScreenWalk as user data. The state
// outlives a single leg, so a run of unseen cells may continue across a bend in the path.
int VisitScreen(uint32_t col, uint32_t row, int32_t, void* pUser) {
    ScreenWalk& w = *static_cast<ScreenWalk*>(pUser);
    SectorMap* pMap0 = w.pAI->GetSectorMap(0);
    SectorMap* pMap3 = w.pAI->GetSectorMap(3);
    float x = 0, y = 0;
    Terrain::CellToWorld(col, row, x, y);
    const PathingWorld& world = GetPathingWorld();
    // Cells outside the map, and below those without a sector or not open, are skipped: they are
    // not recorded and do not touch the unseen count.
    if (!pMap0 || !pMap3 || x < 0.0f || y < 0.0f || x >= world.m_MapWidth || y >= world.m_MapHeight) return 1;
    const uint32_t s3 = pMap3->FindSector(x, y);
    const PathSector* pSector = s3 != kNoSector ? pMap3->GetSector(s3) : nullptr;
    if (pMap0->FindSector(x, y) == kNoSector || !pSector || !pSector->IsOpen()) return 1;
    // The cell is recorded before its visibility is tested, so the walk ends on the tenth unseen
    // cell itself. If cell 20 is the last visible one and 21 to 30 are usable but unseen, cell 30
    // is kept. If the path ends sooner, the last usable cell stands.
    w.found = 1;
    w.col = col;
    w.row = row;
    if (gFOW.IsCellVisible(w.seer, int(col), int(row)))
        w.unseen = 0;
    else if (++w.unseen > 9) {
        // The return value speaks only to the current line walk; this flag is what ends the
        // caller's loop over the remaining legs.
        w.stop = 1;
        return 0;
    }
    return 1;
}

} // namespace lure_mission

// Scans the enemy's units for those whose attack order names this member and returns the nearest,
// or null. Only the player the AI currently treats as its enemy is searched, so attackers of other
// players go unnoticed.
Unit* AIWarParty::FindAttackerOf(const Unit* pMember) const {
    using namespace lure_mission;
    if (!m_pAI || !pMember) return nullptr;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    if (enemy < 0 || enemy > 9) return nullptr;
    const uint32_t handle = pMember->GetHandle();
    Unit* pBest = nullptr;
    float best = 0.0f;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = gUnitManager.GetFirstPlayerUnit(enemy, cursor); u;
         u = gUnitManager.GetNextPlayerUnit(enemy, cursor)) {
        if (u->IsFree() || u->IsDeadOrDying()) continue;
        // The second order in the queue counts too, so a unit that has another order in front of
        // its attack is still recognised as an attacker.
        const int attacks = AttacksHandle(u->GetCurrentOrder(), handle) ||
                            (u->GetOrderCount() >= 2 && AttacksHandle(u->GetOrderByIndex(1), handle));
        if (!attacks) continue;
        const float d = PartyDistanceSquared(u->m_Position, pMember->m_Position);
        if (!pBest || d < best) {
            pBest = u;
            best = d;
        }
    }
    return pBest;
}

// Returns the start position of the first suitable player by number, not the nearest one. Allies
// of the enemy are ruled out, since attackers led to them would meet friends.
K_Vector3 AIWarParty::ChooseLurePoint(const K_Vector3&, const K_Vector3& anchor) const {
    const int32_t enemy = m_pAI ? m_pAI->GetEnemyPlayer() : -1;
    for (int32_t p = 0; p < 9; ++p) {
        if (p == m_Player || p == enemy || !gPlayerManager.IsPlayerActive(p)) continue;
        if (enemy >= 0 && gPlayerManager.AreAllies(p, enemy)) continue;
        const Player* pPlayer = gPlayerManager.GetPlayer(p);
        if (!pPlayer || pPlayer->IsDead()) continue;
        return pPlayer->GetStartPosition();
    }
    // Nobody to lead them to: the corner away from the anchor.
    const PathingWorld& world = GetPathingWorld();
    // Each axis picks the side opposite the anchor, a little inside the border. On a 200 by 200
    // map an anchor at (50, 150) gives (197, 2).
    const float x = anchor.x <= world.m_MapWidth / 2.0f ? world.m_MapWidth - 3.0f : 2.0f;
    const float y = anchor.y <= world.m_MapHeight / 2.0f ? world.m_MapHeight - 3.0f : 2.0f;
    return K_Vector3(x, y, 0.0f);
}

// Places the member on the line from the anchor toward its own position, at a distance taken from
// the weapon ranges of the parent's first live melee unit. Without a parent or such a unit the
// anchor itself is returned.
K_Vector3 AIWarParty::ChooseScreenPoint(const K_Vector3& from, const K_Vector3& anchor) const {
    using namespace warparty_internal;
    const AIWarParty* pParent = m_ParentParty != -1 && m_pAI ? m_pAI->GetWarParty(m_ParentParty) : nullptr;
    if (!pParent) return anchor;
    Unit* pMelee = nullptr;
    for (int i = 0; i < kWarPartySlots && !pMelee; ++i) {
        Unit* u = pParent->GetSlotUnit(i);
        if (IsLive(u) && !IsRangedType(u->m_Type)) pMelee = u;
    }
    if (!pMelee) return anchor;
    float r1 = 0.0f, r2 = 0.0f;
    pMelee->GetWeaponRanges(0, nullptr, r1, r2);
    K_Vector3 d(from.x - anchor.x, from.y - anchor.y, 0.0f);
    // A member standing exactly on the anchor has no direction to normalise; d then stays zero and
    // the aim is the anchor.
    if (d.LengthSquared() > 0.0f) {
        d.Normalize();
        // The distance is the mean of the two ranges: 2 and 6 put the point 4 units from the
        // anchor.
        d = d * ((r1 + r2) / 2.0f);
    }
    const K_Vector3 aim = anchor + d;
    Unit* pLeader = GetLeader();
    K_Vector3 spot = aim;
    // When no free position is found, the blocked aim is used after all, so the caller still has
    // somewhere to send the member.
    if (!FindFreePosition(aim, pLeader ? pLeader->GetRadius() : 1.0f, spot, pLeader, 35.0f, nullptr, 0))
        spot = aim;
    return spot;
}

// The point to protect or lead away from: the parent's leader while there is one, otherwise the
// centre of the target.
K_Vector3 AIWarParty::MissionAnchor() const {
    const AIWarParty* pParent = m_ParentParty != -1 && m_pAI ? m_pAI->GetWarParty(m_ParentParty) : nullptr;
    if (const Unit* pLeader = pParent ? pParent->GetLeader() : nullptr) return pLeader->m_Position;
    return TargetCentre();
}

// Mission 7's lure (screen 0) and mission 8's screen (screen 1), for each live member: away from
// an attacker in reach, nothing for one too far to chase, else at the enemy's nearest unit that
// is not attacking.
void AIWarParty::LureOrScreen(int screen) {
    using namespace lure_mission;
    const K_Vector3 anchor = MissionAnchor();
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* m = GetSlotUnit(i);
        if (!IsLive(m)) continue;
        if (Unit* a = FindAttackerOf(m)) {
            const float s = a->GetSightRange();
            // Both sides are squared, so the limit is about 1.41 times the attacker's sight range:
            // with a range of 10, anything beyond roughly 14 units. The member drops its orders
            // instead of running from an attacker that far off.
            if (PartyDistanceSquared(a->m_Position, m->m_Position) > 2.0f * s * s) {
                m->ClearOrders();
                continue;
            }
            // A member already on the move keeps its order; otherwise each update would issue the
            // same move again.
            if (m->GetCurrentOrderType() == int32_t(UnitOrders_Move)) continue;
            if (screen) {
                const K_Vector3 p = ChooseScreenPoint(m->m_Position, anchor);
                // Within 5 units of the screen point the member stays put, which avoids constant
                // small corrections.
                if (PartyDistanceSquared(m->m_Position, p) > 25.0f) m->OrderMove(p.x, p.y, 1, 1, 2, 0.0f);
                continue;
            }
            const K_Vector3 p = ChooseLurePoint(m->m_Position, anchor);
            m->OrderMove(p.x, p.y, 1, 1, 2, m->GetRadius());
            // Only the first lure starts the clock. Later members find timer 1 set and leave the
            // start time alone, so the length is measured from the first one.
            if (!m_MissionTimers[1]) {
                m_MissionTimers[0] = int32_t(gGameTimer.GetGameTime());
                m_MissionTimers[1] = kLureTime;
            }
            continue;
        }
        // A member that already has an attack order is not given a new target on every update.
        if (m->HasOrderType(UnitOrders_Attack, 1)) continue;
        if (Unit* t = NearestIdleUnitOf(enemy, m->m_Position)) {
            m->OrderAttack(t, 0, 1, 1, 0);
            m->PushMoveToObject(t, 0, 1, 1, m->GetRadius());
        }
    }
}

// Phase 15 plans the circling path and starts a leg, 16 waits for the leg to end, and 17 lures
// until the members are idle. Any other phase value restarts at 15.
void AIWarParty::UpdateDecoy() {
    if (m_Phase < 15 || m_Phase > 17) m_Phase = 15;
    // Luring long enough counts as contact for the parent. Timer 1 (the length) marks timer 0
    // as running.
    if (!m_InContact && m_MissionTimers[1] &&
        int32_t(gGameTimer.GetGameTime()) - m_MissionTimers[0] > m_MissionTimers[1]) {
        m_InContact = 1;
        m_MissionTimers[0] = m_MissionTimers[1] = 0;
    }
    // Contact in phase 15 or 16 cuts the circling short. The test for 17 also keeps the first
    // contact point from being overwritten later.
    if (m_Phase != 17)
        if (Unit* pContact = FindEngagedMember()) {
            m_Outcome.m_Engaged = 1;
            m_Outcome.m_ContactPoint = pContact->m_Position;
            m_Phase = 17;
        }
    Unit* pLeader = GetLeader();
    // The second pass lets a finished leg in phase 16 go straight on to the next leg in phase 15
    // within the same update. Two passes are enough, because phase 15 always returns.
    for (int again = 0; again < 2; ++again) {
        switch (m_Phase) {
        case 15:
            if (!pLeader) return;
            // The path is planned once and kept for all its legs. Its last point is remembered as
            // the waypoint, and phase 16 compares it with the end of the current leg to tell
            // whether the circling is complete.
            if (!m_PathPlanned) {
                PlanCirclingPath(pLeader->m_Position, TargetCentre(), m_Path);
                if (m_Path.GetCount() == 0) {
                    Disband();
                    return;
                }
                m_Waypoint = m_Path.GetTailNode()->m_Data;
                m_PathPlanned = 1;
            }
            MoveAlongLeg(1);
            m_Phase = 16;
            return;
        case 16: {
            if (!AreMembersIdle()) return;
            if (!warparty_internal::SamePoint(m_Waypoint, m_LegEnd)) {
                DropPassedPoints();
                m_Phase = 15;
                continue;
            }
            // Clearing this makes a later return to phase 15 plan a fresh path.
            m_PathPlanned = 0;
            const K_Vector3 c = TargetCentre();
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (!warparty_internal::IsLive(u)) continue;
                // The group is dissolved before the new orders, so that from here each member
                // moves by itself.
                GetUnitOrderSeam().ClearPathingGroup(u);
                u->OrderMove(c.x, c.y, 0, 1, 1, u->GetRadius());
            }
            m_Outcome.m_Succeeded = 1;
            m_Phase = 17;
            return;
        }
        default:
            LureOrScreen(0);
            // Asked after the lure orders are given, so a member that has just been sent off is
            // not mistaken for an idle one.
            if (AreMembersIdle()) Disband();
            return;
        }
    }
}

// Phase 18 finds the standing point and sends the group there, 19 waits for arrival and then moves
// on the target, and 20 holds the screen. Contact jumps to 20 from either earlier phase.
void AIWarParty::UpdateScreen() {
    using namespace lure_mission;
    if (m_Phase < 18 || m_Phase > 20) m_Phase = 18;
    // An engaged screen reports contact: the parent storms only once its child does, and the
    // screen stays until the parent takes it back, so without the report both would wait.
    if (Unit* pContact = FindEngagedMember()) {
        m_InContact = 1;
        if (m_Phase != 20) {
            m_Outcome.m_Engaged = 1;
            m_Outcome.m_ContactPoint = pContact->m_Position;
            m_Phase = 20;
        }
    }
    Unit* pLeader = GetLeader();
    switch (m_Phase) {
    case 18: {
        if (!pLeader) return;
        const K_Vector3 c = TargetCentre();
        if (!CanLeaderReach(c, pLeader->m_Position)) {
            Disband();
            return;
        }
        AIPointList out;
        // A path that is not ready leaves the phase at 18, so planning is tried again on the next
        // update. An unreachable target, tested just above, ends the party instead.
        if (!PlanPath(out, c, pLeader->m_Position)) return;
        // Visibility is judged through the enemy player's eyes, not the owner's: the screen looks
        // for the place where the enemy stops seeing the path.
        ScreenWalk walk{m_pAI, m_pAI->GetEnemyPlayer()};
        for (const K_List<K_Vector3>::Node* n = out.GetHeadNode(); n && n->m_pNext && !walk.stop; n = n->m_pNext)
            GridLineWalk(n->m_Data.x, n->m_Data.y, n->m_pNext->m_Data.x, n->m_pNext->m_Data.y, 2.0f, 2.0f,
                         VisitScreen, &walk);
        // The target centre serves as the standing point when the walk met no usable cell.
        K_Vector3 q = c;
        if (walk.found) Terrain::CellToWorld(walk.col, walk.row, q.x, q.y);
        q.z = 0.0f;
        SectorMap* pMap0 = m_pAI->GetSectorMap(0);
        const uint32_t s = pMap0 ? pMap0->FindSector(q.x, q.y) : kNoSector;
        // The stage sector must name a real sector, so a point outside map 0's sectors falls back
        // to home.
        m_StageSector = s != kNoSector ? s : m_pAI->GetHomeSector();
        GroupLiveMembers();
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (IsLive(u)) u->OrderMove(q.x, q.y, 0, 0, 1, u->GetRadius());
        }
        m_Phase = 19;
        return;
    }
    case 19: {
        if (!AreMembersIdle()) return;
        const K_Vector3 c = TargetCentre();
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u)) continue;
            GetUnitOrderSeam().ClearPathingGroup(u);
            u->OrderMove(c.x, c.y, 0, 1, 1, u->GetRadius());
        }
        // Success is recorded when the move on the target is ordered, not when a fight is won.
        m_Outcome.m_Succeeded = 1;
        m_Phase = 20;
        return;
    }
    default:
        // The screen stays until its parent takes it back.
        LureOrScreen(1);
        return;
    }
}
