/*
 * Connects the audio code to the running game in both directions. InstallSoundWiring fills
 * gAudioSeams with functions that answer the audio side's questions about game state, and puts
 * five presentation objects at the heads of the game's presentation chains. A call from the game
 * reaches such an object first, which plays, moves or stops a sound where it has one for that
 * call, and passes the call on through m_pNext. Looping sounds outlive the call that starts them,
 * so their handles are kept in two tables, one by building and one by unit slot. RemoveSoundWiring
 * undoes the installation, while RegisterSoundCommands and UpdateSoundListener work independently
 * of it.
 */
#include "frame/SoundWiring.h"

#include "audio/AudioSeams.h"
#include "audio/DialoguePlayer.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SpeechEventTable.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/DockingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Combat.h"
#include "database/DatLoader.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "interface/Interface2D.h"
#include "interface/MessageList.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "render/UnitDrawing.h"
#include "script/RiziruScriptManager.h"
#include "script/ToolScript.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/CombatPresentationChain.h"
#include "units/UnitSeams.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"
#include "world/ObjectHandle.h"
#include "world/WorldObject.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace sound_wiring_internal {
namespace {

// The fixed arguments of the game's positioned events: fog check, the event's own volume,
// heard fully within 20 units and not beyond 40.
uint32_t PlayAt(int32_t event, const K_Vector3& at) {
    // A negative event means no sound. Callers such as PlayImpact's table lookup or a building's
    // PlaySoundAt may hold -1, and the 0 returned here is the same value the loop tables use for
    // no handle.
    if (event < 0) return 0;
    const float point[3] = {at.x, at.y, at.z};
    return SoundEventTable::PlayEventAt(event, point, 0.0f, 1, -1.0f, 20.0f, 40.0f);
}

// Audio seams ------------------------------------------------------------------------------

int IsPointVisible(float x, float y, float) {
    // With the fog off everything counts as visible, and so does every point while there is no
    // local player (a negative id), so the fog never mutes a sound when nobody's view could be
    // tested. The third coordinate is ignored.
    if (!gFOW.IsEnabled()) return 1;
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    return local < 0 || gFOW.IsPointVisible(local, x, y);
}

// The transition into the front end already counts as being there, so the answer changes before
// the front end itself is running.
int InFrontEnd() {
    const int state = gGameApp.GetState();
    return state == kAppStateFrontEnd || state == kAppStateGoToFrontEnd;
}

// Both outputs are written only on success. When 0 is returned, because no game is running, the id
// is negative or the player isn't found, the caller's variables keep what they held.
int GetLocalPlayer(int& player, int& clan) {
    if (!gInGameMarker.IsSet()) return 0;
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    const Player* pPlayer = local >= 0 ? gPlayerManager.GetPlayer(local) : nullptr;
    if (!pPlayer) return 0;
    player = local;
    clan = pPlayer->GetClan();
    return 1;
}

// A unit fights while it has an engagement target or its engage-point flag is set.
int CountEngagedUnits(int limit) {
    // The unit list is walked only while a game is in progress and the manager is initialised;
    // otherwise the answer is 0.
    if (!gInGameMarker.IsSet() || !gUnitManager.IsInitialised()) return 0;
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    int count = 0;
    // The walk ends as soon as the limit is reached, so the result is a capped count: with a limit
    // of 3 and ten fighting units it returns 3, and with a limit of 0 it returns 0 without looking
    // at a unit.
    for (K_List<Unit*>::Node* n = gUnitManager.GetActiveList().GetHeadNode(); n && count < limit;
         n = n->m_pNext) {
        const Unit* pUnit = n->m_Data;
        if (pUnit->m_Player != local) continue;
        // The two conditions are joined with an or, so a unit that has both a target and the flag
        // is still counted once.
        if (pUnit->m_EngagedTarget != kNoHandle || pUnit->m_EngagePoint) ++count;
    }
    return count;
}

uint32_t GetGameTime() {
    return gGameTimer.GetGameTime();
}

// The in-game view takes input while the console is active (no console sub-screen, menu or
// dialog owns the screen, the game has not ended); a level script that disables the interface
// holds the alerts back with it.
int AlertsShown() {
    return gGameApp.GetState() == kAppStateGameRunning && gInterface2D.m_bConsoleActive &&
           gInterface2D.m_bEnabled;
}

// A dialogue line's subtitle goes to both cinematic text lists (the one shown in cinematic mode
// and the boxed one), for the line's length.
void AddSubtitle(const K_String& text, uint32_t milliseconds, float red, float green, float blue,
                 float alpha) {
    const K_Color colour(red, green, blue, alpha);
    gCinematicText.AddTimedColouredMessage(text, milliseconds, colour);
    gCinematicTextBox.AddTimedColouredMessage(text, milliseconds, colour);
}

int MapSoundsEnabled() {
    // Reduces the option's value to exactly 0 or 1.
    return gGameOptions.GetMapSoundsEnabled() != 0;
}

// The level's map-sound placements: the type is the sound event, the three values the volume
// (below 0: the event's own) and the distances within which it is heard fully and beyond which
// not at all.
int GetPlacedSoundCount() {
    return int(GetGameLevelMap().m_MapSounds.m_Count);
}

// Copies one placement into the audio side's own record, so that side needs no knowledge of the
// level format. Returns 0 and leaves the output untouched when the index is out of range.
int GetPlacedSound(int index, PlacedSound& out) {
    const LevelArray<PlacementRecord>& sounds = GetGameLevelMap().m_MapSounds;
    // The negative test has to come before the cast: as an unsigned number -1 would be a huge
    // index. With 4 records, indices 0 to 3 pass and 4 is refused.
    if (index < 0 || uint32_t(index) >= sounds.m_Count) return 0;
    const PlacementRecord& r = sounds.m_pRecords[index];
    out.m_Event = r.m_Type;
    out.m_Position[0] = r.m_Position.x;
    out.m_Position[1] = r.m_Position.y;
    out.m_Position[2] = r.m_Position.z;
    out.m_Volume = r.GetValueF(0);
    out.m_MinDistance = r.GetValueF(1);
    out.m_MaxDistance = r.GetValueF(2);
    return 1;
}

// The impact sound of a blow: Data_WeaponEffects holds per armour kind a strong and a normal
// (effect, sound event) pair; strengths 0 and 1 sound the normal one, 2 the strong one.
int32_t ImpactSound(const Data_WeaponEffects& row, int32_t armour, int32_t strength) {
    // Only strength 2 selects the strong column; any other value falls to the normal one. For
    // example, armour 1 gives m_Open3 at strength 2 and m_Open5 at strength 0 or 1, while an
    // armour of 4 gives -1 at every strength, which PlayImpact treats as silence.
    const int strong = strength == 2;
    switch (armour) {
    case 0: return strong ? row.m_Open7 : row.m_Open9;
    case 1: return strong ? row.m_Open3 : row.m_Open5;
    case 2: return strong ? row.m_Open11 : row.m_Open13;
    case 3: return strong ? row.m_Open15 : row.m_Open17;
    default: return -1;
    }
}

// Animation-event commands -------------------------------------------------------------------

// 39 and 40: (sound event) at the owner unless the event loops. The owner's position stands for
// its effect position.
int PlayEventCommand(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    // The order of the tests matters: BeginArgs sets up the argument data that ReadArg then reads
    // from, and the short circuit keeps ReadArg from running if that failed. A missing owner ends
    // the command too, since its position is needed below.
    int32_t event = -1;
    if (!pOwner || !ToolScript::BeginArgs(args, length) || !ToolScript::ReadArg(event)) return 0;
    // The handle PlayAt returns is dropped here, so nothing could later stop a loop started this
    // way. Looping events are therefore refused.
    if (SoundEventTable::IsEventLooped(event)) return 0;
    PlayAt(event, pOwner->m_Position);
    return 1;
}

// 41: (speech event) at the owner.
int PlaySpeechEventCommand(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t event = -1;
    if (!pOwner || !ToolScript::BeginArgs(args, length) || !ToolScript::ReadArg(event)) return 0;
    const float point[3] = {pOwner->m_Position.x, pOwner->m_Position.y, pOwner->m_Position.z};
    SpeechEventTable::PlayEvent(event, point, 1);
    return 1;
}

// 42: (speech kind) of the owner unit.
int PlayUnitSpeechCommand(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    int32_t kind = -1;
    // The kind test must precede the cast to Unit below, which has no check of its own. Owners of
    // other kinds make the command return 0.
    if (!pOwner || pOwner->GetKind() != kObjectKindUnit || !ToolScript::BeginArgs(args, length) ||
        !ToolScript::ReadArg(kind))
        return 0;
    gUnitDrawing.PlayUnitSpeech(kind, static_cast<Unit*>(pOwner));
    return 1;
}

// Hooks ------------------------------------------------------------------------------------

class SoundCombatPresentation : public CombatPresentationChain {
public:
    // Adds the blow's sound and passes the call on unchanged. The sound is placed at the attacker
    // and not at the target, so a missing target doesn't silence it, while a missing attacker or
    // weapon-effects row does.
    void PlayImpact(Unit* pAttacker, WorldObject* pTarget, int32_t impact, int32_t armour,
                    int32_t strength, int effect, int32_t bone) override {
        const Data_WeaponEffects* pRow = gDatLoader.FindWeaponEffectsRecord(impact);
        if (pAttacker && pRow) {
            const int32_t sound = ImpactSound(*pRow, armour, strength);
            // Looping events are left out because this is a one-off sound whose handle isn't kept.
            // The sign test comes first, so the event table isn't asked about -1.
            if (sound >= 0 && !SoundEventTable::IsEventLooped(sound))
                PlayAt(sound, pAttacker->m_Position);
        }
        m_pNext->PlayImpact(pAttacker, pTarget, impact, armour, strength, effect, bone);
    }
};

// Sits in the projectile chain for the sake of PlaySound alone; the remaining overrides hand the
// call on untouched. A method added to the interface needs such a forward here too, or the objects
// behind this one no longer receive it.
class SoundProjectilePresentation : public ProjectilePresentation {
public:
    void CreateEffect(int32_t a, const K_Vector3& b) override { m_pNext->CreateEffect(a, b); }
    void ReleaseTrail(Projectile* a) override { m_pNext->ReleaseTrail(a); }
    void PlaceTrail(Projectile* a, int32_t b, const K_Vector3& c) override {
        m_pNext->PlaceTrail(a, b, c);
    }
    void StartBeam(Projectile* a, int32_t b) override { m_pNext->StartBeam(a, b); }
    void KeepBeam(Projectile* a, int32_t b) override { m_pNext->KeepBeam(a, b); }
    void CreateDecal(int32_t a, float b, float c) override { m_pNext->CreateDecal(a, b, c); }
    void PlaySound(int32_t event, const K_Vector3& at) override {
        PlayAt(event, at);
        m_pNext->PlaySound(event, at);
    }
    void AddMinimapAlert(const K_Vector3& a) override { m_pNext->AddMinimapAlert(a); }
    int GetLocalPlayer() override { return m_pNext->GetLocalPlayer(); }
    ProjectilePresentation* m_pNext = nullptr;
};

// The looping sounds of each building, kept here by building: its fire and its work. The
// building holds only the event; a loop that was stolen or ended is started again for it.
struct BuildingLoops {
    // Handles of the two loops, 0 when that loop isn't running. They are independent, so a
    // building can burn and work audibly at the same time.
    uint32_t m_Fire = 0;
    uint32_t m_Work = 0;
};
// Keyed by the building's address, so an entry must be gone before that address can belong to
// another building; StopSounds clears both loops and with them the entry. A building without loops
// has no entry.
std::unordered_map<const Building*, BuildingLoops> sBuildingLoops;

// Like PlayAt with the same distances, but with a fade, and the caller has to keep the handle,
// since a loop goes on until it is stopped.
uint32_t PlayLoopAt(const Building* p, int32_t event, float fade) {
    if (event < 0) return 0;
    const float point[3] = {p->m_Position.x, p->m_Position.y, p->m_Position.z};
    return SoundEventTable::PlayEventAt(event, point, fade, 1, -1.0f, 20.0f, 40.0f);
}

// The member pointer picks which of the two loops is meant, so fire and work share this code.
// Stopping a loop that isn't running, or one of an unknown building, does nothing.
void StopLoop(const Building* pBuilding, uint32_t BuildingLoops::*loop, float fade) {
    auto found = sBuildingLoops.find(pBuilding);
    if (found == sBuildingLoops.end()) return;
    if (found->second.*loop) SoundEventTable::StopSound(found->second.*loop, fade);
    found->second.*loop = 0;
    // The entry goes only when both handles are 0. If the fire is stopped while the work loop
    // plays, it must stay, or the work loop's handle would be lost.
    if (!found->second.m_Fire && !found->second.m_Work) sBuildingLoops.erase(found);
}

// Replaces the loop: the old one is stopped first, because its handle is about to be overwritten.
// A negative event therefore just stops the old loop. StopLoop may have erased the entry, in which
// case the index operator creates a fresh one with both handles at 0.
void StartLoop(const Building* p, uint32_t BuildingLoops::*loop, int32_t event, float fade) {
    StopLoop(p, loop, fade);
    // The entry is created only for a real handle, so an event that couldn't be played leaves
    // nothing behind in the map.
    if (const uint32_t handle = PlayLoopAt(p, event, fade)) sBuildingLoops[p].*loop = handle;
}

// A loop the building still wants that no longer sounds starts again.
void RestartEndedLoop(const Building* p, uint32_t BuildingLoops::*loop, int32_t event) {
    // A negative event means the building wants no loop. A loop that is still playing isn't
    // stopped here; that is left to the stop calls.
    if (event < 0) return;
    auto found = sBuildingLoops.find(p);
    const uint32_t handle = found == sBuildingLoops.end() ? 0 : found->second.*loop;
    // No handle and a handle that no longer sounds are treated alike: both go on to StartLoop. If
    // the start fails, the handle stays 0 and the next UpdateSounds tries again.
    if (handle && SoundEffects::IsSoundActive(handle)) return;
    StartLoop(p, loop, event, 0.0f);
}

// Plays the building's one-off and clan sounds and keeps its two loops going. The fire and ambient
// calls start and stop loops in sBuildingLoops, and UpdateSounds revives those that ended. The
// other overrides only forward.
class SoundBuildingPresentation : public BuildingPresentation {
public:
    void CreateVisualBuilding(Building* p) override { m_pNext->CreateVisualBuilding(p); }
    void ShowPlannedBuilding(int32_t type, int32_t player, const K_Vector3& at, const K_Quaternion& q) override {
        m_pNext->ShowPlannedBuilding(type, player, at, q);
    }
    void ReleaseVisualBuilding(Building* p) override { m_pNext->ReleaseVisualBuilding(p); }
    void ReplaceVisualBuilding(Building* p) override { m_pNext->ReplaceVisualBuilding(p); }
    void SetVisualOwnerColour(Building* p) override { m_pNext->SetVisualOwnerColour(p); }
    void StopSounds(Building* p) override {
        // Both loops end at once, without a fade. No null test is needed, because the address
        // serves only as a key and no loop is ever started for a null building.
        StopLoop(p, &BuildingLoops::m_Fire, 0.0f);
        StopLoop(p, &BuildingLoops::m_Work, 0.0f);
        m_pNext->StopSounds(p);
    }
    void SetEffectGroup(Building* p, int a, int b) override { m_pNext->SetEffectGroup(p, a, b); }
    void ClearLocalSelection(Building* p) override { m_pNext->ClearLocalSelection(p); }
    void ForgetBuilding(Building* p) override { m_pNext->ForgetBuilding(p); }
    void PlayClanSound(int32_t player, int32_t kind) override {
        SoundManager::PlayClanSound(player, kind, 0);
        m_pNext->PlayClanSound(player, kind);
    }
    void AddIngameMessage(int32_t a) override { m_pNext->AddIngameMessage(a); }
    void UpdateSounds(Building* p) override {
        if (p) {
            RestartEndedLoop(p, &BuildingLoops::m_Fire, p->m_FireSoundEvent);
            RestartEndedLoop(p, &BuildingLoops::m_Work, p->m_AmbientSoundEvent);
        }
        m_pNext->UpdateSounds(p);
    }
    void MinimapPing(Building* p) override { m_pNext->MinimapPing(p); }
    void TransformFinished(Building* p) override { m_pNext->TransformFinished(p); }
    void CannotAfford(Building* p, Unit* u, int a, int b) override {
        m_pNext->CannotAfford(p, u, a, b);
    }
    void UnitWentIn(Building* p, Unit* u) override { m_pNext->UnitWentIn(p, u); }
    void UnitCameOut(Building* p, Unit* u) override { m_pNext->UnitCameOut(p, u); }
    void SpawnEffect(Building* p, Unit* u) override { m_pNext->SpawnEffect(p, u); }
    void BuildingAttacked(Building* p) override { m_pNext->BuildingAttacked(p); }
    void FireStarted(Building* p) override { m_pNext->FireStarted(p); }
    void RemoveMinimapMarker(Building* p) override { m_pNext->RemoveMinimapMarker(p); }
    void PlaySoundAt(Building* p, int32_t event) override {
        if (p) PlayAt(event, p->m_Position);
        m_pNext->PlaySoundAt(p, event);
    }
    void CreateEffectAt(Building* p, int32_t a) override { m_pNext->CreateEffectAt(p, a); }
    void ShowFirePoint(Building* p, uint32_t a, float b) override {
        m_pNext->ShowFirePoint(p, a, b);
    }
    void StopFirePoint(Building* p, uint32_t a) override { m_pNext->StopFirePoint(p, a); }
    void PlayFireSound(Building* p, int32_t event, float fade) override {
        // The same fade ends the previous fire loop and starts the new one, so a change of event
        // blends from one to the other.
        if (p) StartLoop(p, &BuildingLoops::m_Fire, event, fade);
        m_pNext->PlayFireSound(p, event, fade);
    }
    void StopFireSound(Building* p, float fade) override {
        if (p) StopLoop(p, &BuildingLoops::m_Fire, fade);
        m_pNext->StopFireSound(p, fade);
    }
    void PlayAmbientSound(Building* p, int32_t event, float fade) override {
        if (p) StartLoop(p, &BuildingLoops::m_Work, event, fade);
        m_pNext->PlayAmbientSound(p, event, fade);
    }
    void StopAmbientSound(Building* p, float fade) override {
        if (p) StopLoop(p, &BuildingLoops::m_Work, fade);
        m_pNext->StopAmbientSound(p, fade);
    }
    int IsApplicationActive() override { return m_pNext->IsApplicationActive(); }
    void RunFramePasses(uint32_t t) override { m_pNext->RunFramePasses(t); }
    BuildingPresentation* m_pNext = nullptr;
};

// The docking buildings' sounds: a unit launched from one (event 224 at its spot) and the full
// look of a building that reached its capacity (event 2 at the building, when its image shows).
class SoundDockingPresentation : public DockingPresentation {
public:
    int LoadModels(int32_t& failed, const char*& pName) override {
        return m_pNext->LoadModels(failed, pName);
    }
    void AdvanceModels(uint32_t t) override { m_pNext->AdvanceModels(t); }
    void UpdateModelsFrame(uint32_t t) override { m_pNext->UpdateModelsFrame(t); }
    void ShowFullLook(uint32_t building) override {
        const Building* p = gBuildingManager.GetBuildingByHandle(building, 0);
        // The handle may no longer lead to a building, and a building without its image makes no
        // sound. The call is passed on in either case.
        if (p && p->m_HasVisualBuilding) PlayAt(2, p->m_Position);
        m_pNext->ShowFullLook(building);
    }
    void ResetLook(uint32_t building) override { m_pNext->ResetLook(building); }
    void UpdateImageLook(uint32_t building, int full, uint32_t time, int frame) override {
        m_pNext->UpdateImageLook(building, full, time, frame);
    }
    int IsImageVisible(uint32_t building) override { return m_pNext->IsImageVisible(building); }
    int32_t GetOwnerColour(int32_t player) override { return m_pNext->GetOwnerColour(player); }
    void MakeTextures(DockingEntry& e, int32_t type, int32_t colour) override {
        m_pNext->MakeTextures(e, type, colour);
    }
    void ReleaseTextures(DockingEntry& e) override { m_pNext->ReleaseTextures(e); }
    int32_t PlayLaunchSound(const K_Vector3& at) override {
        // The rest of the chain runs first and its result is dropped: the caller gets the handle
        // of the sound played here, or 0 if none started.
        m_pNext->PlayLaunchSound(at);
        return int32_t(PlayAt(224, at));
    }
    void CreateLaunchEffect(int32_t type, const K_Vector3& at) override {
        m_pNext->CreateLaunchEffect(type, at);
    }
    uint32_t GetFrameTime() override { return m_pNext->GetFrameTime(); }
    DockingPresentation* m_pNext = nullptr;
};

// Each unit's looping movement sound, by unit slot: the sound's handle (0 none). The unit
// keeps only the loop's id; a loop that ended while still wanted starts again.
constexpr float kMoveLoopFade = 1.0f; // seconds
// Slots are used again for later units, so StopSounds must zero the entry when a unit goes;
// otherwise the next unit in the slot would take over the old loop.
uint32_t sUnitLoops[kUnitPoolSize] = {};

class SoundUnitPresentation : public UnitPresentation {
public:
    int SetTextureCategory(int c) override { return m_pNext->SetTextureCategory(c); }
    void ApplySkinAndColour(Unit* p, int c) override { m_pNext->ApplySkinAndColour(p, c); }
    void SetModelEffectsByGroup(Unit* p, int a, int b, int c) override {
        m_pNext->SetModelEffectsByGroup(p, a, b, c);
    }
    void StopSounds(Unit* p) override {
        if (uint32_t* pLoop = LoopOf(p)) {
            if (*pLoop) SoundEventTable::StopSound(*pLoop, 0.0f);
            *pLoop = 0;
        }
        m_pNext->StopSounds(p);
    }
    void StopCameraFollowing(Unit* p) override { m_pNext->StopCameraFollowing(p); }
    void ShowSlotEffect(Unit* p, int32_t a, int32_t b, int32_t c) override { m_pNext->ShowSlotEffect(p, a, b, c); }
    // Keeps one loop per unit in step with the wanted event. Going from -1 to 5 starts event 5; a
    // further call with 5 and 5 only moves it to the unit's position; going from 5 to -1 fades it
    // out and leaves 0.
    void UpdateMoveSound(Unit* p, int32_t previous, int32_t sound) override {
        m_pNext->UpdateMoveSound(p, previous, sound);
        uint32_t* pLoop = LoopOf(p);
        if (!pLoop) return;
        // This must come before the comparison below. An ended loop is cleared here, so an
        // unchanged event fails the test for a running loop and falls through to be started again.
        if (*pLoop && !SoundEffects::IsSoundActive(*pLoop)) *pLoop = 0;
        const float point[3] = {p->m_Position.x, p->m_Position.y, p->m_Position.z};
        if (sound == previous && *pLoop) {
            SoundEventTable::SetSoundPosition(*pLoop, point);
            return;
        }
        // The old loop fades out over kMoveLoopFade while the new one starts without a fade. If
        // the new sound can't be played the entry becomes 0, and the next call tries again.
        if (*pLoop) SoundEventTable::StopSound(*pLoop, kMoveLoopFade);
        *pLoop = sound >= 0 ? SoundEventTable::PlayEventAt(sound, point, 0.0f, 1, -1.0f, 20.0f, 40.0f) : 0;
    }
    UnitPresentation* m_pNext = nullptr;

private:
    static uint32_t* LoopOf(Unit* p) {
        // A null unit is given kUnitPoolSize, the first invalid slot, so a single range test
        // covers both a missing unit and a slot outside the table. Callers take the null result to
        // mean there is nothing to track.
        const uint32_t slot = p ? GetHandleSlot(p->GetHandle()) : kUnitPoolSize;
        return slot < kUnitPoolSize ? &sUnitLoops[slot] : nullptr;
    }
};

// These objects have static storage, because the chains hold plain pointers to them for as long as
// they are installed.
SoundUnitPresentation sUnits;
SoundCombatPresentation sCombat;
SoundProjectilePresentation sProjectiles;
SoundBuildingPresentation sBuildings;
SoundDockingPresentation sDocking;
// Guards against installing twice. A second pass would find these objects already at the heads and
// link each to itself, and a forwarded call would then never end.
int sInstalled = 0;

} // namespace
} // namespace sound_wiring_internal

// The presentations these objects forward to must be in place beforehand, as m_pNext is called
// without a null test. A presentation put in afterwards has to link to the head it finds, or the
// sounds drop out of the chain.
void InstallSoundWiring() {
    using namespace sound_wiring_internal;
    if (sInstalled) return;
    sInstalled = 1;
    AudioSeams& seams = gAudioSeams;
    seams.m_pIsPointVisible = IsPointVisible;
    seams.m_pInFrontEnd = InFrontEnd;
    seams.m_pGetLocalPlayer = GetLocalPlayer;
    seams.m_pCountEngagedUnits = CountEngagedUnits;
    seams.m_pGetGameTime = GetGameTime;
    seams.m_pAlertsShown = AlertsShown;
    seams.m_pAddSubtitle = AddSubtitle;
    seams.m_pMapSoundsEnabled = MapSoundsEnabled;
    seams.m_pGetPlacedSoundCount = GetPlacedSoundCount;
    seams.m_pGetPlacedSound = GetPlacedSound;
    // The old head is saved before it is replaced. In the opposite order m_pNext would point back
    // at sCombat itself. The same two steps repeat for the other four chains.
    sCombat.m_pNext = gCombatSeams.m_pPresentation;
    gCombatSeams.m_pPresentation = &sCombat;
    sUnits.m_pNext = gUnitSeams.m_pPresentation;
    gUnitSeams.m_pPresentation = &sUnits;
    sProjectiles.m_pNext = gProjectileSeams.m_pPresentation;
    gProjectileSeams.m_pPresentation = &sProjectiles;
    sBuildings.m_pNext = gBuildingSeams.m_pPresentation;
    gBuildingSeams.m_pPresentation = &sBuildings;
    sDocking.m_pNext = gDockingPresentation;
    gDockingPresentation = &sDocking;
    // A skipped scene silences the dialogue's speech and subtitles until it ends.
    ScriptDialogueHooks dialogue;
    dialogue.m_DisableSpeech = DialoguePlayer::DisableSpeech;
    dialogue.m_DisableSubtitles = DialoguePlayer::DisableSubtitles;
    dialogue.m_EnableSubtitles = DialoguePlayer::EnableSubtitles;
    dialogue.m_EnableSpeech = DialoguePlayer::EnableSpeech;
    gRiziruScriptManager.SetDialogueHooks(dialogue);
    InstallScriptSoundWiring();
}

void RemoveSoundWiring() {
    using namespace sound_wiring_internal;
    if (!sInstalled) return;
    sInstalled = 0;
    // Assigning a fresh value resets the whole struct, including any member that
    // InstallSoundWiring didn't set.
    gAudioSeams = AudioSeams();
    // An object can be taken out only while it is still the head. If another was put in front,
    // that one holds its own link to this object, which then stays in the chain and goes on
    // forwarding.
    if (gCombatSeams.m_pPresentation == &sCombat) gCombatSeams.m_pPresentation = sCombat.m_pNext;
    if (gUnitSeams.m_pPresentation == &sUnits) gUnitSeams.m_pPresentation = sUnits.m_pNext;
    for (uint32_t& loop : sUnitLoops) {
        // The table holds the handles, so a running loop is stopped before its entry is zeroed;
        // afterwards nothing could reach it.
        if (loop) SoundEventTable::StopSound(loop, 0.0f);
        loop = 0;
    }
    if (gProjectileSeams.m_pPresentation == &sProjectiles)
        gProjectileSeams.m_pPresentation = sProjectiles.m_pNext;
    if (gBuildingSeams.m_pPresentation == &sBuildings)
        gBuildingSeams.m_pPresentation = sBuildings.m_pNext;
    if (gDockingPresentation == &sDocking) gDockingPresentation = sDocking.m_pNext;
    sBuildingLoops.clear();
    gRiziruScriptManager.SetDialogueHooks(ScriptDialogueHooks());
    RemoveScriptSoundWiring();
}

// Ties the commands to their numbers. Numbers 39 and 40 share a handler, which ignores the number
// it is passed, so they behave the same. This doesn't look at sInstalled, and RemoveSoundWiring
// leaves the handlers registered.
void RegisterSoundCommands() {
    using namespace sound_wiring_internal;
    ToolScript::SetHandler(39, PlayEventCommand);
    ToolScript::SetHandler(40, PlayEventCommand);
    ToolScript::SetHandler(41, PlaySpeechEventCommand);
    ToolScript::SetHandler(42, PlayUnitSpeechCommand);
}

// Places the listener at the point the camera looks at, not at the camera, so distances are heard
// from the middle of the action however far the view is zoomed out. While the script camera is
// enabled it takes precedence over the game camera.
void UpdateSoundListener() {
    K_Vector3 eye, target;
    if (gScriptCamera.IsEnabled())
        gScriptCamera.GetEyeAndTarget(eye, target);
    else
        gGameCamera.GetEyeAndTarget(eye, target);
    const float point[3] = {target.x, target.y, target.z};
    K_Vector3 view = target - eye;
    const float length = view.Length();
    // Dividing by a zero or non-finite length would give an unusable direction. The negated
    // comparison also catches NaN. On return the listener keeps its former position and direction,
    // since neither has been set yet.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    // Scaled to length 1: with the eye at (0, 0, 10) and the target at (0, 10, 0) the view is (0,
    // 10, -10), its length about 14.14 and the facing about (0, 0.71, -0.71).
    const float facing[3] = {view.x / length, view.y / length, view.z / length};
    // World up along z, not the camera's own tilted up vector, so it isn't at right angles to the
    // facing when the view looks down.
    const float up[3] = {0.0f, 0.0f, 1.0f};
    SoundEffects::SetListenerPosition(point);
    SoundEffects::SetListener(facing, up);
}
