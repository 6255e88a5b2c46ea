// The building's shape from its model: attach-point boxes placed in the world, bones with flag
// words, work positions, ray and distance tests, and the cube and footprint points made at
// set-up for models without them, and the scenery a building fades in front of it.
#include "buildings/Building.h"

#include "world/FreePosition.h"

#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectGridTree.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cfloat>
#include <cmath>

void Building::SetAnimationPosition(float position) {
    m_Model.SetAnimationPosition(position, gGameTimer.GetGameTime());
    m_Model.AdvanceAnimation(gGameTimer.GetGameTime());
}

// The box comes back in the model's own space. GetHitBox is the variant that places it in the
// world.
int Building::GetAttachPoint(int kind, uint32_t index, K_OrientedBox& out) const {
    return m_Model.GetAttachPoint(kind, index, out);
}

// The placement is rebuilt from the current orientation and position on each call, so a result
// goes stale once the building moves or turns.
K_Vector3 Building::ToWorld(const K_Vector3& modelPoint) const {
    K_Matrix placement;
    placement.SetRotationTranslation(m_Orientation, m_Position);
    K_Vector3 point = modelPoint;
    point.Transform(placement);
    return point;
}

K_OrientedBox Building::BoxToWorld(const K_OrientedBox& box) const {
    K_Matrix placement;
    placement.SetRotationTranslation(m_Orientation, m_Position);
    // A copy is placed, so the caller's model-space box stays as it was and can be placed again
    // later.
    K_OrientedBox placed = box;
    placed.Transform(placement);
    return placed;
}

// The bone index is not checked here; the loops in this file keep it below GetBoneCount, and
// callers must do the same.
K_Vector3 Building::GetBonePosition(uint32_t bone) const {
    return ToWorld(m_Model.GetBonePosition(bone));
}

// The stand-in model keeps one pose: its boxes are read where they are needed.
void Building::RefreshAttachPoints() {}

namespace building_geometry_internal {
// A model without a cube of its own but with the collision flag takes one around its selection
// box: the side is the larger of its x and y extents plus the model row's margin.
int MakeCube(const BuildingModel& model, const Data_Models& row, K_OrientedBox& cube) {
    // On success the cube starts as the selection box, and its centre and rotation are kept; only
    // the extents are replaced below.
    if (!row.m_Collision || !model.GetAttachPoint(kAttachSelection, 0, cube)) return 0;
    const float hx = cube.m_HalfExtents.x, hy = cube.m_HalfExtents.y;
    // The margin is added to the half extent, so the full side grows by twice as much: extents 4
    // and 6 with a margin of 0.5 give 6.5, a cube 13 wide. The z extent plays no part in the
    // choice.
    const float half = (hx > hy ? hx : hy) + row.m_Open5;
    cube.m_HalfExtents.Set(half, half, half);
    return 1;
}
} // namespace building_geometry_internal

void Building::EnsureCubeAttachPoint(int32_t modelId) {
    const Data_Models* pRow = gDatLoader.FindModelsRecord(modelId);
    // A cube that came with the model wins over a made one.
    if (!pRow || m_Model.GetAttachPointCount(kAttachCube)) return;
    K_OrientedBox cube;
    if (building_geometry_internal::MakeCube(m_Model, *pRow, cube)) m_Model.AddAttachPoint(kAttachCube, cube);
}

// The placement box of a type before any building of it exists: its model's cube, or the one
// set-up would make. Width and depth are the box's full x and y extents.
int Building::GetPlacementFootprint(int32_t type, float& width, float& depth) {
    const Data_Buildings* pRow = FindBuildingType(type);
    const Data_Models* pModelRow = pRow ? gDatLoader.FindModelsRecord(pRow->m_Model) : nullptr;
    // This model is local to the call and is initialised from the row's name each time, so no
    // building needs to exist.
    BuildingModel model;
    if (!pModelRow || !model.Init(pModelRow->m_Name.GetNarrow())) return 0;
    K_OrientedBox cube;
    // The order matches set-up: the model's own cube first, a made one only without it. Otherwise
    // the placement box would differ from that of the finished building.
    if (!model.GetAttachPoint(kAttachCube, 0, cube) &&
        !building_geometry_internal::MakeCube(model, *pModelRow, cube))
        return 0;
    width = 2.0f * cube.m_HalfExtents.x;
    depth = 2.0f * cube.m_HalfExtents.y;
    // By now width and depth are written even if the answer is 0, while the earlier returns leave
    // them untouched. Callers should read them only after a 1.
    return std::isfinite(width) && std::isfinite(depth) && width > 0.0f && depth > 0.0f;
}

// Hit boxes wholly at height 3.0 or above (roofs, banners) do not touch the ground; with none
// left the model keeps no footprint rather than one spanning infinities.
void Building::EnsureFootprintAttachPoint(int32_t modelId) {
    const Data_Models* pRow = gDatLoader.FindModelsRecord(modelId);
    if (!pRow || !pRow->m_Collision || m_Model.GetAttachPointCount(kAttachFootprint)) return;
    // The limits start inside out, so the first grounded corner sets both the minimum and the
    // maximum on each axis.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    int any = 0;
    K_OrientedBox box;
    for (uint32_t i = 0; m_Model.GetAttachPoint(kAttachHit, i, box); ++i) {
        K_Vector3 corners[8];
        const K_Vector3* pCorners = box.GetCorners();
        int grounded = 0;
        for (int c = 0; c < 8; ++c) {
            corners[c] = pCorners[c];
            // One low corner is enough: a box from 2 to 9 counts as grounded, one from 3 to 9 does
            // not.
            if (corners[c].z < 3.0f) grounded = 1;
        }
        if (!grounded) continue;
        any = 1;
        // All eight corners widen the footprint, the high ones too, so a leaning box counts with
        // its full spread.
        for (const K_Vector3& c : corners) {
            if (c.x < minX) minX = c.x;
            if (c.x > maxX) maxX = c.x;
            if (c.y < minY) minY = c.y;
            if (c.y > maxY) maxY = c.y;
        }
    }
    if (!any) return;
    K_OrientedBox footprint;
    // One upright rectangle in model space covers all grounded boxes: x ranges of -4 to 1 and 0 to
    // 5 become -4 to 5. The height is fixed at 0 to 10, whatever the boxes measure.
    footprint.SetMinMax(K_Vector3(minX, minY, 0.0f), K_Vector3(maxX, maxY, 10.0f));
    m_Model.AddAttachPoint(kAttachFootprint, footprint);
}

int Building::GetHitBox(uint32_t i, K_OrientedBox& out) const {
    K_OrientedBox box;
    // Past the last hit box this returns 0 and leaves the output untouched.
    if (!m_Model.GetAttachPoint(kAttachHit, i, box)) return 0;
    out = BoxToWorld(box);
    return 1;
}

namespace building_geometry_internal {
// A box whose top lies under the ground at its centre is buried: it never answers a ray.
int IsBuried(const K_OrientedBox& box) {
    // With the centre at 2 and a z half extent of 1 the top is at 3: ground at 3.5 buries the box,
    // ground at exactly 3 does not.
    return box.m_Centre.z + box.m_HalfExtents.z < GetTerrainSeam().GetHeight(box.m_Centre.x, box.m_Centre.y);
}
} // namespace building_geometry_internal

// Pick boxes act as the first gate. Without wholeBody one of them is enough; with it the ray must
// also meet a hit box. The hit point itself is dropped, so callers learn only yes or no.
int Building::IntersectRay(const K_Vector3& origin, const K_Vector3& direction, int wholeBody) const {
    using building_geometry_internal::IsBuried;
    K_OrientedBox box;
    K_Vector3 hit;
    for (uint32_t i = 0; m_Model.GetAttachPoint(kAttachPick, i, box); ++i) {
        const K_OrientedBox placed = BoxToWorld(box);
        if (IsBuried(placed) || !placed.IntersectRay(origin, direction, hit)) continue;
        if (!wholeBody) return 1;
        // The inner loop reuses the outer loop's box. That works because both ways out of it leave
        // the method, so the outer loop never goes on with the overwritten box.
        for (uint32_t j = 0; m_Model.GetAttachPoint(kAttachHit, j, box); ++j) {
            const K_OrientedBox body = BoxToWorld(box);
            if (!IsBuried(body) && body.IntersectRay(origin, direction, hit)) return 1;
        }
        // All hit boxes have been tried by now, so another pick box could not change the answer.
        return 0;
    }
    return 0;
}

void Building::FadeSceneryInFront(const K_Vector3& eye, uint32_t frameTime) const {
    // Only the local player's own buildings fade scenery, so the result differs between players
    // and is for display.
    if (IsFree() || m_Owner != gPlayerManager.GetLocalPlayerId()) return;
    const float x = m_Position.x, y = m_Position.y, z = m_Position.z;
    const float hx = m_HalfExtents.x, hy = m_HalfExtents.y;
    const K_Vector3 corners[4] = {K_Vector3(x - hx, y - hy, z), K_Vector3(x - hx, y + hy, z),
                                  K_Vector3(x + hx, y - hy, z), K_Vector3(x + hx, y + hy, z)};
    K_Vector3 rays[4];
    int count = 0;
    for (const K_Vector3& corner : corners) {
        K_Vector3 d = corner - eye;
        const float length = d.Length();
        // A corner exactly at the eye has no direction and would divide by zero, so fewer than
        // four rays may remain.
        if (length > 0.0f) rays[count++] = d * (1.0f / length);
    }
    // A box counts as in front as soon as one corner ray meets it. The callback reads the eye and
    // rays by reference, so they must outlive its use.
    StaticObject::FadeVisibleForest(
        [&](const K_OrientedBox& box) {
            K_Vector3 hit;
            for (int i = 0; i < count; ++i)
                if (box.IntersectRay(eye, rays[i], hit)) return 1;
            return 0;
        },
        frameTime);
}

void Building::GetFootprintEdges(FootprintEdges& edges) const {
    K_Vector3 half = m_Footprint.m_HalfExtents;
    // The base extents step in when either footprint side is zero or negative; the negated test
    // also catches a side that is not a number.
    if (!(half.x > 0.0f && half.y > 0.0f)) half = m_BaseHalfExtents;
    edges.Set(-half.x, -half.y, half.x, half.y, K_Matrix(m_Position, m_Orientation));
}

float Building::DistanceToFootprint(const K_Vector3& point, K_Vector3& nearest) const {
    // If the building has hit boxes but none yields a surface point, the result stays FLT_MAX and
    // nearest stays the building's position.
    float best = FLT_MAX;
    nearest = m_Position;
    K_Vector3 hit;
    const uint32_t count = GetHitBoxCount();
    if (count) {
        K_OrientedBox box;
        for (uint32_t i = 0; i < count; ++i) {
            if (!GetHitBox(i, box) || !box.SurfacePointToward(point, hit)) continue;
            // Only x and y count, so a point high above a wall is as near as one at its foot.
            const float d = point.DistanceXY(hit);
            if (d < best) best = d, nearest = hit;
        }
        return best;
    }
    K_OrientedBox selection;
    // With neither hit boxes nor a selection box, the building is treated as a single point.
    if (!m_Model.GetAttachPoint(kAttachSelection, 0, selection)) return point.DistanceXY(m_Position);
    // This fallback box is centred on the position and uses the selection extents without turning
    // them.
    const K_BoundingBox around(m_Position, selection.m_HalfExtents);
    if (around.SurfacePointToward(point, hit)) {
        best = point.DistanceXY(hit);
        nearest = hit;
    }
    return best;
}

// The distance handed back is squared and ignores height. With no matching bone, index and
// distance are left as they were.
int Building::FindNearestBone(int bit, const K_Vector3& point, uint32_t& index, float& distance) const {
    // Shifting a 32-bit word by a negative count or by 32 and more is undefined, hence the range
    // check.
    if (bit < 0 || bit > 31) return 0;
    // The argument is a bit number, not a mask: 8 selects the flag 256.
    const uint32_t flag = 1u << uint32_t(bit);
    int found = 0;
    float best = FLT_MAX;
    for (uint32_t i = 0; i < m_Model.GetBoneCount(); ++i) {
        if (!(m_Model.GetBoneFlags(i) & flag)) continue;
        const float d = point.DistanceSquaredXY(GetBonePosition(i));
        // The strict comparison keeps the lowest bone index when two are equally far.
        if (!found || d < best) found = 1, best = d, index = i;
    }
    if (found) distance = best;
    return found;
}

// The first flagged bone in index order wins. The output stays untouched on failure, and
// StartStrike relies on that by filling it with a default first.
int Building::GetBonePointWithFlag(int bit, K_Vector3& out) const {
    if (bit < 0 || bit > 31) return 0;
    for (uint32_t i = 0; i < m_Model.GetBoneCount(); ++i)
        if (m_Model.GetBoneFlags(i) & (1u << uint32_t(bit))) {
            out = GetBonePosition(i);
            return 1;
        }
    return 0;
}

int Building::GetBonePositionXY(int bit, float& x, float& y) const {
    K_Vector3 point;
    if (!GetBonePointWithFlag(bit, point)) return 0;
    x = point.x;
    y = point.y;
    return 1;
}

void Building::CollectWorkPositions(int clearOccupants) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_Model.GetBoneCount() && count < kMaxWorkPositions; ++i) {
        if (!(m_Model.GetBoneFlags(i) & kBoneFlagWorkPosition)) continue;
        // Without clearing, occupants stay with their slot number, not their bone, so they keep
        // their place only while the flagged bones come in the same order.
        if (clearOccupants) m_WorkPositions[count].m_Unit = kBuildingNoHandle;
        m_WorkPositions[count].m_Bone = int32_t(i);
        ++count;
    }
    m_WorkPositionCount = count;
}

void Building::RefreshGeometry() {
    // Passing 0 keeps the units already at work in their slots.
    CollectWorkPositions(0);
    BuildFirePoints();
}

int Building::IsWorkPositionTaken(uint32_t i) const {
    return i < m_WorkPositionCount && m_WorkPositions[i].m_Unit != kBuildingNoHandle;
}

void Building::SetWorkPositionUnit(uint32_t i, uint32_t unit) {
    if (i < m_WorkPositionCount) m_WorkPositions[i].m_Unit = unit;
}

uint32_t Building::GetWorkPositionUnit(uint32_t i) const {
    return i < m_WorkPositionCount ? m_WorkPositions[i].m_Unit : kBuildingNoHandle;
}

// Every slot the unit holds is freed, not just the first.
void Building::ReleaseWorkPositions(uint32_t unit) {
    for (uint32_t i = 0; i < m_WorkPositionCount; ++i)
        if (m_WorkPositions[i].m_Unit == unit) m_WorkPositions[i].m_Unit = kBuildingNoHandle;
}

uint32_t Building::CountTakenWorkPositions() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_WorkPositionCount; ++i) n += IsWorkPositionTaken(i);
    return n;
}

int Building::AreAllSlotsTaken() const {
    // A building without work positions counts as full, since 0 equals 0.
    return CountTakenWorkPositions() == m_WorkPositionCount;
}

K_Vector3 Building::GetWorkPositionPoint(uint32_t i) const {
    if (i >= m_WorkPositionCount) return m_Position;
    return GetBonePosition(uint32_t(m_WorkPositions[i].m_Bone));
}

K_Quaternion Building::GetWorkPositionRotation(uint32_t i) const {
    if (i >= m_WorkPositionCount) return m_Orientation;
    K_Quaternion rotation = m_Model.GetBoneRestRotation(uint32_t(m_WorkPositions[i].m_Bone));
    // The bone's rest rotation comes first and the building's orientation second; quaternion
    // products depend on the order.
    rotation.Multiply(m_Orientation);
    return rotation;
}

int Building::FindNearestFreeWorkPosition(const K_Vector3& point, uint32_t& index, float& distance) const {
    // This index can stand for nothing found, because CollectWorkPositions keeps real slots below
    // it.
    index = kMaxWorkPositions;
    distance = FLT_MAX;
    for (uint32_t i = 0; i < m_WorkPositionCount; ++i) {
        if (IsWorkPositionTaken(i)) continue;
        const K_Vector3 at = GetWorkPositionPoint(i);
        // Reach is tested before distance, so a near slot that cannot be reached never hides a
        // farther one that can.
        if (!gBuildingSeams.m_pReach->CanReach(3, point.x, point.y, at.x, at.y)) continue;
        // The distance is squared, here and in the value handed back.
        const float d = point.DistanceSquaredXY(at);
        if (d < distance) distance = d, index = i;
    }
    return index != kMaxWorkPositions;
}

int Building::CanUnitTypeEnter(int32_t unitType) const {
    return m_pTypeRecord && m_pTypeRecord->m_EnteringUnitType == unitType;
}
