// Movement out of the enemy's sight (hidden points along a direction, hidden paths that bend
// round what the enemy sees, the ring of approach points, the circling path round a target, the
// climb uphill) and the flank (mission 10: a split-off part circles round the target unseen, reports
// itself in position and attacks once its parent is engaged).
#include "ai/AI.h"
#include "ai/AIWarParty.h"
#include "ai/AIWarPartyHelpers.h"
#include "k_standard/K_OrientedBox.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "units/OrderSeams.h"
#include "units/Unit.h"
#include "world/FOW.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GridLineWalk.h"
#include "world/LevelMap.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace warparty_internal;

constexpr float kCos45 = 0.70710678f;
// Unit turns by 45-degree steps about the vertical axis, counter-clockwise.
const float kTurn[8][2] = {{1, 0}, {kCos45, kCos45}, {0, 1}, {-kCos45, kCos45},
                           {-1, 0}, {-kCos45, -kCos45}, {0, -1}, {kCos45, -kCos45}};

// Rotates d by steps of 45 degrees and drops its height. The double modulo maps negative counts
// onto the table: -1 becomes 7, so (1, 0) turns clockwise to about (0.71, -0.71).
K_Vector3 Turned(const K_Vector3& d, int steps) {
    const float* t = kTurn[((steps % 8) + 8) % 8];
    return K_Vector3(d.x * t[0] - d.y * t[1], d.x * t[1] + d.y * t[0], 0.0f);
}

// The ground direction from a to b as a unit vector; (0, 1, 0) when the two coincide.
K_Vector3 GroundDirection(const K_Vector3& a, const K_Vector3& b) {
    K_Vector3 d(b.x - a.x, b.y - a.y, 0.0f);
    // The negated test also catches a NaN length, so Normalize never divides by zero here.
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
    // The bounds are tested before either sector lookup, so FindSector is asked only about points
    // on the map.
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

// Returns 1 to go on and 0 to stop, as the other visitors here do. Unusable cells are skipped
// without touching the count, so the ten unseen cells may lie on both sides of an obstacle.
int VisitHidden(uint32_t col, uint32_t row, int32_t, void* pUser) {
    HiddenWalk& w = *static_cast<HiddenWalk*>(pUser);
    if (!IsUsableCell(w.pAI, col, row)) return 1;
    w.found = 1;
    w.col = col;
    w.row = row;
    // A seen cell restarts the count, which keeps a narrow shadow from ending the walk. The cell
    // was stored before this test, so a walk that runs out early can leave a seen cell as its
    // result.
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

// The cell is stored before the test, so when sight stops the walk the stored cell is the seen
// one. Usability plays no part here.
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
    // With prev still -1 a seen cell is no edge, so a path that starts in sight is reported only
    // after it has gone out of sight and come back.
    const int edge = seen && w.prev == 0;
    w.prev = seen;
    return edge ? 0 : 1;
}

} // namespace

// Walks from the origin to the map's border along the direction and takes the cell VisitHidden
// stored last. The result is not guaranteed to be unseen, so callers that depend on that test
// visibility again.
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
    // The box ends one unit short of the far borders, and its height range encloses the flat ray
    // at height 0.
    box.SetMinMaxXYZ(0.0f, world.m_MapWidth - 1.0f, 0.0f, world.m_MapHeight - 1.0f, -5.0f, 5.0f);
    K_Vector3 edge = from;
    box.IntersectRay(from, d, edge);
    HiddenWalk walk{m_pAI, seer};
    if (m_pAI) GridLineWalk(from.x, from.y, edge.x, edge.y, 2.0f, 2.0f, VisitHidden, &walk);
    if (walk.found) return CellPoint(walk.col, walk.row);
    Unit* pLeader = GetLeader();
    // Without a single usable cell on the way, a free spot near the border point serves instead,
    // and the border point itself is the starting value.
    K_Vector3 spot = edge;
    FindFreePosition(edge, pLeader ? pLeader->GetRadius() : 1.0f, spot, pLeader, 35.0f, nullptr, 0);
    return spot;
}

// Finds where a path first comes into the enemy's view. If no cell is seen, the result is the last
// cell walked, so success does not prove that sight exists. It returns 0 when no cell was walked,
// as with a list of fewer than two points.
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

// Builds a ring of points round the target and follows it to the hidden point closest to where the
// enemy's view begins. An empty list means the leader cannot reach the target; two copies of the
// start mean the far side gave no usable route.
void AIWarParty::PlanCirclingPath(const K_Vector3& from, const K_Vector3& to, AIPointList& list) {
    list.RemoveAll();
    if (!m_pAI || !CanLeaderReach(from, to)) return;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    m_Points[0] = from;
    // The direction points from the target back to the party, so index 0 is the party's own side
    // and index 4 lies opposite. Index 0 holds the start itself, not a searched point.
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
        // The far point counts as joined when both ends lie in the same category-3 area or in
        // connected ones. This is settled first, so PlanPath is not tried for an unjoined pair.
        joined = areaA != kNoArea && areaB != kNoArea && (areaA == areaB || pMap3->AreasConnected(areaA, areaB));
    }
    AIPointList back;
    K_Vector3 sight;
    if (!joined || !PlanPath(back, m_Points[4], to) || !SightPointOf(back, sight)) {
        // The tail becomes the waypoint in UpdateFlank, so the party's goal is then the place
        // where it already stands.
        list.AddTail(from);
        list.AddTail(from);
        return;
    }
    int k = 0;
    float best = 0.0f;
    int any = 0;
    for (int i = 0; i < 8; ++i) {
        // Seen points cannot be chosen. If all eight are seen, k stays 0 and the list holds only
        // the start.
        if (gFOW.IsPointVisible(enemy, m_Points[i].x, m_Points[i].y)) continue;
        const float dist = PartyDistanceSquared(m_Points[i], sight);
        if (!any || dist < best) {
            k = i;
            best = dist;
            any = 1;
        }
    }
    // Takes the shorter way round the ring: k = 3 gives 1, 2, 3 and k = 6 gives 7, 6. Point 4 is
    // four steps away on either side, so a random draw decides.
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

// Bends the ring path out of sight by adding one point per pass. Each pass walks the whole list
// afresh, because an inserted point changes the legs on both sides of it. After 20 passes the path
// is left as it is, and a list of two points is not refined.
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
                // The comparison must come before Remove, since t may not be used afterwards. The
                // seen end node goes as well, so the path finishes at the node before it.
                const int last = t == pSeen;
                list.Remove(t);
                if (last) break;
            }
            return;
        }
        // The middle of the seen leg is pushed outward, away from the target, until
        // FindHiddenPoint settles on a cell. The predecessor exists because pSeen was reached as
        // some node's next.
        const K_Vector3 mid = (pSeen->m_pPrev->m_Data + end) * 0.5f;
        list.InsertBefore(FindHiddenPoint(to, GroundDirection(to, mid), enemy), pSeen);
    }
}

// Runs one step of the flank. Phase 12 plans once and starts a leg, phase 13 waits for the members
// to arrive, and phase 14 fights. Any other phase restarts at 12.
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
            // Kept apart from the path so that phase 13 can tell the final leg from the earlier
            // ones.
            m_Waypoint = m_Path.GetTailNode()->m_Data;
            m_PathPlanned = 1;
        }
        MoveAlongLeg(1);
        m_Phase = 13;
        return;
    case 13: {
        if (!AreMembersIdle()) return;
        // An intermediate leg has ended. The nested call starts the next leg in this same update
        // instead of leaving the party idle until the following one; it also runs CheckContact
        // again first.
        if (!SamePoint(m_Waypoint, m_LegEnd)) {
            DropPassedPoints();
            m_Phase = 12;
            UpdateFlank();
            return;
        }
        m_PathPlanned = 0;
        m_InContact = 1; // in position: the parent may storm
        AIWarParty* pParent = m_ParentParty != -1 && m_pAI ? m_pAI->GetWarParty(m_ParentParty) : nullptr;
        // The phase stays 13 while the parent is not in contact, so this block repeats on each
        // update. A party without a parent goes straight on to the attack.
        if (pParent && !pParent->IsInContact()) return;
        const K_Vector3 c = TargetCentre();
        for (int i = 0; i < kWarPartySlots; ++i) {
            Unit* u = GetSlotUnit(i);
            if (!IsLive(u)) continue;
            // The old pathing group is cleared before the new order, so each unit gets its move to
            // the target on its own.
            GetUnitOrderSeam().ClearPathingGroup(u);
            u->OrderMove(c.x, c.y, 0, 1, 1, u->GetRadius());
        }
        m_Phase = 14;
        // Success is recorded when the attack is ordered, not when the fight is won.
        m_Outcome.m_Succeeded = 1;
        return;
    }
    default:
        FightNearest();
        // A party with a parent is not disbanded here, even when its members are idle.
        if (AreMembersIdle() && m_ParentParty == -1) Disband();
        return;
    }
}

namespace hidden_move {

using namespace warparty_internal;

// The walk of a hidden path's segments: unseen usable cells until the enemy sees one, then the
// seen stretch until the first usable cell it does not see.
struct StretchWalk {
    AI* pAI;
    int32_t seer;
    int seen = 0;  // a seen stretch has begun
    int ended = 0; // and ended
    int anyUnseen = 0;
    uint32_t unseenCol = 0, unseenRow = 0, seenCol = 0, seenRow = 0;
};

// The walk state outlives a single segment, so a stretch may begin in one and end in another.
// Unusable cells neither begin nor end it.
int VisitStretch(uint32_t col, uint32_t row, int32_t, void* pUser) {
    StretchWalk& w = *static_cast<StretchWalk*>(pUser);
    if (!IsUsableCell(w.pAI, col, row)) return 1;
    const int visible = gFOW.IsCellVisible(w.seer, int(col), int(row)) ? 1 : 0;
    if (!w.seen) {
        if (visible) {
            w.seen = 1;
            w.seenCol = col;
            w.seenRow = row;
        } else {
            w.anyUnseen = 1;
            w.unseenCol = col;
            w.unseenRow = row;
        }
        return 1;
    }
    if (visible) {
        // Overwritten for each seen cell, so in the end it marks the far end of the stretch, not
        // its start.
        w.seenCol = col;
        w.seenRow = row;
        return 1;
    }
    w.ended = 1;
    return 0;
}

struct AnySeenWalk {
    AI* pAI;
    int32_t seer;
    int seen = 0;
};

int VisitAnySeen(uint32_t col, uint32_t row, int32_t, void* pUser) {
    AnySeenWalk& w = *static_cast<AnySeenWalk*>(pUser);
    if (!IsUsableCell(w.pAI, col, row)) return 1;
    if (gFOW.IsCellVisible(w.seer, int(col), int(row))) {
        w.seen = 1;
        return 0;
    }
    return 1;
}

// Tests the three legs of a detour and stops at the first usable cell the enemy sees.
int IsDetourSeen(AI* pAI, int32_t seer, const K_Vector3 (&p)[4]) {
    AnySeenWalk w{pAI, seer};
    for (int i = 0; i < 3 && !w.seen; ++i)
        GridLineWalk(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, 2.0f, 2.0f, VisitAnySeen, &w);
    return w.seen;
}

// Adds squared legs, so the sum only ranks two detours and is no real distance. Legs of 3, 3, 3
// give 27, while 1, 1, 7 give 51 for the same total length.
float DetourLength(const K_Vector3 (&p)[4]) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) sum += PartyDistanceSquared(p[i], p[i + 1]);
    return sum;
}

// Gives null when the index lies past the end of the list.
K_List<K_Vector3>::Node* NodeAt(AIPointList& list, int index) {
    K_List<K_Vector3>::Node* n = list.GetHeadNode();
    for (int i = 0; n && i < index; ++i) n = n->m_pNext;
    return n;
}

// Clans without an entry yield -1, a type that NearestOfType then looks for like any other.
int32_t WatchtowerTypeOf(int32_t clan) {
    switch (clan) {
    case 0: return 13;
    case 2: return 53;
    case 3: return 39;
    case 5: return 66;
    default: return -1;
    }
}

int32_t PeasantHutTypeOf(int32_t clan) {
    switch (clan) {
    case 0: return 6;
    case 2: return 46;
    case 3: return 32;
    case 5: return 59;
    default: return -1;
    }
}

// The player's standing building of the type nearest the point among those reachable from it.
Building* NearestOfType(AI* pAI, int32_t player, int32_t type, const K_Vector3& point) {
    SectorMap* pMap = pAI->GetSectorMap(3);
    Building* pBest = nullptr;
    float best = 0.0f;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, cursor); b;
         b = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
        if (b->IsDestroyed() || b->GetType() != type) continue;
        const float d = PartyDistanceSquared(b->m_Position, point);
        // The cheap distance test runs before the reach query, so only buildings nearer than the
        // best so far are queried. On equal distance the first one found stays.
        if (pBest && d >= best) continue;
        if (pMap && !pMap->CanReach(point, b->m_Position)) continue;
        pBest = b;
        best = d;
    }
    return pBest;
}

float TerrainHeightAt(uint32_t col, uint32_t row) {
    const K_Vector3 p = CellPoint(col, row);
    return GetTerrainSeam().GetHeight(p.x, p.y);
}

} // namespace hidden_move

// Plans a path, finds the first stretch the enemy sees and replaces it with a detour on one side,
// for up to five passes. The list comes back empty when the target or a detour point cannot be
// reached. It overwrites m_Points 0 to 3 and, on success, m_StageSector.
void AIWarParty::PlanHiddenPath(AIPointList& list, const K_Vector3& from, const K_Vector3& to) {
    using namespace hidden_move;
    list.RemoveAll();
    if (!m_pAI || !CanLeaderReach(from, to)) return;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    list.AddTail(from);
    list.AddTail(to);
    for (int pass = 0; pass < 5; ++pass) {
        // The path through every list point, planned again from the start.
        AIPointList planned;
        planned.AddTail(from);
        K_Vector3 at = from;
        int ok = 1;
        for (K_List<K_Vector3>::Node* n = list.GetHeadNode()->m_pNext; n && ok; n = n->m_pNext) {
            AIPointList piece;
            ok = PlanPath(piece, at, n->m_Data);
            // Each piece begins where the previous one ended, so its head is skipped to avoid a
            // doubled point.
            for (K_List<K_Vector3>::Node* q = ok ? piece.GetHeadNode()->m_pNext : nullptr; q; q = q->m_pNext)
                planned.AddTail(q->m_Data);
            at = n->m_Data;
        }
        if (!ok) {
            list.RemoveAll();
            return;
        }
        list.RemoveAll();
        for (K_List<K_Vector3>::Node* n = planned.GetHeadNode(); n; n = n->m_pNext) list.AddTail(n->m_Data);

        StretchWalk walk{m_pAI, enemy};
        int entry = -1, exit = -1, index = 0;
        for (K_List<K_Vector3>::Node* n = list.GetHeadNode(); n && n->m_pNext; n = n->m_pNext, ++index) {
            const int wasSeen = walk.seen;
            const K_Vector3& a = n->m_Data;
            const K_Vector3& b = n->m_pNext->m_Data;
            GridLineWalk(a.x, a.y, b.x, b.y, 2.0f, 2.0f, VisitStretch, &walk);
            // Entry is the node before the stretch and exit the node after it. If sight begins
            // between nodes 1 and 2 and ends between 3 and 4, entry is 1, exit is 4, and nodes 2
            // and 3 are dropped below.
            if (!wasSeen && walk.seen) entry = index;
            if (walk.ended) {
                exit = index + 1;
                break;
            }
        }
        // A stretch that lasts to the end of the path is left alone, since there is no unseen cell
        // beyond it to rejoin.
        if (!walk.ended || entry < 0) break;
        // When the path starts in sight there is no unseen cell before the stretch, so the start
        // stands in for it.
        const K_Vector3 lastUnseen = walk.anyUnseen ? CellPoint(walk.unseenCol, walk.unseenRow) : from;
        const K_Vector3 lastSeen = CellPoint(walk.seenCol, walk.seenRow);
        const K_Vector3 mid = (lastUnseen + lastSeen) * 0.5f;
        // Points back toward the approach. One step to either side leans toward the entry and two
        // steps go straight sideways, so a detour visits the one-step point first.
        const K_Vector3 u = GroundDirection(mid, lastUnseen);
        m_Points[0] = FindHiddenPoint(mid, Turned(u, -2), enemy);
        m_Points[1] = FindHiddenPoint(mid, Turned(u, -1), enemy);
        m_Points[2] = FindHiddenPoint(mid, Turned(u, 1), enemy);
        m_Points[3] = FindHiddenPoint(mid, Turned(u, 2), enemy);
        K_List<K_Vector3>::Node* pEntry = NodeAt(list, entry);
        K_List<K_Vector3>::Node* pExit = NodeAt(list, exit);
        while (pEntry->m_pNext != pExit) list.Remove(pEntry->m_pNext);
        const K_Vector3 e = pEntry->m_Data, x = pExit->m_Data;
        const K_Vector3 left[4] = {e, m_Points[1], m_Points[0], x};
        const K_Vector3 right[4] = {e, m_Points[2], m_Points[3], x};
        const int leftSeen = IsDetourSeen(m_pAI, enemy, left);
        const int rightSeen = IsDetourSeen(m_pAI, enemy, right);
        int takeLeft = 1;
        // An unseen side beats a seen one. If both are alike, the smaller DetourLength wins, with
        // ties going to the left.
        if (leftSeen != rightSeen)
            takeLeft = !leftSeen;
        else
            takeLeft = DetourLength(left) <= DetourLength(right);
        const K_Vector3(&chosen)[4] = takeLeft ? left : right;
        // Both go in before the same node, so they keep their order. The next pass plans through
        // them as fixed stops.
        list.InsertBefore(chosen[1], pExit);
        list.InsertBefore(chosen[2], pExit);
    }
    if (PathFinder* pFinder = LeaderFinder())
        for (K_List<K_Vector3>::Node* p = list.GetHeadNode(); p; p = p->m_pNext) {
            K_Vector3 passable;
            // A point without a passable neighbour keeps its place.
            if (pFinder->FindPassableNeighbour(p->m_Data, &passable)) p->m_Data = passable;
        }
    SectorMap* pMap0 = m_pAI->GetSectorMap(0);
    if (!pMap0 || !list.GetTailNode()) return;
    const K_Vector3& last = list.GetTailNode()->m_Data;
    uint32_t s = pMap0->FindSector(last.x, last.y);
    if (s == kNoSector) s = pMap0->FindSector(to.x, to.y);
    // 0xFFFF marks that neither the path's last point nor the target lies in a walker sector.
    m_StageSector = s == kNoSector ? 0xFFFF : s;
}

// Returns the index in m_Points of the chosen approach point, or -1 if no path could be planned.
// Scoring picks the point whose route to the target supplies the sight position; the answer is the
// unseen ring point nearest to that position. m_Path is left holding the direct path.
int AIWarParty::RingApproachPoints(const K_Vector3& from, const K_Vector3& to, int32_t scoring) {
    using namespace hidden_move;
    if (!m_pAI || !PlanPath(m_Path, from, to)) return -1;
    const int32_t enemy = m_pAI->GetEnemyPlayer();
    const K_List<K_Vector3>::Node* pTail = m_Path.GetTailNode();
    // The last leg of the direct path sets index 0, so the ring is aligned with the side from
    // which the party would arrive.
    const K_Vector3 before = pTail->m_pPrev ? pTail->m_pPrev->m_Data : from;
    const K_Vector3 d = GroundDirection(to, before);
    for (int i = 0; i < 8; ++i) m_Points[i] = FindHiddenPoint(to, Turned(d, i), enemy);

    const Player* pEnemy = gPlayerManager.GetPlayer(enemy);
    const int32_t clan = pEnemy ? pEnemy->GetClan() : -1;
    // A ring point with no tower (or hut) keeps the distance the previous point found.
    float towerDist = scoring == 5 ? 1000000.0f : 0.0f;
    float hutDist = 1000000.0f;
    std::vector<std::pair<float, int>> scored;
    for (int i = 0; i < 8; ++i) {
        const K_Vector3& p = m_Points[i];
        float score;
        if (!CanLeaderReach(from, p)) {
            score = -100000.0f;
        } else if (gFOW.IsPointVisible(enemy, p.x, p.y)) {
            score = -50000.0f;
        } else {
            if (Building* t = NearestOfType(m_pAI, enemy, WatchtowerTypeOf(clan), p))
                towerDist = PartyDistanceSquared(t->m_Position, p);
            if (scoring == 5) {
                if (Building* h = NearestOfType(m_pAI, enemy, PeasantHutTypeOf(clan), p))
                    hutDist = PartyDistanceSquared(h->m_Position, p);
                // Distance from towers raises the score and distance from huts lowers it twice as
                // fast: squared distances of 900 and 100 give 700. The other scoring prefers
                // points near a tower.
                score = towerDist - 2.0f * hutDist;
            } else {
                score = 50000.0f - towerDist;
            }
        }
        scored.push_back({score, i});
    }
    // Being stable, the sort keeps ring order among equal scores. All eight points were added, so
    // the first entry exists.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first > b.first; });
    AIPointList back;
    K_Vector3 sight;
    if (!PlanPath(back, m_Points[scored[0].second], to)) return -1;
    if (!SightPointOf(back, sight)) sight = m_Points[scored[0].second];
    int result = 0;
    float best = 0.0f;
    int any = 0;
    for (int i = 0; i < 8; ++i) {
        if (gFOW.IsPointVisible(enemy, m_Points[i].x, m_Points[i].y)) continue;
        const float dist = PartyDistanceSquared(m_Points[i], sight);
        if (!any || dist < best) {
            result = i;
            best = dist;
            any = 1;
        }
    }
    return result;
}

// Climbs cell by cell to higher ground the enemy does not see, and drifts toward a given point
// where no step leads up. It returns a free position near the cell where it ends.
K_Vector3 AIWarParty::ClimbTerrain(const K_Vector3& start, const K_Vector3& drift) {
    using namespace hidden_move;
    const int32_t enemy = m_pAI ? m_pAI->GetEnemyPlayer() : -1;
    const PathingWorld& world = GetPathingWorld();
    const int64_t cols = int64_t(world.m_MapWidth / 2.0f), rows = int64_t(world.m_MapHeight / 2.0f);
    uint32_t c0 = 0, r0 = 0;
    Terrain::WorldToCell(start.x, start.y, c0, r0);
    // Signed 64-bit cells let a step left of column 0 become -1, which the bounds test rejects,
    // instead of wrapping round.
    int64_t col = c0, row = r0;
    float h = TerrainHeightAt(c0, r0);
    // A cell the party may step on: inside, unseen, reachable, higher (or, drifting, as high).
    auto qualifies = [&](int64_t c, int64_t r, int orLevel, float& height) {
        if (c < 0 || r < 0 || c >= cols || r >= rows) return 0;
        if (gFOW.IsCellVisible(enemy, int(c), int(r))) return 0;
        height = TerrainHeightAt(uint32_t(c), uint32_t(r));
        if (!(orLevel ? height >= h : height > h)) return 0;
        return CanLeaderReach(start, CellPoint(uint32_t(c), uint32_t(r)));
    };
    // The first qualifying step is taken, not the steepest, so this order matters. The two-cell
    // steps can pass over a single cell that does not qualify.
    static const int kSteps[12][2] = {{-1, 0}, {-2, 0}, {-1, 1}, {-1, -1}, {1, 0}, {2, 0},
                                      {1, 1},  {1, -1}, {0, -1}, {0, -2},  {0, 1}, {0, 2}};
    auto sign = [](float v) { return v > 0.0f ? 1 : -1; };
    // Each step raises the height or moves toward the drift point, so the climb ends; the cap
    // only bounds a malformed terrain.
    for (int guard = 0; guard < 100000; ++guard) {
        int moved = 0;
        float height = 0.0f;
        for (const auto& s : kSteps)
            if (qualifies(col + s[0], row + s[1], 0, height)) {
                col += s[0];
                row += s[1];
                h = height;
                moved = 1;
                break;
            }
        if (moved) continue;
        const K_Vector3 here = CellPoint(uint32_t(col), uint32_t(row));
        // Drifting may keep the same height but not lose any, and stops within 2 units of the
        // drift point on this axis. After a drift step the loop tries to climb again.
        if (std::fabs(drift.x - here.x) > 2.0f && qualifies(col + sign(drift.x - here.x), row, 1, height)) {
            col += sign(drift.x - here.x);
            h = height;
            continue;
        }
        if (std::fabs(drift.y - here.y) > 2.0f && qualifies(col, row + sign(drift.y - here.y), 1, height)) {
            row += sign(drift.y - here.y);
            h = height;
            continue;
        }
        break;
    }
    float height = 0.0f;
    K_Vector3 here = CellPoint(uint32_t(col), uint32_t(row));
    if (std::fabs(drift.x - here.x) > 2.0f) {
        // Steps two cells back from the drift point if that cell is no lower. h is not updated
        // here, so the step along y is still measured against the height where the climb ended.
        const int64_t c = col - 2 * sign(drift.x - here.x);
        if (qualifies(c, row, 1, height)) col = c;
    }
    here = CellPoint(uint32_t(col), uint32_t(row));
    if (std::fabs(drift.y - here.y) > 2.0f) {
        const int64_t r = row - 2 * sign(drift.y - here.y);
        if (qualifies(col, r, 1, height)) row = r;
    }
    here = CellPoint(uint32_t(col), uint32_t(row));
    Unit* pLeader = GetLeader();
    K_Vector3 spot = here;
    // On failure the cell itself is returned, whatever the search may have written into spot.
    if (!FindFreePosition(here, pLeader ? pLeader->GetRadius() : 1.0f, spot, pLeader, 35.0f, nullptr, 0))
        spot = here;
    return spot;
}
