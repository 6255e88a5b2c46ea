// The launch commands of the attack animations: 18 fires the projectile of the weapon a blow
// uses while firing (the ranged one), 19 that of the other weapon, 23 a given projectile type.
// Each aims at the unit's attack target, leading a moving unit, within the weapon's reach.
#include "units/ProjectileCommands.h"

#include "database/DatLoader.h"
#include "script/ToolScript.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/GameGlobals.h"

#include <cmath>

namespace projectilecmd_internal {

constexpr uint32_t kLaunchWeaponCommand = 18;
constexpr uint32_t kLaunchOtherWeaponCommand = 19;
constexpr uint32_t kLaunchTypeCommand = 23;

Unit* OwnerUnit(WorldObject* pOwner) {
    if (!pOwner || pOwner->GetKind() != kObjectKindUnit) return nullptr;
    return static_cast<Unit*>(pOwner);
}

// Mode 0 the unit's position, mode 1 the bone placed at the unit with its facing (bones are in
// the model's frame, posed where the animation has them now); 0 for other modes and a missing
// bone.
int LaunchPoint(Unit& unit, int32_t mode, int32_t bone, K_Vector3& out) {
    if (mode == 0) {
        out = unit.m_Position;
        return 1;
    }
    if (mode != 1 || bone < 0) return 0;
    K_Vector3 at;
    if (!unit.m_Model.GetPosedBonePosition(uint32_t(bone), at)) return 0;
    unit.m_Orientation.RotateVector(at);
    out = K_Vector3(unit.m_Position.x + at.x, unit.m_Position.y + at.y, unit.m_Position.z + at.z);
    return 1;
}

// `to` pulled in to `reach` from `from` when further away.
void ClampToRange(const K_Vector3& from, K_Vector3& to, float reach) {
    K_Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    if (d.LengthSquared() <= reach * reach) return;
    d.Normalize();
    to = K_Vector3(from.x + d.x * reach, from.y + d.y * reach, from.z + d.z * reach);
}

// Where a moving target will be when a shot of the given speed reaches it.
K_Vector3 InterceptPoint(Unit& attacker, WorldObject& target, float speed, float range) {
    K_Vector3 v = target.m_Motion;
    target.m_Orientation.RotateVector(v);
    const K_Vector3& p0 = target.m_Position;
    const float speedOfTarget = v.Length();
    const float widest = target.m_HalfExtents.x > target.m_HalfExtents.y ? target.m_HalfExtents.x
                                                                         : target.m_HalfExtents.y;
    const float tolerance = speedOfTarget > 0.0f ? 2.0f * widest / (speedOfTarget * 4.0f) : 0.0f;
    float t = 0.0f, next = 0.0f;
    for (int i = 0; i < 20 && speed > 0.0f; ++i) {
        const K_Vector3 p(p0.x + v.x * t, p0.y + v.y * t, p0.z + v.z * t);
        const K_Vector3 d(p.x - attacker.m_Position.x, p.y - attacker.m_Position.y,
                          p.z - attacker.m_Position.z);
        next = d.Length() / speed;
        // A flight time that is not finite is no solution: the target's own position.
        if (!std::isfinite(next)) {
            next = 0.0f;
            break;
        }
        if (std::fabs(next - t) <= tolerance) break;
        t = next;
    }
    K_Vector3 point(p0.x + v.x * next, p0.y + v.y * next, p0.z + v.z * next);
    ClampToRange(attacker.m_Position, point, range);
    return point;
}

float TypeSpeed(int32_t type) {
    const Data_Projectiles* pRow = gDatLoader.FindProjectilesRecord(type);
    return pRow ? pRow->m_Speed : 0.0f;
}

int LaunchWeapon(uint32_t id, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    Unit* pUnit = OwnerUnit(pOwner);
    if (!pUnit) return 0;
    ToolScript::BeginArgs(args, length);
    int32_t mode = 0, bone = -1;
    ToolScript::ReadArg(mode);
    ToolScript::ReadArg(bone);
    const int ranged = id == kLaunchWeaponCommand ? 1 : 0;
    const int32_t weapon = ranged ? pUnit->GetRangedWeapon(pUnit) : pUnit->GetCloseCombatWeapon(pUnit);
    const Data_Weapons* pWeapon = weapon >= 0 ? gDatLoader.FindWeaponsRecord(weapon) : nullptr;
    if (!pWeapon || pWeapon->m_Projectile < 0) return 1;
    K_Vector3 from;
    if (!LaunchPoint(*pUnit, mode, bone, from)) return 1;
    WorldObject* pTarget = GetObjectByKindAndHandle(pUnit->m_AttackTargetKind, pUnit->m_AttackTarget);
    if (pUnit->m_AttackTarget != kNoHandle && !pTarget) return 1;
    float spread = 0.0f; // a unit's spread; a ground target's is 0.5
    K_Vector3 point;
    if (pTarget) {
        point = pTarget->m_Position;
    } else {
        point = pUnit->m_AttackTargetPoint;
        point.x += gProjectileRand.NextFloat(-0.5f, 0.5f);
        point.y += gProjectileRand.NextFloat(-0.5f, 0.5f);
        spread = 0.5f;
    }
    Projectile* p = gProjectileManager.CreateProjectile(pWeapon->m_Projectile, pUnit->m_Player,
                                                        pUnit->GetHandle(), kObjectKindUnit,
                                                        point.z);
    if (!p) return 1;
    float minimum = 0.0f, maximum = 0.0f;
    pUnit->GetWeaponRanges(ranged, pUnit, minimum, maximum);
    const float reach = maximum + pUnit->GetRadius();
    Unit* pTargetUnit = OwnerUnit(pTarget);
    if (pTargetUnit) {
        if (pTargetUnit->GetCurrentOrderType() == UnitOrders_Move)
            point = InterceptPoint(*pUnit, *pTargetUnit, p->m_pType->m_Speed, maximum);
        else
            ClampToRange(pUnit->m_Position, point, reach + 2.0f * pTargetUnit->GetRadius());
        point.x += gProjectileRand.NextFloat(-spread, spread);
        point.y += gProjectileRand.NextFloat(-spread, spread);
    } else if (pTarget) {
        ClampToRange(pUnit->m_Position, point, reach);
    } else {
        ClampToRange(pUnit->m_Position, point, reach);
        point.x += gProjectileRand.NextFloat(-spread, spread);
        point.y += gProjectileRand.NextFloat(-spread, spread);
    }
    p->SetTargetPosition(point);
    // The gear takes the shot as its pending one before it flies: a shot that ends at once
    // still fires what waits for it.
    pUnit->OnProjectileLaunched(uint32_t(p->GetHandle()));
    p->LaunchAtTarget(from);
    return 1;
}

int LaunchType(uint32_t, const uint8_t* args, uint32_t length, WorldObject* pOwner) {
    Unit* pUnit = OwnerUnit(pOwner);
    if (!pUnit) return 0;
    ToolScript::BeginArgs(args, length);
    int32_t type = -1, mode = 0, bone = -1;
    ToolScript::ReadArg(type);
    ToolScript::ReadArg(mode);
    ToolScript::ReadArg(bone);
    // Mode 0 launches from the unit's own position.
    K_Vector3 from;
    if (!LaunchPoint(*pUnit, mode, bone, from)) return 1;
    WorldObject* pTarget = GetObjectByKindAndHandle(pUnit->m_AttackTargetKind, pUnit->m_AttackTarget);
    Unit* pTargetUnit = OwnerUnit(pTarget);
    Projectile* p = gProjectileManager.CreateProjectile(
        type, pUnit->m_Player, pUnit->GetHandle(), kObjectKindUnit,
        pTargetUnit ? pTargetUnit->m_Position.z : 0.0f);
    if (!p) return 1;
    if (pTargetUnit) {
        float minimum = 0.0f, maximum = 0.0f;
        pUnit->GetWeaponRanges(1, pUnit, minimum, maximum);
        p->SetTargetPosition(InterceptPoint(*pUnit, *pTargetUnit, TypeSpeed(type), maximum));
    } else if (pTarget) {
        p->SetTarget(pTarget, pTarget->m_Position);
    } else {
        p->SetTargetPosition(pUnit->m_AttackTargetPoint);
    }
    pUnit->OnProjectileLaunched(uint32_t(p->GetHandle()));
    p->LaunchAtTarget(from);
    return 1;
}

} // namespace projectilecmd_internal

void RegisterLaunchCommands() {
    using namespace projectilecmd_internal;
    ToolScript::SetHandler(kLaunchWeaponCommand, LaunchWeapon);
    ToolScript::SetHandler(kLaunchOtherWeaponCommand, LaunchWeapon);
    ToolScript::SetHandler(kLaunchTypeCommand, LaunchType);
}
