/*
 * Declares the object that ties one loaded script library to the engine. The script installs its
 * four entry points through the Set...Function members, and the Call... members run them. Event
 * registrations share the private Register, which takes an event code and a row of 32-bit words,
 * and the records gather in a single list through AppendEvent. Waypoints, vectors, war parties and
 * effects are known to the script as plain numbers, so a create call has to come before the calls
 * that take its id. Inline members read the private fields directly, which makes the field order
 * part of the contract with scripts already built.
 */
#pragma once
// The object through which a level script works: one per loaded script library, created and
// owned by the script manager and passed to every entry point of the library. It holds the
// script's entry points, its own data (globals, parameters, status, waypoints, vectors) and its
// registered events. The fields keep their order; scripts built against this header rely on it.
//
// This header and what it includes are the scripts' own view of the game (the SDK folder holds
// copies): it names the engine's other types only by declaration.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "script/ScriptEvent.h"

#include <cstdint>
#include <initializer_list>

// These declarations are enough because the class holds or returns these types only by pointer or
// reference. Code that walks the list from GetEvents, or deletes one of these objects, needs the
// full definition from its own header.
template <typename T> class K_List;
class DatLoader;
class K_File;
class RiziruScriptCommands;

// Held by value in m_pWaypoints and addressed by number, never by pointer, so a script has nothing
// that could dangle when the list's storage moves.
struct ScriptWaypoint {
    float m_X;
    float m_Y;
};

// Kept in a list of its own, apart from the waypoints. The same number can therefore name a
// waypoint in one call and an unrelated vector in another, and the compiler cannot tell them
// apart, since both ids are plain unsigned integers.
struct ScriptVector {
    float m_X;
    float m_Y;
    float m_Z;
};

class RiziruScriptInterface {
public:
    // This is not the bound that reads are checked against: PeekScriptGlobal compares with
    // m_ScriptGlobalCount. With a count of 20, index 20 reads 0 although it is well below 256.
    static constexpr uint32_t kScriptGlobalCount = 256;
    // Ten parameters give the indexes 0 to 9. The number matters because SetupScriptParams gets a
    // bare pointer, which says nothing about how long the array behind it is.
    static constexpr uint32_t kScriptParamCount = 10;

    // Only the last three fields carry initializers in the class. The entries, pointers and counts
    // before them have no defined value until code assigns them, so a field added there without an
    // initializer must be set during construction, before an inline getter can read it.
    RiziruScriptInterface();
    ~RiziruScriptInterface();
    // Copies would share the lists, which both would free.
    RiziruScriptInterface(const RiziruScriptInterface&) = delete;
    // Assignment would also lose the lists the left-hand object already held. With both copy
    // operations deleted the compiler supplies no move either, so the object can be handed on only
    // by pointer or reference.
    RiziruScriptInterface& operator=(const RiziruScriptInterface&) = delete;

    void Init();
    void Update();
    // The game's data tables, read only (a script sees the type only by name).
    DatLoader* GetGameData();

    // The getters hand back the stored entry as it is, without running or testing it. To run one,
    // use the matching Call... member.
    ScriptEntry GetSetupFunc() const { return m_SetupEntry; }
    ScriptEventEntry GetEventFunc() const { return m_EventEntry; }
    ScriptEntry GetSkipFunc() const { return m_SkipEntry; }
    ScriptEntry GetAbortFunc() const { return m_AbortEntry; }
    // Each kind of entry has a single slot. A second call replaces the earlier entry and does not
    // chain to it, so a script can swap its handler while it runs.
    void SetSetupFunction(ScriptEntry entry) { m_SetupEntry = entry; }
    // The event entry has its own type, apart from the other three; CallEvent, likewise, takes an
    // event code and two words where the other calls take nothing.
    void SetEventFunction(ScriptEventEntry entry) { m_EventEntry = entry; }
    void SetSkipFunction(ScriptEntry entry) { m_SkipEntry = entry; }
    void SetAbortFunction(ScriptEntry entry) { m_AbortEntry = entry; }
    void CallSetup();
    void CallEvent(BSEvent code, uint32_t a, uint32_t b);
    void CallSkip();
    void CallAbort();

    // Indexes come from script code: one out of range reads 0 and writes nothing.
    void CreateScriptGlobals(uint32_t count);
    // Not const, unlike PeekScriptGlobal, because a refused index is counted here. The result 0
    // does not tell a refused index from a global that really holds 0; only the count from
    // GetRefusedCalls shows the difference.
    uint32_t GetScriptGlobal(uint32_t index);
    void SetScriptGlobal(uint32_t index, uint32_t value);
    uint32_t GetScriptParam(uint32_t index);
    // The array's length is not passed, so it cannot be checked here. The caller has to supply as
    // many words as the parameter block expects.
    void SetupScriptParams(const uint32_t* pParameters);
    int GetScriptStatus() const { return m_ScriptStatus; }
    void SetScriptStatus(int status);
    // The campaign's globals, kept by the script manager across the campaign's levels (20 of
    // them; an index out of range reads 0 and writes nothing).
    uint32_t GetCampaignGlobal(uint32_t index);
    // Campaign globals are numbered separately from the script's own: index 3 here and index 3 in
    // SetScriptGlobal are different values. With 20 of them, 19 is the last index that stores
    // anything.
    void SetCampaignGlobal(uint32_t index, uint32_t value);

    // The new id comes back through the reference, and the script must keep it, since the later
    // waypoint calls identify the point by that number alone.
    void WaypointCreate(float x, float y, uint32_t& id);
    void WaypointModify(uint32_t id, float x, float y);
    void WaypointDestroy(uint32_t id);
    // The coordinates are written through the references, so the caller needs two float variables.
    // Giving them values beforehand keeps the result defined whatever happens with the id.
    void GetWaypoint(uint32_t id, float& x, float& y);
    void VectorCreate(float x, float y, float z, uint32_t& id);
    void VectorModify(uint32_t id, float x, float y, float z);
    void VectorDestroy(uint32_t id);
    void GetVector(uint32_t id, float& x, float& y, float& z);
    uint32_t GetWaypointCount() const;
    // The level's map waypoint of that name, appended to this script's waypoints (id := its
    // position). A name the level lacks appends a waypoint at (0, 0) all the same.
    void GetMapWaypointID(const K_String& name, uint32_t& id);
    // The handle of the first placed object of that name; id unchanged when there is none.
    void GetObjectID(const K_String& name, uint32_t& id);
    uint32_t GetVectorCount() const;

    // Static, so the result depends on the argument alone and no loaded script is needed to call
    // it.
    static uint32_t StripIDCreationBits(uint32_t id);
    void ResolveScriptIDs();

    // A flag, not a counter: after two pauses a single UnpauseAllEvents is enough. Neither call
    // touches the event list, so the registered records survive a pause.
    void PauseAllEvents() { m_EventsPaused = 1; }
    void UnpauseAllEvents() { m_EventsPaused = 0; }
    // May be reached while a pass is walking the list, for instance from a handler that drops its
    // events. m_EventListGeneration is what lets that pass notice, so a new way of emptying the
    // list has to change it as well.
    void ClearAllEvents();
    // Takes the record; the registrations of events append through here.
    void AppendEvent(ScriptEvent* pRecord);
    int AreEventsPaused() const { return m_EventsPaused; }
    uint32_t GetEventCount() const;
    // The const covers the list, not the records: a caller cannot append or remove through this
    // pointer, yet it can still change the ScriptEvent objects. It is the live list, not a
    // snapshot.
    const K_List<ScriptEvent*>* GetEvents() const { return m_pEvents; }
    // A global's value without counting a refused index (the event tests).
    uint32_t PeekScriptGlobal(uint32_t index) const {
        // The null test must come first, as the array does not exist before the globals are
        // created. The index is unsigned, so one comparison covers both ends: with 20 globals, 19
        // is read, 20 gives 0, and -1 arrives as 4294967295 and gives 0 too.
        return m_pScriptGlobals && index < m_ScriptGlobalCount ? m_pScriptGlobals[index] : 0;
    }

    // Event registrations: each adds one record to the script's event list. A float argument
    // that is not a finite number registers nothing.
    void RegisterScriptGlobal(unsigned int index, unsigned int value);
    void RegisterCountdownSystemTimer(unsigned int tag, float seconds);
    void RegisterCountdownGameTimer(unsigned int tag, float seconds);
    // All three coordinates fall under the finite-number rule, so a NaN in z alone is enough to
    // leave the event unregistered. Nothing is returned, so the script gets no direct sign of it.
    void RegisterUnitArrived(unsigned int unit, float x, float y, float z);
    void RegisterUnitSelected(unsigned int unit);
    void RegisterUnitDeselected(unsigned int unit);
    void RegisterUnitKilled(unsigned int unit);
    void RegisterUnitHealthAbove(unsigned int unit, unsigned int value);
    void RegisterUnitHealthBelow(unsigned int unit, unsigned int value);
    void RegisterUnitIdle(unsigned int unit);
    void RegisterBuildingSelected(unsigned int building);
    void RegisterBuildingDeselected(unsigned int building);
    void RegisterBuildingKilled(unsigned int building);
    void RegisterBuildingHealthAbove(unsigned int building, unsigned int value);
    void RegisterBuildingHealthBelow(unsigned int building, unsigned int value);
    void RegisterCinematicTransition();
    void RegisterOvermapSelection();
    // The unit type comes before the player here, while RegisterUnitTypeEnteredBuildingType and
    // others put the player first. All are unsigned int, so swapped arguments compile without a
    // word and watch the wrong thing.
    void RegisterUnitTypeSelected(unsigned int unitType, unsigned int player);
    void RegisterBuildingTypeSelected(unsigned int buildingType, unsigned int player);
    void RegisterBuildingDoneTraining(unsigned int building);
    void RegisterAllBuildingsDead(unsigned int player);
    void RegisterAllUnitsDead(unsigned int player);
    void RegisterEverythingDead(unsigned int player);
    void RegisterUnitInLOS(unsigned int unit, unsigned int player);
    void RegisterBuildingInLOS(unsigned int building, unsigned int player);
    // No comparison operator is taken, unlike the RegisterNum... members for losses. The type is a
    // signed int where most ids are unsigned, so a negative value reaches the registration
    // unchanged.
    void RegisterNumBuildingsBuilt(unsigned int player, unsigned int count, int type);
    // The waypoint is an id, not a position, and the radius is a whole number.
    // RegisterLocationOnScreen differs on both points: it takes coordinates and a float radius.
    void RegisterPlayerNearWaypoint(unsigned int player, unsigned int waypoint, unsigned int radius);
    // The script chooses the comparison through op, so one registration serves several kinds of
    // test on the count. The AP form below has the same signature, so using one in place of the
    // other is not caught by the compiler.
    void RegisterNumUnitsLost(unsigned int player, unsigned int count, BSE_OPERATORS op, int type);
    void RegisterNumUnitsLostAP(unsigned int player, unsigned int count, BSE_OPERATORS op, int type);
    void RegisterNumBuildingsLost(unsigned int player, unsigned int count, BSE_OPERATORS op, int type);
    void RegisterNumBuildingsLostAP(unsigned int player, unsigned int count, BSE_OPERATORS op, int type);
    void RegisterTotalRiceStored(unsigned int player, unsigned int amount);
    void RegisterTotalWaterStored(unsigned int player, unsigned int amount);
    void RegisterRiceCollected(unsigned int player, unsigned int amount);
    void RegisterWaterCollected(unsigned int player, unsigned int amount);
    void RegisterUnitEnteredBuilding(unsigned int player, unsigned int buildingType);
    void RegisterBuildingIsEmpty(unsigned int building);
    void RegisterAnimationComplete(unsigned int unit);
    void RegisterUnitNearWaypoint(unsigned int unit, unsigned int waypoint, unsigned int radius);
    void RegisterUnitTypeNearWaypoint(unsigned int unitType, unsigned int count, unsigned int waypoint, unsigned int radius);
    // The tag stands between the count and the operator here, but first in the countdown timers
    // and last in RegisterLocationOnScreen. Check its place when copying a call from one
    // registration to another.
    void RegisterNumUnitsOnSide(unsigned int player, unsigned int count, unsigned int tag, BSE_OPERATORS op, int type);
    void RegisterLocationOnScreen(float x, float y, float radius, unsigned int tag);
    void RegisterRiceWatered(unsigned int player, unsigned int amount);
    void RegisterUnitTypeEnteredBuildingType(unsigned int player, unsigned int unitType, unsigned int buildingType);
    void RegisterRiziruGearUsed(unsigned int player, unsigned int gear);
    void RegisterNumHorsesCaptured(unsigned int player, unsigned int count);
    void RegisterBoulderRolled(unsigned int object);
    void RegisterBuildingFireAboveValue(unsigned int building, unsigned int value);
    void RegisterBuildingFireBelowValue(unsigned int building, unsigned int value);
    void RegisterHorseBefriended(unsigned int player);
    void RegisterTechniqueLearned(unsigned int player, unsigned int technique);
    void RegisterTechniqueStarted(unsigned int player, unsigned int item);
    void RegisterUnitMounted(unsigned int unit);
    // The limit is a float and so passes the finite-number check; RegisterUnitHealthBelow takes a
    // whole number and has nothing of the kind to refuse.
    void RegisterUnitStaminaBelow(unsigned int unit, float f);
    void RegisterUnitStaminaAbove(unsigned int unit, float f);
    void RegisterUnitTypeEnteredWatchTower(unsigned int player, unsigned int unitType);
    void RegisterBuildingPlacement(unsigned int player, unsigned int type);
    void RegisterBuildingTypeIsConstructing(unsigned int player, unsigned int type);
    void RegisterPlayerDisabled(unsigned int player);
    void RegisterCameraPathCompleted();
    void RegisterForestAlertTriggered(unsigned int object);
    void RegisterSlaveFreed(unsigned int unit);
    // The limit is a float, while UnitSetHealth takes a whole percent. An integer passed here
    // converts silently, so the compiler gives no help if the two are mixed up.
    void RegisterUnitHealthAbovePercentage(unsigned int unit, float f);
    void RegisterUnitHealthBelowPercentage(unsigned int unit, float f);
    void RegisterUnitStaminaAbovePercentage(unsigned int unit, float f);
    void RegisterUnitStaminaBelowPercentage(unsigned int unit, float f);
    void RegisterBuildingHealthAbovePercentage(unsigned int building, float f);
    void RegisterBuildingHealthBelowPercentage(unsigned int building, float f);
    void RegisterMagicObjectDestroyed(unsigned int object);
    // Watches one particular building by its handle, whereas RegisterUnitTypeEnteredBuildingType
    // takes a building type and a player. The unit type is the first argument here, not the
    // second.
    void RegisterUnitTypeEnteredSpecificBuilding(unsigned int unitType, unsigned int building);

    // Level flow.
    void WaitSystemTime(float seconds);
    void WaitGameTime(float seconds);
    void LoadMap(const K_String& level, const K_String& name2, int a, int b);
    // extra is a reference and needs a variable that the call can write to. params is a bare
    // pointer without a length, as in SetupScriptParams, so the two sides must agree on the number
    // of words.
    void LoadScript(const K_String& name, unsigned int& extra, unsigned int* params);
    void UnloadScript(unsigned int id);
    void EndGame();
    void EnableCheckForEndGame(int on);
    void DisableCheckForEndGame();
    void RollCredits();
    void RollEmflCredits();

    // Units.
    void UnitCreate(unsigned int type, unsigned int player, unsigned int& outId, float x, float y);
    void UnitKill(unsigned int unit);
    void UnitKillAll(unsigned int player, unsigned int type);
    void UnitDelete(unsigned int unit);
    // The handle is taken by reference, unlike in the move calls, so the call is able to replace
    // it. Go on with the variable's value after the call, not with a copy made before it.
    void UnitSetPosition(unsigned int& unit, float x, float y);
    // Four ints follow the coordinates, in the order flags2, wait, queue, flags1. flags2 comes
    // first and flags1 last, and a swap would compile, so count the places when writing a call.
    void UnitMovePosition(unsigned int unit, float x, float y, int flags2, int wait, int queue,
                          int flags1);
    void UnitMoveWaypoint(unsigned int unit, unsigned int waypoint, int flags2, int wait,
                          int queue, int flags1);
    void UnitFacePosition(unsigned int unit, float x, float y, int asOrder);
    void UnitFaceWaypoint(unsigned int unit, unsigned int waypoint, int asOrder);
    void UnitFaceUnit(unsigned int unit, unsigned int target, int asOrder);
    void UnitSetWaypoint(unsigned int unit, unsigned int waypoint);
    void UnitAttackUnit(unsigned int unit, unsigned int target, int wait);
    // The two modes sit before wait, so wait is the fifth argument here and the third in
    // UnitAttackUnit. Turning a plain attack into this one means inserting values, not appending
    // them.
    void UnitAdvAttackUnit(unsigned int unit, unsigned int target, int mode1, int mode2, int wait);
    void UnitAttackBuilding(unsigned int unit, unsigned int building, int wait);
    void UnitAdvAttackBuilding(unsigned int unit, unsigned int building, int mode1, int mode2,
                               int wait);
    void UnitSetIdle(unsigned int unit);
    void UnitSetReadyMelee(unsigned int unit);
    void UnitGlobalLockIdle();
    void UnitGlobalUnlockIdle();
    void UnitGlobalLockReady();
    void UnitGlobalUnlockReady();
    void UnitSetHealth(unsigned int unit, unsigned int percent);
    void UnitSetStamina(unsigned int unit, unsigned int percent);
    void UnitClearTarget(unsigned int unit);
    void UnitChangePlayer(unsigned int unit, unsigned int player);
    // The answer comes back through outType, since the member returns nothing.
    void UnitGetType(unsigned int unit, unsigned int& outType);
    void UnitGuardLocation(unsigned int unit);
    void UnitStandGuard(unsigned int unit);
    void UnitIsUnitInLOS(unsigned int unit, unsigned int player, unsigned int& outVisible);
    void UnitSetAsSlave(unsigned int unit);
    void UnitAttackPlayerUnit(unsigned int unit, unsigned int player);
    void UnitAdvAttackPlayerUnit(unsigned int unit, unsigned int player, int mode1, int mode2);
    void UnitMountUnit(unsigned int unit, unsigned int horse, int wait, int instant);
    void UnitDismountUnit(unsigned int unit, int wait);
    void UnitPlayAnimation(unsigned int unit, unsigned int state, int start);
    // The unit's handle is passed by value, so no new handle can come back this way;
    // BuildingMorphBuilding takes its handle by reference.
    void UnitMorphUnit(unsigned int unit, unsigned int type, int player);
    void UnitMoveToGatherpoint(unsigned int unit, unsigned int building);
    void UnitPushBoulder(unsigned int unit, unsigned int boulder, int queue, int flags1);
    void UnitExtinguishFire(unsigned int unit, unsigned int building);
    void UnitGuardUnit(unsigned int unit, unsigned int target);
    void UnitGuardBuilding(unsigned int unit, unsigned int building);
    void UnitEnterWatchtower(unsigned int unit, unsigned int tower, int instant);
    void UnitEnableLOS(unsigned int unit);
    void UnitDisableLOS(unsigned int unit);
    void UnitGrantRiziruGear(unsigned int unit, unsigned int gearType);
    void UnitChangeToShadowSteed(unsigned int unit);
    void UnitSetInvincible(unsigned int unit, int on);
    void UnitSetCollision(unsigned int unit, int on);
    void UnitGiveWolfToUnit(unsigned int leader, unsigned int wolf);
    void UnitDeselectAll();
    void DeleteAllUnits();
    void KillAllUnitsForPlayer(unsigned int player);
    void DisengageAllUnits();
    void ClearAllUnitOrders();
    void ClearAllNonPeasantOrders();

    // Buildings, objects and magic objects.
    unsigned int BuildingCreateBuilding(unsigned int type, unsigned int player, float x, float y,
                                        float angle);
    void BuildingSetHealthPct(unsigned int building, unsigned int percent);
    void BuildingSetFirePct(unsigned int building, unsigned int percent);
    void BuildingDeleteBuilding(unsigned int building);
    void BuildingSetTowerPowerPct(unsigned int building, unsigned int percent);
    unsigned int BuildingGetTowerPowerPct(unsigned int building);
    void BuildingCancelTraining(unsigned int building);
    // The call can write a new handle into the variable passed. A copy kept elsewhere, such as in
    // a script global, is not updated through this reference, so store the handle again
    // afterwards.
    void BuildingMorphBuilding(unsigned int& building, unsigned int type, int arg);
    void BuildingChangePlayer(unsigned int building, unsigned int player);
    void BuildingSetInvincible(unsigned int building, int on);
    void BuildingSetRevealed(unsigned int building, int on);
    // The new object's handle is the return value, as with buildings and magic objects, whereas
    // UnitCreate gives it through outId. Ignoring the result leaves the script without the handle
    // that the delete and kill calls need.
    unsigned int ObjectCreateObject(unsigned int type, unsigned int player, float x, float y,
                                    float angle);
    void ObjectDeleteObject(unsigned int object);
    void ObjectKillObject(unsigned int object);
    void ObjectEnableBoulder(unsigned int object, int on);
    unsigned int MagicObjectCreateMagicObject(unsigned int type, unsigned int player, float x,
                                              float y, float angle);
    void MagicObjectDeleteMagicObject(unsigned int magicObject);
    void MagicObjectKillMagicObject(unsigned int magicObject);

    // Players: resources, score, statistics (a player past 9 reads 0), alliances, defeat,
    // heroes, sight, peasants.
    void ResourceSetRice(unsigned int player, unsigned int amount);
    void ResourceGetRice(unsigned int player, unsigned int& out);
    // The amount is unsigned, so this cannot take rice away: -50 would arrive as 4294967246. To
    // lower a stock, read it, subtract with a check against going below zero, and store it with
    // ResourceSetRice.
    void ResourceAddRice(unsigned int player, unsigned int amount);
    void ResourceSetWater(unsigned int player, unsigned int amount);
    void ResourceGetWater(unsigned int player, unsigned int& out);
    void ResourceAddWater(unsigned int player, unsigned int amount);
    // Gives the amount as a return value, handy inside an expression; ResourceGetRice delivers
    // through a reference instead.
    unsigned int GetPlayerRice(unsigned int player);
    unsigned int GetPlayerWater(unsigned int player);
    void AddYinToScore(unsigned int player, float amount);
    void AddYangToScore(unsigned int player, float amount);
    void AddToYinPoints(unsigned int player, unsigned int n);
    void AddToYangPoints(unsigned int player, unsigned int n);
    void EnableYinYang(int on);
    unsigned int GetPlayerNumUnitsKilled(unsigned int player);
    unsigned int GetPlayerNumUnitsLost(unsigned int player);
    unsigned int GetPlayerNumBuildingsDestroyed(unsigned int player);
    unsigned int GetPlayerNumBuildingsLost(unsigned int player);
    unsigned int GetPlayerYinYangAcquired(unsigned int player);
    unsigned int GetPlayerTotalRiceCollected(unsigned int player);
    unsigned int GetPlayerTotalWaterCollected(unsigned int player);
    unsigned int GetPlayerNumTechniquesLearned(unsigned int player);
    unsigned int GetPlayerNumRiziruGearAcquired(unsigned int player);
    unsigned int GetPlayerNumPeasantsGenerated(unsigned int player);
    unsigned int GetPlayerNumUnitsTrained(unsigned int player);
    unsigned int GetPlayerNumHorsesCollected(unsigned int player);
    unsigned int GetPlayerNumHerosKilled(unsigned int player);
    unsigned int GetPlayerNumHerosSummoned(unsigned int player);
    unsigned int GetPlayerTotalRiceWatered(unsigned int player);
    float GetPlayerEfficiency(unsigned int player);
    unsigned int GetPlayerFavoriteHero(unsigned int player);
    void SetAllianceOn(unsigned int player, unsigned int other);
    void SetAllianceOff(unsigned int player, unsigned int other);
    void SetCeaseFireOn(unsigned int player, unsigned int other);
    void SetCeaseFireOff(unsigned int player, unsigned int other);
    void MakeEveryoneNeutral();
    void RestoreAlliances();
    void ConvertPlayer(unsigned int from, unsigned int to);
    void SetPlayerTechLevel(unsigned int player, unsigned int level);
    void GainTechnique(unsigned int player, unsigned int technique);
    void SetMaxUnits(unsigned int player, unsigned int max);
    void SetMonkNinjaActive(unsigned int player, int on);
    void SetMonkNinja(unsigned int player, int on);
    void ActivateHero(unsigned int player, unsigned int hero);
    void DeactivateHero(unsigned int player, unsigned int hero);
    void SetHeroAsAlreadyActive(unsigned int player, unsigned int hero);
    void KillPlayer(unsigned int player);
    void SetPlayerDead(unsigned int player, int state);
    void ShareLOS(unsigned int player, unsigned int other, int on);
    // The player is a signed int here and in DisablePeasantCreation, unlike in the calls around
    // them, so a negative number arrives as negative and not as a huge unsigned value.
    void EnablePeasantCreation(int player);
    void DisablePeasantCreation(int player);
    unsigned int GetDifficultyLevel();
    // An overload of the call above, chosen by the argument: with a variable the level is written
    // into it, without one it is returned.
    void GetDifficultyLevel(unsigned int& out);

    // Computer players (slots 0..8), war parties, building rules, roadblocks.
    void DisableAIBuilding(unsigned int player);
    // Computer player slots end at 8, while the statistics accept players up to 9. A loop over all
    // players written for the statistics would run one past the last slot here.
    void EnableAIBuilding(unsigned int player);
    void DisableAIFighting(unsigned int player);
    void EnableAIFighting(unsigned int player);
    void DisableAITraining(unsigned int player);
    void EnableAITraining(unsigned int player);
    void DisableAIHarvesting(unsigned int player);
    void EnableAIHarvesting(unsigned int player);
    void EnableAIPeasantFighting(unsigned int player, int value);
    int IsAIBuildingEnabled(unsigned int player);
    int IsAIFightingEnabled(unsigned int player);
    int IsAITrainingEnabled(unsigned int player);
    int IsAIHarvestingEnabled(unsigned int player);
    int IsAIPeasantFightingEnabled(unsigned int player);
    void ForceAIUpdate(unsigned int player);
    void EnableAIUnitTraining(unsigned int player, unsigned int unitType, int on);
    void LimitAIBuildings(unsigned int player, unsigned int buildingType, unsigned int max);
    void ResetAIBuildingsDefault(unsigned int player);
    // The first step in using a war party: keep the number written to outParty, add units with
    // AddUnitToWarParty, then send the party with a Deploy... call. The later steps take the
    // player together with the party number, so keep the two as a pair.
    void CreateNewWarParty(unsigned int player, unsigned int& outParty);
    void AddUnitToWarParty(unsigned int player, unsigned int party, unsigned int unit);
    void DeployWarPartyToPosition(unsigned int player, unsigned int party, int mission, int approach,
                                  float x, float y);
    // The forms for a unit, a building, a waypoint and a player have identical argument types, so
    // only the member's name says what the last number means. A waypoint id given to this one
    // compiles and is taken for a unit.
    void DeployWarPartyToUnit(unsigned int player, unsigned int party, int mission, int approach,
                              unsigned int unit);
    void DeployWarPartyToBuilding(unsigned int player, unsigned int party, int mission, int approach,
                                  unsigned int building);
    void DeployWarPartyToWayPoint(unsigned int player, unsigned int party, int mission, int approach,
                                  unsigned int waypoint);
    void DeployWarPartyToPlayerID(unsigned int player, unsigned int party, int mission, int approach,
                                  unsigned int target);
    void EnableBuildingType(int type, int on);
    void EnableBuildingTypeTraining(unsigned int type, int on);
    void SetRoadblockPassability(unsigned int roadblock, int open);
    void AllowUnreachableTeleporting(int on);

    // Interface, view and rule switches.
    void DisableUserControl();
    void EnableUserControl();
    void EnableUserSkip();
    void DisableUserSkip();
    void EnableInterface();
    void DisableInterface();
    void HideCursor();
    void ShowCursor();
    void FadeConsoleIn(float seconds);
    void FadeConsoleOut(float seconds);
    void EnableGameViewPort(int on);
    void EnableZOutInterface(int on);
    void SetConsole(unsigned int type);
    void InitFirstMissionConsole();
    void ShowTutorialCompleteMenu();
    void EnableDemolish(int on);
    void EnableTechnique(int technique, int on);
    // Two separate switches in one call; an existing call that only wants to change the first must
    // still state the second, as neither has a default.
    void EnableSaveLoad(int on, int alsoConsole);
    void EnableMiniMapInput(int on);
    void PlaceLookHere(float x, float y);
    void PlaceFightHere(float x, float y);
    void TextMessage(const K_String& text);
    void ShowGoals();
    void SetGoal(unsigned int goal);
    void ClearGoal();
    void EnableFogOfWar();
    void DisableFogOfWar();
    void LockFogOfWarData();
    void UnlockFogOfWarData();
    void HideFOWBuildings();
    void EnableSky();
    void DisableSky();
    void SetSkyTexture(const K_String& name);
    void SetSkyColor(float red, float green, float blue);
    void EnableSilhouettes();
    void DisableSilhouettes();
    void SetTreeFade(int on);
    void IncreaseModelLOD();
    void RestoreModelLOD();
    void HideBoulders();
    void FadeScreen(float red, float green, float blue, float alpha, float seconds);
    // The number of arguments picks the overload: two for a packed colour, five for separate
    // components. In both the duration comes last.
    void FadeScreen(K_Color colour, float seconds);
    void EnableRiceGrowth(int on);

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
    // The colour is a non-const reference, so a temporary built in the call is refused and a named
    // variable is needed. OvermapSetHighlightColorMain takes a const reference and accepts either.
    void OvermapSetClanColor(int clan, K_Color& colour);
    void OvermapSetClanHighlightColor(int clan, K_Color& colour);
    void OvermapGetClanColor(int clan, K_Color& colour);
    void OvermapGetClanHighlightColor(int clan, K_Color& colour);
    void OvermapSetHighlightColorMain(const K_Color& colour);
    void OvermapSetHighlightColorBorder(const K_Color& colour);
    void OvermapGetHighlightColorMain(K_Color& colour);
    void OvermapGetHighlightColorBorder(K_Color& colour);
    // Returns nothing itself; the choice is read afterwards with OvermapGetSelection. A script
    // that does not wait here can register for the event with RegisterOvermapSelection.
    void OvermapStartSelection(int wait);
    int OvermapGetSelection();

    // The script camera and the game camera.
    void CameraEnable();
    void CameraDisable();
    void CameraEnterCinematicMode(float seconds, int wait);
    void CameraExitCinematicMode(float seconds, int wait);
    void CameraLockUnit(unsigned int unit, float seconds);
    // height comes after seconds, which breaks the habit of the other camera calls, where seconds
    // follows the distances. Both are floats, so a swap compiles and gives a wrong height and a
    // wrong duration.
    void CameraLockUnitGround(unsigned int unit, float seconds, float height);
    void CameraLockBuilding(unsigned int building, float seconds);
    void CameraLockObject(unsigned int object, float seconds);
    void CameraLockPosition(float x, float y, float z, float seconds);
    void CameraUnlock(float seconds);
    void CameraFaceUnit(unsigned int unit, float seconds);
    void CameraFaceBuilding(unsigned int building, float seconds);
    void CameraFaceObject(unsigned int object, float seconds);
    void CameraFacePosition(float x, float y, float z, float seconds);
    void CameraMoveTo(float x, float y, float z, float seconds);
    void CameraMoveRel(float dx, float dy, float dz, float seconds);
    void CameraFollowUnit(unsigned int unit, float seconds);
    void CameraFollowUnitGround(unsigned int unit, float seconds, float height);
    void CameraFollowUnitRel(unsigned int unit, float dx, float dy, float dz, float seconds);
    void CameraFollowObject(unsigned int object, float seconds);
    void CameraFollowObjectRel(unsigned int object, float dx, float dy, float dz, float seconds);
    void CameraUnfollow(float seconds);
    void CameraRestore(float seconds);
    void CameraMoveToCamWaypoint(const K_String& name, float seconds, int move, int face);
    void CameraFollowPath(const K_String& name, int extra);
    // Takes a duration and a wait flag where CameraFollowPath has only one extra int, so the two
    // calls are not interchangeable by dropping an argument.
    void CameraFollowPathOverTime(const K_String& name, float seconds, int wait);
    void CameraAbortPath();
    void GameCameraSetTarget(float x, float y);
    void GameCameraMoveToUnit(unsigned int unit);
    void GameCameraMoveToBuilding(unsigned int building);
    void GameCameraDisableScrolling();
    void GameCameraEnableScrolling();
    void GameCameraScrollToLocation(float x, float y, float z);

    // Cinematic text, dialogue, music, sound, weather, effects and the visual countdown.
    void CinematicTextClear();
    // The time is a whole number, not a float of seconds as in the camera and fade calls. A float
    // passed here loses its fraction: 2.5 arrives as 2.
    void CinematicTextAddLine(const K_String& text, unsigned int time);
    void CinematicTextSetAutoClear(int on);
    void CinematicTextSetColor(float red, float green, float blue, float alpha);
    void CinematicTextSetFade(unsigned int fadeIn, unsigned int fadeOut);
    void CinematicTitleClear();
    void CinematicTitleAddLine(const K_String& text, unsigned int time);
    void CinematicTitleSetAutoClear(int on);
    void CinematicTitleSetColor(float red, float green, float blue, float alpha);
    void CinematicTitleSetFade(unsigned int fadeIn, unsigned int fadeOut);
    void DialogueInit();
    void DialogueKill();
    void DialogueEnableSpeech();
    void DialogueDisableSpeech();
    void DialogueEnableSubtitles();
    void DialogueDisableSubtitles();
    void DialogueLoadActor(unsigned int actor);
    void DialogueUnloadActor(unsigned int actor);
    void DialoguePlayLine(unsigned int actor, unsigned int speaker, unsigned int line, unsigned int delay,
                          int wait, int animation, int variant);
    // Nine arguments choose this overload, seven the one above. The camera unit and its duration
    // go in between delay and wait, so everything from wait onwards moves two places when a call
    // is changed from one form to the other.
    void DialoguePlayLine(unsigned int actor, unsigned int speaker, unsigned int line, unsigned int delay,
                          unsigned int cameraUnit, float cameraSeconds, int wait, int animation,
                          int variant);
    void MusicStartMusic();
    void MusicStopMusic();
    void MusicEnableAutoThemeSwitching();
    void MusicDisableAutoThemeSwitching();
    void MusicClearPlaylist();
    void MusicAddToPlaylist(int track);
    // All ten track arguments must be written out, since none has a default. MusicClearPlaylist
    // followed by MusicAddToPlaylist builds a list one track at a time instead.
    void SetMusicPlayList(int shuffle, unsigned int t1, unsigned int t2, unsigned int t3,
                          unsigned int t4, unsigned int t5, unsigned int t6, unsigned int t7,
                          unsigned int t8, unsigned int t9, unsigned int t10);
    void MusicChangeTheme(int theme, int atOnce);
    void MusicPauseMusic(float seconds);
    void MusicUnpauseMusic(float seconds);
    void MusicSetVolume(float factor, float seconds);
    void MusicSetThemeVolume(int theme, float factor);
    void MusicPlayMusic(int track, int theme, float volume, float seconds);
    // Keep the returned handle if the sound may have to end early, because SoundStopSound finds it
    // by that number; without it only SoundStopAllSounds is left.
    unsigned int SoundPlaySound(int event, float a, float b);
    void SoundStopSound(unsigned int handle, float seconds);
    void SoundStopAllSounds(float seconds);
    void WeatherSetHumidity(unsigned int humidity);
    void WeatherGetHumidity(unsigned int& out);
    void WeatherSetMinHumidity(unsigned int h);
    void WeatherSetMaxHumidity(unsigned int h);
    void WeatherSetDesiredHumidity(unsigned int h, float seconds);
    void WeatherFlashLightning();
    void WeatherLightningStrike(float x, float y);
    void WeatherEnableWeather(int on);
    // outEffect receives the number that the other effect calls take. It comes back through the
    // reference, so it has to be a variable that outlives this call if the effect is to be moved
    // or ended later.
    void EffectPlay(unsigned int type, unsigned int& outEffect);
    void EffectSetPositionVector(unsigned int effect, unsigned int vector);
    void EffectSetPositionWaypoint(unsigned int effect, unsigned int waypoint);
    void EffectSetRotation(unsigned int effect, float degrees);
    // Both ends are vector ids, not coordinates, so the script makes two vectors first. Waypoint
    // ids do not belong here even though they have the same type; EffectSetPositionWaypoint is the
    // call that takes one.
    void EffectMove(unsigned int effect, unsigned int fromVector, unsigned int toVector, float seconds);
    void EffectFollowUnit(unsigned int effect, unsigned int unit);
    void EffectKillEffect(unsigned int effect);
    // The text is a non-const reference, so a string literal cannot be passed: it would need a
    // temporary, which does not bind. Put the text in a K_String variable first, or use the
    // overload with a text number.
    void TimerStartVisualCountdown(float seconds, K_String& text);
    void TimerStartVisualCountdown(float seconds, unsigned int textId);
    void TimerKillVisualCountdown();
    void TimerPauseVisualCountdown();
    void TimerUnpauseVisualCountdown();
    void TimerSetVisualCountdownLength(float seconds);
    float TimerGetVisualCountdownLength();
    void TimerAddVisualCountdownLength(float seconds);
    void TimerSubtractVisualCountdownLength(float seconds);

    // The script's part of a saved game (inside the manager's part): 1, or 0 when a write fails
    // or the saved bytes do not fit (a refusal line names the check and offset).
    int Save(K_File& file);
    // Has to read the same values in the same order and widths as Save writes them, or everything
    // after the first difference is misread. A field added to one must be added to the other, and
    // saves made before such a change no longer match.
    int Load(K_File& file);

    // The type is known to a script only by name, so a script can hold this pointer but not look
    // behind it. It stays the object's own pointer; the caller gets no copy.
    RiziruScriptCommands* GetCommands() const { return m_pCommands; }
    // Public so that code outside the class can record a refusal it found itself. It only counts;
    // whatever the caller was about to do still has to be stopped by the caller.
    void CountRefusal() { ++m_RefusedCalls; }

    // The manager's one line per member and reason: indexes out of range, globals used before
    // they exist. Counted here for the log.
    uint32_t GetRefusedCalls() const { return m_RefusedCalls; }

private:
    void Clear();
    // The braced list lets each kind of event pass its own number of words. Braces also reject
    // narrowing, so a float cannot slip in as a truncated integer and has to go through a
    // conversion such as FloatWord. The list's storage lasts only for the call, so its words must
    // be copied into the record, not pointed to.
    void Register(uint32_t code, std::initializer_list<uint32_t> words);
    void RegisterBoulder(uint32_t object);
    // The result is only a word, with no room for a failure, so m_BadFloat is needed to say that
    // the argument was not finite. This is also why it is a member and not a free function.
    uint32_t FloatWord(float value);
    // The unsigned result cannot represent a negative time, so such an input needs handling before
    // the conversion: turning an out-of-range float into an unsigned integer is undefined in C++.
    uint32_t Ms(float seconds);
    uint32_t RealNow();
    uint32_t GameNow();
    uint32_t CollectedNow(uint32_t player, int rice);
    uint32_t BuildingCountNow(uint32_t player, uint32_t type);

    // With no virtual functions in the class, the fields start right here. Removing this word, or
    // adding a virtual function, would shift the fields behind it, while scripts already built
    // would go on reading the old offsets through the inline getters.
    uint32_t m_Reserved;
    ScriptEntry m_SetupEntry;
    ScriptEventEntry m_EventEntry;
    ScriptEntry m_SkipEntry;
    ScriptEntry m_AbortEntry;
    int m_EventsPaused;
    // The number of entries in m_pScriptGlobals, and the only bound PeekScriptGlobal has. The two
    // must change together: a count larger than the array would let a script read beyond its end.
    uint32_t m_ScriptGlobalCount;
    // Null stands for globals not yet created, and PeekScriptGlobal then reads 0 for any index.
    uint32_t* m_pScriptGlobals;
    int m_ScriptStatus;
    // No count is stored beside it, unlike for the globals, so the bound has to come from a
    // constant.
    uint32_t* m_pScriptParams;
    // Lists are held by pointer, so each takes one pointer's space here and a change inside K_List
    // does not move the fields behind it.
    K_List<ScriptWaypoint>* m_pWaypoints;
    K_List<ScriptVector>* m_pVectors;
    // Holds pointers to records taken over by AppendEvent, so emptying the list without freeing
    // them would leak the records.
    K_List<ScriptEvent*>* m_pEvents;
    RiziruScriptCommands* m_pCommands;
    uint32_t m_Spare14;
    uint32_t m_Spare15;
    [[maybe_unused]] uint32_t m_Spare16;
    // Not part of the script's view: counts of refused calls, and the generation of the event
    // list, which a pass compares to notice a clear under it.
    uint32_t m_RefusedCalls = 0;
    // The list's length would not do for this: clearing three records and registering three new
    // ones leaves it the same, though every record has been replaced. A pass therefore notes this
    // number before calling a handler and compares afterwards; if it differs, a position or record
    // pointer taken earlier no longer holds.
    uint32_t m_EventListGeneration = 0;
    // Argument conversions finish before the body of Register begins, so a flag raised while the
    // word list is being built can already be tested there. It must be lowered again once it has
    // been acted on, or the next registration with good values would be refused too.
    int m_BadFloat = 0; // a registration's float argument was not finite
};
