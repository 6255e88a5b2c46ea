#pragma once
// The work behind the command members of the script interface: one object per interface. A
// command names world objects by their 16-bit handles; an id that names no live object (out of
// range, a free slot, or a stale generation) makes the command do nothing. Commands that wait
// park the calling script until a condition holds (never inside Abort).
//
// Seam (the frame installs it; a headless test records or leaves it empty):
//   ScriptFlowHooks - the application state (next game, leave the game, credits) and the next
//                     game's level in the game set-up.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <set>
#include <string>

class RiziruScriptInterface;
class Unit;
class Building;
class WorldObject;

struct ScriptFlowHooks {
    void (*m_SetAppState)(int state) = nullptr;
    void (*m_SetNextGame)(const std::string& levelPath, const K_String& name2, int a, int b) = nullptr;
};
void SetScriptFlowHooks(const ScriptFlowHooks& hooks);

// The application states the level flow asks for.
enum ScriptAppState : int {
    kScriptStateStartNextGame = 5,
    kScriptStateLeaveGame = 8,
    kScriptStateCredits = 9,
    kScriptStateExpansionCredits = 10,
};

class RiziruScriptCommands {
public:
    static constexpr uint32_t kNoHandle = 0xFFFF;

    explicit RiziruScriptCommands(RiziruScriptInterface* pInterface) : m_pInterface(pInterface) {}

    // Id resolution: exact handles only; ids above 0xFFFF name nothing.
    static Unit* ResolveUnit(uint32_t id);
    static Unit* ResolveLiveUnit(uint32_t id); // also not dead or dying
    static Building* ResolveBuilding(uint32_t id);

    void WaitSystemTime(float seconds);
    void WaitGameTime(float seconds);
    void LoadMap(const K_String& level, const K_String& name2, int a, int b);
    void LoadScript(const K_String& name, const uint32_t* pParams);
    void UnloadScript(uint32_t id);
    void EndGame();
    void EnableCheckForEndGame(int on);
    void RollCredits(int expansion);

    void UnitCreate(uint32_t type, uint32_t player, uint32_t& outId, float x, float y);
    void UnitKill(uint32_t unit);
    void UnitKillAll(uint32_t player, uint32_t type);
    void UnitDelete(uint32_t unit);
    void UnitSetPosition(uint32_t unit, float x, float y);
    void UnitMovePosition(uint32_t unit, float x, float y, int flags2, int wait, int queue, int flags1);
    void UnitFacePosition(uint32_t unit, float x, float y, int asOrder);
    void UnitFaceUnit(uint32_t unit, uint32_t target, int asOrder);
    void UnitAttack(uint32_t unit, uint32_t target, int building, int mode1, int mode2, int wait);
    void UnitSetIdle(uint32_t unit, int ready);
    void UnitSetHealth(uint32_t unit, uint32_t percent, int stamina);
    void UnitClearTarget(uint32_t unit);
    void UnitChangePlayer(uint32_t unit, uint32_t player);
    void UnitGetType(uint32_t unit, uint32_t& outType);
    void UnitGuardLocation(uint32_t unit);
    void UnitStandGuard(uint32_t unit);
    void UnitIsUnitInLOS(uint32_t unit, uint32_t player, uint32_t& outVisible);
    void UnitSetAsSlave(uint32_t unit);
    void KillAllUnitsForPlayer(uint32_t player);
    void UnitAttackPlayerUnit(uint32_t unit, uint32_t player, int mode1, int mode2);
    void UnitMountUnit(uint32_t unit, uint32_t horse, int wait, int instant);
    void UnitDismountUnit(uint32_t unit, int wait);
    void UnitPlayAnimation(uint32_t unit, uint32_t state, int start);
    void UnitMorphUnit(uint32_t unit, uint32_t type, int player);
    void UnitMoveToGatherpoint(uint32_t unit, uint32_t building);
    void UnitPushBoulder(uint32_t unit, uint32_t boulder, int queue, int flags1);
    void UnitExtinguishFire(uint32_t unit, uint32_t building);
    void UnitGuard(uint32_t unit, uint32_t target, int building);
    void UnitEnterWatchtower(uint32_t unit, uint32_t tower, int instant);
    void UnitSetLOS(uint32_t unit, int on);
    void UnitGrantRiziruGear(uint32_t unit, uint32_t gearType);
    void UnitChangeToShadowSteed(uint32_t unit);
    void UnitSetInvincible(uint32_t unit, int on);
    void UnitSetCollision(uint32_t unit, int on);
    void UnitGiveWolfToUnit(uint32_t leader, uint32_t wolf);
    void UnitDeselectAll();
    void DeleteAllUnits();

    uint32_t BuildingCreateBuilding(uint32_t type, uint32_t player, float x, float y, float angle);
    void BuildingSetHealthPct(uint32_t building, uint32_t percent);
    void BuildingSetFirePct(uint32_t building, uint32_t percent);
    void BuildingDeleteBuilding(uint32_t building);
    void BuildingSetTowerPowerPct(uint32_t building, uint32_t percent);
    uint32_t BuildingGetTowerPowerPct(uint32_t building);
    void BuildingCancelTraining(uint32_t building);
    void BuildingMorphBuilding(uint32_t& building, uint32_t type);
    void BuildingChangePlayer(uint32_t building, uint32_t player);
    void BuildingSetInvincible(uint32_t building, int on);
    void BuildingSetRevealed(uint32_t building, int on);
    uint32_t ObjectCreateObject(uint32_t type, uint32_t player, float x, float y, float angle);
    void ObjectDeleteObject(uint32_t object);
    void ObjectKillObject(uint32_t object);
    void ObjectEnableBoulder(uint32_t object, int on);
    uint32_t MagicObjectCreateMagicObject(uint32_t type, uint32_t player, float x, float y, float angle);
    void MagicObjectDeleteMagicObject(uint32_t magicObject);
    void MagicObjectKillMagicObject(uint32_t magicObject);

    // Players, alliances, resources and statistics. A player past 9 (past 8 where the command
    // keeps a copy per computer-player slot) is refused and changes nothing.
    void ResourceSet(uint32_t player, uint32_t amount, int water);
    void ResourceGet(uint32_t player, uint32_t& out, int water);
    void ResourceAdd(uint32_t player, uint32_t amount, int water);
    uint32_t GetPlayerResource(uint32_t player, int water);
    void AddToScore(uint32_t player, float amount, int yang);
    void AddToPoints(uint32_t player, uint32_t n, int yang);
    void EnableYinYang(int on);
    uint32_t GetPlayerStat(uint32_t player, int32_t stat);
    uint32_t GetPlayerNumHerosSummoned(uint32_t player);
    float GetPlayerEfficiency(uint32_t player);
    uint32_t GetPlayerFavoriteHero(uint32_t player);
    void SetAlliance(uint32_t player, uint32_t other, int on);
    void SetCeaseFire(uint32_t player, uint32_t other, int on);
    void MakeEveryoneNeutral();
    void RestoreAlliances();
    void ConvertPlayer(uint32_t from, uint32_t to);
    void SetPlayerTechLevel(uint32_t player, uint32_t level);
    void GainTechnique(uint32_t player, uint32_t technique);
    void SetMaxUnits(uint32_t player, uint32_t max);
    void SetMonkNinja(uint32_t player, int on, int active);
    void ActivateHero(uint32_t player, uint32_t hero);
    void DeactivateHero(uint32_t player, uint32_t hero);
    void SetHeroAsAlreadyActive(uint32_t player, uint32_t hero);
    void KillPlayer(uint32_t player);
    void SetPlayerDead(uint32_t player, int state);
    void ShareLOS(uint32_t player, uint32_t other, int on);
    void SetPeasantCreation(int player, int on);
    uint32_t GetDifficultyLevel();

    // Computer players, war parties, building rules and roadblocks.
    void SetAISwitch(uint32_t player, int which, int value);
    int IsAISwitchOn(uint32_t player, int which);
    void ForceAIUpdate(uint32_t player);
    void EnableAIUnitTraining(uint32_t player, uint32_t unitType, int on);
    void LimitAIBuildings(uint32_t player, uint32_t buildingType, uint32_t max);
    void ResetAIBuildingsDefault(uint32_t player);
    void CreateNewWarParty(uint32_t player, uint32_t& outParty);
    void AddUnitToWarParty(uint32_t player, uint32_t party, uint32_t unit);
    void DeployWarPartyToPosition(uint32_t player, uint32_t party, int mission, int approach, float x, float y);
    void DeployWarPartyToUnit(uint32_t player, uint32_t party, int mission, int approach, uint32_t unit);
    void DeployWarPartyToBuilding(uint32_t player, uint32_t party, int mission, int approach, uint32_t building);
    void DeployWarPartyToPlayerID(uint32_t player, uint32_t party, int mission, int approach, uint32_t target);
    void EnableBuildingType(int type, int on);
    void EnableBuildingTypeTraining(uint32_t type, int on);
    void SetRoadblockPassability(uint32_t roadblock, int open);
    void AllowUnreachableTeleporting(int on);

    // Interface, view and rule switches (the drawing side through ScriptPresentation).
    void DisableUserControl();
    void EnableUserControl();
    void SetUserSkip(int on);
    void SetInterfaceShown(int on);
    void HideCursor();
    void ShowCursor();
    void FadeConsole(float seconds, int in);
    void SetGameViewPort(int on);
    void SetZoomedOutInterface(int on);
    void SetConsole(uint32_t type);
    void InitFirstMissionConsole();
    void ShowTutorialCompleteMenu();

    // The campaign overmap.
    void OvermapEnter(int type);
    void OvermapExit();
    void OvermapUpdateProvinces();
    void OvermapSetProvinceOwner(int province, int clan);
    int OvermapGetProvinceOwner(int province);
    void OvermapSetProvinceTooltip(int province, int text);
    int OvermapGetProvinceTooltip(int province);
    void OvermapEnableProvince(int province);
    void OvermapDisableProvince(int province);
    int OvermapIsProvinceEnabled(int province);
    void OvermapEnableAllProvinces();
    void OvermapDisableAllProvinces();
    void OvermapHighlightProvince(int province);
    void OvermapUnhighlightProvince(int province);
    void OvermapSetClanColor(int clan, K_Color& colour);
    void OvermapSetClanHighlightColor(int clan, K_Color& colour);
    void OvermapGetClanColor(int clan, K_Color& colour);
    void OvermapGetClanHighlightColor(int clan, K_Color& colour);
    void OvermapSetHighlightColorMain(const K_Color& colour);
    void OvermapSetHighlightColorBorder(const K_Color& colour);
    void OvermapGetHighlightColorMain(K_Color& colour);
    void OvermapGetHighlightColorBorder(K_Color& colour);
    void OvermapStartSelection(int wait);
    int OvermapGetSelection();
    void EnableDemolish(int on);
    void EnableTechnique(int technique, int on);
    void EnableSaveLoad(int on, int alsoConsole);
    void EnableMiniMapInput(int on);
    void PlaceHere(float x, float y, int fight);
    void TextMessage(const K_String& text);
    void ShowGoals();
    void SetGoal(uint32_t goal);
    void ClearGoal();
    void SetFogOfWar(int on);
    void LockFogOfWarData(int locked);
    void HideFOWBuildings();
    void SetSky(int on);
    void SetSkyTexture(const K_String& name);
    void SetSkyColor(float red, float green, float blue);
    void SetSilhouettes(int on);
    void SetTreeFade(int on);
    void IncreaseModelLOD();
    void RestoreModelLOD();
    void HideBoulders();
    void FadeScreen(float red, float green, float blue, float alpha, float seconds);
    void EnableRiceGrowth(int on);

    // The script camera and the game camera. Target kinds: 0 unit, 1 building, 2 object.
    void CameraEnable();
    void CameraDisable();
    void CameraCinematicMode(float seconds, int wait, int enter);
    void CameraLock(uint32_t kind, uint32_t id, float seconds, int ground, float height);
    void CameraUnlock(float seconds);
    void CameraLockPosition(float x, float y, float z, float seconds);
    void CameraFace(uint32_t kind, uint32_t id, float seconds);
    void CameraFacePosition(float x, float y, float z, float seconds);
    void CameraMove(float x, float y, float z, float seconds, int relative);
    void CameraFollow(uint32_t kind, uint32_t id, float seconds, int ground, float height);
    void CameraFollowRel(uint32_t kind, uint32_t id, float dx, float dy, float dz, float seconds);
    void CameraUnfollow(float seconds);
    void CameraRestore(float seconds);
    void CameraMoveToCamWaypoint(const K_String& name, float seconds, int move, int face);
    void CameraFollowPath(const K_String& name, float seconds, int ownDuration, int wait);
    void CameraAbortPath();
    void GameCameraSetTarget(float x, float y);
    void GameCameraMoveTo(uint32_t kind, uint32_t id);
    void GameCameraSetScrolling(int on);
    void GameCameraScrollToLocation(float x, float y, float z);
    enum CameraTarget : uint32_t { kTargetUnit = 0, kTargetBuilding = 1, kTargetObject = 2 };
    static WorldObject* ResolveTarget(uint32_t kind, uint32_t id);

    // Cinematic text, dialogue, music, sound, weather, effects, lightning and the countdown.
    void TextClear(int list);
    void TextAddLine(int list, const K_String& text, uint32_t time);
    void TextSetAutoClear(int list, int on);
    void TextSetColor(int list, float red, float green, float blue, float alpha);
    void TextSetFade(int list, uint32_t fadeIn, uint32_t fadeOut);
    void DialogueSetSpeech(int on);
    void DialogueSetSubtitles(int on);
    void DialogueLoadActor(uint32_t actor, int load);
    // cameraUnit 0xFFFFFFFF with camera 0: the short form (nothing while a scene is skipped).
    void DialoguePlayLine(uint32_t actor, uint32_t speaker, uint32_t line, uint32_t delay, int camera,
                          uint32_t cameraUnit, float cameraSeconds, int wait, int animation, int variant);
    void MusicEnable(int on);
    void MusicSetAutoThemeSwitching(int on);
    void MusicClearPlaylist();
    void MusicAddToPlaylist(int track);
    void SetMusicPlayList(int shuffle, const uint32_t tracks[10]);
    void MusicChangeTheme(int theme, int atOnce);
    void MusicPause(float seconds, int pause);
    void MusicSetVolume(float factor, float seconds);
    void MusicSetThemeVolume(int theme, float factor);
    void MusicPlayMusic(int track, int theme, float volume, float seconds);
    uint32_t SoundPlaySound(int event, float a, float b);
    void SoundStopSound(uint32_t handle, float seconds);
    void SoundStopAllSounds(float seconds);
    void WeatherSetHumidity(uint32_t humidity);
    void WeatherGetHumidity(uint32_t& out);
    void WeatherSetHumidityRange(uint32_t h, int maximum);
    void WeatherSetDesiredHumidity(uint32_t h, float seconds);
    void WeatherFlashLightning();
    void WeatherLightningStrike(float x, float y);
    void WeatherEnableWeather(int on);
    void EffectPlay(uint32_t type, uint32_t& outEffect);
    void EffectSetPositionVector(uint32_t effect, uint32_t vector);
    void EffectSetPositionWaypoint(uint32_t effect, uint32_t waypoint);
    void EffectSetRotation(uint32_t effect, float degrees);
    void EffectMove(uint32_t effect, uint32_t fromVector, uint32_t toVector, float seconds);
    void EffectFollowUnit(uint32_t effect, uint32_t unit);
    void EffectKillEffect(uint32_t effect);
    void TimerStartVisualCountdown(float seconds, const K_String* pText, uint32_t textId);
    void TimerKillVisualCountdown();
    void TimerPauseVisualCountdown(int pause);
    void TimerSetVisualCountdownLength(float seconds);
    float TimerGetVisualCountdownLength();
    void TimerAddVisualCountdownLength(float seconds, int subtract);

    // The ability a lightning strike leaves at its point, and the player that owns it.
    static constexpr int32_t kStrikeAbility = 170;
    static constexpr int kStrikePlayer = 9;

    // The input context of cut scenes, and the cursor picture a hidden cursor shows.
    static constexpr int kCutSceneContext = 2;
    static constexpr int kOvermapContext = 1;
    static constexpr int kHiddenCursorImage = 27;

    // The five computer-player switches in the order the copies keep them.
    enum AISwitch : int { kAIBuilding = 0, kAIFighting, kAITraining, kAIHarvesting, kAIPeasantFighting };
    // A war party's mission and approach codes as the party takes them: kind, value.
    static void TranslateMission(int mission, int32_t& kind, int32_t& value);
    static void TranslateApproach(int approach, int32_t& kind, int32_t& value);

    RiziruScriptInterface* m_pInterface;
    int m_bCameraEnabled = 0;
    uint32_t m_SavedGameSpeed = 4;
    uint32_t m_AllianceMasks[9] = {};
    uint32_t m_CeaseFireMasks[9] = {};
    int m_bNeutralSaved = 0;
    int32_t m_AISwitches[9][5] = {};

private:
    // Parks the script on a record of the kind with these words; nothing when it may not wait.
    void Wait(uint32_t kind, const uint32_t* pWords, uint32_t count);
    // One refusal of a bad argument (player, type, number): counted on the interface, and the
    // first refusal of each member and reason in a game written to the refusal log.
    void Refuse(const char* reason = "an argument the game cannot take",
                const char* member = __builtin_FUNCTION());
    std::set<std::string> m_LoggedRefusals;
};
