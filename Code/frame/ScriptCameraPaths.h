#pragma once
// The level's camera paths as the script camera flies them: made from the level's records when
// the game starts (the records are then released) and found by name when a script asks the
// camera to follow one. Only the drawn camera reads them; the scripts' waits on a path are
// decided by game time, so a headless game keeps the same turns.
class CameraPath;
class K_String;
class LevelMap;

// Every path of the level: its name, settings, timing curve and named key points, built;
// earlier paths are dropped first (the script camera lets go of the one it flies). The count.
unsigned LoadScriptCameraPaths(LevelMap& level);
void ClearScriptCameraPaths();
const CameraPath* FindScriptCameraPath(const K_String& name); // null for a name the level lacks
