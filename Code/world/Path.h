#pragma once
// Paths: lists of waypoints from a mover's position to its destination, planned by a path
// finder. Paths and waypoints come from fixed pools made at game set-up and freed at its end;
// a path belongs to whoever created it until it is released. Saved games refer to paths by
// their pool index.
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_File;
class PathFinder;

constexpr uint32_t kPathPoolSize = 2000;
constexpr uint32_t kPathWaypointPoolSize = 40000;

class PathWaypoint {
public:
    K_Vector3 m_Position;
    K_Vector3 m_LookAhead;    // written by Path::HasPassedWaypoint
    K_Vector3 m_LegDirection; // of the leg arriving here: unit length in x and y, z 0
    uint32_t m_Flags = 0;     // 0 when created; the mover sets it
    uint32_t m_Word = 0;      // 0 when created; saved with the path

    PathWaypoint* GetNext() const { return m_pNext; }

private:
    friend class Path;
    friend int InitPathPool(float, float);
    PathWaypoint* m_pNext = nullptr; // within the owning path
    PathWaypoint* m_pPrev = nullptr;
    K_List<PathWaypoint*>::Node* m_pPoolNode = nullptr; // in the free or the active list
};

class Path {
public:
    Path();
    virtual ~Path() = default;
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    // None when the target is unreachable (unless the check is skipped), a pool is empty, or the
    // plan fails; nothing stays taken from the pools then.
    static Path* Create(const K_Vector3& start, const K_Vector3& destination, PathFinder* pFinder,
                        int skipReachCheck);
    static Path* CreateUnchecked(const K_Vector3& start, const K_Vector3& destination,
                                 PathFinder* pFinder);
    static void Release(Path* pPath);

    uint32_t GetWaypointCount() const { return m_WaypointCount; }
    PathWaypoint* FirstWaypoint() {
        m_pCursor = m_pFirst;
        return m_pFirst;
    }
    PathWaypoint* LastWaypoint() const { return m_pLast; }
    PathWaypoint* PopWaypoint();                          // the new first, or none
    PathWaypoint* PushWaypoint(const K_Vector3& point);   // none when the pool is empty
    PathWaypoint* AppendWaypoint(const K_Vector3& point); // none when the pool is empty

    int Plan(const K_Vector3& start);
    void Smooth(const K_Vector3& start);
    float GetLength(const K_Vector3& from) const;
    int HasPassedWaypoint(const K_Vector3& position, const K_Vector3& lookAhead, int useLookAhead);

    PathFinder* GetFinder() const { return m_pFinder; }
    void SetFinder(PathFinder* pFinder) { m_pFinder = pFinder; }
    int GetPoolIndex() const { return m_PoolIndex; }

private:
    friend int InitPathPool(float, float);
    friend void ShutdownPathPool();
    friend Path* TakePathByIndex(int index);
    friend Path* FindActivePath(int index);
    friend Path* GetNextActivePath(const Path* pPath);
    friend int SetFreePathOrder(const int* pIndexes, uint32_t count);
    void RemoveWaypoint(PathWaypoint* pWaypoint); // back to the pool

    PathFinder* m_pFinder;
    PathWaypoint* m_pFirst;
    PathWaypoint* m_pLast;
    PathWaypoint* m_pCursor;
    uint32_t m_WaypointCount;
    int m_PoolIndex;
    K_List<Path*>::Node* m_pPoolNode; // in the free or the active list
    int m_Taken;
};

// 1 once both pools are made (they are remade when already live). The map size is in world
// units.
int InitPathPool(float mapWidth, float mapHeight);
void ShutdownPathPool();
int IsPathPoolLive();
uint32_t GetFreePathCount();
uint32_t GetFreeWaypointCount();
float GetPathPoolMapWidth();
float GetPathPoolMapHeight();
// Loading: the active path with that index, or none for an index out of range or not taken;
// and taking a given free path (none when out of range or already taken).
Path* FindActivePath(int index);
Path* TakePathByIndex(int index);
// The active paths in active-list order (the saved order); none at the end.
Path* GetFirstActivePath();
Path* GetNextActivePath(const Path* pPath);
// The free list's order, which a saved game leaves out (a loaded pool frees in index order):
// the free paths' indexes from the one taken next (at most `max`; the free count returned), and
// the list put back in a given order (1 when the indexes name every free path once; else 0 and
// nothing changes). Tests use them to hand a running game's order to a loaded one.
uint32_t GetFreePathOrder(int* pIndexes, uint32_t max);
int SetFreePathOrder(const int* pIndexes, uint32_t count);

constexpr int32_t kPathListVersion = 100;
constexpr uint32_t kSavedWaypointBytes = 44;

// The saved game's validation marker: "GOOD" and the low byte of the file's marker counter, which
// goes up by one for each marker written or checked. Until the saved-game frame owns the counter
// its parts pass it in.
int WriteSavedGameMarker(K_File& file, uint32_t& markerCounter);
int CheckSavedGameMarker(K_File& file, uint32_t& markerCounter); // 1 when it matches

// The path pool's part of a saved game. Loading takes each saved path by its pool index and
// gives it the walkers' finder; on any failure it reports why, returns every path it took to
// the pool and returns 0.
int SavePathList(K_File& file, uint32_t& markerCounter);
int LoadPathList(K_File& file, uint32_t& markerCounter, PathFinder* pWalkerFinder);
