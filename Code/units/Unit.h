#pragma once
// One soldier, peasant, hero, horse, animal or creature on the map. Every unit lives in a slot
// of the unit manager's pool of 2000, constructed once at start-up; Init makes a slot a live
// unit of a type for an owner at a placement and Release gives everything back. Other objects
// keep a unit's 16-bit handle across turns, never its address.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "units/AttachmentRecord.h"
#include "units/OrderHandler.h"
#include "units/TiltRecord.h"
#include "units/UnitData.h"
#include "units/UnitModel.h"
#include "world/FreePosition.h"
#include "world/PathingGroup.h"

#include <cstdint>

struct Data_Clans;
struct Data_RiziruGear;
class Building;
class K_OrientedBox;
class Path;
class PathFinder;
class PathingGroup;
class PathWaypoint;
class Player;
class PathFinderTable;
class MagicAbility;
class RiziruGear;
class SectorMap;
struct UnitListHead;
class UnitSyncImage;

constexpr uint32_t kUnitPoolSize = 2000;
constexpr int32_t kUnitTypeCount = 155;
constexpr int32_t kUnitPlayerCount = 10;
constexpr int32_t kAnimalPlayer = 9;
constexpr uint32_t kNoHandle = 0xFFFF;
constexpr uint32_t kTechniqueBits = 82;
constexpr int32_t kUnitRecordVersion = 102;

// A displacement spread over a duration after a delay. Two identical channels: the simulation
// takes from the first, drawing from the second, so frames never move the simulation's copy.
struct TimedDisplacementChannel {
    K_Vector3 m_Remaining;
    uint32_t m_Duration; // ms left
    uint32_t m_Delay;    // ms left before anything moves
    uint32_t m_LastTake; // game ms
};

class TimedDisplacement {
public:
    TimedDisplacement() { Reset(); }
    void Reset();
    void Set(const K_Vector3& displacement, uint32_t startTime, uint32_t duration, uint32_t delay);
    // The part due since the last take; taking for the simulation also copies its state into
    // the drawing channel.
    K_Vector3 TakeForSimulation(uint32_t time);
    K_Vector3 TakeForDrawing(uint32_t time);
    // What the drawing channel would give if taken at the time, leaving it as it is.
    K_Vector3 PeekForDrawing(uint32_t time) const;
    int IsRunning() const { return m_Channels[0].m_Duration != 0; }

    TimedDisplacementChannel m_Channels[2];

private:
    static K_Vector3 Take(TimedDisplacementChannel& channel, uint32_t time);
};

// The hit record: written by the damage code, read by the dying order.
struct UnitHitRecord {
    K_Vector3 m_Direction;
    int32_t m_Hit;
    float m_Strength; // 0..1
};

// Unit-type groups.
int IsPeasantType(int32_t type);  // 5, 24, 36, 40, 51
int IsCreatureType(int32_t type); // 55, 56, 58-62, 65, 69-77, 80, 128, 132, 135
int IsHeroType(int32_t type);     // 85-115, 136-154
int IsHorseType(int32_t type);    // 79, 81
int IsAnimalType(int32_t type);   // 79, 81, 82, 129, 133, 134

class Unit : public UnitData {
public:
    Unit();
    ~Unit() override;

    // The world object's operations.
    int IsDead() override;
    int IsHiddenFrom(int player) override;
    void GetPosition(K_Vector3& out) override;
    int IsAlliedWith(int player) override;

    void ResetState();
    // A pool slot becomes a live unit. The caller (the unit manager) has checked that the type
    // has a row, the owner is 0..9 and the order pool has a node; 0 (slot left free) without
    // one.
    int Init(int32_t type, int32_t owner, const K_Vector3& position, const K_Quaternion& rotation);
    int Release();
    void ChangeType(int32_t newType, int32_t newOwner);

    void SetPosition(float x, float y, float zOffset);
    void SetPositionExact(float x, float y, float z);
    K_Vector3 GetForward() const;
    // The model's box turned with the unit, at its position or at its drawn position; a unit
    // without a model has a box of no size at its root.
    K_OrientedBox GetBoundingBox() const;
    K_OrientedBox GetDrawnBoundingBox() const;
    // The point of the unit's box nearest a point, on the ground (z 0), for the units that walk
    // up to it: the point itself when it lies within the box's ground outline. A unit whose
    // model has no box stands in with the ground circle of its radius.
    K_Vector3 GetNearestGroundPoint(const K_Vector3& from) const;
    void FaceDirection(const K_Vector3& direction, int limit);
    void FacePosition(float x, float y, int limit);
    int GetBonePoint(uint32_t flag, K_Vector3& out) const;

    // Riding, leading and following links. (Unit_Links.cpp)
    Unit* GetMount() const { return m_pMount; }
    Unit* GetClaimedHorse() const { return m_pClaimedHorse; }
    Unit* GetRider() const { return m_pRider; }
    Unit* GetClaimer() const { return m_pClaimer; }
    int CanLeadHorse(const Unit* pHorse) const;
    // Horses and riders (Unit_Horse.cpp). A unit claims one horse at a time and a horse has one
    // claimer; a rider's mount names it as its rider, both riding flags set, and they are claimer
    // and claimed horse. ReleaseHorse runs on the horse and ends all of that.
    int CanMountHorse(const Unit* pHorse) const;
    void ClaimHorse(Unit* pHorse);
    int MountAtOnce(uint32_t horseHandle); // 1 seated, 0 refused
    void ReleaseHorse();
    void LeaveLeader();           // a follower creature leaves the unit it follows
    void ReleaseRidingPartners(); // every link to and from the unit ended (release, death)
    static int CheckHorseOnApproach(Unit* pUnit, float distance, int32_t horseHandle);
    static void RegisterHorseCallbacks();
    void UpdateMount(uint32_t now);
    void UpdateDismount(uint32_t now);
    void UpdateForcedDismount(uint32_t now);
    void UpdateDieMounted(uint32_t now);
    float m_RiderHeight = 0.0f; // above the ground under the horse, from when the rider sat down
    // Horse life (Unit_HorseLife.cpp): the base order 20 of every horse, by its state word P1.
    void UpdateHorseLife(uint32_t now);
    void ResetHorseState();
    int32_t m_Tamed = 0;
    uint32_t m_WanderTime = 0, m_WanderInterval = 0; // ms
    uint32_t m_WentWildTime = 0, m_EnterStableTime = 0;
    // Catching horses (Unit_Catch.cpp): order 13 by its state word P2; a claim on a horse not yet
    // tamed is given up when the order is interrupted.
    void UpdateLeadHorse(uint32_t now);
    void ReleaseClaimedHorse();
    int CanCatchHorses() const; // peasants and types whose row allows it
    static int CatchHorseArrivalTest(Unit* pUnit, float distance, int32_t horseHandle);
    uint32_t m_ReservedBy = 0xFFFF;  // on a horse: the catcher going for it (handle)
    uint32_t m_FailedHorse = 0xFFFF; // on a catcher: the horse of its first, failed try
    int32_t m_CatchesWild = 1;       // goes for wild horses (81), else tame ones (79)
    int32_t m_HasCatchPosition = 0;
    K_Vector3 m_CatchPosition;       // where it stood at its last catch
    // Animals and ambient life (Unit_AnimalLife.cpp): order 41 of the animals that can be tamed
    // and of the hunting animal, order 42 of creatures, by the base order's state word P1; the
    // followers a tamer leads. The four reactions the map spawner's pass calls
    // (Unit_Wildlife.cpp): 1 when the unit reacted.
    void UpdateAnimalLife(uint32_t now);
    void UpdateCreatureLife(uint32_t now);
    void StopFollowers();
    int HorseReact();
    int AnimalReact();
    int HunterAnimalReact();
    int CreatureReact();
    int IsTemporaryCreature() const { return m_TemporaryCreature; }
    // Presentation between turns (Unit_GroundEffects.cpp). Animals (79, 81, 82, 129, 133, 134),
    // creatures and temporary creatures fade in or out over a length in ms from now; other
    // units ignore it. The motion step ends a fade once its time has passed. The visibility
    // level at a time: the running fade's share, else the level the last fade left.
    int IsFadingType() const;
    void StartFadeIn(uint32_t length);
    void StartFadeOut(uint32_t length);
    void FinishFade(uint32_t now);
    int IsFading(uint32_t now) const;
    float GetVisibilityLevel(uint32_t now) const;
    // Each turn, from simulated state only: the effects the ground and wake slots ask the
    // presentation to show (the summoned decay on a turn with nothing to show) and the looping
    // movement sound's id. The ids the slots would show, for the turn's state (-1 none).
    void UpdateGroundEffects();
    void UpdateMoveSound();
    void GetGroundEffectRequest(int32_t& ground, int32_t& groundPlacement, int32_t& wake) const;
    int32_t GetMoveSoundRequest() const;
    // A creature a forest released when a unit came near: it stands (order 42, mode 2, state
    // 30) at the row's spawn height, fades out after 2000 ms and is removed by the turn update
    // once more than 3000 ms have passed since now.
    void StartTemporaryCreature(float spawnHeight, uint32_t now);
    uint32_t m_LeftBehindTime = 0;          // game ms, 0 until the wait starts
    int32_t m_TemporaryCreature = 0;        // the corpse flag
    uint32_t m_TemporaryStart = 0;          // game ms the temporary creature was released
    // Boulders, spells and captives: orders 25, 31, 48, 49 and 50 (Unit_PushBoulder.cpp,
    // Unit_CastSpell.cpp, Unit_Captive.cpp). Each ends by popping itself.
    void UpdatePushBoulder(uint32_t now);
    void UpdateCastSpell(uint32_t now);
    void UpdateCaptive(uint32_t now);
    void UpdateFreeCaptive(uint32_t now);
    void UpdateFreed(uint32_t now);
    // Whether the type may free a captive: a living unit of a type that is neither an animal nor
    // a creature, and not bound itself.
    int CanFreeCaptives() const;
    int Follow(Unit* pTarget); // 1, or 0 when the target already has another follower
    void StopFollowing();
    int HasHomeBuilding() const { return m_HomeBuilding != kNoHandle; }
    // Work positions and the building a unit works in (buildings by handle).
    int ReserveEntrance(uint32_t building); // 1 claimed, 0 none free
    void ReleaseEntrance();
    void LeaveWorkBuilding();
    int IsInWorkBuilding() const { return m_WorkBuilding != kNoHandle; }
    void SetHeldObject(const WorldObject* pObject);
    void ClearHeldObject();
    // The type's clan row; animals take the row of their clan value (4 unless a rider set it).
    const Data_Clans* GetClanRecord() const;
    void SetJobOption(int32_t value) { m_JobOption = value; }
    int IsSelectedByOwner() const { return m_Selected && m_InPlayerSelection; }

    int IsDeadOrDying() const;
    int IsInactive() const;
    // Hit-point losses pass it by: its flag (level scripts) is set, or it wears the warding
    // gear and has it switched on.
    int IsInvulnerable() const;
    int IsPeasant() const { return IsPeasantType(m_Type); }
    int IsCreature() const { return IsCreatureType(m_Type); }
    int IsHero() const { return IsHeroType(m_Type); }
    int IsIdle() const;
    int IsAmbientOnly() const { return m_AmbientOnly; }
    // A unit so marked never keeps a building from being placed over it.
    int IgnoredByPlacement() const { return m_IgnoredByPlacement; }
    // Whether the unit strikes in close combat: its gear decides when it has one that does,
    // otherwise the type row (a type that does not fight at range).
    int IsMeleeAttacker();
    // An ability keeps the unit busy at the level (0 for the turn update and the fights).
    int IsAbilityBusyAt(uint32_t level);

    int32_t GetCurrentOrderType() const; // -1 with no order
    int32_t GetCurrentOrderMode() const;
    uint32_t GetOrderCount() const { return uint32_t(m_OrderHandler.GetSize()); }

    // --- Type and queue queries kept with Unit_Queries.cpp.
    // Held captive: in an expansion game, an order 48 anywhere in the queue (base included).
    int IsSlave() const;
    // --- end of the queries block.

    // Animation control: game code asks for an animation state (a Data_UnitAnimStates row,
    // 0..71); the unit resolves it for riding, loads, wounds and stamina, falls back where the
    // model lacks it, plays it and fits its height. (Unit_Animation.cpp)
    int32_t ResolveAnimation(int32_t state) const; // -1: nothing to play
    int32_t GetFallbackAnimation(int32_t state) const;
    void PlayAnimation(int32_t state, int32_t variant, int force);
    int32_t GetAnimation() const { return m_AnimationState; }
    int32_t ChooseIdleAnimation();
    // The idle poses: standing and its variant, the horse's, and the mounted and carrying ones.
    static int IsIdlePose(int32_t state);
    void PlayIdleAnimation(uint32_t now);
    int IsWounded() const;
    int IsInAttackPose();
    int IsWalking() const;
    int IsRunning() const;
    void SetAnimationSpeed(float base);
    void ApplyAnimationSpeed();
    void UpdateSpeedFactors();
    void RefitHeight();
    // The height the unit stands at where it is: the ground, a flying creature's height above
    // ground and water, a swimmer's place in the water; the model's root offset included.
    float GetFittedHeight();
    int IsAnimationFinished() const { return m_Model.HasReachedAnimationEnd(); }
    int HasAnimationLooped() const { return m_Model.HasAnimationLooped(); }
    float GetAnimationLength() const;
    float GetEventPosition(int32_t event) const; // 0 when the animation has no such event
    K_Vector3 GetAnimationMotion(int32_t state, uint32_t variant) const; // per second
    void SetAnimationPosition(float t) { m_Model.SetAnimationPosition(t); }
    static void LockIdleVariants();
    static void UnlockIdleVariants();
    static void LockReadyVariants();
    static void UnlockReadyVariants();
    // The wounded share of Data_WorldVariables row 0 in percent, set by game set-up.
    static void SetWoundedPercentage(int32_t percent);

    // The motion step of a game turn. A rider on its horse does not move itself: the horse's
    // step advances the rider's animation and seats it.
    void PreUpdate(uint32_t time);
    // Seats the rider on the horse where the horse stands now (the seat of GetSeatOnHorse):
    // position, indexes, sight and rotation, and the horse's motion of the turn.
    static void AttachRider(Unit& horse, Unit& rider);
    // Moves the unit by the animation's root motion (local, turned by the rotation) and a world
    // displacement. Animation state 12 has no horizontal root motion. While the unit fights
    // (engaged or holding an engage point) its indexed position moves by the displacement only,
    // so that a swing's lunge snaps back to where the fight holds it; otherwise the indexed
    // position is the new position. The unit is kept on the map and, when placement is checked,
    // on passable ground, and its height follows the change of the ground under it except in
    // the orders that carry the height themselves (mounting, dismounting, dying, removal and the
    // fall from a tower).
    void ApplyMovement(K_Vector3 localMove, const K_Vector3& displacement);
    static int CarriesOwnHeight(int32_t orderType);
    // An animal's body on the ground it stands on: the rotation keeps its heading and pitches
    // along the slope ahead (sampled at the corner of its 2 x 2 cell on the side it faces and
    // one cell-length forward of that corner) by at most kMaxGroundLean radians either way; the
    // height becomes the ground's plus the model's height offset. Level ground leaves an
    // untilted rotation exactly as it is.
    void AlignToGround(K_Vector3& position, K_Quaternion& rotation) const;
    static constexpr float kMaxGroundLean = 0.2f;

    // Turn update (Unit_Update.cpp). The current order's step, then the upkeep: burning,
    // regeneration, running fatigue, the reserved healer and the drawn pose. Health and stamina
    // are 16.16; every rate is per second and a turn counts kTurnSeconds of them.
    void Update(uint32_t time);
    void ChangeHealth(int32_t delta);  // 16.16; at 0 or below the unit is killed
    void ChangeStamina(int32_t delta); // 16.16, kept within 0 .. max stamina
    void SpendStamina(int32_t amount);
    // 16.16 stamina as the speed and choice of gait see it: 0 for a unit of type 29 whose active
    // battle gear has ability 67, which runs it dry however much it holds.
    int32_t GetStamina() const;
    // The learned techniques of the owner's clan ranges: the product (multiply) or the sum of
    // the values of their pairs of the effect kind; 1.0 or 0.0 without a match.
    float GetTechniqueModifier(int32_t effectKind, int multiply) const;
    int HasTechniqueEffect(int32_t effectKind) const;
    void UpdateReservedHealer();

    // Type queries (Unit_Queries.cpp). The type row's answers for this unit: with the unit the
    // learned techniques, the ability objects on it and its battle gear change them; the
    // UnitData forms without an argument give the row's plain values.
    using UnitData::GetMaxHealth;
    using UnitData::GetMaxStamina;
    using UnitData::GetStartStamina;
    using UnitData::GetSightRange;
    int32_t GetMaxHealth(const Unit* pUnit) const;  // whole units
    int32_t GetMaxStamina(const Unit* pUnit) const; // whole units
    int32_t GetStartStamina(const Unit* pUnit) const;
    float GetHealthRegenRate(const Unit* pUnit) const; // percent of max health per second
    float GetStartHealthFraction() const;
    float GetStaminaRegen() const; // per second
    float GetRegenLimit() const;   // fraction of max health
    int32_t GetSightRange(const Unit* pUnit) const; // cells, 3 .. the level's smaller side
    float GetDefenseReciprocal(int32_t kind) const; // damage kinds 0..5
    float GetDefense(const Unit* pUnit, int32_t kind) const; // factor on incoming damage
    float GetDefense0(const Unit* pUnit) const;
    float GetDefense1(const Unit* pUnit) const;
    float GetDefense2(const Unit* pUnit) const;
    float GetDefense3(const Unit* pUnit) const;
    float GetDefense4(const Unit* pUnit) const;
    float GetDefense5(const Unit* pUnit) const;
    float GetDamageTakenFactor(const Unit* pUnit) const;
    int32_t GetRank() const;
    int IsSameRank(const Unit& other) const;
    int HasLowerRank(const Unit& other) const;
    int HasHigherRank(const Unit& other) const;
    int OutranksUnit(const Unit& other) const; // higher rank, or more health at the same rank
    int IsOutrankedBy(const Unit& other) const;
    int IsEqualInRank(const Unit& other) const;
    int32_t GetAttackType(int32_t index) const; // index 0..4, -1 outside
    int HasAttackType(int32_t type) const;
    int32_t GetRangedAttackType() const; // the first of 4, 11, 16; -1 none
    // Weapons: Data_Weapons ids, -1 none. The weapon queries read the ranged weapon (ranged 1)
    // or the close-combat one (0) and answer 0, -1 or -1.0 without it, as listed.
    int32_t GetCloseCombatWeapon(const Unit* pUnit) const;
    int32_t GetRangedWeapon(const Unit* pUnit) const;
    int32_t GetChargeWeapon(const Unit* pUnit) const;
    int HasWeapon(int ranged, const Unit* pUnit) const;
    float GetWeaponDamage(int ranged, const Unit* pUnit, float otherHeight) const;
    float GetWeaponDamage(int ranged, const Unit* pUnit) const; // no height adjustment
    float GetWeaponStaminaDamage(int ranged, const Unit* pUnit, float otherHeight) const;
    float GetWeaponBuildingFire(int ranged, const Unit* pUnit) const;
    float GetWeaponLifeDrain(int ranged, const Unit* pUnit) const;    // -1.0 without weapon
    float GetWeaponStaminaDrain(int ranged, const Unit* pUnit) const; // -1.0 without weapon
    float GetWeaponRiderShare(int ranged, const Unit* pUnit) const;
    void GetWeaponRanges(int ranged, const Unit* pUnit, float& minimum, float& maximum) const;
    // What a watchtower gives a unit garrisoned in it, from the clan record of its type: the
    // reach added to its ranged weapon and its searches, the distance inside which it cannot
    // shoot, and the height its shots start from. 0 for a unit on the ground.
    float GetTowerRangeBonus() const;
    float GetTowerMinimumRange() const;
    float GetTowerHeight() const;
    int32_t GetWeaponClass(int ranged, const Unit* pUnit) const; // -1 without weapon
    int32_t GetWeaponDamageKind(int ranged, const Unit* pUnit) const;
    float GetWeaponSplashRadius(int ranged, const Unit* pUnit) const;
    int32_t GetWeaponExtraFlag(int ranged, const Unit* pUnit) const;
    int32_t GetWeaponProjectile(int ranged, const Unit* pUnit) const; // -1 none
    int HasWeaponProjectile(int ranged, const Unit* pUnit) const;
    int32_t GetWeaponSplashHurtsAllies(int ranged, const Unit* pUnit) const;
    int32_t GetWeaponSplashNoFalloff(int ranged, const Unit* pUnit) const;
    int32_t GetWeaponBurnFlag(int ranged, const Unit* pUnit) const;
    int32_t GetWeaponValue124(int ranged, const Unit* pUnit) const;
    int32_t GetWeaponYinFactor(int ranged, const Unit* pUnit) const;  // -1 without weapon
    int32_t GetWeaponYangFactor(int ranged, const Unit* pUnit) const; // -1 without weapon
    int32_t GetWeaponBurnTime(int ranged, const Unit* pUnit) const;   // 16.16 seconds
    int IsUnarmed(const Unit* pUnit) const;
    // Targeting and gear.
    int IsTargetable() const;
    int IsCloaked() const;
    int KeepsSightInCover() const;
    int32_t GetGearValue552() const; // the gear's fighting stance, 0 without
    int32_t GetGearValue556() const; // the gear's attack, 2 without
    int32_t GetDefaultRiziruGear() const;
    int32_t GetDefaultAbility() const;
    int32_t GetActionFlag() const;
    int32_t GetActionTargetFlag() const;
    // Type flags that commands and the interface read: a unit whose type leads a clicked horse
    // away as a peasant does (order 13) instead of mounting it; the byte-468 flag; and the
    // byte-480 flag, read only in an expansion game (0 otherwise). 0 without a type row.
    int32_t GetHorseLeadingFlag() const;
    int32_t GetTypeFlag468() const;
    int32_t GetTypeFlag480() const;
    float GetMoveValue1(const Unit* pUnit) const;
    float GetMoveValue2(const Unit* pUnit) const;
    float GetMoveValueByIndex(int32_t index) const; // 0..6, 0 outside
    float GetMoveValue3() const;
    float GetAddedValue(const Unit* pUnit) const;

    // Fills the 1108-byte image of the unit's synchronised state; returns the order count.
    uint32_t BuildSyncImage(UnitSyncImage& image) const;

    // Order interface (Unit_Orders.cpp). Giving orders: the unit's own rules in front of its
    // queue's (garrison filter, releases, resets); 1 taken, 0 refused.
    int SetOrder(const UnitOrder* pOrder);
    int QueueOrder(const UnitOrder* pOrder);
    int PushOrder(const UnitOrder* pOrder, int quiet);
    void PopOrder();
    void ClearOrders();
    // Keeps a command (19 words) while the pending-order delay runs; a type that no order has
    // is not kept.
    void StorePendingOrder(const int32_t* pWords);
    uint32_t GetFreeOrderSlots() const;
    UnitOrder* GetCurrentOrder() const;       // null with no order
    UnitOrder* GetOrderBelowCurrent() const;  // null with the base alone
    UnitOrder* GetOrderByIndex(uint32_t index) const; // 0 current .. count - 1 base; null past
    int32_t GetOrderMode() const;
    int HasOrderType(int32_t type, int fromTop) const;
    int32_t FindOrderIndex(int32_t type, int fromTop) const; // -1 none
    int IsDoingOrder(int32_t type) const;
    int IsInUninterruptibleOrder() const;
    int IsBusyOrDead() const;
    int IsApproachingForOrder();
    void SetCurrentOrderModeToOne();
    void SetOrderHold();
    void Disengage();
    void ClearEngagePoint();
    void ClearAttackTarget();
    void ClearGuardTarget();
    void StopMovement();
    int MakeFinishSwingOrder(UnitOrder* pOut);
    // The current order's step of the unit update: "Invalid Order." for a type no order has.
    void RunCurrentOrder(uint32_t time);
    // The queue's change and pop callbacks, with the unit as context.
    static int OnOrderChange(OrderNode* pCurrent, int32_t newType, UnitOrder* pFollowUp,
                             void* pContext, const UnitOrder* pNewOrder);
    static int OnOrderResume(OrderNode* pPopped, int32_t newType, UnitOrder* pFollowUp,
                             void* pContext, const UnitOrder* pNewTop);
    void InstallOrderCallbacks(); // both callbacks on the unit's queue

    // Peasant loads (Unit_PeasantLoads.cpp). Carried rice and water are thousandths of a unit;
    // the capacities are whole units from the clan row: a peasant's from its own clan, a pack
    // horse's (a type-79 horse claimed by a peasant) from the clan the horse remembers. Other
    // units carry nothing (capacity 0).
    int IsPackHorse() const;
    uint32_t GetRiceCapacity() const;
    uint32_t GetWaterCapacity() const;
    uint32_t GetRice() const { return m_CarriedRice; }
    uint32_t GetWater() const { return m_CarriedWater; }
    void SetRice(uint32_t amount);
    void SetWater(uint32_t amount);
    void AddRice(uint32_t amount);
    void AddWater(uint32_t amount);
    // Full of water, drawn at a well or a natural source.
    void FillWater();
    void SubtractRice(uint32_t amount);
    void SubtractWater(uint32_t amount);
    // A load object of amount / 1000 whole units on the ground, here or at a point.
    void DropRiceHere(uint32_t amount);
    void DropWaterHere(uint32_t amount);
    void DropRiceAt(uint32_t amount, float x, float y);
    void DropWaterAt(uint32_t amount, float x, float y);
    // Everything the peasant and its pack horse carry, dropped as loads.
    void DropRice();
    void DropWater();
    // The rice (rice 1) or water of the peasant and its pack horse handed to a stock in whole
    // units; both carriers are empty after.
    void HandLoadsTo(Player* pOwner, int rice);
    // The loads kept, dropped or handed to the owner when the current order gives way.
    void HandleLoadsOnOrderChange(const UnitOrder* pNewOrder);

    // Peasant orders (Unit_PeasantWater.cpp): fetching water (order 12). The steps take the
    // order record that is current and rewrite it in place; the well is a building, the source
    // a static object, the load an object.
    int IsWaterFull() const;      // the peasant's own water at its capacity
    int IsPartyWaterFull() const; // the peasant and its pack horse, if any
    void UpdateGatherWater(uint32_t now);
    void FindWaterSource(UnitOrder* pOrder);
    void ReturnWater(UnitOrder* pOrder);
    void GoToWell(UnitOrder* pOrder, WorldObject* pWell);
    void GoToWaterSource(UnitOrder* pOrder, WorldObject* pSource);
    void PickUpWaterLoad(UnitOrder* pOrder, WorldObject* pLoad);
    void DrawWaterAtWell(UnitOrder* pOrder);
    void DrawWaterAtSource(UnitOrder* pOrder);
    void DeliverWater(UnitOrder* pOrder);
    // Watering rice (order 24): the field is an object; its walk's arrival test takes slot 0
    // of the order manager's registry.
    void UpdateWaterRice(uint32_t now);
    void FindWaterForRice(UnitOrder* pOrder, int returnToField);
    void DrawWaterForRice(UnitOrder* pOrder);
    void WaterRiceField(UnitOrder* pOrder);
    void GoToRiceField(UnitOrder* pOrder, int sameField);
    void StopWaterRice(UnitOrder* pOrder);
    // Harvesting (order 11), picking up loads (30) and storing at a building (21 rice, 22
    // water) (Unit_PeasantRice.cpp). The harvest clock is the game time of the next tick's
    // start; arrival tests take slots 1 (harvest) and 2 (load gone) of the registry.
    int IsRiceFull() const;
    int IsPartyRiceFull() const;
    WorldObject* FindHarvestTargetNearHut();
    void UpdateHarvestRice(uint32_t now);
    void HarvestField(UnitOrder* pOrder, uint32_t now);
    void ReturnRice(UnitOrder* pOrder);
    void FindNextRiceField(UnitOrder* pOrder);
    void DeliverRice(UnitOrder* pOrder);
    void StopHarvest(UnitOrder* pOrder);
    void UpdatePickUpLoad(uint32_t now);
    void TakeLoad(UnitOrder* pOrder, WorldObject* pLoad);
    void UpdateStoreRice(uint32_t now);
    void UpdateStoreWater(uint32_t now);
    void UpdateStore(int rice);
    void StoreWalk(UnitOrder* pOrder, int rice);
    uint32_t m_HarvestClock = 0;
    // Placing (order 18), building (19) and repairing (17) a building, and putting out a fire
    // (9) (Unit_PeasantBuild.cpp). A plan's walk ends in PlaceBuilding through slot 3 of the
    // registry.
    void UpdatePlaceBuilding(uint32_t now);
    int PlaceBuilding(UnitOrder* pOrder);
    void UpdateHelpBuild(uint32_t now);
    void UpdateRepair(uint32_t now);
    void WorkAtBuilding(int repair);
    void GoToWorkPosition(Building* pBuilding, int32_t secondFlag);
    void UpdateExtinguishFire(uint32_t now);
    static void UseArrivalSlot(int32_t slot, int (*test)(Unit*, float, int32_t));
    // Going into a building: to be trained (27), equipped (28) or docked (45); the horse left
    // outside first (Unit_EnterBuilding.cpp). The walk's last steps use slot 4 of the registry.
    // Absorbing a unit (43) or a corpse (44) (Unit_Absorb.cpp).
    void UpdateEnterToTrain(uint32_t now);
    void UpdateEnterForGear(uint32_t now);
    void UpdateEnterToDock(uint32_t now);
    // Taking animals out of a stable (23): P1 32 sets off for the entrance, 33 waits there.
    void UpdateEnterStable(uint32_t now);
    void TakeAnimalsFromStable(Building& stable, int32_t commanded);
    int32_t GetFollowerCapacity() const;
    int CanRideHorses() const;
    void EnterBuilding(int32_t orderType);
    void GoInside(uint32_t building);
    // The followers stay at the building (by handle) the unit goes into.
    void HandOverFollowers(uint32_t building);
    // Expansion games only: the first follower goes over to the target (its player, its leader,
    // its follow state with this unit's order mode). Without followers nothing happens.
    void TransferFollower(Unit* pTarget);
    // 1 while the horse takes over the walk (the caller waits), 0 when the caller may go on.
    int LeaveHorse(const K_Vector3& goal, int32_t commanded, int32_t commandValue);
    static int NearEntranceTest(Unit* pUnit, float distance, int32_t context);
    void UpdateAbsorbUnit(uint32_t now);
    void UpdateAbsorbCorpse(uint32_t now);
    Unit* FindAbsorbTarget(int corpses); // order 44 looks for corpses, 43 for own units
    // Guarding (order 4) and switching battle gear (29) (Unit_GuardOrders.cpp).
    void UpdateGuard();
    void UpdateRiziruGearOrder(uint32_t now);
    // The simple standing orders (Unit_BasicOrders.cpp): animate (0), idle (1), stop (5), rear
    // (40).
    void RunStandingOrder(uint32_t now);
    void UpdateAnimate();
    void UpdateIdle(uint32_t now);
    void UpdateStop();
    void UpdateRear();

    // The intrusive per-type list of the unit manager.
    Unit* GetNextInTypeList() const { return m_pTypeNext; }

    // 3. Movement state: see the movement block below. 4. The move-destination marker.
    WorldObject m_Destination;
    float m_DestinationRadius;
    // 5.
    int32_t m_PlacementCheck;
    int32_t m_AmbientOnly;
    int32_t m_IgnoredByPlacement; // not saved: nothing in a game sets it
    // 6.
    int32_t m_Released;
    int32_t m_Type;
    int32_t m_Player;
    // 7.
    TimedDisplacement m_Displacement;
    TimedDisplacement m_Knockback;
    // 8.
    TiltRecord m_Tilt;
    const Data_Clans* m_pClanRecord;
    // 9, 10.
    OrderHandler m_OrderHandler;
    UnitOrder m_PendingOrder;
    int32_t m_PendingOrderFlag;
    // 11.
    int32_t m_Skin;
    int32_t m_ColourIndex;
    int32_t m_Coat;
    int32_t m_TowerExit[2];
    // 12. The units engaged with this one as their target, by handle: a freed and reused slot
    // never counts as an old attacker.
    K_List<uint32_t> m_Attackers;
    // 13.
    int32_t m_LoopingSoundId;
    int32_t m_Selected;          // the local selection's mark: never read by the simulation
    int32_t m_InPlayerSelection; // the owner's replicated selection holds the unit
    int32_t m_Hover;
    int32_t m_Garrisoned;
    UnitHitRecord m_HitRecord;
    // 14.
    float m_Alpha;
    int32_t m_FadeFlag;
    uint32_t m_FadeInStart; // game ms: the start of the unit's one-second fade-in
    // The animals' fade (StartFadeIn, StartFadeOut): start (game ms), direction (1 in, -1 out,
    // 0 none), length (ms) and the visibility level it leaves (1 shown, 0 hidden). The saved
    // game does not hold them: a loaded animal stands shown.
    uint32_t m_AnimalFadeStart = 0;
    int32_t m_AnimalFadeDirection = 0;
    uint32_t m_AnimalFadeLength = 0;
    float m_VisibilityLevel = 1.0f;
    // 15.
    int32_t m_Health;  // 16.16
    int32_t m_Stamina; // 16.16
    int32_t m_MoveFlag;
    int32_t m_AnimationStarted;
    int32_t m_AnimationState; // the state the model plays (as resolved), -1 none
    // 16.
    UnitModel m_Model;
    int32_t m_Looping; // the current state's row marks it as looping
    // 17.
    K_Vector3 m_DrawnPosition;
    K_Quaternion m_DrawnRotation;
    K_Quaternion m_TurnStartRotation;
    // 18. Riding.
    int32_t m_Riding;
    int32_t m_HorseState[2];
    int32_t m_ClanLook; // the clan value of animals, 4 unless a rider set it
    Unit* m_pRider;
    Unit* m_pMount;
    Unit* m_pClaimer;
    Unit* m_pClaimedHorse;
    K_List<Unit*> m_Followers;
    // 19.
    int32_t m_Summoned;
    uint32_t m_DeathTime;
    uint32_t m_CorpseTime;
    int32_t m_DeathStarted;
    // The removal flag: held while a removed unit gets its dying order, and set by whoever takes a
    // unit out with order 32, so that it goes silently (no death speech, no death sound).
    int32_t m_Removing;
    // Set when an ability's own working killed the unit (its health cost, or an ability that
    // replaces its owner): such a body is no corpse to raise.
    int32_t m_KilledByAbility;
    int32_t m_WorkPositionIndex; // the building-slot word, -1 none
    uint32_t m_WorkPositionBuilding; // handle of the building of the claim
    uint32_t m_WorkBuilding;     // handle
    uint32_t m_HeldObject;       // handle
    uint32_t m_HomeBuilding;     // handle: the building a left-behind follower waits at
    K_BitArray m_Techniques;
    int32_t m_Invulnerable;
    int32_t m_CollisionOff; // a script's collision switch (UnitSetCollision), 0 on
    int32_t m_JobOption;
    // 20.
    Unit* m_pFollowing;
    Unit* m_pFollower;
    // 21. Combat and behaviour.
    int32_t m_RangedWeapon;
    int32_t m_RangedWord;
    uint32_t m_HoldTime;
    uint32_t m_PendingOrderTime;
    int32_t m_PendingOrderActive;
    float m_PlaybackFactors[3]; // base, abilities, techniques
    int32_t m_AcquisitionWord;
    int32_t m_AcquisitionCounter; // first value drawn at set-up, 0..5
    int32_t m_CombatState; // the fought flag: set by engaging, cleared when made to fight back
    uint32_t m_ReservedHealer;
    int32_t m_Engaged;
    uint32_t m_EngagedTarget;
    int32_t m_EngagePoint;
    K_Vector3 m_IndexedPosition;
    int32_t m_Hold;
    int32_t m_StandGround;
    uint32_t m_AttackTarget;
    int32_t m_AttackTargetWord;
    uint32_t m_GuardTarget;
    int32_t m_GuardKind;
    K_Vector3 m_GuardPoint;
    int32_t m_GuardPointValid;
    int32_t m_AttackTargetKind;
    K_Vector3 m_AttackTargetPoint;
    // 22.
    int32_t m_Burning;
    int32_t m_BurnDamageLeft; // 16.16
    int32_t m_BurnTimeLeft;   // seconds, 16.16
    uint32_t m_CarriedWater;  // thousandths
    uint32_t m_CarriedRice;
    // 23.
    Unit* m_pTypeNext;
    Unit* m_pTypePrev;
    UnitListHead* m_pTypeListHead; // the type or job list the unit is linked into, or null
    K_List<Unit*>::Node* m_pActiveNode; // the unit manager's nodes of the unit
    K_List<Unit*>::Node* m_pPlayerNode;
    uint32_t m_ActiveSerial; // the unit manager's creation count when the unit was created
    // 24.
    int32_t m_Job;
    int32_t m_WarParty;
    uint32_t m_PathingSector;
    // 25.
    K_Vector3 m_TurnVectors[10];
    // The unit manager's view flags: which presentation work a frame does, never the turn.
    int32_t m_InView;
    int32_t m_InViewLastTurn;

    // Movement and combat (Unit_Move.cpp, ...).
    // The path the unit follows (owned) and the finder of its pathing category.
    void InitMovement(PathFinder* pFinder);
    void ResetMovement(); // the path released, the marker out of its index, the flags reset
    // What a new order does to a move: the path released, the destination no longer fitted,
    // the destination markers out of their index.
    void StopPathMovement();
    Path* PlanPath(const K_Vector3& start, const K_Vector3& goal, PathFinder* pFinder,
                   int skipReachCheck); // replaces the path; none when planning fails
    int AdvanceWaypoint();              // 1 when another waypoint remains
    void SetDestinationMarker(const K_Vector3& point);
    void ClearDestinationMarkers();
    void UpdateLookAheadAndAvoid();
    // A group member's point to steer toward: past the next waypoint by its place in the group,
    // kept inside the map.
    void UpdateLookAhead();
    void UpdateBuildingAvoidance(); // every turn of a move: avoidance after 5 units moved
    void AvoidBuildings();
    void DetourAroundBuilding(uint32_t building, const K_Vector3& target);
    int IsWaypointNearBuilding(const PathWaypoint* pWaypoint);
    int IsDetourPlanned();
    // From the indexed position at eye height to the point just above the ground, past the
    // buildings' footprints; mode 1 lets a footprint that touches the point pass (the unit aims
    // at that building).
    int IsLineOfSightClear(const K_Vector3& from, const K_Vector3& to, int mode);
    int HasLineOfSight(const K_Vector3& point) { return IsLineOfSightClear(m_IndexedPosition, point, 1); }
    int HasClearLineOfSight(const K_Vector3& point) {
        return IsLineOfSightClear(m_IndexedPosition, point, 0);
    }
    // The way ahead: whether the cells toward the look-ahead point can be reached by walkers;
    // unless forced only after 5 units moved since the last probe.
    void ProbeAhead(int forced);
    void KeepOnMap();
    void KeepOnPassableGround();
    Unit* GetMovingBody(); // the horse while riding, else the unit

    // Move and face orders (Unit_MoveOrders.cpp). A move's P0, P1 are the target point, P2 the
    // target's object kind (-1 a point), P3 its handle, P4 the arrival distance, P5 go to the
    // point, P6 approach planned, P7 the arrival callback's id (0 none), P8 its context word.
    // Issuing: 1 taken, 0 refused or ignored; points that are not finite are refused.
    static UnitOrder* MakeMoveOrder(UnitOrder* pOut, float x, float y, int32_t kind,
                                    uint32_t handle, int32_t commanded, int32_t commandValue,
                                    int32_t mode, float distance, int32_t callback,
                                    int32_t context);
    int OrderMove(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                  float distance, int32_t callback = 0, int32_t context = 0);
    int OrderMoveToObject(WorldObject* pObject, int32_t commanded, int32_t commandValue,
                          int32_t mode, float distance, int32_t callback = 0,
                          int32_t context = 0);
    int PushMoveOrder(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                      float distance, int32_t callback = 0, int32_t context = 0);
    int PushMoveQuiet(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                      float distance, int32_t callback = 0, int32_t context = 0);
    int PushMoveToObject(WorldObject* pObject, int32_t commanded, int32_t commandValue,
                         int32_t mode, float distance, int32_t callback = 0,
                         int32_t context = 0);
    int QueueMoveOrder(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                       float distance, int32_t callback = 0, int32_t context = 0);
    void DeferMoveOrder(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                        float distance);
    int AreEnemiesNear();
    void UpdateFace();

    // Combat (Unit_Attack.cpp, Unit_Combat.cpp). Attack orders: P0, P1 the target point, P2 the
    // target's kind (-1 a point, 0 unit, 1 building, 2 object, 3 static object, 11 magic
    // object), P3 its handle (0xFFFF for a point), P4 1 for a ground attack, P5 1 when the unit
    // took the attack by itself. Issuing: 1 taken, 0 refused or ignored.
    UnitOrder* MakeAttackOrder(UnitOrder* pOut, float x, float y, int32_t kind, uint32_t handle,
                               int32_t commanded, int32_t commandValue, int32_t mode,
                               int32_t automatic);
    int OrderAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue, int32_t mode,
                    int32_t automatic);
    int OrderAttackPoint(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                         int32_t automatic);
    int PushAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue, int32_t mode,
                   int32_t automatic);
    int QueueAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue, int32_t mode,
                    int32_t automatic);
    int QueueAttackPoint(float x, float y, int32_t commanded, int32_t commandValue, int32_t mode,
                         int32_t automatic);
    void DeferAttack(WorldObject* pTarget, int32_t commanded, int32_t commandValue, int32_t mode,
                     int32_t automatic);
    void DeferAttackPoint(float x, float y, int32_t commanded, int32_t commandValue,
                          int32_t mode, int32_t automatic);
    // The attack order's turn: closing in, firing or engaged.
    void UpdateAttack(uint32_t now);
    void AttackUnit(Unit* pTarget);
    void AttackObject(WorldObject* pObject);
    void AttackPoint(float x, float y);
    void StartRangedAttack(WorldObject* pTarget);
    void StartRangedAttackAtPoint(float x, float y);
    void UpdateRangedFire(WorldObject* pTarget);
    void UpdateGroundFire();
    void UpdateFinishSwing(uint32_t now); // order 26
    void PlayCombatAnimation(int32_t state);
    int CanDamage(int32_t kind, uint32_t handle);
    int CanDamageWithCloseWeapon(int32_t kind, uint32_t handle);
    int CanDamageWithRangedWeapon(int32_t kind, uint32_t handle);
    int IsWithinGuardRange();
    void ClearOrderHold();
    // The pre-steps of the turn update, before the order's step.
    void UpdateOrderHold(uint32_t now);
    void UpdatePendingOrder(uint32_t now);
    // Close-combat engagement.
    int Engage(WorldObject* pTarget); // 1 engaged
    void UpdateEngaged(WorldObject* pTarget);
    void ArrangeAttackers();
    uint32_t GetAttackerCount() const { return m_Attackers.GetCount(); }
    int32_t GetMaxAttackers() const; // 0..16; 0: nobody engages the unit
    void AddAttacker(Unit* pAttacker);
    void RemoveAttacker(const Unit* pAttacker);
    void PruneAttackers();
    Unit* GetWeakestAttacker();
    int IsInCombatOrder() const;
    int IsInDuel(Unit* pTarget);
    void StepAside();
    // After a won fight (m_CombatState, the fought flag, was set by engaging): the unit looks
    // for its next target at once.
    void AfterFight();
    // Damage, death and removal (Unit_Damage.cpp). Health and stamina damage are 16.16; the
    // result is the damage actually taken. The attacker counts as a unit only when its object
    // kind is 0.
    int32_t TakeDamage(int32_t attackingPlayer, WorldObject* pAttacker, int32_t health,
                       int32_t stamina, int32_t kind, const K_Vector3& effectPoint,
                       const K_Vector3& direction, int burn, int32_t burnTime, int raw);
    int32_t KillOutright();
    int Kill();
    void Remove(int fade);
    int IsKnockdownHit(int32_t health, int32_t kind) const;
    void RecordHit(const K_Vector3& direction, int32_t health);
    // The dying order's turn: fall, lie, then the order handler is emptied and the unit
    // manager frees the slot.
    void UpdateDying(uint32_t now);
    // The blows of the attack animations: the events the logic layer passed this turn run
    // through the tool-script table.
    void RunAnimationEvents();
    static void RegisterHitCommands(); // the melee-hit commands 0 and 1
    // One melee hit of the given strength (16.16) on the attack target; impact kind -1 takes
    // the weapon's, bone -1 places the effect on the target.
    void StrikeBlow(int32_t factor, int32_t impactKind, int32_t bone);

    // Target acquisition and reactions to attacks (Unit_Targets.cpp).
    // The pre-step: a scan every sixth turn, or at once when forced (after a kill).
    void AcquireTargets(int forced);
    void ScanForTargets();
    void PickBestTarget();
    // Seconds the attacker needs to kill the target with a weapon (ranged 1 or close 0), with
    // the way there when asked; negative when it cannot.
    static float EstimateKillTime(Unit* pAttacker, Unit* pTarget, int ranged, int withTravel);
    // The unit's fight rating against the other: the share of the other's present health it
    // takes in a second of fighting with the weapon the flag names (1 ranged, 0 close; the other
    // weapon when it has no such one), standing where they stand; 0 when it cannot hurt it.
    static float RateTarget(Unit* pUnit, Unit* pOther, int ranged);
    void CallForHelp(Unit* pAttacker);
    static void DefendBuilding(int32_t owner, const K_Vector3& centre, float radius, Unit* pAttacker);
    void OnAttacked(Unit* pAttacker);
    void DropAutomaticAttack();

    // Fighting, further: buildings as targets (closing in, the work position an attacker
    // stands on, the scan for enemy buildings).
    void AttackBuilding(WorldObject* pBuilding);
    void SnapToWorkPosition();
    void ScanForBuildings();
    // A healer's choice of the ally it casts its spell on (the weakest below 0.66 of its health).
    void FindPatient();
    // A horse of type 79 that carries a rider may rear and throw it (force, rider stays, rider
    // off); 1 when the horse was eligible. Horses and creatures run from harm (a threat point
    // or none: a random way).
    int ThrowRider(int force, int riderStays, int riderOff);
    void Flee(const K_Vector3* pThreat);
    // The fall of the dying order's first turn: the body's displacement and its tilt.
    void StartFall(int32_t state, uint32_t now);
    // One more hit on this unit for each learned technique of the attacker that strikes with
    // its blows (first effect kind 17).
    void ApplyTechniqueStrikes(Unit* pAttacker);
    uint32_t m_LastVictim = kNoHandle; // the unit its last blow hurt
    uint32_t m_FleeTime = 0;           // game ms of the last flight
    int32_t m_CalmDownDelay = 0;       // ms after it before the unit calms down

    Path* m_pPath = nullptr;
    PathFinder* m_pPathFinder = nullptr;
    K_Vector3 m_LookAheadPoint;
    K_Vector3 m_AvoidanceCheckPoint;
    K_Vector3 m_ProbePoint;
    // The group the unit moves in (its reference in the pathing groups' active list), the offset
    // from the group's centre and the steering's flags: what the pathing groups and the
    // avoidance read and write through the pathing seam.
    UnitPathingFields m_PathingFields;
    PathingGroup* GetPathingGroup() const {
        return m_PathingFields.m_GroupReference ? m_PathingFields.m_GroupReference->m_Data : nullptr;
    }
    void ClearPathingGroupLink() { m_PathingFields.m_GroupReference = nullptr; }
    float m_FormationAngle = 0.0f;
    int32_t m_FormationAngleSet = 0;
    int32_t m_WayAheadClear = 1;
    int32_t m_DestinationFitted = 0;

    // Movement: the move step, speed, gait and steering, the approach to a target object and
    // the timed displacements (Unit_MoveUpdate.cpp, Unit_Speed.cpp, Unit_Approach.cpp,
    // Unit_MoveDisplacement.cpp).
    // The move order's step of a game turn.
    void UpdateMove();
    int MoveToPoint(Unit* pBody, const K_Vector3& point); // 1 to move on, 0 to end the step
    int IsBeyondGuardLeash(WorldObject* pTarget);
    // Following a target object; 1 to move on. `close` is set when an enemy unit is near.
    int ApproachObject(Unit* pBody, WorldObject* pTarget, int& close);
    int PlanApproach(UnitOrder* pOrder, Unit* pBody, WorldObject* pTarget); // 0: no spot
    void SetMoveSpeed(Unit* pBody, const UnitOrder* pOrder, int close, float remaining);
    void ChooseMoveAnimation(Unit* pBody, UnitOrder* pOrder);
    void SteerAlongPath(Unit* pBody);
    void UpdateMoveAnimationRate(Unit* pBody);
    float GetTerrainSpeedFactor(); // 0 .. 10
    // The radius answers through the mount whenever one is set.
    float GetRadius() const;
    void ClearExtents();
    void SetExtents(const K_Vector3& v); // all three = the ground length of v
    void UpdateRadius();                 // radius = ground length of the extents
    void KeepDrawnOnMap();
    void KeepDrawnOnPassableGround();
    int IsOutOfSector(const K_Vector3& point); // in no sector, or in a closed one
    int IsFlyingCreature();
    int32_t GetPathingCategory() const; // the mount's whenever one is set
    PathFinder* GetCategoryFinder() const; // the walkers' finder when the category has none
    // Timed displacements, through the mount while riding. Times are game ms.
    void StartDisplacement(const K_Vector3& v, uint32_t now, uint32_t duration, uint32_t delay);
    K_Vector3 StepDisplacement(uint32_t now);
    K_Vector3 StepDisplacementForFrame(uint32_t now);
    void ResetDisplacement();
    uint32_t GetDisplacementTimeLeft() const;
    int StartKnockback(const K_Vector3& v, uint32_t now, uint32_t duration, uint32_t delay);
    K_Vector3 StepKnockback(uint32_t now);
    K_Vector3 StepKnockbackForFrame(uint32_t now);
    void ResetKnockback();
    uint32_t GetKnockbackTimeLeft() const;
    void FillMovementImage(UnitSyncImage& image) const; // image words 110-139 and 274-277

    // Where a frame between two turns shows the unit (Unit_DrawnMovement.cpp). They read the
    // state the last turn left and write nothing: the drawing and the effects that follow a unit
    // ask them, nothing simulated does. The rotation turns from the turn-start rotation to the
    // turn's as the frame crosses the turn; the position runs on from the turn's by the
    // animation's root motion and the motion displacement's drawing channel since the turn's
    // time, so that a frame at the next turn's time shows what that turn's motion step makes of
    // the unit. A rider on its horse sits on the horse's drawn seat.
    void GetDrawnTransform(uint32_t frameTime, uint32_t gameTime, K_Vector3& position,
                           K_Quaternion& rotation) const;
    // The motion step's move on a drawn position: the local move turned by the turn's rotation
    // (no horizontal part while state 12 plays) and the displacement added, held to the map, and
    // the ground's rise followed unless the order keeps the height; no index or sight update.
    void ApplyDrawnMovement(const K_Vector3& localMove, const K_Vector3& displacement,
                            K_Vector3& position) const;
    // The seat of this rider on a horse placed at the transform: its attachment bone (flag 8)
    // on the horse's root bone, turned with the horse.
    void GetSeatOnHorse(const Unit& horse, const K_Vector3& horsePosition,
                        const K_Quaternion& horseRotation, K_Vector3& position,
                        K_Quaternion& rotation) const;

    UnitMotion m_MotionRecord;      // position, velocity, speed and the steering values
    PathRejectList m_PathRejects;   // sectors found too far by path from the unit's own sector
    int32_t m_StepCounter = 0;      // 5 .. 0 over a move's turns; work of a sixth turn at 0
    int32_t m_LookAheadInUse = 0;   // the steering aims at the look-ahead point
    int32_t m_GroupSteering = 0;    // group steering every turn, not every sixth
    float m_Extents[3] = {0.0f, 0.0f, 0.0f};
    K_Vector3 m_LastStepPositions[3]; // before moving on, after steering, at the end

    // Battle gear, the attachment record and the rest of the state upkeep (RiziruGear.cpp,
    // AttachmentRecord.cpp, Unit_Upkeep.cpp, Unit_Techniques.cpp).
    RiziruGear* m_pRiziruGear = nullptr; // the gear manager's item the unit carries, or null
    int32_t m_RiziruGearOn = 0;          // the gear is switched on
    int32_t m_RiziruGearRequest = 0;     // a use of the gear is asked for
    AttachmentRecord m_Attachment;       // the rider's seat on its horse
    int32_t m_LocalGroup = -1; // the local control group: this machine's, never read by the turn
    // The local control group and the group of the game's replicated selections (-1 none),
    // which a building keeps for a unit it takes in and gives to the unit that comes out.
    void GetControlGroups(int32_t& local, int32_t& replicated) const;
    void SetControlGroups(int32_t local, int32_t replicated);
    // Ability objects: those of others (and its own) that have the unit among their targets and
    // whose modifiers act on it, and those it carries besides its gear (its type's default
    // ability and granted ones).
    K_List<MagicAbility*> m_TargetingAbilities;
    K_List<MagicAbility*> m_CarriedAbilities;
    // The item goes back to the gear manager and the unit is left without gear.
    void ReleaseRiziruGear();
    // Gear choice, equipment, switching and the abilities' hold on the unit (Unit_Gear.cpp).
    // A rider's gear and its horse's act as one: most operations read the horse's gear while
    // the unit rides.
    const Data_RiziruGear* FindRiziruGearForBuilding(int32_t buildingType) const;
    const Data_RiziruGear* FindRiziruGearOfKind(int32_t kind) const;
    int CanGetRiziruGearAt(int32_t buildingType) const;
    int32_t GetRiziruGearIdForBuilding(int32_t buildingType) const;
    int EquipRiziruGearFromBuilding(int32_t buildingType);
    void EquipRiziruGear(int32_t gearType);
    void ReplaceRiziruGear(int32_t gearType);
    RiziruGear* GetRiziruGear(int ofMount) const;
    void ToggleRiziruGear(int byCommand);
    void SwitchRiziruGearOn(int byCommand);
    void SwitchRiziruGearOff(int byCommand);
    // After a dismount or a throw: gear whose ability is always on is switched on again at once
    // (its request flag set through rider and horse); gear that is on, refuses or has another
    // ability stays as it is.
    void RestoreAlwaysOnGear();
    void CancelGearTargeting();
    void SetRiziruGearRequest(int32_t value);
    void SetRiziruGearOn(int32_t value);
    int CanToggleRiziruGear();
    int IsAbilityBusy();
    int ComputeAbilityBusyAt(uint32_t level); // IsAbilityBusyAt's answer when no seam overrides it
    int IsAttackLockedByAbility();
    int IsGearAwaitingTarget();
    int HasGearTargetSpec();
    int32_t GetGearTargetKind();
    int32_t GetGearAbilityCharges();
    int GetGearMeleeRule(); // -1: the gear does not decide
    int32_t CountAbilities(int32_t abilityId) const;
    MagicAbility* AddCarriedAbility(int32_t abilityId);
    void PruneCarriedAbilities();
    void RemoveCarriedAbility(MagicAbility* pAbility);
    void StopBusyAbilities();
    void TriggerOnStrike(Unit* pTarget);
    void TriggerByEvent(int32_t abilityId);
    void TriggerOnDeath();
    void TriggerOnDamage(Unit* pAttacker, int flag);
    int32_t m_InDamageTrigger = 0; // stops a damage trigger from starting another
    // Using the gear on a chosen target: in reach by the ability's range kind it is switched on
    // (the gear order), else the unit first walks into reach. The target is kept in the unit's
    // attack target (handle, kind, point; a point has kind -1 and no handle).
    void UseRiziruGearOnUnit(Unit* pTarget);
    void UseRiziruGearOnUnitPosition(Unit* pTarget);
    // The walk a use on a unit pushed ends once the aimed unit is within the gear's reach, and
    // follows it when it has left the spot the walk was going to (every turn, before the order).
    void CheckGearApproach();
    void UseRiziruGearOnObject(WorldObject* pObject);
    void UseRiziruGearAtPosition(float x, float y);
    int IsGearTargeting(uint32_t handle); // handle 0: any target
    Unit* GetGearTargetUnit();
    void TriggerByEventAt(int32_t abilityId, const K_Vector3& point, WorldObject* pObject);
    int CanStartAbility() const;
    // The unit's shots and the abilities that wait for them (launch commands, projectile end).
    void OnProjectileLaunched(uint32_t projectileHandle);
    void OnProjectileEnded(uint32_t projectileHandle, const K_Vector3& point, Unit* pHit);
    // The owner's learned techniques that the unit lacks and that apply to it: the technique
    // bit, health by the last kind-13 slot, the sight radius refreshed.
    void ApplyLearnedTechniques(int32_t player);
    // Into a standing watchtower at once (scripts): on its top, guarding. 0, and nothing
    // changed, for a unit that cannot go in (dead, riding or ridden, in another tower) or a
    // tower that is not a complete standing one or holds another living unit.
    int EnterTower(uint32_t building);
    float GetTowerFade() const;         // 0..1 over the 600 ms of a tower's displacement
    // Watchtowers (Unit_Watchtower.cpp): climbing in (34) and down (35), standing guard on top
    // (36), teleporting between the towers of clan 2 (37), falling from a destroyed tower (38)
    // and a body coming down from one (39). The climbs keep their phase in the order's words.
    void UpdateEnterWatchtower(uint32_t now);
    void UpdateLeaveWatchtower(uint32_t now);
    void UpdateInWatchtower(uint32_t now);
    void UpdateTeleportWatchtower(uint32_t now);
    void UpdateFallFromWatchtower(uint32_t now);
    void UpdateDieInWatchtower(uint32_t now);
    void CheckTowerGuard(); // a garrisoned unit that lost its tower orders guards again
    void UseLinkedTower();
    void LeaveTowerLinks(); // the unit and its tower no longer name each other
    void StartTowerDrop(uint32_t now); // a unit killed on its tower: the body comes down
    int StepTowerDrop(uint32_t now);   // 1 while the body is still coming down
    uint32_t m_Tower = kNoHandle;      // the watchtower the unit stands in, by handle
    int32_t m_TowerDrop = 0;
    uint32_t m_TowerDropStart = 0, m_TowerDropTime = 0; // game ms
    K_Vector3 m_TowerDropFrom, m_TowerDropTo;
    int IsStaminaFull() const;
    int IsType19Class() const; // type 19, or 130 in expansion games
    // A loaded battle gear goes back on its unit: 1 stored, 0 (nothing changed) when the unit
    // carries a gear already.
    int AttachRiziruGear(RiziruGear* pGear);

private:
    friend struct UnitSavedPart; // the saved game's units part (Units_IO.cpp)
    void InitModel(const char* pFatalFormat);
    void SetupModelAndPlacement(int32_t startFrame);
    void UpdateIndexes();
    int ModelName(K_String& name) const;
};

// The live unit of a handle: null for a slot of 2000 or more, an inactive unit, or (without
// anyGeneration) a handle of another generation.
Unit* GetUnitByHandle(uint32_t handle, int anyGeneration);

// Movement and combat: a move's or an attack's target object by its kind (0 unit, 1 building,
// 2 object, 3 static object, 11 magic object) and handle, of the handle's generation; null for
// none, for another kind and for handle 0xFFFF.
WorldObject* GetObjectByKindAndHandle(int32_t kind, uint32_t handle);
// How near an attacker must come to an object: a unit's radius, more for buildings and objects.
float GetObjectReachRadius(WorldObject* pObject);

// The path finders and sector maps of the pathing categories that units plan with (set by game
// set-up; a category without a finder plans with the walkers' one), and the units' answers to
// the world model's steering and free-position searches.
PathFinderTable& GetUnitPathFinders();
void SetUnitSectorMap(int32_t category, const SectorMap* pMap);
const SectorMap* GetUnitSectorMap(int32_t category);
void InstallUnitPathingSeam();
