#pragma once
// What the script commands ask of the drawing, interface and sound sides, one member per outside
// call, in one plain list. The frame installs an implementation; a headless game keeps the
// default, which does nothing and answers "none". Nothing a member returns changes the
// simulation: answers only go back to the script (a handle, a length to wait for in real time)
// or steer further presentation calls.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"

#include <cstdint>

class WorldObject;

class ScriptPresentation {
public:
    virtual ~ScriptPresentation() {}

    // ---- Input, interface, console, goals (the in-game interface).
    virtual int GetInputContext() { return 0; }     // the input-command maps' current context
    virtual void PushInputContext(int) {}
    virtual void PopInputContext() {}
    virtual void SetMouseEnabled(int) {}            // InterfaceMouse::Enable / Disable
    virtual void SetInterfaceShown(int) {}          // Interface2D's shown switch
    virtual int GetCursorImage() { return -1; }
    virtual void SetCursorImage(int) {}             // ScreenSprite::SetUiImage from the cursor table
    virtual void SetCursorHidden(int) {}
    virtual void FadeInGameLayer(float) {}          // the console comes in over the seconds
    virtual void FadeOutGameLayer(float) {}         // the console goes out over the seconds
    virtual void UpdateInterface() {}               // Interface2D::Update at the current frame time
    virtual void SetGameViewPort(int) {}            // the game camera's view-port field
    virtual void SetZoomedOutInterface(int) {}      // the game camera's zoomed-out-interface field
    virtual void SetConsole(int) {}                 // Interface2D::SetConsole (layout type 0..4)
    virtual void OpenConsoleSubScreen(int, int) {}  // Console::OpenSubScreen
    virtual void SetDemolishAllowed(int) {}
    virtual void EnableConsoleTechnique(int, int) {}
    virtual void SetSaveLoadAllowed(int) {}         // the saved games' switch
    virtual void EnableConsoleSaveLoad(int) {}
    virtual void EnableMiniMapInput(int) {}
    // A world point on the minimap: 1 and the screen point when it lies on the minimap.
    virtual int MiniMapWorldToScreen(float, float, int32_t&, int32_t&) { return 0; }
    virtual void PlaceLookHere(int32_t, int32_t) {} // not sent to other players
    virtual void PlaceFightHere(int32_t, int32_t) {}
    virtual void AddScriptMessage(const K_String&) {} // the message list's script colour
    virtual void RequestGoals() {}                    // goals screen requested, drag cancelled, fade stopped
    virtual void SetGoal(uint32_t) {}
    virtual void ClearGoal() {}

    // ---- The world view.
    virtual void ForgetUnseenBuildings() {}          // VisualBuildingManager::ForgetUnseen + minimap refresh
    virtual void SetSkyEnabled(int) {}
    virtual void SetTextureSearchFolder(const K_String&) {}
    virtual void SetSkyTexture(const K_String&) {}    // SkyBox::SetTextureByName
    virtual void SetSkyColor(const K_Color&) {}
    virtual int GetModelDetail() { return 0; }
    virtual void SetModelDetail(int) {}               // GameOptions::SetModelDetail
    virtual void ReapplyModelDetail() {}              // GameOptions::ReapplyModelDetail
    virtual void MarkBouldersUnseen() {}              // VisualObjectManager::MarkBouldersUnseen
    virtual void SetBuildingImageRevealed(WorldObject*, int) {} // the building's remembered image
    virtual void FadeScreen(const K_Color&, uint32_t) {} // the screen tint, over ms

    // ---- The script camera and the game camera.
    virtual void EnableScriptCamera(int) {}           // Camera::Enable / Disable
    virtual void EnableGameCamera(int) {}             // GameCamera on (and re-applied) / off
    virtual void DeselectAll() {}
    virtual void StopGameCameraFollowing() {}
    virtual void EnterCinematicMode(float) {}
    virtual void ExitCinematicMode(float) {}
    virtual void CameraRestore(float) {}
    virtual void CameraLockOn(WorldObject*, float) {} // null: unlock
    virtual void CameraLockOnGround(WorldObject*, float, float) {}
    virtual void CameraLockPosition(float, float, float, float) {}
    virtual void CameraFace(WorldObject*, float) {}
    virtual void CameraFacePosition(float, float, float, float) {}
    virtual void CameraMoveTo(float, float, float, float) {}
    virtual void CameraMoveRel(float, float, float, float) {}
    virtual void CameraFollow(WorldObject*, float) {} // null: stop following
    virtual void CameraFollowGround(WorldObject*, float, float) {}
    virtual void CameraFollowRel(WorldObject*, float, float, float, float) {}
    // The level's camera path by name: the camera jumps to its first key and flies it over the
    // duration (-1: the path's own). A name the level lacks does nothing.
    virtual void CameraFollowPath(const K_String&, int64_t) {}
    virtual void CameraAbortPath() {}
    virtual void GameCameraSetTarget(float, float) {} // stop following, target, update, cull
    virtual void GameCameraSetScrolling(int) {}
    virtual void GameCameraScrollTo(float, float, float) {}

    // ---- Cinematic text, dialogue, music, sound, effects, lightning.
    enum TextList : int { kTextLists = 0, kTitleList = 1 }; // both text lists, or the title list
    virtual void TextClear(int) {}
    virtual void TextAddLine(int, const K_String&, uint32_t) {}
    virtual void TextSetAutoClear(int, int) {}
    virtual void TextSetColor(int, const K_Color&) {}
    virtual void TextSetFade(int, uint32_t, uint32_t) {}
    virtual void DialogueSetSpeech(int) {}
    virtual void DialogueSetSubtitles(int) {}
    virtual void DialogueLoadActor(uint32_t) {}
    virtual void DialogueUnloadActor(uint32_t) {}
    virtual uint32_t DialoguePlayLine(uint32_t, uint32_t, uint32_t) { return 0; } // length in ms
    virtual void MusicEnable(int) {}
    virtual void MusicSetAutoThemeSwitching(int) {}
    virtual void MusicClearPlaylist() {}
    virtual void MusicAddToPlaylist(int) {}
    virtual void MusicSetShuffle(int) {}
    virtual void MusicChangeTheme(int, int) {}
    virtual void MusicPause(float) {}
    virtual void MusicUnpause(float) {}
    virtual void MusicSetPlayingVolume(float, float) {}
    virtual void MusicSetThemeVolume(int, float) {}
    virtual void MusicFadeOutAll(float) {}
    virtual void MusicPlayTrack(int, int, float, float) {}
    virtual uint32_t SoundPlayEvent(int, float, float) { return 0; } // the handle, 0 none
    virtual void SoundStop(uint32_t, float) {}
    virtual void SoundStopAll(float) {}
    virtual uint32_t EffectCreate(uint32_t) { return 0xFFFF; } // the effect's handle, 0xFFFF none
    virtual void EffectSetPosition(uint32_t, float, float, float) {}
    virtual void EffectSetRotation(uint32_t, float) {} // degrees about (0, 0, 1)
    virtual void EffectMoveBetween(uint32_t, const float[3], const float[3], uint32_t) {}
    virtual void EffectAttachToUnit(uint32_t, WorldObject*) {}
    virtual void EffectStopEmitting(uint32_t) {}
    virtual void AddLightningBolt(float, float, float, float, float, float) {} // from, to
    virtual void CreateScorchDecal(int, float, float) {} // kind 3..5

    // ---- The campaign overmap (provinces 0..46 and clans 0..4, checked by the commands).
    virtual int OvermapEnter(int) { return 0; } // 1 when the map of the type is shown
    virtual void OvermapExit() {}
    virtual void OvermapUpdateProvinces() {}
    virtual void OvermapSetProvinceOwner(int, int) {}
    virtual int OvermapGetProvinceOwner(int) { return 0; }
    virtual void OvermapSetProvinceTooltip(int, int) {}
    virtual int OvermapGetProvinceTooltip(int) { return -1; }
    virtual void OvermapEnableProvince(int, int) {}
    virtual int OvermapIsProvinceEnabled(int) { return 0; }
    virtual void OvermapEnableAllProvinces(int) {}
    virtual void OvermapHighlightProvince(int, int) {}
    // Colour kinds: 0 clan, 1 clan highlight (of the clan), 2 main highlight, 3 border highlight.
    virtual void OvermapSetColor(int, int, const K_Color&) {}
    virtual void OvermapGetColor(int, int, K_Color&) {}
    virtual void OvermapStartSelection() {}
    virtual int OvermapGetSelection() { return 0; }
};

ScriptPresentation& GetScriptPresentation();
// Null puts back the default that does nothing.
void SetScriptPresentation(ScriptPresentation* pPresentation);
