#pragma once
// Path finders: the interface movers plan with, and the one finder there is, which searches
// over the sectors and portals of a pathing category's sector map and answers passability from
// that category's grid. Game set-up makes one finder per walking category and keeps them in the
// path finder table; units keep their category's finder.
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"
#include "world/PathingCategories.h"

#include <cstdint>

class BitGrid;
class Path;
class PathSector;
class SectorMap;

class PathFinder {
public:
    virtual int IsLineClear(const K_Vector3& from, const K_Vector3& to) = 0;
    virtual int PlanPath(const K_Vector3& start, Path* pPath) = 0; // 0 when there is no route
    virtual int CanReach(const K_Vector3& from, const K_Vector3& to) = 0;
    virtual float GetPathLength(const K_Vector3& from, const K_Vector3& to) = 0; // FLT_MAX: none
    // Whether GetPathLength is more than `limit` (or not a number); a finder may know without
    // planning the path.
    virtual int IsPathLongerThan(const K_Vector3& from, const K_Vector3& to, float limit) {
        return !(GetPathLength(from, to) <= limit);
    }
    virtual int IsPointPassable(const K_Vector3& point) = 0;
    virtual int FindPassableNeighbour(const K_Vector3& point, K_Vector3* pOut) = 0;
    virtual ~PathFinder() = default;
};

// One per sector. A null sector means the search has not entered it; the start sector is the
// only entered one without a parent.
struct SectorSearchNode {
    const PathSector* m_pSector;
    const PathSector* m_pParent;
    uint32_t m_StepCount;
    float m_Cost;   // length travelled to the entry point
    float m_EntryX; // where the search entered the sector
    float m_EntryY;
};

class SectorPathFinder : public PathFinder {
public:
    // The map and grid stay owned by the level map and must outlive the finder. The size is the
    // map's in world units (two per cell); the grid may be smaller or empty, and any cell outside
    // its own size is impassable.
    SectorPathFinder(const SectorMap* pMap, const BitGrid* pGrid, float mapWidth, float mapHeight);
    ~SectorPathFinder() override;
    SectorPathFinder(const SectorPathFinder&) = delete;
    SectorPathFinder& operator=(const SectorPathFinder&) = delete;

    int IsLineClear(const K_Vector3& from, const K_Vector3& to) override;
    int PlanPath(const K_Vector3& start, Path* pPath) override;
    int CanReach(const K_Vector3& from, const K_Vector3& to) override;
    float GetPathLength(const K_Vector3& from, const K_Vector3& to) override;
    // A plan runs from `from` to its goal, which stays where it was asked unless that lies
    // outside the area the start reaches: when the goal stays, the path is no shorter than the
    // straight line, and a line longer than the limit answers without planning.
    int IsPathLongerThan(const K_Vector3& from, const K_Vector3& to, float limit) override;
    int IsPointPassable(const K_Vector3& point) override;
    int FindPassableNeighbour(const K_Vector3& point, K_Vector3* pOut) override;

    int IsInSector(float x, float y, uint32_t sector) const;
    // The sectors IsInSector(x, y, sector) holds for: the point's own and, on a cell border,
    // those just below it. Up to four, kNoSector for none.
    void GetSectorsOfPoint(float x, float y, uint32_t (&sectors)[4]) const;
    int IsInReachableArea(float x, float y, uint32_t area) const;
    // The first cell centre on the walk from `from` towards `to` whose sector's area is
    // connected to the area; 1 with the point and sector, or 0.
    int FindReachableCellOnLine(const K_Vector3& from, const K_Vector3& to, uint32_t area,
                                K_Vector3* pPoint, uint32_t* pSector) const;

    // A portal's centre and the point where a line crosses it. Sectors stored without portal
    // rectangles take the border the two sectors share.
    K_Vector2 PortalCentre(uint32_t sector, uint32_t portal) const;
    K_Vector2 ClipToPortal(uint32_t sector, uint32_t portal, const K_Vector2& a,
                           const K_Vector2& b) const;

    // Counters of the last plan, for tests and the benchmark.
    uint32_t GetSectorsExpanded() const { return m_SectorsExpanded; }
    void ResetSectorsExpanded() { m_SectorsExpanded = 0; } // a clear line plans nothing

    const SectorMap* GetSectorMap() const { return m_pMap; }

private:
    int IsCellPassable(int64_t column, int64_t row) const; // inside the grid and its bit set
    int IsSectorUsable(uint32_t sector) const;             // exists and open (or no roadblock)
    // PlanPath's start as it plans from: inside the map and moved onto a usable cell; 0 when
    // there is none (the plan fails).
    int AdjustStart(const K_Vector3& start, K_Vector3& s);
    void FitSectorCount();
    void ResetSearch();
    void InsertSorted(SectorSearchNode* pNode);
    void Resort();
    int BuildWaypoints(const K_Vector3& start, Path* pPath, uint32_t goalSector);
    int OldFormSegment(uint32_t sector, uint32_t portal, float* pSegment) const;

    const SectorMap* m_pMap;
    const BitGrid* m_pGrid;
    float m_MapWidth;
    float m_MapHeight;
    uint32_t m_NodeCount;
    SectorSearchNode* m_pNodes;
    K_List<SectorSearchNode*> m_OpenList;
    SectorSearchNode** m_ppSortScratch; // one entry per sector, for the stable re-sort
    uint32_t m_SectorsExpanded;
};

// The finders of the four pathing categories; category 1 (building placement) has none. The
// table does not own them: game set-up creates and deletes them.
class PathFinderTable {
public:
    PathFinderTable() : m_pFinders() {}
    PathFinder* Get(uint32_t category) const {
        return category < kPathingCategoryCount ? m_pFinders[category] : nullptr;
    }
    void Set(uint32_t category, PathFinder* pFinder) {
        if (category < kPathingCategoryCount) m_pFinders[category] = pFinder;
    }

private:
    PathFinder* m_pFinders[kPathingCategoryCount];
};
