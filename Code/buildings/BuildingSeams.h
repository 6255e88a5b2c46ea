#pragma once
// What the buildings ask of the subsystems that later steps build, each operation declared once.
// Until an owner installs its implementation in gBuildingSeams a seam does nothing and answers
// as a game without that subsystem, so callers never test for null. Tests install recording
// fakes.
//
// The one list of what still stands in:
//   BuildingManagersSeam  the keep and cryp managers' registrations, the map horse spawner's
//                         count, the peasant manager's confirmation of storage shares, the
//                         computer players' notices of attacks on buildings, of damage dealt by
//                         their war parties, of units made, let out or equipped and of costs a
//                         building was short of (the simulation's wiring answers it)
//   BuildingReachSeam     the pathing sector maps: the sector under a point, reachability
//   BuildingGearSeam      battle gear: what a unit type gets at a building type, a unit's gear
//   BuildingPresentation  hooks a headless game leaves empty: visual buildings, sounds, effect
//                         groups, selection and highlight, messages, the fog's building sight
#include "k_standard/K_Vector.h"

#include <cstdint>

class Building;
class Unit;
class K_Quaternion;
class K_Vector3;

class BuildingManagersSeam {
public:
    virtual ~BuildingManagersSeam() {}
    virtual void RegisterKeep(Building*, int32_t) {}
    virtual void MoveKeep(Building*, int32_t, int32_t) {}
    virtual void RegisterCryp(Building*) {}
    virtual void DropSpawnerHorses(int32_t) {} // the map horse spawner's horses in play
    // The peasant manager's confirmation that a storage limit still holds a building's share.
    virtual int LimitHoldsShare(int32_t, int, int32_t) { return 1; }
    // An active computer owner (not player 9) told that a unit attacks its building; an
    // active computer attacker's war party credited with the damage in whole units.
    virtual void TellBuildingAttacked(Building*, Unit*) {}
    virtual void CreditWarPartyDamage(int32_t, int32_t, float) {} // (player, war party, damage)
    // Notices to the owner's computer player (an active one other than player 9): a unit the
    // building made or let out, a unit it equipped, and what a unit it refused was short of
    // (rice, water; 0 where the stock sufficed).
    virtual void TellUnitFromBuilding(Building*, Unit*) {}
    virtual void TellUnitEquipped(Building*, Unit*) {}
    virtual void TellCostsShort(Building*, Unit*, uint32_t, uint32_t) {}
};

class BuildingReachSeam {
public:
    virtual ~BuildingReachSeam() {}
    virtual uint32_t FindSector(int32_t, float, float) { return 0xFFFF; } // 0xFFFF none
    // SectorMap::CanReach in the category's map between two points.
    virtual int CanReach(int32_t, float, float, float, float) { return 1; }
};

// By default the units answer: the gear they get at a building type, what they carry, and
// equipping them.
class BuildingGearSeam {
public:
    virtual ~BuildingGearSeam() {}
    // The Data_RiziruGear id the unit gets at a building type; -1 none.
    virtual int32_t GetGearForUnit(Unit* pUnit, int32_t buildingType);
    // The unit's gear and its charge value: 1 with them, 0 without gear.
    virtual int GetUnitGear(Unit* pUnit, int32_t& gear, int32_t& value);
    virtual void GiveGear(Unit* pUnit, int32_t buildingType); // the gear it gets at a building type
    virtual void RestoreGear(Unit* pUnit, int32_t gear, int32_t value); // gear and charges put back
};

class BuildingPresentation {
public:
    virtual ~BuildingPresentation() {}
    virtual void CreateVisualBuilding(Building*) {}
    // A peasant was sent to lay a foundation of the type where its player sees none of the
    // footprint: that player is shown the planned building there (type, player, centre, rotation).
    virtual void ShowPlannedBuilding(int32_t, int32_t, const K_Vector3&, const K_Quaternion&) {}
    virtual void ReleaseVisualBuilding(Building*) {} // released or left as remembered image
    virtual void ReplaceVisualBuilding(Building*) {} // after an owner change
    virtual void SetVisualOwnerColour(Building*) {}
    virtual void StopSounds(Building*) {}
    virtual void SetEffectGroup(Building*, int, int) {}
    virtual void ClearLocalSelection(Building*) {} // and the highlight; no network command
    virtual void ForgetBuilding(Building*) {}      // SelectionManager::ForgetBuilding
    virtual void PlayClanSound(int32_t, int32_t) {}
    virtual void AddIngameMessage(int32_t) {} // for the local player
    virtual void UpdateSounds(Building*) {} // the looping fire and working sounds
    virtual void MinimapPing(Building*) {}  // for the local player's building
    virtual void TransformFinished(Building*) {} // the finish effect
    // The owner could not pay for a unit: the local player's messages once per unit, the
    // computer players told of the missing costs.
    virtual void CannotAfford(Building*, Unit*, int, int) {}
    virtual void UnitWentIn(Building*, Unit*) {}  // it leaves the local selection and lists
    virtual void UnitCameOut(Building*, Unit*) {} // the computer players told, text 190
    virtual void SpawnEffect(Building*, Unit*) {} // the type's effect at the spawn point
    // Damage and fire, each for the local player's building where it says so: the minimap
    // alert of an attack, the alert of a fire starting, the marker removed when it is out or
    // the building is gone; a sound event and an effect id at the building; the effect of
    // fire point i shown at an intensity (0.25..1) or stopped; the looping fire sound.
    virtual void BuildingAttacked(Building*) {}
    virtual void FireStarted(Building*) {}
    virtual void RemoveMinimapMarker(Building*) {}
    virtual void PlaySoundAt(Building*, int32_t) {}
    virtual void SetSkin(Building*, int) {} // the visual building's model, when it has one
    // A combining building's lightning: the bolt from the building's first group-2 effect bone
    // to the point, and the weather's flash there. The point and duration are drawn by the
    // simulation whether or not a model is shown.
    virtual void LightningBolt(Building*, const K_Vector3&, uint32_t) {}
    virtual void CreateEffectAt(Building*, int32_t) {}
    virtual void ShowFirePoint(Building*, uint32_t, float) {}
    virtual void StopFirePoint(Building*, uint32_t) {}
    virtual void PlayFireSound(Building*, int32_t, float) {}
    virtual void StopFireSound(Building*, float) {}
    virtual void PlayAmbientSound(Building*, int32_t, float) {} // the looping working sound
    virtual void StopAmbientSound(Building*, float) {}
    // While no frames are drawn (an inactive window) the per-frame passes of the buildings run
    // at the end of the turn: the scenery fade and the visual buildings' update.
    virtual int IsApplicationActive() { return 1; }
    virtual void RunFramePasses(uint32_t) {}
};

// What the fog of war caches of a player's buildings' sight, told when it may have changed: what
// computer players and commands may see follows it, so it is the simulation's.
class BuildingSightSeam {
public:
    virtual ~BuildingSightSeam() {}
    virtual void InvalidateBuildingSight(int32_t) {} // FOW::InvalidateBuildingSight
};

struct BuildingSeams {
    BuildingManagersSeam* m_pManagers;
    BuildingReachSeam* m_pReach;
    BuildingPresentation* m_pPresentation;
    BuildingGearSeam* m_pGear;
    BuildingSightSeam* m_pSight;
};

extern BuildingSeams gBuildingSeams;
void ResetBuildingSeams();
