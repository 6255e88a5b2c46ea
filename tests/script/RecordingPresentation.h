#pragma once
// A stand-in for the drawing, interface and sound sides of the script commands: every call is
// written to a log as "Name(args)", with the few answers the commands ask for held in fields.
#include "script/ScriptPresentation.h"
#include "world/WorldObject.h"

#include <cstdio>
#include <string>
#include <vector>

namespace script_test_world {

class RecordingPresentation : public ScriptPresentation {
public:
    std::vector<std::string> m_Log;
    // Holds one value, not a stack: after Push(1), Push(2) and Pop it is 0, not 1.
    int m_Context = 0;
    int m_Cursor = 0;
    int m_Detail = 1;
    // The answer MiniMapWorldToScreen returns; set it to 0 to act out a point that is off the map.
    int m_OnMap = 1;
    // Returned by DialoguePlayLine, so a test that needs a line with a length must set it before
    // the command runs.
    uint32_t m_LineLength = 0;
    // Sounds and effects draw from this one counter, so their handles never coincide within a
    // test: a sound followed by an effect gets 40 and 41.
    uint32_t m_NextHandle = 40;

    // The %g format drops trailing zeros and keeps six significant digits, so 2.0f is logged as 2
    // and 0.5f as 0.5, while 1234567 becomes 1.23457e+06. Expected strings must be written in that
    // form.
    static std::string F(float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%g", double(v));
        return b;
    }
    // The wide parameter takes both signed and unsigned 32-bit values without loss: an unsigned
    // 0xFFFFFFFF is logged as 4294967295, not -1.
    static std::string I(long long v) { return std::to_string(v); }
    // Objects are logged by handle, since a pointer's value could differ from run to run. A null
    // object is logged as none, so a command that passes no target can be checked too.
    static std::string O(WorldObject* p) { return p ? "#" + I(p->GetHandle()) : "none"; }
    void Log(const std::string& s) { m_Log.push_back(s); }
    // Entries are joined by single spaces with none at the ends, as in "Push(2) Pop". Nothing is
    // quoted, so spaces inside a logged text stay as they are.
    std::string Joined() const {
        std::string s;
        for (const std::string& l : m_Log) s += (s.empty() ? "" : " ") + l;
        return s;
    }

    int GetInputContext() override { return m_Context; }
    // The value is stored as well as logged, so a command that reads the context back gets what it
    // pushed.
    void PushInputContext(int c) override { Log("Push(" + I(c) + ")"), m_Context = c; }
    void PopInputContext() override { Log("Pop"), m_Context = 0; }
    void SetMouseEnabled(int on) override { Log("Mouse(" + I(on) + ")"); }
    void SetInterfaceShown(int on) override { Log("Interface(" + I(on) + ")"); }
    int GetCursorImage() override { return m_Cursor; }
    void SetCursorImage(int i) override { Log("CursorImage(" + I(i) + ")"), m_Cursor = i; }
    void SetCursorHidden(int on) override { Log("CursorHidden(" + I(on) + ")"); }
    void FadeInGameLayer(float s) override { Log("LayerIn(" + F(s) + ")"); }
    void FadeOutGameLayer(float s) override { Log("LayerOut(" + F(s) + ")"); }
    void UpdateInterface() override { Log("UpdateInterface"); }
    void SetConsole(int t) override { Log("Console(" + I(t) + ")"); }
    void OpenConsoleSubScreen(int s, int f) override { Log("SubScreen(" + I(s) + "," + I(f) + ")"); }
    void EnableConsoleTechnique(int t, int on) override { Log("Technique(" + I(t) + "," + I(on) + ")"); }
    void SetSaveLoadAllowed(int on) override { Log("SaveLoad(" + I(on) + ")"); }
    void EnableConsoleSaveLoad(int on) override { Log("ConsoleSaveLoad(" + I(on) + ")"); }
    // The world position doubles as the screen position, cut toward zero, so 12.7 becomes 12. Both
    // outputs are written even when the answer says the point is off the map.
    int MiniMapWorldToScreen(float x, float y, int32_t& sx, int32_t& sy) override {
        sx = int32_t(x), sy = int32_t(y);
        return m_OnMap;
    }
    void PlaceLookHere(int32_t x, int32_t y) override { Log("Look(" + I(x) + "," + I(y) + ")"); }
    void PlaceFightHere(int32_t x, int32_t y) override { Log("Fight(" + I(x) + "," + I(y) + ")"); }
    void RequestGoals() override { Log("Goals"); }
    // The string needs narrow text, because adding a null pointer to a std::string is not allowed.
    // The same holds for the other entries that print a K_String.
    void SetTextureSearchFolder(const K_String& f) override { Log(std::string("Folder(") + f.GetNarrow() + ")"); }
    void SetSkyTexture(const K_String& n) override { Log(std::string("Sky(") + n.GetNarrow() + ")"); }
    // Only red, green and blue are logged here; FadeScreen logs alpha as well.
    void SetSkyColor(const K_Color& c) override { Log("SkyColor(" + F(c.r) + "," + F(c.g) + "," + F(c.b) + ")"); }
    int GetModelDetail() override { return m_Detail; }
    void SetModelDetail(int d) override { Log("Detail(" + I(d) + ")"), m_Detail = d; }
    void ReapplyModelDetail() override { Log("ReapplyDetail"); }
    void FadeScreen(const K_Color& c, uint32_t ms) override {
        Log("Fade(" + F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a) + "," + I(ms) + ")");
    }

    void EnableScriptCamera(int on) override { Log("Camera(" + I(on) + ")"); }
    void EnableGameCamera(int on) override { Log("GameCamera(" + I(on) + ")"); }
    void DeselectAll() override { Log("DeselectAll"); }
    void StopGameCameraFollowing() override { Log("StopFollowing"); }
    void EnterCinematicMode(float s) override { Log("Enter(" + F(s) + ")"); }
    void ExitCinematicMode(float s) override { Log("Exit(" + F(s) + ")"); }
    void CameraRestore(float s) override { Log("Restore(" + F(s) + ")"); }
    // Many entries use a shorter name than the method, here Lock, and expected strings must use
    // the logged one.
    void CameraLockOn(WorldObject* p, float s) override { Log("Lock(" + O(p) + "," + F(s) + ")"); }
    // The seconds-like argument s is logged before h, in parameter order, so swapped arguments in
    // a command would show in the entry.
    void CameraLockOnGround(WorldObject* p, float s, float h) override {
        Log("LockGround(" + O(p) + "," + F(s) + "," + F(h) + ")");
    }
    void CameraLockPosition(float x, float y, float z, float s) override {
        Log("LockAt(" + F(x) + "," + F(y) + "," + F(z) + "," + F(s) + ")");
    }
    void CameraFace(WorldObject* p, float s) override { Log("Face(" + O(p) + "," + F(s) + ")"); }
    void CameraFacePosition(float x, float y, float z, float s) override {
        Log("FaceAt(" + F(x) + "," + F(y) + "," + F(z) + "," + F(s) + ")");
    }
    void CameraMoveTo(float x, float y, float z, float s) override {
        Log("MoveTo(" + F(x) + "," + F(y) + "," + F(z) + "," + F(s) + ")");
    }
    void CameraMoveRel(float x, float y, float z, float s) override {
        Log("MoveRel(" + F(x) + "," + F(y) + "," + F(z) + "," + F(s) + ")");
    }
    void CameraFollow(WorldObject* p, float s) override { Log("Follow(" + O(p) + "," + F(s) + ")"); }
    void CameraFollowGround(WorldObject* p, float s, float h) override {
        Log("FollowGround(" + O(p) + "," + F(s) + "," + F(h) + ")");
    }
    void CameraFollowRel(WorldObject* p, float x, float y, float z, float s) override {
        Log("FollowRel(" + O(p) + "," + F(x) + "," + F(y) + "," + F(z) + "," + F(s) + ")");
    }
    void CameraFollowPath(const K_String& n, int64_t ms) override {
        Log(std::string("Path(") + n.GetNarrow() + "," + I(ms) + ")");
    }
    void CameraAbortPath() override { Log("AbortPath"); }
    void GameCameraSetTarget(float x, float y) override { Log("Target(" + F(x) + "," + F(y) + ")"); }
    void GameCameraSetScrolling(int on) override { Log("Scrolling(" + I(on) + ")"); }
    void GameCameraScrollTo(float x, float y, float z) override {
        Log("ScrollTo(" + F(x) + "," + F(y) + "," + F(z) + ")");
    }

    void TextClear(int l) override { Log("TextClear(" + I(l) + ")"); }
    void TextAddLine(int l, const K_String& t, uint32_t ms) override {
        Log("TextAdd(" + I(l) + "," + t.GetNarrow() + "," + I(ms) + ")");
    }
    uint32_t DialoguePlayLine(uint32_t a, uint32_t l, uint32_t d) override {
        Log("Line(" + I(a) + "," + I(l) + "," + I(d) + ")");
        return m_LineLength;
    }
    void MusicClearPlaylist() override { Log("ClearPlaylist"); }
    void MusicAddToPlaylist(int t) override { Log("AddTrack(" + I(t) + ")"); }
    void MusicSetShuffle(int s) override { Log("Shuffle(" + I(s) + ")"); }
    void MusicSetThemeVolume(int t, float v) override { Log("ThemeVolume(" + I(t) + "," + F(v) + ")"); }
    void MusicFadeOutAll(float s) override { Log("FadeOutAll(" + F(s) + ")"); }
    void MusicPlayTrack(int t, int th, float v, float s) override {
        Log("PlayTrack(" + I(t) + "," + I(th) + "," + F(v) + "," + F(s) + ")");
    }
    // The two position arguments are left unnamed and do not reach the log, so a test can check
    // which event played but not where.
    uint32_t SoundPlayEvent(int e, float, float) override {
        Log("Sound(" + I(e) + ")");
        return m_NextHandle++;
    }
    void SoundStop(uint32_t h, float s) override { Log("StopSound(" + I(h) + "," + F(s) + ")"); }
    uint32_t EffectCreate(uint32_t t) override {
        Log("Effect(" + I(t) + ")");
        return m_NextHandle++;
    }
    void EffectSetPosition(uint32_t e, float x, float y, float z) override {
        Log("EffectAt(" + I(e) + "," + F(x) + "," + F(y) + "," + F(z) + ")");
    }
    // Only the first coordinate of each end point is logged. Effect 40 moving from {1, 2, 3} to
    // {4, 5, 6} in 500 gives "EffectMove(40,1,4,500)", so a difference in the other coordinates
    // would not show.
    void EffectMoveBetween(uint32_t e, const float a[3], const float b[3], uint32_t ms) override {
        Log("EffectMove(" + I(e) + "," + F(a[0]) + "," + F(b[0]) + "," + I(ms) + ")");
    }
    void EffectAttachToUnit(uint32_t e, WorldObject* p) override { Log("EffectFollow(" + I(e) + "," + O(p) + ")"); }
    void EffectStopEmitting(uint32_t e) override { Log("EffectStop(" + I(e) + ")"); }
    void AddLightningBolt(float x0, float y0, float z0, float x1, float y1, float z1) override {
        Log("Bolt(" + F(x0) + "," + F(y0) + "," + F(z0) + "," + F(x1) + "," + F(y1) + "," + F(z1) + ")");
    }
    void CreateScorchDecal(int kind, float x, float y) override {
        Log("Decal(" + I(kind) + "," + F(x) + "," + F(y) + ")");
    }
};

} // namespace script_test_world
