// Movement out of the enemy's sight (hidden points along a direction, the circling path round a
// target) and the flank (mission 10: a split-off part circles round the target unseen, reports
// itself in position and attacks once its parent is engaged).
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "k_standard/K_OrientedBox.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GridLineWalk.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <cstdint>

namespace {

using namespace warparty_internal;

constexpr float kCos45 = 0.70710678f;
// Unit turns by 45-degree steps about the vertical axis, counter-clockwise.
const float kTurn[8][2] = {{1, 0}, {kCos45, kCos45}, {0, 1}, {-kCos45, kCos45},
                           {-1, 0}, {-kCos45, -kCos45}, {0, -1}, {kCos45, -kCos45}};

K_Vector3 Turned(const K_Vector3& d, int steps) {
    const float* t = kTurn[((steps % 8) + 8) % 8];
    return K_Vector3(d.x * t[0] - d.y * t[1], d.x * t[1] + d.y * t[0], 0.0f);
}

// The ground direction from a to b as a unit vector; (0, 1, 0) when the two coincide.
K_Vector3 GroundDirection(const K_Vector3& a, const K_Vector3& b) {
    K_Vector3 d(b.x - a.x, b.y - a.y, 0.0f);
    if (!(d.LengthSquared() > 0.0f)) return K_Vector3(0.0f, 1.0f, 0.0f);
    d.Normalize();
    return d;
}

K_Vector3 CellPoint(uint32_t col, uint32_t row) {
    float x = 0, y = 0;
    Terrain::CellToWorld(col, row, x, y);
    return K_Vector3(x, y, 0.0f);
}

// A cell in a walker sector whose category-3 sector is open.
int IsUsableCell(AI* pAI, uint32_t col, uint32_t row) {
    SectorMap* pMap0 = pAI->GetSectorMap(0);
    SectorMap* pMap3 = pAI->GetSectorMap(3);
    if (!pMap0 || !pMap3) return 0;
    const K_Vector3 p = CellPoint(col, row);
    const PathingWorld& world = GetPathingWorld();
    if (p.x < 0.0f || p.y < 0.0f || p.x >= world.m_MapWidth || p.y >= world.m_MapHeight) return 0;
    if (pMap0->FindSector(p.x, p.y) == kNoSector) return 0;
    const uint32_t s3 = pMap3->FindSector(p.x, p.y);
    const PathSector* pSector = s3 != kNoSector ? pMap3->GetSector(s3) : nullptr;
    return pSector && pSector->IsOpen();
}

// The walk toward a hidden point: the last usable cell, stopping after ten unseen in a row.
struct HiddenWalk {
    AI* pAI;
    int32_t seer;
    uint32_t unseen = 0;
    int found = 0;
    uint32_t col = 0, row = 0;
};

int VisitHidden(uint32_t col, uint32_t row, int32_t, void* pUser) {
    HiddenWalk& w = *static_cast<HiddenWalk*>(pUser);
    if (!IsUsableCell(w.pAI, col, row)) return 1;
    w.found = 1;
    w.col = col;
    w.row = row;
    if (gFOW.IsCellVisible(w.seer, int(col), int(row)))
        w.unseen = 0;
    else if (++w.unseen > 9)
        return 0;
    return 1;
}

// The walk until the enemy sees a cell: the last cell visited.
struct SightWalk {
    int32_t seer;
    int any = 0;
    uint32_t col = 0, row = 0;
};

int VisitUntilSeen(uint32_t col, uint32_t row, int32_t, void* pUser) {
    SightWalk& w = *static_cast<SightWalk*>(pUser);
    w.any = 1;
    w.col = col;
    w.row = row;
    return gFOW.IsCellVisible(w.seer, int(col), int(row)) ? 0 : 1;
}

// The walk for a seen cell that follows an unseen one; `prev` carries across segments.
struct EdgeWalk {
    int32_t seer;
    int prev = -1; // -1 nothing walked yet, 0 unseen, 1 seen
};

int VisitSightEdge(uint32_t col, uint32_t row, int32_t, void* pUser) {
    EdgeWalk& w = *static_cast<EdgeWalk*>(pUser);
    const int seen = gFOW.IsCellVisible(w.seer, int(col), int(row)) ? 1 : 0;
    const int edge = seen && w.prev == 0;
    w.prev = seen;
    return edge ? 0 : 1;
}

} // namespace

K_Vector3 AIWarParty::FindHiddenPoint(const K_Vector3& origin, const K_Vector3& direction,
                                      int32_t seer) {
    const PathingWorld& world = GetPathingWorld();
    K_Vector3 d(direction.x, direction.y, 0.0f);
    if (!(d.LengthSquared() > 0.0f))
        d = K_Vector3(0.0f, 1.0f, 0.0f);
    else
        d.Normalize();
    const K_Vector3 from(origin.x, origin.y, 0.0f);
    K_OrientedBox box;
    box.SetMinMaxXYZ(0.0f, world.m_MapWidth - 1.0f, 0.0f, world.m_MapHeight - 1.0f, -5.0f, 5.0f);
    K_Vector3 edge = from;
    box.IntersectRay(from, d, edge);
    HiddenWalk walk{m_pAI, seer};
    if (m_pAI) GridLineWalk(from.x, from.y, edge.x, edge.y, 2.0f, 2.0f, VisitHidden, &walk);
    if (walk.found) return CellPoint(walk.col, walk.row);
    Unit* pLeader = GetLeader();
    K_Vector3 spot = edge;
    FindFreePosition(edge, pLeader ? pLeader->GetRadius() : 1.0f, spot, pLeader, 35.0f, nullptr, 0);
    return spot;
}

int AIWarParty::SightPointOf(const AIPointList& list, K_Vector3& out) const {
    SightWalk walk{m_pAI ? m_pAI->GetEnemyPlayer() : -1};
    for (const K_List<K_Vector3>::Node* n = list.GetHeadNode(); n && n->m_pNext; n = n->m_pNext) {
        const K_Vector3& a = n->m_Data;
        const K_Vector3& b = n->m_pNext->m_Data;
        if (!GridLineWalk(a.x, a.y, b.x, b.y, 2.0f, 2.0f, VisitUntilSeen, &walk)) break;
    }
    if (!walk.any) return 0;
    out = CellPoint(walk.col, walk.row);
    return 1;
}

void AIWarParty::PlanCirclingPath(const K_Vector3& from, const K_Vector3& to, AIPointList& list) {
    list.RemoveAll();
    if (!m_pAI || !CanLeaderReach(from, to)) return;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    m_Points[0] = from;
    const K_Vector3 d = GroundDirection(to, from);
    for (int i = 1; i < 8; ++i) m_Points[i] = FindHiddenPoint(to, Turned(d, i), enemy);

    SectorMap* pMap0 = m_pAI->GetSectorMap(0);
    SectorMap* pMap3 = m_pAI->GetSectorMap(3);
    const uint32_t sTo = pMap0 ? pMap0->FindSector(to.x, to.y) : kNoSector;
    const uint32_t sFar = pMap0 ? pMap0->FindSector(m_Points[4].x, m_Points[4].y) : kNoSector;
    int joined = 0;
    if (sTo != kNoSector && sFar != kNoSector && pMap3) {
        const uint32_t a = pMap3->FindSector(to.x, to.y), b = pMap3->FindSector(m_Points[4].x, m_Points[4].y);
        const uint32_t areaA = a != kNoSector ? pMap3->GetArea(a) : kNoArea;
        const uint32_t areaB = b != kNoSector ? pMap3->GetArea(b) : kNoArea;
        joined = areaA != kNoArea && areaB != kNoArea && (areaA == areaB || pMap3->AreasConnected(areaA, areaB));
    }
    AIPointList back;
    K_Vector3 sight;
    if (!joined || !PlanPath(back, m_Points[4], to) || !SightPointOf(back, sight)) {
        list.AddTail(from);
        list.AddTail(from);
        return;
    }
    int k = 0;
    float best = 0.0f;
    int any = 0;
    for (int i = 0; i < 8; ++i) {
        if (gFOW.IsPointVisible(enemy, m_Points[i].x, m_Points[i].y)) continue;
        const float dist = PartyDistanceSquared(m_Points[i], sight);
        if (!any || dist < best) {
            k = i;
            best = dist;
            any = 1;
        }
    }
    int backwards = k > 3;
    if (k == 4) backwards = gAIRand.NextFloat(0.0f, 100.0f) < 50.0f;
    list.AddTail(m_Points[0]);
    if (k != 0)
        for (int i = backwards ? 7 : 1;; i += backwards ? -1 : 1) {
            list.AddTail(m_Points[i]);
            if (i == k) break;
        }
    if (list.GetCount() > 1) RefineCirclingPath(to, list);
}

void AIWarParty::RefineCirclingPath(const K_Vector3& to, AIPointList& list) {
    const PathingWorld& world = GetPathingWorld();
    const int32_t enemy = m_pAI ? m_pAI->GetEnemyPlayer() : -1;
    for (int pass = 0; pass < 20 && list.GetCount() >= 3; ++pass) {
        EdgeWalk walk{enemy};
        K_List<K_Vector3>::Node* pSeen = nullptr; // the end node of the seen segment
        for (K_List<K_Vector3>::Node* n = list.GetHeadNode(); n && n->m_pNext; n = n->m_pNext) {
            const K_Vector3& a = n->m_Data;
            const K_Vector3& b = n->m_pNext->m_Data;
            if (!GridLineWalk(a.x, a.y, b.x, b.y, 2.0f, 2.0f, VisitSightEdge, &walk)) {
                pSeen = n->m_pNext;
                break;
            }
        }
        if (!pSeen) return;
        const K_Vector3 end = pSeen->m_Data;
        if (end.x <= 2.0f || end.x >= world.m_MapWidth - 4.0f || end.y <= 2.0f ||
            end.y >= world.m_MapHeight - 4.0f) {
            // Toward the map's edge there is no going round: the path stops before it.
            for (K_List<K_Vector3>::Node* t = list.GetTailNode(); t; t = list.GetTailNode()) {
                const int last = t == pSeen;
                list.Remove(t);
                if (last) break;
            }
            return;
        }
        const K_Vector3 mid = (pSeen->m_pPrev->m_Data + end) * 0.5f;
        list.InsertBefore(FindHiddenPoint(to, GroundDirection(to, mid), enemy), pSeen);
    }
}

void AIWarParty::UpdateFlank() {
    if (m_Phase < 12 || m_Phase > 14) m_Phase = 12;
    // Contact moves the party into its fight, whose step runs in this same update.
    CheckContact(14, 12, 11, 13);
    Unit* pLeader = GetLeader();
    switch (m_Phase) {
    case 12:
        if (!pLeader) return;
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
        m_Phase = 13;
        return;
    case 13: {
        if (!AreMembersIdle()) return;
        if (!SamePoint(m_Waypoint, m_LegEnd)) {
            DropPassedPoints();
            m_Phase = 12;
            UpdateFlank();
            return;
        }
        m_PathPlanned = 0;
        m_InContact = 1; // in position: the parent may storm
        AIWarParty* pParent = m_ParentParty != -1 && m_pAI ? m_pAI->GetWarParty(m_ParentParty) : nullptr;
        if (pParent && !pParent->IsInContact()) return;
        const K_Vector3 c = TargetCentre();
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u)) continue;
            GetUnitOrderSeam().ClearPathingGroup(u);
            u->OrderMove(c.x, c.y, 0, 1, 1, u->GetRadius());
        }
        m_Phase = 14;
        m_Outcome.m_Succeeded = 1;
        return;
    }
    default:
        FightNearest();
        if (AreMembersIdle() && m_ParentParty == -1) Disband();
        return;
    }
}
