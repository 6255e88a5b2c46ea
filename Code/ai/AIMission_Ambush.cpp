// The ambush (mission 0: unseen to the edge of the woods nearest the target, then on guard
// there) and the high ground (mission 1: unseen to the highest ground near the target, ranged
// members free to shoot). Both hold their place, send a screen off and take it back when idle.
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/GridLineWalk.h"
#include "world/LevelMap.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace hold_mission {

using namespace warparty_internal;

constexpr int32_t kChildIdleWait = 10000; // ms a screen stands idle before it is taken back
constexpr float kCoverEdge = 20.0f;       // a sector with less cover is open ground

// The eight directions run counter-clockwise in 45 degree steps from +y. c is the square root of
// one half, so the diagonals have length 1 like the axes. i must be 0..7, because the table is
// read without a range check.
K_Vector3 RingDirection(int i) {
    static const float c = 0.70710678f;
    static const float kRing[8][2] = {{0, 1}, {-c, c}, {-1, 0}, {-c, -c}, {0, -1}, {c, -c}, {1, 0}, {c, c}};
    return K_Vector3(kRing[i][0], kRing[i][1], 0.0f);
}

K_Vector3 CellCentre(uint32_t col, uint32_t row) {
    float x = 0, y = 0;
    Terrain::CellToWorld(col, row, x, y);
    return K_Vector3(x, y, 0.0f);
}

// The comparison is exact, with no tolerance and with z included. UpdateAmbush and
// UpdateHighGround use it to tell whether the leg just walked ended at the chosen waypoint or at a
// point on the way.
int SameSpot(const K_Vector3& a, const K_Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The walk from the cover's heart toward the target: woods cells until the cover thins out
// (the edge) or the enemy sees one (no edge).
struct EdgeWalk {
    AI* pAI;
    int32_t seer;
    // previous is the last different sector the walk went through before current. kNoSector means
    // there has been none yet.
    uint32_t current = kNoSector, previous = kNoSector;
    int edge = 0;
};

// Called by GridLineWalk for the cells on the line: 1 goes on to the next cell, 0 ends the walk.
// Cells off the map and cells whose sector in map 3 is missing or not open are passed over without
// touching the state, so they can neither form an edge nor become a sector to stand in.
int VisitCoverEdge(uint32_t col, uint32_t row, int32_t, void* pUser) {
    EdgeWalk& w = *static_cast<EdgeWalk*>(pUser);
    SectorMap* pMap0 = w.pAI->GetSectorMap(0);
    SectorMap* pMap3 = w.pAI->GetSectorMap(3);
    const K_Vector3 p = CellCentre(col, row);
    const PathingWorld& world = GetPathingWorld();
    if (!pMap0 || !pMap3 || p.x < 0.0f || p.y < 0.0f || p.x >= world.m_MapWidth || p.y >= world.m_MapHeight)
        return 1;
    const uint32_t s = pMap0->FindSector(p.x, p.y);
    const uint32_t s3 = pMap3->FindSector(p.x, p.y);
    const PathSector* pSector3 = s3 != kNoSector ? pMap3->GetSector(s3) : nullptr;
    if (s == kNoSector || !pSector3 || !pSector3->IsOpen()) return 1;
    // The sectors move on only when the walk crosses into another one. With cover 60, 45 and 10 in
    // sectors A, B and C, the walk ends on entering C with previous = B, the last sector that
    // still has cover, and ChooseCover settles on B.
    if (s != w.current) {
        if (w.current != kNoSector) w.previous = w.current;
        w.current = s;
    }
    LevelMap* pLevel = w.pAI->GetLevel();
    // This test comes before the visibility test, so open ground counts as the edge even when the
    // enemy sees it. Without a level the cover counts as 0 and the first usable cell is the edge.
    if ((pLevel ? pLevel->CountFlaggedSectorCells(s) : 0.0f) < kCoverEdge) {
        w.edge = 1;
        return 0;
    }
    // Seen while still in cover: the walk ends with edge left at 0, and ChooseCover stays at the
    // heart of the woods.
    return gFOW.IsCellVisible(w.seer, int(col), int(row)) ? 0 : 1;
}

} // namespace hold_mission

// m_PathingGroup holds the pool index plus one, so that 0 can mean no group: pool entry 0 is
// stored as 1. The formation offsets are set after the members have joined.
void AIWarParty::GroupLiveMembers() {
    m_PathingGroup = 0;
    PathingGroup* pGroup = gPathingGroupManager.IsInitialised() ? gPathingGroupManager.TakeGroup() : nullptr;
    if (!pGroup) return; // without a free group the members move on their own
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (warparty_internal::IsLive(u)) pGroup->AddMember(u);
    }
    pGroup->SetFormationOffsets();
    m_PathingGroup = pGroup->m_PoolIndex + 1;
}

// Uses the same test for engagement as CheckContact. With several engaged members the one in the
// highest slot is returned, with none nullptr.
Unit* AIWarParty::FindEngagedMember() const {
    Unit* pFound = nullptr;
    for (int i = 0; i < kWarPartySlots; ++i) {
        Unit* u = GetSlotUnit(i);
        if (warparty_internal::IsLive(u) && (u->m_Engaged || u->m_EngagePoint)) pFound = u;
    }
    return pFound;
}

// Looks after the party sent off and tells the caller whether it may send another. Without a child
// the answer is the caller's own settled value. While there is a child it is 0, also in the call
// that takes the child back, so a new split can come at the next update at the earliest.
int AIWarParty::HoldChild(int settled) {
    AIWarParty* pChild = m_ChildParty != -1 && m_pAI ? m_pAI->GetWarParty(m_ChildParty) : nullptr;
    if (!pChild) return settled;
    if (!pChild->AreMembersIdle()) {
        // A child that moves again loses its idle time; the wait starts over at its next rest.
        m_MissionTimers[2] = m_MissionTimers[3] = 0;
        return 0;
    }
    const int32_t now = int32_t(gGameTimer.GetGameTime());
    // Timer 2 keeps the time at which the idle wait began and timer 3 whether it runs. A child
    // first seen idle at 50000 is still left alone at 60000, as the difference must exceed 10000,
    // and is taken back from 60001 on.
    if (!m_MissionTimers[3]) {
        m_MissionTimers[2] = now;
        m_MissionTimers[3] = 1; // timer 2 runs
    } else if (now - m_MissionTimers[2] > hold_mission::kChildIdleWait) {
        // The members are taken over before the index is cleared, since the index is what names
        // the child.
        TakeMembersOf(m_ChildParty);
        m_ChildParty = -1;
        m_MissionTimers[2] = m_MissionTimers[3] = 0;
    }
    return 0;
}

// Hands out the roles again for the mission as it stands, then sends a new sub-mission off,
// starting at phase 18. If that fails with -1, the party gives up holding and turns to a plain
// attack on the same target. The caller must therefore expect m_Mission to have changed.
void AIWarParty::HoldSplitOff() {
    AssignRoles(m_Mission, m_Phase, m_SubMission, m_SubPhase, m_StageSector, m_AuxTarget, m_TargetSector);
    m_SubPhase = 18;
    if (SplitOffSubMission() == -1)
        SetMission(kMissionAttack, 0, -1, -1, m_StageSector, m_AuxTarget, m_TargetSector);
}

// Rates eight hidden points round the target by the cover of their sector, climbs from the best
// one to denser woods, and walks from there toward the target to find the edge. The result is the
// centre of the edge sector, or a free spot at the heart when no edge is found. m_Points is
// overwritten on the way.
K_Vector3 AIWarParty::ChooseCover(const K_Vector3& from, const K_Vector3& target) {
    using namespace hold_mission;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    SectorMap* pMap0 = m_pAI->GetSectorMap(0);
    LevelMap* pLevel = m_pAI->GetLevel();
    auto cover = [&](uint32_t s) { return pLevel ? pLevel->CountFlaggedSectorCells(s) : 0.0f; };
    std::vector<std::pair<float, int>> scored;
    for (int i = 0; i < 8; ++i) {
        m_Points[i] = FindHiddenPoint(target, RingDirection(i), enemy);
        float score = 0.0f;
        if (gFOW.IsPointVisible(enemy, m_Points[i].x, m_Points[i].y)) score = -50000.0f;
        // Being out of reach is worse than being seen, so this penalty replaces the one above. If
        // all eight points are bad, the least bad one is still used.
        if (!CanLeaderReach(from, m_Points[i])) score = -100000.0f;
        // A score still at 0 means that neither penalty applied, and only then does the cover
        // count. With point 0 seen (-50000), point 1 at cover 12 and point 2 at cover 40, point 2
        // wins. Equal scores keep the ring order because the sort is stable.
        if (score == 0.0f) {
            const uint32_t s = pMap0 ? pMap0->FindSector(m_Points[i].x, m_Points[i].y) : kNoSector;
            score = s != kNoSector ? cover(s) : -100000.0f;
        }
        scored.push_back({score, i});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first > b.first; });
    const K_Vector3 best = m_Points[scored[0].second];
    uint32_t s = pMap0 ? pMap0->FindSector(best.x, best.y) : kNoSector;
    if (s == kNoSector) return best;
    // Deeper into the woods while a neighbour has more cover.
    for (uint32_t steps = 0; steps < m_pAI->GetSectorCount(); ++steps) {
        // The first neighbour with more cover is taken, not the best one: from cover 30 with
        // neighbours 28, 35 and 50 in that order the step goes to 35. Cover rises with each step,
        // so no sector comes up twice, and the sector count bounds the loop.
        const AISectorInfo* pInfo = m_pAI->GetSector(s);
        uint32_t next = kNoSector;
        if (pInfo)
            for (uint32_t n : pInfo->m_Neighbours)
                if (cover(n) > cover(s)) {
                    next = n;
                    break;
                }
        if (next == kNoSector) break;
        s = next;
    }
    const AISectorInfo* pHeart = m_pAI->GetSector(s);
    const K_Vector3 heart = pHeart ? pHeart->m_Centre : best;
    Unit* pLeader = GetLeader();
    K_Vector3 r = heart;
    // When no free position is found, r is set back to the heart, whatever the search left in it.
    if (!FindFreePosition(heart, pLeader ? pLeader->GetRadius() : 1.0f, r, pLeader, 35.0f, nullptr, 0)) r = heart;
    EdgeWalk walk{m_pAI, enemy};
    GridLineWalk(r.x, r.y, target.x, target.y, 2.0f, 2.0f, VisitCoverEdge, &walk);
    if (!walk.edge) return r;
    // previous is the last covered sector before the thin one. It is unset when the walk met open
    // ground in its very first sector, and then that sector itself is used.
    const AISectorInfo* pEdge = m_pAI->GetSector(walk.previous != kNoSector ? walk.previous : walk.current);
    return pEdge ? pEdge->m_Centre : r;
}

// Phase 29 gathers, 30 waits for readiness, 31 picks the cover and starts a leg, 32 checks the
// arrival, 33 puts the members on guard and 34 holds. A phase outside this range starts at 29.
// Contact in 29..31 returns the party to 29, contact in 32 or 33 jumps to 34, and in both cases
// this update ends there.
void AIWarParty::UpdateAmbush() {
    using namespace hold_mission;
    if (m_Phase < 29 || m_Phase > 34) m_Phase = 29;
    if (CheckContact(34, 29, 31, 33)) return;
    Unit* pLeader = GetLeader();
    SectorMap* pMap0 = m_pAI->GetSectorMap(0);
    // The second pass lets phase 32 go straight into 31, so the next leg starts in the same
    // update. Two passes are enough because phase 31 returns on all its ways out.
    for (int again = 0; again < 2; ++again) {
        switch (m_Phase) {
        case 29:
            GatherAtTarget(30);
            return;
        case 30:
            WaitUntilReady(31);
            return;
        case 31: {
            if (!AreMembersIdle() || !pLeader) return;
            // The cover is chosen anew for each leg, so the goal can shift with what the enemy
            // sees by then.
            const K_Vector3 h = ChooseCover(pLeader->m_Position, TargetCentre());
            m_Waypoint = h;
            const uint32_t s = pMap0 ? pMap0->FindSector(h.x, h.y) : kNoSector;
            if (s == kNoSector) {
                SetMission(kMissionAttack, 0, -1, -1, 0xFFFF, 0xFFFF, m_TargetSector);
                return;
            }
            m_StageSector = s;
            PlanHiddenPath(m_Path, pLeader->m_Position, h);
            if (m_Path.GetCount() == 0) {
                Disband();
                return;
            }
            MoveAlongLeg();
            m_Phase = 32;
            return;
        }
        case 32:
            if (!AreMembersIdle()) return;
            if (!SameSpot(m_Waypoint, m_LegEnd)) {
                m_Phase = 31; // the next leg, planned from where the party stands
                continue;
            }
            // The screen leaves before the guard orders are given, so only the members that stay
            // receive them.
            if (m_SubMission != -1) {
                m_SubPhase = 18;
                if (SplitOffSubMission() == -1) {
                    SetMission(kMissionAttack, 0, -1, -1, m_StageSector, m_AuxTarget,
                               m_TargetSector);
                    // Leaving here keeps the phase that SetMission has set from being overwritten
                    // with 33.
                    return;
                }
            }
            m_Phase = 33;
            return;
        case 33: {
            if (!AreMembersIdle()) return;
            const AISectorInfo* pStage = m_pAI->GetSector(m_StageSector);
            const K_Vector3 c = pStage ? pStage->m_Centre : TargetCentre();
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (!IsLive(u)) continue;
                // Members leave the shared pathing group first, as from here on each one holds on
                // its own.
                GetUnitOrderSeam().ClearPathingGroup(u);
                UnitOrder order;
                std::memset(&order, 0, sizeof(order));
                order.m_Type = UnitOrders_Guard;
                order.m_Mode = kOrderModeGuard;
                order.SetParamFloat(0, c.x);
                order.SetParamFloat(1, c.y);
                // Kind -1 with handle 0xFFFF names no object, so the order guards the point in
                // parameters 0 and 1. The unit's own guard fields below are set to match.
                order.m_Params[2] = -1;
                order.m_Params[3] = 0xFFFF;
                u->SetOrder(&order);
                u->m_GuardTarget = 0xFFFF;
                u->m_GuardKind = -1;
                u->m_GuardPoint = K_Vector3(c.x, c.y, 0.0f);
                u->m_GuardPointValid = 1;
            }
            // The ambush counts as a success once the guards are posted, before there has been a
            // fight.
            m_Outcome.m_Succeeded = 1;
            m_Phase = 34;
            return;
        }
        default: {
            // Healing comes before the idle test, so it goes on while members are still moving or
            // fighting.
            HealWounded();
            if (!AreMembersIdle()) return;
            const AISectorInfo* pStage = m_pAI->GetSector(m_StageSector);
            const K_Vector3 c = pStage ? pStage->m_Centre : TargetCentre();
            K_Vector3 p = c;
            if (!FindFreePosition(c, pLeader ? pLeader->GetRadius() : 1.0f, p, pLeader, 35.0f, nullptr, 0)) p = c;
            int settled = 1;
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                // The limit is a squared distance, so members within 10 units stay where they are.
                // One that is 6 off in x and 9 in y, at equal height, gives 117 and is sent back.
                if (!IsLive(u) || PartyDistanceSquared(u->m_Position, p) <= 100.0f) continue;
                u->OrderMove(c.x, c.y, 1, 1, 1, u->GetRadius());
                settled = 0;
            }
            if (HoldChild(settled)) HoldSplitOff();
            return;
        }
        }
    }
}

// Takes the best-rated sector among the hidden points round the target, finds its highest cell and
// lets ClimbTerrain go on from there. Unlike ChooseCover it drops seen or unreachable points
// altogether; with none left it returns the target itself.
K_Vector3 AIWarParty::ChooseHill(const K_Vector3& from, const K_Vector3& target) {
    using namespace hold_mission;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    SectorMap* pMap0 = m_pAI->GetSectorMap(0);
    LevelMap* pLevel = m_pAI->GetLevel();
    std::vector<std::pair<float, uint32_t>> candidates; // (rating, sector)
    for (int i = 0; i < 8; ++i) {
        m_Points[i] = FindHiddenPoint(target, RingDirection(i), enemy);
        const K_Vector3& p = m_Points[i];
        if (gFOW.IsPointVisible(enemy, p.x, p.y) || !CanLeaderReach(from, p)) continue;
        const uint32_t s = pMap0 ? pMap0->FindSector(p.x, p.y) : kNoSector;
        const float rating = s == kNoSector ? -100000.0f : pLevel ? pLevel->GetSectorValue(s) : 0.0f;
        candidates.push_back({rating, s});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
                         return a.first > b.first;
                     });
    const AISectorInfo* pBest = candidates.empty() || candidates[0].second == kNoSector
                                    ? nullptr
                                    : m_pAI->GetSector(candidates[0].second);
    if (!pBest) return target;
    float top = -50000.0f;
    K_Vector3 x = pBest->m_Centre;
    // The end row and column are exclusive. A negative first row or column skips the scan and
    // leaves the sector's centre as the start. Of equally high cells the first one met is kept.
    for (int32_t row = pBest->m_FirstRow; row >= 0 && row < pBest->m_EndRow; ++row)
        for (int32_t col = pBest->m_FirstColumn; col >= 0 && col < pBest->m_EndColumn; ++col) {
            const K_Vector3 p = CellCentre(uint32_t(col), uint32_t(row));
            const float h = GetTerrainSeam().GetHeight(p.x, p.y);
            if (h > top) {
                top = h;
                x = p;
            }
        }
    return ClimbTerrain(x, target);
}

// Goes through the same steps as UpdateAmbush with phases 23..28: gather, wait, choose and march,
// check the arrival and climb, take up positions, hold. Contact in 23..25 returns the party to 23,
// contact in 26 or 27 jumps to the hold in 28.
void AIWarParty::UpdateHighGround() {
    using namespace hold_mission;
    if (m_Phase < 23 || m_Phase > 28) m_Phase = 23;
    if (CheckContact(28, 23, 25, 27)) return;
    Unit* pLeader = GetLeader();
    SectorMap* pMap0 = m_pAI->GetSectorMap(0);
    const AISectorInfo* pStage = nullptr;
    for (int again = 0; again < 2; ++again) {
        switch (m_Phase) {
        case 23:
            GatherAtTarget(24);
            return;
        case 24:
            WaitUntilReady(25);
            return;
        case 25: {
            if (!AreMembersIdle() || !pLeader) return;
            const K_Vector3 d = ChooseHill(pLeader->m_Position, TargetCentre());
            // A point of exactly (0, 0, 0) stands for no hill. The waypoint and the stage sector
            // then keep their old values and the party goes over to the attack.
            const int none = d.x == 0.0f && d.y == 0.0f && d.z == 0.0f;
            const uint32_t s = pMap0 && !none ? pMap0->FindSector(d.x, d.y) : kNoSector;
            if (!none) {
                m_Waypoint = d;
                m_StageSector = s == kNoSector ? 0xFFFF : s;
            }
            if (s == kNoSector) {
                SetMission(kMissionAttack, 0, -1, -1, 0xFFFF, 0xFFFF, m_TargetSector);
                AssignRoles(2, 0, -1, -1, 0xFFFF, 0xFFFF, m_TargetSector);
                return;
            }
            PlanHiddenPath(m_Path, pLeader->m_Position, d);
            if (m_Path.GetCount() == 0) {
                Disband();
                return;
            }
            MoveAlongLeg();
            m_Phase = 26;
            return;
        }
        case 26: {
            if (!AreMembersIdle()) return;
            if (!SameSpot(m_Waypoint, m_LegEnd)) {
                m_Phase = 25;
                continue;
            }
            if (m_SubMission != -1) {
                m_SubPhase = 18;
                if (SplitOffSubMission() == -1) {
                    SetMission(kMissionAttack, 0, -1, -1, m_StageSector, m_AuxTarget,
                               m_TargetSector);
                    return;
                }
            }
            pStage = m_pAI->GetSector(m_StageSector);
            // The march ends at the chosen waypoint; this last climb starts again from the centre
            // of the stage sector, or from the waypoint if that sector is missing.
            const K_Vector3 p = ClimbTerrain(pStage ? pStage->m_Centre : m_Waypoint, TargetCentre());
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (!IsLive(u)) continue;
                GetUnitOrderSeam().ClearPathingGroup(u);
                u->OrderMove(p.x, p.y, 0, 1, 1, u->GetRadius());
            }
            m_Phase = 27;
            return;
        }
        case 27:
            if (!AreMembersIdle()) return;
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (!IsLive(u)) continue;
                if (IsRangedType(u->m_Type)) {
                    u->ClearOrders();
                    continue;
                }
                // Held in place: idle with the stand-guard mode, as the hold command leaves it.
                u->ClearOrders();
                // The mode is written after ClearOrders because it belongs to the order that is
                // current from then on. There may be none, hence the test.
                if (UnitOrder* pIdle = u->GetCurrentOrder()) pIdle->m_Mode = kOrderModeStandGuard;
            }
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (IsLive(u) && m_pAI) m_pAI->UseMissionGearOf(u);
            }
            m_Outcome.m_Succeeded = 1;
            m_Phase = 28;
            return;
        default: {
            HealWounded();
            if (!AreMembersIdle()) return;
            pStage = m_pAI->GetSector(m_StageSector);
            const K_Vector3 p = ClimbTerrain(pStage ? pStage->m_Centre : m_Waypoint, TargetCentre());
            int settled = 1;
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (!IsLive(u) || PartyDistanceSquared(u->m_Position, p) <= 100.0f) continue;
                u->OrderMove(p.x, p.y, 1, 1, 1, u->GetRadius());
                settled = 0;
            }
            // A new split waits until the members are all near the top and no child is out.
            if (!HoldChild(settled)) return;
            HoldSplitOff();
            // HoldSplitOff turns the party to the attack when the split fails. The moves below
            // belong to the hill and must not be given then.
            if (m_Mission != kMissionHighGround) return;
            for (int i = 0; i < kWarPartySlots; ++i) {
                Unit* u = GetSlotUnit(i);
                if (IsLive(u)) u->OrderMove(p.x, p.y, 0, 1, 1, u->GetRadius());
            }
            return;
        }
        }
    }
}
