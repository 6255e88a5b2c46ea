#pragma once
// What the units ask of the other subsystems, each operation declared once, under its owner's
// name. A seam's base class answers as a game without that subsystem (no gear, no abilities, no
// buildings, no players' techniques), so callers never test for null; a started game has every
// one installed (the paths, loads, spawner placement and gear by InstallSimulationSeams, the
// others by their owners). Tests install recording fakes.
//
// The seams:
//   OrderStepSeam      the order handlers of the unit update (one step of the current order)
//   DamageSeam         killing (by default the unit's own Kill and KillOutright), the special
//                      managers told of a death
//   LoadSeam           the peasants' carried loads given back on release
//   HorseSeam          riders released from their horse, claims and followers (the
//                      horses' own answer by default)
//   EngagementSeam     close-combat engagements ended on release (by default Disengage)
//   PathSeam           the pathing sector under a point
//   BuildingSeam       work positions, towers, docked units and buildings with a unit inside
//   SpecialManagerSeam the spawner records (the cryp and serpent managers' registrations and
//                      the spawn count are the managers' own)
//   GearSeam           battle gear: the default gear, its release, its close-combat rule and
//                      attack states
//   AbilitySeam        ability objects: the default ability, their release, the busy test,
//                      their playback factor
//   PlayerUnitSeam     the computer players' unit step; the replicated and local selections;
//                      the fog's answer whether a player sees a unit (the owner's clan,
//                      colour, techniques and living-unit flags come from the player manager)
//   UnitPresentation   hooks a headless game leaves empty: texture categories, skins and
//                      player colours, model effects, sounds, the camera and the fog's redraw,
//                      the ground and wake effects and the looping movement sound
#include <cstdint>

class K_OrientedBox;
class K_Vector3;
class Unit;
class WorldObject;

class OrderStepSeam {
public:
    virtual ~OrderStepSeam() {}
    // Part of the unit update: the handler of the current order, once per turn. The default
    // runs the standing orders (Unit::RunStandingOrder); tests put their own steps here.
    virtual void RunCurrentOrder(Unit* pUnit, uint32_t time);
};

class DamageSeam {
public:
    virtual ~DamageSeam() {}
    virtual void KillOutright(Unit*) {}               // Unit::KillOutright
    virtual void TellSpecialManagersOfDeath(Unit*) {} // as Unit::Kill does
    virtual void Kill(Unit*) {} // Unit::Kill: health reached 0
};

class LoadSeam {
public:
    virtual ~LoadSeam() {}
    virtual void ReleaseLoads(Unit*) {}
};

class HorseSeam {
public:
    virtual ~HorseSeam() {}
    // Riders, claims and followers: the horses' own (Unit_Horse.cpp).
    virtual void ReleaseRidingLinks(Unit* pUnit);
};

class EngagementSeam {
public:
    virtual ~EngagementSeam() {}
    virtual void ReleaseEngagements(Unit*) {}
};

class PathSeam {
public:
    virtual ~PathSeam() {}
    // SectorMap::FindSector of the category's map: 0xFFFF for none.
    virtual uint32_t FindSector(int32_t, float, float) { return 0xFFFF; }
    // The current speed of the unit's path state (world units per second); 0 without a path.
    virtual float GetPathSpeed(Unit*) { return 0.0f; }
};

class BuildingSeam {
public:
    virtual ~BuildingSeam() {}
    // Buildings by handle: whether one lives under the handle, its free work position nearest to
    // a point (-1 none: Building::FindNearestFreeWorkPosition), a position's occupant
    // (Building::SetWorkPositionUnit), every position a unit holds given back
    // (Building::ReleaseWorkPositions), and a unit leaving the building it worked in.
    virtual int BuildingExists(uint32_t) { return 0; }
    virtual int32_t FindNearestFreeWorkPosition(uint32_t, float, float) { return -1; }
    virtual void SetWorkPositionUnit(uint32_t, int32_t, Unit*) {}
    virtual void ReleaseWorkPositions(uint32_t, Unit*) {}
    virtual void UnitLeft(uint32_t, Unit*) {}
    virtual void LeaveTower(Unit*) {} // the tower's occupant cleared
    virtual int CountDockedForPlayer(int player); // the docking manager's (DockingManager.cpp)
    virtual int CountBuildingsWithUnitInside(int) { return 0; }
};

// The cryp and serpent managers' registrations and the spawn count are theirs (CrypManager.cpp,
// SerpentManager.cpp); the spawner record and the water depth still stand in.
class SpecialManagerSeam {
public:
    virtual ~SpecialManagerSeam() {}
    virtual void RegisterWithCrypManager(Unit* pUnit);
    virtual void RegisterWithSerpentManager(Unit* pUnit);
    // The spawner record of a creature: 1 with its water flag and depth factor (-1 for none),
    // 0 when the creature's kind has none.
    virtual int GetSpawnerPlacement(Unit*, int32_t&, float&) { return 0; }
    virtual float GetWaterDepthAt(float, float) { return 0.0f; } // Terrain::GetWaterDepthAt
    virtual int32_t GetSpawnCount(Unit* pUnit); // CrypManager::GetSpawnCount, 0..3
};

class GearSeam {
public:
    virtual ~GearSeam() {}
    virtual void EquipDefaultGear(Unit*);
    virtual void ReleaseGear(Unit*) {}
    // The gear's own close-combat answer: -1 when the unit has no gear that decides it.
    virtual int GetGearMeleeRule(Unit*);
    // The active gear ability's replacement for attack state 0 or 2 (the state itself without).
    virtual int32_t GetAttackState(Unit*, int32_t state);
};

class AbilitySeam {
public:
    virtual ~AbilitySeam() {}
    virtual void AttachDefaultAbility(Unit*) {}
    virtual void ReleaseAbilities(Unit*) {}
    // An ability object on the unit keeps it busy at the level.
    virtual int IsAbilityBusyAt(Unit*, uint32_t);
    // The product of the speed, pose and move factors of the abilities acting on the unit.
    virtual float GetPlaybackFactor(Unit*) { return 1.0f; }
};

class PlayerUnitSeam {
public:
    virtual ~PlayerUnitSeam() {}
    virtual int GetPlayerClan(int) { return -1; } // -1: no such player
    virtual int GetColourIndex(int player) { return player; }
    virtual int HasTechnique(int, int) { return 0; }
    virtual int IsUnitVisible(int, Unit*) { return 1; } // FOW::IsUnitVisible
    virtual void ClearLivingUnitFlags() {}
    virtual void SetLivingUnitFlag(int) {}
    virtual void BeginAIUnitStep() {}       // AIManager::BeginUnitStep
    virtual void ObserveUnitForAI(Unit*) {} // AIManager::ObserveUnit
    // The unit leaves every replicated selection (those installed in gCombatSeams).
    virtual void RemoveFromPlayerSelections(Unit* pUnit);
    virtual void DeselectLocalSilently(Unit*) {} // the local selection and the hover list
};

class UnitPresentation {
public:
    virtual ~UnitPresentation() {}
    virtual int SetTextureCategory(int) { return 0; } // returns the previous category
    virtual void ApplySkinAndColour(Unit*, int) {}    // skin, then the colour index's texture
    virtual void SetModelEffectsByGroup(Unit*, int, int, int) {}
    virtual void StopSounds(Unit*) {}
    virtual void StopCameraFollowing(Unit*) {}
    // Each turn, what the unit's two effect slots (kUnitGroundSlot, kUnitWakeSlot) should show:
    // an effect id (-1 none: the slot's effect stops) and where (UnitEffectPlacement). The
    // presentation keeps the effects; a slot that shows the id already only moves it.
    virtual void ShowSlotEffect(Unit*, int32_t, int32_t, int32_t) {}
    // Each turn, the looping movement sound the unit had and the one it wants (-1 none): a new
    // id stops the old loop with a fade and starts the new one at the unit; the same id only
    // follows the unit.
    virtual void UpdateMoveSound(Unit*, int32_t, int32_t) {}
};

// What the fog of war caches of a player's units' sight, told when it may have changed (a unit
// coming to rest, leaving, changing hands or its sight): what computer players and commands may
// see follows it, so it is the simulation's, not presentation's.
class UnitSightSeam {
public:
    virtual ~UnitSightSeam() {}
    virtual void InvalidateUnitSight(int) {} // FOW::InvalidateUnitSight
};

enum UnitEffectSlot : int32_t { kUnitGroundSlot = 0, kUnitWakeSlot = 1 };
// Where a slot's effect stands: at the unit's position (moved there each turn), following the
// unit, or at its model's "Bone Head" bone (its position without one), following it.
enum UnitEffectPlacement : int32_t { kEffectAtPosition = 0, kEffectFollowing = 1, kEffectAtHead = 2 };

struct UnitSeams {
    OrderStepSeam* m_pOrders;
    DamageSeam* m_pDamage;
    LoadSeam* m_pLoads;
    HorseSeam* m_pHorses;
    EngagementSeam* m_pEngagement;
    PathSeam* m_pPaths;
    BuildingSeam* m_pBuildings;
    SpecialManagerSeam* m_pSpecialManagers;
    GearSeam* m_pGear;
    AbilitySeam* m_pAbilities;
    PlayerUnitSeam* m_pPlayers;
    UnitPresentation* m_pPresentation;
    UnitSightSeam* m_pSight;
};

extern UnitSeams gUnitSeams;

// Puts back the answers of a game without the later subsystems.
void ResetUnitSeams();

// Movement and combat: the buildings as moving units see them, until the buildings land.
//   MoveBuildingSeam   the building index searched by rectangle, a building's ground footprint
//                      and owner
//   MovePlayerSeam     which players are enemies
//   MoveTerrainSeam    whether the ground cuts a segment (Terrain::IntersectSegment), the water
//                      depth and the ground type under a point (LevelMoveTerrainSeam answers
//                      them from the level's terrain)
//   MoveObjectSeam     buildings, objects, static and magic objects by handle
//   MoveCombatSeam     the attack order and close combat that a finished approach hands over
//                      to, and the attackers a unit can take
//   MoveCreatureSeam   the flying height, the vanishing and the home area of a creature's
//                      ambient-life row
class MoveBuildingSeam {
public:
    virtual ~MoveBuildingSeam() {}
    // The handles of the buildings whose index boxes meet the rectangle, in the index's sweep
    // order (x, then y); at most `capacity` written, the count returned.
    virtual uint32_t QueryBuildings(float, float, float, float, uint32_t*, uint32_t) { return 0; }
    // A standing building's footprint box, moved to its position and rotation; 0 for none.
    virtual int GetFootprint(uint32_t, K_OrientedBox&) { return 0; }
    virtual int GetOwner(uint32_t) { return -1; } // -1: no such building
    virtual int IsUnderConstruction(uint32_t) { return 0; }
    // The point of the work position the unit holds at the building; 0 for none.
    virtual int GetWorkPositionPoint(uint32_t, Unit*, K_Vector3&) { return 0; }
    // Buildings as targets: the footprint point nearest a point and its ground distance (-1:
    // no such building), the point of a work position by index (0 for none), whether every
    // work position is taken, whether the type takes damage at all (a type without a row does)
    // and its damage factor for a damage kind 0..5 (0 when it takes none or is gone).
    virtual float DistanceToFootprint(uint32_t, const K_Vector3&, K_Vector3&) { return -1.0f; }
    virtual int GetWorkPositionPointAt(uint32_t, int32_t, K_Vector3&) { return 0; }
    virtual int AreAllSlotsTaken(uint32_t) { return 0; }
    virtual int TakesDamage(uint32_t) { return 1; }
    virtual float GetDamageFactor(uint32_t, int32_t) { return 0.0f; }
    virtual int HasOccupant(uint32_t) { return 0; } // a unit stands in the tower
    virtual uint32_t FindTowerOf(Unit*) { return 0xFFFF; } // the tower a unit stands in
};

class MovePlayerSeam {
public:
    virtual ~MovePlayerSeam() {}
    virtual int AreEnemies(int, int) { return 0; } // PlayerManager::AreEnemies
    virtual int AreAllies(int a, int b) { return a == b; } // PlayerManager::AreAllies
};

class MoveTerrainSeam {
public:
    virtual ~MoveTerrainSeam() {}
    virtual int CutsSegment(const K_Vector3&, const K_Vector3&) { return 0; }
    virtual float GetWaterDepth(float, float) { return 0.0f; } // 0 on dry ground
    virtual int32_t GetGroundType(float, float) { return -1; } // 0..6, -1 none
};

class Terrain;
// The level's terrain behind the move terrain seam.
class LevelMoveTerrainSeam : public MoveTerrainSeam {
public:
    explicit LevelMoveTerrainSeam(const Terrain* pTerrain = nullptr) : m_pTerrain(pTerrain) {}
    void SetTerrain(const Terrain* pTerrain) { m_pTerrain = pTerrain; }
    int CutsSegment(const K_Vector3& from, const K_Vector3& to) override;
    float GetWaterDepth(float x, float y) override;
    int32_t GetGroundType(float x, float y) override;

private:
    const Terrain* m_pTerrain;
};

class WorldObject;

class MoveObjectSeam {
public:
    virtual ~MoveObjectSeam() {}
    // The live object of a kind (1 building, 2 object, 3 static object, 11 magic object) whose
    // handle's generation matches; null for none.
    virtual WorldObject* GetObject(int32_t, uint32_t) { return nullptr; }
    // A static object's reach for attackers: 2.0 for the forest kinds, else 0.
    virtual float GetStaticObjectReach(WorldObject* pObject);
    virtual int IsHealerType(int32_t type); // as CombatSeam::IsHealerType
};

class MoveCombatSeam {
public:
    virtual ~MoveCombatSeam() {}
    // Unit::PushAttack (target, commanded, command value, mode, automatic): 1 given.
    virtual int PushAttack(Unit*, WorldObject*, int32_t, int32_t, int32_t, int32_t) { return 0; }
    virtual void StartRangedAttack(Unit*, WorldObject*) {}
    virtual void Engage(Unit*, Unit*) {}
    virtual int32_t GetMaxAttackers(Unit*) { return 0; } // Unit::GetMaxAttackers, 0..16
};

class MoveCreatureSeam {
public:
    virtual ~MoveCreatureSeam() {}
    // The flying height of the creature's ambient-life row; 0 for none (it walks).
    virtual float GetFlyingHeight(Unit*) { return 0.0f; }
    // The ambient-life row's answers for a fleeing creature: it vanishes when threatened; it is
    // tied to a home area (1 with the home's position and radius, 0 when not).
    virtual int VanishesWhenThreatened(Unit*) { return 0; }
    virtual int GetHomeArea(Unit*, K_Vector3&, float&) { return 0; }
};

struct MoveSeams {
    MoveBuildingSeam* m_pBuildings;
    MovePlayerSeam* m_pPlayers;
    MoveTerrainSeam* m_pTerrain;
    MoveObjectSeam* m_pObjects;
    MoveCombatSeam* m_pCombat;
    MoveCreatureSeam* m_pCreatures;
};

extern MoveSeams gMoveSeams;

void ResetMoveSeams(); // a map without buildings

// Combat: what fighting asks of later subsystems, until they land.
//   CombatSeam  the type's maximum attackers (by default its data row's), the fog's answer
//               for a point, the computer players' notices, the six damage factors of targets
//               that are not units, their damage taken, the weather, the players' points,
//               statistics and difficulty, and the special managers told of a death
//   CombatPresentation  hooks a headless game leaves empty: the hit's sound and effect, the
//               local player's alert
class CombatSeam {
public:
    virtual ~CombatSeam() {}
    virtual int32_t GetMaxAttackersOfType(int32_t type); // the type row's (Data_Units byte 440)
    virtual int IsAttackLockedByAbility(Unit*);
    virtual int IsPointVisible(int, float, float) { return 1; } // FOW::IsPointVisible
    // Notices for the owner's computer player: 0 engaged, 1 disengaged, 2 firing, 3 stopped
    // firing, 4 turned on an attacker, 5 attacked, 6 help came.
    virtual void TellComputerPlayer(Unit*, int32_t) {}
    // The owner's computer player told which unit attacked its unit (with notice 5).
    virtual void TellComputerPlayerOfAttacker(Unit*, Unit*) {}
    // The victim's owner's computer player told who came to help against whom (with notice 6):
    // (responder, victim, attacker).
    virtual void TellComputerPlayerOfHelp(Unit*, Unit*, Unit*) {}
    // A computer player's war party told of its members' fights: (player, war party, whole
    // units of damage a member dealt), and (player, war party, attacking player) when a member
    // was hit.
    virtual void CreditWarPartyDamage(int32_t, int32_t, float) {}
    virtual void CountWarPartyHit(int32_t, int32_t, int32_t) {}
    // The damage factor of an object (2), static object (3) or magic object (11) for a damage
    // kind 0..5; 0 when it takes none or is gone (buildings answer through MoveBuildingSeam).
    virtual float GetObjectDamageFactor(int32_t, uint32_t, int32_t) { return 0.0f; }
    // A blow on an object that is not a unit: (kind, handle, attacker, 16.16 damage, damage
    // kind); 1 when the object was destroyed by it.
    virtual int DamageObject(int32_t, uint32_t, Unit*, int32_t, int32_t) { return 0; }
    // Area damage around a point: (point, the target hit, attacker, weapon, 16.16 dealt).
    virtual void ApplySplashDamage(const K_Vector3&, WorldObject*, Unit*, int32_t, int32_t) {}
    virtual float GetRainFraction() { return 0.0f; }
    // The share of damage a player's units take at the game's difficulty (1.0 as it stands).
    virtual float GetDifficultyFactor(int) { return 1.0f; }
    virtual int32_t GetPlayerPoints(int, int) { return 0; } // (player, 0 yin / 1 yang)
    // Points and statistics, amounts in 16.16: the owner of a hit unit (EarnForKill), the
    // attacker's player for damage dealt (by a peasant: EarnForPeasantDamage), for a kill of a
    // unit type, the yin and yang of a blow (whole-number scores as floats), units lost and
    // killed, heroes killed.
    virtual void EarnForDamageTaken(int, int32_t) {}
    virtual void EarnForDamage(int, Unit*, int32_t) {}
    virtual void EarnForPeasantDamage(int, Unit*, int32_t) {}
    virtual void EarnForUnitKill(int, int32_t) {}
    virtual void AddYinYang(int, float, float) {}
    virtual void CountUnitLost(Unit*) {}
    virtual void CountUnitKilled(int, Unit*) {}
    virtual void CountHeroKilled(int, Unit*) {}
    virtual void TellSpecialManagersOfDeath(Unit*) {}
    virtual void TriggerOnDamage(Unit*, Unit*, int); // gear and abilities: (unit, attacker, raw)
    virtual void TriggerOnStrike(Unit*, Unit*);      // gear and abilities: (attacker, victim)
    virtual void TriggerOnDeath(Unit*);
    // Type values from the type's Data_Units row (0 without a row): healers (computer-player
    // category 1, byte 84, the support units) cast instead of attacking; hunters (byte 152 not
    // 0) attack wild animals; unhealable types (byte 156 not 0) are never a healer's patient.
    virtual int IsHealerType(int32_t type);
    virtual int IsHunterType(int32_t type);
    // Wildlife: a type whose units scare wild horses away; the most animals a tamer of the type
    // leads (the taming itself stops at 2 whatever the type says).
    virtual int IsHorseScaringType(int32_t) { return 0; }
    virtual int32_t GetTameLimit(int32_t) { return 2; }
    virtual int IsUnhealableType(int32_t type);
    // The spell a caster casts (a Data_Spells id; -1 none): the first of its type's five special
    // commands that is a healing spell (4, 11 or 16), as the command card shows it.
    virtual int32_t GetCasterSpell(Unit* pUnit);
    // How far around a victim its neighbours hear it: the alert radius of the victim's clan
    // record (the one radius the clan gives for alarms; the owner's clan for a type without one).
    virtual float GetHelpRadius(Unit* pVictim);
    // Horses and abilities: a horse let go by its rider (Unit::ReleaseHorse), the busy
    // abilities of a unit switched off (Unit::StopBusyAbilities).
    virtual void ReleaseHorse(Unit* pHorse);
    virtual void StopBusyAbilities(Unit* pUnit);
    // Battle gear: the unit its gear links this one to for sharing damage; null for none.
    virtual Unit* GetDamageShareLink(Unit*) { return nullptr; }
};

class CombatPresentation {
public:
    virtual ~CombatPresentation() {}
    virtual void PlayHit(Unit*, int32_t, const K_Vector3&) {} // (victim, damage kind, point)
    // The blow's impact: (attacker, target, impact kind 0..16, armour kind 0..3, strength 0..2,
    // effect wanted, bone).
    virtual void PlayImpact(Unit*, WorldObject*, int32_t, int32_t, int32_t, int, int32_t) {}
    virtual void PlaySpeech(Unit*, int32_t) {} // speech kinds: 8 + damage kind hurt, 14 death
    virtual void AlertLocalPlayer(Unit*, const K_Vector3&) {}
    // A peasant left idle and not yet standing in an idle pose, at its drawn position: out of the
    // view, its owner hears the clan's idle-peasant sound and the local player's console keeps
    // the point among its alerts.
    virtual void AlertIdlePeasant(Unit*, const K_Vector3&) {}
};

class PlayerSelections;

struct CombatSeams {
    CombatSeam* m_pCombat;
    CombatPresentation* m_pPresentation;
    PlayerSelections* m_pSelections; // the game's replicated selections; null: none
};

extern CombatSeams gCombatSeams;

void ResetCombatSeams();

// Projectiles: what a shot asks of the world and of later subsystems, until they land.
//   ProjectileWorldSeam  the ground (height and normal, water level, ground type; by default
//               the level terrain's heights, flat, dry, ground type 0), hits on buildings,
//               objects, static and magic objects (none), objects made by an impact (none)
//   ProjectilePresentation  hooks a headless game leaves empty: effects, the trail, beams,
//               decals, sounds and the local player's minimap alert
class Projectile;

// How an object met by a projectile answers it: its material class (2 and 3 have impact
// effects), a rice field, whether damage changes it, and for a static object that turns shots
// aside the largest angle in degrees (0: none) with its own effect and sound (-1: none).
struct ProjectileObjectTraits {
    int32_t m_MaterialClass = -1;
    int32_t m_RiceField = 0;
    int32_t m_Destructible = 1;
    float m_DeflectAngle = 0.0f;
    int32_t m_DeflectEffect = -1;
    int32_t m_DeflectSound = -1;
};

class ProjectileWorldSeam {
public:
    virtual ~ProjectileWorldSeam() {}
    virtual float GetMapWidth();
    virtual float GetMapHeight();
    virtual float GetGroundHeight(float x, float y); // Terrain::GetHeight
    virtual void GetGroundNormal(float x, float y, K_Vector3& normal); // (0, 0, 1) flat
    // Terrain::GetWaterLevelAt: 1 with the level where the point lies over water.
    virtual int GetWaterLevel(float, float, float&) { return 0; }
    virtual int32_t GetGroundType(float, float) { return 0; } // -1 unmapped
    // The objects, static objects and magic objects the segment meets, asked in that order:
    // within the first kind that yields a hit every object met goes on the projectile's hit
    // list (Projectile::TakesHitOn skips the rest) and the last one is written with its kind,
    // handle and the point; 0 for none.
    virtual int FindObjectHit(Projectile*, const K_Vector3&, const K_Vector3&, int32_t&,
                              uint32_t&, K_Vector3&) {
        return 0;
    }
    // What an object (2), static object (3) or magic object (11) does to a projectile that hits
    // it; 0 when it is gone (the defaults then hold).
    virtual int GetObjectHitTraits(int32_t, uint32_t, ProjectileObjectTraits&) { return 0; }
    virtual void CreateObject(int32_t, int, const K_Vector3&) {} // ObjectManager::CreateObject
};

class ProjectilePresentation {
public:
    virtual ~ProjectilePresentation() {}
    virtual void CreateEffect(int32_t, const K_Vector3&) {}
    virtual void ReleaseTrail(Projectile*) {}
    virtual void PlaceTrail(Projectile*, int32_t, const K_Vector3&) {}
    virtual void StartBeam(Projectile*, int32_t) {}
    // In flight: the beam starts again when the projectile has none (it ended, or none began).
    virtual void KeepBeam(Projectile*, int32_t) {}
    virtual void CreateDecal(int32_t, float, float) {}
    // SoundEventTable::PlayEventAt with the fixed arguments 0, 1, -1.0, 20.0, 40.0.
    virtual void PlaySound(int32_t, const K_Vector3&) {}
    virtual void AddMinimapAlert(const K_Vector3&) {}
    virtual int GetLocalPlayer() { return -1; }
};

struct ProjectileSeams {
    ProjectileWorldSeam* m_pWorld;
    ProjectilePresentation* m_pPresentation;
};

extern ProjectileSeams gProjectileSeams;

void ResetProjectileSeams();
