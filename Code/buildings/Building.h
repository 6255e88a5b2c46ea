#pragma once
// One building placed in the world, of one of the 111 Data_Buildings types, owned by one of the
// ten players. Every record lives in the building manager's pool of 500 for the whole process:
// Init makes a free record a building, Release leaves it empty again. Others keep its 16-bit
// handle across turns; the record keeps units by handle too.
#include "buildings/BuildingModel.h"
#include "k_standard/K_List.h"
#include "k_standard/K_OrientedBox.h"
#include "units/OrderHandler.h"
#include "world/SightObject.h"

#include <cstdint>

struct Data_Buildings;
class FootprintEdges;
class Unit;

constexpr int32_t kBuildingTypeCount = 111;
constexpr int32_t kBuildingRecordVersion = 104;
constexpr uint32_t kMaxWorkPositions = 16;
constexpr uint32_t kMaxFirePoints = 8;
constexpr uint32_t kHorseSlotCount = 6;
constexpr uint32_t kBuildingNoHandle = 0xFFFF;
constexpr int32_t kExpireDelayMs = 13000;

enum BuildingState : int32_t {
    kBuildingNotPlaced = -1,
    kBuildingUnderConstruction = 0,
    kBuildingComplete = 1,
    kBuildingDestroyed = 2,
};

struct WorkPosition {
    uint32_t m_Unit; // handle of the unit holding it, kBuildingNoHandle when free
    int32_t m_Bone;
};

// A place on the model where fire shows (bones flagged 0x400, 0x1000, 0x800). The thresholds
// are drawing values: the fire level from which the point shows and at which it is full.
struct FirePoint {
    K_Vector3 m_Position; // in the world
    K_Quaternion m_Rotation;
    int32_t m_Bone;
    int32_t m_EffectType; // 84, 86 or 85
    float m_LowerThreshold;
    float m_UpperThreshold;
    uint32_t m_Effect; // 1 while presentation shows its effect
};

struct HorseSlot {
    int32_t m_InUse;
    int32_t m_Bone; // a bone flagged kBoneFlagHorseSlot
    int32_t m_Skin;
    int32_t m_StartTime; // game ms
    int32_t m_Direction; // 1 appearing, -1 disappearing, 0 still
    int32_t m_Duration;  // ms
    float m_Fraction;    // 0..1, 1.0 idle
};

// A unit taken over from the docking list: 13 words of its docking entry. m_Unit is the unit's
// handle; the words, in order (the first eleven are all a plain game saves):
enum HeldUnitWord {
    kHeldUnitType,          // -1 none
    kHeldCombineProgress,   // percent, 16.16; only the first entry's counts
    kHeldHealth,            // 16.16
    kHeldStamina,           // 16.16
    kHeldWarParty,
    kHeldLocalGroup,        // the two unit values given back: the control groups
    kHeldReplicatedGroup,
    kHeldGearType,
    kHeldDockTime,
    kHeldMaxHealth,
    kHeldMaxStamina,
    kHeldBay,
};
struct HeldUnitEntry {
    uint32_t m_Unit;
    int32_t m_Words[12];
};

// Clan ranges of building types (expansion games add 84, 85, 86 and 87 in that order).
int IsVovivuBuildingType(int32_t type);
int IsSerpentBuildingType(int32_t type);
int IsLotusBuildingType(int32_t type);
int IsWolfBuildingType(int32_t type);
int IsUniqueBuildingType(int32_t type); // the row's unique number; 0 empty or without a row
int IsExpansionGame();
// The Data_Buildings row of a type, null for an id outside 0..110 or without a row.
const Data_Buildings* FindBuildingType(int32_t type);

class Building : public SightObject {
public:
    Building();
    ~Building() override;

    // The world object's operations.
    int IsDead() override { return IsDestroyed(); }
    int IsHiddenFrom(int player) override;
    int IsAlliedWith(int player) override;
    virtual float GetObjectFactor() { return 1.0f; }
    // The saved game's building record (savegame/Buildings_IO.cpp); Load reads one over this
    // building, which must be of the record's type and owner.
    int Load(K_File& file) override;
    int Save(K_File& file) override;

    // Life cycle (the building manager's).
    void Reset();
    // 1, or 0 when the type has no row (the record is left empty). A model that cannot be
    // loaded stops the game.
    int Init(int32_t type, int32_t player, int32_t initialState);
    void Release();

    // State and identity.
    void SetState(int32_t state);
    void SetOwner(int32_t player);
    int IsComplete() const { return m_State == kBuildingComplete; }
    int IsUnderConstruction() const { return m_State == kBuildingUnderConstruction; }
    int IsDestroyedState() const { return m_State == kBuildingDestroyed; }
    int IsDestroyed() const { return IsFree() || m_State == kBuildingDestroyed || m_State == kBuildingNotPlaced; }
    int IsExpired() const;
    float GetRuinFade() const;
    int32_t GetType() const { return m_Type; }
    int32_t GetOwner() const { return m_Owner; }
    int32_t GetState() const { return m_State; }
    const Data_Buildings* GetTypeRecord() const { return m_pTypeRecord; }
    int32_t GetClan() const; // the type row's clan, -1 without one
    int32_t GetMaxHitPoints() const; // whole points, 0 without a row
    // The type's range; a complete watchtower whose occupant is not fighting sees half.
    float GetSightRange() const;
    void SetHitPointsPercent(int32_t percent); // 16.16 percent of the maximum
    void SetFireAmount(float amount);

    // Damage, fire and destruction. (Building_Damage.cpp)
    // damage in 16.16 hit points, fire a level to add, kind 0..5 (others take no multiplier).
    void TakeDamage(int32_t attackerPlayer, WorldObject* pAttacker, int32_t damage, float fire,
                    int32_t kind, int halve);
    void OnAttacked(Unit* pAttacker);
    void Kill();
    int IsDamaged() const;
    void AddFire(float amount, int32_t starter);
    void ReduceFire(float amount) { AddFire(-amount, -1); }
    void UpdateFire(uint32_t gameTime);
    void UpdateDamageLook(int showEffects);
    void BuildFirePoints();
    void SetFireThresholds();
    void UpdateFirePoints();
    void ShowFirePoint(uint32_t i, float level);
    void StopFireEffects();
    void ThrowBurningDebris(int32_t gameTime, int32_t count); // gameTime -1: at once
    void PlayFireSound(int32_t event, float fade);
    void StopFireSound(float fade);
    // The looping working sound of the type's row: it plays while the building stands complete
    // and undamaged, fades out over half a second once it shows damage, and stops at once
    // otherwise. Only the event is kept here; the sound itself lives in the presentation.
    void PlayAmbientSound(int32_t event, float fade);
    void StopAmbientSound(float fade);
    void UpdateAmbientSound();

    // Placement.
    void SetPosition(float x, float y, float z);
    void SetOrientation(const K_Quaternion& q);
    float GetFacingAngle() const;

    // Type tests; with complete set, true only for a complete building.
    int IsPeasantHut(int complete = 0) const;
    int IsWell(int complete = 0) const;
    int IsStable(int complete = 0) const;
    int IsType3(int complete = 0) const;
    int IsWatchtower(int complete = 0) const;
    int IsKeep(int complete = 0) const;
    int IsCryptBuilding(int complete = 0) const;
    int IsStorageKind(int complete = 0) const;
    int IsExpansionStorage(int complete = 0) const;

    // Expansion queries (0 or -1 outside expansion games).
    int32_t GetTransformType() const;
    int CanTransform() const { return GetTransformType() >= 0; }
    int CanAffordTransform() const;
    int IsTransforming() const { return IsExpansionGame() && m_Transforming; }
    int IsTransformDone() const { return IsExpansionGame() && m_TransformDone; }
    float GetTransformSpeed() const;

    // Model accessors.
    void AdvanceAnimation(uint32_t time) { m_Model.AdvanceAnimation(time); }
    void PlayAnimation(int index, uint32_t time) { m_Model.PlayAnimation(index, time); }
    void SetAnimationPosition(float position);
    float GetAnimationPosition() const { return m_Model.GetAnimationPosition(); }
    int GetAnimationIndex() const { return m_Model.GetAnimationIndex(); }
    uint32_t GetAttachPointCount(int kind) const { return m_Model.GetAttachPointCount(kind); }
    int GetAttachPoint(int kind, uint32_t index, K_OrientedBox& out) const;
    uint32_t GetBoneCount() const { return m_Model.GetBoneCount(); }
    uint32_t GetBoneFlags(uint32_t bone) const { return m_Model.GetBoneFlags(bone); }
    K_Vector3 GetBonePosition(uint32_t bone) const; // in the world
    void RefreshAttachPoints();
    void EnsureCubeAttachPoint(int32_t modelId);
    void EnsureFootprintAttachPoint(int32_t modelId);
    // The full x and y extents of a type's placement box from its model: 1, or 0 when the
    // model does not load or has no box.
    static int GetPlacementFootprint(int32_t type, float& width, float& depth);
    BuildingModel& GetModel() { return m_Model; }

    // Geometry.
    uint32_t GetHitBoxCount() const { return GetAttachPointCount(kAttachHit); }
    int GetHitBox(uint32_t i, K_OrientedBox& out) const; // in the world
    int IntersectRay(const K_Vector3& origin, const K_Vector3& direction, int wholeBody) const;
    // Drawing only: the local player's building makes see-through, for this frame, the visible
    // scenery of the fading types (the forest flag) whose box one of four rays meets, from the
    // camera eye toward the corners of its selection box at its height.
    void FadeSceneryInFront(const K_Vector3& eye, uint32_t frameTime) const;
    float DistanceToFootprint(const K_Vector3& point, K_Vector3& nearest) const;
    int FindNearestBone(int bit, const K_Vector3& point, uint32_t& index, float& distance) const;
    int GetBonePointWithFlag(int bit, K_Vector3& out) const;
    int GetBonePositionXY(int bit, float& x, float& y) const;
    const K_OrientedBox& GetFootprint() const { return m_Footprint; }
    // The footprint rectangle round the building's position, turned with it, as the free-place
    // searches and the steering see it; a model without a footprint point gives the body's box
    // instead (the one the indexes hold).
    void GetFootprintEdges(FootprintEdges& edges) const;

    // Work positions.
    uint32_t GetWorkPositionCount() const { return m_WorkPositionCount; }
    void CollectWorkPositions(int clearOccupants);
    void RefreshGeometry();
    int IsWorkPositionTaken(uint32_t i) const;
    void SetWorkPositionUnit(uint32_t i, uint32_t unit); // nothing past the count
    uint32_t GetWorkPositionUnit(uint32_t i) const;
    void ReleaseWorkPositions(uint32_t unit);
    uint32_t CountTakenWorkPositions() const;
    int AreAllSlotsTaken() const;
    K_Vector3 GetWorkPositionPoint(uint32_t i) const;
    K_Quaternion GetWorkPositionRotation(uint32_t i) const;
    int FindNearestFreeWorkPosition(const K_Vector3& point, uint32_t& index, float& distance) const;

    // Entry.
    int CanUnitTypeEnter(int32_t unitType) const;

    // The game turn and construction. (Building_Update.cpp)
    void Update(uint32_t gameTime);
    int AddConstructionWork(int32_t work); // 16.16 build points
    void CheckCompletion();
    void ChangeHitPoints(int32_t delta); // 16.16; losses ignored while invulnerable (Building_Damage.cpp)
    void AddTowerPower(int32_t delta);
    void SetTowerPower(int32_t value);
    // Tower powers (Building_Powers.cpp): the clan's cost spent from the tower power; clan 2's
    // watchtower strikes a hostile unit with lightning, the others release an ability.
    int CanUsePower() const;
    void UsePower();
    int StartStrike();
    void UpdateStrike(uint32_t time); // lands a pending strike 200 ms after it started
    class Unit* FindStrikeTarget();
    int HasTargetInRange();
    void SetOccupant(uint32_t unit) { m_Occupant = unit; }
    int IsOccupantFighting() const;
    void SendOccupantDown();

    // Stables.
    int IsStableFull() const;
    int IsStableEmpty() const;
    int32_t FindFreeHorseSlot() const; // -1 none
    int32_t FindLastHorseSlot() const; // -1 none
    int AddHorse(const Unit* pUnit);
    Unit* ReleaseStabledUnit();
    int32_t CountHorses() const;           // -1 when not a complete stable
    int32_t GetStabledHorseCount() const;  // -1 when not a complete stable
    void UpdateHorseSlots(uint32_t gameTime);

    // Transforms (expansion games; elsewhere they do nothing).
    int StartTransform();
    void AdvanceTransform();
    void CancelTransform();
    int FinishTransform();
    float GetTransformProgress() const;

    // Effect groups (drawing only) and the damage smoke.
    void StartWorkingEffects();
    void StopWorkingEffects();
    void StartGroup2Effects();
    void StopGroup2Effects();
    void SetTransformEffects(int on);
    void StopDamageSmoke();

    // Training, equipping, research, held units, units leaving. (Building_Training.cpp)
    int32_t GetTrainingResult(int32_t unitType) const; // -1 none
    int CanProduceUnitType(int32_t unitType) const;
    // 16.16 seconds; -65535 when no pair takes the type or the owner is missing.
    int32_t GetTrainingTime(int32_t unitType) const;
    int32_t GetResearchTime(int32_t techniqueId) const;
    int32_t GetEquipTime(int32_t gearId) const; // 16.16 seconds; -65535 for none
    int32_t GetProgress() const;         // 0..65536
    int32_t GetResearchProgress() const; // 0..65536 while researching
    int HasUnitInside() const { return m_UnitTypeInside != -1; }
    int IsEntranceTaken() const { return m_UnitInside != kBuildingNoHandle; }
    int32_t GetUnitInsideType() const { return m_UnitTypeInside; }
    uint32_t GetUnitInsideHandle() const { return m_UnitHandleInside; }
    int HasResearchItem() const { return m_ResearchItem != -1 && !m_Transforming; }
    int IsEquippingUnit() const { return HasUnitInside() && m_ResearchItem != -1; }
    int32_t GetResearchItem() const { return m_ResearchItem; }
    int AcceptUnitForTraining(Unit* pUnit);
    int AcceptUnit(Unit* pUnit); // for battle gear
    int StartResearch(int32_t techniqueId);
    void ClearResearch();
    void CancelResearch();
    int32_t CancelWork(); // 0xFFFF when a unit came out
    int ReserveEntrance(uint32_t unit, int32_t value);
    void ReleaseEntrance();
    int IsEntranceReservedBy(uint32_t unit) const { return m_UnitInside == unit; }
    // A reservation lapses once its unit no longer holds an order to go in here.
    void ExpireEntranceReservation();
    void SetSavedWarPartyMark(int32_t value) {
        if (HasUnitInside()) m_SavedWarPartyMark = value;
    }
    void SetRallyPoint(float x, float y, int32_t target, int32_t targetKind);
    Building* FindRallyBuilding() const;
    Unit* SpawnUnit(int32_t unitType, int32_t player);
    int SendUnitToRallyPoint(Unit* pUnit);
    void GiveBackCarriedOrders(Unit* pUnit);
    // The horses left waiting here (bound by the unit's home-building handle) join a unit that
    // comes out, up to the number of horses its type leads.
    void BindStabledHorses(Unit* pUnit);
    // A unit of type 50 trained at a type-68 stable takes the stable's horses along.
    void LeadStabledHorsesOut(Unit* pUnit);
    // Up to count horses out of this stable, each made a led horse (type 82) of the unit's player
    // that follows it; how many came out.
    int32_t LeadStabledHorsesTo(Unit* pUnit, int32_t count);
    static int32_t GetHorsesLedBy(const Unit& unit); // the most horses a unit of its type leads
    static void HandHorseTo(Unit& unit, Unit& horse);
    // A unit's call for horses: the player's complete stables (type 68) are tried in list order
    // until one has horses, which hands over as many as the unit may still lead; a unit already
    // leading all it may gives up its current order.
    static void CallHorsesFromStables(Unit* pOwner, int32_t player);
    void UpdateTraining(uint32_t gameTime);
    void UpdateEquipping(uint32_t gameTime);
    void UpdateResearch(uint32_t gameTime);
    // Combining (Building_HeldUnits.cpp): a full docking building of a combining type takes its
    // docked units over and, after the row's seconds, makes one unit of the row's result type;
    // a cancel or the building's end lets them out again.
    int TakeDockedUnits();
    void UpdateHeldUnits(uint32_t gameTime);
    void ReleaseHeldUnits();
    int IsHoldingDockedUnits() const { return m_HoldingUnits != 0; }
    // Lets out the unit inside and the held units, as a cancel does (before a transform or a
    // replacement takes the record).
    void LetOutUnits();

    // Fields in the record's order.
    int32_t m_Spare0;
    int32_t m_Type;
    int32_t m_State;
    int32_t m_StateTime;
    int32_t m_Owner;
    int32_t m_BuildPoints;  // 16.16
    int32_t m_HitPoints;    // 16.16
    int32_t m_TowerPower;   // 16.16, 0..1.0
    float m_FireAmount;     // 0..1
    int32_t m_Burning;
    BuildingModel m_Model;
    int32_t m_RallyFlagModel;   // the manager's shared models by index, -1 none
    int32_t m_SecondClanModel;
    int32_t m_HorseModel;
    int32_t m_StabledHorseCount;
    int32_t m_HasVisualBuilding;
    const Data_Buildings* m_pTypeRecord;
    int32_t m_AIMarks[2];
    uint32_t m_WorkPositionCount;
    WorkPosition m_WorkPositions[kMaxWorkPositions];
    uint32_t m_FirePointCount;
    FirePoint m_FirePoints[kMaxFirePoints];
    int32_t m_FireSpreadTime;
    int32_t m_FireSpreadInterval;
    int32_t m_WorkingEffectsOn;
    int32_t m_EffectGroup2On;
    int32_t m_LightningTime;
    int32_t m_LightningInterval;
    uint32_t m_UnitInside; // handle; kBuildingNoHandle none (the unit handle below is the stored one)
    int32_t m_UnitTypeInside;
    uint32_t m_UnitHandleInside;
    int32_t m_TrainingProgress; // 16.16 percent
    int32_t m_SavedHealth;
    int32_t m_SavedStamina;
    int32_t m_EntranceOrderValue;
    int32_t m_SavedWarPartyMark;
    uint32_t m_RiddenHorseHandle;
    int32_t m_SavedUnitValues[2];
    int32_t m_SavedBattleGear;
    int32_t m_SavedBattleGearValue;
    int32_t m_ResearchItem;
    int32_t m_ResearchProgress; // 16.16 percent
    K_List<HeldUnitEntry> m_HeldUnits;
    int32_t m_HoldingUnits;
    OrderHandler m_CarriedOrders;
    int32_t m_Highlighted;
    int32_t m_LocallySelected;
    // Control groups 0..9 (-1 none): the local player's own, set at once by its keys, and the
    // one every peer keeps alike from the group commands. Neither is in the saved game.
    int32_t m_LocalGroup;
    int32_t m_ReplicatedGroup;
    int32_t m_RallyPointSet;
    float m_RallyX, m_RallyY;
    int32_t m_RallyTarget;
    int32_t m_RallyTargetKind;
    int32_t m_FireSoundEvent;
    uint32_t m_FireSoundHandle;
    int32_t m_AmbientSoundEvent;
    uint32_t m_AmbientSoundHandle;
    Building* m_pNextOfType;
    Building* m_pPreviousOfType;
    uint32_t m_PathingSector;
    int32_t m_Spare1;
    K_OrientedBox m_Footprint;
    HorseSlot m_HorseSlots[kHorseSlotCount];
    uint32_t m_Occupant; // handle of the unit in a watchtower
    int32_t m_HutFlags[2];
    int32_t m_SpareSync;
    int32_t m_TowerStrikePending;
    int32_t m_TowerStrikeTime;
    K_Vector3 m_TowerStrikePoint;
    int32_t m_Spare3[3];
    int32_t m_Invulnerable;
    int32_t m_FireStarter;
    int32_t m_Transforming;
    int32_t m_TransformEffectsOn;
    int32_t m_TransformDone;
    int32_t m_DamageSmokeTime;
    int32_t m_DamageSmokeOn;
    int32_t m_RecordVersion;

private:
    void RunDestructionTail();  // what the call that took the hit points to 0 does once
    void EmptyOnDestruction();  // research lost, the unit inside and held units let out
    void TakeUnitInside(Unit* pUnit);
    void EmptyUnitInside();
    // The owner is an active computer player other than player 9: the computer players' notices
    // go to it.
    int HasComputerOwner() const;
    void TellCostsShort(Unit* pUnit, uint32_t rice, uint32_t water);
    void ClearFields();
    void ApplySizes(); // size vectors and sight radius from the current state
    void RemoveFromIndexes();
    void AddToIndexes();
    K_Vector3 ToWorld(const K_Vector3& modelPoint) const;
    K_OrientedBox BoxToWorld(const K_OrientedBox& box) const;
};
