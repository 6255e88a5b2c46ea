// The frame's side of the script commands' presentation list: dialogue, music and sound events
// answered by the game's audio, the script camera (flying the level's paths) and the game camera,
// the building images (revealed, forgotten under the fog), the local selection emptied for a
// script, the script's texts in the message lists, the mouse, cursor, console, goals and minimap,
// the sky and the texture folder, the boulders' images, the model detail, the screen tint, effects
// and scorch marks. Installed and removed with the sound wiring. Everything here is this
// machine's view: nothing a member does is read by the turns.
#include "K_Rasterizer/K_TextureMgr.h"
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "buildings/Building.h"
#include "frame/GameOptions.h"
#include "frame/ScriptCameraPaths.h"
#include "frame/SoundWiring.h"
#include "frame/Startup.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/GoalsScreen.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/MessageList.h"
#include "interface/Overmap.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "render/Camera.h"
#include "render/CameraPath.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/GameCamera.h"
#include "render/LightningManager.h"
#include "render/MiniMap.h"
#include "render/SkyBox.h"
#include "render/VisualBuilding.h"
#include "render/VisualObject.h"
#include "render/WeatherEffects.h"
#include "savegame/SavedGame.h"
#include "script/ScriptPresentation.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldObject.h"

#include <cmath>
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

    // The mouse, the interface's shown switch and the cursor.
    void SetMouseEnabled(int on) override { on ? gInterfaceMouse.Enable() : gInterfaceMouse.Disable(); }
    void SetInterfaceShown(int on) override { gInterface2D.m_bEnabled = on ? 1 : 0; }
    int GetCursorImage() override { return gCursors.GetCurrent(); }
    void SetCursorImage(int image) override { gCursors.Show(image); }
    void SetCursorHidden(int on) override { gCursors.m_bHidden = on ? 1 : 0; }

    // The console: the in-game layer's fades, its layout, its sub-screens and switches.
    void FadeInGameLayer(float seconds) override { gInterface2D.GetLayer(0).FadeIn(seconds); }
    void FadeOutGameLayer(float seconds) override { gInterface2D.GetLayer(0).FadeOut(seconds); }
    void UpdateInterface() override {
        gInterface2D.Update(gGameTimer.GetGameTime(), uint32_t(gRealTimeClock.GetTime()));
    }
    void SetConsole(int type) override { gInterface2D.SetConsole(type, nullptr); }
    void OpenConsoleSubScreen(int type, int rememberPause) override { Console::OpenSubScreen(type, rememberPause); }
    void SetDemolishAllowed(int on) override { Console::EnableDemolish(on); }
    void EnableConsoleTechnique(int technique, int on) override { Console::EnableTechnique(technique, on); }
    void SetSaveLoadAllowed(int on) override { ::SetSaveLoadAllowed(on ? 1 : 0); }
    void EnableConsoleSaveLoad(int on) override { Console::EnableSaveLoad(on); }
    void EnableMiniMapInput(int on) override { Console::EnableMinimapInput(on); }

    // The signal markers are placed at minimap fractions; between the two calls a point on the
    // minimap travels as whole 1/65536ths of them.
    static constexpr float kMiniMapPointScale = 65536.0f;
    int MiniMapWorldToScreen(float x, float y, int32_t& sx, int32_t& sy) override {
        float u = 0.0f, v = 0.0f;
        if (!gMiniMap.WorldToScreen(x, y, u, v) || !std::isfinite(u) || !std::isfinite(v)) return 0;
        if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) return 0;
        sx = int32_t(std::lround(u * kMiniMapPointScale));
        sy = int32_t(std::lround(v * kMiniMapPointScale));
        return 1;
    }
    void PlaceLookHere(int32_t sx, int32_t sy) override {
        Console::PlaceLookHere(float(sx) / kMiniMapPointScale, float(sy) / kMiniMapPointScale, 0);
    }
    void PlaceFightHere(int32_t sx, int32_t sy) override {
        Console::PlaceFightHere(float(sx) / kMiniMapPointScale, float(sy) / kMiniMapPointScale, 0);
    }

    // Goals: the script asked for the screen, so a drag in progress and the screen tint stop.
    void RequestGoals() override {
        GoalsScreen::SetOpenedByScript(1);
        gInterfaceMouse.CancelDrag();
        gWeatherEffects.StopFade();
    }
    void SetGoal(uint32_t goal) override {
        if (goal <= 0x7FFFFFFFu) GoalsScreen::SetGoal(int32_t(goal));
    }
    void ClearGoal() override { GoalsScreen::ClearGoal(); }

    // The world view.
    void ForgetUnseenBuildings() override {
        gVisualBuildingManager.ForgetUnseen();
        if (gMiniMap.IsReady()) gMiniMap.Refresh(1);
    }
    void SetSkyEnabled(int on) override { gSkyBox.SetEnabled(on ? 1 : 0); }
    // The folder stays for later names; the terrain and the models name their own.
    void SetTextureSearchFolder(const K_String& folder) override { K_TextureMgr::Folder = folder; }
    void SetSkyTexture(const K_String& name) override { gSkyBox.SetTextureByName(name); }
    void SetSkyColor(const K_Color& colour) override { gSkyBox.SetColor(colour); }
    void MarkBouldersUnseen() override { gVisualObjectManager.MarkBouldersUnseen(); }
    int GetModelDetail() override { return int(gGameOptions.GetModelLOD()); }
    void SetModelDetail(int level) override {
        if (level >= 0) gGameOptions.SetModelDetail(uint32_t(level));
    }
    void ReapplyModelDetail() override { gGameOptions.ReapplyModelDetail(); }
    void FadeScreen(const K_Color& colour, uint32_t ms) override {
        gWeatherEffects.FadeTo(colour.r, colour.g, colour.b, colour.a, ms, gGameTimer.GetFrameTime());
    }

    // Effects by their handle; a handle whose slot was freed or reused names none.
    static Effect* FindEffect(uint32_t handle) {
        if (handle > 0xFFFFu) return nullptr;
        Effect* pEffect = gEffectManager.GetEffectBySlot(handle & 0x3FFFu);
        if (!pEffect || pEffect->IsFree() || uint32_t(pEffect->GetHandle()) != handle) return nullptr;
        return pEffect->m_pParticleSystem ? pEffect : nullptr;
    }
    uint32_t EffectCreate(uint32_t type) override {
        if (type >= uint32_t(EffectManager::kEffectTypeCount)) return 0xFFFF;
        Effect* pEffect = gEffectManager.CreateEffect(int32_t(type), nullptr);
        return pEffect ? uint32_t(pEffect->GetHandle()) : 0xFFFF;
    }
    void EffectSetPosition(uint32_t effect, float x, float y, float z) override {
        if (Effect* pEffect = FindEffect(effect)) pEffect->SetPositionXYZ(x, y, z);
    }
    void EffectSetRotation(uint32_t effect, float degrees) override {
        Effect* pEffect = FindEffect(effect);
        if (!pEffect) return;
        K_Quaternion rotation;
        rotation.SetAxisAngle(K_Vector3(0.0f, 0.0f, 1.0f), degrees * 0.017453292f);
        pEffect->SetRotation(rotation);
    }
    void EffectMoveBetween(uint32_t effect, const float from[3], const float to[3], uint32_t ms) override {
        if (Effect* pEffect = FindEffect(effect))
            pEffect->SetMove(K_Vector3(from[0], from[1], from[2]), K_Vector3(to[0], to[1], to[2]), ms);
    }
    void EffectAttachToUnit(uint32_t effect, WorldObject* pUnit) override {
        Effect* pEffect = FindEffect(effect);
        if (pEffect && pUnit) pEffect->AttachToUnit(pUnit);
    }
    // The effect ends by itself once its particles have died.
    void EffectStopEmitting(uint32_t effect) override {
        if (Effect* pEffect = FindEffect(effect)) pEffect->m_pParticleSystem->StopEmitting();
    }
    void CreateScorchDecal(int kind, float x, float y) override {
        K_Matrix at;
        at.SetTranslation(x, y, 0.0f);
        gDecalManager.CreateDecal(kind, &at);
    }
};

ScriptSound sScriptSound;

} // namespace script_sound_wiring_internal

void InstallScriptSoundWiring() { SetScriptPresentation(&script_sound_wiring_internal::sScriptSound); }

void RemoveScriptSoundWiring() {
    if (&GetScriptPresentation() == &script_sound_wiring_internal::sScriptSound) SetScriptPresentation(nullptr);
}
