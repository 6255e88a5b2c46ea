/*
 * Steers single units and keeps units that were ordered off together in groups. A steering call
 * works on one shared context, so the matching Set function has to run just before it; unit data
 * is reached through the pathing seam. Groups come from a fixed pool and move between a free and
 * an active list, and a group's node in the active list doubles as the reference its members
 * carry. FormGroups gathers selected units into groups, and Update then refreshes their speeds,
 * drops members that no longer belong and returns groups with fewer than two members to the free
 * list.
 */
#include "world/PathingGroup.h"

#include "k_standard/K_MathFunctions.h"
#include "world/FreePosition.h"
#include "world/Path.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"

#include <cfloat>

namespace steering_internal {
PathingSeam gEmptyPathingSeam;
} // namespace steering_internal

// Constant-initialised, so the empty world answers even before dynamic initialisation.
PathingSeam* gpPathingSeam = &steering_internal::gEmptyPathingSeam;
PathingGroupManager gPathingGroupManager;

namespace steering_internal {

// The inputs of the next steering call and the detour the last avoidance chose. One context for
// the module, cleared at game set-up and after a load, so nothing carries between games.
struct SteeringContext {
    // Shared by seeking, formation and avoidance: whichever Set function ran last decides the unit
    // that the next call works on.
    WorldObject* m_pUnit;
    K_Vector3 m_Target;
    K_Vector3 m_Waypoint;
    K_Vector3 m_Destination;
    // An offset from the unit's motion position, not a point on the map.
    K_Vector3 m_Detour;
};

SteeringContext gContext;
PathingWorld gWorld;

inline float DistanceSquaredXY(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The z of the position comes through unchanged; callers that need a planar vector ignore or clear
// it themselves.
inline K_Vector3 FlatPosition(WorldObject* pObject) {
    K_Vector3 position;
    pObject->GetPosition(position);
    return position;
}

void SetInAvoidance(WorldObject* pUnit, int32_t value) {
    if (!pUnit) return;
    if (UnitPathingFields* pFields = GetPathingSeam().GetPathingFields(pUnit))
        pFields->m_InAvoidance = value;
}

PathingGroupRef GroupReferenceOf(WorldObject* pUnit) {
    UnitPathingFields* pFields = pUnit ? GetPathingSeam().GetPathingFields(pUnit) : nullptr;
    return pFields ? pFields->m_GroupReference : nullptr;
}

// One nearest-obstacle search over one or more indexes. An obstacle is named by the index it came
// from and its key there: a unit and an object may share a key.
struct ObstacleQuery {
    WorldObject* m_pUnit;
    WorldObject* m_pMount; // skipped when the pair moves as one
    WorldObject* m_pRider;
    int m_MovesAsPair;
    PathingGroupRef m_Group;
    K_Vector3 m_From;  // distances are measured from here
    K_Vector3 m_Ahead; // w - m.position
    K_Vector3 m_AheadOrigin;
    int m_SecondPass;
    int m_SkipIndex; // the first obstacle (second pass)
    uint32_t m_SkipKey;
    int m_Index; // the index being queried
    WorldObject* m_pBest;
    int m_BestIndex;
    uint32_t m_BestKey;
    float m_BestDistance;
};

// Tests the sign of a dot product in x and y. With the way ahead (10, 0), a candidate offset by
// (3, -4) gives 30 and counts, one offset by (-1, 5) gives -10 and does not; exactly sideways
// gives 0 and does not count either.
int IsAhead(const ObstacleQuery& query, const K_Vector3& candidate) {
    const float dx = candidate.x - query.m_AheadOrigin.x, dy = candidate.y - query.m_AheadOrigin.y;
    return query.m_Ahead.x * dx + query.m_Ahead.y * dy > 0.0f;
}

// Called per key found in the index being queried; it filters the object and keeps the nearest so
// far in the query. The first pass looks for something to avoid, the second for something that
// crowds the detour point, and their filters differ accordingly.
int VisitObstacle(uint32_t key, void* pUser) {
    ObstacleQuery& query = *static_cast<ObstacleQuery*>(pUser);
    PathingSeam& seam = GetPathingSeam();
    WorldObject* pObject = seam.GetIndexedObject(query.m_Index, key);
    if (!pObject || pObject == query.m_pUnit) return 0;
    if (query.m_Index == query.m_SkipIndex && key == query.m_SkipKey) return 0;
    const int isUnit = query.m_Index == kSweepUnits;
    if (isUnit) {
        if (query.m_MovesAsPair && pObject == query.m_pMount) return 0;
        // Group mates are not filtered out in the second pass: a unit of the same group still
        // takes up room at the detour point.
        if (query.m_SecondPass) {
            if (pObject == query.m_pRider) return 0;
        } else {
            if (query.m_MovesAsPair && pObject == query.m_pRider) return 0;
            // Units of one group do not steer round each other.
            if (query.m_Group && GroupReferenceOf(pObject) == query.m_Group) return 0;
            // Covers a rider or mount that the pair test above does not skip because the two are
            // not moving as one.
            if (seam.GetMount(pObject) == query.m_pUnit || seam.GetRider(pObject) == query.m_pUnit)
                return 0;
        }
    } else if (!query.m_SecondPass && !seam.BlocksMovement(pObject)) {
        return 0;
    }
    const K_Vector3 position = FlatPosition(pObject);
    // The first pass counts only what lies ahead; the second tests the nearest afterwards.
    if (!query.m_SecondPass && !IsAhead(query, position)) return 0;
    const float distance = DistanceSquaredXY(position, query.m_From);
    // Equal distances keep the index asked first and, within one index, go to the lower key:
    // units standing on one spot (out of one building's door) are then told apart the same way
    // whatever order the index holds them in, as after a saved game is loaded.
    const int better = !query.m_pBest || distance < query.m_BestDistance ||
                       (distance == query.m_BestDistance && query.m_Index == query.m_BestIndex &&
                        key < query.m_BestKey);
    if (better) {
        query.m_pBest = pObject;
        query.m_BestIndex = query.m_Index;
        query.m_BestKey = key;
        query.m_BestDistance = distance;
    }
    return 0;
}

void QueryIndex(ObstacleQuery& query, int index, const SweepRect& rect) {
    // Set before the query runs, because the visitor needs the index to turn a key into an object
    // and to recognise the obstacle to skip.
    query.m_Index = index;
    // Index -1 stands for the static objects, which are held in a different kind of index. A
    // missing index of either kind simply adds no obstacles.
    if (index == -1) {
        if (gWorld.m_pStaticObjects)
            gWorld.m_pStaticObjects->QueryRect(VisitObstacle, &query, rect);
        return;
    }
    SweepIndex* pIndex = index == kSweepUnits       ? gWorld.m_pUnits
                         : index == kSweepBuildings ? gWorld.m_pBuildings
                                                    : gWorld.m_pObjects;
    // The nearest obstacle is chosen by distance, then index, then key, whatever the order the
    // keys come in, so they are taken as found.
    if (pIndex) pIndex->VisitRect(VisitObstacle, &query, rect);
}

inline SweepRect SquareAround(const K_Vector3& centre, float half) {
    return SweepRect{centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

} // namespace steering_internal

void ResetPathingSeam() {
    gpPathingSeam = &steering_internal::gEmptyPathingSeam;
}

UnitMotion::UnitMotion()
    : m_Speed(0.0f), m_Parameters{1.0f, 0.2f, 0.5f, 0.2f, 0.2f, 0.2f, 0.2f, 0.5f}, m_Words{0, 0} {}

void SetPathingWorld(const PathingWorld& world) {
    steering_internal::gWorld = world;
    // The steering context holds a unit pointer and positions from the previous world, so it is
    // cleared along with the switch.
    ResetSteeringContext();
    ResetFreePositionContext();
}

const PathingWorld& GetPathingWorld() {
    return steering_internal::gWorld;
}

void ResetSteeringContext() {
    steering_internal::gContext = steering_internal::SteeringContext{};
}

void SetSeekContext(WorldObject* pUnit, const K_Vector3& target) {
    steering_internal::gContext.m_pUnit = pUnit;
    steering_internal::gContext.m_Target = target;
}

// Sets just the unit: PreferFormationPoint takes the rest from the unit's own path and pathing
// fields.
void SetFormationContext(WorldObject* pUnit) {
    steering_internal::gContext.m_pUnit = pUnit;
}

// The waypoint gives the line of travel that obstacles are tested against; the destination limits
// how far a detour may reach.
void SetAvoidContext(WorldObject* pUnit, const K_Vector3& waypoint, const K_Vector3& destination) {
    steering_internal::gContext.m_pUnit = pUnit;
    steering_internal::gContext.m_Waypoint = waypoint;
    steering_internal::gContext.m_Destination = destination;
}

// Refers into the shared context, so the value changes with the next SteeringAvoid. It is zero
// when that call found nothing to go round.
const K_Vector3& GetRememberedDetour() {
    return steering_internal::gContext.m_Detour;
}

// Gives the wanted velocity itself, at full speed however near the target is: 0.5 away with a top
// speed of 2 still gives length 2. SteeringAvoid differs in returning a change of velocity.
// Without a unit or its motion the result is zero.
void SteeringSeek(K_Vector3& out) {
    using namespace steering_internal;
    out = K_Vector3();
    UnitMotion* pMotion = gContext.m_pUnit ? GetPathingSeam().GetMotion(gContext.m_pUnit) : nullptr;
    if (!pMotion) return;
    out = gContext.m_Target - pMotion->m_Position;
    out.SetLength(pMotion->GetMaxSpeed());
}

// Swaps the target for the unit's formation point when that lies in roughly the same direction as
// the next waypoint, less than 75 degrees off. Otherwise the target stays and the unit is marked
// as not following its formation point. Without a path that has a waypoint, nothing changes.
void PreferFormationPoint(K_Vector3& target) {
    using namespace steering_internal;
    PathingSeam& seam = GetPathingSeam();
    WorldObject* pUnit = gContext.m_pUnit;
    if (!pUnit) return;
    UnitMotion* pMotion = seam.GetMotion(pUnit);
    UnitPathingFields* pFields = seam.GetPathingFields(pUnit);
    Path* pPath = seam.GetPath(pUnit);
    PathWaypoint* pFirst = pPath ? pPath->FirstWaypoint() : nullptr;
    if (!pMotion || !pFields || !pFirst) return;
    K_Vector3 a = pFirst->m_Position - pMotion->m_Position;
    K_Vector3 b = pFields->m_FormationPoint - pMotion->m_Position;
    a.Normalize();
    b.Normalize();
    const float k = DotProduct(a, b);
    // Keeps the arc cosine inside its domain, which rounding of the two unit vectors could
    // overstep. Both the target and the flag stay as they were.
    if (k >= 1.0f || k <= -1.0f) return;
    // The factor turns radians into degrees. A cosine of 0.5 is 60 degrees and takes the formation
    // point; a cosine of 0.2 is about 78 degrees and keeps the waypoint.
    if (K_AcosF(k) * 57.29578f >= 75.0f) {
        pFields->m_FollowFormationPoint = 0;
        return;
    }
    target = pFields->m_FormationPoint;
    pFields->m_FollowFormationPoint = 1;
}

// Finds the nearest obstacle ahead, and if the line to the waypoint passes too close to it, aims
// for a point beside it. The point is moved between two obstacles if a second one crowds it, then
// limited by the destination and the top speed. The result is the change of velocity needed, or
// zero when there is nothing to avoid.
void SteeringAvoid(K_Vector3& out) {
    using namespace steering_internal;
    PathingSeam& seam = GetPathingSeam();
    WorldObject* pUnit = gContext.m_pUnit;
    out = K_Vector3();
    gContext.m_Detour = K_Vector3();
    if (!pUnit) return;
    WorldObject* pRider = seam.GetRider(pUnit);
    // Cleared ahead of the early returns below, so a unit that finds its way free is not left
    // marked as avoiding.
    SetInAvoidance(pUnit, 0);
    SetInAvoidance(pRider, 0);
    UnitMotion* pMotion = seam.GetMotion(pUnit);
    if (!pMotion) return;
    const K_Vector3& mPosition = pMotion->m_Position;
    const K_Vector3 p = FlatPosition(pUnit);
    const K_Vector3& w = gContext.m_Waypoint;

    ObstacleQuery query{};
    query.m_pUnit = pUnit;
    query.m_pMount = seam.GetMount(pUnit);
    query.m_pRider = pRider;
    query.m_MovesAsPair = seam.MovesAsPair(pUnit);
    query.m_Group = GroupReferenceOf(pUnit);
    query.m_From = p;
    query.m_Ahead = w - mPosition;
    query.m_AheadOrigin = mPosition;
    // A zero-filled query would name key 0 of index 0 as the obstacle to skip. As -1 already means
    // the static objects, -2 is used for none.
    query.m_SkipIndex = -2;
    // A square centred one velocity step on, reaching twice the speed each way. At (10, 10) with
    // velocity (1.5, 0) and speed 1.5 it spans x from 8.5 to 14.5 and y from 7 to 13.
    const SweepRect ahead = SquareAround(p + pMotion->m_Velocity, 2.0f * pMotion->m_Speed);
    // The order decides ties: at equal distances a unit wins over an object, and an object over a
    // static one. Buildings are consulted in the second pass instead.
    QueryIndex(query, kSweepUnits, ahead);
    QueryIndex(query, kSweepObjects, ahead);
    QueryIndex(query, -1, ahead);
    if (!query.m_pBest) return;

    WorldObject* pObstacle = query.m_pBest;
    K_Vector3 c = FlatPosition(pObstacle);
    c.z = 0.0f;
    float obstacleRadius;
    if (query.m_BestIndex == kSweepUnits) {
        obstacleRadius = seam.GetRadius(pObstacle);
    } else {
        const K_Vector3& half = pObstacle->m_BaseHalfExtents;
        // The larger half extent stands in for a radius, so a 6 by 2 footprint counts as a circle
        // of radius 3.
        obstacleRadius = half.x > half.y ? half.x : half.y;
    }

    // The avoidance is planar: the line of travel and the obstacle are taken in x and y.
    const K_Vector3 rel(c.x - mPosition.x, c.y - mPosition.y, 0.0f);
    const K_Vector3 t(w.x - mPosition.x, w.y - mPosition.y, 0.0f);
    // A zero line of travel would divide by zero in the projection below, and an obstacle on the
    // unit's own spot gives no direction to turn.
    if (rel.LengthSquared() == 0.0f || t.LengthSquared() == 0.0f) return;
    // The point on the line of travel closest to the obstacle; side then leads from the obstacle
    // to that point. With t (10, 0) and rel (4, 1) it is (4, 0) and side is (0, -1). If reach is
    // 1.5 the way is blocked, side is lengthened to (0, -1.5) and the detour becomes (4, -0.5).
    const K_Vector3 projected = t * (DotProduct(rel, t) / t.LengthSquared());
    K_Vector3 side = projected - rel;
    const float reach = seam.GetRadius(pUnit) + obstacleRadius;
    if (side.LengthSquared() == 0.0f) {
        // Dead ahead: the obstacle blocks whatever the distance, and is passed on the left.
        side.Set(-t.y, t.x, 0.0f);
    } else if (side.LengthSquared() > reach * reach) {
        return;
    }
    side.SetLength(reach);

    // A second obstacle next to the detour point: go between the two.
    ObstacleQuery second{};
    second.m_pUnit = pUnit;
    second.m_pMount = query.m_pMount;
    second.m_pRider = pRider;
    second.m_MovesAsPair = query.m_MovesAsPair;
    second.m_From = p;
    second.m_Ahead = query.m_Ahead;
    second.m_AheadOrigin = p;
    second.m_SecondPass = 1;
    // The first obstacle sits right beside the detour point and would otherwise be found again as
    // its own neighbour.
    second.m_SkipIndex = query.m_BestIndex;
    second.m_SkipKey = query.m_BestKey;
    // Centred on the detour point in world coordinates, whereas the detour below is relative to
    // the unit.
    const SweepRect around = SquareAround(c + side, obstacleRadius);
    QueryIndex(second, kSweepUnits, around);
    QueryIndex(second, kSweepBuildings, around);
    if (second.m_pBest) {
        const K_Vector3 other = FlatPosition(second.m_pBest);
        // Half the way from the first obstacle to the second replaces the sideways step. With
        // obstacles at (4, 1) and (4, -3), side is (0, -2) and the unit heads for (4, -1), midway
        // between them.
        if (IsAhead(second, other)) side.Set((other.x - c.x) / 2.0f, (other.y - c.y) / 2.0f, 0.0f);
    }

    K_Vector3 detour = rel + side;
    const K_Vector3& d = gContext.m_Destination;
    // A detour that leads farther than the destination itself is dropped in favour of heading
    // straight there.
    if (detour.LengthSquared() > DistanceSquaredXY(mPosition, d))
        detour.Set(d.x - mPosition.x, d.y - mPosition.y, 0.0f);
    const float maxSpeed = pMotion->GetMaxSpeed();
    // This only shortens: a detour within one step at top speed keeps its length.
    if (detour.LengthSquared() > maxSpeed * maxSpeed) detour.SetLength(maxSpeed);
    gContext.m_Detour = detour;
    out = detour - pMotion->m_Velocity;
    SetInAvoidance(pUnit, 1);
    SetInAvoidance(pRider, 1);
}

// --- PathingGroup

PathingGroup::PathingGroup()
    : m_Members(5, 5), m_GroupReference(nullptr), m_PoolIndex(0), m_Speed(0.0f) {}

// Copies the group's reference into the unit, so the group must have been taken from the pool
// first. A mount is added as a member in its own right and lands in front of its rider, since
// members go in at the head. A badly wounded rider is turned away before the mount is considered.
void PathingGroup::AddMember(WorldObject* pUnit) {
    PathingSeam& seam = GetPathingSeam();
    if (!pUnit || seam.IsBadlyWounded(pUnit)) return;
    m_Members.AddHead(pUnit->GetHandle());
    if (UnitPathingFields* pFields = seam.GetPathingFields(pUnit)) {
        pFields->m_GroupSpeed = 0;
        pFields->m_GroupReference = m_GroupReference;
    }
    if (WorldObject* pHorse = seam.GetMount(pUnit)) AddMember(pHorse);
}

// A mount listed beside its rider counts as well, so a mounted pair weighs double. When no member
// can be found, the previous centroid stays and no division by zero occurs.
void PathingGroup::ComputeCentroid() {
    PathingSeam& seam = GetPathingSeam();
    K_Vector3 sum;
    uint32_t count = 0;
    for (auto* pNode = m_Members.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        WorldObject* pUnit = seam.GetUnitByHandle(pNode->m_Data);
        if (!pUnit) continue;
        sum += steering_internal::FlatPosition(pUnit);
        ++count;
    }
    if (count) m_Centroid = sum / float(count);
}

void PathingGroup::SetFormationOffsets() {
    PathingSeam& seam = GetPathingSeam();
    ComputeCentroid();
    for (auto* pNode = m_Members.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        WorldObject* pUnit = seam.GetUnitByHandle(pNode->m_Data);
        UnitPathingFields* pFields = pUnit ? seam.GetPathingFields(pUnit) : nullptr;
        if (!pFields) continue;
        const K_Vector3 position = steering_internal::FlatPosition(pUnit);
        pFields->m_FormationOffset.Set(position.x - m_Centroid.x, position.y - m_Centroid.y, 0.0f);
        // Kept flat because DissolveIfArrived measures how far the group was spread from it.
        pFields->m_PositionAtFormation.Set(position.x, position.y, 0.0f);
        pFields->m_FormationWord = 0;
    }
}

// Breaks the group up when the ordered point lies within its own spread, measured as the farthest
// member's distance from the centroid. With members at x 0 and 10 the centroid is 5 and the
// squared spread 25: a point 4 away gives 16 and dissolves the group, one 6 away gives 36 and
// keeps it. It relies on SetFormationOffsets having run first.
void PathingGroup::DissolveIfArrived(float x, float y) {
    using steering_internal::DistanceSquaredXY;
    PathingSeam& seam = GetPathingSeam();
    float spread = 0.0f;
    for (auto* pNode = m_Members.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        WorldObject* pUnit = seam.GetUnitByHandle(pNode->m_Data);
        UnitPathingFields* pFields = pUnit ? seam.GetPathingFields(pUnit) : nullptr;
        if (!pFields) continue;
        const float d = DistanceSquaredXY(pFields->m_PositionAtFormation, m_Centroid);
        if (d > spread) spread = d;
    }
    if (DistanceSquaredXY(m_Centroid, K_Vector3(x, y, 0.0f)) > spread) return;
    for (auto* pNode = m_Members.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        WorldObject* pUnit = seam.GetUnitByHandle(pNode->m_Data);
        UnitPathingFields* pFields = pUnit ? seam.GetPathingFields(pUnit) : nullptr;
        if (!pFields) continue;
        pFields->m_GroupReference = nullptr;
        pFields->m_FormationOffset = K_Vector3();
        pFields->m_PositionAtFormation = K_Vector3();
    }
    // The group stays in the active list, now empty, until the next Update returns it to the pool.
    m_Members.RemoveAll();
}

// Sets the group's speed to that of its slowest moving member, and drops members that died, became
// too slow or badly wounded, or belong elsewhere by now. If nobody left has a move order, the
// group is cleared.
void PathingGroup::UpdateSpeed() {
    PathingSeam& seam = GetPathingSeam();
    m_Speed = FLT_MAX;
    int moving = 0;
    auto* pNode = m_Members.GetHeadNode();
    while (pNode) {
        // Fetched before the node can be removed from the list.
        auto* pNext = pNode->m_pNext;
        WorldObject* pUnit = seam.GetUnitByHandle(pNode->m_Data);
        if (!pUnit) {
            m_Members.Remove(pNode);
            pNode = pNext;
            continue;
        }
        WorldObject* pHorse = seam.GetMount(pUnit);
        // When the pair moves as one, the mount's speed, wounds and fields are what count.
        WorldObject* pMover = pHorse && seam.MovesAsPair(pUnit) ? pHorse : pUnit;
        UnitPathingFields* pUnitFields = seam.GetPathingFields(pUnit);
        UnitPathingFields* pMoverFields = seam.GetPathingFields(pMover);
        UnitMotion* pMoverMotion = seam.GetMotion(pMover);
        const int drop = seam.IsDeadOrDying(pUnit) || !pUnitFields || !pMoverFields ||
                         pUnitFields->m_GroupReference != m_GroupReference ||
                         pMoverFields->m_GroupReference != m_GroupReference ||
                         seam.IsBadlyWounded(pMover) || !pMoverMotion ||
                         pMoverMotion->GetMaxSpeed() < 0.8f;
        if (drop) {
            // A reference that names another group is left alone; clearing it would pull the unit
            // out of the group it has since joined.
            if (pUnitFields && pUnitFields->m_GroupReference == m_GroupReference)
                pUnitFields->m_GroupReference = nullptr;
            if (pMoverFields && pMoverFields->m_GroupReference == m_GroupReference)
                pMoverFields->m_GroupReference = nullptr;
            m_Members.Remove(pNode);
            pNode = pNext;
            continue;
        }
        if (seam.GetCurrentOrderType(pMover) == kMoveOrderType ||
            seam.GetCurrentOrderType(pUnit) == kMoveOrderType) {
            moving = 1;
            if (seam.HasMoveOrderSpeed(pMover) || seam.HasMoveOrderSpeed(pUnit)) {
                const float s = seam.GetMoveSpeed(pMover);
                if (s < m_Speed) m_Speed = s;
            } else {
                const float s = seam.GetTypeSpeed(pMover);
                // A type speed is ignored if the mover has its group speed flag set and a speed
                // was already found. With 3 found so far and a type speed of 2, the flag keeps 3
                // and no flag gives 2. While nothing has been found it counts either way.
                if ((!pMoverFields->m_GroupSpeed || m_Speed == FLT_MAX) && s < m_Speed) m_Speed = s;
            }
        }
        pNode = pNext;
    }
    if (!moving) Clear();
}

// Clears members' references without checking whose they are. Both callers here come after
// UpdateSpeed has dropped the units that belong to another group, which makes that correct.
void PathingGroup::Clear() {
    PathingSeam& seam = GetPathingSeam();
    for (auto* pNode = m_Members.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        WorldObject* pUnit = seam.GetUnitByHandle(pNode->m_Data);
        UnitPathingFields* pFields = pUnit ? seam.GetPathingFields(pUnit) : nullptr;
        if (pFields) pFields->m_GroupReference = nullptr;
    }
    m_Members.RemoveAll();
    m_Speed = 0.0f;
}

// --- PathingGroupManager

PathingGroupManager::PathingGroupManager() : m_pGroups(nullptr), m_Initialised(0) {}

PathingGroupManager::~PathingGroupManager() {
    Shutdown();
}

void PathingGroupManager::Init() {
    // Makes a repeated Init start over instead of leaking the earlier groups.
    Shutdown();
    m_FreeGroups.Init(kPathingGroupPoolSize, kPathingGroupPoolSize);
    m_ActiveGroups.Init(kPathingGroupPoolSize, kPathingGroupPoolSize);
    m_Scratch.Init(64, 64);
    m_pGroups = new PathingGroup[kPathingGroupPoolSize];
    for (uint32_t i = 0; i < kPathingGroupPoolSize; ++i) {
        m_pGroups[i].m_PoolIndex = int32_t(i);
        // Added at the head, so the group with the highest index is the first one taken.
        m_FreeGroups.AddHead(&m_pGroups[i]);
    }
    m_Initialised = 1;
}

void PathingGroupManager::Shutdown() {
    if (!m_Initialised) return;
    m_FreeGroups.Release();
    m_ActiveGroups.Release();
    m_Scratch.Release();
    delete[] m_pGroups;
    m_pGroups = nullptr;
    m_Initialised = 0;
}

PathingGroup* PathingGroupManager::GetGroup(int index) const {
    if (!m_Initialised || index < 0 || uint32_t(index) >= kPathingGroupPoolSize) return nullptr;
    return &m_pGroups[index];
}

// Gives a null pointer when the pool is used up. The new node in the active list becomes the
// group's reference, and a non-null reference is what marks a group as taken.
PathingGroup* PathingGroupManager::TakeGroup() {
    if (!m_Initialised) return nullptr;
    auto* pFree = m_FreeGroups.GetHeadNode();
    if (!pFree) return nullptr;
    PathingGroup* pGroup = pFree->m_Data;
    m_FreeGroups.Remove(pFree);
    pGroup->m_GroupReference = m_ActiveGroups.AddHead(pGroup);
    return pGroup;
}

// Takes one particular group rather than the next free one, and refuses an index that is out of
// range or already active. The free list is searched because a group does not know its node there.
PathingGroup* PathingGroupManager::TakeGroupByIndex(int index) {
    PathingGroup* pGroup = GetGroup(index);
    if (!pGroup || pGroup->m_GroupReference) return nullptr;
    for (auto* pNode = m_FreeGroups.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        if (pNode->m_Data != pGroup) continue;
        m_FreeGroups.Remove(pNode);
        pGroup->m_GroupReference = m_ActiveGroups.AddHead(pGroup);
        return pGroup;
    }
    return nullptr;
}

// Gives a null pointer for a bad index and equally for a group that is not active.
PathingGroupRef PathingGroupManager::FindGroupReference(int index) const {
    PathingGroup* pGroup = GetGroup(index);
    return pGroup ? pGroup->m_GroupReference : nullptr;
}

// The last condition keeps a unit out of a second group, and it is also what stops FormGroups from
// gathering the same unit twice.
int PathingGroupManager::IsGroupable(WorldObject* pUnit) const {
    PathingSeam& seam = GetPathingSeam();
    UnitPathingFields* pFields = seam.GetPathingFields(pUnit);
    return pFields && !seam.IsDeadOrDying(pUnit) && !pFields->m_DoNotGroup &&
           !seam.IsBadlyWounded(pUnit) && !pFields->m_GroupReference;
}

void PathingGroupManager::Update() {
    auto* pNode = m_ActiveGroups.GetHeadNode();
    while (pNode) {
        auto* pNext = pNode->m_pNext;
        PathingGroup* pGroup = pNode->m_Data;
        pGroup->UpdateSpeed();
        if (pGroup->m_Members.GetCount() < 2) {
            // Done before the node is removed, so that a last remaining member does not keep a
            // reference to a node that is gone.
            pGroup->Clear();
            m_ActiveGroups.Remove(pNode);
            pGroup->m_GroupReference = nullptr;
            m_FreeGroups.AddHead(pGroup);
        }
        pNode = pNext;
    }
}

// Does nothing for a group that is already free. Unlike Clear, it leaves the references held by
// the units themselves alone.
void PathingGroupManager::ReturnGroup(PathingGroup* pGroup) {
    if (!pGroup->m_GroupReference) return;
    m_ActiveGroups.Remove(pGroup->m_GroupReference);
    pGroup->m_GroupReference = nullptr;
    pGroup->m_Members.RemoveAll();
    pGroup->m_Speed = 0.0f;
    pGroup->m_Centroid = K_Vector3();
    m_FreeGroups.AddHead(pGroup);
}

// Sorts a player's selected units into groups by nearness, for an order to the point x, y. With
// keepExistingGroups set, units already in a group stay there and the rest are gathered. Otherwise
// their references are dropped first, and the old groups shed them at their next UpdateSpeed
// because the references no longer match.
void PathingGroupManager::FormGroups(int player, int keepExistingGroups, float x, float y) {
    using steering_internal::DistanceSquaredXY;
    using steering_internal::FlatPosition;
    PathingSeam& seam = GetPathingSeam();
    if (!m_Initialised) return;
    int cursor = 0;
    uint32_t selected = 0;
    for (WorldObject* pUnit = seam.GetFirstSelectedUnit(player, cursor); pUnit;
         pUnit = seam.GetNextSelectedUnit(player, cursor)) {
        ++selected;
        UnitPathingFields* pFields = seam.GetPathingFields(pUnit);
        if (!pFields) continue;
        if (keepExistingGroups)
            pFields->m_GroupSpeed = 0;
        else
            pFields->m_GroupReference = nullptr;
    }
    if (selected < 2) return;

    int outer = 0;
    for (WorldObject* pFirst = seam.GetFirstSelectedUnit(player, outer); pFirst;
         pFirst = seam.GetNextSelectedUnit(player, outer)) {
        // Units gathered by an earlier flood carry a reference by now and are passed over here.
        if (!IsGroupable(pFirst)) continue;
        PathingGroup* pGroup = TakeGroup();
        // With the pool used up, the remaining units simply stay ungrouped.
        if (!pGroup) return;
        m_Scratch.RemoveAll();
        // Flood: a group is a chain of units each within 15 world units of another.
        for (WorldObject* pCurrent = pFirst; pCurrent; pCurrent = m_Scratch.PopFront()) {
            const K_Vector3 at = FlatPosition(pCurrent);
            int inner = 0;
            for (WorldObject* pOther = seam.GetFirstSelectedUnit(player, inner); pOther;
                 pOther = seam.GetNextSelectedUnit(player, inner)) {
                // The current unit has to be excluded by name, since it becomes a member only
                // after its neighbours are listed.
                if (pOther == pCurrent || !IsGroupable(pOther)) continue;
                int listed = 0;
                for (auto* pNode = m_Scratch.GetHeadNode(); pNode && !listed;
                     pNode = pNode->m_pNext)
                    listed = pNode->m_Data == pOther;
                // Compares squares, 225 being 15 times 15. Units at x 0, 12 and 24 form one group:
                // the outer two are 24 apart but are linked by the middle one.
                if (listed || DistanceSquaredXY(FlatPosition(pOther), at) > 225.0f) continue;
                m_Scratch.AddTail(pOther);
            }
            pGroup->AddMember(pCurrent);
        }
        // Must come before DissolveIfArrived, which uses the centroid and the positions stored
        // here.
        pGroup->SetFormationOffsets();
        pGroup->DissolveIfArrived(x, y);
    }
}
