// A unit's own movement machinery: its path, the destination marker, keeping it on the map and
// on passable ground, and stepping around buildings that stand across the way to the next
// waypoint by inserting waypoints at the footprint's corners.
#include "database/Data_Combat.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GridLineWalk.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/SweepIndex.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace unitmove_internal {
// The default for each movement seam. gMoveSeams points at these from the start, so callers go
// through its pointers without a null test.
MoveBuildingSeam gBuildings;
MovePlayerSeam gPlayers;
MoveTerrainSeam gTerrain;
MoveObjectSeam gObjects;
// The attack hand-over of an approach goes to the units' own attack order and engagement.
class UnitCombatHandOver : public MoveCombatSeam {
public:
    int PushAttack(Unit* pUnit, WorldObject* pTarget, int32_t commanded, int32_t commandValue,
                   int32_t mode, int32_t automatic) override {
        return pUnit->PushAttack(pTarget, commanded, commandValue, mode, automatic);
    }
    void StartRangedAttack(Unit* pUnit, WorldObject* pTarget) override {
        pUnit->StartRangedAttack(pTarget);
    }
    void Engage(Unit* pUnit, Unit* pTarget) override { pUnit->Engage(pTarget); }
    int32_t GetMaxAttackers(Unit* pTarget) override { return pTarget->GetMaxAttackers(); }
};
UnitCombatHandOver gCombat;
MoveCreatureSeam gCreatures;

// Bits of a waypoint's m_Flags. The first says that the way to the waypoint has been judged
// against buildings, and AvoidBuildings then leaves it alone.
constexpr uint32_t kWaypointDetourPlanned = 1;
constexpr uint32_t kWaypointNearBuilding = 2;
// Size of the handle buffers. The loops over a query test this limit as well as the returned
// count, so a larger count cannot read past the buffer.
constexpr uint32_t kMaxBuildingsSearched = 64;
// Serves both as the length of the probe ahead and as half the side of the square searched for
// buildings.
constexpr float kAvoidanceReach = 12.0f;

// Limits compared with this are squares too: 0.25 stands for half a unit, 25 for 5 units and 400
// for 20.
float GroundDistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

K_Vector3 Ground(const K_Vector3& v) {
    return K_Vector3(v.x, v.y, 0.0f);
}

// Points at the same place have no direction; UpdateLookAhead tests for a zero result before it
// turns anything.
K_Vector3 GroundDirection(const K_Vector3& from, const K_Vector3& to) {
    K_Vector3 d(to.x - from.x, to.y - from.y, 0.0f);
    d.Normalize();
    return d;
}

// The building's footprint laid on the ground (centre z 0) so that ground segments test it.
int GetGroundFootprint(uint32_t building, K_OrientedBox& box) {
    if (!gMoveSeams.m_pBuildings->GetFootprint(building, box)) return 0;
    box.m_Centre.z = 0.0f;
    return 1;
}

int Crosses(const K_OrientedBox& box, const K_Vector3& from, const K_Vector3& to) {
    K_Vector3 hit;
    return box.IntersectSegment(Ground(from), Ground(to), hit);
}

// The building nearest to `from` whose footprint the segment from -> end crosses nearer than
// `limit` (squared); the first found keeps a tie. kNoHandle for none.
uint32_t FindCrossingBuilding(const K_Vector3& from, const K_Vector3& end, float limit,
                              uint32_t skip) {
    uint32_t handles[kMaxBuildingsSearched];
    // The square is centred on `from` and does not grow with the segment, so a long leg is judged
    // only near its start.
    const uint32_t count = gMoveSeams.m_pBuildings->QueryBuildings(
        from.x - kAvoidanceReach, from.y - kAvoidanceReach, from.x + kAvoidanceReach,
        from.y + kAvoidanceReach, handles, kMaxBuildingsSearched);
    uint32_t best = kNoHandle;
    // Starting from the limit drops buildings beyond the goal: with a target 8 units away the
    // limit is 64, and a crossing at 9 units (81) does not count.
    float bestDistance = limit;
    for (uint32_t i = 0; i < count && i < kMaxBuildingsSearched; ++i) {
        if (handles[i] == skip) continue;
        K_OrientedBox box;
        if (!GetGroundFootprint(handles[i], box)) continue;
        K_Vector3 hit;
        if (!box.IntersectSegment(Ground(from), Ground(end), hit)) continue;
        const float d = GroundDistanceSquared(hit, from);
        if (d < bestDistance) {
            bestDistance = d;
            best = handles[i];
        }
    }
    return best;
}
} // namespace unitmove_internal

MoveSeams gMoveSeams = {&unitmove_internal::gBuildings, &unitmove_internal::gPlayers,
                        &unitmove_internal::gTerrain,   &unitmove_internal::gObjects,
                        &unitmove_internal::gCombat,    &unitmove_internal::gCreatures};

void ResetMoveSeams() {
    gMoveSeams.m_pBuildings = &unitmove_internal::gBuildings;
    gMoveSeams.m_pPlayers = &unitmove_internal::gPlayers;
    gMoveSeams.m_pTerrain = &unitmove_internal::gTerrain;
    gMoveSeams.m_pObjects = &unitmove_internal::gObjects;
    gMoveSeams.m_pCombat = &unitmove_internal::gCombat;
    gMoveSeams.m_pCreatures = &unitmove_internal::gCreatures;
}

// Units come from their own lookup, while kinds 1, 2, 3 and 11 go through the object seam. Another
// kind, or kNoHandle, gives null.
WorldObject* GetObjectByKindAndHandle(int32_t kind, uint32_t handle) {
    if (handle == kNoHandle) return nullptr;
    switch (kind) {
    case 0: return GetUnitByHandle(handle, 0);
    case 1:
    case 2:
    case 3:
    case 11: return gMoveSeams.m_pObjects->GetObject(kind, handle);
    default: return nullptr;
    }
}

// A rider's way is walked by its horse, so path code measures from the horse's position. A mount
// alone is not enough: until m_Riding is set the unit still moves itself.
Unit* Unit::GetMovingBody() {
    return (m_pMount && m_Riding) ? m_pMount : this;
}

// For a unit that holds no path yet: the pointer is set to null without a release. ResetMovement
// does release, so this has to run before the first reset.
void Unit::InitMovement(PathFinder* pFinder) {
    m_pPath = nullptr;
    m_pPathFinder = pFinder;
}

// Brings a slot back to its starting state before a unit uses it. The way ahead counts as clear
// and building avoidance is on until something finds otherwise.
void Unit::ResetMovement() {
    if (m_pPath) Path::Release(m_pPath);
    m_pPath = nullptr;
    // The unit's own steering values in place of the record's defaults.
    m_MotionRecord = UnitMotion();
    const float tuning[8] = {2.0f, 0.5f, 2.5f, 0.75f, 2.0f, 1.5f, 0.25f, 0.5f};
    for (int i = 0; i < 8; ++i) m_MotionRecord.m_Parameters[i] = tuning[i];
    m_LookAheadInUse = 0;
    m_GroupSteering = 0;
    for (K_Vector3& p : m_LastStepPositions) p = K_Vector3();
    m_LookAheadPoint = K_Vector3();
    m_AvoidanceCheckPoint = K_Vector3();
    m_ProbePoint = K_Vector3();
    m_PathingFields = UnitPathingFields();
    m_FormationAngle = 0.0f;
    m_FormationAngleSet = 0;
    m_WayAheadClear = 1;
    m_PlacementCheck = 1;
    m_DestinationFitted = 0;
    m_PathRejects = PathRejectList();
    ClearDestinationMarkers();
    // A reused slot must not carry the last unit's destination into its image.
    m_Destination.m_Position = K_Vector3();
}

// Ends the current movement but keeps the steering values and the formation angle. Clearing
// m_DestinationFitted lets UpdateLookAhead work again for the next path.
void Unit::StopPathMovement() {
    if (m_pPath) Path::Release(m_pPath);
    m_pPath = nullptr;
    m_DestinationFitted = 0;
    ClearDestinationMarkers();
}

// The old path is released first, so when none can be created the unit is left without a path and
// the caller gets null. The unit keeps ownership of the returned path and releases it itself.
Path* Unit::PlanPath(const K_Vector3& start, const K_Vector3& goal, PathFinder* pFinder,
                     int skipReachCheck) {
    if (m_pPath) Path::Release(m_pPath);
    m_pPath = Path::Create(start, goal, pFinder, skipReachCheck);
    if (m_pPath) UpdateLookAheadAndAvoid();
    return m_pPath;
}

// Answers 1 while waypoints remain. The count is read after the update because avoidance may have
// put corners in front. After the last waypoint the path object stays, empty, until it is
// released.
int Unit::AdvanceWaypoint() {
    if (!m_pPath || m_pPath->GetWaypointCount() == 0) return 0;
    m_pPath->PopWaypoint();
    UpdateLookAheadAndAvoid();
    return m_pPath->GetWaypointCount() > 0;
}

// The marker leaves the index before its position changes and enters again afterwards, so the
// index holds no entry whose position moved beneath it.
void Unit::SetDestinationMarker(const K_Vector3& point) {
    SweepIndex* pIndex = GetPathingWorld().m_pMoveDestinations;
    if (!pIndex) return;
    if (m_Destination.IsInSweepIndex()) pIndex->Remove(&m_Destination);
    m_Destination.m_Position.Set(point.x, point.y, 0.0f);
    pIndex->Insert(&m_Destination, uint32_t(GetHandle()) & 0x3fff);
}

// The mount's marker goes too, so none stays behind for a horse that this unit rides or has as its
// mount.
void Unit::ClearDestinationMarkers() {
    SweepIndex* pIndex = GetPathingWorld().m_pMoveDestinations;
    if (!pIndex) return;
    pIndex->Remove(&m_Destination);
    if (m_pMount) pIndex->Remove(&m_pMount->m_Destination);
}

void Unit::UpdateLookAheadAndAvoid() {
    UpdateLookAhead();
    AvoidBuildings();
}

namespace unitmove_internal {
// Brings one coordinate of p inside [low, high]; the other moves along the line from `from` so
// that p stays on it. A line that runs along the bound keeps the other coordinate. 1 when
// clamped.
int ClampAlongLine(const K_Vector3& from, K_Vector3& p, int axis, float low, float high) {
    // pv is the coordinate being clamped and pw the one that follows.
    float* pv = axis == 0 ? &p.x : &p.y;
    float* pw = axis == 0 ? &p.y : &p.x;
    const float fv = axis == 0 ? from.x : from.y;
    const float fw = axis == 0 ? from.y : from.x;
    float bound;
    if (*pv < low) bound = low;
    else if (*pv > high) bound = high;
    else return 0;
    const float run = *pv - fv;
    // From (10, 10) to (-10, 30) with a low bound of 2, the run is -20 and y becomes 10 + 20 *
    // (-8) / (-20) = 18, so (2, 18) still lies on the line.
    if (run != 0.0f) *pw = fw + (*pw - fw) * (bound - fv) / run;
    *pv = bound;
    return 1;
}
} // namespace unitmove_internal

// Sets the point the unit steers for: the first waypoint, shifted by the unit's place in the
// formation and carried 10 units further. Without a path or a group, or once the destination is
// fitted, the old point stays.
void Unit::UpdateLookAhead() {
    using namespace unitmove_internal;
    PathingGroup* pGroup = GetPathingGroup();
    if (!m_pPath || !pGroup || m_DestinationFitted) return;
    PathWaypoint* pWaypoint = m_pPath->FirstWaypoint();
    if (!pWaypoint || pGroup->m_Members.GetCount() == 0) return;
    const K_Vector3& offset = m_PathingFields.m_FormationOffset;
    const K_Vector3 position = GetMovingBody()->m_Position;
    const K_Vector3 waypoint = pWaypoint->m_Position;
    // Where the formation's reference point lies if this unit stands exactly at its offset. The
    // extra 10 units run along this line rather than the unit's own.
    const K_Vector3 reference(position.x - offset.x,
                              position.y - offset.y, 0.0f);
    const K_Vector3 e = GroundDirection(position, waypoint);
    float ox = offset.x, oy = offset.y;
    // e.y is the cosine of the angle from +y, so a heading this close to +y uses the offset as it
    // stands.
    const int alongY = std::fabs(e.x) <= 0.01f && e.y >= 0.99f && e.y <= 1.01f;
    if (!alongY && (e.x != 0.0f || e.y != 0.0f)) {
        // The heading from +y, positive counter-clockwise (the z of y x e is -e.x).
        float heading = K_AcosF(e.y);
        // The arc cosine gives 0 to pi without a side, so x supplies the sign: a leg along +x
        // gives -pi/2, one along -x gives pi/2.
        if (-e.x < 0.0f) heading = -heading;
        // The first heading becomes the base, so its turn is 0 and the offset applies unchanged.
        // If that leg ran along +x and the next runs along -y, an offset of (3, 0), ahead of the
        // group, becomes (0, -3), which is ahead again.
        if (!m_FormationAngleSet) {
            m_FormationAngle = heading;
            m_FormationAngleSet = 1;
        }
        const float turn = heading - m_FormationAngle;
        const float c = K_CosF(turn), s = K_SinF(turn);
        ox = offset.x * c - offset.y * s;
        oy = offset.x * s + offset.y * c;
    }
    const K_Vector3 ahead = GroundDirection(reference, waypoint);
    K_Vector3 point(waypoint.x + ox + 10.0f * ahead.x, waypoint.y + oy + 10.0f * ahead.y,
                    waypoint.z);
    const PathingWorld& world = GetPathingWorld();
    // Keeps the steering point away from the map edge by the unit's radius and a little over 2
    // units.
    const float margin = m_DestinationRadius + 2.01f;
    int clamped = ClampAlongLine(position, point, 0, margin, world.m_MapWidth - margin);
    clamped |= ClampAlongLine(position, point, 1, margin, world.m_MapHeight - margin);
    // On the last waypoint, clamping may drag the point far from the goal. More than 20 units
    // away, the waypoint itself is used so that the unit still heads for it.
    if (clamped && m_pPath->GetWaypointCount() == 1 &&
        GroundDistanceSquared(point, waypoint) > 400.0f)
        point = waypoint;
    m_LookAheadPoint = point;
    // Forced, because the old probe looked towards the previous point even if the unit has hardly
    // moved.
    ProbeAhead(1);
}

// Repeats the building search only after the moving body has gone 5 units from the last check. A
// move of 4 units gives 16, under 25, and returns at once.
void Unit::UpdateBuildingAvoidance() {
    Unit* pBody = GetMovingBody();
    if (unitmove_internal::GroundDistanceSquared(pBody->m_Position, m_AvoidanceCheckPoint) < 25.0f)
        return;
    AvoidBuildings();
    m_AvoidanceCheckPoint = pBody->m_Position;
}

int Unit::IsDetourPlanned() {
    if (!m_pPath || !m_pPath->FirstWaypoint()) return 0;
    return (m_pPath->FirstWaypoint()->m_Flags & unitmove_internal::kWaypointDetourPlanned) != 0;
}

// Looks twice for a building in the way and plans a detour for each. A first waypoint already
// marked as planned ends the call, so calling this often does not pile up corners.
void Unit::AvoidBuildings() {
    using namespace unitmove_internal;
    if (!m_PlacementCheck || !m_pPath) return;
    PathWaypoint* pFirst = m_pPath->FirstWaypoint();
    if (!pFirst || (pFirst->m_Flags & kWaypointDetourPlanned)) return;
    const K_Vector3 position = Ground(GetMovingBody()->m_Position);
    const K_Vector3 target = Ground(pFirst->m_Position);
    const K_Vector3 direction = GroundDirection(position, target);
    const K_Vector3 probeEnd(position.x + direction.x * kAvoidanceReach,
                             position.y + direction.y * kAvoidanceReach, 0.0f);
    // The probe is 12 units long even when the target is nearer, hence the limit at the target's
    // own distance: a building behind it needs no detour.
    const uint32_t ahead =
        FindCrossingBuilding(position, probeEnd, GroundDistanceSquared(target, position), kNoHandle);
    if (ahead != kNoHandle) DetourAroundBuilding(ahead, target);
    // The detour may have put a corner first: the leg to it must be clear as well.
    pFirst = m_pPath->FirstWaypoint();
    if (!pFirst) return;
    const K_Vector3 next = Ground(pFirst->m_Position);
    // The building just dealt with is left out, or the new leg past its corner could start another
    // detour around the same walls. With none found before, kNoHandle leaves nothing out.
    const uint32_t second =
        FindCrossingBuilding(position, next, GroundDistanceSquared(next, position), ahead);
    if (second != kNoHandle) DetourAroundBuilding(second, next);
}

namespace unitmove_internal {
// The cheapest pair of neighbouring corners (a seen from the unit, b sees the target), by the
// squared length of the whole way unit -> a -> b; the lower index of a, then the neighbour
// before the one after, keeps a tie. 0 when no pair exists.
int ChoosePair(const K_Vector3 corners[4], const int seen[4], const int sees[4],
               const K_Vector3& from, int onlyB, int& a, int& b) {
    float bestCost = 0.0f;
    int found = 0;
    for (int i = 0; i < 4; ++i) {
        if (!seen[i]) continue;
        // Neighbours wrap around the four corners: those of corner 0 are 3 and 1. Neighbouring
        // corners share a side, so the way between them runs along the wall instead of through the
        // footprint.
        const int neighbours[2] = {(i + 3) % 4, (i + 1) % 4};
        for (int n : neighbours) {
            // With onlyB set, b is that corner and sees is not asked; otherwise b must see the
            // target.
            if (onlyB >= 0 ? n != onlyB : !sees[n]) continue;
            const float cost = GroundDistanceSquared(corners[n], from);
            if (!found || cost < bestCost) {
                found = 1;
                bestCost = cost;
                a = i;
                b = n;
            }
        }
    }
    return found;
}
} // namespace unitmove_internal

// Leads the path around one footprint by way of its corners. One corner is enough if the unit sees
// it and it sees the target; otherwise two neighbouring corners are used. If no corner sees the
// target, the first waypoint itself is moved to the nearest corner.
void Unit::DetourAroundBuilding(uint32_t building, const K_Vector3& targetPoint) {
    using namespace unitmove_internal;
    if (!m_pPath || !m_pPath->FirstWaypoint()) return;
    K_OrientedBox box;
    if (!GetGroundFootprint(building, box)) return;
    const K_Vector3 target = Ground(targetPoint);
    K_Vector3 from = Ground(GetMovingBody()->m_Position);
    PathFinder* pFinder = GetMovingBody()->m_pPathFinder;
    // The footprint is not in the way after all. The waypoint is still marked, so that it is not
    // judged again on later calls.
    if (!Crosses(box, from, target)) {
        m_pPath->FirstWaypoint()->m_Flags |= kWaypointDetourPlanned;
        return;
    }
    const float hx = box.m_HalfExtents.x, hy = box.m_HalfExtents.y;
    const float groundRadius = std::sqrt(hx * hx + hy * hy);
    // About 0.707 on each axis, which puts a corner waypoint exactly 1 unit out along the
    // diagonal. With a half extent of 4 the corner lies at 4.707.
    const float push = 0.5f * 1.4142135f;
    K_Vector3 corners[4] = {K_Vector3(-hx - push, -hy - push, 0.0f),
                            K_Vector3(hx + push, -hy - push, 0.0f),
                            K_Vector3(hx + push, hy + push, 0.0f),
                            K_Vector3(-hx - push, hy + push, 0.0f)};
    for (K_Vector3& c : corners) {
        // The corners are laid out around the origin, so they have to be turned before they are
        // moved to the centre.
        box.m_Rotation.RotateVector(c);
        c.x += box.m_Centre.x;
        c.y += box.m_Centre.y;
        c.z = 0.0f;
    }
    // The footprint test comes first and is cheaper to rule out a corner with; a body without a
    // path finder is judged by it alone.
    auto isClear = [&](const K_Vector3& a, const K_Vector3& b) {
        return !Crosses(box, a, b) && (!pFinder || pFinder->IsLineClear(a, b));
    };
    int seen[4], sees[4], anySeen = 0, anySees = 0;
    for (int i = 0; i < 4; ++i) {
        seen[i] = isClear(from, corners[i]);
        sees[i] = isClear(corners[i], target);
        anySeen |= seen[i];
        anySees |= sees[i];
    }
    if (!anySeen) {
        // Standing against the walls: judge the corners from just outside the footprint.
        K_Vector3 out(from.x - box.m_Centre.x, from.y - box.m_Centre.y, 0.0f);
        out.Normalize();
        // groundRadius reaches the footprint's own corners, so the point lies just outside the
        // circle around them: half extents of 3 and 4 give 5.1 from the centre. The detour below
        // then counts from this point.
        from.Set(box.m_Centre.x + out.x * (groundRadius + 0.1f),
                 box.m_Centre.y + out.y * (groundRadius + 0.1f), 0.0f);
        for (int i = 0; i < 4; ++i) seen[i] = isClear(from, corners[i]);
    }
    // A waypoint placed at a corner, heading from the point before it.
    auto place = [&](PathWaypoint* pWaypoint, const K_Vector3& corner, const K_Vector3& before) {
        const K_Vector3 direction = GroundDirection(before, corner);
        pWaypoint->m_Position = corner;
        pWaypoint->m_LegDirection = direction;
        pWaypoint->m_LookAhead = direction;
        pWaypoint->m_Flags = kWaypointDetourPlanned;
        if (IsWaypointNearBuilding(pWaypoint)) pWaypoint->m_Flags |= kWaypointNearBuilding;
    };
    auto insert = [&](const K_Vector3& corner, const K_Vector3& before) {
        // A pushed waypoint becomes the first of the path. Null means no waypoint was added, and
        // the caller is told so.
        PathWaypoint* pWaypoint = m_pPath->PushWaypoint(corner);
        if (pWaypoint) place(pWaypoint, corner, before);
        return pWaypoint != nullptr;
    };
    if (anySees) {
        int single = -1;
        for (int i = 0; i < 4 && single < 0; ++i)
            if (seen[i] && sees[i]) single = i;
        int a = 0, b = 0;
        if (single >= 0) {
            // A corner within half a unit of either end adds nothing to the way, so no waypoint is
            // made there.
            if (GroundDistanceSquared(corners[single], target) > 0.25f &&
                GroundDistanceSquared(corners[single], from) > 0.25f)
                insert(corners[single], from);
        } else if (ChoosePair(corners, seen, sees, from, -1, a, b)) {
            // The far corner goes in first because each insertion lands in front, which gives
            // unit, a, b, target. With a less than half a unit away only b is inserted, and its
            // direction is taken from the unit.
            const int farFromUnit = GroundDistanceSquared(corners[a], from) > 0.25f;
            if (insert(corners[b], farFromUnit ? corners[a] : from) && farFromUnit)
                insert(corners[a], from);
        }
    } else {
        // No corner sees the target, so the way goes to the corner closest to the unit; the lower
        // index keeps a tie.
        int nearest = 0;
        for (int i = 1; i < 4; ++i)
            if (GroundDistanceSquared(corners[i], from) <
                GroundDistanceSquared(corners[nearest], from))
                nearest = i;
        int a = 0, b = 0;
        if (seen[nearest]) {
            if (GroundDistanceSquared(corners[nearest], from) > 0.25f)
                place(m_pPath->FirstWaypoint(), corners[nearest], from);
        } else if (ChoosePair(corners, seen, sees, from, nearest, a, b)) {
            place(m_pPath->FirstWaypoint(), corners[nearest], corners[a]);
            insert(corners[a], from);
        }
    }
    // Marked whatever was chosen, even when no corner was inserted, so that the same leg is not
    // planned again.
    m_pPath->FirstWaypoint()->m_Flags |= kWaypointDetourPlanned;
}

// The look runs from eye height at one end to 1 unit above the ground at the other. Terrain is
// tested first; buildings are then tested flat, so their height plays no part.
int Unit::IsLineOfSightClear(const K_Vector3& from, const K_Vector3& to, int mode) {
    using namespace unitmove_internal;
    TerrainSeam& terrain = GetTerrainSeam();
    const float eye = m_pTypeRecord ? m_pTypeRecord->m_EyeHeight : 0.0f;
    const K_Vector3 eyePoint(from.x, from.y, terrain.GetHeight(from.x, from.y) + eye);
    const K_Vector3 seen(to.x, to.y, terrain.GetHeight(to.x, to.y) + 1.0f);
    if (gMoveSeams.m_pTerrain->CutsSegment(eyePoint, seen)) return 0;
    uint32_t handles[kMaxBuildingsSearched];
    // The query needs its low corner first, while the two points can lie in either order.
    const uint32_t count = gMoveSeams.m_pBuildings->QueryBuildings(
        from.x < to.x ? from.x : to.x, from.y < to.y ? from.y : to.y, from.x < to.x ? to.x : from.x,
        from.y < to.y ? to.y : from.y, handles, kMaxBuildingsSearched);
    for (uint32_t i = 0; i < count && i < kMaxBuildingsSearched; ++i) {
        // A unit on a watchtower looks out over the tower it stands on.
        if (m_Garrisoned && handles[i] == m_Tower) continue;
        K_OrientedBox box;
        if (!GetGroundFootprint(handles[i], box) || !Crosses(box, from, to)) continue;
        // In mode 1 a footprint that holds the looked-at point, or comes within 0.1 of it, does
        // not block: a building can be seen although the line ends in it.
        if (mode == 1 && box.IntersectsSphere(Ground(to), 0.1f)) continue;
        return 0; // one blocking building is enough
    }
    return 1;
}

// Tests the distance from the waypoint to the outline of each footprint against the unit's radius.
// A distance of exactly the radius does not count, so a unit with radius 0 is near nothing.
int Unit::IsWaypointNearBuilding(const PathWaypoint* pWaypoint) {
    using namespace unitmove_internal;
    const float r = m_DestinationRadius;
    const K_Vector3& p = pWaypoint->m_Position;
    uint32_t handles[kMaxBuildingsSearched];
    const uint32_t count = gMoveSeams.m_pBuildings->QueryBuildings(p.x - r, p.y - r, p.x + r,
                                                                   p.y + r, handles,
                                                                   kMaxBuildingsSearched);
    int counted = 0;
    for (uint32_t i = 0; i < count && i < kMaxBuildingsSearched && counted < 2; ++i) {
        K_OrientedBox box;
        if (!GetGroundFootprint(handles[i], box)) continue;
        FootprintEdges edges;
        // The edges are given around the box's own centre, and the matrix places them in the
        // world.
        edges.Set(-box.m_HalfExtents.x, -box.m_HalfExtents.y, box.m_HalfExtents.x,
                  box.m_HalfExtents.y, K_Matrix(box.m_Centre, box.m_Rotation));
        K_Vector3 closest;
        int inside = 0;
        edges.ClosestPoint(Ground(p), closest, inside);
        if (GroundDistanceSquared(closest, p) < r * r) ++counted;
    }
    return counted > 0;
}

namespace unitmove_internal {
// The passable neighbour point, else the nearest free spot for radius 1: 1 with the point.
int FindGroundNear(Unit* pUnit, const K_Vector3& point, K_Vector3& out) {
    if (pUnit->m_pPathFinder && pUnit->m_pPathFinder->FindPassableNeighbour(point, &out)) return 1;
    return FindFreePosition(point, 1.0f, out, pUnit, 500.0f, nullptr, 0);
}
} // namespace unitmove_internal

namespace unitmove_internal {
// What ProbeCell needs, handed through the untyped user pointer of the grid walk; it lives on the
// stack of ProbeAhead for the length of that call.
struct ProbeWalk {
    PathFinder* m_pFinder;
    K_Vector3 m_From;
    float m_MapWidth;
    float m_MapHeight;
};

float ClampCoordinate(float v, float size) {
    // Written as a negated comparison so that NaN also ends up at 0.1.
    if (!(v >= 0.1f)) return 0.1f;
    return v > size - 0.1f ? size - 0.1f : v;
}

// The factor 2 matches the cell size ProbeAhead gives the walk: column 5 becomes coordinate 10.
// Each cell is tested from the unit's own position, not from the cell before it.
int ProbeCell(uint32_t column, uint32_t row, int32_t, void* pUser) {
    ProbeWalk* pWalk = static_cast<ProbeWalk*>(pUser);
    const K_Vector3 centre(ClampCoordinate(float(column) * 2.0f, pWalk->m_MapWidth),
                           ClampCoordinate(float(row) * 2.0f, pWalk->m_MapHeight), 0.0f);
    return pWalk->m_pFinder->CanReach(pWalk->m_From, centre);
}
} // namespace unitmove_internal

// Checks up to 10 units towards the look-ahead point and keeps the answer in m_WayAheadClear.
// Unless forced, it keeps the last answer until the unit has moved 5 units. Without a walker
// finder the way counts as clear.
void Unit::ProbeAhead(int forced) {
    using namespace unitmove_internal;
    const PathingWorld& world = GetPathingWorld();
    if (!forced && GroundDistanceSquared(m_Position, m_ProbePoint) < 25.0f) return;
    int clear = 1;
    if (world.m_pWalkerFinder) {
        const K_Vector3 direction = GroundDirection(m_Position, m_LookAheadPoint);
        const K_Vector3 end(m_Position.x + direction.x * 10.0f,
                            m_Position.y + direction.y * 10.0f, 0.0f);
        // The walk wraps cells outside the grid: it stays on the map.
        const float x0 = ClampCoordinate(m_Position.x, world.m_MapWidth);
        const float y0 = ClampCoordinate(m_Position.y, world.m_MapHeight);
        const float x1 = ClampCoordinate(end.x, world.m_MapWidth);
        const float y1 = ClampCoordinate(end.y, world.m_MapHeight);
        ProbeWalk walk = {world.m_pWalkerFinder, m_Position, world.m_MapWidth, world.m_MapHeight};
        clear = GridLineWalk(x0, y0, x1, y1, 2.0f, 2.0f, ProbeCell, &walk);
    }
    m_ProbePoint = m_Position;
    m_WayAheadClear = clear;
    // The rider carries its own copy of the flag, so a probe made by the horse has to reach it
    // too.
    if (m_pRider) m_pRider->m_WayAheadClear = clear;
}

// Moves a unit that left the map to passable ground near it. If none is found it stays where it
// is. Only x and y change.
void Unit::KeepOnMap() {
    const PathingWorld& world = GetPathingWorld();
    if (world.m_MapWidth <= 0.0f || world.m_MapHeight <= 0.0f) return; // no map is set
    const K_Vector3 p = m_Position;
    if (p.x >= 0.0f && p.x <= world.m_MapWidth - 0.1f && p.y >= 0.0f &&
        p.y <= world.m_MapHeight - 0.1f)
        return;
    K_Vector3 found;
    if (!unitmove_internal::FindGroundNear(this, p, found)) return;
    m_Position.x = found.x;
    m_Position.y = found.y;
    // The unit has jumped, so the old probe no longer describes its surroundings and a new one is
    // forced.
    ProbeAhead(1);
}

int Unit::IsFlyingCreature() {
    return IsCreature() && gMoveSeams.m_pCreatures->GetFlyingHeight(this) != 0.0f;
}

// Without a sector map for this unit's category nothing is out of sector; with one, a missing or
// closed sector counts as outside.
int Unit::IsOutOfSector(const K_Vector3& point) {
    const SectorMap* pMap = GetUnitSectorMap(GetPathingCategory());
    if (!pMap) return 0;
    const PathSector* pSector = pMap->GetSector(pMap->FindSector(point.x, point.y));
    return !pSector || !pSector->IsOpen();
}

// Ground must pass two tests, the path finder's and the open sector's. Flying creatures are left
// where they are, as is a unit without a finder.
void Unit::KeepOnPassableGround() {
    if (!m_pPathFinder || IsFlyingCreature()) return;
    if (m_pPathFinder->IsPointPassable(m_Position) && !IsOutOfSector(m_Position)) return;
    K_Vector3 found;
    if (!unitmove_internal::FindGroundNear(this, m_Position, found)) return;
    m_Position.x = found.x;
    m_Position.y = found.y;
    // Unlike KeepOnMap this does not probe again: the way counts as blocked, for a rider as well,
    // until the next probe says otherwise.
    m_WayAheadClear = 0;
    if (m_pRider) m_pRider->m_WayAheadClear = 0;
}

// The drawn forms keep the frame's position where the turn's would be kept; they share no
// search state with the turn and touch none of its flags.
void Unit::KeepDrawnOnMap() {
    const PathingWorld& world = GetPathingWorld();
    if (world.m_MapWidth <= 0.0f || world.m_MapHeight <= 0.0f) return;
    const K_Vector3 p = m_DrawnPosition;
    if (p.x >= 0.0f && p.x <= world.m_MapWidth - 0.1f && p.y >= 0.0f &&
        p.y <= world.m_MapHeight - 0.1f)
        return;
    K_Vector3 found;
    // The cheaper answers come first: a passable neighbour, then a free spot within 35 units, and
    // only then a search out to 500.
    const int ok = (m_pPathFinder && m_pPathFinder->FindPassableNeighbour(p, &found)) ||
                   FindFreePosition(p, 1.0f, found, this, 35.0f, nullptr, 0) ||
                   FindFreePosition(p, 1.0f, found, this, 500.0f, nullptr, 0);
    if (!ok) return;
    m_DrawnPosition.x = found.x;
    m_DrawnPosition.y = found.y;
}

void Unit::KeepDrawnOnPassableGround() {
    if (!m_pPathFinder || IsFlyingCreature()) return;
    if (m_pPathFinder->IsPointPassable(m_DrawnPosition) && !IsOutOfSector(m_DrawnPosition)) return;
    K_Vector3 found;
    if (!unitmove_internal::FindGroundNear(this, m_DrawnPosition, found)) return;
    m_DrawnPosition.x = found.x;
    m_DrawnPosition.y = found.y;
}

// A mount's radius applies as soon as m_pMount is set, even before m_Riding, which GetMovingBody
// also asks for.
float Unit::GetRadius() const {
    return m_pMount ? m_pMount->m_DestinationRadius : m_DestinationRadius;
}

void Unit::ClearExtents() {
    m_DestinationRadius = 0.0f;
    for (float& e : m_Extents) e = 0.0f;
}

// Stores the ground length of v in every extent but leaves the radius as it was; UpdateRadius has
// to follow for it to take effect.
void Unit::SetExtents(const K_Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    for (float& e : m_Extents) e = length;
}

// Takes the diagonal of the first two extents: after SetExtents with (3, 4) both are 5 and the
// radius becomes about 7.07.
void Unit::UpdateRadius() {
    m_DestinationRadius = std::sqrt(m_Extents[0] * m_Extents[0] + m_Extents[1] * m_Extents[1]);
}
