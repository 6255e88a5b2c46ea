#pragma once
// A thing in the world that is neither unit, building nor scenery: rice fields, boulders, loads of
// rice and water set down by peasants, forest-alert spawners and other typed props, typed by
// Data_Objects. Instances live in ObjectManager's pool of 4000; their per-turn update is
// simulation (every draw from gObjectRand), the display copy is what drawing reads between turns.
#include "k_standard/K_Color.h"
#include "world/WorldObject.h"

#include <cstdint>

class Effect;
class K_File;
class K_Matrix;
class K_OrientedBox;
class ModelInstance;
class VisualObject;
struct Data_Objects;

constexpr int32_t kObjectVersion = 100;
constexpr int32_t kObjectTypeCount = 62;
constexpr int32_t kObjectTypeSpawner = 6;
constexpr int32_t kObjectTypeBoulder41 = 41;
constexpr int32_t kObjectTypeBoulder42 = 42; // also breaks up when placed off the map
constexpr int32_t kObjectTypeBoulder49 = 49;
constexpr int32_t kObjectTypeWaterLoad = 50;
constexpr int32_t kObjectTypeTimed51 = 51;
constexpr int32_t kObjectTypeTimed52 = 52;
constexpr int32_t kObjectTypeRiceLoad = 55;
constexpr int32_t kObjectTypeRiceField = 56;
constexpr int32_t kObjectType57 = 57;
// The three boulder types (41, 42, 49).
inline int IsBoulderObjectType(int32_t type) {
    return type == kObjectTypeBoulder41 || type == kObjectTypeBoulder42 || type == kObjectTypeBoulder49;
}
constexpr uint32_t kObjectRecordSize = 336;
constexpr uint16_t kNoClaimer = 0xFFFF;
constexpr uint32_t kLoadLifetime = 20000; // ms, water and rice loads

class Object : public WorldObject {
public:
    Object();
    ~Object() override;

    int IsDead() override { return m_Removed; }
    int IsHiddenFrom(int player) override;
    // The saved part (336 bytes). Load refuses a version other than 100 and a type outside
    // 0..61; nothing changes unless the whole part was read.
    int Load(K_File& file) override;
    int Save(K_File& file) override;

    int IsBoulder() const;
    // Walkers steer round it and no unit is put on it: not removed, and its type's model has
    // the collision flag (read from the data, so a game without images answers the same).
    int BlocksMovement() const;
    int IsWaterLoad() const { return m_Type == kObjectTypeWaterLoad; }
    int IsRiceLoad() const { return m_Type == kObjectTypeRiceLoad; }
    int IsRiceField() const { return m_Type == kObjectTypeRiceField; }
    int IsSpawner() const { return m_Type == kObjectTypeSpawner; }
    int IsTimed51() const { return m_Type == kObjectTypeTimed51; }
    int IsTimed52() const { return m_Type == kObjectTypeTimed52; }
    int IsFreeWaterLoad() const { return IsWaterLoad() && !m_Claimed; }
    int IsFreeRiceLoad() const { return IsRiceLoad() && !m_Claimed; }

    void Reset();
    // 1, or 0 for a type without a Data_Objects row (the object stays as it was).
    int Setup(int32_t type, int32_t owner, const K_Matrix& transform);
    void Remove();
    void Update(uint32_t now);

    void SetAmount(int32_t amount);
    void AddAmount(int32_t amount);
    void SubtractAmount(int32_t amount);
    int32_t GetAmount() const { return m_Amount; }
    void TakeDamage(int32_t amount, int32_t kind, int halve);

    void Claim(int on, uint16_t claimer);
    int IsClaimed() const { return m_Claimed; }
    int GetClaimer(uint16_t& claimer) const;
    void AddWater(uint32_t amount);
    int HasRiceToHarvest() const;
    int HasRiceAnyClaim() const;
    int IsRiceRipe() const;
    int CanHarvestRice(uint16_t claimer) const;
    int IsRiceLow() const;
    int IsFreeRiceField() const;
    int CanTendRiceField(uint16_t claimer) const;

    void GetBoundingBox(K_Vector3& centre, K_Vector3& halfExtents) const;
    int GetHitBox(K_OrientedBox& box, int index) const;
    int GetHitBoxCount() const;
    int IntersectRay(const K_Vector3& origin, const K_Vector3& direction) const;
    float GetHeading() const;
    void MoveTo(const K_Vector3& point);
    void SetPosition(float x, float y, float heightAboveGround);
    void SetTransform(const K_Matrix& transform);
    void Push(const K_Vector3& impulse);

    void PlaySound(int32_t event, float fade);
    void StopSound(float fade);
    void ForgetEndedSound();
    void SetAmbientSound(int32_t event);

    void Physics(uint32_t now, int display);
    void CheckCollisions();
    void BreakUp(float speed);
    void GrowRice(uint32_t now);
    void UpdateRiceLook();
    void UpdateSpawner(uint32_t now);
    float GetFade() const;
    void ReleaseTrail();

    // The 132-byte state record of the sync check and the game log.
    void BuildStateRecord(uint8_t* pOut) const;

    int32_t m_ObjectVersion;
    int32_t m_Type;
    int32_t m_Removed;
    int32_t m_Owner;
    uint32_t m_CreationRealTime;
    uint32_t m_CreationGameTime;
    ModelInstance* m_pModel; // shared with the type; never owned
    K_Color m_Tint;
    VisualObject* m_pImage;
    const Data_Objects* m_pTypeRecord;
    int32_t m_Amount; // 16.16
    int32_t m_SoundEvent;
    int32_t m_SoundHandle;
    int32_t m_BoulderOff; // a script's boulder switch: an off boulder takes no push
    K_Vector3 m_DisplayPosition;
    K_Quaternion m_DisplayOrientation;
    K_Quaternion m_DisplayRoll;
    K_Vector3 m_DisplayVelocity;
    K_Vector3 m_DisplayRollAxis;
    float m_DisplayRollAngle;
    uint32_t m_DisplayTime;
    int32_t m_AtRest;
    K_Quaternion m_Roll;
    K_Vector3 m_Velocity;
    K_Vector3 m_RollAxis;
    float m_RollAngle;
    float m_Radius;
    uint32_t m_BounceCount;
    float m_BoulderConstant;
    Effect* m_pRollingEffect;
    int32_t m_InWater;
    uint32_t m_CrushMarks;
    uint32_t m_SimulationTime;
    int32_t m_AlertParameter;
    int32_t m_AmbientSoundEvent;
    float m_TriggerRadius;
    int32_t m_AlertSoundEvent;
    int32_t m_AmbientLifeId;
    uint32_t m_LastAmbientSoundTime;
    uint32_t m_AmbientSoundInterval;
    uint32_t m_LastSpawnTime;
    int32_t m_SpawnArmed;
    int32_t m_SpawnerThrottle;
    int32_t m_RiceLook;
    int32_t m_Claimed;
    int32_t m_Claimer; // an ObjectHandle, 0xFFFF for none
    uint32_t m_WaterLevel;
    uint32_t m_GrowthAccumulator;
    int32_t m_Reserved2;
    uint32_t m_LastGrowthTime;
    uint32_t m_HalfRateCarry;
    int32_t m_Reserved3[2];

private:
    void ClearFields();
    void SetClampedAmount(int64_t amount);
    void TellIndexes();
    void Bounce(int struckAlive);
    int CollideWithUnit(WorldObject* pUnit);
    int CollideWithBuilding(WorldObject* pBuilding);
    int CollideWithObject(Object* pOther);
    int CollideWithStaticObject(WorldObject* pStatic);
    friend struct ObjectCollisions;
};
