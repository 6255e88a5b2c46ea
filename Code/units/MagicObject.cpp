/*
 * Brings one magic object into the world, moves it, damages it and takes it out again; the object
 * is a pool slot that is reused, not deleted. Setup and RebuildAfterLoad both load the type's
 * model before measuring the box, then enter the object in the grid tree and the sweep index.
 * SetTransform and SetPositionOnGround end in SetPosition, whose RefreshIndexes keeps box, indexes
 * and effect in step with m_Position. TakeDamage and OnAbilityStopped end the object through
 * gMagicObjectManager, which unlinks it and then calls Release.
 */
#include "units/MagicObject.h"

#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "k_standard/K_Fixed.h"
#include "units/MagicObjectManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectGridTree.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

namespace magic_object_internal {
// The base class itself, with its default answers: no ability is made, no building covers a point
// and every point is visible.
MagicObjectSeam sNoAbilities;
constexpr float kBuildingEscapeRadius = 35.0f;
constexpr float kBoxHalfExtent = 5.0f;
} // namespace magic_object_internal

MagicObjectSeam* gpMagicObjectSeam = &magic_object_internal::sNoAbilities;

// Goes back to the default seam and not to null, because the methods here use the pointer without
// a check.
void ResetMagicObjectSeam() { gpMagicObjectSeam = &magic_object_internal::sNoAbilities; }

MagicObject::MagicObject() { ResetFields(); }

// Stops no effect and releases no ability object: the manager's Shutdown removes the live objects
// before it deletes the pool.
MagicObject::~MagicObject() {}

int MagicObject::IsHiddenFrom(int player) {
    return !gpMagicObjectSeam->IsPointVisible(player, m_Position.x, m_Position.y);
}

// Overwrites the pointers without releasing what they point to, so it fits only a new object or
// one that Release has already emptied.
void MagicObject::ResetFields() {
    m_Player = -1;
    m_Type = 0;
    // An unused slot counts as destroyed, so IsDead and GetLiveMagicObject treat it as gone until
    // Setup clears the flag.
    m_Destroyed = 1;
    m_CreationClock = 0;
    m_CreationTime = 0;
    m_pModel = nullptr;
    m_Alpha = 0.0f;
    m_pEffect = nullptr;
    m_pRecord = nullptr;
    m_Reserved = 0;
    m_Active = 0;
    m_HitPoints = 0;
    m_pMainAbility = nullptr;
    m_pSecondAbility = nullptr;
    m_Version = kMagicObjectVersion;
}

int MagicObject::Setup(int32_t type, int player, const K_Quaternion& rotation, const K_Vector3& position) {
    using namespace magic_object_internal;
    MagicObjectSeam& seam = *gpMagicObjectSeam;
    K_Vector3 point = position;
    if (seam.IsInsideBuilding(point.x, point.y)) {
        K_Vector3 spot;
        // This is the only failure, and it comes before any member is written, so the manager can
        // put the slot straight back on its free list.
        if (!seam.FindFreeSpot(point, 1.0f, kBuildingEscapeRadius, spot)) return 0;
        point = spot;
    }
    m_Type = type;
    m_Player = player;
    m_Destroyed = 0;
    m_CreationClock = uint32_t(gRealTimeClock.GetTime());
    m_CreationTime = gGameTimer.GetGameTime();
    m_pEffect = nullptr;
    m_Alpha = 1.0f;
    // The handle must exist before the sweep index insert below, which takes its slot number from
    // it.
    AcquireHandle();
    m_Model.Release();
    m_pModel = nullptr;
    m_Active = 1;
    m_pRecord = gDatLoader.FindMagicObjectsRecord(type);
    if (m_pRecord) {
        LoadModel();
        if (m_pRecord->m_Effect != -1)
            GetWorldRenderSeam().CreateEffect(m_pRecord->m_Effect, &m_pEffect);
    }
    // The record holds whole points and the member 16.16: 250 becomes 250 * 65536 = 16384000.
    m_HitPoints = m_pRecord ? IntToFixed(m_pRecord->m_HitPoints) : 0;

    K_Vector3 centre, half;
    // GetBoundingBox and the two inserts work from m_Position, so it is set here already;
    // SetTransform at the end settles the final place and moves the entries.
    m_Position = point;
    GetBoundingBox(centre, half);
    m_HalfExtents = m_BaseHalfExtents = half;
    gObjectGridTree.AddObject(this);
    gSweepIndexes[kSweepMagicObjects].Insert(this, GetHandleSlot(GetHandle()));

    m_pMainAbility = nullptr;
    m_pSecondAbility = nullptr;
    if (m_pRecord) {
        m_pMainAbility = seam.CreateOnHolder(m_pRecord->m_MainAbility, player, this);
        if (m_pMainAbility) {
            seam.SetPosition(m_pMainAbility, point);
            seam.SetActive(m_pMainAbility, 1);
        }
        if (m_pRecord->m_SecondAbility != -1) {
            m_pSecondAbility = seam.CreateOnHolder(m_pRecord->m_SecondAbility, player, this);
            if (m_pSecondAbility) seam.SetActive(m_pSecondAbility, 1);
        }
        if (m_pRecord->m_SightRadius > 0) SetSightRadius(float(m_pRecord->m_SightRadius));
    }

    // SetPositionOnGround subtracts the ground height from z again, so the object ends at height 0
    // above the terrain.
    point.z = GetTerrainSeam().GetHeight(point.x, point.y);
    K_Quaternion turned = rotation;
    if (m_pRecord && m_pRecord->m_RandomTurn != 0) {
        // The model stream: a simulation stream, so every peer turns the object alike.
        const K_Quaternion turn(0.0f, 0.0f, 1.0f, gModelRand.NextFloat(-1.0f, 1.0f));
        turned.Multiply(turn);
    }
    SetTransform(turned, point);
    return 1;
}

void MagicObject::Release() {
    // Cleared first: OnAbilityStopped returns at once while this is 0, so a stop reported during
    // the releases below cannot start a second removal.
    m_Active = 0;
    MagicObjectSeam& seam = *gpMagicObjectSeam;
    if (m_pMainAbility) seam.Release(m_pMainAbility);
    if (m_pSecondAbility) seam.Release(m_pSecondAbility);
    m_pMainAbility = m_pSecondAbility = nullptr;
    if (IsInGridTree()) gObjectGridTree.Remove(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepMagicObjects].Remove(this);
    if (!IsFree()) WorldObject::Release();
    m_Player = -1;
    m_Type = 0;
    m_Destroyed = 1;
    m_CreationClock = 0;
    m_CreationTime = 0;
    m_Model.Release();
    m_pModel = nullptr;
    m_pRecord = nullptr;
    m_Reserved = 0;
    // The effect dies out on its own, no longer writing to this object.
    if (m_pEffect) GetWorldRenderSeam().StopEffect(m_pEffect);
    m_pEffect = nullptr;
}

// The type's model, playing its first animation from now. A model the game did not register
// (none in the data, or one that failed to load, which the loading reported) leaves the object
// without one, with the 5.0 box.
void MagicObject::LoadModel() {
    const Data_Models* pModelRow = gDatLoader.FindModelsRecord(m_pRecord->m_Model);
    const char* pName = pModelRow ? pModelRow->m_Name.GetNarrow() : nullptr;
    // m_pModel is set only after Init succeeds, so non-null means a usable model. Both callers set
    // it to null beforehand and have checked m_pRecord, which is read here unchecked.
    if (m_pRecord->m_Model == -1 || !pName || !m_Model.Init(pName)) return;
    m_pModel = &m_Model;
    m_Model.PlayAnimation(-1, gGameTimer.GetGameTime());
}

// Makes no ability objects and leaves hit points, owner and flags as the load filled them.
void MagicObject::RebuildAfterLoad(uint32_t slot) {
    m_Model.Release();
    m_pModel = nullptr;
    m_pEffect = nullptr;
    if (m_pRecord) {
        LoadModel();
        if (m_pRecord->m_Effect != -1) {
            GetWorldRenderSeam().CreateEffect(m_pRecord->m_Effect, &m_pEffect);
            if (m_pEffect) {
                // Setup gets this from its closing SetTransform; no move follows here, so the new
                // effect is placed directly.
                GetWorldRenderSeam().SetEffectPosition(m_pEffect, m_Position);
                GetObjectSeam().SetEffectRotation(m_pEffect, m_Orientation);
            }
        }
    }
    K_Vector3 centre, half;
    GetBoundingBox(centre, half);
    m_HalfExtents = m_BaseHalfExtents = half;
    gObjectGridTree.AddObject(this);
    gSweepIndexes[kSweepMagicObjects].Insert(this, slot);
    m_SightPosition = m_Position;
    if (m_pRecord && m_pRecord->m_SightRadius > 0) SetSightRadius(float(m_pRecord->m_SightRadius));
}

int MagicObject::IsTargetable() const { return m_pRecord && m_pRecord->m_Targetable != 0; }

// Example: 20.0 with halve set becomes 10.0, and a multiplier of 0.75 (49152 in 16.16) makes it
// 7.5. Hit points of exactly 0 count as dead. The removal at the end is immediate, so after a
// fatal hit the caller holds a slot that is already free.
void MagicObject::TakeDamage(int32_t amount, int32_t damageType, int halve) {
    if (!IsTargetable() || !m_Active) return;
    if (halve) amount = FixedMul(amount, 0x8000);
    if (damageType >= 0 && damageType <= 5) {
        const Data_MagicObjects& r = *m_pRecord;
        const float byType[6] = {r.m_DamageMultiplierKind0, r.m_DamageMultiplierKind1,
                                 r.m_DamageMultiplierKind2, r.m_DamageMultiplierKind3,
                                 r.m_DamageMultiplierKind4, r.m_DamageMultiplierKind5};
        amount = FixedMul(amount, int32_t(byType[damageType] * 65536.0f + 0.5f));
    }
    // The subtraction is done in 64 bits and clamped, so an extreme amount cannot wrap round and
    // flip the sign.
    const int64_t left = int64_t(m_HitPoints) - amount;
    m_HitPoints = left < INT32_MIN ? INT32_MIN : (left > INT32_MAX ? INT32_MAX : int32_t(left));
    if (m_HitPoints > 0) return;
    // Must come before the removal, because Release clears the record and the owner used here. The
    // ability is made at a transform and not kept in a member, so Release does not take it along.
    if (m_pRecord->m_DeathAbility != -1) {
        MagicAbility* pAbility =
            gpMagicObjectSeam->CreateAtTransform(m_pRecord->m_DeathAbility, m_Player, m_Position, m_Orientation);
        if (pAbility) gpMagicObjectSeam->SetActive(pAbility, 1);
    }
    gMagicObjectManager.RemoveMagicObject(this);
}

void MagicObject::OnAbilityStopped(MagicAbility* pAbility) {
    if (!m_Active) return;
    MagicObjectSeam& seam = *gpMagicObjectSeam;
    // When the main ability stops first, a second one that keeps running holds the object in
    // place. Both pointers stay set, and the second one's own stop then releases the pair. A stop
    // of the second ability ends the object at once.
    if (pAbility == m_pMainAbility && m_pSecondAbility && seam.KeepsRunning(m_pSecondAbility)) return;
    if (m_pMainAbility) seam.Release(m_pMainAbility);
    if (m_pSecondAbility) seam.Release(m_pSecondAbility);
    // Cleared before the removal, or Release would release the same abilities again.
    m_pMainAbility = m_pSecondAbility = nullptr;
    gMagicObjectManager.RemoveMagicObject(this);
}

void MagicObject::SetTransform(const K_Quaternion& rotation, const K_Vector3& translation) {
    // Stored before the move, since RefreshIndexes hands m_Orientation to the effect.
    m_Orientation = rotation;
    SetPositionOnGround(translation);
}

// Takes an absolute z and turns it into a height above ground: z 12 over ground at 10 gives height
// 2, which SetPosition adds to the ground at the clamped point.
void MagicObject::SetPositionOnGround(const K_Vector3& point) {
    SetPosition(point.x, point.y, point.z - GetTerrainSeam().GetHeight(point.x, point.y));
}

void MagicObject::SetPosition(float x, float y, float height) {
    TerrainSeam& terrain = GetTerrainSeam();
    // Keeps the point just short of the far edge: in a world 512 wide, x = 600 becomes 511.999 and
    // x = -3 becomes 0.
    const float width = terrain.GetWorldWidth() - 0.001f;
    const float depth = terrain.GetWorldHeight() - 0.001f;
    x = x < 0.0f ? 0.0f : (x > width ? width : x);
    y = y < 0.0f ? 0.0f : (y > depth ? depth : y);
    m_Position = K_Vector3(x, y, terrain.GetHeight(x, y) + height);
    m_SightPosition = m_Position;
    RefreshIndexes();
}

void MagicObject::GetBoundingBox(K_Vector3& centre, K_Vector3& halfExtents) const {
    using namespace magic_object_internal;
    K_OrientedBox box;
    if (m_pModel && m_pModel->GetAttachPoint(kAttachSelection, 0, box)) {
        centre = box.m_Centre + m_Position;
        halfExtents = box.m_HalfExtents;
        return;
    }
    centre = m_Position;
    halfExtents = K_Vector3(kBoxHalfExtent, kBoxHalfExtent, kBoxHalfExtent);
}

// The box is measured again and stored before the indexes are told of the move. The membership
// checks let SetPosition run on an object that is in neither index.
void MagicObject::RefreshIndexes() {
    K_Vector3 centre, half;
    GetBoundingBox(centre, half);
    m_HalfExtents = m_BaseHalfExtents = half;
    if (IsInGridTree()) gObjectGridTree.MoveObject(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepMagicObjects].Update(this);
    if (m_pEffect) {
        GetWorldRenderSeam().SetEffectPosition(m_pEffect, m_Position);
        GetObjectSeam().SetEffectRotation(m_pEffect, m_Orientation);
    }
}
