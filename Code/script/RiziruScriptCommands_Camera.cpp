// Script commands on the two cameras: the script camera of cut scenes (switched on and off with
// the game speed, locked, moved, following, flying the level's camera paths, with the cinematic
// bars) and the player's game camera. Both cameras are drawn on each machine alone, so every
// call goes through ScriptPresentation; here are the game speed, the waits and the argument
// checks. A target that no longer resolves, or a name the level lacks, changes nothing.
#include "buildings/Building.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptEvent.h"
#include "script/ScriptPresentation.h"
#include "units/Unit.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <cmath>

namespace kscriptcamera_internal {

constexpr uint32_t kCameraGameSpeed = 4;

// Rejects NaN and both infinities. The commands test their numbers with it before calling the
// view, so no such value reaches a camera.
int CamFinite(float a) { return std::isfinite(a) ? 1 : 0; }
int CamFinite(float a, float b, float c, float d) { return CamFinite(a) && CamFinite(b) && CamFinite(c) && CamFinite(d); }

} // namespace kscriptcamera_internal

using namespace kscriptcamera_internal;

// Turns a kind and handle into the common base type for the lock, face, follow and game camera
// commands. An unknown kind gives null, just like a dead handle, so the caller does nothing.
WorldObject* RiziruScriptCommands::ResolveTarget(uint32_t kind, uint32_t id) {
    switch (kind) {
    case kTargetUnit: return ResolveUnit(id);
    case kTargetBuilding: return ResolveBuilding(id);
    // Objects get their 16-bit range check here, before the handle lookup.
    case kTargetObject: return id > 0xFFFFu ? nullptr : GetObjectByHandle(id, 0);
    default: return nullptr;
    }
}

void RiziruScriptCommands::CameraEnable() {
    // Only the first of several enables saves the speed. With a speed of 6, the first call saves 6
    // and sets 4; a second call without this guard would save 4, and CameraDisable could not bring
    // back 6.
    if (!m_bCameraEnabled) {
        m_bCameraEnabled = 1;
        m_SavedGameSpeed = gTurns.GetGameSpeed();
        gTurns.SetGameSpeed(kCameraGameSpeed);
    }
    // Outside the guard, so a repeated call still sets both cameras to the state the script
    // expects.
    gRiziruScriptManager.SetGameCameraOn(0);
    GetScriptPresentation().EnableGameCamera(0);
    GetScriptPresentation().EnableScriptCamera(1);
}

void RiziruScriptCommands::CameraDisable() {
    // Without an earlier enable the speed is left alone; otherwise the initial m_SavedGameSpeed
    // would overwrite the speed in use.
    if (m_bCameraEnabled) {
        m_bCameraEnabled = 0;
        gTurns.SetGameSpeed(m_SavedGameSpeed);
    }
    gRiziruScriptManager.SetGameCameraOn(1);
    GetScriptPresentation().EnableGameCamera(1);
    GetScriptPresentation().EnableScriptCamera(0);
}

void RiziruScriptCommands::CameraCinematicMode(float seconds, int wait, int enter) {
    // Checked before user control changes, so a refused call cannot leave the player locked out.
    if (!CamFinite(seconds)) return Refuse();
    ScriptPresentation& view = GetScriptPresentation();
    if (enter) {
        DisableUserControl();
        view.DeselectAll();
        view.StopGameCameraFollowing();
        view.EnterCinematicMode(seconds);
    } else {
        EnableUserControl();
        view.StopGameCameraFollowing();
        view.ExitCinematicMode(seconds);
        // The camera restore gets zero seconds, not the length of the transition.
        view.CameraRestore(0.0f);
    }
    // Parks the script after either direction, once the transition has been started.
    if (wait) Wait(BSE_CINEMATIC_TRANSITION, nullptr, 0);
}

// A target that is gone ends the command quietly, while a bad number counts as a refusal. The
// target is looked up first, so a call with both faults is not counted. The height must be finite
// even when ground is 0 and it goes unused.
void RiziruScriptCommands::CameraLock(uint32_t kind, uint32_t id, float seconds, int ground, float height) {
    WorldObject* target = ResolveTarget(kind, id);
    if (!target) return;
    if (!CamFinite(seconds) || !CamFinite(height)) return Refuse();
    if (ground) GetScriptPresentation().CameraLockOnGround(target, seconds, height);
    else GetScriptPresentation().CameraLockOn(target, seconds);
}

void RiziruScriptCommands::CameraUnlock(float seconds) {
    if (!CamFinite(seconds)) return Refuse();
    // Releasing goes through the same call as locking, with null as the target.
    GetScriptPresentation().CameraLockOn(nullptr, seconds);
}

void RiziruScriptCommands::CameraLockPosition(float x, float y, float z, float seconds) {
    if (!CamFinite(x, y, z, seconds)) return Refuse();
    GetScriptPresentation().CameraLockPosition(x, y, z, seconds);
}

void RiziruScriptCommands::CameraFace(uint32_t kind, uint32_t id, float seconds) {
    WorldObject* target = ResolveTarget(kind, id);
    if (!target) return;
    if (!CamFinite(seconds)) return Refuse();
    GetScriptPresentation().CameraFace(target, seconds);
}

void RiziruScriptCommands::CameraFacePosition(float x, float y, float z, float seconds) {
    if (!CamFinite(x, y, z, seconds)) return Refuse();
    GetScriptPresentation().CameraFacePosition(x, y, z, seconds);
}

void RiziruScriptCommands::CameraMove(float x, float y, float z, float seconds, int relative) {
    if (!CamFinite(x, y, z, seconds)) return Refuse();
    // The same three numbers are an offset when relative is set and a map position otherwise.
    if (relative) GetScriptPresentation().CameraMoveRel(x, y, z, seconds);
    else GetScriptPresentation().CameraMoveTo(x, y, z, seconds);
}

void RiziruScriptCommands::CameraFollow(uint32_t kind, uint32_t id, float seconds, int ground, float height) {
    WorldObject* target = ResolveTarget(kind, id);
    if (!target) return;
    if (!CamFinite(seconds) || !CamFinite(height)) return Refuse();
    if (ground) GetScriptPresentation().CameraFollowGround(target, seconds, height);
    else GetScriptPresentation().CameraFollow(target, seconds);
}

void RiziruScriptCommands::CameraFollowRel(uint32_t kind, uint32_t id, float dx, float dy, float dz,
                                           float seconds) {
    WorldObject* target = ResolveTarget(kind, id);
    if (!target) return;
    if (!CamFinite(dx, dy, dz, seconds)) return Refuse();
    GetScriptPresentation().CameraFollowRel(target, dx, dy, dz, seconds);
}

void RiziruScriptCommands::CameraUnfollow(float seconds) {
    if (!CamFinite(seconds)) return Refuse();
    // As with the lock, a null target ends the following.
    GetScriptPresentation().CameraFollow(nullptr, seconds);
}

void RiziruScriptCommands::CameraRestore(float seconds) {
    if (!CamFinite(seconds)) return Refuse();
    GetScriptPresentation().CameraRestore(seconds);
}

// Moving and facing are independent: either, both or neither may be asked for. A name the level
// lacks is refused even when neither is.
void RiziruScriptCommands::CameraMoveToCamWaypoint(const K_String& name, float seconds, int move, int face) {
    if (!CamFinite(seconds)) return Refuse();
    // Both arrays start without values and may be read only after GetCameraWaypoint has succeeded.
    float position[3], target[3];
    if (!gRiziruScriptManager.GetCameraWaypoint(name, position, target)) return Refuse();
    if (move) GetScriptPresentation().CameraMoveTo(position[0], position[1], position[2], seconds);
    if (face) GetScriptPresentation().CameraFacePosition(target[0], target[1], target[2], seconds);
}

// With ownDuration set, the duration stays -1 and seconds is neither used nor checked.
void RiziruScriptCommands::CameraFollowPath(const K_String& name, float seconds, int ownDuration, int wait) {
    int64_t duration = -1;
    if (!ownDuration) {
        // Computed in double so that a large float does not overflow before the range test. 2.5
        // seconds become 2500 ms; a fraction of a millisecond is cut off, and a result above the
        // largest unsigned 32-bit number is refused.
        const double ms = double(seconds) * 1000.0;
        if (!std::isfinite(ms) || ms < 0.0 || ms > 4294967295.0) return Refuse();
        duration = int64_t(ms);
    }
    GetScriptPresentation().CameraFollowPath(name, duration);
    // The wait does not depend on the drawing side: a game that draws nothing has no path
    // running, and the completion test holds at once.
    if (wait) Wait(BSE_CAMERA_PATH_COMPLETED, nullptr, 0);
}

void RiziruScriptCommands::CameraAbortPath() { GetScriptPresentation().CameraAbortPath(); }

void RiziruScriptCommands::GameCameraSetTarget(float x, float y) {
    if (!CamFinite(x) || !CamFinite(y)) return Refuse();
    GetScriptPresentation().GameCameraSetTarget(x, y);
}

void RiziruScriptCommands::GameCameraMoveTo(uint32_t kind, uint32_t id) {
    // Takes the target's position once; the game camera does not follow it afterwards.
    if (WorldObject* target = ResolveTarget(kind, id))
        GetScriptPresentation().GameCameraSetTarget(target->m_Position.x, target->m_Position.y);
}

void RiziruScriptCommands::GameCameraSetScrolling(int on) { GetScriptPresentation().GameCameraSetScrolling(on ? 1 : 0); }

void RiziruScriptCommands::GameCameraScrollToLocation(float x, float y, float z) {
    if (!CamFinite(x) || !CamFinite(y) || !CamFinite(z)) return Refuse();
    // Following is stopped first, so the scroll does not start while the camera is still tied to a
    // target.
    GetScriptPresentation().StopGameCameraFollowing();
    GetScriptPresentation().GameCameraScrollTo(x, y, z);
}
