/*
 * Turns a ground target, distance, tilt and heading into the eye, look-at and projection handed to
 * the Rasterizer. Setters for target and tilt store pending values; Update takes these first, then
 * lets keys, screen edge, drag, a followed unit and queued scrolls move the target, and applies
 * the view if something changed. Distance and view size act at once through Refresh, which itself
 * runs Update. Input and screen size come through a replaceable seam. The target's height is read
 * from a smoothed copy of the terrain, so small bumps do not shake the view.
 */
#include "render/GameCamera.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_MathFunctions.h"
#include "models/ModelInstance.h"
#include "render/Camera.h"
#include "render/UnitDrawing.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectHandle.h"
#include "world/Terrain.h"
#include "world/WorldObject.h"

#include <cmath>

GameCamera gGameCamera;

namespace gamecamera_internal {

GameCameraSeam s_DefaultSeam;
// Not null at any time: SetGameCameraSeam falls back to the default, so callers use it unchecked.
GameCameraSeam* s_pSeam = &s_DefaultSeam;

constexpr float kDefaultDistance = 60.0f;
constexpr float kDefaultViewSize = 26.0f;
constexpr float kDefaultTilt = 40.0f;
constexpr float kNear = 8.0f;
constexpr float kFar = 200.0f;
// World units per second at scroll speed 1; AddScrollStep divides by the frame rate.
constexpr float kScrollStep = 30.0f;
// Matches the five samples Follow puts in, so the averages start out full.
constexpr uint32_t kFollowWindow = 5;
// Either bit is enough: the tests are on a non-zero overlap, not on the whole mask.
constexpr uint32_t kModifierShift = 0x04 | 0x08;
constexpr uint32_t kModifierAlt = 0x30;

// Not a number, and anything below the low bound, gives the low bound.
float Clamp(float value, float low, float high) {
    // Written as a negated comparison because a comparison with NaN is false, which sends NaN down
    // this branch.
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// A unit in use: kind 0 and the free flag clear (the low half of the id word is 0).
int IsCameraUnitInUse(const WorldObject* pObject) {
    return pObject && (pObject->m_Id & 0xFFFFu) == 0;
}

// The followed unit's root joint as drawn: its model's root at the start of the running
// variant, turned and placed with the unit; a unit without a drawn model (nothing draws it yet)
// gives its drawn position.
K_Vector3 FollowPoint(Unit& unit) {
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(unit.GetHandle()));
    // States are looked up by slot, so one may belong to another unit; the full handle has to
    // match before its model is used.
    if (!pState || pState->m_Handle != uint32_t(unit.GetHandle()) || !pState->m_pModel) return unit.m_DrawnPosition;
    const ModelInstance& model = *pState->m_pModel;
    K_Vector3 root = model.GetRootPositionAt(model.GetAnimation(), model.GetAnimationVariant(), 0.0f);
    // One non-finite sample would spread through the running averages into the target.
    if (!std::isfinite(root.x) || !std::isfinite(root.y) || !std::isfinite(root.z)) return unit.m_DrawnPosition;
    // Turned in place before the position is added; the other order would swing the root around
    // the world origin.
    unit.m_DrawnRotation.RotateVector(root);
    return root + unit.m_DrawnPosition;
}

uint32_t ReducedHeight(uint32_t height) {
    // Leaves off the bottom fifth: a height of 1080 gives 864.
    return uint32_t(float(height) - float(height) * 0.2f);
}

} // namespace gamecamera_internal

using namespace gamecamera_internal;

// GameCameraSeam ------------------------------------------------------------------------------

GameCameraSeam::~GameCameraSeam() = default;
// The default seam reports no input at all, so without an installed seam only program calls move
// the camera.
int GameCameraSeam::IsGameInputActive() { return 0; }
int GameCameraSeam::IsScrollKeyDown(int, uint32_t* pModifiers) {
    if (pModifiers) *pModifiers = 0;
    return 0;
}
int GameCameraSeam::IsMouseBusy() { return 0; }
int GameCameraSeam::IsMouseDragging() { return 0; }
int GameCameraSeam::IsMouseHoldActive() { return 0; }
void GameCameraSeam::GetMouseButtons(int* pLeft, int* pMiddle, int* pRight) {
    if (pLeft) *pLeft = 0;
    if (pMiddle) *pMiddle = 0;
    if (pRight) *pRight = 0;
}
void GameCameraSeam::GetMousePosition(int* pX, int* pY) {
    if (pX) *pX = 0;
    if (pY) *pY = 0;
}
uint32_t GameCameraSeam::GetKeyModifiers() { return 0; }
// Zero means unknown: AddScrollStep then uses its steps unscaled.
float GameCameraSeam::GetFrameRate() { return 0.0f; }
float GameCameraSeam::GetScrollSpeed() { return 1.0f; }
void GameCameraSeam::GetScreenSize(uint32_t* pWidth, uint32_t* pHeight) {
    if (pWidth) *pWidth = Rasterizer::GetScreenHalfWidth() * 2;
    if (pHeight) *pHeight = Rasterizer::GetScreenHalfHeight() * 2;
}
int GameCameraSeam::IsFrontEndState() { return 0; }

// Keeps the pointer without owning it, so the seam must outlive its use; null brings back the
// default.
void SetGameCameraSeam(GameCameraSeam* pSeam) {
    s_pSeam = pSeam ? pSeam : &s_DefaultSeam;
}

GameCameraSeam& GetGameCameraSeam() {
    return *s_pSeam;
}

// Life cycle ----------------------------------------------------------------------------------

GameCamera::GameCamera() : m_pGrid(nullptr), m_ScrollQueue(10, 10) {
    // Clear leaves the three viewport flags alone, so a later Init keeps the chosen viewport mode.
    m_UseReducedViewport = 1;
    m_DrawBottomBand = 1;
    m_ReducedViewportApplied = 0;
    // Frees m_pGrid, which is why the initializer list nulls it first, and zeroes distance, view
    // size and tilt, so the defaults have to come after it.
    Clear();
    m_Distance = kDefaultDistance;
    m_ViewSize = kDefaultViewSize;
    m_Tilt = kDefaultTilt;
}

GameCamera::~GameCamera() {
    Clear();
}

void GameCamera::Clear() {
    K_Free(m_pGrid);
    m_pGrid = nullptr;
    // Init goes through here too, so Enable has to be called after Init or Update does nothing.
    m_Enabled = m_EnableNotice = 0;
    m_TargetX = m_TargetY = 0.0f;
    m_Distance = m_ViewSize = m_Tilt = m_Heading = 0.0f;
    m_NearPlane = kNear;
    m_FarPlane = kFar;
    m_Locked = m_ViewChanged = 0;
    m_pTerrain = nullptr;
    m_GridWidth = m_GridHeight = 0;
    m_GridSpacing = 0.0f;
    m_PendingTargetSet = m_PendingTiltSet = m_PendingHeadingSet = 0;
    m_PendingTargetX = m_PendingTargetY = m_PendingTilt = m_PendingHeading = 0.0f;
    m_ScrollForward = m_ScrollBack = m_ScrollLeft = m_ScrollRight = 0;
    m_DragActive = 0;
    m_DragStartX = m_DragStartY = 0;
    m_DragOriginX = m_DragOriginY = 0.0f;
    m_Following = 0;
    m_pFollowedUnit = nullptr;
    // A new game does not inherit a saved game's forced redraw.
    m_ForceViewChanged = 0;
    ResetFollowAverages();
    m_ScrollMover.Reset();
    m_ScrollQueue.RemoveAll();
    m_ScrollingEnabled = 1;
    m_QueueScrolling = 0;
}

void GameCamera::Init(Terrain* pTerrain) {
    Clear();
    m_pTerrain = pTerrain;
    // Needs the terrain pointer set above, and must come before ApplyView, which reads the
    // target's height from the grid.
    BuildGrid();
    if (pTerrain) {
        m_TargetX = float(pTerrain->GetWorldWidth()) / 2.0f;
        m_TargetY = float(pTerrain->GetWorldHeight()) / 2.0f;
    }
    m_Distance = kDefaultDistance;
    m_ViewSize = kDefaultViewSize;
    m_Tilt = kDefaultTilt;
    m_Heading = 0.0f;
    m_ViewChanged = 1;
    m_PendingTargetX = m_TargetX;
    m_PendingTargetY = m_TargetY;
    m_PendingTilt = kDefaultTilt;
    m_PendingHeading = 0.0f;
    m_ScrollQueue.Init(10, 10);
    ApplyProjection();
    ApplyView();
}

// Restores the default lens and angles but stays at the current target: a pending target not yet
// taken is replaced by it.
void GameCamera::Reset() {
    m_Distance = kDefaultDistance;
    m_ViewSize = kDefaultViewSize;
    m_Tilt = kDefaultTilt;
    m_Heading = 0.0f;
    m_NearPlane = kNear;
    m_FarPlane = kFar;
    m_Locked = 0;
    m_PendingTargetX = m_TargetX;
    m_PendingTargetY = m_TargetY;
    m_PendingTilt = kDefaultTilt;
    m_PendingHeading = 0.0f;
    m_PendingTargetSet = m_PendingTiltSet = m_PendingHeadingSet = 1;
    m_ViewChanged = 1;
    m_ScrollingEnabled = 1;
    ClearScrollQueue();
    ApplyProjection();
    ApplyView();
}

void GameCamera::Enable() {
    m_Enabled = 1;
    // Makes ConsumeViewChanged report one change even if no Update has found any.
    m_EnableNotice = 1;
}

// Acts at once, unlike SetTarget. The projection depends on the distance too, because the view
// size is measured at the target.
void GameCamera::SetDistance(float distance) {
    m_Distance = Clamp(distance, 5.0f, 200.0f);
    Refresh();
}

void GameCamera::SetViewSize(float size) {
    m_ViewSize = Clamp(size, 5.0f, 100.0f);
    Refresh();
}

void GameCamera::Refresh() {
    m_ViewChanged = 1;
    ApplyProjection();
    ApplyView();
    // A full update: pending values and this moment's input are taken here as well. While disabled
    // or locked it returns at once, and the ApplyView before it is what shows the change.
    Update();
    if (m_pTerrain) m_pTerrain->CullPatches();
}

// Steering ------------------------------------------------------------------------------------

void GameCamera::ClampToMap(float& x, float& y) const {
    // Without terrain both bounds are 0, so the point becomes the origin.
    const float width = m_pTerrain ? float(m_pTerrain->GetWorldWidth()) : 0.0f;
    const float height = m_pTerrain ? float(m_pTerrain->GetWorldHeight()) : 0.0f;
    x = Clamp(x, 0.0f, width);
    y = Clamp(y, 0.0f, height);
}

// Takes effect in the next Update; the last call before it wins. The stored point is already
// inside the map.
void GameCamera::SetTarget(float x, float y) {
    ClampToMap(x, y);
    m_PendingTargetSet = 1;
    m_PendingTargetX = x;
    m_PendingTargetY = y;
}

void GameCamera::Zoom(int notches) {
    // Works on the angle above the ground, 90 minus the tilt. From the default tilt of 40 one
    // notch gives 50 - 5 = 45, so tilt 45 and view size 24 + 2 * 15 / 20 = 25.5. The limits 30 and
    // 50 give sizes 24 and 26.
    float e = (90.0f - m_Tilt) - 5.0f * float(notches);
    e = Clamp(e, 30.0f, 50.0f);
    SetZoom(90.0f - e, 24.0f + 2.0f * (e - 30.0f) / 20.0f);
}

void GameCamera::SetZoom(float tilt, float viewSize) {
    m_PendingTilt = std::isfinite(tilt) ? tilt : kDefaultTilt;
    // Must be set before SetViewSize, whose Refresh runs Update and so takes the new tilt in the
    // same call when the camera is enabled and unlocked.
    m_PendingTiltSet = 1;
    SetViewSize(viewSize);
}

// Entries run one after another; each starts from wherever the target is when its turn comes.
void GameCamera::QueueScrollTo(float x, float y, float seconds) {
    m_ScrollQueue.AddTail(GameCameraScrollEntry{x, y, seconds});
}

// Also drops the move in progress; the camera stays at the point it has reached.
void GameCamera::ClearScrollQueue() {
    m_QueueScrolling = 0;
    m_ScrollMover.Reset();
    m_ScrollQueue.RemoveAll();
}

void GameCamera::RequestScroll(int forward, int back, int left, int right) {
    if (m_Locked) return;
    // Combined with OR, so several callers can ask in the same frame; Update clears the requests
    // when it has run.
    m_ScrollForward |= forward;
    m_ScrollBack |= back;
    m_ScrollLeft |= left;
    m_ScrollRight |= right;
}

void GameCamera::ResetFollowAverages() {
    for (K_RunningAverage* pAverage : {&m_FollowX, &m_FollowY, &m_FollowZ}) {
        pAverage->Reset();
        pAverage->m_Window = kFollowWindow;
    }
}

void GameCamera::Follow(Unit* pUnit) {
    // A refused unit changes nothing: any earlier following goes on.
    if (!IsCameraUnitInUse(pUnit) || pUnit->IsDeadOrDying()) return;
    if (!gPlayerManager.AreAllies(pUnit->m_Player, gPlayerManager.GetLocalPlayerId())) return;
    ResetFollowAverages();
    const float z = m_pTerrain ? m_pTerrain->GetHeight(m_TargetX, m_TargetY) : 0.0f;
    // Filling the window with the present target makes the camera glide to the unit instead of
    // jumping. With the unit standing 10 units away, the first new sample moves the average by 10
    // / 5 = 2.
    for (int i = 0; i < 5; ++i) {
        m_FollowX.AddSample(m_TargetX);
        m_FollowY.AddSample(m_TargetY);
        m_FollowZ.AddSample(z);
    }
    // Overwrites a target still pending, which would otherwise pull the camera away from the point
    // the averages start at.
    SetTarget(m_TargetX, m_TargetY);
    m_Following = 1;
    m_pFollowedUnit = pUnit;
}

void GameCamera::StopFollowing() {
    m_Following = 0;
    m_pFollowedUnit = nullptr;
}

// The group's building first (it keeps any following), else its highest-ranking unit.
void GameCamera::JumpToGroup(int group) {
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    K_List<Building*>::Node* buildingCursor = nullptr;
    for (Building* pBuilding = gBuildingManager.GetFirstPlayerBuilding(local, buildingCursor); pBuilding;
         pBuilding = gBuildingManager.GetNextPlayerBuilding(local, buildingCursor))
        if (pBuilding->m_LocalGroup == group) {
            SetTarget(pBuilding->m_Position.x, pBuilding->m_Position.y);
            return;
        }
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pBest = nullptr;
    for (Unit* pUnit = gUnitManager.GetFirstPlayerUnit(local, cursor); pUnit;
         pUnit = gUnitManager.GetNextPlayerUnit(local, cursor)) {
        if (pUnit->m_LocalGroup != group) continue;
        if (!pBest || pUnit->OutranksUnit(*pBest)) pBest = pUnit;
    }
    if (!pBest) return;
    // Otherwise UpdateFollowing would set the target back to the followed unit.
    StopFollowing();
    SetTarget(pBest->m_Position.x, pBest->m_Position.y);
}

void GameCamera::SetDefaultBookmarks() {
    Player* pPlayer = gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId());
    if (!pPlayer || !m_pTerrain) return;
    const float w = float(m_pTerrain->GetWorldWidth());
    const float h = float(m_pTerrain->GetWorldHeight());
    // Centres of a 3 by 3 division of the map: a width of 120 gives 20, 60 and 100. Slots run
    // along x first, so slot 5 is the right column of the middle row.
    const float xs[3] = {w / 6.0f, w / 2.0f, 5.0f * w / 6.0f};
    const float ys[3] = {h / 6.0f, h / 2.0f, 5.0f * h / 6.0f};
    for (int slot = 0; slot < 9; ++slot)
        pPlayer->SetCameraBookmark(slot, K_Vector3(xs[slot % 3], ys[slot / 3], 0.0f));
}

int GameCamera::LoadRecord(const float record[5]) {
    // A record that is not all finite numbers fails the part: a NaN tilt would reach the eye
    // unclamped.
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(record[i])) return 0;
    StopFollowing();
    SetTarget(record[0], record[1]);
    SetDistance(record[2]);
    m_PendingTilt = record[3];
    m_PendingTiltSet = 1;
    SetViewSize(record[4]);
    Reset();
    return 1;
}

// The order is the one LoadRecord reads. The heading is not part of the record.
void GameCamera::SaveRecord(float record[5]) const {
    record[0] = m_TargetX;
    record[1] = m_TargetY;
    record[2] = m_Distance;
    record[3] = m_Tilt;
    record[4] = m_ViewSize;
}

// Queries -------------------------------------------------------------------------------------

void GameCamera::GetEyeAndTarget(K_Vector3& eye, K_Vector3& target) const {
    target.Set(m_TargetX, m_TargetY, GetGridHeight(m_TargetX, m_TargetY));
    K_Spherical spherical;
    spherical.radius = m_Distance;
    // The quarter turn puts the eye on the negative y side at heading 0, looking along positive y
    // as GetGroundAxes says. With distance 60 and tilt 40 the eye is about 38.6 behind the target
    // and 46 above it.
    spherical.azimuth = (m_Heading - 90.0f) * kDegrees;
    spherical.polar = m_Tilt * kDegrees;
    K_Vector3 offset;
    offset.SetSpherical(spherical);
    eye = target + offset;
}

void GameCamera::GetEyePosition(K_Vector3& eye) const {
    K_Vector3 target;
    GetEyeAndTarget(eye, target);
}

void GameCamera::GetGroundAxes(K_Vector3& forward, K_Vector3& up) const {
    up.Set(0.0f, 0.0f, 1.0f);
    const float h = m_Heading * kDegrees;
    // The same rotation AddScrollStep uses: heading 0 gives (0, 1), heading 90 gives (-1, 0).
    forward.Set(-K_SinF(h), K_CosF(h), 0.0f);
}

// Smooths in two passes: each vertex becomes the mean of the 13 by 13 block around it, then every
// second vertex is kept as the mean of its 3 by 3 block. Terrain and water are sampled only here,
// so later changes to them need a new build.
void GameCamera::BuildGrid() {
    K_Free(m_pGrid);
    m_pGrid = nullptr;
    m_GridWidth = m_GridHeight = 0;
    if (!m_pTerrain || !m_pTerrain->GetVertices()) return;
    const int vx = int(m_pTerrain->GetVerticesX());
    const int vy = int(m_pTerrain->GetVerticesY());
    if (vx <= 0 || vy <= 0) return;
    // Each vertex's ground height plus the water standing over it.
    float* pValues = static_cast<float*>(K_Alloc(sizeof(float) * size_t(vx) * size_t(vy)));
    for (int r = 0; r < vy; ++r)
        for (int c = 0; c < vx; ++c) {
            const K_Vector3 p = m_pTerrain->GetVertexPosition(uint32_t(c), uint32_t(r));
            float depth = 0.0f;
            float value = p.z;
            if (m_pTerrain->GetWaterDepthAt(p.x, p.y, &depth)) value += depth;
            pValues[c + r * vx] = value;
        }
    float* pFull = static_cast<float*>(K_Alloc(sizeof(float) * size_t(vx) * size_t(vy)));
    for (int r = 0; r < vy; ++r)
        for (int c = 0; c < vx; ++c) {
            float sum = 0.0f;
            int count = 0;
            // Neighbours off the map are left out of both sum and count, so edges are not pulled
            // towards 0. A corner of a large map averages 7 * 7 = 49 values; the vertex itself
            // keeps the count above 0.
            for (int rr = r - 6; rr <= r + 6; ++rr) {
                if (rr < 0 || rr >= vy) continue;
                for (int cc = c - 6; cc <= c + 6; ++cc) {
                    if (cc < 0 || cc >= vx) continue;
                    sum += pValues[cc + rr * vx];
                    ++count;
                }
            }
            pFull[c + r * vx] = sum / float(count);
        }
    K_Free(pValues);
    m_GridWidth = vx;
    m_GridHeight = vy;
    m_GridSpacing = 2.0f;
    m_pGrid = pFull;
    // Too small to halve: the full grid stays in use with its spacing of 2.
    if (vx < 3 || vy < 3) return;
    const int w = vx / 2 + 1;
    const int h = vy / 2 + 1;
    float* pHalf = static_cast<float*>(K_Alloc(sizeof(float) * size_t(w) * size_t(h)));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            float sum = 0.0f;
            int count = 0;
            // The count cannot be 0 even when the centre lies off the grid: with 64 rows h is 33,
            // and the last i gives centre 64, which is outside, but row 63 still counts.
            for (int r = 2 * i - 1; r <= 2 * i + 1; ++r) {
                if (r < 0 || r >= vy) continue;
                for (int c = 2 * j - 1; c <= 2 * j + 1; ++c) {
                    if (c < 0 || c >= vx) continue;
                    sum += pFull[c + r * vx];
                    ++count;
                }
            }
            pHalf[j + i * w] = sum / float(count);
        }
    K_Free(pFull);
    m_pGrid = pHalf;
    m_GridWidth = w;
    m_GridHeight = h;
    m_GridSpacing = 4.0f;
}

float GameCamera::GetGridHeight(float x, float y) const {
    if (!m_pTerrain || !m_pGrid) return 0.0f;
    // Kept just inside the far edge, where the division would otherwise give a cell that does not
    // exist.
    x = Clamp(x, 0.0f, float(m_pTerrain->GetWorldWidth()) - 0.1f);
    y = Clamp(y, 0.0f, float(m_pTerrain->GetWorldHeight()) - 0.1f);
    const float s = m_GridSpacing;
    int column = int(x / s);
    int row = int(y / s);
    // A grid of odd vertex counts can end short of the map's far edge: the last cell serves.
    if (column > m_GridWidth - 2) column = m_GridWidth - 2;
    if (row > m_GridHeight - 2) row = m_GridHeight - 2;
    // With fewer than two columns or rows there is no cell to interpolate in.
    if (column < 0 || row < 0) return m_pGrid[0];
    const float fx = std::fmod(x, s);
    const float fy = std::fmod(y, s);
    const float t = fy / s;
    const float h00 = m_pGrid[column + row * m_GridWidth];
    const float h10 = m_pGrid[column + 1 + row * m_GridWidth];
    const float h01 = m_pGrid[column + (row + 1) * m_GridWidth];
    const float h11 = m_pGrid[column + 1 + (row + 1) * m_GridWidth];
    // Each cell is split into two triangles by the diagonal from h10 to h01. This is the height on
    // that diagonal at the point's y, where x is s - fy.
    const float d = h10 + t * (h01 - h10);
    // The h11 triangle, from the diagonal to the right edge. For s 4, fx 3, fy 2 the diagonal is
    // at 2, so the point lies (3 - 2) / 2 = half way. Since fx is below s, fy is above 0 here and
    // the division holds.
    if (fx + fy > s) {
        const float right = h10 + t * (h11 - h10);
        return d + (right - d) * (fx - (s - fy)) / fy;
    }
    const float left = h00 + t * (h01 - h00);
    // The other triangle, from the left edge to the diagonal; fy is below s, so the divisor is
    // above 0.
    return left + (d - left) * fx / (s - fy);
}

void GameCamera::GetViewportSize(uint32_t* pWidth, uint32_t* pHeight) const {
    uint32_t width = 0, height = 0;
    s_pSeam->GetScreenSize(&width, &height);
    // Follows the chosen mode, whereas ApplyProjection follows the viewport actually applied.
    if (m_UseReducedViewport) height = ReducedHeight(height);
    if (pWidth) *pWidth = width;
    if (pHeight) *pHeight = height;
}

int GameCamera::ConsumeViewChanged() {
    if (m_EnableNotice) {
        m_EnableNotice = 0;
        return 1;
    }
    // Left set on purpose of repeated reads: the next Update that runs works it out afresh.
    return m_ViewChanged;
}

void GameCamera::GetPickRay(int x, int y, K_Vector3& origin, K_Vector3& direction) const {
    origin = Rasterizer::GetEye();
    // Negative coordinates become 0, as the unsigned cast would turn them into huge values. The
    // ray comes from the Rasterizer's current camera, whoever set it.
    Rasterizer::ScreenToRay(unsigned(x < 0 ? 0 : x), unsigned(y < 0 ? 0 : y), nullptr, &direction);
}

K_Vector3 GameCamera::GetGroundPoint(int x, int y) const {
    K_Vector3 origin, direction, hit;
    GetPickRay(x, y, origin, direction);
    if (m_pTerrain && m_pTerrain->IntersectRay(origin, direction, &hit, nullptr)) return hit;
    // A ray that misses the ground gives the eye position, with no other sign of the miss.
    return origin;
}

int GameCamera::IsPointInView(const K_Vector3& point) const {
    unsigned flags = 0;
    return Rasterizer::TestPoint(&point, 0.0f, &flags);
}

// Update --------------------------------------------------------------------------------------

void GameCamera::AddScrollStep(float stepX, float stepY, float& x, float& y) const {
    const float rate = s_pSeam->GetFrameRate();
    if (rate != 0.0f) {
        // Makes the speed independent of the frame rate: a step of 30 at speed 1 and 60 frames a
        // second moves 0.5.
        const float scale = s_pSeam->GetScrollSpeed() / rate;
        stepX *= scale;
        stepY *= scale;
    }
    // Turns the step by the heading, so forward stays up the screen.
    const float h = m_Heading * kDegrees;
    const float c = K_CosF(h);
    const float s = K_SinF(h);
    x += stepX * c - stepY * s;
    y += stepX * s + stepY * c;
}

int GameCamera::UpdateKeyboard() {
    if (!m_ScrollingEnabled || gScriptCamera.IsEnabled() || m_QueueScrolling) return 0;
    if (s_pSeam->IsMouseBusy() || s_pSeam->IsMouseDragging() || !s_pSeam->IsGameInputActive())
        return 0;
    int down[4];
    uint32_t modifiers = 0;
    int any = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t keyModifiers = 0;
        down[i] = s_pSeam->IsScrollKeyDown(i, &keyModifiers);
        // Modifiers count only from keys that are down.
        if (down[i]) modifiers |= keyModifiers;
        any |= down[i];
    }
    if (!any) return 0;
    m_ForceViewChanged = 0;
    // Keys take over from following, while edge scrolling and dragging are refused as long as a
    // unit is followed.
    StopFollowing();
    float x = 0.0f, y = 0.0f;
    // Opposite keys cancel out: 30 - 30 leaves 0, though the view still counts as changed.
    if (down[0]) y = kScrollStep;
    if (down[1]) y -= kScrollStep;
    if (down[2]) x = -kScrollStep;
    if (down[3]) x += kScrollStep;
    if (modifiers & kModifierShift) {
        x /= 10.0f;
        y /= 10.0f;
    }
    // Writes the target directly, since the pending one was already taken in this Update; the move
    // shows in this frame.
    AddScrollStep(x, y, m_TargetX, m_TargetY);
    ClampToMap(m_TargetX, m_TargetY);
    return 1;
}

int GameCamera::UpdateEdge() {
    if (!m_ScrollingEnabled || m_QueueScrolling || m_Following || gScriptCamera.IsEnabled())
        return 0;
    int left = 0, middle = 0, right = 0;
    s_pSeam->GetMouseButtons(&left, &middle, &right);
    if (s_pSeam->IsMouseBusy() || m_Locked || middle) {
        // Dropped rather than kept, so the view does not jump once the button is released or the
        // lock ends.
        m_ScrollForward = m_ScrollBack = m_ScrollLeft = m_ScrollRight = 0;
        return 0;
    }
    if (!(m_ScrollForward | m_ScrollBack | m_ScrollLeft | m_ScrollRight)) return 0;
    m_ForceViewChanged = 0;
    float x = 0.0f, y = 0.0f;
    if (m_ScrollForward) y = kScrollStep;
    if (m_ScrollBack) y -= kScrollStep;
    if (m_ScrollLeft) x = -kScrollStep;
    if (m_ScrollRight) x += kScrollStep;
    AddScrollStep(x, y, m_TargetX, m_TargetY);
    ClampToMap(m_TargetX, m_TargetY);
    m_ScrollForward = m_ScrollBack = m_ScrollLeft = m_ScrollRight = 0;
    return 1;
}

int GameCamera::UpdateDrag() {
    if (!m_ScrollingEnabled || m_QueueScrolling || m_Following) return 0;
    int left = 0, middle = 0, right = 0;
    s_pSeam->GetMouseButtons(&left, &middle, &right);
    const int pressed = (left && (s_pSeam->GetKeyModifiers() & kModifierAlt)) || middle;
    if (!pressed || s_pSeam->IsMouseHoldActive() || s_pSeam->IsMouseBusy()) {
        // The next press then starts from a fresh mouse point and target.
        m_DragActive = 0;
        return 0;
    }
    int px = 0, py = 0;
    s_pSeam->GetMousePosition(&px, &py);
    // The first frame of a drag only notes where it began.
    if (!m_DragActive) {
        m_DragStartX = px;
        m_DragStartY = py;
        m_DragOriginX = m_TargetX;
        m_DragOriginY = m_TargetY;
        m_DragActive = 1;
        return 0;
    }
    // The distance from the start point acts as a speed, as the start stays fixed while the origin
    // moves on: 100 pixels right is 50 units a second at speed 1. Screen y grows downwards, hence
    // the minus.
    AddScrollStep(float(px - m_DragStartX) * 0.5f, -float(py - m_DragStartY) * 0.5f, m_DragOriginX,
                  m_DragOriginY);
    ClampToMap(m_DragOriginX, m_DragOriginY);
    SetTarget(m_DragOriginX, m_DragOriginY);
    return 1;
}

int GameCamera::UpdateFollowing() {
    if (!m_Following) return 0;
    // A local copy, because StopFollowing below clears the member while this last update still
    // needs the unit.
    Unit* pUnit = m_pFollowedUnit;
    if (!pUnit) {
        StopFollowing();
        return 0;
    }
    if ((pUnit->m_Id & 0xFFFFu) != 0) return 0;
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    // This update still goes to the unit's last position; the next one stays where it is.
    if (pUnit->IsDeadOrDying() || pUnit->IsFree() || !gPlayerManager.AreAllies(pUnit->m_Player, local) ||
        !gFOW.IsUnitVisible(local, pUnit))
        StopFollowing();
    const K_Vector3 p = FollowPoint(*pUnit);
    m_FollowX.AddSample(p.x);
    m_FollowY.AddSample(p.y);
    m_FollowZ.AddSample(p.z);
    // Only pending, so the camera shows it from the next Update on.
    SetTarget(m_FollowX.GetAverage(), m_FollowY.GetAverage());
    return 1;
}

int GameCamera::UpdateScrollQueue() {
    TimedDisplacementChannel& channel = m_ScrollMover.m_Channels[1];
    // A duration other than 0 marks a move still running.
    const int busy = channel.m_Duration != 0;
    if (!busy && m_ScrollQueue.GetCount() == 0) {
        m_QueueScrolling = 0;
        return 0;
    }
    // Following holds the queue: entries wait until it ends.
    if (m_Following) return 0;
    const uint32_t now = gGameTimer.GetFrameTime();
    if (busy) {
        const K_Vector3 step = m_ScrollMover.TakeForDrawing(now);
        SetTarget(m_TargetX + step.x, m_TargetY + step.y);
        // Returns 0 although the target moves: SetTarget leaves it pending, and the next Update
        // reports the change when it takes it.
        return 0;
    }
    // Shuts out keys, edge and drag until the queue has run empty.
    m_QueueScrolling = 1;
    GameCameraScrollEntry entry{};
    m_ScrollQueue.RemoveHead(&entry);
    // The upper limit keeps the milliseconds within 32 bits: 4.0e6 * 1000 is 4.0e9, below
    // 4294967295. A negative or NaN time becomes 0.
    const float seconds = Clamp(entry.seconds, 0.0f, 4.0e6f);
    // Stored as an offset from the present target, not as an end point.
    m_ScrollMover.Set(K_Vector3(entry.x - m_TargetX, entry.y - m_TargetY, 0.0f), now,
                      uint32_t(seconds * 1000.0f), 0);
    // A move of no duration is taken whole at once.
    if (m_ScrollMover.m_Channels[1].m_Duration == 0) SetTarget(entry.x, entry.y);
    return 0;
}

void GameCamera::Update() {
    // Pending values survive a disabled or locked camera and are taken once it runs again.
    if (!m_Enabled || m_Locked) return;
    m_ViewChanged = 0;
    // Pending values come before the input steps, so that those build on them instead of being
    // overwritten.
    if (m_PendingTargetSet) {
        m_TargetX = m_PendingTargetX;
        m_TargetY = m_PendingTargetY;
        m_PendingTargetSet = 0;
        m_ViewChanged = 1;
    }
    if (m_PendingTiltSet) {
        m_Tilt = m_PendingTilt;
        m_PendingTiltSet = 0;
        m_ViewChanged = 1;
    }
    if (m_PendingHeadingSet) {
        m_Heading = m_PendingHeading;
        m_PendingHeadingSet = 0;
        m_ViewChanged = 1;
    }
    // Keys go first: they end following, which lets edge and drag work in the same frame.
    if (UpdateKeyboard()) m_ViewChanged = 1;
    if (UpdateEdge()) m_ViewChanged = 1;
    if (UpdateDrag()) m_ViewChanged = 1;
    if (UpdateFollowing()) m_ViewChanged = 1;
    if (UpdateScrollQueue()) m_ViewChanged = 1;
    // Requests live for one frame, whatever the steps did with them.
    m_ScrollForward = m_ScrollBack = m_ScrollLeft = m_ScrollRight = 0;
    if (m_ViewChanged) ApplyView();
    // Comes after the ApplyView test, so it reports a change to readers without setting the same
    // view again.
    if (m_ForceViewChanged) m_ViewChanged = 1;
}

// View and viewports --------------------------------------------------------------------------

void GameCamera::ApplyView() {
    if (!m_pTerrain) return;
    K_Vector3 eye, target;
    GetEyeAndTarget(eye, target);
    const K_Vector3 up(0.0f, 0.0f, 1.0f);
    Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
}

void GameCamera::ApplyProjection() {
    uint32_t width = 0, height = 0;
    s_pSeam->GetScreenSize(&width, &height);
    if (m_ReducedViewportApplied) height = ReducedHeight(height);
    // A screen without area would make the aspect a division by zero; the old projection stays.
    if (width == 0 || height == 0) return;
    const float aspect = float(width) / float(height);
    // The view size is the height seen at the target, so this is the vertical angle; the
    // rasterizer takes the horizontal one.
    const float vertical = 2.0f * K_Atan2F(m_ViewSize * 0.5f, m_Distance);
    // The aspect scales the tangent of the half angle, not the angle. View size 26 at distance 60
    // is about 24.4 degrees vertically; at 16:9 that makes about 42.1 horizontally.
    const float horizontal = 2.0f * std::atan(std::tan(vertical * 0.5f) * aspect);
    Rasterizer::SetPerspective(nullptr, horizontal, aspect, m_NearPlane, m_FarPlane);
}

void GameCamera::SetFullViewport() {
    uint32_t width = 0, height = 0;
    s_pSeam->GetScreenSize(&width, &height);
    const RasterViewport viewport = {0, 0, width, height, 0.0f, 1.0f};
    Rasterizer::SetViewport(&viewport);
    // Cleared before ApplyProjection, which picks the height by this flag.
    m_ReducedViewportApplied = 0;
    ApplyProjection();
    // While the script camera runs, the view is left to it.
    if (!gScriptCamera.IsEnabled()) ApplyView();
}

void GameCamera::ApplyViewport() {
    if (!m_UseReducedViewport) {
        SetFullViewport();
        return;
    }
    if (gScriptCamera.IsEnabled()) return;
    uint32_t width = 0, height = 0;
    s_pSeam->GetScreenSize(&width, &height);
    const RasterViewport viewport = {0, 0, width, ReducedHeight(height), 0.0f, 1.0f};
    Rasterizer::SetViewport(&viewport);
    // Set before ApplyProjection so the aspect uses the reduced height: 1920 by 864 instead of
    // 1920 by 1080.
    m_ReducedViewportApplied = 1;
    ApplyProjection();
    ApplyView();
}

// Restores only the viewport rectangle; projection and view stay as they were, unlike in
// SetFullViewport.
void GameCamera::ReleaseViewport() {
    if (!m_ReducedViewportApplied) return;
    uint32_t width = 0, height = 0;
    s_pSeam->GetScreenSize(&width, &height);
    const RasterViewport viewport = {0, 0, width, height, 0.0f, 1.0f};
    Rasterizer::SetViewport(&viewport);
    m_ReducedViewportApplied = 0;
}

void GameCamera::DrawBottomBand() {
    if (m_UseReducedViewport || gScriptCamera.IsEnabled() || !m_DrawBottomBand ||
        s_pSeam->IsFrontEndState())
        return;
    uint32_t width = 0, height = 0;
    s_pSeam->GetScreenSize(&width, &height);
    ScreenQuad band;
    const K_Color black(0xFF000000u);
    // The same fifth ReducedHeight leaves off: at 1080 the band starts at 864 and is 216 high.
    band.SetRect(0.0f, float(height) - float(height) * 0.2f, float(width), float(height) * 0.2f);
    band.SetColor(&black);
    band.m_Clip = 1;
    band.Draw();
}
