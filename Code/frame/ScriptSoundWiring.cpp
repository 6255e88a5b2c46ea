// The frame's side of the script commands' presentation list: dialogue, music and sound events
// answered by the game's audio, the script camera (flying the level's paths) and the game camera,
// the building images' revealed switch, the local selection
// emptied for a script, and the script's texts in the message lists; every other member of the list stays the headless default until its
// drawing or interface side is joined. Installed and removed with the sound wiring.
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "buildings/Building.h"
#include "frame/ScriptCameraPaths.h"
#include "frame/SoundWiring.h"
#include "interface/InputCommandMaps.h"
#include "interface/MessageList.h"
#include "interface/Overmap.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "render/Camera.h"
#include "render/CameraPath.h"
#include "render/GameCamera.h"
#include "render/LightningManager.h"
#include "render/VisualBuilding.h"
#include "script/ScriptPresentation.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/WorldObject.h"

#include <cstdint>

namespace script_sound_wiring_internal {

class ScriptSound : public ScriptPresentation {
public:
    void DialogueSetSpeech(int on) override { on ? DialoguePlayer::EnableSpeech() : DialoguePlayer::DisableSpeech(); }
    void DialogueSetSubtitles(int on) override {
        on ? DialoguePlayer::EnableSubtitles() : DialoguePlayer::DisableSubtitles();
    }
    void DialogueLoadActor(uint32_t actor) override { DialoguePlayer::LoadActor(int(actor)); }
    void DialogueUnloadActor(uint32_t actor) override { DialoguePlayer::UnloadActor(int(actor)); }
    uint32_t DialoguePlayLine(uint32_t actor, uint32_t line, uint32_t delay) override {
        uint32_t duration = 0;
        // The length is the delay and the speech; nothing plays: 0.
        if (DialoguePlayer::PlayLine(int(actor), int(line), delay, duration) != 0) return 0;
        return duration;
    }
    void MusicEnable(int on) override { Music::Enable(on); }
    // A scripted strike's bolt starts in the next frame, on the main thread.
    void AddLightningBolt(float x0, float y0, float z0, float x1, float y1, float z1) override {
        gLightningManager.RequestBolt(K_Vector3(x0, y0, z0), K_Vector3(x1, y1, z1), 500, 278, 278, 410);
    }
    void MusicSetAutoThemeSwitching(int on) override { SoundManager::SetAutoThemeSwitching(on); }
    void MusicClearPlaylist() override { Music::ClearPlaylist(); }
    void MusicAddToPlaylist(int track) override { Music::AddToPlaylist(track); }
    void MusicSetShuffle(int shuffle) override { Music::SetShuffle(shuffle); }
    void MusicChangeTheme(int theme, int atOnce) override { Music::ChangeTheme(theme, atOnce); }
    void MusicPause(float seconds) override { Music::Pause(seconds); }
    void MusicUnpause(float seconds) override { Music::Unpause(seconds); }
    void MusicSetPlayingVolume(float factor, float seconds) override { Music::SetPlayingVolume(factor, seconds); }
    void MusicSetThemeVolume(int theme, float factor) override { Music::SetThemeVolume(theme, factor); }
    void MusicFadeOutAll(float seconds) override { Music::FadeOutAll(seconds); }
    void MusicPlayTrack(int track, int theme, float volume, float) override {
        Music::PlayTrack(track, theme, nullptr, volume, 0.0f);
    }
    uint32_t SoundPlayEvent(int event, float a, float b) override { return SoundEventTable::PlayEvent(event, a, b); }
    void SoundStop(uint32_t handle, float seconds) override { SoundEventTable::StopSound(handle, seconds); }
    void SoundStopAll(float seconds) override { SoundEffects::StopAll(seconds); }
    // The script camera and the game camera (named camera paths are not answered yet).
    void EnableScriptCamera(int on) override { on ? gScriptCamera.Enable() : gScriptCamera.Disable(); }
    void EnableGameCamera(int on) override {
        if (on) gGameCamera.Enable();
    }
    void StopGameCameraFollowing() override { gGameCamera.StopFollowing(); }
    // The interface's input contexts (the cut scene's 2 and the overmap's 1 go on its stack).
    int GetInputContext() override { return int(gInputCommandMaps.GetContext()); }
    void PushInputContext(int context) override {
        if (context >= 0) gInputCommandMaps.PushContext(uint32_t(context));
    }
    void PopInputContext() override { gInputCommandMaps.PopContext(); }
    void EnterCinematicMode(float seconds) override { gScriptCamera.EnterCinematicMode(seconds); }
    void ExitCinematicMode(float seconds) override { gScriptCamera.ExitCinematicMode(seconds); }
    void CameraRestore(float seconds) override { gScriptCamera.Restore(seconds); }
    void CameraLockOn(WorldObject* pObject, float seconds) override { gScriptCamera.LockOn(pObject, seconds); }
    void CameraLockOnGround(WorldObject* pObject, float seconds, float height) override {
        gScriptCamera.LockOnGround(pObject, seconds, height);
    }
    void CameraLockPosition(float x, float y, float z, float seconds) override {
        gScriptCamera.LockPosition(x, y, z, seconds);
    }
    void CameraFace(WorldObject* pObject, float seconds) override { gScriptCamera.Face(pObject, seconds); }
    void CameraFacePosition(float x, float y, float z, float seconds) override {
        gScriptCamera.FacePosition(x, y, z, seconds);
    }
    void CameraMoveTo(float x, float y, float z, float seconds) override { gScriptCamera.MoveTo(x, y, z, seconds); }
    void CameraMoveRel(float x, float y, float z, float seconds) override { gScriptCamera.MoveRel(x, y, z, seconds); }
    void CameraFollow(WorldObject* pObject, float seconds) override { gScriptCamera.Follow(pObject, seconds); }
    void CameraFollowGround(WorldObject* pObject, float seconds, float height) override {
        gScriptCamera.FollowGround(pObject, seconds, height);
    }
    void CameraFollowRel(WorldObject* pObject, float dx, float dy, float dz, float seconds) override {
        gScriptCamera.FollowRel(pObject, dx, dy, dz, seconds);
    }
    void CameraAbortPath() override { gScriptCamera.AbortPath(); }
    // The building's remembered image follows it as if seen while the switch is on.
    void SetBuildingImageRevealed(WorldObject* pBuilding, int on) override {
        if (!pBuilding || pBuilding->GetKind() != kObjectKindBuilding) return;
        if (VisualBuilding* pCopy = gVisualBuildingManager.FindByBuilding(static_cast<Building*>(pBuilding)))
            pCopy->m_Revealed = on ? 1 : 0;
    }
    // A duration below 0: the path's own. A name the level lacks changes nothing.
    void CameraFollowPath(const K_String& name, int64_t durationMs) override {
        const CameraPath* pPath = FindScriptCameraPath(name);
        if (!pPath) return;
        const int64_t ms = durationMs < 0 ? int64_t(pPath->m_DurationMs < 0 ? 0 : pPath->m_DurationMs) : durationMs;
        gScriptCamera.FollowPath(pPath, uint32_t(ms > 0xFFFFFFFFll ? 0xFFFFFFFFll : ms), pPath->m_LookAlongPath);
    }
    void GameCameraSetTarget(float x, float y) override {
        gGameCamera.StopFollowing();
        gGameCamera.SetTarget(x, y);
        gGameCamera.ForceViewChanged();
    }
    void GameCameraSetScrolling(int on) override { gGameCamera.SetScrollingEnabled(on); }
    // The 3-D view above the console only (0: the whole screen), and the black band painted
    // under a whole-screen view.
    void SetGameViewPort(int on) override { gGameCamera.SetUseReducedViewport(on ? 1 : 0); }
    void SetZoomedOutInterface(int on) override { gGameCamera.SetDrawBottomBand(on ? 1 : 0); }
    void GameCameraScrollTo(float x, float y, float seconds) override { gGameCamera.QueueScrollTo(x, y, seconds); }

    // The script's text message goes to the chat list in that list's colour; the cinematic text
    // goes to both text lists (the one shown in cinematic mode and the boxed one), the title to
    // the title list.
    void AddScriptMessage(const K_String& text) override {
        gChatMessages.AddColouredMessage(text, gChatMessages.m_DefaultColour);
    }
    template <typename Step>
    static void ForLists(int list, Step step) {
        if (list == kTitleList) {
            step(gCinematicTitle);
        } else {
            step(gCinematicText);
            step(gCinematicTextBox);
        }
    }
    void TextClear(int list) override {
        ForLists(list, [](MessageList& l) { l.Clear(); });
    }
    void TextAddLine(int list, const K_String& text, uint32_t ms) override {
        ForLists(list, [&](MessageList& l) { l.AddTimedMessage(text, ms); });
    }
    void TextSetAutoClear(int list, int on) override {
        ForLists(list, [&](MessageList& l) { l.SetAutoClear(on); });
    }
    void TextSetColor(int list, const K_Color& colour) override {
        ForLists(list, [&](MessageList& l) { l.SetColour(colour); });
    }
    void TextSetFade(int list, uint32_t in, uint32_t out) override {
        ForLists(list, [&](MessageList& l) { l.SetFade(in, out); });
    }

    // Every unit leaves this machine's selection (silently), the hover list and its control group.
    void DeselectAll() override {
        for (auto* node = gUnitManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
            Unit* pUnit = node->m_Data;
            if (!pUnit) continue;
            if (pUnit->m_Selected) gSelectionManager.DeselectUnit(pUnit, 1);
            gSelectionManager.RemoveHover(pUnit);
            pUnit->m_LocalGroup = -1;
        }
    }

    // The campaign overmap.
    int OvermapEnter(int type) override { return gOvermap.Enter(type); }
    void OvermapExit() override { gOvermap.Exit(); }
    void OvermapUpdateProvinces() override { gOvermap.UpdateProvinces(); }
    void OvermapSetProvinceOwner(int province, int clan) override { gOvermap.SetProvinceOwner(province, clan); }
    int OvermapGetProvinceOwner(int province) override { return gOvermap.GetProvinceOwner(province); }
    void OvermapSetProvinceTooltip(int province, int text) override { gOvermap.SetProvinceTooltip(province, text); }
    int OvermapGetProvinceTooltip(int province) override { return gOvermap.GetProvinceTooltip(province); }
    void OvermapEnableProvince(int province, int on) override {
        on ? gOvermap.EnableProvince(province) : gOvermap.DisableProvince(province);
    }
    int OvermapIsProvinceEnabled(int province) override { return gOvermap.IsProvinceEnabled(province); }
    void OvermapEnableAllProvinces(int on) override { gOvermap.SetAllProvincesEnabled(on); }
    void OvermapHighlightProvince(int province, int on) override {
        on ? gOvermap.HighlightProvince(province) : gOvermap.UnhighlightProvince(province);
    }
    void OvermapSetColor(int kind, int clan, const K_Color& colour) override {
        if (kind == 0) gOvermap.SetClanColor(clan, colour);
        else if (kind == 1) gOvermap.SetClanHighlightColor(clan, colour);
        else if (kind == 2) gOvermap.SetHighlightColorMain(colour);
        else if (kind == 3) gOvermap.SetHighlightColorBorder(colour);
    }
    void OvermapGetColor(int kind, int clan, K_Color& colour) override {
        if (kind == 0) gOvermap.GetClanColor(clan, colour);
        else if (kind == 1) gOvermap.GetClanHighlightColor(clan, colour);
        else if (kind == 2) gOvermap.GetHighlightColorMain(colour);
        else if (kind == 3) gOvermap.GetHighlightColorBorder(colour);
    }
    void OvermapStartSelection() override { gOvermap.StartSelection(); }
    int OvermapGetSelection() override { return gOvermap.GetSelection(); }
};

ScriptSound sScriptSound;

} // namespace script_sound_wiring_internal

void InstallScriptSoundWiring() { SetScriptPresentation(&script_sound_wiring_internal::sScriptSound); }

void RemoveScriptSoundWiring() {
    if (&GetScriptPresentation() == &script_sound_wiring_internal::sScriptSound) SetScriptPresentation(nullptr);
}
