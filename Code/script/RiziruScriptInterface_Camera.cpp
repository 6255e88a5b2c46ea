// The camera members of the script interface: each forwards to the interface's command object
// and does nothing before Init or after a clear.
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"

#ifndef KSCRIPT_FORWARD
// The pointer is tested at the moment of the call, so the arguments are not even evaluated when
// there is no command object. The do/while wrapper turns the expansion into one statement that
// takes its own semicolon. The #ifndef keeps a definition made earlier in the same translation
// unit.
#define KSCRIPT_FORWARD(call) \
    do {                      \
        if (m_pCommands) m_pCommands->call; \
    } while (0)
#endif

namespace kscriptcameraiface_internal {
// One camera command serves several kinds of target and is told the kind in its first argument. An
// id therefore means nothing without its kind: 7 with kUnit and 7 with kBuilding are different
// targets.
constexpr uint32_t kUnit = RiziruScriptCommands::kTargetUnit;
constexpr uint32_t kBuilding = RiziruScriptCommands::kTargetBuilding;
constexpr uint32_t kObject = RiziruScriptCommands::kTargetObject;
} // namespace kscriptcameraiface_internal

using namespace kscriptcameraiface_internal;
using RSIC = RiziruScriptInterface;

void RSIC::CameraEnable() { KSCRIPT_FORWARD(CameraEnable()); }
void RSIC::CameraDisable() { KSCRIPT_FORWARD(CameraDisable()); }
// Entering and leaving share one command; only the last argument differs, 1 here and 0 for the
// exit.
void RSIC::CameraEnterCinematicMode(float s, int wait) { KSCRIPT_FORWARD(CameraCinematicMode(s, wait, 1)); }
void RSIC::CameraExitCinematicMode(float s, int wait) { KSCRIPT_FORWARD(CameraCinematicMode(s, wait, 0)); }
// The fourth argument selects the ground form and the fifth is its height, so a plain lock passes
// 0 and 0.0f, while CameraLockUnitGround passes 1 and h.
void RSIC::CameraLockUnit(unsigned int u, float s) { KSCRIPT_FORWARD(CameraLock(kUnit, u, s, 0, 0.0f)); }
void RSIC::CameraLockUnitGround(unsigned int u, float s, float h) { KSCRIPT_FORWARD(CameraLock(kUnit, u, s, 1, h)); }
void RSIC::CameraLockBuilding(unsigned int b, float s) { KSCRIPT_FORWARD(CameraLock(kBuilding, b, s, 0, 0.0f)); }
void RSIC::CameraLockObject(unsigned int o, float s) { KSCRIPT_FORWARD(CameraLock(kObject, o, s, 0, 0.0f)); }
void RSIC::CameraLockPosition(float x, float y, float z, float s) { KSCRIPT_FORWARD(CameraLockPosition(x, y, z, s)); }
void RSIC::CameraUnlock(float s) { KSCRIPT_FORWARD(CameraUnlock(s)); }
void RSIC::CameraFaceUnit(unsigned int u, float s) { KSCRIPT_FORWARD(CameraFace(kUnit, u, s)); }
void RSIC::CameraFaceBuilding(unsigned int b, float s) { KSCRIPT_FORWARD(CameraFace(kBuilding, b, s)); }
void RSIC::CameraFaceObject(unsigned int o, float s) { KSCRIPT_FORWARD(CameraFace(kObject, o, s)); }
void RSIC::CameraFacePosition(float x, float y, float z, float s) { KSCRIPT_FORWARD(CameraFacePosition(x, y, z, s)); }
// The last argument tells a destination from an offset: CameraMoveTo(10, 0, 5, 2) becomes
// CameraMove(10, 0, 5, 2, 0), while CameraMoveRel with the same numbers ends in 1.
void RSIC::CameraMoveTo(float x, float y, float z, float s) { KSCRIPT_FORWARD(CameraMove(x, y, z, s, 0)); }
void RSIC::CameraMoveRel(float dx, float dy, float dz, float s) { KSCRIPT_FORWARD(CameraMove(dx, dy, dz, s, 1)); }
void RSIC::CameraFollowUnit(unsigned int u, float s) { KSCRIPT_FORWARD(CameraFollow(kUnit, u, s, 0, 0.0f)); }
void RSIC::CameraFollowUnitGround(unsigned int u, float s, float h) {
    KSCRIPT_FORWARD(CameraFollow(kUnit, u, s, 1, h));
}
// The offset form goes to a command of its own, because CameraFollow takes a ground flag and one
// height, not three offsets.
void RSIC::CameraFollowUnitRel(unsigned int u, float dx, float dy, float dz, float s) {
    KSCRIPT_FORWARD(CameraFollowRel(kUnit, u, dx, dy, dz, s));
}
void RSIC::CameraFollowObject(unsigned int o, float s) { KSCRIPT_FORWARD(CameraFollow(kObject, o, s, 0, 0.0f)); }
void RSIC::CameraFollowObjectRel(unsigned int o, float dx, float dy, float dz, float s) {
    KSCRIPT_FORWARD(CameraFollowRel(kObject, o, dx, dy, dz, s));
}
void RSIC::CameraUnfollow(float s) { KSCRIPT_FORWARD(CameraUnfollow(s)); }
void RSIC::CameraRestore(float s) { KSCRIPT_FORWARD(CameraRestore(s)); }
void RSIC::CameraMoveToCamWaypoint(const K_String& name, float s, int move, int face) {
    KSCRIPT_FORWARD(CameraMoveToCamWaypoint(name, s, move, face));
}
// Both path members use one command. This one passes 0 seconds, 1 and no wait; the timed one
// passes its own seconds, 0 and the caller's wait.
void RSIC::CameraFollowPath(const K_String& name, int) { KSCRIPT_FORWARD(CameraFollowPath(name, 0.0f, 1, 0)); }
void RSIC::CameraFollowPathOverTime(const K_String& name, float s, int wait) {
    KSCRIPT_FORWARD(CameraFollowPath(name, s, 0, wait));
}
void RSIC::CameraAbortPath() { KSCRIPT_FORWARD(CameraAbortPath()); }
void RSIC::GameCameraSetTarget(float x, float y) { KSCRIPT_FORWARD(GameCameraSetTarget(x, y)); }
void RSIC::GameCameraMoveToUnit(unsigned int u) { KSCRIPT_FORWARD(GameCameraMoveTo(kUnit, u)); }
void RSIC::GameCameraMoveToBuilding(unsigned int b) { KSCRIPT_FORWARD(GameCameraMoveTo(kBuilding, b)); }
// The scrolling pair shares one setter, with 0 for off and 1 for on.
void RSIC::GameCameraDisableScrolling() { KSCRIPT_FORWARD(GameCameraSetScrolling(0)); }
void RSIC::GameCameraEnableScrolling() { KSCRIPT_FORWARD(GameCameraSetScrolling(1)); }
void RSIC::GameCameraScrollToLocation(float x, float y, float z) {
    KSCRIPT_FORWARD(GameCameraScrollToLocation(x, y, z));
}
