#pragma once
// Free-position and area search: whether a circle on the ground is free of units, buildings,
// objects and scenery, the free spot nearest a place on rings around a centre, and a few line
// and sector questions on the walkers' map. Reads the indexes and finders of the pathing world
// (SetPathingWorld); one query state for the module, main thread only.
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_Matrix;
class PathFinder;
class WorldObject;

constexpr uint32_t kPathRejectListSize = 16;

// A building's ground rectangle, transformed, for nearest-point tests. Kept in the building.
class FootprintEdges {
public:
    FootprintEdges();
    virtual ~FootprintEdges() = default;

    // Corners (x0, y1), (x1, y1), (x0, y0), (x1, y0) of the rectangle, transformed, z 0.
    void Set(float x0, float y0, float x1, float y1, const K_Matrix& transform);
    // The nearest point of the rectangle's edges to p; inside when p lies within both spans.
    void ClosestPoint(const K_Vector3& p, K_Vector3& out, int& inside) const;

    K_Vector3 m_Corners[4];
    K_Vector3 m_FirstDirection;
    K_Vector3 m_SecondDirection;
    float m_FirstLength;
    float m_SecondLength;
    float m_DiagonalLength;
};

// Per mover: the sectors that IsTooFarByPath found too far, while the mover stays in m_Sector.
struct PathRejectList {
    uint32_t m_Sector = 0xFFFF;
    uint32_t m_Count = 0;
    uint32_t m_Sectors[kPathRejectListSize] = {};
};

// Of two points the one nearer to p in x and y; the first on a tie.
const K_Vector3& NearerPoint(const K_Vector3& p, const K_Vector3& a, const K_Vector3& b);

void ResetFreePositionContext(); // game set-up and after a load

int IsInsideMap(const K_Vector3& point);
int IsPassableFor(const K_Vector3& point, PathFinder* pFinder);
int IsPositionFree(const K_Vector3& point, float radius, WorldObject* pMover, WorldObject* pOther,
                   int checkMovingUnits);
int IsPositionFreeOfStructures(const K_Vector3& point, float radius, WorldObject* pMover);
int FindFreePosition(const K_Vector3& centre, float spacing, K_Vector3& out, WorldObject* pMover,
                     float maxRadius, WorldObject* pOther, int needNearby);
int FindFreePositionRing(const K_Vector3& centre, float spacing, K_Vector3& out, float minRadius,
                         float maxRadius, WorldObject* pMover, int inward, WorldObject* pOther,
                         int needNearby);
int FindBestPositionInAnnulus(const K_Vector3& near, const K_Vector3& centre, float spacing,
                              K_Vector3& out, float minRadius, float maxRadius, WorldObject* pMover,
                              WorldObject* pOther, int needLineOfSight);
int IsWithinTwoSectors(const K_Vector3& a, const K_Vector3& b);
int IsTooFarByPath(WorldObject* pMover, float x, float y);
int FindFirstPassableCellOnLine(const K_Vector3& from, const K_Vector3& to, K_Vector3& out);
int FindFirstBlockedCellOnLine(const K_Vector3& from, const K_Vector3& to, K_Vector3& out);
