#pragma once
// One shot in flight: a pooled world object (kind 5) owned by the projectile manager. It is set
// up from its type row, launched with a velocity or aimed at a target, moved each game turn by
// its flight mode, tests its path against units, the other objects (through the projectile
// seam), water and the ground, deals its damage through the hit unit's own TakeDamage and then
// does what its row says for the surface it hit. Every random draw comes from gProjectileRand,
// in a fixed order, so every peer flies the same shots; frames move only the drawn copy.
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "world/WorldObject.h"

#include <cstdint>

struct Data_Projectiles;
class Unit;

constexpr int32_t kProjectileTypeCount = 131;
constexpr uint32_t kProjectileHitListSize = 10;

// The type row as the flight reads it. The stored row keeps several float columns as raw words;
// FromRow takes them apart by column.
struct ProjectileType {
    int32_t m_Id = -1;
    int32_t m_VisualKind = 0;
    int32_t m_WeaponId = -1;
    float m_Speed = 0.0f;
    float m_Clearance = 0.0f; // flight mode 5's height above ground
    int32_t m_FlightMode = 0; // 1 solved only, 3 ballistic, 4 straight, 5 terrain following
    float m_BottomOffset = 0.0f;
    float m_Gravity = 0.0f; // x 9.8; 0 also makes the launch solution use the 3-D distance
    float m_Lifetime = 0.0f;
    float m_ImpactFadeStart = 0.0f, m_ImpactFadeEnd = 0.0f;
    float m_SpinBase[3] = {0, 0, 0};
    float m_SpinRange[3] = {0, 0, 0};
    float m_SpinRate = 0.0f, m_SpinRateRange = 0.0f;
    int32_t m_LaunchEffect = -1;
    int32_t m_TrailEffect = -1;
    int32_t m_UnitEffect[4] = {-1, -1, -1, -1};   // by armour class 0..3
    int32_t m_GroundEffect[7] = {-1, -1, -1, -1, -1, -1, -1}; // by ground type 0..6
    int32_t m_WaterEffect = -1;
    int32_t m_ExpiryEffect = -1;
    int32_t m_LaunchSound = -1;
    int32_t m_UnitSound[4] = {-1, -1, -1, -1};
    int32_t m_GroundSound[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t m_WaterSound = -1;
    int32_t m_ExpirySound = -1;
    int32_t m_Homing = 0;
    int32_t m_Beam = -1;
    float m_Scale = 1.0f, m_ScaleGrowth = 0.0f, m_ScaleLimit = 0.0f;
    int32_t m_UnitAction[4] = {-1, -1, -1, -1};
    int32_t m_GroundAction[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t m_WaterAction = -1;
    float m_Restitution = 0.0f;
    int32_t m_ImpactObjectType = -1;
    float m_FadeStart = 0.0f, m_FadeEnd = 0.0f;
    int32_t m_EmittedType = -1;
    int32_t m_EmitSpread = 0;
    float m_EmitRate = 0.0f;
    float m_EmitSpeedMin = 0.0f, m_EmitSpeedMax = 0.0f;
    int32_t m_SpawnedType = -1;
    int32_t m_SpawnSpread = 0;
    int32_t m_SpawnCountMin = 0, m_SpawnCountMax = 0;
    float m_SpawnSpeedMin = 0.0f, m_SpawnSpeedMax = 0.0f;
    int32_t m_NoObjectHits = 0;
    int32_t m_Pierce = 1;
    int32_t m_RestAfter = 0; // ground impacts before it lies still
    int32_t m_Decal = -1;
    int32_t m_Deflectable = 0;
    float m_DeflectFactor = 0.0f;

    static ProjectileType FromRow(const Data_Projectiles& row);
};

// The segment from a to b against an axis-aligned box: 1 with the point where it enters (its
// start when it begins inside), 0 when it misses.
int SegmentMeetsBox(const K_Vector3& a, const K_Vector3& b, const K_Vector3& lo,
                    const K_Vector3& hi, K_Vector3& point);

// The damage of one shot.
struct AttackInfo {
    float m_Damage = 0.0f;
    float m_StaminaDamage = 0.0f;
    int32_t m_Weapon = -1;
    int32_t m_DamageKind = -1;
    float m_SplashRadius = 0.0f;
    int32_t m_SplashHurtsAllies = 1;
    int32_t m_SplashNoFalloff = 0;
    int32_t m_Burn = 0;
    float m_LifeDrain = 0.0f;
    float m_StaminaDrain = 0.0f;
    int32_t m_BurnTime = 0;
    float m_BuildingFire = 0.0f;
};

enum ProjectileState : int32_t {
    kProjectileEnded = 0,
    kProjectileSetUp = 1,
    kProjectileFlying = 2,
    kProjectileStuck = 3,
    kProjectileFloating = 4,
};

// Impact surfaces.
enum ProjectileSurface : int32_t { kSurfaceUnit = 0, kSurfaceObject = 1, kSurfaceGround = 2 };

class Projectile : public WorldObject {
public:
    Projectile();

    // Set-up: the type (null row: the projectile stays ended), owner, firer and the target's
    // height for a unit firer's height bonus (0: none).
    void Init(const ProjectileType* pType, int player, uint32_t firerHandle, int32_t firerKind,
              float targetHeight);
    void SetTargetPosition(const K_Vector3& point);
    void SetTarget(WorldObject* pTarget, const K_Vector3& point);
    void Launch(const K_Vector3& start, const K_Vector3& velocity);
    void LaunchAtTarget(const K_Vector3& start);
    void LaunchFromGroundPoint(float x, float y, float height);
    void UpdateTurn(uint32_t now);
    void UpdateFrame(uint32_t frameTime); // the drawn copy only
    int IsEnded() const { return m_State == kProjectileEnded; }
    int GetPlayer() const { return m_Player; }
    void End();
    void Reset();

    // The launch velocity toward a point from the position: 0 when there is none (a speed of 0
    // or less, or a flight time of 0 or not finite). Public for the launch commands' intercept.
    int SolveLaunchVelocity(const K_Vector3& point);

    // The hit list as the world's object queries use it: 1 when the object may still be hit
    // (not the firer, not on the list, and the list below the type's piercing count and 10).
    int TakesHitOn(uint32_t kind, uint32_t handle) const;
    void AddToHitList(uint32_t kind, uint32_t handle);
    // Turns the flight by a random angle up to the given degrees (the speed is kept).
    void Deflect(float maximumDegrees);

    const ProjectileType* m_pType = nullptr;
    int32_t m_TypeId = -1;
    int32_t m_State = kProjectileEnded;
    uint32_t m_StateTime = 0;
    float m_Alpha = 1.0f;
    int32_t m_Player = -1;
    uint32_t m_FirerHandle = 0xFFFF;
    int32_t m_FirerKind = -1;
    uint32_t m_HitList[kProjectileHitListSize][2] = {}; // (kind, handle)
    uint32_t m_HitCount = 0;
    int32_t m_GroundContactTurns = 0;
    int32_t m_ReversalCount = 0;
    int32_t m_GroundHits = 0;
    uint32_t m_TargetKind = 0xFFFFFFFF; // the target object, found again by kind and handle
    uint32_t m_TargetHandle = 0xFFFF;
    K_Vector3 m_TargetPoint;
    K_Vector3 m_HitOffset, m_HitPoint;
    uint32_t m_TurnTime = 0;
    float m_Scale = 1.0f;
    K_Vector3 m_SpinAxis;
    K_Quaternion m_Spin;
    float m_SpinRate = 0.0f;
    int32_t m_AtRest = 0;
    int32_t m_DecalPlaced = 0;
    int32_t m_BobPhase = 0;
    uint32_t m_BobStart = 0;
    int32_t m_TrailCreated = 0;
    K_Vector3 m_DrawnPosition, m_DrawnVelocity;
    K_Quaternion m_DrawnOrientation, m_DrawnSpin;
    float m_DrawnSpinRate = 0.0f;
    uint32_t m_FrameTime = 0;
    AttackInfo m_Attack;

private:
    WorldObject* GetTarget() const;
    Unit* GetFiringUnit() const;
    int StepFlight(K_Vector3& position, K_Vector3& velocity, float dt, int simulated);
    void FlightStep(uint32_t now, float dt);
    int FindUnitHit(const K_Vector3& from, const K_Vector3& to, K_Vector3& hitPoint,
                    WorldObject*& pHit);
    int FindBuildingHit(const K_Vector3& from, const K_Vector3& to, K_Vector3& hitPoint,
                        WorldObject*& pHit);
    int IsOnHitList(uint32_t kind, uint32_t handle) const;
    int FindGroundHit(const K_Vector3& from, const K_Vector3& to, K_Vector3& hitPoint);
    void Impact(int objectFlag, const K_Vector3& hitPoint, const K_Vector3& oldPosition,
                WorldObject* pHit);
    void ImpactOnObject(const K_Vector3& hitPoint, const K_Vector3& oldPosition, WorldObject* pHit,
                        Unit* pFirer);
    void ImpactAction(int32_t action, int32_t surface, const K_Vector3& oldPosition);
    void BounceAndRoll(const K_Vector3& oldPosition);
    void Spawn(int32_t type, const K_Vector3& start, const K_Vector3& direction, int32_t spread,
               float speedMin, float speedMax, int32_t count);
    void FadeAfterImpact(uint32_t now);
    void Expire();
    void PlaySound(int32_t id);
    float GetMapWidth() const;
    float GetMapHeight() const;
};
