/*
 * Answers whether a circle on the ground is free by filling one shared query record and walking
 * the pathing world's indexes with callbacks that set its found flag. The ring searches build on
 * that: they generate candidate points around a centre, put them through IsPositionFree and then
 * apply optional sector, sight or path-length tests. The line searches work apart from the record,
 * clipping a segment to the map and walking its grid cells with their own state. Because the
 * record is shared and reset at the start of a query, a callback must not start another query
 * while one is being walked.
 */
#include "world/FreePosition.h"

#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_SineTable.h"
#include "world/GridLineWalk.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"

namespace freepos_internal {

constexpr float kTwoPi = 6.2831853f;
// Marks an exclusion entry that names nobody. IsExcluded skips such entries, so a null mover or a
// missing horse excludes nothing.
constexpr uint32_t kNoSlot = 0xFFFF;

inline float DistanceSquaredXY(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline K_Vector3 PositionOf(WorldObject* pObject) {
    K_Vector3 position;
    pObject->GetPosition(position);
    return position;
}

// The state of the IsPositionFree query in progress, read by the index callbacks. One for the
// module, reset at game set-up and after a load.
struct QueryState {
    K_Vector3 m_Point;
    float m_Radius;
    // Once set, the visitors return early and the remaining indexes are not walked.
    int m_Found;
    // Filled in the order mover, mover's horse, other unit, other unit's horse, so that a unit is
    // not blocked by itself or by the horse it rides or has claimed.
    uint32_t m_Excluded[4];
    // Non-zero judges a unit under a move order by where it is going instead of where it stands.
    int m_CheckMoving;
    int m_Index; // the index being walked
};

QueryState gQuery;

void ResetQuery() {
    gQuery = QueryState{};
    // Value initialisation leaves zeros here, and a zero would exclude the object with key 0, so
    // each entry is set to the empty mark.
    for (uint32_t& slot : gQuery.m_Excluded) slot = kNoSlot;
}

uint32_t SlotOf(WorldObject* pObject) {
    return pObject ? GetHandleSlot(pObject->GetHandle()) : kNoSlot;
}

// The mover's or other unit's mount, or else the horse it has claimed.
WorldObject* HorseOf(WorldObject* pUnit) {
    if (!pUnit) return nullptr;
    WorldObject* pMount = GetPathingSeam().GetMount(pUnit);
    return pMount ? pMount : GetPathingSeam().GetClaimedHorse(pUnit);
}

int IsExcluded(uint32_t key) {
    for (uint32_t slot : gQuery.m_Excluded)
        if (slot != kNoSlot && slot == key) return 1;
    return 0;
}

// Blocks when the two circles overlap or just touch: radii 1 and 1.5 give a reach of 2.5, so a
// squared distance of 6.25 still blocks.
int VisitUnit(uint32_t key, void*) {
    if (gQuery.m_Found || IsExcluded(key)) return 0;
    PathingSeam& seam = GetPathingSeam();
    WorldObject* pUnit = seam.GetIndexedObject(kSweepUnits, key);
    if (!pUnit || seam.IsDeadOrDying(pUnit)) return 0;
    // A unit on the move is expected to leave this spot. VisitDestination tests the place it is
    // heading for, so skipping it here goes together with that later walk.
    if (gQuery.m_CheckMoving && seam.GetCurrentOrderType(pUnit) == kMoveOrderType) return 0;
    const float reach = seam.GetRadius(pUnit) + gQuery.m_Radius;
    if (DistanceSquaredXY(PositionOf(pUnit), gQuery.m_Point) <= reach * reach) gQuery.m_Found = 1;
    return gQuery.m_Found;
}

int VisitBuilding(uint32_t key, void*) {
    if (gQuery.m_Found) return 0;
    WorldObject* pBuilding = GetPathingSeam().GetIndexedObject(kSweepBuildings, key);
    FootprintEdges* pEdges = pBuilding ? GetPathingSeam().GetFootprint(pBuilding) : nullptr;
    if (!pEdges) return 0;
    K_Vector3 closest;
    int inside = 0;
    pEdges->ClosestPoint(gQuery.m_Point, closest, inside);
    // The inside test is needed because ClosestPoint returns a point on the edges: deep inside a
    // large building the nearest edge can be farther away than the radius.
    if (inside || DistanceSquaredXY(closest, gQuery.m_Point) <= gQuery.m_Radius * gQuery.m_Radius)
        gQuery.m_Found = 1;
    return gQuery.m_Found;
}

// Makes no distance test of its own, so a movement-blocking object that the index reports for the
// square blocks the position, even if it lies near a corner of the square and outside the circle.
int VisitBlocker(uint32_t key, void*) {
    if (gQuery.m_Found) return 0;
    WorldObject* pObject = GetPathingSeam().GetIndexedObject(gQuery.m_Index, key);
    if (pObject && GetPathingSeam().BlocksMovement(pObject)) gQuery.m_Found = 1;
    return gQuery.m_Found;
}

int VisitDestination(uint32_t key, void*) {
    if (gQuery.m_Found || IsExcluded(key)) return 0;
    PathingSeam& seam = GetPathingSeam();
    // The keys of the destination index are unit keys, so the unit is looked up in the unit index
    // and the same exclusions apply.
    WorldObject* pUnit = seam.GetIndexedObject(kSweepUnits, key);
    K_Vector3 destination;
    if (!pUnit || !seam.GetMoveDestination(pUnit, destination)) return 0;
    const float reach = seam.GetRadius(pUnit) + gQuery.m_Radius;
    if (DistanceSquaredXY(destination, gQuery.m_Point) <= reach * reach) gQuery.m_Found = 1;
    return gQuery.m_Found;
}

// Buildings, objects and static objects, each only while nothing was found. Only whether
// something blocks counts, so each search stops at the first.
void QueryStructures(const SweepRect& square) {
    const PathingWorld& world = GetPathingWorld();
    if (!gQuery.m_Found && world.m_pBuildings)
        world.m_pBuildings->AnyInRect(VisitBuilding, nullptr, square);
    gQuery.m_Index = kSweepObjects;
    if (!gQuery.m_Found && world.m_pObjects)
        world.m_pObjects->AnyInRect(VisitBlocker, nullptr, square);
    // Static objects are looked up with index -1. This must be set before their walk, since
    // VisitBlocker passes it on to fetch the object.
    gQuery.m_Index = -1;
    if (!gQuery.m_Found && world.m_pStaticObjects)
        world.m_pStaticObjects->AnyInRect(VisitBlocker, nullptr, square);
}

// The mover's passability and reachability tests; 1 when they hold (or there is no mover).
int MoverCanGo(const K_Vector3& point, WorldObject* pMover, int reachAlways) {
    // Having no mover or no finder counts as able to go, so these tests only restrict units that
    // path.
    if (!pMover) return 1;
    PathFinder* pFinder = GetPathingSeam().GetFinder(pMover);
    if (!pFinder) return 1;
    if (!IsPassableFor(point, pFinder)) return 0;
    const K_Vector3 from = PositionOf(pMover);
    // A mover standing on ground it cannot pass skips the reach test, unless reachAlways is set,
    // and needs only a passable target. IsPositionFree passes 0 here and
    // IsPositionFreeOfStructures passes 1.
    if (!reachAlways && !IsPassableFor(from, pFinder)) return 1;
    return pFinder->CanReach(from, point);
}

// Candidate k of a ring: 0 at the start angle, then +1, -1, +2, -2, ... steps.
inline int RingOffset(uint32_t k) {
    return (k & 1) ? int((k + 1) / 2) : -int(k / 2);
}

// Circumference divided by spacing, rounded to nearest: radius 4 with spacing 2 gives 12.57, so 13
// candidates. A radius under about 0.08 of the spacing gives 0, which callers must check before
// dividing by it.
inline uint32_t RingCount(float radius, float spacing) {
    return uint32_t(kTwoPi * radius / spacing + 0.5f);
}

// Rounds halves away from zero, so -2.5 becomes -3. A bare cast would truncate towards zero.
inline int RoundToInt(float value) {
    return value >= 0.0f ? int(value + 0.5f) : -int(-value + 0.5f);
}

// The angle of a direction in x and y, 0 when it is zero.
float StartAngle(float dx, float dy) {
    const float length = K_Vector3(dx, dy, 0.0f).Length();
    if (!(length > 0.0f)) return 0.0f;
    const float theta = K_AcosF(dx / length);
    // The arc cosine covers only 0 to pi, so directions with negative dy are mirrored: (0, -1)
    // gives pi/2 and then 3pi/2.
    return dy < 0.0f ? kTwoPi - theta : theta;
}

// Clips the segment to the map's rectangle: 1 with the clipped ends, 0 when it misses.
int ClipToMap(K_Vector3& from, K_Vector3& to) {
    const PathingWorld& world = GetPathingWorld();
    float t0 = 0.0f, t1 = 1.0f;
    const float dx = to.x - from.x, dy = to.y - from.y;
    // One entry per side: left, right, low y, high y. A negative p means the segment enters across
    // that side and can raise t0; a positive p means it leaves and can lower t1. On a map 100
    // wide, x from -10 to 30 gives p -40 and q -10 on the left, so t0 becomes 0.25 and the start
    // moves to x 0.
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {from.x, world.m_MapWidth - from.x, from.y, world.m_MapHeight - from.y};
    for (int i = 0; i < 4; ++i) {
        // Rejects NaN, which compares false with everything and would otherwise slip past the
        // tests below.
        if (!(q[i] == q[i]) || !(p[i] == p[i])) return 0;
        // The segment runs parallel to this side: it is either wholly beyond it or not limited by
        // it, and the division below must not be reached.
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f) return 0;
            continue;
        }
        const float r = q[i] / p[i];
        if (p[i] < 0.0f) {
            if (r > t1) return 0;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return 0;
            if (r < t1) t1 = r;
        }
    }
    // The original start is kept because from is overwritten before to is computed. Both ends keep
    // their own z.
    const K_Vector3 a = from;
    if (t0 > 0.0f) from.Set(a.x + t0 * dx, a.y + t0 * dy, a.z);
    if (t1 < 1.0f) to.Set(a.x + t1 * dx, a.y + t1 * dy, to.z);
    return 1;
}

struct LineSearch {
    PathFinder* m_pFinder;
    int m_WantPassable;
    uint32_t m_Columns;
    uint32_t m_Rows;
    int m_Found;
    K_Vector3 m_Point;
};

// Returns 1 to go on with the walk and 0 to stop it at the first match. The point tested and
// reported is the cell's low corner, so cell (3, 5) gives (6, 10) and not a point on the line
// itself.
int VisitLineCell(uint32_t column, uint32_t row, int32_t, void* pUser) {
    LineSearch& search = *static_cast<LineSearch*>(pUser);
    if (column >= search.m_Columns || row >= search.m_Rows) return 1; // passed over
    const K_Vector3 corner(2.0f * float(column), 2.0f * float(row), 0.0f);
    // Both sides are reduced to truth values first, so a passable result other than 1 still
    // matches.
    if ((search.m_pFinder->IsPointPassable(corner) != 0) != (search.m_WantPassable != 0)) return 1;
    search.m_Found = 1;
    search.m_Point = corner;
    return 0;
}

// Leaves out untouched when there is no walker finder, the segment misses the map or no cell
// matches.
int FindCellOnLine(const K_Vector3& from, const K_Vector3& to, K_Vector3& out, int wantPassable) {
    const PathingWorld& world = GetPathingWorld();
    if (!world.m_pWalkerFinder) return 0;
    // The walk wraps round for points left of or below the grid: keep it on the map.
    K_Vector3 a = from, b = to;
    if (!ClipToMap(a, b)) return 0;
    LineSearch search{world.m_pWalkerFinder,
                      wantPassable,
                      uint32_t(world.m_MapWidth / 2.0f + 0.5f),
                      uint32_t(world.m_MapHeight / 2.0f + 0.5f),
                      0,
                      K_Vector3()};
    GridLineWalk(a.x, a.y, b.x, b.y, 2.0f, 2.0f, VisitLineCell, &search);
    if (!search.m_Found) return 0;
    out = search.m_Point;
    return 1;
}

} // namespace freepos_internal

// --- FootprintEdges

FootprintEdges::FootprintEdges()
    : m_FirstLength(0.0f), m_SecondLength(0.0f), m_DiagonalLength(0.0f) {}

// Corner 0 is the origin of both directions: corner 1 lies along the first, corner 2 along the
// second, and corner 3 is opposite.
void FootprintEdges::Set(float x0, float y0, float x1, float y1, const K_Matrix& transform) {
    m_Corners[0].Set(x0, y1, 0.0f);
    m_Corners[1].Set(x1, y1, 0.0f);
    m_Corners[2].Set(x0, y0, 0.0f);
    m_Corners[3].Set(x1, y0, 0.0f);
    for (K_Vector3& corner : m_Corners) {
        corner.Transform(transform);
        // Height is dropped after the transform, so directions and lengths are those of the
        // rectangle as seen from above.
        corner.z = 0.0f;
    }
    m_FirstDirection = m_Corners[1] - m_Corners[0];
    // The length must be taken before Normalize, which scales the vector to length 1. ClosestPoint
    // relies on both the true length and the unit direction.
    m_FirstLength = m_FirstDirection.Length();
    m_FirstDirection.Normalize();
    m_SecondDirection = m_Corners[2] - m_Corners[0];
    m_SecondLength = m_SecondDirection.Length();
    m_SecondDirection.Normalize();
    m_DiagonalLength = K_Vector3(m_FirstLength, m_SecondLength, 0.0f).Length();
}

// Projects p on both directions, clamps each projection to its span, and takes the nearest of the
// four resulting edge points. For a 10 by 4 rectangle, s 3 and u 1 give edge distances 1, 3, 3 and
// 7, so the result is 1 away and inside is 1. With s 12 and u 1 the answer is the point 2 away on
// the far side, and inside is 0.
void FootprintEdges::ClosestPoint(const K_Vector3& p, K_Vector3& out, int& inside) const {
    const K_Vector3 flat(p.x, p.y, 0.0f);
    const K_Vector3 fromCorner = flat - m_Corners[0];
    int withinFirst = 0, withinSecond = 0;
    K_Vector3 a0, a1, b0, b1;
    const float s = DotProduct(fromCorner, m_FirstDirection);
    if (s >= 0.0f && s <= m_FirstLength) {
        a0 = m_Corners[0] + m_FirstDirection * s;
        a1 = m_Corners[2] + m_FirstDirection * s;
        withinFirst = 1;
    } else if (s > m_FirstLength) {
        a0 = m_Corners[1];
        a1 = m_Corners[3];
    } else {
        a0 = m_Corners[0];
        a1 = m_Corners[2];
    }
    const float u = DotProduct(fromCorner, m_SecondDirection);
    if (u >= 0.0f && u <= m_SecondLength) {
        b0 = m_Corners[0] + m_SecondDirection * u;
        b1 = m_Corners[1] + m_SecondDirection * u;
        withinSecond = 1;
    } else if (u > m_SecondLength) {
        b0 = m_Corners[2];
        b1 = m_Corners[3];
    } else {
        b0 = m_Corners[0];
        b1 = m_Corners[1];
    }
    const K_Vector3 a = NearerPoint(p, a0, a1);
    const K_Vector3 b = NearerPoint(p, b0, b1);
    out = NearerPoint(p, a, b);
    inside = withinFirst && withinSecond;
}

// Returns a reference to one of its arguments, so the result must be copied while both still
// exist.
const K_Vector3& NearerPoint(const K_Vector3& p, const K_Vector3& a, const K_Vector3& b) {
    using freepos_internal::DistanceSquaredXY;
    return DistanceSquaredXY(p, b) < DistanceSquaredXY(p, a) ? b : a;
}

// --- the searches

void ResetFreePositionContext() {
    freepos_internal::ResetQuery();
}

// The upper limits are exclusive: on a map 100 wide, x 100 is outside. NaN coordinates are outside
// too.
int IsInsideMap(const K_Vector3& point) {
    const PathingWorld& world = GetPathingWorld();
    return point.x >= 0.0f && point.x < world.m_MapWidth && point.y >= 0.0f &&
           point.y < world.m_MapHeight;
}

// A null finder gives 0 here, while MoverCanGo lets a mover without a finder pass before it gets
// this far.
int IsPassableFor(const K_Vector3& point, PathFinder* pFinder) {
    return pFinder && pFinder->IsPointPassable(point);
}

int IsPositionFree(const K_Vector3& point, float radius, WorldObject* pMover, WorldObject* pOther,
                   int checkMovingUnits) {
    using namespace freepos_internal;
    if (!IsInsideMap(point) || !MoverCanGo(point, pMover, 0)) return 0;
    // Comes after the map and mover tests, which need no query state, and clears the found flag
    // and exclusions of the previous query.
    ResetQuery();
    gQuery.m_Point = point;
    gQuery.m_Radius = radius;
    gQuery.m_CheckMoving = checkMovingUnits;
    gQuery.m_Excluded[0] = SlotOf(pMover);
    gQuery.m_Excluded[1] = SlotOf(HorseOf(pMover));
    gQuery.m_Excluded[2] = SlotOf(pOther);
    gQuery.m_Excluded[3] = SlotOf(HorseOf(pOther));
    const SweepRect square{point.x - radius, point.y - radius, point.x + radius, point.y + radius};
    const PathingWorld& world = GetPathingWorld();
    if (world.m_pUnits) world.m_pUnits->AnyInRect(VisitUnit, nullptr, square);
    QueryStructures(square);
    if (!gQuery.m_Found && checkMovingUnits && world.m_pMoveDestinations)
        world.m_pMoveDestinations->AnyInRect(VisitDestination, nullptr, square);
    return !gQuery.m_Found;
}

// Ignores units altogether, so it sets no exclusions: the structure visitors never consult them.
int IsPositionFreeOfStructures(const K_Vector3& point, float radius, WorldObject* pMover) {
    using namespace freepos_internal;
    if (!IsInsideMap(point) || !MoverCanGo(point, pMover, 1)) return 0;
    ResetQuery();
    gQuery.m_Point = point;
    gQuery.m_Radius = radius;
    QueryStructures(
        SweepRect{point.x - radius, point.y - radius, point.x + radius, point.y + radius});
    return !gQuery.m_Found;
}

int FindFreePosition(const K_Vector3& centre, float spacing, K_Vector3& out, WorldObject* pMover,
                     float maxRadius, WorldObject* pOther, int needNearby) {
    return FindFreePositionRing(centre, spacing, out, 0.0f, maxRadius, pMover, 0, pOther,
                                needNearby);
}

// The spacing serves three purposes: the radius of the circle tested, the arc between candidates
// and the step between rings. Radii 0 to 5 with spacing 2 try rings 0, 2 and 4 outward, or 5, 3
// and 1 inward. Since out is written before each test, it can hold a rejected candidate after a
// return of 0, and its z is never set.
int FindFreePositionRing(const K_Vector3& centre, float spacing, K_Vector3& out, float minRadius,
                         float maxRadius, WorldObject* pMover, int inward, WorldObject* pOther,
                         int needNearby) {
    using namespace freepos_internal;
    // A spacing of 0 or less never moves to the next ring.
    if (!(spacing > 0.0f)) return 0;
    // The start angle faces the mover in x and y, whatever the centre's height.
    float theta0 = 0.0f;
    if (pMover) {
        const K_Vector3 at = PositionOf(pMover);
        theta0 = StartAngle(at.x - centre.x, at.y - centre.y);
    }
    float radius = inward ? maxRadius : minRadius;
    while (inward ? radius >= minRadius : radius <= maxRadius) {
        // The ring of radius 0 is the centre alone.
        const uint32_t count = radius == 0.0f ? 1u : RingCount(radius, spacing);
        const float step = count ? kTwoPi / float(count) : 0.0f;
        for (uint32_t k = 0; k < count; ++k) {
            const float theta = theta0 + float(RingOffset(k)) * step;
            out.x = centre.x + radius * K_CosF(theta);
            out.y = centre.y + radius * K_SinF(theta);
            if (!IsPositionFree(out, spacing, pMover, pOther, 1)) continue;
            // Applied only with a mover, and after the free test. It keeps out spots that are
            // close in a straight line but several sectors away from the centre.
            if (pMover && needNearby && !IsWithinTwoSectors(out, centre)) continue;
            return 1;
        }
        radius = inward ? radius - spacing : radius + spacing;
    }
    return 0;
}

int FindBestPositionInAnnulus(const K_Vector3& near, const K_Vector3& centre, float spacing,
                              K_Vector3& out, float minRadius, float maxRadius, WorldObject* pMover,
                              WorldObject* pOther, int needLineOfSight) {
    using namespace freepos_internal;
    if (!(spacing > 0.0f)) return 0;
    if (minRadius > maxRadius) {
        const float swap = minRadius;
        minRadius = maxRadius;
        maxRadius = swap;
    }
    // Equal radii are widened by 0.1, so an annulus of 5 to 5 starts its search at radius 5.1.
    if (minRadius == maxRadius) maxRadius = minRadius + 0.1f;
    const float d = K_Vector3(near.x - centre.x, near.y - centre.y, 0.0f).Length();
    float theta0 = 0.0f;
    if (d > 0.0f) {
        theta0 = K_AcosF((near.x - centre.x) / d);
        if (near.y < centre.y) theta0 = kTwoPi - theta0;
    }
    const float innerRadius = minRadius - spacing > 0.0f ? minRadius - spacing : 0.0f;
    const float inner = innerRadius * innerRadius;
    const float outer = (maxRadius + spacing) * (maxRadius + spacing);

    int accepted = 0;
    float best = 0.0f;
    // Works from the outermost ring inward and takes at most one candidate per ring, the first
    // that passes, as candidates fan out from the near point's angle. With the near point 10 from
    // the centre, radii 12 to 4 and spacing 2, a hit at distance 0 on ring 10 ends the search at
    // ring 8, where (10 - 8) squared is already no better.
    for (float radius = maxRadius; radius >= minRadius; radius -= spacing) {
        // No inner ring can come nearer to the near point than the best so far.
        if (accepted && (d - radius) * (d - radius) >= best) return 1;
        const uint32_t count = RingCount(radius, spacing);
        const float step = count ? kTwoPi / float(count) : 0.0f;
        for (uint32_t k = 0; k < count; ++k) {
            const float theta = theta0 + float(RingOffset(k)) * step;
            // Angles are rounded to tenths of a degree for the sine table: 1 radian becomes 573.
            // The value can be negative or exceed a full turn, because the offsets run to both
            // sides of the start angle.
            const int tenths = RoundToInt(theta * 57.29578f * 10.0f);
            const K_Vector3 candidate(centre.x + radius * CosTenthDegrees(tenths),
                                      centre.y + radius * SinTenthDegrees(tenths), 0.0f);
            const float fromCentre = DistanceSquaredXY(candidate, centre);
            // Candidates of one ring lie at practically the same distance from the centre, so one
            // that is too close ends the whole ring.
            if (fromCentre < inner) break;
            if (fromCentre > outer) continue;
            if (!IsPositionFree(candidate, spacing, pMover, pOther, 1)) continue;
            if (needLineOfSight && pMover &&
                !GetPathingSeam().HasLineOfSight(pMover, candidate, centre))
                continue;
            // Kept last since it may need a path measurement, and a failure is also recorded in
            // the mover's reject list.
            if (pMover && IsTooFarByPath(pMover, candidate.x, candidate.y)) continue;
            const float distance = DistanceSquaredXY(candidate, near);
            if (!accepted || distance < best) {
                out = candidate;
                best = distance;
            }
            accepted = 1;
            break;
        }
    }
    return accepted;
}

// Gives 1 when the sectors are the same, adjacent or share a neighbour: if b's sector borders 5
// and 5 borders a's sector, the points are near. The area test first spares the portal walk for
// sectors that are not connected at all.
int IsWithinTwoSectors(const K_Vector3& a, const K_Vector3& b) {
    const SectorMap* pMap = GetPathingWorld().m_pWalkerMap;
    if (!pMap) return 0;
    const uint32_t sa = pMap->FindSector(a.x, a.y), sb = pMap->FindSector(b.x, b.y);
    // A point in no sector is near nothing.
    if (sa == kNoSector || sb == kNoSector) return 0;
    if (sa == sb) return 1;
    if (!pMap->AreasConnected(pMap->GetArea(sa), pMap->GetArea(sb))) return 0;
    const PathSector* pB = pMap->GetSector(sb);
    for (uint32_t i = 0; i < pB->m_PortalCount; ++i) {
        const uint32_t neighbour = pB->m_pPortals[i].m_Neighbour;
        if (neighbour == sa) return 1;
        const PathSector* pNeighbour = pMap->GetSector(neighbour);
        if (!pNeighbour) continue;
        for (uint32_t j = 0; j < pNeighbour->m_PortalCount; ++j)
            if (pNeighbour->m_pPortals[j].m_Neighbour == sa) return 1;
    }
    return 0;
}

// Answers 1 whenever it cannot tell: without a mover, a walker map or a reject list, or when
// either end lies in no sector.
int IsTooFarByPath(WorldObject* pMover, float x, float y) {
    using namespace freepos_internal;
    const SectorMap* pMap = GetPathingWorld().m_pWalkerMap;
    PathRejectList* pList = pMover ? GetPathingSeam().GetRejectList(pMover) : nullptr;
    if (!pMap || !pList) return 1;
    const K_Vector3 from = PositionOf(pMover);
    const uint32_t s = pMap->FindSector(from.x, from.y), t = pMap->FindSector(x, y);
    if (s == kNoSector || t == kNoSector) return 1;
    // Rejections hold only for the sector the mover started from, so the list is emptied once it
    // is found in another.
    if (s != pList->m_Sector) {
        pList->m_Count = 0;
        pList->m_Sector = s;
    }
    // Rejection is by sector: after one point in it proved too far, other points there are refused
    // without measuring a path.
    for (uint32_t i = 0; i < pList->m_Count && i < kPathRejectListSize; ++i)
        if (pList->m_Sectors[i] == t) return 1;
    PathFinder* pFinder = GetPathingSeam().GetFinder(pMover);
    if (pFinder && !pFinder->IsPathLongerThan(from, K_Vector3(x, y, 0.0f), 50.0f)) return 0;
    // Once the list is full, further sectors are still refused but not remembered, so they are
    // measured again next time. A mover without a finder also ends up here.
    if (pList->m_Count < kPathRejectListSize) pList->m_Sectors[pList->m_Count++] = t;
    return 1;
}

int FindFirstPassableCellOnLine(const K_Vector3& from, const K_Vector3& to, K_Vector3& out) {
    return freepos_internal::FindCellOnLine(from, to, out, 1);
}

int FindFirstBlockedCellOnLine(const K_Vector3& from, const K_Vector3& to, K_Vector3& out) {
    return freepos_internal::FindCellOnLine(from, to, out, 0);
}
