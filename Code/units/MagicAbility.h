#pragma once
// An ability object: one running ability of the Data_Abilities table, pooled in the
// MagicAbilityManager. It belongs to an owner unit (its type's or its gear's ability), stands at
// a point, or follows a magic object; while switched on it follows its owner, gathers the units,
// buildings and objects in its radius, puts its effects on them, charges its upkeep and fires.
//
// What the abilities show (effects at the ability and on its targets, the owner's child models
// and material sets, decals) goes through AbilityPresentation, which a headless game leaves
// empty; nothing it answers changes the game. The rest of the world that is not built yet comes
// through AbilityWorldSeam:
//   the crypt manager's answers (abilities 77 and 216), the serpent and split-pair managers'
//   notices (231, 233, 198), calling horses from stables, the teleport's free spot and its
//   connection test, the weather's humidity, the gear a target is given or loses, granted
//   abilities, and watering a rice field.
#include "k_standard/K_List.h"
#include "world/WorldObject.h"

#include <cstdint>

class Unit;
class Building;
struct Data_Abilities;

constexpr int32_t kMagicAbilityVersion = 102;

// One effect an ability placed on a target (a unit or a building).
struct AbilityLink {
    int32_t m_Target = -1;    // handle
    int32_t m_TargetKind = 0; // 0 unit, 1 building
    uint32_t m_Effect = 0;    // the presentation's effect, 0 none
};

class AbilityPresentation {
public:
    virtual ~AbilityPresentation() {}
    // A Data_Effects effect at a point, following an object when one is given: 0 for none.
    virtual uint32_t StartEffect(int32_t, const K_Vector3&, WorldObject*) { return 0; }
    virtual int HasParticles(uint32_t) { return 0; } // the effect still plays
    virtual int RunsOn(uint32_t) { return 0; }       // its particles play on by themselves
    virtual void StopEffect(uint32_t) {}
    virtual void ForgetOwner(uint32_t) {}
    // The owner's child models and model effects of a group bit, on or off.
    virtual void SetGroup(Unit*, int32_t, int) {}
    // The owner's model binds a material set, then its player colour again.
    virtual void BindMaterialSet(Unit*, int32_t) {}
    virtual void PlaceDecal(int32_t, const K_Vector3&, const K_Vector3&) {}
};

class AbilityWorldSeam {
public:
    virtual ~AbilityWorldSeam() {}
    // The crypt manager: may ability 216 start here (owner, radius); ability 77's call.
    virtual int CrypAllows(Unit*, int32_t) { return 1; }
    virtual void CrypFire(int, const K_Vector3&, int32_t, int32_t, int32_t) {}
    virtual void CrypFireOwner(Unit*, int32_t) {}
    virtual void TellSerpentManager(int32_t, Unit*) {} // abilities 231 and 233
    virtual void TellSplitPairManager(Unit*) {}        // ability 198
    virtual void CallHorses(Unit*, int) {}             // from the player's stables
    virtual void CatchWildHorse(Unit*, int) {}         // ability 43
    virtual void RaiseHumidity(int32_t) {}             // the weather's target humidity
    // A free spot of the size within the radius of a point; 1 with one.
    virtual int FindFreeSpot(const K_Vector3&, float, float, K_Vector3&) { return 0; }
    // The spot and the unit are connected for walking (sectors, roadblocks).
    virtual int AreConnected(Unit*, const K_Vector3&) { return 0; }
    virtual int AllowsUnreachableTeleport() { return 0; }
    // Battle gear of affected units: take it off (refund in percent), equip a kind.
    virtual void TakeGear(Unit*, int, int32_t) {}
    virtual void EquipGearOfKind(Unit*, int32_t) {}
    virtual void EquipGear(Unit*, int32_t, int) {} // a gear id, switched on when asked
    virtual int CanTakeGearOfKind(Unit*, int32_t) { return 0; }
    virtual void GrantAbility(Unit*, int32_t) {}
    virtual void WaterRiceField(WorldObject*, int32_t) {}
};

extern AbilityPresentation* gpAbilityPresentation; // never null
extern AbilityWorldSeam* gpAbilityWorldSeam;       // never null
void ResetAbilitySeams();

class MagicAbility : public WorldObject {
public:
    MagicAbility();
    ~MagicAbility() override;

    int Load(K_File&) override { return 0; }
    int Save(K_File&) override { return 0; }

    void ResetFields();
    // Set-up by one of the manager's creators (owner and holder may be null).
    void Setup(int32_t abilityId, const Data_Abilities* pRow, int player, Unit* pOwner,
               WorldObject* pHolder);

    // Switching: 1 when the state was changed (read m_Active to learn whether it is on).
    int SetActive(int on);
    int CanActivate(int costsOnly);
    int CanToggle();
    int CanSwitchOff();
    void Stop();
    void Free();
    void UpdateTurn(uint32_t now);
    void SetPosition(const K_Vector3& point) { m_Position = point; }
    void SetOrientation(const K_Quaternion& rotation) { m_Orientation = rotation; }

    // Targets.
    void GatherTargets(float scale);
    void TargetOwner();
    int CanAffect(Unit* pUnit);
    void LetGoOfUnit(Unit* pUnit);
    void LetGoOfBuilding(Building* pBuilding);
    void LetGoOfAllTargets();
    // A use aimed at one unit: every other target is let go and the unit becomes the first
    // affected one when the ability can affect it; 1 when it did.
    int AimAtUnit(Unit* pUnit);
    Unit* GetFirstAffectedUnit() const;
    void ReleaseEffects();
    // After a saved game put the ability back: its effects and the owner's looks again.
    void RestoreEffects();

    // The four steps of the ability's row.
    int Activate();
    int Deactivate();
    void Upkeep(uint32_t now);
    void Fire();
    void ApplyDamage(WorldObject* pTarget, int perSecond);
    void DrainTowerPower();

    // The owner's learned techniques on this ability: the product of the values of effect kind
    // 7 (duration), 8 (radius) or 9 (stamina cost); 1.0 without an owner.
    float GetTechniqueMultiplier(int32_t effectKind) const;
    int32_t GetTechniqueCharges() const; // effect kind 6

    int32_t GetAbilityId() const { return m_AbilityId; }
    const Data_Abilities* GetRow() const { return m_pRow; }
    int IsActive() const { return m_Active; }
    Unit* GetOwner() const { return m_pOwner; }
    int GetPlayer() const { return m_Player; }
    uint32_t GetSummonedCount() const { return m_SummonedUnits.GetCount(); }
    int IsAffecting(const Unit* pUnit) const;

    int32_t m_AbilityId;
    K_List<int32_t> m_AffectedUnits; // handles
    K_List<int32_t> m_AffectedObjects;
    K_List<int32_t> m_AffectedStaticObjects;
    K_List<int32_t> m_AffectedBuildings;
    K_List<int32_t> m_AreaUnits;
    K_List<int32_t> m_AreaBuildings;
    K_List<int32_t> m_CreatedMagicObjects; // handles, oldest first
    int32_t m_Active;
    Unit* m_pOwner;
    int32_t m_OwnerDead;
    WorldObject* m_pHolder;
    int32_t m_Player;
    int32_t m_Charges;
    uint32_t m_Effect; // the presentation's effect at the ability, 0 none
    uint32_t m_StartTime;
    int32_t m_TrackedProjectile;
    int32_t m_Freed;
    int32_t m_Started;
    K_List<int32_t> m_SummonedUnits; // handles of live units this ability made
    K_List<int32_t> m_Links;         // the manager's link records, by index
    const Data_Abilities* m_pRow;
    int32_t m_Version;

private:
    int HasOwnerAlive() const;
    void LetGoOfLink(int32_t link);
    void LetGoOfLinksOf(int32_t handle, int32_t kind);
    void TakeCastOrder(Unit* pUnit, int replace);
    void AddTargetEffect(WorldObject* pTarget, int32_t kind);
    void DropGoneMagicObjects();
    void DropDeadSummons();
    int Summon();
    int Teleport();
    int PayFireCosts();
};
