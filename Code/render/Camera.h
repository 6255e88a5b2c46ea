#pragma once
// The camera that level scripts drive for cut-scenes: one global object (gScriptCamera) that,
// while enabled, owns the view instead of the game camera. Independent channels move the eye
// and the target (a timed move, following or locking on an object or point, turning toward a
// point, a camera path, the return to the game camera's view), each on a remaining time in ms of
// game time; it also animates the letterbox bars. Presentation only; the scripts' waits read it
// by game time, so a peer that draws nothing agrees with one that draws.
#include "k_standard/K_Time.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class CameraPath;
class WorldObject;

class Camera {
public:
    static constexpr float kCinematicAspect = 1.7777778f;

    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    void Clear();
    void Enable();
    void Disable();
    void MoveTo(float x, float y, float z, float seconds);
    void MoveRel(float dx, float dy, float dz, float seconds);
    void LockOn(WorldObject* pObject, float seconds);
    void LockOnGround(WorldObject* pObject, float seconds, float height);
    void LockPosition(float x, float y, float z, float seconds);
    void Face(WorldObject* pObject, float seconds);
    void FacePosition(float x, float y, float z, float seconds);
    void Follow(WorldObject* pObject, float seconds);
    void FollowRel(WorldObject* pObject, float dx, float dy, float dz, float seconds);
    void FollowGround(WorldObject* pObject, float seconds, float height);
    void FollowPath(const CameraPath* pPath, uint32_t durationMs, int lookAlongPath);
    void AbortPath() { ClearPath(); }
    // A path plays until its time has passed on the game clock, whether frames draw or not.
    int IsFollowingPath() const;
    void Restore(float seconds);
    void EnterCinematicMode(float seconds);
    void ExitCinematicMode(float seconds);
    // The bars still move at this game time (the scripts' wait is decided by time, not pixels).
    int IsBarsTransitionRunning(uint32_t gameTime) const;

    void GetEyePosition(K_Vector3& eye) const { eye = m_Eye; }
    void GetEyeAndTarget(K_Vector3& eye, K_Vector3& target) const {
        eye = m_Eye;
        target = m_Target;
    }
    void GetGroundAxes(K_Vector3& forward, K_Vector3& up) const;
    float GetViewSize() const { return 30.0f; }
    int IsLocked() const { return m_LockingObject || m_LockingPoint; }
    int IsEnabled() const { return m_Enabled; }
    int IsViewChanged() const { return m_ViewChanged; }
    int IsBarsChanged() const { return m_BarsChanged; }
    int GetContentHeight() const { return m_ContentHeight; }

    void Update();
    void DrawBars();
    void DrawFullBars();

    // Where the camera looks at an object: a unit in use at its drawn position, anything else at
    // its position; and its velocity turned into the world.
    static K_Vector3 GetObjectPosition(WorldObject* pObject);
    static K_Vector3 GetObjectVelocity(WorldObject* pObject);

private:
    void ClearLock();
    void ClearFace();
    void ClearMove();
    void ClearFollow();
    void ClearPath();
    void ResetAverages();
    void GetScreenSize(int& width, int& height) const;
    int GetCinematicHeight() const;
    float GetBarsFraction(uint32_t time) const; // 0 no bars .. 1 the full 16:9 bars
    void StartBars(float to, float seconds);
    int ContentHeightAt(float fraction) const;
    void UpdateBars(uint32_t now);
    void UpdateLock(uint32_t elapsed);
    void UpdateFace(uint32_t elapsed);
    void UpdateMove(uint32_t elapsed);
    void UpdateFollow(uint32_t elapsed);
    void UpdatePath(uint32_t now);
    void UpdateRestore(uint32_t elapsed);
    void DrawBarsAt(int contentHeight);

    int m_Enabled;
    int m_ForceChanged;
    int m_ViewChanged;
    int m_BarsChanged;
    uint32_t m_LastUpdateTime;
    K_Vector3 m_Eye, m_Target, m_Up;
    K_Vector3 m_TargetVelocity, m_EyeVelocity;
    int m_LockingObject, m_LockingPoint, m_UnlockCoasting, m_GroundMode;
    float m_GroundOffset;
    uint32_t m_LockRemaining;
    WorldObject* m_pLockedObject;
    K_Vector3 m_LockPoint;
    int m_PathActive;
    const CameraPath* m_pPath;
    uint32_t m_PathStart;
    uint32_t m_PathDuration;
    int m_LookAlongPath;
    uint32_t m_FaceRemaining;
    K_Vector3 m_FacePoint;
    uint32_t m_MoveRemaining;
    K_Vector3 m_MoveDestination;
    int m_UnfollowCoasting;
    uint32_t m_FollowRemaining;
    WorldObject* m_pFollowedObject;
    K_Vector3 m_FollowOffset;
    K_RunningAverage m_TargetAverage[3];
    K_RunningAverage m_EyeAverage[3];
    uint32_t m_RestoreRemaining;
    uint32_t m_BarsStart, m_BarsEnd; // game ms
    float m_BarsFrom, m_BarsTo;       // fractions of the full bars
    int m_ContentHeight;              // pixels between the bars
};

extern Camera gScriptCamera;
