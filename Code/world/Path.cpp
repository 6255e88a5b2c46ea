/*
 * Keeps a fixed pool of paths and waypoints and builds routes from them. InitPathPool must run
 * first; until then, and after ShutdownPathPool, creating a path gives null. A new path starts
 * with its destination as the sole waypoint, and Plan then asks the PathFinder for a route if the
 * straight line is blocked, and smooths the result. A follower tests the first waypoint with
 * HasPassedWaypoint and drops it with PopWaypoint. Release hands the path and its waypoints back
 * to the pool.
 */
#include "world/Path.h"

#include "k_standard/K_Memory.h"
#include "world/PathFinder.h"

#include <vector>

namespace path_pool {

// Free lists hand out from the head and take releases at the head, so the most recently
// released item is reused first; taken items go to the tail of the active lists. Saved games
// name paths by index, so these orders are part of what peers and saves agree on.
struct Pools {
    // 1 only while the arrays and lists exist. The functions that reach into the pool from outside
    // test it first.
    int m_Live = 0;
    float m_MapWidth = 0.0f;
    float m_MapHeight = 0.0f;
    Path* m_pPaths = nullptr;
    PathWaypoint* m_pWaypoints = nullptr;
    K_List<Path*> m_FreePaths;
    K_List<Path*> m_ActivePaths;
    K_List<PathWaypoint*> m_FreeWaypoints;
    K_List<PathWaypoint*> m_ActiveWaypoints;
};

Pools g_Pools;

// Null when the pool is down or used up. The waypoint is on neither list afterwards and its
// m_pPoolNode is out of date, so the caller must add it to the active list and store the new node.
PathWaypoint* TakeWaypoint() {
    Pools& p = g_Pools;
    if (!p.m_Live || p.m_FreeWaypoints.GetCount() == 0) return nullptr;
    PathWaypoint* pWaypoint = nullptr;
    p.m_FreeWaypoints.RemoveHead(&pWaypoint);
    return pWaypoint;
}

// Leg direction of a waypoint from a point: the x-y difference, normalised (zero stays zero).
K_Vector3 LegFrom(const K_Vector3& point, const K_Vector3& waypoint) {
    // z is left at 0, so height differences never affect a leg. From (0, 0) to (3, 4) the leg is
    // (0.6, 0.8).
    K_Vector3 d(waypoint.x - point.x, waypoint.y - point.y, 0.0f);
    d.Normalize();
    return d;
}

} // namespace path_pool

using path_pool::g_Pools;

Path::Path()
    : m_pFinder(nullptr), m_pFirst(nullptr), m_pLast(nullptr), m_pCursor(nullptr),
      m_WaypointCount(0), m_PoolIndex(-1), m_pPoolNode(nullptr), m_Taken(0) {}

// Starts by shutting down a live pool, so calling it again drops all existing paths and pointers
// to them. The free lists are filled in index order, which makes path 0 the first one taken.
int InitPathPool(float mapWidth, float mapHeight) {
    ShutdownPathPool();
    path_pool::Pools& p = g_Pools;
    p.m_pPaths = new (K_Alloc(sizeof(Path) * kPathPoolSize)) Path[kPathPoolSize];
    p.m_pWaypoints = new (K_AllocZeroed(kPathWaypointPoolSize, sizeof(PathWaypoint)))
        PathWaypoint[kPathWaypointPoolSize];
    p.m_FreePaths.Init(kPathPoolSize, 0);
    p.m_ActivePaths.Init(kPathPoolSize, 0);
    p.m_FreeWaypoints.Init(kPathWaypointPoolSize, 0);
    p.m_ActiveWaypoints.Init(kPathWaypointPoolSize, 0);
    for (uint32_t i = 0; i < kPathPoolSize; ++i) {
        Path& path = p.m_pPaths[i];
        path.m_PoolIndex = int(i);
        path.m_pPoolNode = p.m_FreePaths.AddTail(&path);
    }
    for (uint32_t i = 0; i < kPathWaypointPoolSize; ++i)
        p.m_pWaypoints[i].m_pPoolNode = p.m_FreeWaypoints.AddTail(&p.m_pWaypoints[i]);
    // Touch each active list's node block now, so taking never allocates later.
    K_List<Path*>::Node* pPathNode = p.m_ActivePaths.AddTail(nullptr);
    // The added entry was only a null placeholder; it must go again, or a walk over the active
    // paths would meet it.
    p.m_ActivePaths.Remove(pPathNode);
    K_List<PathWaypoint*>::Node* pWaypointNode = p.m_ActiveWaypoints.AddTail(nullptr);
    p.m_ActiveWaypoints.Remove(pWaypointNode);
    p.m_MapWidth = mapWidth;
    p.m_MapHeight = mapHeight;
    // Set last, once the arrays and lists are complete.
    p.m_Live = 1;
    return 1;
}

// Does nothing on a pool that is not live, so a second call is harmless. The map size is kept and
// can still be read afterwards.
void ShutdownPathPool() {
    path_pool::Pools& p = g_Pools;
    if (!p.m_Live) return;
    p.m_FreePaths.Release();
    p.m_ActivePaths.Release();
    p.m_FreeWaypoints.Release();
    p.m_ActiveWaypoints.Release();
    // The paths were built by placement new in K_Alloc memory, so their destructors must be called
    // by hand before K_Free.
    for (uint32_t i = 0; i < kPathPoolSize; ++i) p.m_pPaths[i].~Path();
    K_Free(p.m_pPaths);
    K_Free(p.m_pWaypoints);
    p.m_pPaths = nullptr;
    p.m_pWaypoints = nullptr;
    p.m_Live = 0;
}

int IsPathPoolLive() {
    return g_Pools.m_Live;
}
uint32_t GetFreePathCount() {
    return g_Pools.m_Live ? g_Pools.m_FreePaths.GetCount() : 0;
}
uint32_t GetFreeWaypointCount() {
    return g_Pools.m_Live ? g_Pools.m_FreeWaypoints.GetCount() : 0;
}
float GetPathPoolMapWidth() {
    return g_Pools.m_MapWidth;
}
float GetPathPoolMapHeight() {
    return g_Pools.m_MapHeight;
}

// Turns a stored index back into a path; null for an index out of range or a path that is free at
// the moment.
Path* FindActivePath(int index) {
    if (!g_Pools.m_Live || index < 0 || index >= int(kPathPoolSize)) return nullptr;
    Path* pPath = &g_Pools.m_pPaths[index];
    return pPath->m_Taken ? pPath : nullptr;
}

Path* GetFirstActivePath() {
    if (!g_Pools.m_Live) return nullptr;
    K_List<Path*>::Node* pNode = g_Pools.m_ActivePaths.GetHeadNode();
    return pNode ? pNode->m_Data : nullptr;
}

// Steps along the active list through the path's own node. A released path gives null, so a loop
// that releases paths must fetch the next one before the release.
Path* GetNextActivePath(const Path* pPath) {
    if (!g_Pools.m_Live || !pPath || !pPath->m_Taken) return nullptr;
    K_List<Path*>::Node* pNode = pPath->m_pPoolNode->m_pNext;
    return pNode ? pNode->m_Data : nullptr;
}

// Returns the full number of free paths even when it exceeds max; only the first max indexes are
// written. With 5 free and max 3, three are stored and 5 is returned, and max 0 just asks for the
// count.
uint32_t GetFreePathOrder(int* pIndexes, uint32_t max) {
    if (!g_Pools.m_Live) return 0;
    uint32_t n = 0;
    for (const K_List<Path*>::Node* pNode = g_Pools.m_FreePaths.GetHeadNode(); pNode; pNode = pNode->m_pNext, ++n)
        if (n < max) pIndexes[n] = pNode->m_Data->GetPoolIndex();
    return n;
}

// Puts the free list into the given order, head first. The whole input is checked before the list
// is touched, so a refusal changes nothing. As the count matches and each index is in range, free
// and not repeated, the input must name exactly the free paths.
int SetFreePathOrder(const int* pIndexes, uint32_t count) {
    path_pool::Pools& p = g_Pools;
    if (!p.m_Live || count != p.m_FreePaths.GetCount()) return 0;
    std::vector<char> seen(kPathPoolSize, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const int index = pIndexes[i];
        if (index < 0 || index >= int(kPathPoolSize) || p.m_pPaths[index].m_Taken || seen[size_t(index)])
            return 0;
        seen[size_t(index)] = 1;
    }
    p.m_FreePaths.RemoveAll();
    for (uint32_t i = 0; i < count; ++i) {
        Path& path = p.m_pPaths[pIndexes[i]];
        // RemoveAll dropped the old nodes, so each path needs its new one for a later Remove.
        path.m_pPoolNode = p.m_FreePaths.AddTail(&path);
    }
    return 1;
}

// Claims one particular path wherever it stands in the free list; null if it is already taken.
// m_pPoolNode belongs to the free list while m_Taken is 0 and to the active list while it is 1, so
// node and flag must change together.
Path* TakePathByIndex(int index) {
    path_pool::Pools& p = g_Pools;
    if (!p.m_Live || index < 0 || index >= int(kPathPoolSize)) return nullptr;
    Path* pPath = &p.m_pPaths[index];
    if (pPath->m_Taken) return nullptr;
    p.m_FreePaths.Remove(pPath->m_pPoolNode);
    pPath->m_pPoolNode = p.m_ActivePaths.AddTail(pPath);
    pPath->m_Taken = 1;
    return pPath;
}

namespace path_pool {

Path* TakeFreePath() {
    if (!g_Pools.m_Live || g_Pools.m_FreePaths.GetCount() == 0) return nullptr;
    return TakePathByIndex(g_Pools.m_FreePaths.GetHeadNode()->m_Data->GetPoolIndex());
}

// setLeg matters when the straight line is clear, since Plan then returns without setting a leg.
// Without it the destination keeps a zero leg, and HasPassedWaypoint can pass it only by the
// look-ahead test.
Path* CreatePath(const K_Vector3& start, const K_Vector3& destination, PathFinder* pFinder,
                 int setLeg) {
    Path* pPath = TakeFreePath();
    if (!pPath) return nullptr;
    PathWaypoint* pDestination = pPath->PushWaypoint(destination);
    if (!pDestination) {
        // Release puts back what was taken, so a failed creation does not use up the pool.
        Path::Release(pPath);
        return nullptr;
    }
    pPath->SetFinder(pFinder);
    if (setLeg) pDestination->m_LegDirection = LegFrom(start, pDestination->m_Position);
    pDestination->m_Flags = 0;
    pDestination->m_Word = 0;
    if (!pPath->Plan(start)) {
        Path::Release(pPath);
        return nullptr;
    }
    return pPath;
}

} // namespace path_pool

Path* Path::Create(const K_Vector3& start, const K_Vector3& destination, PathFinder* pFinder,
                   int skipReachCheck) {
    if (!pFinder || !g_Pools.m_Live) return nullptr;
    if (!skipReachCheck && !pFinder->CanReach(start, destination)) return nullptr;
    return path_pool::CreatePath(start, destination, pFinder, 1);
}

// Leaves out only the CanReach test and the first leg. Planning still runs, and null still comes
// back if it fails or the pool is empty.
Path* Path::CreateUnchecked(const K_Vector3& start, const K_Vector3& destination,
                            PathFinder* pFinder) {
    if (!pFinder || !g_Pools.m_Live) return nullptr;
    return path_pool::CreatePath(start, destination, pFinder, 0);
}

// Ignores null and a path already released. Waypoints go back first to last, each to the head of
// the free list: if A was taken, then B pushed in front of it, B goes back before A and A is again
// the next to be taken.
void Path::Release(Path* pPath) {
    path_pool::Pools& p = g_Pools;
    if (!pPath || !p.m_Live || !pPath->m_Taken) return;
    while (pPath->m_pFirst) pPath->RemoveWaypoint(pPath->m_pFirst);
    pPath->m_pCursor = nullptr;
    pPath->m_pFinder = nullptr;
    p.m_ActivePaths.Remove(pPath->m_pPoolNode);
    pPath->m_pPoolNode = p.m_FreePaths.AddHead(pPath);
    pPath->m_Taken = 0;
}

// The waypoint must belong to this path, as its ends and count are adjusted here. The links are
// cleared, so a caller that walks on must have read m_pNext before. The next waypoint's leg is not
// recomputed.
void Path::RemoveWaypoint(PathWaypoint* pWaypoint) {
    path_pool::Pools& p = g_Pools;
    if (pWaypoint->m_pPrev)
        pWaypoint->m_pPrev->m_pNext = pWaypoint->m_pNext;
    else
        m_pFirst = pWaypoint->m_pNext;
    if (pWaypoint->m_pNext)
        pWaypoint->m_pNext->m_pPrev = pWaypoint->m_pPrev;
    else
        m_pLast = pWaypoint->m_pPrev;
    // A cursor on the removed waypoint moves to the one after it, or to null at the end, so it
    // never points to a freed waypoint.
    if (m_pCursor == pWaypoint) m_pCursor = pWaypoint->m_pNext;
    --m_WaypointCount;
    pWaypoint->m_pNext = pWaypoint->m_pPrev = nullptr;
    p.m_ActiveWaypoints.Remove(pWaypoint->m_pPoolNode);
    pWaypoint->m_pPoolNode = p.m_FreeWaypoints.AddHead(pWaypoint);
}

// Returns the new first waypoint, not the removed one; null when the path is now, or already was,
// empty.
PathWaypoint* Path::PopWaypoint() {
    if (m_pFirst) RemoveWaypoint(m_pFirst);
    return m_pFirst;
}

namespace path_pool {

PathWaypoint* NewWaypoint(const K_Vector3& point) {
    PathWaypoint* pWaypoint = TakeWaypoint();
    if (!pWaypoint) return nullptr;
    pWaypoint->m_Position = point;
    pWaypoint->m_LookAhead = K_Vector3();
    pWaypoint->m_LegDirection = K_Vector3();
    pWaypoint->m_Flags = 0;
    pWaypoint->m_Word = 0;
    return pWaypoint;
}

} // namespace path_pool

// Adds in front, so a route can be built backwards from its destination. The former first waypoint
// now gets its leg from the new point, while the new one has a zero leg until the caller sets it.
// Null, with the path unchanged, when no waypoint is free.
PathWaypoint* Path::PushWaypoint(const K_Vector3& point) {
    PathWaypoint* pWaypoint = path_pool::NewWaypoint(point);
    if (!pWaypoint) return nullptr;
    pWaypoint->m_pPoolNode = g_Pools.m_ActiveWaypoints.AddTail(pWaypoint);
    pWaypoint->m_pPrev = nullptr;
    pWaypoint->m_pNext = m_pFirst;
    if (m_pFirst) {
        m_pFirst->m_pPrev = pWaypoint;
        m_pFirst->m_LegDirection = path_pool::LegFrom(point, m_pFirst->m_Position);
    } else {
        m_pLast = pWaypoint;
    }
    m_pFirst = pWaypoint;
    ++m_WaypointCount;
    return pWaypoint;
}

// Adds behind the last waypoint, whose position gives the new leg. In an empty path there is no
// such point and the leg stays zero.
PathWaypoint* Path::AppendWaypoint(const K_Vector3& point) {
    PathWaypoint* pWaypoint = path_pool::NewWaypoint(point);
    if (!pWaypoint) return nullptr;
    pWaypoint->m_pPoolNode = g_Pools.m_ActiveWaypoints.AddTail(pWaypoint);
    pWaypoint->m_pNext = nullptr;
    pWaypoint->m_pPrev = m_pLast;
    if (m_pLast) {
        m_pLast->m_pNext = pWaypoint;
        pWaypoint->m_LegDirection = path_pool::LegFrom(m_pLast->m_Position, point);
    } else {
        m_pFirst = pWaypoint;
    }
    m_pLast = pWaypoint;
    ++m_WaypointCount;
    return pWaypoint;
}

int Path::Plan(const K_Vector3& start) {
    // An empty path has nothing to plan and counts as success, even without a finder; waypoints
    // without a finder are a failure.
    if (!m_pFirst || !m_pFinder) return m_pFirst ? 0 : 1;
    if (m_pFinder->IsLineClear(start, m_pFirst->m_Position)) return 1;
    if (!m_pFinder->PlanPath(start, this)) return 0;
    Smooth(start);
    // Set after Smooth, which may have removed the first waypoint; the first leg has to run from
    // start.
    m_pFirst->m_LegDirection = path_pool::LegFrom(start, m_pFirst->m_Position);
    m_pFirst->m_Flags = 0;
    m_pFirst->m_Word = 0;
    return 1;
}

// Drops each waypoint that a clear straight line from the last kept point to the one after it
// makes unnecessary. The destination always stays.
void Path::Smooth(const K_Vector3& start) {
    if (m_WaypointCount < 2 || !m_pFinder) return;
    K_Vector3 prev = start;
    PathWaypoint* pCur = m_pFirst;
    PathWaypoint* pNext = pCur->m_pNext;
    // With start S and waypoints A, B, D: if S to B is clear, A goes and B's leg is taken from S.
    // S to D is tried next; if that is blocked, B stays and the path is B, D. Only pCur is ever
    // removed, so pNext stays valid and the last waypoint survives.
    while (pNext) {
        if (m_pFinder->IsLineClear(prev, pNext->m_Position)) {
            RemoveWaypoint(pCur);
            pNext->m_LegDirection = path_pool::LegFrom(prev, pNext->m_Position);
        } else {
            prev = pCur->m_Position;
        }
        pCur = pNext;
        pNext = pNext->m_pNext;
    }
}

// Sums the legs in the x-y plane: from (0, 0) over (3, 4) to (3, 10) gives 5 + 6 = 11. An empty
// path gives 0.
float Path::GetLength(const K_Vector3& from) const {
    float length = 0.0f;
    K_Vector3 prev = from;
    for (const PathWaypoint* pWaypoint = m_pFirst; pWaypoint; pWaypoint = pWaypoint->m_pNext) {
        length += prev.DistanceXY(pWaypoint->m_Position);
        prev = pWaypoint->m_Position;
    }
    return length;
}

int Path::HasPassedWaypoint(const K_Vector3& position, const K_Vector3& lookAhead,
                            int useLookAhead) {
    PathWaypoint* pWaypoint = m_pFirst;
    if (!pWaypoint) return 0;
    // Direction from the waypoint to the position. Exactly on the waypoint it is zero, so both
    // tests below fail and the waypoint does not count as passed.
    K_Vector3 r(position.x - pWaypoint->m_Position.x, position.y - pWaypoint->m_Position.y, 0.0f);
    r.Normalize();
    K_Vector3 v;
    if (useLookAhead) {
        v.Set(lookAhead.x - position.x, lookAhead.y - position.y, 0.0f);
        v.Normalize();
        pWaypoint->m_LookAhead = v;
    } else {
        v = pWaypoint->m_LookAhead;
    }
    // Passed early if the look-ahead point leads away from the waypoint; nonzero flags switch this
    // test off. With the waypoint at (10, 0), position (9, 2) and look-ahead (9, 5), v is (0, 1)
    // and the product is about 0.89.
    if (pWaypoint->m_Flags == 0 && useLookAhead && DotProduct(v, r) > 0.0f) return 1;
    // Otherwise the position must lie beyond the line through the waypoint at right angles to its
    // leg. For waypoint (10, 0) and leg (1, 0), position (11, 2) has passed and (9, 2) has not.
    return DotProduct(r, pWaypoint->m_LegDirection) > 0.0f;
}
