/*
 * Runs the level's scenery: a pool of objects made from the level's placement lists, each with hit
 * points, a burn level, a model and mostly a render image. Two clocks drive it: Update burns
 * objects by game turn and returns destroyed ones to the free list, while UpdateFrame and the draw
 * passes run effects and fades on frame time. Damage ends in Fell, which turns a destroyed forest
 * object into remains in place, so Update does not remove it. A model is either the manager's,
 * shared by a type, or one object's own, and only the second kind is freed along with its object.
 */
#include "world/StaticObject.h"

#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/GlobalSlot.h"
#include "world/ObjectGridTree.h"
#include "world/RecordRefusal.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <new>
#include <string>

namespace static_object_internal {

constexpr uint32_t kSeeThroughTime = 1200; // ms
constexpr float kSeeThroughMin = 0.3f;
// Kept just below 1.0, because an alpha of exactly 1.0 is the mark for an opaque object that
// UpdateFrame, UpdateSeeThrough and DrawOpaque test for. The 0.69 in the fades is this value less
// the minimum.
constexpr float kSeeThroughMax = 0.99f;
constexpr int32_t kBurnSpreadLevel = 0x500000; // 80.0
constexpr int32_t kBurnDyingLevel = 0x230000;  // 35.0
constexpr uint32_t kRemainsFadeTime = 500;
constexpr int32_t kFireProjectileType = 29;
constexpr int32_t kFireProjectileMode = 3;
constexpr int kNaturePlayer = 9;
constexpr int32_t kFireEffect = 85;
constexpr int32_t kModelTableCapacity = 452;

// The value comes in as 64 bits so that a sum of two 32-bit amounts cannot overflow before it is
// clamped. The upper bound itself must fit 32 bits.
int32_t ClampFixed(int64_t value, int64_t high) {
    if (value < 0) return 0;
    if (value > high) return int32_t(high);
    return int32_t(value);
}

// Whole points to 16.16 fixed point: 100 becomes 6553600. From 32768 points on the shifted value
// no longer fits 32 bits and is held at INT32_MAX. A missing row, or a maximum of zero or less,
// gives 0.
int64_t MaxHitPoints(const Data_StaticObjects* pRecord) {
    if (!pRecord || pRecord->m_MaxHitPoints <= 0) return 0;
    const int64_t max = int64_t(pRecord->m_MaxHitPoints) << 16;
    return max > INT32_MAX ? INT32_MAX : max;
}

// The record's damage multiplier of a damage kind (fields ordered 1, 5, 0, 3, 2, 4).
float DamageMultiplier(const Data_StaticObjects* pRecord, int32_t kind) {
    // The row is read unchecked and every kind outside 0 to 4 takes the last multiplier, so the
    // caller must first check both, as TakeDamage does.
    switch (kind) {
    case 0: return pRecord->m_DamageMultiplierKind0;
    case 1: return pRecord->m_DamageMultiplierKind1;
    case 2: return pRecord->m_DamageMultiplierKind2;
    case 3: return pRecord->m_DamageMultiplierKind3;
    case 4: return pRecord->m_DamageMultiplierKind4;
    default: return pRecord->m_DamageMultiplierKind5;
    }
}

// The felling and hit effects by the terrain's climate: 1, 2, any other.
int32_t ByClimate(int32_t climate, int32_t one, int32_t two, int32_t other) {
    return climate == 1 ? one : (climate == 2 ? two : other);
}

// Frame-time difference c - time as a signed value.
float SinceMs(uint32_t c, uint32_t time) {
    // The unsigned difference survives a wrap of the clock, and the cast gives a start later than
    // c a negative result: c = 100 and time = 150 give -50.
    return float(int32_t(c - time));
}

// Built byte by byte, so a placement record may start at any address and reads as little-endian on
// any machine.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t ReadI32(const uint8_t* p) {
    return int32_t(ReadU32(p));
}
float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float value;
    static_assert(sizeof value == 4);
    __builtin_memcpy(&value, &bits, 4);
    return value;
}
K_Vector3 ReadVector(const uint8_t* p) {
    return K_Vector3(ReadF32(p), ReadF32(p + 4), ReadF32(p + 8));
}
// The stored order is w first, then x, y and z.
K_Quaternion ReadRotation(const uint8_t* p) {
    K_Quaternion q;
    q.w = ReadF32(p);
    q.x = ReadF32(p + 4);
    q.y = ReadF32(p + 8);
    q.z = ReadF32(p + 12);
    return q;
}

int FindAtPointQuery(uint32_t key, void* pUser);

// Tells a shared model from an object's own by looking for the pointer in the manager's table.
// Whoever frees a model asks here first. Null matches an empty table entry, so callers test for
// null themselves.
int IsTypeModel(const ModelInstance* pModel) {
    for (const ModelInstance* pTypeModel : gStaticObjectManager.m_pTypeModels)
        if (pTypeModel == pModel) return 1;
    return 0;
}

} // namespace static_object_internal

// ---------------------------------------------------------------------------------------------

StaticObject::StaticObject() {
    ResetStaticFields();
}

StaticObject::~StaticObject() {
    ResetStaticFields();
}

// Only forgets pointers and frees nothing, so effects, image and own models must be gone before it
// runs; Remove calls it last for that reason. A reset object has type -1 and no hit points, and so
// counts as destroyed.
void StaticObject::ResetStaticFields() {
    m_StaticVersion = kStaticObjectVersion;
    m_Type = -1;
    m_HitPoints = 0;
    m_BurnLevel = 0;
    m_WaterRegion = -1;
    m_SeeThroughAlpha = 1.0f;
    m_RemainsAlpha = 1.0f;
    m_TypeValues[0] = m_TypeValues[1] = m_TypeValues[2] = 0;
    m_Reserved = 0;
    m_pHitEffect = nullptr;
    m_pFireEffects[0] = m_pFireEffects[1] = m_pFireEffects[2] = nullptr;
    m_pModel = nullptr;
    m_pOldModel = nullptr;
    m_pImage = nullptr;
    m_SeeThroughActive = 0;
    m_FadingBack = 0;
    m_SeeThroughTime = 0;
    m_RemainsFadeStart = 0;
    m_LastFireSpreadTime = 0;
    m_FireSpreadInterval = 0;
    m_pTypeRecord = nullptr;
    m_Scale = K_Vector3(1.0f, 1.0f, 1.0f);
    m_Type61Flag = 0;
}

// Remains are given one hit point by Fell to keep them in the pool, so hit points alone would
// report them as alive.
int StaticObject::IsDead() {
    return m_Type == kStaticTypeRemains ? 1 : IsDestroyed();
}

int StaticObject::IsHiddenFrom(int player) {
    return !gFOW.IsObjectVisible(player, this);
}

// Goes by the type number alone, so the answer does not depend on a data row. For these three
// types zero hit points never means destroyed, Setup makes no image and UpdateFrame returns at
// once.
int StaticObject::IsIndestructible() const {
    return m_Type == kStaticType61 || m_Type == kStaticTypeSpawnPoint ||
           m_Type == kStaticTypeWaterSource;
}

int StaticObject::IsDestroyed() const {
    return !IsIndestructible() && m_HitPoints <= 0;
}

// A flag of the data row, not the opposite of IsIndestructible: this one decides whether
// AddHitPoints may change the hit points at all, the other whether zero hit points count as
// destroyed.
int StaticObject::IsDestructible() const {
    return m_pTypeRecord && m_pTypeRecord->m_Destructible;
}

int StaticObject::IsForest() const {
    return m_pTypeRecord && m_pTypeRecord->m_Forest;
}

int StaticObject::HasCollisionModel() const {
    if (!m_pTypeRecord) return 0;
    const Data_Models* pModel = gDatLoader.FindModelsRecord(m_pTypeRecord->m_Model);
    return pModel ? pModel->m_Collision : 0;
}

int StaticObject::HasSharedModel() const {
    return m_pTypeRecord && m_pTypeRecord->m_SharedModel;
}

// The type's shared model, or an own one started and placed where the object stands; null for
// a type without a model. A model that fails to load is reported in the log, not fatal.
ModelInstance* StaticObject::LoadTypeModel(const Data_StaticObjects* pRecord) {
    if (!pRecord || !pRecord->m_HasModel) return nullptr;
    // The shared instance is returned as it is, neither started nor placed here, because it stands
    // for every object of the type.
    if (pRecord->m_SharedModel) return gStaticObjectManager.GetTypeModel(pRecord->m_Id);
    const Data_Models* pModelRow = gDatLoader.FindModelsRecord(pRecord->m_Model);
    if (!pModelRow) return nullptr;
    ModelSeam& models = GetModelSeam();
    ModelInstance* pModel = models.LoadModel(pModelRow->m_Name);
    if (!pModel) {
        const std::string message = std::string("Static Model Initialization Failed : (") +
                                    (pModelRow->m_Name.GetNarrow() ? pModelRow->m_Name.GetNarrow() : "") +
                                    ")";
        K_ReportRefusal("static object", message.c_str(), -1);
        return nullptr;
    }
    const uint32_t now = gGameTimer.GetGameTime();
    models.StartFirstAnimation(pModel, now);
    // Placing uses the object's own position and orientation, so both must be set before this
    // method is called, as Setup and Load do.
    models.Place(pModel, now, m_Position, m_Orientation);
    return pModel;
}

// A model that fails to load leaves the object without one, with (2, 2, 2) boxes, and says so
// in the log: one broken model in the data does not end the game.
int StaticObject::Setup(int32_t type, const K_Vector3& position, const K_Quaternion& rotation) {
    // The row is looked up before anything is taken or changed, so an unknown type leaves the
    // object as it was and without a handle.
    const Data_StaticObjects* pRecord = gDatLoader.FindStaticObjectsRecord(type);
    if (!pRecord) return 0;
    AcquireHandle();
    m_Position = position;
    m_Orientation = rotation;
    m_pTypeRecord = pRecord;
    m_Type = type;
    m_RemainsAlpha = 1.0f;
    m_HitPoints = int32_t(static_object_internal::MaxHitPoints(pRecord));
    m_pOldModel = nullptr;
    m_RemainsFadeStart = 0;

    ModelSeam& models = GetModelSeam();
    m_pModel = LoadTypeModel(pRecord);
    m_BaseHalfExtents = K_Vector3(2.0f, 2.0f, 2.0f);
    m_HalfExtents = K_Vector3(2.0f, 2.0f, 2.0f);
    // Each box is replaced separately: a model with only one of the two attach points keeps the
    // default for the other.
    AttachBox box;
    if (m_pModel && models.GetAttachPoint(m_pModel, 0, 0, box)) m_BaseHalfExtents = box.m_HalfExtents;
    if (m_pModel && models.GetAttachPoint(m_pModel, 1, 0, box)) m_HalfExtents = box.m_HalfExtents;

    gObjectGridTree.AddObject(this);
    // The low 14 bits of the handle serve as the key, which FindAtPointQuery later uses as a slot
    // in the pool. The handle must therefore have been acquired by now.
    gStaticSweepIndex.Add(this, GetHandle() & 0x3FFF);
    if (m_pModel) models.SetOwner(m_pModel, this);
    // Objects of the indestructible types stay without an image, which is why the drawing and
    // fading code tests m_pImage before using it.
    if (!IsIndestructible()) m_pImage = GetWorldRenderSeam().CreateStaticImage(this);
    return 1;
}

// Own models are freed, the current one and the remains' old one alike; the type's shared
// models stay with the manager.
void StaticObject::Remove() {
    // Everything that needs the fields comes before the reset at the end. The manager's lists are
    // left alone: Update moves the object from the active to the free list itself, and Shutdown
    // can walk the active list while calling this.
    StopHitEffect();
    StopFireEffects();
    WorldRenderSeam& render = GetWorldRenderSeam();
    if (m_pImage) render.DestroyImage(m_pImage);
    m_pImage = nullptr;
    gObjectGridTree.Remove(this);
    if (IsInSweepIndex()) gStaticSweepIndex.Remove(this);
    if (!IsFree()) Release();
    ModelSeam& models = GetModelSeam();
    if (m_pModel && !static_object_internal::IsTypeModel(m_pModel)) models.FreeModel(m_pModel);
    // Both pointers can name one model, for example after remains are felled again, so the
    // comparison keeps an own model from being freed twice.
    if (m_pOldModel && m_pOldModel != m_pModel && !static_object_internal::IsTypeModel(m_pOldModel))
        models.FreeModel(m_pOldModel);
    ResetStaticFields();
}

// The amount is 16.16 fixed point and negative for damage. The result stays between 0 and the
// row's maximum: 5.0 points less 8.0 give 0, not -3.0. Fell is called after every change and acts
// only on a destroyed forest object, so the type, row and model may be different when this
// returns.
void StaticObject::AddHitPoints(int32_t amount) {
    if (!IsDestructible()) return;
    m_HitPoints = static_object_internal::ClampFixed(int64_t(m_HitPoints) + amount,
                                                     static_object_internal::MaxHitPoints(m_pTypeRecord));
    Fell(0);
}

// The row's burn rate scales what is added: 10.0 at a rate of 0.5 raises the level by 5.0. Without
// a row the rate is 0 and nothing catches fire.
void StaticObject::AddBurn(int32_t amount) {
    const int32_t rate = m_pTypeRecord ? FloatToFixed(m_pTypeRecord->m_BurnRate) : 0;
    m_BurnLevel = static_object_internal::ClampFixed(int64_t(m_BurnLevel) + FixedMul(amount, rate),
                                                     kBurnLevelFull);
}

void StaticObject::TakeDamage(int32_t amount, int32_t kind, int halve) {
    if (!m_pTypeRecord) return;
    if (halve) amount = FixedMul(amount, FloatToFixed(0.5f));
    if (kind >= 0 && kind <= 5) {
        // Kind 3 also sets the object burning, and rain weakens both parts. For 20.0 damage at
        // rain 0.5 the burn part is 20 * 0.25 = 5.0, passed on as 7.5, and the damage drops to 20
        // * 0.85 = 17.0. Without rain the same hit passes on 30.0. The slightest rain already
        // halves the burn part, since its factor starts at 0.5.
        if (kind == 3) {
            const float rain = GetWorldRenderSeam().GetRainFraction();
            const float wet = rain < 1.0f ? rain : 1.0f;
            int32_t burn = amount;
            if (rain > 0.0f) burn = FixedMul(amount, FloatToFixed(0.5f - 0.5f * wet));
            // Burn is added before the hit points go down, so a tree felled by this very hit is
            // already burning when Fell picks its effect and decides whether to throw fire. It is
            // worked from the amount before the kind's multiplier.
            AddBurn(FixedMul(burn, FloatToFixed(1.5f)));
            if (rain > 0.0f) amount = FixedMul(amount, FloatToFixed(1.0f - wet * 0.3f));
        }
        amount = FixedMul(amount, FloatToFixed(static_object_internal::DamageMultiplier(m_pTypeRecord, kind)));
    }
    // Asked before the damage, because Fell may swap the row for that of the remains; a felling
    // hit must still show its effect.
    const int forest = IsForest();
    AddHitPoints(-amount);
    if (forest) {
        const int32_t climate = GetTerrainSeam().GetClimate();
        AttachHitEffect(kind == 3 ? static_object_internal::ByClimate(climate, 439, 440, 438)
                                  : static_object_internal::ByClimate(climate, 442, 443, 441));
    }
}

// One hit effect at a time: further hits add none until UpdateFrame sees that the current one has
// ended, or StopHitEffect clears it. The effect sits one unit above the object's position.
void StaticObject::AttachHitEffect(int32_t effect) {
    if (m_pHitEffect) return;
    WorldRenderSeam& render = GetWorldRenderSeam();
    m_pHitEffect = render.CreateEffect(effect, &m_pHitEffect);
    if (m_pHitEffect)
        render.SetEffectPosition(m_pHitEffect,
                                 K_Vector3(m_Position.x, m_Position.y, m_Position.z + 1.0f));
}

void StaticObject::StopHitEffect() {
    if (!m_pHitEffect) return;
    GetWorldRenderSeam().StopEffect(m_pHitEffect);
    m_pHitEffect = nullptr;
}

void StaticObject::StopFireEffects() {
    // A reference to the pointer, so that setting it to null clears the array entry and
    // UpdateFireEffects can create the effect anew.
    for (Effect*& pEffect : m_pFireEffects) {
        if (!pEffect) continue;
        GetWorldRenderSeam().StopEffect(pEffect);
        pEffect = nullptr;
    }
}

// One game turn of fire. The loss is burn level * burn rate * turn length * 0.15, so a level of
// 80.0 at a rate of 1.0 costs 12 hit points a second. The level itself moves by 10 times the rate
// per second, up or down.
void StaticObject::UpdateBurning(uint32_t now) {
    using namespace static_object_internal;
    if (m_BurnLevel == 0 || !m_pTypeRecord) return;
    const int32_t t = int32_t(GameTimer::kTurnSecondsFixed);
    // Read before the damage below, which may fell the tree and put the remains' row in place of
    // this one.
    const int32_t r = FloatToFixed(m_pTypeRecord->m_BurnRate);
    // If this fells the tree, Fell has set the burn level to 0, and the steps below then neither
    // grow nor spread the fire and leave the level at 0.
    AddHitPoints(-FixedMul(FixedMul(FixedMul(m_BurnLevel, r), t), FloatToFixed(0.15f)));
    const int32_t change = FixedMul(r, FixedMul(IntToFixed(10), t));
    // Above 80 the fire grows; it spreads at every level from 66 on (a fire at 70 throws every
    // 4000 ms), below 35 it dies down, and in between it holds.
    if (m_BurnLevel > kBurnSpreadLevel)
        m_BurnLevel = ClampFixed(int64_t(m_BurnLevel) + change, kBurnLevelFull);
    SpreadFire(now);
    if (m_BurnLevel < kBurnDyingLevel)
        m_BurnLevel = ClampFixed(int64_t(m_BurnLevel) - change, kBurnLevelFull);
}

// The interval is worked in double: at full burn (f - 0.66) / 0.34 must come out as 1, which
// single precision misses by one unit and would halve the rate of fire.
void StaticObject::SpreadFire(uint32_t now) {
    // 6553600 is 100.0 in 16.16 fixed point, so f is the burn level as a share of 100.
    const double f = double(m_BurnLevel) / 6553600.0;
    if (f < 0.66) return;
    // Below full burn this comes to 1, for an interval of 4000 ms; at f = 0.8, for instance, 1.41
    // is cut to 1. Only at full burn does it reach 2, for 2000 ms.
    const int32_t steps = int32_t((2.0 - 1.0) * ((f - 0.66) / 0.34) + 1.0);
    m_FireSpreadInterval = uint32_t(4000 / (steps > 0 ? steps : 1));
    if (ElapsedTicks(m_LastFireSpreadTime, now) >= m_FireSpreadInterval) {
        m_LastFireSpreadTime = now;
        ThrowFire(1);
    }
}

// Each draw is its own statement: the bone, then x, y and z of the velocity.
void StaticObject::ThrowFire(int count) {
    using namespace static_object_internal;
    // Fire starts from the model's bones, so an object without a model throws none, and no random
    // number is drawn.
    if (!m_pModel) return;
    m_LastFireSpreadTime = gGameTimer.GetGameTime();
    UnitSeam& units = GetUnitSeam();
    ModelSeam& models = GetModelSeam();
    for (int i = 0; i < count; ++i) {
        Projectile* pProjectile =
            units.CreateProjectile(kFireProjectileType, kNaturePlayer, GetHandle(), kFireProjectileMode);
        // If one projectile cannot be made, the rest of the burst is given up too. This comes
        // before the draws, so a failed projectile uses up no random numbers.
        if (!pProjectile) return;
        // Bone 0 or 1. The number is drawn even when the model has fewer bones; the fire then
        // starts at the object's position.
        const int bone = int(gProjectileRand.NextBelow(2));
        K_Vector3 start = m_Position;
        if (bone < models.GetBoneCount(m_pModel)) {
            models.GetBonePosition(m_pModel, bone, start);
            // The bone's position is relative to the model: it is turned by the object's
            // orientation first and moved to the object's place after that. The other order would
            // swing it around the world's origin.
            m_Orientation.RotateVector(start);
            start = K_Vector3(start.x + m_Position.x, start.y + m_Position.y, start.z + m_Position.z);
        }
        K_Vector3 velocity;
        // Sideways speed runs from -10 to 10 on each axis, while the upward speed is at least 7.5,
        // so fire is thrown up from the object whatever the draw. C++ leaves the order of function
        // arguments open, so drawing inside one call would not fix which number goes where.
        velocity.x = gProjectileRand.NextFloat(0.0f, 20.0f) - 10.0f;
        velocity.y = gProjectileRand.NextFloat(0.0f, 20.0f) - 10.0f;
        velocity.z = gProjectileRand.NextFloat(7.5f, 10.0f);
        units.LaunchProjectile(pProjectile, start, velocity);
    }
}

// Keeps up to three fire effects, one for each of the bones 0 to 2, while the object burns, and
// stops them when the level reaches 0. An effect is positioned only when created. A slot whose
// effect could not be created is tried again on the next call.
void StaticObject::UpdateFireEffects() {
    using namespace static_object_internal;
    if (!m_pModel) return;
    if (m_BurnLevel <= 0) {
        StopFireEffects();
        return;
    }
    // Runs from just over 0.25 for the smallest fire to 1.0 at a level of 100: a level of 40.0
    // gives 0.4 * 0.75 + 0.25 = 0.55. A new effect gets its first intensity on the following call.
    const float intensity = float(m_BurnLevel) / 6553600.0f * 0.75f + 0.25f;
    WorldRenderSeam& render = GetWorldRenderSeam();
    ModelSeam& models = GetModelSeam();
    for (int i = 0; i < 3; ++i) {
        if (!m_pFireEffects[i]) {
            m_pFireEffects[i] = render.CreateEffect(kFireEffect, &m_pFireEffects[i]);
            if (!m_pFireEffects[i]) continue;
            K_Vector3 at = m_Position;
            if (i < models.GetBoneCount(m_pModel)) {
                models.GetBonePosition(m_pModel, i, at);
                m_Orientation.RotateVector(at);
                at = K_Vector3(at.x + m_Position.x, at.y + m_Position.y, at.z + m_Position.z);
            }
            render.SetEffectPosition(m_pFireEffects[i], at);
        } else {
            render.SetEffectIntensity(m_pFireEffects[i], intensity);
        }
    }
}

// Turns a forest object into remains without giving up its slot or handle. With force set a living
// tree falls too; objects whose row is not forest are left alone in either case.
void StaticObject::Fell(int force) {
    using namespace static_object_internal;
    if (!(IsDestroyed() || force) || !IsForest()) return;
    WorldRenderSeam& render = GetWorldRenderSeam();
    const int32_t climate = GetTerrainSeam().GetClimate();
    // Kept in a local because the burn level is cleared below, while the burst of fire at the end
    // still depends on it.
    const int burning = m_BurnLevel > 0;
    const int32_t effect =
        burning ? ByClimate(climate, 434, 435, 433) : ByClimate(climate, 447, 448, 446);
    if (Effect* pEffect = render.CreateEffect(effect, nullptr)) render.SetEffectPosition(pEffect, m_Position);
    // Done while the object still has its forest row and standing model: MarkCover marks nothing
    // without them, and the footprint is measured on that model.
    GetTerrainSeam().RemoveCover(this);
    // A remains look still fading from an earlier felling is this object's alone.
    if (m_pOldModel && m_pOldModel != m_pModel && !IsTypeModel(m_pOldModel))
        GetModelSeam().FreeModel(m_pOldModel);
    // The standing model moves to the old-model slot, and with it the duty to free it if it is the
    // object's own. UpdateFrame does so when the fade ends, or Remove if the object goes sooner.
    m_pOldModel = m_pModel;
    if (m_pImage) render.SetImageOldModel(m_pImage, m_pOldModel);
    m_RemainsAlpha = 1.0f;
    // Frame time and not game time, because UpdateFrame measures the fade against the frame clock.
    m_RemainsFadeStart = gGameTimer.GetFrameTime();
    m_BurnLevel = 0;
    // One hit point in 16.16 fixed point. With 0 the remains would count as destroyed and the next
    // Update would remove them.
    m_HitPoints = 0x10000;
    m_Type = kStaticTypeRemains;
    m_pTypeRecord = gDatLoader.FindStaticObjectsRecord(kStaticTypeRemains);
    m_pModel = gStaticObjectManager.GetTypeModel(kStaticTypeRemains);
    if (m_pImage) render.SetImageType(m_pImage, kStaticTypeRemains);
    GetLevelSeam().OpenCellsLeftBy(this);
    // The cover that was just removed can change what any player sees, so the cached sight of
    // buildings and units is invalidated for all of them.
    for (int p = 0; p < kFOWPlayerCount; ++p) {
        gFOW.InvalidateBuildingSight(p);
        gFOW.InvalidateUnitSight(p);
    }
    // By now m_pModel is the remains' model, so the three fires start from its bones, and none is
    // thrown if that model is missing.
    if (burning) ThrowFire(3);
}

// The box is moved by the object's position, and no rotation is applied here: a centre at x = 10
// with a half extent of 3 covers 7 to 13. A flat box returns 0 although both corners have been
// written, so callers must go by the return value.
int StaticObject::GetFootprint(K_Vector3& minimum, K_Vector3& maximum) const {
    AttachBox box;
    if (!m_pModel || !GetModelSeam().GetAttachPoint(m_pModel, 4, 1, box)) return 0;
    const K_Vector3 c(box.m_Centre.x + m_Position.x, box.m_Centre.y + m_Position.y,
                      box.m_Centre.z + m_Position.z);
    minimum = K_Vector3(c.x - box.m_HalfExtents.x, c.y - box.m_HalfExtents.y,
                        c.z - box.m_HalfExtents.z);
    maximum = K_Vector3(c.x + box.m_HalfExtents.x, c.y + box.m_HalfExtents.y,
                        c.z + box.m_HalfExtents.z);
    return box.m_HalfExtents.x > 0.0f && box.m_HalfExtents.y > 0.0f;
}

// The vertices of rows r0 + 1 .. r1 and columns c0 .. c1 - 1 under the footprint.
void StaticObject::MarkCover(int set) {
    if (!IsForest() || !m_pModel) return;
    K_Vector3 minimum, maximum;
    if (!GetFootprint(minimum, maximum)) return;
    // Infinite or NaN edges are turned away here, because converting them to integers further down
    // would be undefined.
    if (!std::isfinite(minimum.x) || !std::isfinite(minimum.y) || !std::isfinite(maximum.x) ||
        !std::isfinite(maximum.y))
        return;
    TerrainSeam& terrain = GetTerrainSeam();
    // One fewer than the vertices in each direction, that is, the number of cells.
    const int32_t columns = terrain.GetVertexColumns() - 1;
    const int32_t rows = terrain.GetVertexRows() - 1;
    if (columns <= 0 || rows <= 0) return;
    // Edges past the terrain are taken at the terrain's edge before any conversion: a
    // footprint far off the map marks nothing and costs nothing.
    auto first = [](float v0, float size, int32_t cells) -> int64_t {
        // Rounds half the coordinate up: 4.0 gives 2 and 5.0 gives 3. Beyond the far edge it gives
        // a value past the last cell, which leaves the loops below empty.
        if (v0 < 0.0f) return 0;
        if (v0 > size) return int64_t(cells) + 1;
        const float half = 0.5f * v0;
        if (half != std::floor(half)) return int64_t(0.5f * (v0 + 2.0f));
        return int64_t(half);
    };
    auto end = [](float v1, float size, int32_t cells) -> int64_t {
        // Rounds half the coordinate down: 9.0 gives 4. A footprint from 5.0 to 9.0 on both axes
        // thus has c0 = r0 = 3 and c1 = r1 = 4, and marks the single vertex in row 4, column 3.
        if (v1 <= size) return v1 < 0.0f ? 0 : int64_t(0.5f * v1);
        return cells;
    };
    const float width = terrain.GetWorldWidth();
    const float height = terrain.GetWorldHeight();
    const int64_t c0 = first(minimum.x, width, columns);
    const int64_t r0 = first(minimum.y, height, rows);
    const int64_t c1 = end(maximum.x, width, columns);
    const int64_t r1 = end(maximum.y, height, rows);
    for (int64_t row = r0 + 1; row <= r1 && row <= rows; ++row)
        for (int64_t column = c0; column < c1 && column <= columns; ++column) {
            // A row holds one vertex more than it has cells, hence columns + 1 as the stride.
            const uint32_t vertex = uint32_t(row * (columns + 1) + column);
            if (set)
                terrain.SetCoverBit(vertex);
            else
                terrain.ClearCoverBit(vertex);
        }
}

void StaticObject::SetSkin(int skin) {
    if (m_pModel) GetModelSeam().SetSkin(m_pModel, skin);
}

// Starts or continues the fade for each visible forest object whose oriented box passes the
// caller's test. It must be called again each frame: an object that is no longer hit is found by
// UpdateSeeThrough, which turns its fade around.
void StaticObject::FadeVisibleForest(const std::function<int(const K_OrientedBox&)>& hits, uint32_t frameTime) {
    if (!gObjectGridTree.IsBuilt()) return;
    K_List<WorldObject*>& visible = gObjectGridTree.GetVisibleList(kVisibleStaticObjects);
    for (auto* pNode = visible.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        // The visible list holds WorldObject pointers and static_cast checks nothing, so the kind
        // has to be tested first.
        if (!pNode->m_Data || pNode->m_Data->GetKind() != kObjectKindStaticObject) continue;
        StaticObject* pScenery = static_cast<StaticObject*>(pNode->m_Data);
        if (!pScenery->m_pTypeRecord || !pScenery->m_pTypeRecord->m_Forest) continue;
        K_OrientedBox box;
        box.m_Centre = pScenery->m_Position;
        box.m_HalfExtents = pScenery->m_HalfExtents;
        box.m_Rotation = pScenery->m_Orientation;
        if (hits(box)) pScenery->MakeSeeThrough(frameTime);
    }
}

void StaticObject::MakeSeeThrough(uint32_t c) {
    using namespace static_object_internal;
    // One step of the fade to see-through, for a frame in which the object is hit. UpdateFrame
    // sets the alpha back to 1.0 for an object that is not fading back, this method lowers it
    // again, and UpdateSeeThrough takes an active object still at 1.0 as one no longer hit. The
    // three must run in that order within a frame.
    if (!m_pImage || !gStaticObjectManager.m_TreeFadeEnabled) return;
    if (m_SeeThroughAlpha == kSeeThroughMin) return;
    float target;
    if (GetWorldRenderSeam().IsImageMarkedVisible(m_pImage)) {
        // Turns a fade around without a jump by mirroring its start time. Fading back since 1000,
        // at c = 1300 the alpha is 0.3 + 0.69 * 300 / 1200 = 0.4725. The new start is 2600 - 1000
        // - 1200 = 400, and 900 ms into the opposite fade the alpha is 0.3 + 0.69 * 0.25, the same
        // value.
        if (m_FadingBack) m_SeeThroughTime = 2 * c - m_SeeThroughTime - kSeeThroughTime;
        if (m_SeeThroughActive) {
            // Comparing the signed difference with 0 keeps the test right when the clock wraps.
            if (int32_t(c - (m_SeeThroughTime + kSeeThroughTime)) < 0)
                target = kSeeThroughMin +
                         0.69f * (1.0f - SinceMs(c, m_SeeThroughTime) / float(kSeeThroughTime));
            else
                target = kSeeThroughMin;
        } else {
            m_SeeThroughActive = 1;
            // When the fade was turned around above, the mirrored start time must stay.
            if (!m_FadingBack) m_SeeThroughTime = c;
            target = kSeeThroughMax;
        }
    } else {
        m_SeeThroughActive = 1;
        // An image that is not marked visible skips the fade and goes straight to the minimum.
        // Start time 0 makes the fade count as finished on later frames, once the clock has passed
        // 1200 ms.
        m_SeeThroughTime = 0;
        target = kSeeThroughMin;
    }
    if (m_SeeThroughAlpha < kSeeThroughMin) m_SeeThroughAlpha = kSeeThroughMin;
    // The alpha often arrives as 1.0 from UpdateFrame; the cap takes it off that value, so the
    // object is recognised as lowered this frame.
    if (m_SeeThroughAlpha > kSeeThroughMax) m_SeeThroughAlpha = kSeeThroughMax;
    m_FadingBack = 0;
    // The target can only lower the alpha, never raise it.
    if (m_SeeThroughAlpha > target) m_SeeThroughAlpha = target;
}

void StaticObject::UpdateSeeThrough(uint32_t c) {
    using namespace static_object_internal;
    // An active object whose alpha is still 1.0 was not lowered since UpdateFrame reset it, so
    // nothing hits it any more and it begins to fade back.
    if (!m_SeeThroughActive || m_SeeThroughAlpha != 1.0f) return;
    // The fade to see-through was cut short. Started at 1000 and dropped at 1300, it stands at 0.3
    // + 0.69 * 0.75 = 0.8175; the mirrored start of 400 makes UpdateFrame carry on from the same
    // value.
    if (int32_t(c - (m_SeeThroughTime + kSeeThroughTime)) < 0) {
        m_SeeThroughAlpha =
            kSeeThroughMin + 0.69f * (1.0f - SinceMs(c, m_SeeThroughTime) / float(kSeeThroughTime));
        m_SeeThroughTime = 2 * c - m_SeeThroughTime - kSeeThroughTime;
    } else {
        m_SeeThroughAlpha = kSeeThroughMin;
        // The fade had finished, so the way back starts now, from the minimum.
        m_SeeThroughTime = c;
    }
    if (m_SeeThroughAlpha < kSeeThroughMin) m_SeeThroughAlpha = kSeeThroughMin;
    if (m_SeeThroughAlpha > kSeeThroughMax) m_SeeThroughAlpha = kSeeThroughMax;
    m_FadingBack = 1;
}

void StaticObject::UpdateFrame(uint32_t c) {
    using namespace static_object_internal;
    if (IsIndestructible()) return;
    WorldRenderSeam& render = GetWorldRenderSeam();
    // The ended effect is forgotten, which lets the next hit attach a new one.
    if (m_pHitEffect && render.HasEffectEnded(m_pHitEffect)) m_pHitEffect = nullptr;
    UpdateFireEffects();
    // Must come before the reset below: an alpha of 1.0 at this point was left by the last frame
    // and means that nothing is see-through any more. After the reset every hit object would look
    // like that.
    if (m_SeeThroughAlpha == 1.0f) m_SeeThroughActive = 0;
    if (!m_FadingBack) {
        m_SeeThroughAlpha = 1.0f;
    } else if (int32_t(c - (m_SeeThroughTime + kSeeThroughTime)) < 0) {
        m_SeeThroughAlpha =
            kSeeThroughMin + 0.69f * SinceMs(c, m_SeeThroughTime) / float(kSeeThroughTime);
    } else {
        // Faded back: the object is opaque and see-through ends, otherwise the next frame's
        // UpdateSeeThrough would find it active at 1.0 and start the fade over, for ever.
        m_FadingBack = 0;
        m_SeeThroughAlpha = 1.0f;
        m_SeeThroughActive = 0;
    }
    if (m_pModel && m_pTypeRecord && m_pTypeRecord->m_Animated)
        GetModelSeam().Place(m_pModel, c, m_Position, m_Orientation);
    if (m_pOldModel) {
        // The old look fades from 1 to 0 over 500 ms: 125 ms after the felling the alpha is 0.75.
        // Longer times are held at 500, so 0 is reached exactly and the equality test below works.
        const uint32_t since = c - m_RemainsFadeStart;
        float alpha = 1.0f - float(since < kRemainsFadeTime ? since : kRemainsFadeTime) /
                                 float(kRemainsFadeTime);
        if (alpha < 0.0f) alpha = 0.0f;
        m_RemainsAlpha = alpha;
        if (alpha == 0.0f) {
            // The image was handed this model by Fell, so it has to let go before the model is
            // freed.
            if (m_pImage) render.SetImageOldModel(m_pImage, nullptr);
            // An own model that was the felled look: nothing else holds it now.
            if (!IsTypeModel(m_pOldModel) && m_pOldModel != m_pModel)
                GetModelSeam().FreeModel(m_pOldModel);
            m_pOldModel = nullptr;
            m_RemainsAlpha = 1.0f;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The saved part

int StaticObject::Save(K_File& file) {
    return SaveAs(file, kStaticObjectVersion);
}

int StaticObject::SaveAs(K_File& file, int32_t version) {
    if (version != kStaticObjectVersion && version != kStaticObjectVersionNoWater) return 0;
    // The water region stands last because only the newer version stores it: the first three words
    // can then be written in one go for both versions.
    const int32_t words1[4] = {m_HitPoints, m_BurnLevel, m_TypeValues[0], m_WaterRegion};
    const float scale[3] = {m_Scale.x, m_Scale.y, m_Scale.z};
    const int32_t words2[2] = {m_TypeValues[1], m_TypeValues[2]};
    const float alphas[2] = {m_RemainsAlpha, m_SeeThroughAlpha};
    const uint32_t words3[6] = {uint32_t(m_SeeThroughActive), uint32_t(m_FadingBack),
                                m_SeeThroughTime,             m_RemainsFadeStart,
                                m_LastFireSpreadTime,         m_FireSpreadInterval};
    // The order and sizes here are the file format, and Load must read the same sequence. The
    // type-61 flag takes a single byte with no padding after it. The chain stops at the first
    // failed write and returns 0, with what came before already in the file.
    return file.Write(&version, 4, 1) && file.Write(&m_Type, 4, 1) && WorldObject::Save(file) &&
           file.Write(words1, 4, 3) &&
           (version == kStaticObjectVersionNoWater || file.Write(&words1[3], 4, 1)) &&
           file.Write(scale, 4, 3) && file.Write(&m_Type61Flag, 1, 1) &&
           file.Write(words2, 4, 2) && file.Write(alphas, 4, 2) && file.Write(words3, 4, 6);
}

int StaticObject::Load(K_File& file) {
    // Everything is read into locals and checked before the object is touched, so a short or
    // refused record leaves it as it was. The start positions are kept so that a refusal can name
    // the place of the bad field.
    const int64_t start = file.Tell();
    int32_t version = 0, type = 0;
    if (!ReadRecordField(file, &version, 4, "static object version")) return 0;
    if (version != kStaticObjectVersion && version != kStaticObjectVersionNoWater) {
        ReportRecordRefusal(file, "static object version is not 100 or 101", start);
        return 0;
    }
    const int64_t typeAt = file.Tell();
    if (!ReadRecordField(file, &type, 4, "static object type")) return 0;
    // -1 is accepted because an object that was never set up, or was removed, is saved with that
    // type.
    if (type < -1 || type >= kStaticObjectTypeCount) {
        ReportRecordRefusal(file, "static object type is not -1 to 82", typeAt);
        return 0;
    }
    // The base part goes into a separate object for the same reason; only chosen fields are copied
    // over further down.
    WorldObject root;
    if (!root.Load(file)) return 0;
    // The last value is the water region, which stays -1 for records of the version that does not
    // store it.
    int32_t words1[4] = {0, 0, 0, -1};
    float scale[3];
    uint8_t flag = 0;
    int32_t words2[2];
    float alphas[2];
    uint32_t words3[6];
    static const char* const kWords3[6] = {
        "static object see-through flag", "static object fading-back flag",
        "static object see-through time", "static object remains fade start",
        "static object last fire spread", "static object fire spread interval"};
    if (!ReadRecordField(file, &words1[0], 4, "static object hit points") ||
        !ReadRecordField(file, &words1[1], 4, "static object burn level") ||
        !ReadRecordField(file, &words1[2], 4, "static object first type value"))
        return 0;
    if (version == kStaticObjectVersion &&
        !ReadRecordField(file, &words1[3], 4, "static object water region"))
        return 0;
    for (float& s : scale)
        if (!ReadRecordField(file, &s, 4, "static object scale")) return 0;
    if (!ReadRecordField(file, &flag, 1, "static object type-61 flag") ||
        !ReadRecordField(file, &words2[0], 4, "static object second type value") ||
        !ReadRecordField(file, &words2[1], 4, "static object third type value") ||
        !ReadRecordField(file, &alphas[0], 4, "static object remains alpha") ||
        !ReadRecordField(file, &alphas[1], 4, "static object see-through alpha"))
        return 0;
    for (int i = 0; i < 6; ++i)
        if (!ReadRecordField(file, &words3[i], 4, kWords3[i])) return 0;
    // An object the level placed as one type and the game changed (a tree felled to its
    // remains) takes the saved type's row, which must exist.
    const Data_StaticObjects* pSavedRecord = nullptr;
    // Looked up while a refusal can still return without any change made. An object that has no
    // row yet skips this and simply takes the saved type number.
    if (m_pTypeRecord && type != m_Type) {
        pSavedRecord = gDatLoader.FindStaticObjectsRecord(type);
        if (!pSavedRecord) {
            ReportRecordRefusal(file, "static object type has no row", typeAt);
            return 0;
        }
    }

    m_StaticVersion = version;
    // Copied field by field, so the handle this object got when the level was set up is kept
    // rather than replaced by the temporary's.
    m_Version = root.m_Version;
    m_Orientation = root.m_Orientation;
    m_Position = root.m_Position;
    m_Motion = root.m_Motion;
    m_HalfExtents = root.m_HalfExtents;
    m_BaseHalfExtents = root.m_BaseHalfExtents;
    m_HitPoints = words1[0];
    m_BurnLevel = words1[1];
    m_TypeValues[0] = words1[2];
    m_WaterRegion = words1[3];
    m_Scale = K_Vector3(scale[0], scale[1], scale[2]);
    m_Type61Flag = flag;
    m_TypeValues[1] = words2[0];
    m_TypeValues[2] = words2[1];
    m_RemainsAlpha = alphas[0];
    m_SeeThroughAlpha = alphas[1];
    m_SeeThroughActive = int32_t(words3[0]);
    m_FadingBack = int32_t(words3[1]);
    m_SeeThroughTime = words3[2];
    m_RemainsFadeStart = words3[3];
    m_LastFireSpreadTime = words3[4];
    m_FireSpreadInterval = words3[5];
    // Comes after the position and orientation are in place, because LoadTypeModel puts an own
    // model where the object stands.
    if (pSavedRecord)
        TakeSavedType(pSavedRecord);
    else
        m_Type = type;
    // Remains of a tree felled before the game was saved: its spot is walkable again.
    if (m_Type == kStaticTypeRemains) GetLevelSeam().OpenCellsLeftBy(this);
    return 1;
}

// The level's object as the saved game left it: the level's type keeps its cover marks and
// model until they go here, while the object still answers as that type; then the saved
// type's row, model and look. No fade runs: the change happened before the save.
void StaticObject::TakeSavedType(const Data_StaticObjects* pRecord) {
    using namespace static_object_internal;
    GetTerrainSeam().RemoveCover(this);
    ModelSeam& models = GetModelSeam();
    if (m_pOldModel && m_pOldModel != m_pModel && !IsTypeModel(m_pOldModel))
        models.FreeModel(m_pOldModel);
    // An own model is freed here without a fade; a shared one stays with the manager, as in
    // Remove.
    if (m_pModel && !IsTypeModel(m_pModel)) models.FreeModel(m_pModel);
    m_pOldModel = nullptr;
    m_Type = pRecord->m_Id;
    m_pTypeRecord = pRecord;
    m_pModel = LoadTypeModel(pRecord);
    if (m_pModel) models.SetOwner(m_pModel, this);
    if (m_pImage) {
        WorldRenderSeam& render = GetWorldRenderSeam();
        render.SetImageOldModel(m_pImage, nullptr);
        render.SetImageType(m_pImage, m_Type);
    }
    // Marks cover for the saved type, and does nothing if that type is not forest or has no model.
    // This is why the row and the model are set first.
    MarkCover(1);
    for (int p = 0; p < kFOWPlayerCount; ++p) {
        gFOW.InvalidateBuildingSight(p);
        gFOW.InvalidateUnitSight(p);
    }
}

// ---------------------------------------------------------------------------------------------
// The manager

namespace static_object_internal {

// Carries the manager and the result through the index's untyped user pointer.
struct PointQuery {
    StaticObjectManager* pManager;
    StaticObject* pFound;
};

int FindAtPointQuery(uint32_t key, void* pUser) {
    PointQuery& query = *static_cast<PointQuery*>(pUser);
    // The first match wins and later keys are ignored. Free and destroyed objects are passed over,
    // so a destroyed object awaiting removal is not found.
    if (query.pFound) return 0;
    StaticObject* pObject = query.pManager->GetObjectBySlot(int32_t(key));
    if (pObject && !pObject->IsFree() && !pObject->IsDestroyed()) query.pFound = pObject;
    return 0;
}

} // namespace static_object_internal

StaticObjectManager::StaticObjectManager()
    : m_Initialised(0), m_Reserved(0), m_Capacity(0), m_pObjects(nullptr), m_TreeFadeEnabled(1),
      m_pTypeModels() {
    m_SeeThroughList.Init(64, 64);
    m_LateList.Init(64, 64);
}

// The objects must go before the type models: Remove recognises a shared model by finding it in
// the table, and with the table already emptied it would free shared models a second time.
StaticObjectManager::~StaticObjectManager() {
    Shutdown();
    FreeTypeModels();
}

// Fills the pool for one level, replacing whatever was loaded before. A count below zero is taken
// as 0 and one above kMaxStaticObjects is cut to it. If the sweep index cannot be set up,
// everything is taken down again and 0 is returned.
int StaticObjectManager::LoadLevel(int32_t count) {
    Shutdown();
    m_Capacity = count < 0 ? 0 : (count > kMaxStaticObjects ? kMaxStaticObjects : count);
    // At least one, so that the lists and the block have a size other than zero even for a level
    // without scenery.
    const uint32_t nodes = uint32_t(m_Capacity > 0 ? m_Capacity : 1);
    m_ActiveList.Init(nodes, 0);
    m_FreeList.Init(nodes, 0);
    m_pObjects = static_cast<StaticObject*>(K_Alloc(size_t(nodes) * sizeof(StaticObject)));
    for (int32_t i = 0; i < m_Capacity; ++i) {
        // The block is raw memory, so each object is constructed in place, and Shutdown calls the
        // destructors by hand. The array position becomes the object's id, and filling the list at
        // its tail means the lowest slots are handed out first.
        new (&m_pObjects[i]) StaticObject();
        m_pObjects[i].InitId(uint32_t(i), kObjectKindStaticObject);
        m_FreeList.AddTail(&m_pObjects[i]);
    }
    TerrainSeam& terrain = GetTerrainSeam();
    if (!gStaticSweepIndex.Init(terrain.GetWorldWidth(), terrain.GetWorldHeight(),
                                uint32_t(m_Capacity))) {
        Shutdown();
        return 0;
    }
    // Setup adds each object to the index, so all five passes have to run between the begin and
    // the end of the build. Their order also decides which slot each object gets and, when the
    // pool runs short, which placements are left out.
    gStaticSweepIndex.BeginBuild();
    CreatePlacedObjects();
    CreateUnscaledObjects();
    CreateWaterSources();
    CreateSpawnPoints();
    CreateType61Objects();
    gStaticSweepIndex.EndBuild();
    m_Initialised = 1;
    return 1;
}

// Active objects are removed first, so their effects, images and own models go with them.
void StaticObjectManager::Shutdown() {
    if (m_pObjects) {
        for (K_List<StaticObject*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext)
            n->m_Data->Remove();
        for (int32_t i = 0; i < m_Capacity; ++i) m_pObjects[i].~StaticObject();
        // The destructors do not free models or effects; the Remove calls above have done that for
        // the active objects, and free ones hold none.
        K_Free(m_pObjects);
    }
    m_pObjects = nullptr;
    m_Capacity = 0;
    m_ActiveList.Release();
    m_FreeList.Release();
    m_SeeThroughList.RemoveAll();
    m_LateList.RemoveAll();
    // Freed only after the objects are removed, since Remove takes each one out of this index. The
    // type models are kept, so the next level can use them without loading them again.
    gStaticSweepIndex.Free();
    m_Initialised = 0;
}

// Objects hold plain pointers to these models, so none that uses one may be active when this runs;
// the destructor calls Shutdown first.
void StaticObjectManager::FreeTypeModels() {
    for (ModelInstance*& pModel : m_pTypeModels) {
        if (pModel) GetModelSeam().FreeModel(pModel);
        pModel = nullptr;
    }
}

// Loads a type's shared model on first request and returns the same instance from then on. Null
// means a type out of range, a type whose row is missing or not shared, or a failed load; a failed
// load is not remembered and is tried again on the next call.
ModelInstance* StaticObjectManager::GetTypeModel(int32_t type) {
    if (type < 0 || type >= kStaticObjectTypeCount) return nullptr;
    if (m_pTypeModels[type]) return m_pTypeModels[type];
    const Data_StaticObjects* pRecord = gDatLoader.FindStaticObjectsRecord(type);
    if (!pRecord || !pRecord->m_SharedModel || pRecord->m_Model < 0 ||
        pRecord->m_Model >= static_object_internal::kModelTableCapacity)
        return nullptr;
    const Data_Models* pModelRow = gDatLoader.FindModelsRecord(pRecord->m_Model);
    if (!pModelRow) return nullptr;
    ModelInstance* pModel = GetModelSeam().LoadModel(pModelRow->m_Name);
    if (pModel) GetModelSeam().StartFirstAnimation(pModel, gGameTimer.GetGameTime());
    m_pTypeModels[type] = pModel;
    return pModel;
}

// Returns the object in that slot whether it is in use or not, so callers check IsFree themselves.
// Only a slot outside the pool gives null.
StaticObject* StaticObjectManager::GetObjectBySlot(int32_t slot) const {
    if (slot < 0 || slot >= m_Capacity) return nullptr;
    return &m_pObjects[slot];
}

// Begins a walk over the active objects. The cursor belongs to the caller and is passed on to
// NextObject, and null ends the walk. NextObject reads the cursor's node, so that node must still
// be in the list when it is called.
StaticObject* StaticObjectManager::FirstObject(K_List<StaticObject*>::Node*& pCursor) const {
    pCursor = m_ActiveList.GetHeadNode();
    return pCursor ? pCursor->m_Data : nullptr;
}

StaticObject* StaticObjectManager::NextObject(K_List<StaticObject*>::Node*& pCursor) const {
    if (pCursor) pCursor = pCursor->m_pNext;
    return pCursor ? pCursor->m_Data : nullptr;
}

// Gives null while the sweep index is not built. Among several objects at the point, the first one
// the index reports is returned.
StaticObject* StaticObjectManager::FindStaticObjectAt(float x, float y) {
    static_object_internal::PointQuery query = {this, nullptr};
    if (gStaticSweepIndex.IsBuilt())
        gStaticSweepIndex.QueryPoint(static_object_internal::FindAtPointQuery, &query, x, y);
    return query.pFound;
}

void StaticObjectManager::Update(uint32_t now) {
    for (K_List<StaticObject*>::Node* n = m_ActiveList.GetHeadNode(); n;) {
        // Fetched in advance, because the current node may be taken out of the list below.
        K_List<StaticObject*>::Node* pNext = n->m_pNext;
        StaticObject* pObject = n->m_Data;
        pObject->UpdateBurning(now);
        // Trees that burned down in the line above are remains with one hit point by now and stay.
        // What is removed here goes to the tail of the free list, so its slot is reused only after
        // those already waiting.
        if (pObject->IsDestroyed()) {
            pObject->Remove();
            m_ActiveList.Remove(n);
            m_FreeList.AddTail(pObject);
        }
        n = pNext;
    }
}

void StaticObjectManager::UpdateFrame(uint32_t frameTime) {
    for (K_List<StaticObject*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext)
        n->m_Data->UpdateFrame(frameTime);
}

// Draws the opaque objects at once and queues the others for DrawSeeThrough and DrawLate. Those
// two must follow in the same frame: they empty the queues, and without them the next call would
// queue the same objects a second time.
void StaticObjectManager::DrawOpaque() {
    WorldRenderSeam& render = GetWorldRenderSeam();
    const uint32_t c = gGameTimer.GetFrameTime();
    render.BeginSceneryPass();
    for (K_List<StaticObject*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext) {
        StaticObject* pObject = n->m_Data;
        // Runs before the sorting because it can change the alpha that decides where the object
        // goes.
        pObject->UpdateSeeThrough(c);
        if (!pObject->m_pImage) continue;
        // Tested first, so an object marked for late drawing goes to that list even when it is
        // also see-through.
        if (pObject->m_pTypeRecord && pObject->m_pTypeRecord->m_DrawLate)
            m_LateList.AddTail(pObject);
        else if (pObject->m_SeeThroughAlpha != 1.0f || render.ImageNeedsBlending(pObject->m_pImage))
            m_SeeThroughList.AddTail(pObject);
        else
            render.DrawImage(pObject->m_pImage, 1);
    }
    render.EndSceneryPass();
}

// Draws a queue and empties it. The queues hold plain pointers, so no object may be returned to
// the pool between DrawOpaque and this. An empty queue opens no scenery pass.
void StaticObjectManager::DrawList(K_List<StaticObject*>& list, int lighting) {
    if (!list.GetCount()) return;
    WorldRenderSeam& render = GetWorldRenderSeam();
    render.BeginSceneryPass();
    for (K_List<StaticObject*>::Node* n = list.GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data->m_pImage) render.DrawImage(n->m_Data->m_pImage, lighting);
    render.EndSceneryPass();
    list.RemoveAll();
}

void StaticObjectManager::DrawSeeThrough() {
    DrawList(m_SeeThroughList, 1);
}

void StaticObjectManager::DrawLate() {
    DrawList(m_LateList, 0);
}

void StaticObjectManager::SetSkin(int skin) {
    for (K_List<StaticObject*>::Node* n = m_ActiveList.GetHeadNode(); n; n = n->m_pNext)
        n->m_Data->SetSkin(skin);
}

// A type without a row, or no free slot left, creates nothing.
StaticObject* StaticObjectManager::CreateFromPlacement(int32_t type, const K_Vector3& position,
                                                       const K_Quaternion& rotation,
                                                       int32_t nameIndex, int32_t waterRegion) {
    // Checked before a slot is taken, so a placement with an unknown type costs no slot, and Setup
    // below cannot fail for want of a row.
    if (!gDatLoader.FindStaticObjectsRecord(type)) return nullptr;
    StaticObject* pObject = nullptr;
    if (!m_FreeList.RemoveHead(&pObject) || !pObject) return nullptr;
    m_ActiveList.AddTail(pObject);
    pObject->Setup(type, position, rotation);
    pObject->m_WaterRegion = waterRegion;
    K_String name;
    GetLevelSeam().GetObjectName(nameIndex, name);
    // Only a placement with a non-empty name is registered, so unnamed scenery does not collect
    // under one empty name.
    if (!name.IsEmpty()) GetLevelSeam().AddNamedObject(name, pObject);
    return pObject;
}

void StaticObjectManager::CreatePlacedObjects() {
    using namespace static_object_internal;
    LevelSeam& level = GetLevelSeam();
    uint32_t count = 0;
    // A record has 56 bytes: rotation at 0, position at 16, type at 28, name index at 40 and scale
    // at 44. The loop header moves the pointer on, so a record skipped for its type does not shift
    // the following ones. A null list creates nothing but is still released.
    const uint8_t* p = level.GetStaticPlacements(kPlacedStaticObjects, count);
    for (uint32_t i = 0; p && i < count; ++i, p += 56) {
        const int32_t type = ReadI32(p + 28);
        if (type < 0 || type >= kStaticObjectTypeCount) continue;
        StaticObject* pObject =
            CreateFromPlacement(type, ReadVector(p + 16), ReadRotation(p), ReadI32(p + 40), -1);
        if (pObject) pObject->m_Scale = ReadVector(p + 44);
    }
    level.ReleaseStaticPlacements(kPlacedStaticObjects);
}

void StaticObjectManager::CreateUnscaledObjects() {
    using namespace static_object_internal;
    LevelSeam& level = GetLevelSeam();
    uint32_t count = 0;
    const uint8_t* p = level.GetStaticPlacements(kUnscaledStaticObjects, count);
    // These records are 64 bytes long. The fields read stand at the same offsets as in the placed
    // list, but no scale is taken, so the objects keep the default of 1 on each axis.
    for (uint32_t i = 0; p && i < count; ++i, p += 64) {
        const int32_t type = ReadI32(p + 28);
        if (type < 0 || type >= kStaticObjectTypeCount) continue;
        CreateFromPlacement(type, ReadVector(p + 16), ReadRotation(p), ReadI32(p + 40), -1);
    }
    level.ReleaseStaticPlacements(kUnscaledStaticObjects);
}

void StaticObjectManager::CreateWaterSources() {
    using namespace static_object_internal;
    LevelSeam& level = GetLevelSeam();
    uint32_t count = 0;
    const uint8_t* p = level.GetStaticPlacements(kWaterSources, count);
    // A record has 20 bytes, with the name index first and the position at 4. It carries no type
    // or rotation, so both are fixed here.
    for (uint32_t i = 0; p && i < count; ++i, p += 20) {
        const K_Vector3 position = ReadVector(p + 4);
        int32_t region = -1;
        // The region is set to -1 again on failure, so whatever the lookup may have written to it
        // is not used.
        if (!GetTerrainSeam().GetWaterRegionAt(position.x, position.y, region)) region = -1;
        K_Quaternion identity;
        identity.SetIdentity();
        CreateFromPlacement(kStaticTypeWaterSource, position, identity, ReadI32(p), region);
    }
    level.ReleaseStaticPlacements(kWaterSources);
}

void StaticObjectManager::CreateSpawnPoints() {
    using namespace static_object_internal;
    LevelSeam& level = GetLevelSeam();
    uint32_t count = 0;
    const uint8_t* p = level.GetStaticPlacements(kSpawnPoints, count);
    // A record has 40 bytes: the third type value at 0, the name index at 8, the position at 12, a
    // float at 24 that is stored as 16.16 fixed point, and the second type value at 28.
    for (uint32_t i = 0; p && i < count; ++i, p += 40) {
        K_Quaternion identity;
        identity.SetIdentity();
        StaticObject* pObject = CreateFromPlacement(kStaticTypeSpawnPoint, ReadVector(p + 12),
                                                    identity, ReadI32(p + 8), -1);
        if (!pObject) continue;
        pObject->m_TypeValues[0] = FloatToFixed(ReadF32(p + 24));
        pObject->m_TypeValues[1] = ReadI32(p + 28);
        pObject->m_TypeValues[2] = ReadI32(p);
    }
    level.ReleaseStaticPlacements(kSpawnPoints);
}

void StaticObjectManager::CreateType61Objects() {
    using namespace static_object_internal;
    LevelSeam& level = GetLevelSeam();
    uint32_t count = 0;
    const uint8_t* p = level.GetStaticPlacements(kType61Objects, count);
    // A record has 24 bytes: the name index at 0, the position at 4, the one-byte flag at 16 and a
    // float at 20, stored as 16.16 fixed point.
    for (uint32_t i = 0; p && i < count; ++i, p += 24) {
        K_Quaternion identity;
        identity.SetIdentity();
        StaticObject* pObject =
            CreateFromPlacement(kStaticType61, ReadVector(p + 4), identity, ReadI32(p), -1);
        if (!pObject) continue;
        pObject->m_Type61Flag = p[16];
        pObject->m_TypeValues[0] = FloatToFixed(ReadF32(p + 20));
    }
    level.ReleaseStaticPlacements(kType61Objects);
}

// Tells how many objects the five passes would create, without creating any. It leaves the lists
// unreleased, so the passes can still read them afterwards.
int32_t StaticObjectManager::CountPlacedObjects(LevelSeam& level) {
    using namespace static_object_internal;
    // Per list, as its pass reads it: the record size, where its type stands (-1: the list's
    // one type).
    struct List {
        int m_List;
        uint32_t m_Size;
        int32_t m_TypeAt, m_Type;
    };
    // Sizes and type offsets repeat those in the Create methods; a change to a record there has to
    // be made here too, or the count no longer agrees with what is created.
    static constexpr List kLists[] = {{kPlacedStaticObjects, 56, 28, 0},
                                      {kUnscaledStaticObjects, 64, 28, 0},
                                      {kWaterSources, 20, -1, kStaticTypeWaterSource},
                                      {kSpawnPoints, 40, -1, kStaticTypeSpawnPoint},
                                      {kType61Objects, 24, -1, kStaticType61}};
    int64_t placements = 0, placed = 0;
    for (const List& list : kLists) {
        uint32_t count = 0;
        const uint8_t* p = level.GetStaticPlacements(list.m_List, count);
        placements += count;
        for (uint32_t i = 0; p && i < count; ++i, p += list.m_Size) {
            const int32_t type = list.m_TypeAt < 0 ? list.m_Type : ReadI32(p + list.m_TypeAt);
            // The same conditions under which a pass creates an object: a type in range and with a
            // row. With 10 placements of which 2 have no row, 8 are counted.
            if (type >= 0 && type < kStaticObjectTypeCount && gDatLoader.FindStaticObjectsRecord(type))
                ++placed;
        }
    }
    // The pool holds every placement up to the most a level holds; the passes stop when it is full.
    const int64_t capacity = placements < kMaxStaticObjects ? placements : kMaxStaticObjects;
    return int32_t(placed < capacity ? placed : capacity);
}

StaticObject* GetStaticObjectByHandle(uint32_t handle, int anyGeneration) {
    constexpr uint32_t kHandleBound = 4000;
    const int32_t capacity = gStaticObjectManager.GetCapacity();
    // A slot at or past the pool's end, or past 4000, is out of bounds even if the handle is
    // otherwise well formed. Free and destroyed objects are reported as gone by the last function,
    // so a handle to an object awaiting removal is treated like one to an empty slot.
    const uint32_t bound = uint32_t(capacity) < kHandleBound ? uint32_t(capacity) : kHandleBound;
    return ResolveHandle<StaticObject>(
        handle, anyGeneration, bound,
        [](uint32_t slot) { return gStaticObjectManager.GetObjectBySlot(int32_t(slot)); },
        [](StaticObject* pObject) { return pObject->IsFree() || pObject->IsDestroyed(); });
}

// ---------------------------------------------------------------------------------------------

namespace static_object_globals {

GlobalSlot<StaticObjectManager> sStaticObjectManager;

void BuildStaticObjectManager() {
    BuildGlobalSlot<StaticObjectManager, sStaticObjectManager>();
}
void DestroyStaticObjectManager() {
    DestroyGlobalSlot<StaticObjectManager, sStaticObjectManager>();
}

} // namespace static_object_globals

// Bound by constant initialisation, so the reference itself is valid before any start-up code
// runs. The manager behind it is made by BuildStaticObjectManager and must not be used earlier.
constinit StaticObjectManager& gStaticObjectManager =
    static_object_globals::sStaticObjectManager.m_Object;
