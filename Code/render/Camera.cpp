/*
 * Moves a scripted view by running several timed channels over one eye and one target. The public
 * calls only set up a channel and cancel those that would compete with it; an instant move or
 * restore also writes the view at once. Update does the rest: it reads the current view from the
 * rasterizer, lets each channel adjust it in a fixed order, smooths it when a unit is tracked, and
 * writes it back if it changed. The velocities measured there feed the coasting after a lock or
 * follow is released. The letterbox bars run beside this on their own start and end times.
 */
#include "render/Camera.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "k_standard/K_Quaternion.h"
#include "render/CameraPath.h"
#include "render/GameCamera.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Terrain.h"
#include "world/WorldObject.h"

#include <cmath>

Camera gScriptCamera;

namespace camera_internal {

constexpr uint32_t kAverageWindow = 5;

// trunc(seconds x 1000); not a number or negative is 0, and a day is the most a channel takes.
uint32_t ToMs(float seconds) {
    if (!(seconds > 0.0f)) return 0;
    // The cap has to come before the cast, because converting a float too large for uint32_t is
    // undefined.
    if (seconds > 86400.0f) return 86400000u;
    return uint32_t(seconds * 1000.0f);
}

// Every cast to Unit in this file rests on this test. Only the low 16 bits of the id count:
// 0x30000 passes and 0x30001 does not. A null object gives 0.
int IsScriptUnitInUse(const WorldObject* pObject) {
    return pObject && (pObject->m_Id & 0xFFFFu) == 0;
}

float Fraction(uint32_t part, uint32_t whole) {
    return float(part) / float(whole); // 0 / 0 is NaN, which the lerp takes as 0
}

} // namespace camera_internal

using namespace camera_internal;

Camera::Camera() {
    Clear();
}

Camera::~Camera() {
    Clear();
}

void Camera::ResetAverages() {
    for (int i = 0; i < 3; ++i) {
        m_TargetAverage[i].Reset();
        // Set after Reset so that the window holds whatever Reset does to the field.
        m_TargetAverage[i].m_Window = kAverageWindow;
        m_EyeAverage[i].Reset();
        m_EyeAverage[i].m_Window = kAverageWindow;
    }
}

// The ground mode and its offset are shared by the lock and the follow, so clearing either channel
// switches them off for both.
void Camera::ClearLock() {
    m_LockingObject = m_LockingPoint = m_UnlockCoasting = m_GroundMode = 0;
    m_GroundOffset = 0.0f;
    m_LockRemaining = 0;
    m_pLockedObject = nullptr;
    m_LockPoint = K_Vector3();
    ResetAverages();
}

void Camera::ClearFace() {
    m_FaceRemaining = 0;
    m_FacePoint = K_Vector3();
    ResetAverages();
}

void Camera::ClearMove() {
    m_MoveRemaining = 0;
    m_MoveDestination = K_Vector3();
    ResetAverages();
}

void Camera::ClearFollow() {
    m_UnfollowCoasting = 0;
    m_FollowRemaining = 0;
    m_pFollowedObject = nullptr;
    m_FollowOffset = K_Vector3();
    m_GroundMode = 0;
    m_GroundOffset = 0.0f;
    ResetAverages();
}

void Camera::ClearPath() {
    m_PathActive = 0;
    m_pPath = nullptr;
    m_PathStart = m_PathDuration = 0;
    m_LookAlongPath = 1;
}

void Camera::Clear() {
    m_Enabled = m_ForceChanged = m_ViewChanged = m_BarsChanged = 0;
    m_LastUpdateTime = 0;
    m_Eye = m_Target = m_Up = m_TargetVelocity = m_EyeVelocity = K_Vector3();
    ClearLock();
    ClearFace();
    ClearMove();
    ClearFollow();
    ClearPath();
    m_RestoreRemaining = 0;
    m_BarsStart = m_BarsEnd = 0;
    m_BarsFrom = m_BarsTo = 0.0f;
    m_ContentHeight = 0;
}

void Camera::GetScreenSize(int& width, int& height) const {
    uint32_t w = 0, h = 0;
    GetGameCameraSeam().GetScreenSize(&w, &h);
    width = int(w);
    height = int(h);
}

// The 16:9 picture's height; never taller than the screen (a screen as wide as 16:9 or wider has
// no bars).
int Camera::GetCinematicHeight() const {
    int width, height;
    GetScreenSize(width, height);
    const int c = int(float(width) / kCinematicAspect);
    return c < height ? c : height;
}

// Restarting the update clock keeps the first Update from seeing the time spent disabled as one
// huge step. The bars are also reset to none, so a bar transition has to be started after this
// call.
void Camera::Enable() {
    m_Enabled = 1;
    m_LastUpdateTime = gGameTimer.GetFrameTime();
    int width, height;
    GetScreenSize(width, height);
    m_ContentHeight = height;
    m_BarsFrom = m_BarsTo = 0.0f;
    m_BarsStart = m_BarsEnd = 0;
}

// The channels keep their state. Their remaining times pick up again after the next Enable, while
// a path goes on ageing because it is measured from its start time.
void Camera::Disable() {
    m_Enabled = m_ViewChanged = m_BarsChanged = 0;
}

void Camera::MoveTo(float x, float y, float z, float seconds) {
    // Follow and path also write the eye and would override the move.
    ClearFollow();
    ClearPath();
    m_MoveRemaining = ToMs(seconds);
    m_MoveDestination.Set(x, y, z);
    if (m_MoveRemaining == 0) {
        float record[9];
        Rasterizer::GetCameraRecord(record);
        record[0] = x;
        record[1] = y;
        record[2] = z;
        Rasterizer::SetCameraLookAtRecord(nullptr, record);
        // The next Update reads this new eye from the rasterizer as its starting point and would
        // see no change, so the flag is what reports it.
        m_ForceChanged = 1;
    }
}

void Camera::MoveRel(float dx, float dy, float dz, float seconds) {
    // The offset is resolved once, against the eye now in use, and becomes a fixed destination.
    const K_Vector3& eye = Rasterizer::GetEye();
    MoveTo(eye.x + dx, eye.y + dy, eye.z + dz, seconds);
}

void Camera::LockOn(WorldObject* pObject, float seconds) {
    ClearFace();
    if (pObject) {
        ClearLock();
        m_LockingObject = 1;
        m_LockRemaining = ToMs(seconds);
        // At least 1 ms, so that the first update has a whole to divide by even when no time has
        // passed.
        if (m_LockRemaining < 1) m_LockRemaining = 1;
        m_pLockedObject = pObject;
        return;
    }
    // A null object releases the lock. With a time given and a lock held, the target coasts on at
    // its last measured velocity and slows to a stop; otherwise it stops at once.
    const uint32_t ms = ToMs(seconds);
    if (ms == 0 || !IsLocked()) {
        ClearLock();
        return;
    }
    m_UnlockCoasting = 1;
    m_LockingObject = m_LockingPoint = 0;
    m_LockRemaining = ms;
}

void Camera::LockOnGround(WorldObject* pObject, float seconds, float height) {
    LockOn(pObject, seconds);
    if (!pObject) return;
    // Has to follow LockOn, whose ClearLock resets both fields.
    m_GroundMode = 1;
    m_GroundOffset = height;
}

void Camera::LockPosition(float x, float y, float z, float seconds) {
    ClearFace();
    ClearLock();
    m_LockingPoint = 1;
    m_LockRemaining = ToMs(seconds);
    if (m_LockRemaining < 1) m_LockRemaining = 1;
    m_LockPoint.Set(x, y, z);
}

void Camera::Face(WorldObject* pObject, float seconds) {
    if (!pObject) {
        ClearFace();
        return;
    }
    // The position is taken once: unlike LockOn, later movement of the object is not tracked.
    const K_Vector3 p = GetObjectPosition(pObject);
    FacePosition(p.x, p.y, p.z, seconds);
}

void Camera::FacePosition(float x, float y, float z, float seconds) {
    ClearLock();
    m_FaceRemaining = ToMs(seconds);
    // Zero means that the channel is idle, so an instant turn needs 1 ms to be carried out at all.
    if (m_FaceRemaining < 1) m_FaceRemaining = 1;
    m_FacePoint.Set(x, y, z);
}

void Camera::Follow(WorldObject* pObject, float seconds) {
    ClearPath();
    if (!pObject) {
        FollowRel(nullptr, 0.0f, 0.0f, 0.0f, seconds);
        return;
    }
    // The offset is measured from the drawn position of any unit in use.
    K_Vector3 p;
    if (IsScriptUnitInUse(pObject))
        p = static_cast<Unit*>(pObject)->m_DrawnPosition;
    else
        p = pObject->m_Position;
    // Keeps the eye where it is relative to the object, so starting to follow causes no jump.
    const K_Vector3 offset = Rasterizer::GetEye() - p;
    FollowRel(pObject, offset.x, offset.y, offset.z, seconds);
}

void Camera::FollowRel(WorldObject* pObject, float dx, float dy, float dz, float seconds) {
    ClearMove();
    ClearPath();
    if (pObject) {
        ClearFollow();
        m_FollowRemaining = ToMs(seconds);
        if (m_FollowRemaining < 1) m_FollowRemaining = 1;
        m_pFollowedObject = pObject;
        m_FollowOffset.Set(dx, dy, dz);
        return;
    }
    const uint32_t ms = ToMs(seconds);
    if (ms == 0 || !m_pFollowedObject) {
        ClearFollow();
        return;
    }
    // The object pointer stays set while coasting, because UpdateFollow does nothing without one.
    m_UnfollowCoasting = 1;
    m_FollowRemaining = ms;
}

void Camera::FollowGround(WorldObject* pObject, float seconds, float height) {
    Follow(pObject, seconds);
    m_GroundMode = 1;
    m_GroundOffset = height;
}

void Camera::FollowPath(const CameraPath* pPath, uint32_t durationMs, int lookAlongPath) {
    ClearMove();
    ClearFollow();
    ClearPath();
    // The path is borrowed, never deleted here, so it must outlive the playback or be dropped with
    // AbortPath first.
    m_pPath = pPath;
    m_PathDuration = durationMs;
    m_LookAlongPath = lookAlongPath;
    m_PathActive = pPath != nullptr;
    m_PathStart = gGameTimer.GetGameTime();
}

int Camera::IsFollowingPath() const {
    if (!m_PathActive || !m_pPath) return 0;
    // The end is inclusive: a path of 2000 ms still counts as playing at 2000 and has ended at
    // 2001. The unsigned difference stays right if the clock wraps.
    return gGameTimer.GetGameTime() - m_PathStart <= m_PathDuration;
}

void Camera::Restore(float seconds) {
    ClearLock();
    ClearFace();
    ClearMove();
    ClearFollow();
    ClearPath();
    ExitCinematicMode(seconds);
    m_RestoreRemaining = ToMs(seconds);
    // With time left, UpdateRestore blends the view back; with none, the game camera's view is
    // written here at once.
    if (m_RestoreRemaining) return;
    K_Vector3 eye, target;
    gGameCamera.GetEyeAndTarget(eye, target);
    const K_Vector3 up(0.0f, 0.0f, 1.0f);
    Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
}

// The bars are kept as a fraction of their full size over game time, so that the scripts'
// wait on them is the same on every machine whatever its screen; pixels come from it when drawn.
float Camera::GetBarsFraction(uint32_t time) const {
    // A transition of no length returns its end value here. Past both tests the time lies strictly
    // between start and end, so the division is never by zero. Going from 0 to 1 between 1000 and
    // 3000, time 1500 gives 0.25.
    if (time >= m_BarsEnd || m_BarsEnd == m_BarsStart) return m_BarsTo;
    if (time <= m_BarsStart) return m_BarsFrom;
    const float x = float(time - m_BarsStart) / float(m_BarsEnd - m_BarsStart);
    return m_BarsFrom + (m_BarsTo - m_BarsFrom) * x;
}

void Camera::StartBars(float to, float seconds) {
    const uint32_t now = gGameTimer.GetGameTime();
    // Starting from the fraction now showing lets a transition be reversed midway without a jump.
    const float from = GetBarsFraction(now);
    const float f = to > from ? to - from : from - to;
    m_BarsFrom = from;
    m_BarsTo = to;
    m_BarsStart = now;
    // The seconds are for a full sweep and shrink with the distance left: closing from 0.5 with 2
    // seconds takes 1000 ms.
    const float ms = f * (seconds > 0.0f ? seconds : 0.0f) * 1000.0f;
    m_BarsEnd = now + (ms > 86400000.0f ? 86400000u : uint32_t(ms));
    m_BarsChanged = 1;
}

void Camera::EnterCinematicMode(float seconds) {
    StartBars(1.0f, seconds);
}

void Camera::ExitCinematicMode(float seconds) {
    StartBars(0.0f, seconds);
}

int Camera::IsBarsTransitionRunning(uint32_t gameTime) const {
    return gameTime < m_BarsEnd && m_BarsFrom != m_BarsTo;
}

int Camera::ContentHeightAt(float fraction) const {
    int width, height;
    GetScreenSize(width, height);
    // On a 1600 by 1200 screen the 16:9 picture is 900 high, so a fraction of 0.5 hides 150 rows
    // and leaves 1050.
    return height - int(float(height - GetCinematicHeight()) * fraction);
}

void Camera::GetGroundAxes(K_Vector3& forward, K_Vector3& up) const {
    up.Set(0.0f, 0.0f, 1.0f);
    forward = m_Target - m_Eye;
    // Dropped before normalising, so that forward has its full length along the ground even when
    // the camera looks steeply down.
    forward.z = 0.0f;
    forward.Normalize();
}

K_Vector3 Camera::GetObjectPosition(WorldObject* pObject) {
    if (!pObject) return K_Vector3();
    if (IsScriptUnitInUse(pObject)) return static_cast<Unit*>(pObject)->m_DrawnPosition;
    return pObject->m_Position;
}

K_Vector3 Camera::GetObjectVelocity(WorldObject* pObject) {
    if (!pObject) return K_Vector3();
    // A copy, because RotateVector works in place and the object's own motion must stay as it is.
    K_Vector3 v = pObject->m_Motion;
    pObject->m_Orientation.RotateVector(v);
    return v;
}

// Update --------------------------------------------------------------------------------------

void Camera::UpdateBars(uint32_t now) {
    const int before = m_ContentHeight;
    m_ContentHeight = ContentHeightAt(GetBarsFraction(now));
    // The end time itself is included, so that the last step is reported too.
    if (now <= m_BarsEnd && m_BarsFrom != m_BarsTo) m_ViewChanged = m_BarsChanged = 1;
    // Catches what the time test misses: a frame that jumped past the end, or a screen whose size
    // changed.
    if (m_ContentHeight != before) m_ViewChanged = m_BarsChanged = 1;
}

void Camera::UpdateLock(uint32_t elapsed) {
    if (!m_LockingObject && !m_LockingPoint && !m_UnlockCoasting) return;
    // A freed object ends the lock, and the target stays where it was.
    if (m_LockingObject && (!m_pLockedObject || m_pLockedObject->IsFree())) {
        ClearLock();
        return;
    }
    if (m_UnlockCoasting) {
        if (elapsed < m_LockRemaining) {
            // Shrinking by the share of the remaining time makes the speed fall in a straight
            // line. With 1000 ms left and steps of 100, the factors 0.9 and then 8/9 leave 0.8 of
            // the first speed.
            const float k = 1.0f - Fraction(elapsed, m_LockRemaining);
            m_TargetVelocity *= k;
            m_LockRemaining -= elapsed;
            m_Target += m_TargetVelocity * (float(elapsed) * 0.001f);
        } else {
            ClearLock();
        }
        return;
    }
    const K_Vector3 position = m_LockingObject ? GetObjectPosition(m_pLockedObject) : m_LockPoint;
    // Once the time is used up the lock stays on, and the target sits on the object at each later
    // update.
    if (m_LockRemaining < elapsed) {
        m_LockRemaining = 0;
        m_Target = position;
    } else {
        K_Vector3 aim = position;
        // Aims at where the object will be when the time runs out: at 4 units a second with 500 ms
        // left, 2 units ahead.
        if (m_LockingObject)
            aim += GetObjectVelocity(m_pLockedObject) * (float(m_LockRemaining) * 0.001f);
        const K_Vector3 from = m_Target;
        m_Target.Lerp(from, aim, Fraction(elapsed, m_LockRemaining));
        m_LockRemaining -= elapsed;
    }
    if (m_GroundMode) {
        const Terrain* pTerrain = gGameCamera.GetTerrain();
        // Replaces the height after the sideways movement, so it follows the ground under the
        // target itself. Without a terrain the ground counts as 0.
        m_Target.z = (pTerrain ? pTerrain->GetHeight(m_Target.x, m_Target.y) : 0.0f) + m_GroundOffset;
    }
}

void Camera::UpdateFace(uint32_t elapsed) {
    if (!m_FaceRemaining) return;
    // An elapsed time equal to the remainder takes the path below, where the fraction is 1 and the
    // remainder reaches 0.
    if (elapsed > m_FaceRemaining) {
        m_Target = m_FacePoint;
        m_FaceRemaining = 0;
        return;
    }
    const K_Vector3 from = m_Target;
    m_Target.Lerp(from, m_FacePoint, Fraction(elapsed, m_FaceRemaining));
    m_FaceRemaining -= elapsed;
}

void Camera::UpdateMove(uint32_t elapsed) {
    if (!m_MoveRemaining) return;
    if (elapsed > m_MoveRemaining) {
        m_Eye = m_MoveDestination;
        m_MoveRemaining = 0;
        return;
    }
    const K_Vector3 from = m_Eye;
    // The fraction is of the time still left, which gives an even pace. With 100 ms left, a 25 ms
    // step covers a quarter of the way; the next covers a third of the remaining three quarters,
    // again a quarter of the whole.
    m_Eye.Lerp(from, m_MoveDestination, Fraction(elapsed, m_MoveRemaining));
    m_MoveRemaining -= elapsed;
}

void Camera::UpdateFollow(uint32_t elapsed) {
    if (!m_pFollowedObject) return;
    // Handled before the object is looked at, so coasting goes on even if the object has been
    // freed.
    if (m_UnfollowCoasting) {
        if (elapsed >= m_FollowRemaining) {
            ClearFollow();
            return;
        }
        const float k = 1.0f - Fraction(elapsed, m_FollowRemaining);
        m_EyeVelocity *= k;
        m_FollowRemaining -= elapsed;
        m_Eye += m_EyeVelocity * (float(elapsed) * 0.001f);
        return;
    }
    // A freed slot may already hold another object: the follow ends as the lock does.
    if (m_pFollowedObject->IsFree()) {
        ClearFollow();
        return;
    }
    K_Vector3 p = GetObjectPosition(m_pFollowedObject);
    if (m_GroundMode) {
        const Terrain* pTerrain = gGameCamera.GetTerrain();
        // Only the object's height is replaced; the follow offset is still added, so both offsets
        // count towards the eye's height.
        p.z = (pTerrain ? pTerrain->GetHeight(p.x, p.y) : 0.0f) + m_GroundOffset;
    }
    if (m_FollowRemaining >= elapsed && m_FollowRemaining) {
        const K_Vector3 aim = p + GetObjectVelocity(m_pFollowedObject) *
                                      (float(m_FollowRemaining) * 0.001f) +
                              m_FollowOffset;
        const K_Vector3 from = m_Eye;
        m_Eye.Lerp(from, aim, Fraction(elapsed, m_FollowRemaining));
        m_FollowRemaining -= elapsed;
    } else {
        m_FollowRemaining = 0;
        m_Eye = p + m_FollowOffset;
    }
}

void Camera::UpdatePath(uint32_t now) {
    if (!m_pPath || !m_PathActive) return;
    const uint32_t since = now - m_PathStart;
    // A path of no duration shows its end once.
    const float t = m_PathDuration ? float(since) / float(m_PathDuration) : (since ? 2.0f : 1.0f);
    // Past the end the path is dropped, and the eye stays where the last evaluated point left it.
    if (t > 1.0f) {
        ClearPath();
        return;
    }
    K_Vector3 position;
    K_Quaternion orientation;
    if (!m_pPath->Evaluate(t, position, orientation)) return;
    m_Eye = position;
    // A lock owns the target, so the path then moves the eye alone.
    if (IsLocked() || !m_LookAlongPath) return;
    K_Vector3 forward(0.0f, 1.0f, 0.0f);
    orientation.RotateVector(forward);
    K_Vector3 hit;
    const Terrain* pTerrain = gGameCamera.GetTerrain();
    // A ray that misses the ground keeps the target where it was.
    if (pTerrain && pTerrain->IntersectRay(m_Eye, forward, &hit, nullptr)) m_Target = hit;
}

void Camera::UpdateRestore(uint32_t elapsed) {
    if (!m_RestoreRemaining) return;
    K_Vector3 eye, target;
    // Read again at each update, so the blend lands on the game camera's view even if that moves
    // meanwhile.
    gGameCamera.GetEyeAndTarget(eye, target);
    if (elapsed > m_RestoreRemaining) {
        m_Eye = eye;
        m_Target = target;
        m_RestoreRemaining = 0;
        return;
    }
    const float f = Fraction(elapsed, m_RestoreRemaining);
    const K_Vector3 fromEye = m_Eye, fromTarget = m_Target;
    m_Eye.Lerp(fromEye, eye, f);
    m_Target.Lerp(fromTarget, target, f);
    m_RestoreRemaining -= elapsed;
}

void Camera::Update() {
    // Cleared even when disabled, so the flags speak for the latest Update only.
    m_ViewChanged = m_BarsChanged = 0;
    if (!m_Enabled) return;
    if (m_ForceChanged) {
        m_ForceChanged = 0;
        m_ViewChanged = 1;
    }
    float record[9];
    // Starting from the rasterizer's view rather than the stored one picks up views written
    // directly, as an instant MoveTo does.
    Rasterizer::GetCameraRecord(record);
    m_Eye.Set(record[0], record[1], record[2]);
    m_Target.Set(record[3], record[4], record[5]);
    m_Up.Set(record[6], record[7], record[8]);
    const K_Vector3 previousEye = m_Eye, previousTarget = m_Target;
    const uint32_t now = gGameTimer.GetFrameTime();
    const uint32_t elapsed = now - m_LastUpdateTime;
    UpdateBars(now);
    // Order matters where channels share a value, since the later one builds on or replaces the
    // earlier. The restore comes last because it blends both the eye and the target.
    UpdateLock(elapsed);
    UpdateFace(elapsed);
    UpdateMove(elapsed);
    UpdateFollow(elapsed);
    UpdatePath(now);
    UpdateRestore(elapsed);
    if (m_Eye == previousEye && m_Target == previousTarget) {
        m_LastUpdateTime = now;
        return;
    }
    const uint32_t dt = now - m_LastUpdateTime;
    const int locking = m_LockingObject || m_LockingPoint || m_UnlockCoasting;
    // When nothing steers the target it is carried along with the eye, so the camera keeps its
    // direction: an eye moved 3 units moves the target by the same 3.
    if (!locking && !(m_pPath && m_PathActive) && !m_RestoreRemaining && !m_FaceRemaining)
        m_Target += m_Eye - previousEye;
    const int smooth = (m_LockingObject && IsScriptUnitInUse(m_pLockedObject)) ||
                       (!m_UnfollowCoasting && IsScriptUnitInUse(m_pFollowedObject));
    // Done before the velocities are measured, so that coasting starts from the speed that was
    // shown.
    if (smooth) {
        float* eye[3] = {&m_Eye.x, &m_Eye.y, &m_Eye.z};
        float* target[3] = {&m_Target.x, &m_Target.y, &m_Target.z};
        for (int i = 0; i < 3; ++i) {
            m_EyeAverage[i].AddSample(*eye[i]);
            *eye[i] = m_EyeAverage[i].GetAverage();
            m_TargetAverage[i].AddSample(*target[i]);
            *target[i] = m_TargetAverage[i].GetAverage();
        }
    }
    // Two updates at the same time would divide by zero, so the velocities become zero instead.
    if (dt) {
        const float seconds = float(dt) * 0.001f;
        m_EyeVelocity = (m_Eye - previousEye) / seconds;
        m_TargetVelocity = (m_Target - previousTarget) / seconds;
    } else {
        m_EyeVelocity = m_TargetVelocity = K_Vector3();
    }
    Rasterizer::SetCameraLookAt(nullptr, &m_Eye, &m_Target, &m_Up);
    m_ViewChanged = 1;
    m_LastUpdateTime = now;
}

// Bars ----------------------------------------------------------------------------------------

void Camera::DrawBarsAt(int contentHeight) {
    int width, height;
    GetScreenSize(width, height);
    if (contentHeight >= height) return;
    const int previous = RasterizerFuncTable.GetAlphaBlend ? RasterizerFuncTable.GetAlphaBlend() : 0;
    if (RasterizerFuncTable.SetAlphaBlend) RasterizerFuncTable.SetAlphaBlend(1, 5, 6);
    // Whole-number halving puts an odd row in the lower bar: a gap of 151 gives 75 above and 76
    // below.
    const float band = float((height - contentHeight) / 2);
    ScreenQuad::DrawQuad(0.0f, 0.0f, float(width), band, nullptr, 0, 0xFF000000u, 0.0001f);
    const float bottom = float(contentHeight + (height - contentHeight) / 2);
    ScreenQuad::DrawQuad(0.0f, bottom, float(width), float(height) - bottom, nullptr, 0,
                         0xFF000000u, 0.0001f);
    if (RasterizerFuncTable.SetAlphaBlend) RasterizerFuncTable.SetAlphaBlend(previous, 5, 6);
}

void Camera::DrawBars() {
    if (!m_Enabled) return;
    DrawBarsAt(m_ContentHeight);
}

void Camera::DrawFullBars() {
    // Uses the full 16:9 height directly, whatever the transition's state and whether or not the
    // camera is enabled.
    DrawBarsAt(GetCinematicHeight());
}
