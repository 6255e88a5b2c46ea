/*
 * Deals splash damage around a point and runs the powers that watchtowers pay for from
 * m_TowerPower. ApplyAreaDamage asks one spatial index per kind of object, gathers handles first,
 * then looks each one up again and scales the damage by distance in 16.16 fixed point. UsePower
 * releases its ability at once, while StartStrike stores a point and a time and leaves
 * UpdateStrike to release the ability later. Damage to buildings, abilities and strike visuals go
 * out through global seam pointers that start at defaults and can be reset to them.
 */
#include "buildings/AreaDamage.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "database/BuildingTypes.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "units/MagicObjectManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldSeams.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"

#include <cstring>

#include <cmath>
#include <vector>

namespace building_powers_internal {
// Splash damage on a building of the pool goes to the building itself.
class PoolBuildingDamage : public BuildingDamageSeam {
public:
    void TakeDamage(uint32_t handle, int player, WorldObject* pFirer, int32_t amount, float fire,
                    int32_t kind, const K_Vector3&, const K_Vector3&, int32_t halve) override {
        // The handle is looked up again here, so damage to a building that is gone does nothing.
        // The hit point and direction are ignored.
        Building* pBuilding = gBuildingManager.GetBuildingByHandle(handle, 0);
        if (pBuilding) pBuilding->TakeDamage(player, pFirer, amount, fire, kind, halve);
    }
};
// Despite its name this default does deliver damage, to the building in the pool.
PoolBuildingDamage sNoBuildingDamage;
TowerPowerSeam sNoTowerPowers;
TowerStrikePresentation sNoStrikePresentation;

// This clan uses StartStrike; UsePower turns it away.
constexpr int32_t kStrikeClan = 2;
constexpr uint32_t kStrikeLandingMs = 200;
// FindStrikeTarget also reads this ability's radius, so the target choice follows the area in the
// ability's row.
constexpr int32_t kStrikeAbility = 72;

// The clan row's power cost (byte 168) and strike radius (byte 176) are floats in words the
// table reads as integers.
float ClanFloat(int32_t word) {
    float value;
    // The bits are copied, not converted: the word 1092616192 (0x41200000) reads as 10.0, where a
    // cast would give about 1.09 billion.
    std::memcpy(&value, &word, 4);
    return value;
}

int32_t PowerCost(const Building& b) {
    const Data_Clans* pClan = gDatLoader.FindClansRecord(b.GetClan());
    // The cost is in 16.16, like m_TowerPower. Without a clan row it is the largest integer, which
    // puts the power out of reach.
    return pClan ? FloatToFixed(ClanFloat(pClan->m_PowerCost)) : INT32_MAX;
}

float StrikeRadius(const Building& b) {
    const Data_Clans* pClan = gDatLoader.FindClansRecord(b.GetClan());
    const float r = pClan ? ClanFloat(pClan->m_StrikeRadius) : 0.0f;
    // Zero, negative, not-a-number and huge values all become 0, which shrinks the search square
    // to a point.
    return r > 0.0f && r < 1.0e6f ? r : 0.0f;
}

int AreHostile(int a, int b) { return gMoveSeams.m_pPlayers->AreEnemies(a, b); }

// One callback serves two uses: with a list it collects keys and counts, without one it only
// counts.
struct HostileQuery {
    int m_Owner;
    K_List<uint32_t>* m_pKeys; // null: count only
    int32_t m_Count;
};

int TakeHostile(uint32_t key, void* pUser) {
    HostileQuery& q = *static_cast<HostileQuery*>(pUser);
    Unit* pUnit = gUnitManager.GetUnitByIndex(key);
    // Empty slots, units of type -1, the dead or dying and those not hostile to the owner are
    // passed over. The return value is 1 here as well, so a skipped unit does not end the query.
    if (!pUnit || pUnit->m_Type == -1 || pUnit->IsDeadOrDying() || !AreHostile(pUnit->m_Player, q.m_Owner)) return 1;
    ++q.m_Count;
    if (q.m_pKeys) q.m_pKeys->AddTail(key);
    return 1;
}

SweepRect Square(const K_Vector3& centre, float half) {
    return SweepRect{centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

// The handles one query found: the first 64 in place, more in a vector (a splash meets about
// ten objects; this keeps the heap out of the common case).
class HandleBuffer {
public:
    void Add(uint32_t handle) {
        // Handle number 64, counting from 0, is the first in the vector, at its position 0;
        // operator[] undoes the same shift.
        if (m_Count < kInPlace) m_InPlace[m_Count] = handle;
        else m_More.push_back(handle);
        ++m_Count;
    }
    uint32_t GetCount() const { return m_Count; }
    // There is no range check, and in-place entries are not initialised, so read only below
    // GetCount.
    uint32_t operator[](uint32_t i) const { return i < kInPlace ? m_InPlace[i] : m_More[i - kInPlace]; }

private:
    static constexpr uint32_t kInPlace = 64;
    uint32_t m_InPlace[kInPlace];
    std::vector<uint32_t> m_More;
    uint32_t m_Count = 0;
};

// The query takes a plain function and a user pointer, which cannot carry a callable. This struct
// carries it along with the buffer.
template <class SlotToObject> struct HandleCollector {
    SlotToObject m_SlotToObject;
    HandleBuffer* m_pHandles;
    static int Take(uint32_t key, void* pUser) {
        HandleCollector& c = *static_cast<HandleCollector*>(pUser);
        // A key whose slot holds no object is dropped, so the buffer gets handles of existing
        // objects only.
        if (WorldObject* pObject = c.m_SlotToObject(key)) c.m_pHandles->Add(pObject->GetHandle());
        return 1;
    }
};

// The handles of the objects a rectangle query hands out, as they stood then: damage kills,
// calls for help and destroys, which moves index entries, so nothing is damaged during the
// query and an object gone by its turn is skipped. Reading a slot during the query changes
// nothing.
template <class Index, class SlotToObject>
void CollectHandles(Index& index, const SweepRect& rect, SlotToObject slotToObject, HandleBuffer& handles) {
    // The collector lives on the stack and is used only while QueryRect runs.
    HandleCollector<SlotToObject> collector{slotToObject, &handles};
    index.QueryRect(&HandleCollector<SlotToObject>::Take, &collector, rect);
}

int IsAlliedWithFirer(int owner, int firerPlayer, WorldObject* pFirer, const AttackInfo& attack) {
    // A 0 means the target is hurt. Without a firer, or with one that has no player, nobody is
    // spared.
    if (attack.m_SplashHurtsAllies || !pFirer || firerPlayer < 0) return 0;
    // The firer's own things are spared along with those of allies.
    return owner == firerPlayer || gMoveSeams.m_pPlayers->AreAllies(owner, firerPlayer);
}

K_Vector3 DirectionFrom(const K_Vector3& centre, const K_Vector3& point) {
    K_Vector3 d = point - centre;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // If both points coincide, the zero vector is returned instead of dividing by zero.
    return length > 0.0f ? d / length : d;
}

// The nearest point of a turned box to a point.
K_Vector3 NearestPointOfBox(const K_OrientedBox& box, const K_Vector3& point) {
    // The conjugate of a unit rotation is its inverse. It turns the offset into the box's axes,
    // where each can be clamped separately: with a half extent of 5, a local x of 8 becomes 5.
    K_Quaternion inverse = box.m_Rotation;
    inverse.Conjugate();
    K_Vector3 local = point - box.m_Centre;
    inverse.RotateVector(local);
    // Walking from x by index relies on x, y and z lying next to each other as floats.
    const float* pHalf = &box.m_HalfExtents.x;
    float* pLocal = &local.x;
    for (int i = 0; i < 3; ++i) {
        if (pLocal[i] > pHalf[i]) pLocal[i] = pHalf[i];
        if (pLocal[i] < -pHalf[i]) pLocal[i] = -pHalf[i];
    }
    // The clamped offset is turned back into the world. A point inside the box was not clamped and
    // comes back as itself, at distance 0.
    box.m_Rotation.RotateVector(local);
    return local + box.m_Centre;
}

// 16.16 distance, or -1 beyond the radius (so huge distances never overflow).
int32_t FixedDistance(const K_Vector3& a, const K_Vector3& b, float radius, int32_t r) {
    const K_Vector3 d = a - b;
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // This coarse test runs before the conversion because 16.16 cannot hold 32768 or more. The
    // spare 1.0 leaves the exact edge to the fixed-point test: with radius 10, a distance of 10.5
    // passes here and is rejected below.
    if (!(distance <= radius + 1.0f)) return -1;
    const int32_t fixed = FloatToFixed(distance);
    return fixed > r ? -1 : fixed;
}
} // namespace building_powers_internal

// Code that redirects these pointers must keep its object alive until the matching reset.
BuildingDamageSeam* gpBuildingDamageSeam = &building_powers_internal::sNoBuildingDamage;
TowerPowerSeam* gpTowerPowerSeam = &building_powers_internal::sNoTowerPowers;

TowerStrikePresentation* gpTowerStrikePresentation = &building_powers_internal::sNoStrikePresentation;

void ResetTowerPowerSeam() { gpTowerPowerSeam = &building_powers_internal::sNoTowerPowers; }

void ResetTowerStrikePresentation() {
    gpTowerStrikePresentation = &building_powers_internal::sNoStrikePresentation;
}

void ResetBuildingDamageSeam() { gpBuildingDamageSeam = &building_powers_internal::sNoBuildingDamage; }

// Each group below follows the same steps: collect handles in the square, look each up again, skip
// those spared or too far, then scale and apply. The excluded object is skipped in every group.
void ApplyAreaDamage(const K_Vector3& centre, WorldObject* pExcluded, WorldObject* pFirer,
                     const AttackInfo& attack) {
    using namespace building_powers_internal;
    const float radius = attack.m_SplashRadius;
    const int32_t r = FloatToFixed(radius);
    // Both tests are needed: a radius of 0.000001 is positive but becomes 0 in 16.16.
    if (!(radius > 0.0f) || r <= 0) return; // R is divided by below
    // It stays -1 for a firer that is neither a unit nor a building, and then no ally is spared.
    int firerPlayer = -1;
    if (pFirer && pFirer->GetKind() == kObjectKindUnit) firerPlayer = static_cast<Unit*>(pFirer)->m_Player;
    if (pFirer && pFirer->GetKind() == kObjectKindBuilding)
        firerPlayer = static_cast<Building*>(pFirer)->GetOwner();
    const int32_t damage = FloatToFixed(attack.m_Damage);
    const int32_t secondary = FloatToFixed(attack.m_StaminaDamage);
    // The square only narrows the search; FixedDistance later cuts off its corners beyond the
    // radius.
    const SweepRect rect{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};

    // Units: half at the edge.
    {
        HandleBuffer handles;
        CollectHandles(gSweepIndexes[kSweepUnits], rect,
                       [](uint32_t key) -> WorldObject* { return gUnitManager.GetUnitByIndex(key); }, handles);
        for (uint32_t i = 0; i < handles.GetCount(); ++i) {
            // Earlier damage in this loop may have removed the unit, so its handle is resolved
            // only when its turn comes.
            Unit* pUnit = GetUnitByHandle(handles[i], 0);
            if (!pUnit || pUnit->IsDeadOrDying() || pUnit == pExcluded) continue;
            if (IsAlliedWithFirer(pUnit->m_Player, firerPlayer, pFirer, attack)) continue;
            const int32_t d = FixedDistance(pUnit->m_Position, centre, radius, r);
            if (d < 0) continue;
            int32_t health = damage, stamina = secondary;
            if (!attack.m_SplashNoFalloff) {
                // 0x8000 is one half in 16.16, so only half the distance counts. With radius 10
                // and distance 4 the factor is (10 - 2) / 10 = 0.8, and 50 damage becomes 40; at
                // the edge the factor is 0.5.
                const int32_t f = FixedDiv(r - FixedMul(d, 0x8000), r);
                health = FixedMul(damage, f);
                stamina = FixedMul(secondary, f);
            }
            pUnit->TakeDamage(firerPlayer, pFirer, health, stamina, attack.m_DamageKind, pUnit->m_Position,
                              DirectionFrom(centre, pUnit->m_Position), attack.m_Burn, attack.m_BurnTime, 0);
        }
    }
    // Buildings: nothing at the edge, measured to the footprint.
    if (gBuildingManager.IsInitialised()) {
        HandleBuffer handles;
        CollectHandles(gSweepIndexes[kSweepBuildings], rect,
                       [](uint32_t key) -> WorldObject* { return gBuildingManager.GetBuildingAt(key); }, handles);
        for (uint32_t i = 0; i < handles.GetCount(); ++i) {
            Building* pBuilding = gBuildingManager.GetBuildingByHandle(handles[i], 0);
            if (!pBuilding || pBuilding->IsDestroyed() || pBuilding == pExcluded) continue;
            if (IsAlliedWithFirer(pBuilding->GetOwner(), firerPlayer, pFirer, attack)) continue;
            // Measuring to the footprint lets a large building be hurt although its centre lies
            // outside the radius. A blast inside the footprint has distance 0 and does full
            // damage.
            const K_Vector3 nearest = NearestPointOfBox(pBuilding->GetFootprint(), centre);
            const int32_t d = FixedDistance(nearest, centre, radius, r);
            if (d < 0) continue;
            // With radius 10 and distance 4 the factor is 0.6, so 50 damage becomes 30, less than
            // a unit would take there.
            const int32_t amount = attack.m_SplashNoFalloff ? damage : FixedMul(damage, FixedDiv(r - d, r));
            // Building damage goes through the seam, so a replacement set there receives it
            // instead of the building.
            gpBuildingDamageSeam->TakeDamage(pBuilding->GetHandle(), firerPlayer, pFirer, amount,
                                             attack.m_BuildingFire, attack.m_DamageKind, nearest,
                                             DirectionFrom(centre, nearest), attack.m_Burn);
        }
    }
    // World objects, magic objects and static objects: nothing at the edge.
    auto amountAt = [&](int32_t d) {
        // The distance must lie between 0 and r. Callers drop the -1 of FixedDistance first, since
        // it would give slightly more than full damage.
        return attack.m_SplashNoFalloff ? damage : FixedMul(damage, FixedDiv(r - d, r));
    };
    if (gObjectManager.GetObjectCount()) {
        HandleBuffer handles;
        CollectHandles(gSweepIndexes[kSweepObjects], rect,
                       [](uint32_t key) -> WorldObject* { return gObjectManager.GetObjectBySlot(key); }, handles);
        for (uint32_t i = 0; i < handles.GetCount(); ++i) {
            Object* pObject = GetObjectByHandle(handles[i], 0);
            if (!pObject || pObject == pExcluded) continue;
            const int32_t d = FixedDistance(pObject->m_Position, centre, radius, r);
            // World objects get no ally test, so the firer's side does not matter here.
            if (d >= 0) pObject->TakeDamage(amountAt(d), attack.m_DamageKind, attack.m_Burn);
        }
    }
    if (gMagicObjectManager.IsInitialised()) {
        HandleBuffer handles;
        CollectHandles(gSweepIndexes[kSweepMagicObjects], rect,
                       [](uint32_t key) -> WorldObject* {
                           // The key is checked against the pool size before it is used as an
                           // index.
                           return key < kMagicObjectPoolSize ? gMagicObjectManager.GetMagicObjectByIndex(key) : nullptr;
                       },
                       handles);
        for (uint32_t i = 0; i < handles.GetCount(); ++i) {
            MagicObject* pObject = GetLiveMagicObject(handles[i], 0);
            if (!pObject || pObject == pExcluded) continue;
            // Magic objects belong to a player, so allies are spared as with units and buildings.
            if (IsAlliedWithFirer(pObject->GetPlayer(), firerPlayer, pFirer, attack)) continue;
            const int32_t d = FixedDistance(pObject->m_Position, centre, radius, r);
            if (d >= 0) pObject->TakeDamage(amountAt(d), attack.m_DamageKind, attack.m_Burn);
        }
    }
    if (gStaticSweepIndex.IsBuilt()) {
        HandleBuffer handles;
        // Static objects have an index of their own, outside gSweepIndexes.
        CollectHandles(gStaticSweepIndex, rect,
                       [](uint32_t key) -> WorldObject* { return gStaticObjectManager.GetObjectBySlot(int32_t(key)); },
                       handles);
        for (uint32_t i = 0; i < handles.GetCount(); ++i) {
            StaticObject* pObject = GetStaticObjectByHandle(handles[i], 0);
            if (!pObject || pObject == pExcluded) continue;
            const int32_t d = FixedDistance(pObject->m_Position, centre, radius, r);
            if (d >= 0) pObject->TakeDamage(amountAt(d), attack.m_DamageKind, attack.m_Burn);
        }
    }
}

// Only the stored power is compared with the cost. UsePower and StartStrike make their own checks
// of building and clan.
int Building::CanUsePower() const { return m_TowerPower >= building_powers_internal::PowerCost(*this); }

void Building::UsePower() {
    using namespace building_powers_internal;
    if (IsDestroyed() || GetClan() == kStrikeClan || !IsWatchtower(1)) return;
    const int32_t cost = PowerCost(*this);
    if (m_TowerPower < cost) return;
    // The cost is taken before the ability is chosen, so a clan without a case below pays and gets
    // nothing.
    AddTowerPower(-cost);
    int32_t ability;
    switch (GetClan()) {
    case 0: ability = 33; break;
    case 3: ability = 119; break;
    case 5: ability = 146; break;
    default: return; // the cost is spent
    }
    // The ability is released 9 units above the building's position.
    gpTowerPowerSeam->ReleaseAbilityAt(ability, m_Owner, m_Position + K_Vector3(0.0f, 0.0f, 9.0f));
}

int Building::StartStrike() {
    using namespace building_powers_internal;
    if (IsDestroyed() || m_Type != kBuildingTypeStrikeTower) return 0;
    // The target is sought before the cost is taken, so a tower with nobody to strike keeps its
    // power.
    Unit* pTarget = FindStrikeTarget();
    if (!pTarget) return 0;
    const int32_t cost = PowerCost(*this);
    if (m_TowerPower < cost) return 0;
    AddTowerPower(-cost);
    // The point is fixed now, so a target that moves before the landing does not draw the strike
    // after it.
    m_TowerStrikePoint = pTarget->m_Position;
    // The height comes from the terrain, not from the unit, and is raised slightly above the
    // ground.
    m_TowerStrikePoint.z = GetTerrainSeam().GetHeight(pTarget->m_Position.x, pTarget->m_Position.y) + 0.01f;
    m_TowerStrikePending = 1;
    m_TowerStrikeTime = int32_t(gGameTimer.GetGameTime());
    // The building's position is the default start; it stays if no bone has flag bit 8.
    K_Vector3 bone = m_Position;
    GetBonePointWithFlag(8, bone);
    gpTowerStrikePresentation->ShowStrikeStart(this, bone + K_Vector3(0.0f, 0.0f, 4.0f),
                                               m_TowerStrikePoint + K_Vector3(0.0f, 0.0f, 0.2f));
    return 1;
}

void Building::UpdateStrike(uint32_t time) {
    using namespace building_powers_internal;
    // A strike started at 5000 ms lands on the first update at 5200 or later, so the real delay
    // depends on how often this is called.
    if (!m_TowerStrikePending || time < uint32_t(m_TowerStrikeTime) + kStrikeLandingMs) return;
    gpTowerStrikePresentation->ShowStrikeLanding(this, m_TowerStrikePoint);
    // The flag is cleared before the ability is released, so an update reached from within that
    // call finds nothing pending.
    m_TowerStrikePending = 0;
    gpTowerPowerSeam->ReleaseAbilityAt(kStrikeAbility, m_Owner, m_TowerStrikePoint);
}

// The chosen unit is the one with the most hostile units around it, not simply the nearest. Each
// candidate costs a further index query.
Unit* Building::FindStrikeTarget() {
    using namespace building_powers_internal;
    if (!IsWatchtower(1) || GetClan() != kStrikeClan) return nullptr;
    const float r = StrikeRadius(*this);
    K_List<uint32_t> candidates(32, 32);
    HostileQuery collect{m_Owner, &candidates, 0};
    // The range is a square: with a radius of 10, a unit 9 away on both axes can qualify at a
    // distance of about 12.7.
    gSweepIndexes[kSweepUnits].QueryRect(TakeHostile, &collect, Square(m_Position, r));
    const Data_Abilities* pRow = gDatLoader.FindAbilitiesRecord(kStrikeAbility);
    // Without the ability row the square around each candidate shrinks to its own position.
    const float s = pRow ? float(pRow->m_Radius) : 0.0f;
    Unit* pBest = nullptr;
    int32_t bestCount = 0;
    float bestDistance = 3.402823466e38f;
    for (K_List<uint32_t>::Node* p = candidates.GetHeadNode(); p; p = p->m_pNext) {
        Unit* pUnit = gUnitManager.GetUnitByIndex(p->m_Data);
        HostileQuery count{m_Owner, nullptr, 0};
        gSweepIndexes[kSweepUnits].QueryRect(TakeHostile, &count, Square(pUnit->m_Position, s));
        const K_Vector3 d = pUnit->m_Position - m_Position;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Three hostiles at distance 20 beat two at distance 5; between equal counts the nearer
        // candidate wins, and on a full tie the earlier one stays.
        if (count.m_Count > bestCount || (count.m_Count == bestCount && distance < bestDistance)) {
            pBest = pUnit;
            bestCount = count.m_Count;
            bestDistance = distance;
        }
    }
    return pBest ? GetUnitByHandle(pBest->GetHandle(), 0) : nullptr;
}

int Building::HasTargetInRange() {
    using namespace building_powers_internal;
    if (!IsWatchtower(1)) return 0;
    HostileQuery count{m_Owner, nullptr, 0};
    // This uses the same range and hostility test as FindStrikeTarget, but for a watchtower of any
    // clan and without looking at the cost.
    gSweepIndexes[kSweepUnits].QueryRect(TakeHostile, &count, Square(m_Position, StrikeRadius(*this)));
    return count.m_Count > 0;
}
