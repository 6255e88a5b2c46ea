/*
 * Flies projectiles from launch to impact, turn by turn, and deals out the damage they carry. Init
 * fixes the attack and the spin, a launch method sets the velocity, and UpdateTurn then drives
 * FlightStep, which moves the projectile, looks for hits and hands them to Impact. Impact applies
 * the damage and passes an action number to ImpactAction, which sticks, bounces, spawns, floats or
 * ends the projectile. The simulated position and velocity have drawn twins that UpdateFrame moves
 * between turns. World queries and presentation go through gProjectileSeams, and random choices
 * draw from gProjectileRand, so the order of draws matters.
 */
#include "units/Projectile.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"

#include "database/DatLoader.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_SineTable.h"
#include "net/Turns.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace projectile_internal {

// SolveLaunchVelocity writes half of this value out as 4.9, so the two have to change together or
// arcs will miss the point they were solved for.
constexpr float kGravity = 9.8f;

K_Vector3 Add(const K_Vector3& a, const K_Vector3& b) {
    return K_Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
K_Vector3 Sub(const K_Vector3& a, const K_Vector3& b) {
    return K_Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
K_Vector3 Mul(const K_Vector3& a, float s) {
    return K_Vector3(a.x * s, a.y * s, a.z * s);
}
float Dot(const K_Vector3& a, const K_Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
K_Vector3 Normalised(K_Vector3 v) {
    v.Normalize();
    return v;
}

// The 16.16 value of x: the integer part of x x 65536 + 0.5.
int32_t Fixed(float x) {
    // Kept within +-0x7FFFFFFF so that a negation stays whole; a value that is not a number
    // deals nothing.
    const float v = x * 65536.0f + 0.5f;
    // Only a value that is not a number differs from itself. It must be caught here because both
    // range tests below are false for it, and converting it to an integer is undefined.
    if (v != v) return 0;
    // 2147483520 is the largest float below 2 to the 31st, so what passes both limits fits an
    // int32_t. For example, x = 40000 gives about 2.6 billion and is held at 0x7FFFFFFF.
    if (v >= 2147483520.0f) return 0x7FFFFFFF;
    if (v <= -2147483520.0f) return -0x7FFFFFFF;
    return int32_t(v);
}

// Turns v about an axis by degrees.
K_Vector3 Turned(const K_Vector3& v, const K_Vector3& axis, float degrees) {
    K_Quaternion q;
    q.RotateAxisAngleDeg(axis, degrees);
    K_Vector3 out = v;
    q.RotateVector(out);
    return out;
}

// The axis perpendicular to d that spawning and deflection turn about, itself turned by a random
// whole angle 0..360 about d.
K_Vector3 RandomPerpendicular(const K_Vector3& d) {
    K_Vector3 r(0.0f, 0.0f, 1.0f);
    // Crossing a nearly vertical d with the z axis would give an axis close to zero length, so a
    // horizontal reference is taken instead, along whichever of x and y d leans to less. For d =
    // (0, 0, 1) both leanings are 0 and x is chosen.
    if (std::fabs(d.z) > 0.99f)
        r = std::fabs(d.y) >= std::fabs(d.x) ? K_Vector3(1.0f, 0.0f, 0.0f) : K_Vector3(0.0f, 1.0f, 0.0f);
    K_Vector3 axis;
    axis.Cross(d, r);
    return Turned(axis, d, float(gProjectileRand.NextInRange(0, 360)));
}

// Gathers the keys of an index query, for units and for buildings alike. Only the first m_Count
// entries of m_Keys have been written.
struct UnitQuery {
    uint32_t m_Keys[64];
    uint32_t m_Count = 0;
};

// The query callback. Keys beyond the 64th are dropped without notice, so in a very dense crowd
// only the first 64 in the index's order are tested for a hit.
int CollectUnit(uint32_t key, void* pUser) {
    UnitQuery& q = *static_cast<UnitQuery*>(pUser);
    if (q.m_Count < 64) q.m_Keys[q.m_Count++] = key;
    return 1;
}

// Tells Impact which victims give nothing back: a hit on one of these types, or on any creature,
// still does its damage but feeds no life or stamina to the firer.
int IsAnimalForDrain(const Unit& unit) {
    const int32_t t = unit.m_Type;
    return t == 79 || t == 81 || t == 82 || t == 129 || t == 133 || t == 134 || unit.IsCreature();
}

ProjectileWorldSeam gWorld;
ProjectilePresentation gPresentation;

} // namespace projectile_internal

// Clips the segment against the box one axis at a time, keeping the stretch t0..t1 that lies
// inside on all axes so far. From (0,0,0) to (10,0,0) against a box with x from 4 to 6 and y and z
// from -1 to 1, x gives 0.4..0.6 and the point is (4,0,0). A segment that starts inside returns
// its own start, because t0 never drops below 0.
int SegmentMeetsBox(const K_Vector3& a, const K_Vector3& b, const K_Vector3& lo,
                    const K_Vector3& hi, K_Vector3& point) {
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = to[i] - from[i];
        // A segment parallel to this pair of faces would divide by zero. It is either outside them
        // for its whole length, or the axis sets no limit; lying exactly on a face counts as
        // inside.
        if (d == 0.0f) {
            if (from[i] < low[i] || from[i] > high[i]) return 0;
            continue;
        }
        float ta = (low[i] - from[i]) / d, tb = (high[i] - from[i]) / d;
        if (ta > tb) std::swap(ta, tb);
        if (ta > t0) t0 = ta;
        if (tb < t1) t1 = tb;
        if (t0 > t1) return 0;
    }
    point = K_Vector3(a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0, a.z + (b.z - a.z) * t0);
    return 1;
}

// The two seams used for every world query and every visible or audible result here. They point to
// the built-in objects until replaced, and they are used without a null test, so a replacement
// must fill both.
ProjectileSeams gProjectileSeams = {&projectile_internal::gWorld,
                                    &projectile_internal::gPresentation};

void ResetProjectileSeams() {
    gProjectileSeams = {&projectile_internal::gWorld, &projectile_internal::gPresentation};
}

float ProjectileWorldSeam::GetMapWidth() {
    return GetTerrainSeam().GetWorldWidth();
}
float ProjectileWorldSeam::GetMapHeight() {
    return GetTerrainSeam().GetWorldHeight();
}
float ProjectileWorldSeam::GetGroundHeight(float x, float y) {
    return GetTerrainSeam().GetHeight(x, y);
}
// The built-in ground is flat to the normal's eye, whatever GetGroundHeight says. With it,
// BounceAndRoll mirrors shots about the vertical and gives a rolling projectile no downhill push.
void ProjectileWorldSeam::GetGroundNormal(float, float, K_Vector3& normal) {
    normal = K_Vector3(0.0f, 0.0f, 1.0f);
}

// Copies a data row into the form used in flight. Most fields go across unchanged; the impact
// columns are reordered so that Impact can index them directly by armour class or ground type.
ProjectileType ProjectileType::FromRow(const Data_Projectiles& r) {
    ProjectileType t;
    t.m_Id = r.m_Id;
    t.m_VisualKind = r.m_Kind;
    t.m_WeaponId = r.m_Weapon;
    t.m_Speed = r.m_Speed;
    t.m_Clearance = r.m_Clearance;
    t.m_FlightMode = r.m_FlightModel;
    t.m_BottomOffset = r.m_BottomOffset;
    t.m_Gravity = r.m_GravityFactor;
    t.m_Lifetime = r.m_Lifetime;
    t.m_ImpactFadeStart = r.m_ImpactFadeStart;
    t.m_ImpactFadeEnd = r.m_ImpactFadeEnd;
    const float spinBase[3] = {r.m_SpinBaseX, r.m_SpinBaseY, r.m_SpinBaseZ};
    const float spinRange[3] = {r.m_SpinRangeX, r.m_SpinRangeY, r.m_SpinRangeZ};
    for (int i = 0; i < 3; ++i) {
        t.m_SpinBase[i] = spinBase[i];
        t.m_SpinRange[i] = spinRange[i];
    }
    t.m_SpinRate = r.m_SpinRate;
    t.m_SpinRateRange = r.m_SpinRateRange;
    t.m_LaunchEffect = r.m_LaunchEffect;
    t.m_TrailEffect = r.m_TrailEffect;
    // Columns 28..38: armour classes 1, 0, 2, 3, then ground types 0, 3, 2, water, 1, 4, 6;
    // the sounds 41..51 and actions 58..68 in the same order.
    const int32_t* actions = r.m_ImpactAction;
    // Entry i is the armour class that column i serves. Column 0 therefore fills class 1 and
    // column 1 fills class 0, while 2 and 3 stay in place.
    const int armour[4] = {1, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
        t.m_UnitEffect[armour[i]] = r.m_ImpactEffect[i];
        t.m_UnitSound[armour[i]] = r.m_ImpactSound[i];
        t.m_UnitAction[armour[i]] = actions[i];
    }
    // The same for the seven ground columns, which follow the four armour ones. The -1 marks
    // water, which has fields of its own: i = 3 reads column 7 into the water fields, and i = 4
    // reads column 8 into ground type 1.
    const int ground[7] = {0, 3, 2, -1, 1, 4, 6};
    for (int i = 0; i < 7; ++i) {
        if (ground[i] < 0) {
            t.m_WaterEffect = r.m_ImpactEffect[4 + i];
            t.m_WaterSound = r.m_ImpactSound[4 + i];
            t.m_WaterAction = actions[4 + i];
            continue;
        }
        t.m_GroundEffect[ground[i]] = r.m_ImpactEffect[4 + i];
        t.m_GroundSound[ground[i]] = r.m_ImpactSound[4 + i];
        t.m_GroundAction[ground[i]] = actions[4 + i];
    }
    // Ground type 5 is served by armour class 2.
    t.m_GroundEffect[5] = t.m_UnitEffect[2];
    t.m_GroundSound[5] = t.m_UnitSound[2];
    t.m_GroundAction[5] = t.m_UnitAction[2];
    t.m_ExpiryEffect = r.m_MissEffect;
    t.m_LaunchSound = r.m_LaunchSound;
    t.m_ExpirySound = r.m_MissSound;
    t.m_Homing = r.m_Homing;
    t.m_Beam = r.m_TrailBeam;
    t.m_Scale = r.m_Scale;
    t.m_ScaleGrowth = r.m_ScaleGrowth;
    t.m_ScaleLimit = r.m_ScaleLimit;
    t.m_Restitution = r.m_Restitution;
    t.m_ImpactObjectType = r.m_ImpactObjectType;
    t.m_FadeStart = r.m_FadeStart;
    t.m_FadeEnd = r.m_FadeEnd;
    t.m_EmittedType = r.m_SecondaryProjectile;
    t.m_EmitSpread = r.m_SecondarySpread;
    t.m_EmitRate = r.m_SecondaryRate;
    t.m_EmitSpeedMin = r.m_SecondaryMinSpeed;
    t.m_EmitSpeedMax = r.m_SecondaryMaxSpeed;
    t.m_SpawnedType = r.m_SpawnedProjectile;
    t.m_SpawnSpread = r.m_SpawnSpread;
    t.m_SpawnCountMin = r.m_SpawnCountMin;
    t.m_SpawnCountMax = r.m_SpawnCountMax;
    t.m_SpawnSpeedMin = r.m_SpawnMinSpeed;
    t.m_SpawnSpeedMax = r.m_SpawnMaxSpeed;
    t.m_NoObjectHits = r.m_NoHitTests;
    t.m_Pierce = r.m_Pierce;
    t.m_RestAfter = r.m_RestAfterGroundHits;
    t.m_Decal = r.m_ImpactDecal;
    t.m_Deflectable = r.m_StaticObjectHitFlag;
    t.m_DeflectFactor = r.m_StaticObjectHitFactor;
    return t;
}

Projectile::Projectile() {}

float Projectile::GetMapWidth() const {
    return gProjectileSeams.m_pWorld->GetMapWidth();
}
float Projectile::GetMapHeight() const {
    return gProjectileSeams.m_pWorld->GetMapHeight();
}

// A negative id means no sound, so callers pass table values on untested. The sound is placed at
// the simulated position, which FlightStep has already moved to the contact point when an object
// was hit.
void Projectile::PlaySound(int32_t id) {
    if (id >= 0) gProjectileSeams.m_pPresentation->PlaySound(id, m_Position);
}

// Looks the target up by kind and handle at each call instead of keeping a pointer, so callers
// must be ready for null on any turn. The handle 0xFFFF means that no object was targeted.
WorldObject* Projectile::GetTarget() const {
    if (m_TargetHandle == 0xFFFF) return nullptr;
    return GetObjectByKindAndHandle(int32_t(m_TargetKind), m_TargetHandle);
}

// Null when the projectile was fired by something other than a unit. Without the kind test, a
// building's handle could be taken for that of an unrelated unit.
Unit* Projectile::GetFiringUnit() const {
    if (m_FirerKind != kObjectKindUnit) return nullptr;
    return GetUnitByHandle(m_FirerHandle, 0);
}

// Prepares a projectile for launch; it does not move until one of the launch methods sets it
// flying. A null type leaves it ended, with no handle acquired and no random numbers drawn. The
// attack values are copied now, so a later change in the firer's own figures does not alter a
// shot's direct damage.
void Projectile::Init(const ProjectileType* pType, int player, uint32_t firerHandle,
                      int32_t firerKind, float targetHeight) {
    m_Player = player;
    m_FirerHandle = firerHandle & 0xFFFF;
    m_FirerKind = firerKind;
    m_Alpha = 1.0f;
    m_TypeId = pType ? pType->m_Id : -1;
    m_State = kProjectileSetUp;
    m_StateTime = 0;
    m_TargetKind = 0xFFFFFFFF;
    m_TargetHandle = 0xFFFF;
    m_TargetPoint = K_Vector3();
    m_HitOffset = m_HitPoint = K_Vector3();
    m_TrailCreated = m_DecalPlaced = m_AtRest = 0;
    m_GroundHits = m_GroundContactTurns = m_ReversalCount = 0;
    m_HitCount = 0;
    m_Attack = AttackInfo();
    m_pType = pType;
    m_Position = m_Motion = m_DrawnPosition = m_DrawnVelocity = K_Vector3();
    m_Orientation = m_DrawnOrientation = K_Quaternion();
    m_HalfExtents = K_Vector3(1.0f, 1.0f, 1.0f);
    m_BaseHalfExtents = K_Vector3(2.0f, 2.0f, 2.0f);
    if (!pType) {
        m_State = kProjectileEnded;
        return;
    }
    const ProjectileType& t = *pType;
    m_Scale = t.m_Scale;
    // The spin: three draws for the axis in the order z, y, x, a fourth for the rate.
    const float rz = gProjectileRand.NextFloat(-0.5f, 0.5f);
    const float ry = gProjectileRand.NextFloat(-0.5f, 0.5f);
    const float rx = gProjectileRand.NextFloat(-0.5f, 0.5f);
    // Each component is the base plus up to half the range either way: base 0 and range 2 give -1
    // to 1. With zero base and range the axis has no length and could not be normalised, hence the
    // fallback to z just below.
    m_SpinAxis = K_Vector3(t.m_SpinBase[0] + rx * t.m_SpinRange[0],
                           t.m_SpinBase[1] + ry * t.m_SpinRange[1],
                           t.m_SpinBase[2] + rz * t.m_SpinRange[2]);
    if (m_SpinAxis.x == 0.0f && m_SpinAxis.y == 0.0f && m_SpinAxis.z == 0.0f)
        m_SpinAxis = K_Vector3(0.0f, 0.0f, 1.0f);
    m_SpinAxis.Normalize();
    m_Spin = K_Quaternion();
    m_DrawnSpin = m_Spin;
    m_SpinRate = t.m_SpinRate + gProjectileRand.NextFloat(-0.5f, 0.5f) * t.m_SpinRateRange;
    m_DrawnSpinRate = m_SpinRate;

    // The damage: none, the firing unit's ranged attack, or the weapon row's.
    if (t.m_WeaponId >= 0) {
        if (firerKind == kObjectKindUnit) {
            // If the unit can no longer be found, the attack keeps its default values; the weapon
            // row is not consulted in its place.
            if (Unit* pUnit = GetUnitByHandle(m_FirerHandle, 0)) {
                // A target height of 0 means none was given, and the firer's own height stands in
                // for it. Spawn passes 0, so the children of a unit's shot take this path.
                const float height = targetHeight != 0.0f ? targetHeight : pUnit->m_Position.z;
                m_Attack.m_Damage = pUnit->GetWeaponDamage(1, pUnit, height);
                m_Attack.m_StaminaDamage = pUnit->GetWeaponStaminaDamage(1, pUnit, height);
                m_Attack.m_Weapon = pUnit->GetRangedWeapon(pUnit);
                m_Attack.m_DamageKind = pUnit->GetWeaponDamageKind(1, pUnit);
                m_Attack.m_SplashRadius = pUnit->GetWeaponSplashRadius(1, pUnit);
                m_Attack.m_SplashHurtsAllies = pUnit->GetWeaponSplashHurtsAllies(1, pUnit);
                m_Attack.m_SplashNoFalloff = pUnit->GetWeaponSplashNoFalloff(1, pUnit);
                m_Attack.m_LifeDrain = pUnit->GetWeaponLifeDrain(1, pUnit);
                m_Attack.m_StaminaDrain = pUnit->GetWeaponStaminaDrain(1, pUnit);
                m_Attack.m_BuildingFire = pUnit->GetWeaponBuildingFire(1, pUnit);
            }
        } else if (const Data_Weapons* pWeapon = gDatLoader.FindWeaponsRecord(t.m_WeaponId)) {
            m_Attack.m_Damage = pWeapon->m_Damage;
            m_Attack.m_StaminaDamage = pWeapon->m_StaminaDamage;
            m_Attack.m_DamageKind = pWeapon->m_DamageKind;
            m_Attack.m_SplashRadius = pWeapon->m_SplashRadius;
            m_Attack.m_SplashHurtsAllies = pWeapon->m_SplashHurtsAllies;
            m_Attack.m_SplashNoFalloff = pWeapon->m_SplashNoFalloff;
            m_Attack.m_LifeDrain = pWeapon->m_LifeDrain;
            m_Attack.m_StaminaDrain = pWeapon->m_StaminaDrain;
            m_Attack.m_BuildingFire = pWeapon->m_BuildingFire;
            m_Attack.m_Weapon = t.m_WeaponId;
        }
    } else {
        m_Attack.m_SplashHurtsAllies = 1;
    }
    if (t.m_Id == 66) m_Attack.m_Damage *= 2.0f;
    AcquireHandle();
}

// Aims at a bare point. The old target object is cleared as well, otherwise a homing type would go
// on following it.
void Projectile::SetTargetPosition(const K_Vector3& point) {
    m_TargetKind = 0xFFFFFFFF;
    m_TargetHandle = 0xFFFF;
    m_TargetPoint = point;
}

// The point is kept even when there is an object: LaunchAtTarget uses it for types that do not
// home, and for homing types whose target can no longer be found.
void Projectile::SetTarget(WorldObject* pTarget, const K_Vector3& point) {
    m_TargetKind = pTarget ? pTarget->GetKind() : 0xFFFFFFFF;
    m_TargetHandle = pTarget ? uint32_t(pTarget->GetHandle()) : 0xFFFF;
    m_TargetPoint = point;
}

// Sends the projectile off with a velocity the caller has already worked out; LaunchAtTarget
// solves one itself. The bounds are written as a negated test so that a coordinate that is not a
// number is refused too. A refused launch goes through End, so the firing unit still hears that
// its shot is over.
void Projectile::Launch(const K_Vector3& start, const K_Vector3& velocity) {
    if (!m_pType || !(start.x >= 0.0f && start.x < GetMapWidth() && start.y >= 0.0f &&
                      start.y < GetMapHeight())) {
        End();
        return;
    }
    const uint32_t now = gGameTimer.GetGameTime();
    m_State = kProjectileFlying;
    // All three clocks start together. The turn and frame clocks make the first steps cover only
    // the time since launch, and the state time is what lifetime, fading and emission are measured
    // from.
    m_StateTime = m_TurnTime = m_FrameTime = now;
    m_Motion = m_DrawnVelocity = velocity;
    m_Position = m_DrawnPosition = start;
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    if (m_pType->m_LaunchEffect >= 0) show.CreateEffect(m_pType->m_LaunchEffect, m_Position);
    PlaySound(m_pType->m_LaunchSound);
    if (m_pType->m_Beam >= 0) show.StartBeam(this, m_pType->m_Beam);
}

// Sets m_Motion so that the projectile reaches the point after distance / speed seconds. Returns
// 0, leaving m_Motion alone, when there is no usable time: a speed of 0 or a point at no distance.
// Callers answer 0 with an impact on the spot. A projectile at rest reports success and stays
// still.
int Projectile::SolveLaunchVelocity(const K_Vector3& point) {
    using namespace projectile_internal;
    if (m_AtRest) return 1;
    const ProjectileType& t = *m_pType;
    const K_Vector3 d = Sub(point, m_Position);
    // Under gravity, speed means speed over the ground, so height does not count towards the time.
    // A point straight above or below then has distance 0 and no solution.
    const float distance = t.m_Gravity != 0.0f ? std::sqrt(d.x * d.x + d.y * d.y) : d.Length();
    if (!(t.m_Speed > 0.0f)) return 0;
    const float time = distance / t.m_Speed;
    if (time == 0.0f || !std::isfinite(time)) return 0;
    switch (t.m_FlightMode) {
    case 1:
    case 3:
        // The extra upward speed is what gravity takes away over half the flight. With a level
        // point 20 away, speed 10 and gravity factor 1, the time is 2 s and the climb starts at
        // 9.8; after 2 s it has become -9.8 and the height is back where it began.
        m_Motion = K_Vector3(d.x / time, d.y / time, d.z / time + 4.9f * t.m_Gravity * time);
        break;
    case 4: m_Motion = K_Vector3(d.x / time, d.y / time, d.z / time); break;
    case 5: m_Motion = K_Vector3(d.x / time, d.y / time, 0.0f); break;
    default: break;
    }
    return 1;
}

void Projectile::LaunchAtTarget(const K_Vector3& start) {
    using namespace projectile_internal;
    if (!m_pType || !(start.x >= 0.0f && start.x < GetMapWidth() && start.y >= 0.0f &&
                      start.y < GetMapHeight())) {
        End();
        return;
    }
    const uint32_t now = gGameTimer.GetGameTime();
    m_State = kProjectileFlying;
    m_StateTime = m_TurnTime = m_FrameTime = now;
    m_Position = m_DrawnPosition = start;
    int solved;
    WorldObject* pTarget = m_pType->m_Homing ? GetTarget() : nullptr;
    if (pTarget) {
        // Aim where the target will be after the flight time.
        const float dx = pTarget->m_Position.x - m_Position.x;
        const float dy = pTarget->m_Position.y - m_Position.y;
        const float speed = m_pType->m_Speed;
        // The flight time is estimated to where the target stands now. SolveLaunchVelocity then
        // works out its own time to the led point, so the lead is an approximation that StepFlight
        // refines by aiming again each turn.
        const float time = speed > 0.0f ? std::sqrt(dx * dx + dy * dy) / speed : 0.0f;
        solved = 0;
        if (time != 0.0f && std::isfinite(time)) {
            K_Vector3 lead = pTarget->m_Motion;
            // The target's motion is held in its own frame and has to be turned by its orientation
            // before it can be added to a world position. A target moving at 3, with a flight time
            // of 2 s, is led by 6.
            pTarget->m_Orientation.RotateVector(lead);
            solved = SolveLaunchVelocity(Add(pTarget->m_Position, Mul(lead, time)));
        }
    } else {
        solved = SolveLaunchVelocity(m_TargetPoint);
    }
    m_DrawnVelocity = m_Motion;
    // With no solution the projectile strikes where it stands and the launch effect, sound and
    // beam are skipped. Impact may already have ended it, so nothing may follow here that assumes
    // flight.
    if (!solved) {
        Impact(1, m_Position, m_Position, nullptr);
        return;
    }
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    if (m_pType->m_LaunchEffect >= 0) show.CreateEffect(m_pType->m_LaunchEffect, m_Position);
    PlaySound(m_pType->m_LaunchSound);
    if (m_pType->m_Beam >= 0) show.StartBeam(this, m_pType->m_Beam);
}

void Projectile::LaunchFromGroundPoint(float x, float y, float height) {
    if (!(x >= 0.0f && x < GetMapWidth() && y >= 0.0f && y < GetMapHeight())) {
        End();
        return;
    }
    // The start was tested first so that the ground height is only asked for inside the map.
    // LaunchAtTarget makes the same test again for its other callers.
    LaunchAtTarget(K_Vector3(x, y, gProjectileSeams.m_pWorld->GetGroundHeight(x, y) + height));
}

// One step of dt seconds of the position and velocity given; 0 when a homing re-aim found no
// solution (the caller impacts at once).
int Projectile::StepFlight(K_Vector3& position, K_Vector3& velocity, float dt, int simulated) {
    using namespace projectile_internal;
    if (m_AtRest) return 1;
    const ProjectileType& t = *m_pType;
    WorldObject* pTarget = nullptr;
    // Only simulated steps may aim again. SolveLaunchVelocity reads m_Position and writes
    // m_Motion, so doing it for a drawn step would let the frame rate change the simulation.
    if (simulated && t.m_Homing) {
        pTarget = GetTarget();
        // A dead target is dropped and the projectile carries on with its last velocity, which in
        // mode 3 now falls under gravity.
        if (pTarget && pTarget->IsDead()) pTarget = nullptr;
    }
    if (pTarget) {
        const float dx = pTarget->m_Position.x - position.x;
        const float dy = pTarget->m_Position.y - position.y;
        if (!(t.m_Speed > 0.0f)) return 0;
        const float time = std::sqrt(dx * dx + dy * dy) / t.m_Speed;
        if (time == 0.0f || !std::isfinite(time)) return 0;
        K_Vector3 lead = pTarget->m_Motion;
        pTarget->m_Orientation.RotateVector(lead);
        if (!SolveLaunchVelocity(Add(pTarget->m_Position, Mul(lead, time)))) return 0;
        velocity = m_Motion;
    }
    switch (t.m_FlightMode) {
    case 3:
        // While homing, the velocity was solved afresh a moment ago with gravity's share in it.
        // The arc comes from solving again every turn, so gravity is not subtracted a second time.
        if (pTarget) {
            position = Add(position, Mul(velocity, dt));
        } else {
            // Moving by the mean of the old and new vertical speed is exact for constant gravity,
            // whatever the length of the step. From 9.8 upward with factor 1, one second ends at
            // speed 0 and 4.9 higher.
            const float oldZ = velocity.z;
            velocity.z = velocity.z - kGravity * t.m_Gravity * dt;
            position.x = position.x + velocity.x * dt;
            position.y = position.y + velocity.y * dt;
            position.z = position.z + (oldZ + velocity.z) * 0.5f * dt;
        }
        break;
    case 4: position = Add(position, Mul(velocity, dt)); break;
    case 5: {
        const K_Vector3 old = position;
        position.x = position.x + velocity.x * dt;
        position.y = position.y + velocity.y * dt;
        // This mode follows the ground: the height is set from the terrain, and the velocity is
        // then measured from the movement made, so it carries the slope. A rise of 1 in half a
        // second gives a vertical speed of 2. A step of no time keeps the old velocity, as there
        // is nothing to divide by.
        position.z = gProjectileSeams.m_pWorld->GetGroundHeight(position.x, position.y) +
                     t.m_Clearance + t.m_BottomOffset;
        if (dt > 0.0f) velocity = Mul(Sub(position, old), 1.0f / dt);
        break;
    }
    default: break;
    }
    if (t.m_TrailEffect >= 0 && position.x >= 0.0f && position.x < GetMapWidth() &&
        position.y >= 0.0f && position.y < GetMapHeight()) {
        // Reached from simulated and drawn steps alike, so a trail follows the drawn position
        // between turns. Outside the map no trail is placed.
        m_TrailCreated = 1;
        gProjectileSeams.m_pPresentation->PlaceTrail(this, t.m_TrailEffect, position);
    }
    return 1;
}

int Projectile::IsOnHitList(uint32_t kind, uint32_t handle) const {
    for (uint32_t i = 0; i < m_HitCount; ++i)
        if (m_HitList[i][0] == kind && m_HitList[i][1] == handle) return 1;
    return 0;
}

// A full list drops the entry silently. FlightStep ends a projectile whose list is full at its
// next turn without ground contact, so it does not fly on with hits it cannot remember.
void Projectile::AddToHitList(uint32_t kind, uint32_t handle) {
    if (m_HitCount < kProjectileHitListSize) {
        m_HitList[m_HitCount][0] = kind;
        m_HitList[m_HitCount][1] = handle;
        ++m_HitCount;
    }
}

// Says whether the projectile may still hit this object: never its firer, never the same object
// twice, and no more objects than m_Pierce or the list's size, whichever is less. A pierce of 0
// therefore hits nothing. FindUnitHit and FindBuildingHit write out the same rules themselves, so
// a change here belongs there too.
int Projectile::TakesHitOn(uint32_t kind, uint32_t handle) const {
    if (!m_pType) return 0;
    if (uint32_t(m_FirerKind) == kind && handle == m_FirerHandle) return 0;
    if (IsOnHitList(kind, handle)) return 0;
    const int32_t limit = m_pType->m_Pierce < int32_t(kProjectileHitListSize)
                              ? m_pType->m_Pierce
                              : int32_t(kProjectileHitListSize);
    return int32_t(m_HitCount) < limit;
}

// Turns the direction of flight by a random angle up to the maximum and keeps the speed. The axis
// is drawn before the angle; swapping them would change the results for the same random sequence.
// The drawn velocity catches up at the end of UpdateTurn.
void Projectile::Deflect(float maximumDegrees) {
    using namespace projectile_internal;
    const float speed = m_Motion.Length();
    const K_Vector3 d = Normalised(m_Motion);
    const K_Vector3 axis = RandomPerpendicular(d);
    const float angle = gProjectileRand.NextFloat(0.0f, maximumDegrees);
    m_Motion = Mul(Turned(d, axis, angle), speed);
}

// The units' index: the first unit the segment meets, in the index's order.
int Projectile::FindUnitHit(const K_Vector3& from, const K_Vector3& to, K_Vector3& hitPoint,
                            WorldObject*& pHit) {
    using namespace projectile_internal;
    if (!gSweepIndexes[kSweepUnits].GetQuantum()) return 0;
    // The index is asked for a square around the new position. With the half extents of 1 that
    // Init sets, it reaches 3 to each side; the exact test against each unit's box follows below.
    const float gx = m_HalfExtents.x + 2.0f, gy = m_HalfExtents.y + 2.0f;
    const SweepRect rect = {m_Position.x - gx, m_Position.y - gy, m_Position.x + gx,
                            m_Position.y + gy};
    UnitQuery query;
    gSweepIndexes[kSweepUnits].QueryRect(CollectUnit, &query, rect);
    PlayerSeam& players = GetPlayerSeam();
    for (uint32_t i = 0; i < query.m_Count; ++i) {
        Unit* pUnit = GetUnitByHandle(query.m_Keys[i], 1);
        if (!pUnit) continue;
        const uint32_t handle = pUnit->GetHandle();
        if (m_FirerKind == kObjectKindUnit && handle == m_FirerHandle) continue;
        if (IsOnHitList(kObjectKindUnit, handle)) continue;
        const int32_t limit = m_pType->m_Pierce < int32_t(kProjectileHitListSize)
                                  ? m_pType->m_Pierce
                                  : int32_t(kProjectileHitListSize);
        if (int32_t(m_HitCount) >= limit) continue;
        if (pUnit->IsDeadOrDying() || pUnit->m_Garrisoned) continue;
        // Shots of player 9 skip this test and can strike units of any owner. For every other
        // player, own and allied units are passed through.
        if (m_Player != 9 &&
            (pUnit->m_Player == m_Player || players.AreAllied(m_Player, pUnit->m_Player)))
            continue;
        const K_Vector3& p = pUnit->m_Position;
        const K_Vector3& h = pUnit->m_HalfExtents;
        // A unit's position is at its feet, so the box extends by the half extents sideways but
        // runs from the position up to twice the half height.
        const K_Vector3 lo(p.x - h.x, p.y - h.y, p.z);
        const K_Vector3 hi(p.x + h.x, p.y + h.y, p.z + 2.0f * h.z);
        K_Vector3 point;
        if (!SegmentMeetsBox(from, to, lo, hi, point)) continue;
        AddToHitList(kObjectKindUnit, handle);
        hitPoint = point;
        pHit = pUnit;
        return 1;
    }
    return 0;
}

// The buildings' index: every building the segment meets goes on the hit list and the last one
// found is hit, at the point where the segment met one of its hit boxes.
int Projectile::FindBuildingHit(const K_Vector3& from, const K_Vector3& to, K_Vector3& hitPoint,
                                WorldObject*& pHit) {
    using namespace projectile_internal;
    if (!gSweepIndexes[kSweepBuildings].GetQuantum() || !gBuildingManager.IsInitialised()) return 0;
    const float gx = m_HalfExtents.x + 2.0f, gy = m_HalfExtents.y + 2.0f;
    const SweepRect rect = {m_Position.x - gx, m_Position.y - gy, m_Position.x + gx,
                            m_Position.y + gy};
    UnitQuery query;
    gSweepIndexes[kSweepBuildings].QueryRect(CollectUnit, &query, rect);
    PlayerSeam& players = GetPlayerSeam();
    int found = 0;
    for (uint32_t i = 0; i < query.m_Count; ++i) {
        // The index of buildings holds places in the manager, not handles. The handle is read from
        // the building afterwards for the firer test and the hit list.
        Building* pBuilding = gBuildingManager.GetBuildingAt(query.m_Keys[i]);
        if (!pBuilding || pBuilding->IsDestroyed()) continue;
        const uint32_t handle = pBuilding->GetHandle();
        if (m_FirerKind == kObjectKindBuilding && handle == m_FirerHandle) continue;
        if (IsOnHitList(kObjectKindBuilding, handle)) continue;
        const int32_t limit = m_pType->m_Pierce < int32_t(kProjectileHitListSize)
                                  ? m_pType->m_Pierce
                                  : int32_t(kProjectileHitListSize);
        // Tested again for each building because the loop itself adds to the list. With a pierce
        // of 1, the first building met uses it up and the rest are skipped.
        if (int32_t(m_HitCount) >= limit) continue;
        const int32_t owner = pBuilding->GetOwner();
        if (m_Player != 9 && (owner == m_Player || players.AreAllied(m_Player, owner))) continue;
        K_OrientedBox box;
        K_Vector3 point;
        int met = 0;
        // Tries the building's boxes in order, stopping at the first one the segment meets or when
        // GetHitBox has no more to give.
        for (uint32_t b = 0; !met && pBuilding->GetHitBox(b, box); ++b)
            met = box.IntersectSegment(from, to, point);
        if (!met) continue;
        AddToHitList(kObjectKindBuilding, handle);
        hitPoint = point;
        pHit = pBuilding;
        found = 1;
    }
    return found;
}

// Finds where the projectile's lowest point meets water or ground. The segment is lowered by
// m_BottomOffset, and water is tested first, at the end of the step only. FlightStep keeps just x
// and y of the point and takes the height from the ground again. A projectile that has not moved
// reports no contact.
int Projectile::FindGroundHit(const K_Vector3& from, const K_Vector3& to, K_Vector3& hitPoint) {
    if (from.x == to.x && from.y == to.y && from.z == to.z) return 0;
    ProjectileWorldSeam& world = *gProjectileSeams.m_pWorld;
    const float bottom = m_pType->m_BottomOffset;
    K_Vector3 a(from.x, from.y, from.z - bottom), b(to.x, to.y, to.z - bottom);
    float level;
    if (world.GetWaterLevel(to.x, to.y, level) && b.z < level) {
        hitPoint = K_Vector3(to.x, to.y, level);
        return 1;
    }
    // Terrain::IntersectSegment: the crossing narrowed by halving from where the lowered
    // segment ends under the ground.
    const float endHeight = world.GetGroundHeight(b.x, b.y);
    if (!(b.z < endHeight)) return 0;
    // When the start is already underground there is no crossing to search for, and the start
    // itself is the contact.
    if (a.z < world.GetGroundHeight(a.x, a.y)) {
        hitPoint = a;
        return 1;
    }
    // The ground lies above the segment at hi and not at lo, and each halving keeps it so. Sixteen
    // halvings narrow the gap to 1/65536 of the step; using hi gives a point just under the
    // surface, not one short of it.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 16; ++i) {
        const float mid = (lo + hi) * 0.5f;
        const K_Vector3 m(a.x + (b.x - a.x) * mid, a.y + (b.y - a.y) * mid,
                          a.z + (b.z - a.z) * mid);
        if (m.z < world.GetGroundHeight(m.x, m.y)) hi = mid;
        else lo = mid;
    }
    hitPoint = K_Vector3(a.x + (b.x - a.x) * hi, a.y + (b.y - a.y) * hi, a.z + (b.z - a.z) * hi);
    return 1;
}

void Projectile::Expire() {
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    if (m_pType->m_ExpiryEffect >= 0) show.CreateEffect(m_pType->m_ExpiryEffect, m_Position);
    PlaySound(m_pType->m_ExpirySound);
    End();
}

// One simulated turn of flight. The order decides which event wins: an object hit comes before the
// end of the lifetime, and that before ground contact. Impact, Expire and End may all change the
// state, so each is followed by a return.
void Projectile::FlightStep(uint32_t now, float dt) {
    using namespace projectile_internal;
    const ProjectileType& t = *m_pType;
    const K_Vector3 old = m_Position;
    if (!StepFlight(m_Position, m_Motion, dt, 1)) {
        Impact(1, m_Position, m_Position, nullptr);
        return;
    }
    if (!t.m_NoObjectHits && !(old.x == m_Position.x && old.y == m_Position.y &&
                               old.z == m_Position.z)) {
        K_Vector3 point;
        WorldObject* pHit = nullptr;
        int hit = FindUnitHit(old, m_Position, point, pHit);
        if (!hit) hit = FindBuildingHit(old, m_Position, point, pHit);
        if (!hit) {
            int32_t kind = -1;
            uint32_t handle = 0xFFFF;
            if (gProjectileSeams.m_pWorld->FindObjectHit(this, old, m_Position, kind, handle,
                                                         point)) {
                pHit = GetObjectByKindAndHandle(kind, handle);
                if (pHit) {
                    // The object may already be on the list by the time the seam returns. Adding
                    // it twice would use up two of the hits that m_Pierce allows.
                    if (!IsOnHitList(uint32_t(kind), handle)) AddToHitList(uint32_t(kind), handle);
                    hit = 1;
                }
            }
        }
        if (hit) {
            const K_Vector3 step = Sub(m_Position, old);
            m_Position = point;
            m_HitOffset = Sub(pHit->m_Position, step);
            m_HitPoint = pHit->m_Position;
            Impact(1, point, old, pHit);
            return;
        }
    }
    const float age = float(now - m_StateTime) / 1000.0f;
    // A lifetime of 0 means no limit. The age is in seconds since launch, as m_StateTime stays
    // untouched while the projectile flies.
    if (t.m_Lifetime != 0.0f && t.m_Lifetime < age) {
        Expire();
        return;
    }
    K_Vector3 ground;
    // A projectile at rest is still in the flying state and comes this way each turn, since
    // without movement there is no contact. It stays until its lifetime or fade runs out or
    // another test here ends it.
    if (!FindGroundHit(old, m_Position, ground)) {
        m_GroundContactTurns = 0;
        m_ReversalCount = 0;
        const int inside = m_Position.x >= 0.0f && m_Position.x < GetMapWidth() &&
                           m_Position.y >= 0.0f && m_Position.y < GetMapHeight();
        if (!inside || m_HitCount >= kProjectileHitListSize) {
            End();
            return;
        }
        if (t.m_EmittedType >= 0 && t.m_EmitRate > 0.0f) {
            // Timed emission in whole milliseconds, unsigned; at least one ms a batch.
            const uint32_t L = uint32_t(dt * 1000.0f);
            uint32_t M = uint32_t((1.0f / (2.0f * t.m_EmitRate)) * 1000.0f);
            if (M < 1) M = 1;
            const uint32_t A = now - m_StateTime;
            // Counts the multiples of M that fall within this turn, so the rate holds however
            // turns are cut. With a rate of 5, M is 100 ms; a turn of 250 ms ending at age 500
            // gives (250 + 250 % 100) / 100 = 3 batches, for 300, 400 and 500.
            const uint32_t n = (L + ((A - L) % M)) / M;
            Spawn(t.m_EmittedType, m_Position, m_Motion, t.m_EmitSpread, t.m_EmitSpeedMin,
                  t.m_EmitSpeedMax, int32_t(n));
            if (IsEnded()) return;
        }
        if (t.m_Beam >= 0) gProjectileSeams.m_pPresentation->KeepBeam(this, t.m_Beam);
        if (t.m_FadeEnd > 0.0f) {
            if (age > t.m_FadeEnd) {
                End();
                return;
            }
            // Opacity falls evenly from 1 at m_FadeStart to 0 at m_FadeEnd: with 2 and 4, an age
            // of 3 gives 0.5. An end of 0 switches fading off.
            if (age > t.m_FadeStart)
                m_Alpha = 1.0f - (age - t.m_FadeStart) / (t.m_FadeEnd - t.m_FadeStart);
        }
        return;
    }
    const float w = GetMapWidth(), h = GetMapHeight();
    // The contact may lie beyond the edge, because the bounds are only tested above when nothing
    // was hit. It is pulled 0.01 inside so that the height lookup and the effects stay on the map.
    ground.x = ground.x < 0.01f ? 0.01f : (ground.x > w - 0.01f ? w - 0.01f : ground.x);
    ground.y = ground.y < 0.01f ? 0.01f : (ground.y > h - 0.01f ? h - 0.01f : ground.y);
    ground.z = gProjectileSeams.m_pWorld->GetGroundHeight(ground.x, ground.y);
    m_HitOffset = old;
    m_HitPoint = ground;
    ++m_GroundContactTurns;
    // Counted before Impact because BounceAndRoll compares it with m_RestAfter and the ground
    // sound depends on it; this contact must already be included.
    ++m_GroundHits;
    Impact(1, ground, old, nullptr);
}

// Applies the damage and picks the effect, sound and action for what was struck; a null pHit means
// ground or water. Several paths return or fall through without calling ImpactAction, and then the
// state does not change and the projectile flies on next turn.
void Projectile::Impact(int objectFlag, const K_Vector3& hitPoint, const K_Vector3& oldPosition,
                        WorldObject* pHit) {
    using namespace projectile_internal;
    const ProjectileType& t = *m_pType;
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    ProjectileWorldSeam& world = *gProjectileSeams.m_pWorld;
    CombatSeam& combat = *gCombatSeams.m_pCombat;
    Unit* pFirer = GetFiringUnit();
    int firerPlayer = -1;
    if (pFirer) firerPlayer = pFirer->m_Player;
    Unit* pHitUnit = objectFlag && pHit && pHit->GetKind() == kObjectKindUnit
                         ? static_cast<Unit*>(pHit)
                         : nullptr;

    if (!pHit) {
        float level;
        int32_t action = -1;
        // Water takes the place of the ground's answer completely, and no splash damage is dealt
        // on this branch.
        if (world.GetWaterLevel(hitPoint.x, hitPoint.y, level)) {
            if (t.m_WaterEffect >= 0)
                show.CreateEffect(t.m_WaterEffect, K_Vector3(hitPoint.x, hitPoint.y, level));
            PlaySound(t.m_WaterSound);
            action = t.m_WaterAction;
        } else {
            if (m_Attack.m_SplashRadius > 0.0f)
                combat.ApplySplashDamage(m_Position, nullptr, pFirer, m_Attack.m_Weapon, 0);
            const int32_t ground = world.GetGroundType(m_Position.x, m_Position.y);
            // The ground tables have entries for types 0 to 6 only. For any other type there is no
            // action, so only the trail is let go.
            if (ground < 0 || ground > 6) {
                show.ReleaseTrail(this);
                return;
            }
            if (t.m_GroundEffect[ground] >= 0)
                show.CreateEffect(t.m_GroundEffect[ground],
                                  K_Vector3(hitPoint.x, hitPoint.y,
                                            world.GetGroundHeight(hitPoint.x, hitPoint.y) + 0.2f));
            // Only the first ground contact is heard; later bounces and rolling stay silent,
            // though the effect is still created.
            if (m_GroundHits < 2) PlaySound(t.m_GroundSound[ground]);
            action = t.m_GroundAction[ground];
        }
        ImpactAction(action, kSurfaceGround, oldPosition);
        show.ReleaseTrail(this);
        return;
    }

    if (m_Attack.m_SplashRadius > 0.0f)
        combat.ApplySplashDamage(m_Position, pHit, pFirer, m_Attack.m_Weapon, 0);
    if (pHitUnit) {
        // Splash damage was applied just above and may already have killed the unit, so its state
        // is tested again here, although FindUnitHit passes over the dead.
        if (!pHitUnit->IsDeadOrDying()) {
            const K_Vector3 direction = Normalised(m_Motion);
            const int32_t dealt = pHitUnit->TakeDamage(
                firerPlayer, pFirer, Fixed(pHitUnit->GetDamageTakenFactor(pHitUnit) * m_Attack.m_Damage),
                Fixed(m_Attack.m_StaminaDamage), m_Attack.m_DamageKind, m_Position, direction,
                m_Attack.m_Burn, m_Attack.m_BurnTime, 0);
            // Drain is a share of what TakeDamage returned, not of the damage sent, so a hit that
            // deals nothing feeds nothing.
            if (pFirer && !IsAnimalForDrain(*pHitUnit)) {
                if (m_Attack.m_LifeDrain > 0.0f)
                    pFirer->ChangeHealth(FixedMul(dealt, Fixed(m_Attack.m_LifeDrain)));
                if (m_Attack.m_StaminaDrain > 0.0f)
                    pFirer->ChangeStamina(FixedMul(dealt, Fixed(m_Attack.m_StaminaDrain)));
            }
            const Data_Units* pRow = pHitUnit->GetTypeRecord();
            const int32_t armour = pRow ? pRow->m_ImpactCategory : -1;
            if (armour >= 0 && armour <= 3) {
                // The effect needs damage to have been dealt, while the sound and the action
                // follow any hit on a known armour class. A class outside 0 to 3 brings none of
                // them.
                if (dealt > 0 && t.m_UnitEffect[armour] >= 0)
                    show.CreateEffect(t.m_UnitEffect[armour], hitPoint);
                PlaySound(t.m_UnitSound[armour]);
                ImpactAction(t.m_UnitAction[armour], kSurfaceUnit, oldPosition);
            }
            if (pFirer) pHitUnit->OnAttacked(pFirer);
            if (pHitUnit->m_Player == show.GetLocalPlayer()) show.AddMinimapAlert(hitPoint);
        }
    } else if (pHit->GetKind() != kObjectKindBuilding) {
        ImpactOnObject(hitPoint, oldPosition, pHit, pFirer);
    } else {
        // A building of the pool takes its damage and fire itself (and alerts its owner's
        // units); the class-2 column answers for it.
        int destroyed = 0;
        Building* pBuilding = gBuildingManager.IsInitialised()
                                  ? gBuildingManager.GetBuildingByHandle(uint32_t(pHit->GetHandle()), 0)
                                  : nullptr;
        // The handle alone is not proof that the object belongs to the pool, so the pointers are
        // compared as well. Any other object of building kind is damaged through the combat seam.
        if (pBuilding && pBuilding == pHit) {
            WorldObject* pSource = pFirer;
            int32_t player = firerPlayer;
            if (!pSource && m_FirerKind == kObjectKindBuilding) {
                Building* pFiring = gBuildingManager.GetBuildingByHandle(m_FirerHandle, 0);
                // A firing building is named as the source only while it stands. Otherwise the
                // source stays null and the player -1.
                if (pFiring && !pFiring->IsDestroyed()) pSource = pFiring, player = pFiring->GetOwner();
            }
            pBuilding->TakeDamage(player, pSource, Fixed(m_Attack.m_Damage), m_Attack.m_BuildingFire,
                                  m_Attack.m_DamageKind, m_Attack.m_Burn);
            destroyed = pBuilding->IsDestroyed();
        } else {
            destroyed = combat.DamageObject(int32_t(pHit->GetKind()), uint32_t(pHit->GetHandle()),
                                            pFirer, Fixed(m_Attack.m_Damage), m_Attack.m_DamageKind);
        }
        // A building brought down by this hit gives no effect, sound or action, so the projectile
        // keeps its state and can go on through.
        if (!destroyed) {
            if (t.m_UnitEffect[2] >= 0) show.CreateEffect(t.m_UnitEffect[2], hitPoint);
            PlaySound(t.m_UnitSound[2]);
            ImpactAction(t.m_UnitAction[2], kSurfaceObject, oldPosition);
        }
    }
    show.ReleaseTrail(this);
}

// An object, static object or magic object hit: each takes the damage through the seam that
// owns it and answers by its own traits. A static object that turns shots aside sends a
// deflectable projectile on in a new direction; one that damage cannot change lets it fly on.
void Projectile::ImpactOnObject(const K_Vector3& hitPoint, const K_Vector3& oldPosition,
                                WorldObject* pHit, Unit* pFirer) {
    using namespace projectile_internal;
    const ProjectileType& t = *m_pType;
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    CombatSeam& combat = *gCombatSeams.m_pCombat;
    const int32_t kind = int32_t(pHit->GetKind());
    const uint32_t handle = uint32_t(pHit->GetHandle());
    ProjectileObjectTraits traits;
    // Objects the seam knows nothing about are treated as material class 2, so they still answer
    // with that column's effect, sound and action.
    if (!gProjectileSeams.m_pWorld->GetObjectHitTraits(kind, handle, traits)) traits.m_MaterialClass = 2;
    const int32_t damage = Fixed(m_Attack.m_Damage);
    if (kind == kObjectKindStaticObject) {
        if (!traits.m_Destructible) return;
        if (t.m_Deflectable && traits.m_DeflectAngle > 0.0f) {
            // The shot is turned aside and the object still takes the damage. Returning without an
            // action keeps the projectile flying on its new course.
            Deflect(traits.m_DeflectAngle * t.m_DeflectFactor);
            if (traits.m_DeflectEffect >= 0) show.CreateEffect(traits.m_DeflectEffect, hitPoint);
            PlaySound(traits.m_DeflectSound);
            combat.DamageObject(kind, handle, pFirer, damage, m_Attack.m_DamageKind);
            return;
        }
        combat.DamageObject(kind, handle, pFirer, damage, m_Attack.m_DamageKind);
    } else if (kind == kObjectKindMagicObject) {
        if (combat.DamageObject(kind, handle, pFirer, damage, m_Attack.m_DamageKind)) {
            show.CreateEffect(312, hitPoint);
            PlaySound(260);
        }
        ImpactAction(t.m_UnitAction[2], kSurfaceObject, oldPosition);
        return;
    } else {
        // An object destroyed by the hit does not stop the projectile, hence the return before any
        // action.
        if (combat.DamageObject(kind, handle, pFirer, damage, m_Attack.m_DamageKind)) return;
        if (traits.m_RiceField) {
            if (t.m_GroundEffect[4] >= 0) show.CreateEffect(t.m_GroundEffect[4], hitPoint);
            PlaySound(t.m_GroundSound[4]);
            ImpactAction(t.m_GroundAction[4], kSurfaceObject, oldPosition);
            return;
        }
    }
    const int32_t material = traits.m_MaterialClass;
    // Only classes 2 and 3 have an answer for objects. For any other class the damage stands, but
    // the projectile flies on without effect or sound.
    if (material != 2 && material != 3) return;
    if (t.m_UnitEffect[material] >= 0) show.CreateEffect(t.m_UnitEffect[material], hitPoint);
    PlaySound(t.m_UnitSound[material]);
    ImpactAction(t.m_UnitAction[material], kSurfaceObject, oldPosition);
}

// Carries out the action number from the type's impact tables. Actions -1 and 3 end the projectile
// and 0 leaves it stuck in place; 1 and 2 bounce it, on the ground only, so off a unit or object
// they let it fly on. Where the state changes to stuck or floating, m_StateTime restarts so that
// fading is counted from the impact.
void Projectile::ImpactAction(int32_t action, int32_t surface, const K_Vector3& oldPosition) {
    const ProjectileType& t = *m_pType;
    ProjectilePresentation& show = *gProjectileSeams.m_pPresentation;
    const uint32_t now = gGameTimer.GetGameTime();
    // At most one decal is placed per projectile, however often it bounces. Whether it appears
    // depends on what the local player can see, so m_DecalPlaced should steer nothing but the
    // decal.
    if (!m_DecalPlaced && t.m_Decal >= 0 &&
        gCombatSeams.m_pCombat->IsPointVisible(show.GetLocalPlayer(), m_Position.x, m_Position.y)) {
        show.CreateDecal(t.m_Decal, m_HitPoint.x, m_HitPoint.y);
        m_DecalPlaced = 1;
    }
    switch (action) {
    case -1:
    case 3: End(); break;
    case 0:
        m_State = kProjectileStuck;
        m_StateTime = now;
        break;
    case 1:
    case 2:
        if (surface == kSurfaceGround) BounceAndRoll(oldPosition);
        break;
    case 4:
        if (surface == kSurfaceGround && t.m_ImpactObjectType >= 0)
            gProjectileSeams.m_pWorld->CreateObject(
                t.m_ImpactObjectType, m_Player,
                K_Vector3(m_Position.x, m_Position.y,
                          gProjectileSeams.m_pWorld->GetGroundHeight(m_Position.x, m_Position.y)));
        End();
        break;
    case 5:
        if (t.m_SpawnedType >= 0) {
            const int32_t count = gProjectileRand.NextInRange(t.m_SpawnCountMin, t.m_SpawnCountMax);
            K_Vector3 start = m_Position;
            // The children start at least 0.01 above the ground. From under it, FindGroundHit
            // would report a contact at their very first step.
            const float floor =
                gProjectileSeams.m_pWorld->GetGroundHeight(start.x, start.y) + 0.01f;
            if (start.z < floor) start.z = floor;
            Spawn(t.m_SpawnedType, start, K_Vector3(0.0f, 0.0f, 1.0f), t.m_SpawnSpread,
                  t.m_SpawnSpeedMin, t.m_SpawnSpeedMax, count);
        }
        End();
        break;
    case 6:
        m_State = kProjectileFloating;
        m_StateTime = now;
        // A random starting phase keeps projectiles that landed together from bobbing in step. The
        // cycle lasts 1800 ms; UpdateTurn turns the phase into a height.
        m_BobPhase = gProjectileRand.NextInRange(0, 1800);
        m_BobStart = now;
        m_Motion = K_Vector3();
        break;
    default: break;
    }
}

// Handles a ground contact in one of three ways: rest once enough contacts are counted, a bounce
// when the hit is steep, or a roll when it is shallow. At rest, the motion and spin are zero and
// m_AtRest keeps StepFlight from moving it again.
void Projectile::BounceAndRoll(const K_Vector3& old) {
    using namespace projectile_internal;
    const ProjectileType& t = *m_pType;
    ProjectileWorldSeam& world = *gProjectileSeams.m_pWorld;
    const float h = world.GetGroundHeight(m_Position.x, m_Position.y);
    K_Vector3 n;
    world.GetGroundNormal(m_Position.x, m_Position.y, n);
    if (m_GroundHits >= t.m_RestAfter) {
        m_Motion = K_Vector3();
        m_AtRest = 1;
        m_Position.z = h + t.m_BottomOffset + 0.01f;
        m_SpinRate = 0.0f;
        return;
    }
    const K_Vector3 u = Normalised(m_Motion);
    // The left side is the sine of the angle between path and surface, so hits steeper than about
    // 10 degrees bounce and flatter ones roll.
    if (-Dot(u, n) > 0.17f) {
        const float speed = m_Motion.Length();
        const float un = Dot(u, n);
        // Mirrors the direction about the surface. With u = (0.6, 0, -0.8) on level ground, un is
        // -0.8 and r is (0.6, 0, 0.8); at speed 10 and restitution 0.5 the new motion is (3, 0,
        // 4).
        const K_Vector3 r = Sub(u, Mul(n, 2.0f * un));
        m_Motion = Mul(r, speed * t.m_Restitution);
        // Once the horizontal speed falls below about 0.32 the projectile settles, even if it
        // would still hop upward.
        if (m_Motion.x * m_Motion.x + m_Motion.y * m_Motion.y < 0.1f) {
            m_Motion = K_Vector3();
            m_AtRest = 1;
            m_Position.z = h + t.m_BottomOffset + 0.01f;
            m_SpinRate = 0.0f;
        }
        m_SpinRate *= t.m_Restitution;
        // Its lowest point is lifted clear of the surface, because a step that starts underground
        // counts as a new contact at once.
        if (m_Position.z - t.m_BottomOffset < h + 0.01f) m_Position.z = h + 0.01f + t.m_BottomOffset;
        return;
    }
    // A glancing hit: the projectile rolls.
    K_Vector3 p(m_Position.x, m_Position.y, h + 0.01f);
    const float dt = float(Turns::kTurnSecondsFixed) / 65536.0f;
    // Zero on level ground and larger as the slope steepens. It scales the downhill push up and
    // the friction below down, so on the flat there is only friction.
    const float k = 1.0f - (n.z > 0.0f ? n.z : 0.0f);
    const K_Vector3 before = m_Motion;
    const float speed = before.Length();
    m_Motion = Add(m_Motion, Mul(K_Vector3(n.x, n.y, n.z - 1.0f), kGravity * dt * k));
    const K_Vector3 moved = Sub(p, old);
    if (moved.Length() > speed) {
        K_Vector3 scaled = moved;
        scaled.SetLength(0.75f * speed);
        p = Add(old, scaled);
    }
    m_Motion.z = p.z - old.z;
    // Catches a projectile rocking to and fro in a hollow. A reversal adds 5 and each contact
    // without one takes 1 away, so one reversal is tolerated, while a second with fewer than five
    // quiet contacts between them passes the limit of 5 and ends it. A turn without ground contact
    // clears the count in FlightStep.
    if (Dot(Normalised(m_Motion), Normalised(before)) < 0.0f) m_ReversalCount += 5;
    else if (m_ReversalCount > 0) --m_ReversalCount;
    const float friction = 1.0f - (1.0f - k) * dt;
    m_Motion = Mul(m_Motion, friction);
    m_SpinRate *= friction;
    if (m_Motion.Length() < 0.1f || m_ReversalCount > 5) {
        m_Motion = K_Vector3();
        m_ReversalCount = 0;
        End();
    }
    m_Position = p;
}

// Creates count projectiles on behalf of the same player and firer. Homing ones inherit this
// projectile's target and aim for themselves, ignoring direction, spread and speed; the others
// leave along the direction, tilted by a random whole angle up to spread. A count of 0 or less
// creates nothing.
void Projectile::Spawn(int32_t type, const K_Vector3& start, const K_Vector3& direction,
                       int32_t spread, float speedMin, float speedMax, int32_t count) {
    using namespace projectile_internal;
    for (int32_t i = 0; i < count; ++i) {
        Projectile* p = gProjectileManager.CreateProjectile(type, m_Player, m_FirerHandle,
                                                            m_FirerKind, 0.0f);
        // A refusal stops the spawning: the pool or the player's list is full and stays so.
        if (!p) return;
        if (p->m_pType->m_Homing) {
            p->m_TargetKind = m_TargetKind;
            p->m_TargetHandle = m_TargetHandle;
            p->m_TargetPoint = m_TargetPoint;
            p->LaunchAtTarget(start);
            continue;
        }
        // The draws run speed, axis, then angle, and a maximum speed of 0 takes no speed draw at
        // all. Changing this order would scatter the children differently for the same random
        // sequence.
        const float speed = speedMax > 0.0f ? gProjectileRand.NextFloat(speedMin, speedMax) : 0.0f;
        K_Vector3 d = Normalised(direction);
        const K_Vector3 axis = RandomPerpendicular(d);
        d = Turned(d, axis, float(gProjectileRand.NextInRange(0, spread)));
        p->Launch(start, Mul(d, speed));
    }
}

// Ages a stuck or floating projectile, counting from the impact. m_ImpactFadeEnd removes both
// kinds; a stuck one fades over the impact times, while a floating one fades over the ordinary
// fade times, if it has any.
void Projectile::FadeAfterImpact(uint32_t now) {
    const ProjectileType& t = *m_pType;
    const float age = float(now - m_StateTime) / 1000.0f;
    if (age > t.m_ImpactFadeEnd) {
        End();
        return;
    }
    if (m_State == kProjectileStuck) {
        if (age > t.m_ImpactFadeStart)
            m_Alpha = 1.0f - (age - t.m_ImpactFadeStart) / (t.m_ImpactFadeEnd - t.m_ImpactFadeStart);
        return;
    }
    if (t.m_FadeEnd <= 0.0f) return;
    if (age > t.m_FadeEnd) {
        End();
        return;
    }
    if (age > t.m_FadeStart) m_Alpha = 1.0f - (age - t.m_FadeStart) / (t.m_FadeEnd - t.m_FadeStart);
}

// Runs the simulated turn, then brings the drawn copy back to the simulated state. The state's own
// step comes first, since it may end the projectile or set it floating, and the code after it acts
// on the new state.
void Projectile::UpdateTurn(uint32_t now) {
    if (!m_pType || IsEnded()) return;
    const ProjectileType& t = *m_pType;
    const float dt = float(now - m_TurnTime) / 1000.0f;
    if (m_State == kProjectileFlying) FlightStep(now, dt);
    else if (m_State == kProjectileStuck || m_State == kProjectileFloating) FadeAfterImpact(now);
    // Touching the edge is enough to end a projectile here, while a launch at exactly 0 is
    // accepted; such a shot must move inward on its first turn to survive.
    if (!IsEnded() && (m_Position.x <= 0.0f || m_Position.x >= GetMapWidth() ||
                       m_Position.y <= 0.0f || m_Position.y >= GetMapHeight()))
        End();
    if (m_State == kProjectileFloating) {
        float level;
        if (gProjectileSeams.m_pWorld->GetWaterLevel(m_Position.x, m_Position.y, level)) {
            // The unsigned sum may wrap below zero on the way, but adding now brings it back.
            // Doubling the phase spreads 1800 ms over 3600 tenths of a degree: at phase 450 the
            // sine is 1 and the projectile sits 0.15 above the water.
            const uint32_t phase = (uint32_t(m_BobPhase) - m_BobStart + now) % 1800;
            m_Position.z = level + 0.25f * SinTenthDegrees(int(phase * 2)) - 0.1f;
        }
        // A floating projectile loses 180 degrees per second of spin each second, so one turning
        // at 360 stops after two seconds. The floor at 0 keeps it from starting to turn backwards.
        m_SpinRate -= 180.0f * dt;
        if (m_SpinRate < 0.0f) m_SpinRate = 0.0f;
    }
    m_Spin.RotateAxisAngleDeg(m_SpinAxis, m_SpinRate * dt);
    m_DrawnSpin = m_Spin;
    m_DrawnSpinRate = m_SpinRate;
    if (t.m_ScaleGrowth > 0.0f) {
        m_Scale = t.m_Scale * K_PowF(1.0f + t.m_ScaleGrowth, dt);
        if (m_Scale > t.m_ScaleLimit) m_Scale = t.m_ScaleLimit;
    } else if (t.m_ScaleGrowth < 0.0f) {
        m_Scale = t.m_Scale * K_PowF(1.0f + t.m_ScaleGrowth / 2.0f, dt);
        if (m_Scale < t.m_ScaleLimit) m_Scale = t.m_ScaleLimit;
    }
    // Frames have moved the drawn copy on their own since the last turn. Copying over it each turn
    // keeps those small differences from building up.
    m_DrawnPosition = m_Position;
    m_DrawnVelocity = m_Motion;
    m_DrawnOrientation = m_Orientation;
    m_TurnTime = m_FrameTime = now;
}

// Frames move only the drawn copy, never the simulated position and velocity.
void Projectile::UpdateFrame(uint32_t frameTime) {
    // Relies on the order of the state values: the states that move on screen must not be numbered
    // below kProjectileFlying.
    if (!m_pType || m_State < kProjectileFlying) return;
    // The difference is unsigned, so frameTime must not lie before the last turn or frame; a
    // smaller value would wrap into an enormous step.
    const float dt = float(frameTime - m_FrameTime) / 1000.0f;
    if (m_State == kProjectileFlying) {
        // The result can be ignored: without homing, StepFlight has no way to fail.
        StepFlight(m_DrawnPosition, m_DrawnVelocity, dt, 0);
    } else if (m_State == kProjectileFloating) {
        m_DrawnSpinRate -= 180.0f * dt;
        if (m_DrawnSpinRate < 0.0f) m_DrawnSpinRate = 0.0f;
    }
    m_DrawnSpin.RotateAxisAngleDeg(m_SpinAxis, m_DrawnSpinRate * dt);
    m_FrameTime = frameTime;
}

// Ends the projectile and tells the firing unit once. The state is changed before the notice goes
// out, so a further call, even one made from inside it, only releases the trail again. The handle
// is kept for the notice and is given up in Reset.
void Projectile::End() {
    const int wasFlying = m_State != kProjectileEnded;
    m_State = kProjectileEnded;
    gProjectileSeams.m_pPresentation->ReleaseTrail(this);
    // The firing unit's abilities that wait for this shot learn where it ended and whom it hit
    // last.
    Unit* pFirer = wasFlying ? GetFiringUnit() : nullptr;
    if (!pFirer) return;
    Unit* pHit = nullptr;
    // Searches from the newest entry back, so the unit reported is the last one hit even if
    // buildings or objects were hit after it. With no unit on the list, the firer is given null.
    for (uint32_t i = m_HitCount; i > 0 && !pHit; --i)
        if (m_HitList[i - 1][0] == uint32_t(kObjectKindUnit)) pHit = GetUnitByHandle(m_HitList[i - 1][1], 0);
    pFirer->OnProjectileEnded(uint32_t(GetHandle()), m_Position, pHit);
}

// Empties the slot for its next use without telling the firer anything. The handle is released
// only if one is held, since a projectile set up without a type acquired none. Clearing m_pType
// makes the update and launch methods turn back early until Init runs again.
void Projectile::Reset() {
    gProjectileSeams.m_pPresentation->ReleaseTrail(this);
    if (!IsFree()) Release();
    m_Player = -1;
    m_FirerKind = -1;
    m_FirerHandle = 0xFFFF;
    m_Scale = 0.0f;
    m_TypeId = -1;
    m_Alpha = 0.0f;
    m_State = kProjectileEnded;
    m_StateTime = 0;
    m_pType = nullptr;
    m_TargetKind = 0xFFFFFFFF;
    m_TargetHandle = 0xFFFF;
    m_TargetPoint = m_HitOffset = m_HitPoint = K_Vector3();
    m_TurnTime = 0;
    m_Motion = m_Position = K_Vector3();
    m_HitCount = 0;
}
