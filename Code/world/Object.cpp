/*
 * Runs the objects on the map: boulders that roll and crush, rice fields that grow with water,
 * loads and timed objects that expire, and forest-alert spawners. Setup fills a slot from its type
 * record and enters it in the grid tree and the sweep index; Update drives it until Remove takes
 * it out of both. A boulder's damage and collisions can end in BreakUp, which calls Remove, so
 * Update, Physics and CheckCollisions test m_Removed after steps that may lead there. Simulation
 * fields are copied to the display fields at the end of Update.
 */
#include "world/Object.h"

#include "database/DatLoader.h"
#include "k_standard/K_Array.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace object_internal {

constexpr float kPi = 3.14159265358979f;
constexpr float kGravity = 9.8f;
constexpr float kBoulderConstant = 50.0f;
// A boulder whose model failed gets this radius: the roll divides by it.
constexpr float kModelessRadius = 1.0f;
// Owner of a boulder's debris and of the creatures a spawner releases.
constexpr int kNaturePlayer = 9;
constexpr int32_t kSoundRolling = 54;
constexpr int32_t kSoundHit = 51;
constexpr int32_t kSoundSplash = 52;
constexpr int32_t kSoundCrush = 55;
constexpr int32_t kEffectDebris = 66;
constexpr int32_t kEffectSplash = 67;
constexpr int32_t kEffectTrail = 68;
// Debris is no one's shot: no source object and no firer kind, so it takes the damage of its own
// projectile row and never that of a unit the boulder's handle happens to match.
constexpr uint16_t kDebrisSource = 0xFFFF;
constexpr int32_t kDebrisFirerKind = -1;
// Milliseconds of game time: two minutes before a spawner can raise its next alert.
constexpr uint32_t kSpawnerRearm = 120000;
constexpr uint32_t kAmbientAfterSpawn = 10000;
constexpr int32_t kCreatureCount = 5;
constexpr int32_t kAlertMagicObject = 3;
// Half a side, so an alert covers a square of 90 by 90.
constexpr float kAlertHalfSide = 45.0f;

float Dot(const K_Vector3& a, const K_Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
K_Vector3 Unit(K_Vector3 v) {
    v.Normalize();
    return v;
}
K_Vector3 Rotated(const K_Quaternion& q, K_Vector3 v) {
    q.RotateVector(v);
    return v;
}

// The record's damage multiplier of a damage kind (fields ordered 1, 5, 0, 3, 2, 4).
float DamageMultiplier(const Data_Objects* pRecord, int32_t kind) {
    switch (kind) {
    case 0:
        return pRecord->m_DamageMultiplierKind0;
    case 1:
        return pRecord->m_DamageMultiplierKind1;
    case 2:
        return pRecord->m_DamageMultiplierKind2;
    case 3:
        return pRecord->m_DamageMultiplierKind3;
    case 4:
        return pRecord->m_DamageMultiplierKind4;
    // Kind 5 lands here; TakeDamage asks only for kinds 0 to 5.
    default:
        return pRecord->m_DamageMultiplierKind5;
    }
}

// The type's maximum in 16.16, held at INT32_MAX because from 32768 on the shifted value no longer
// fits: 40000 becomes 2147483647. A missing record or a maximum of 0 or less gives 0, which makes
// SetClampedAmount hold the amount at 0.
int64_t MaxAmount(const Data_Objects* pRecord) {
    if (!pRecord || pRecord->m_MaxAmount <= 0) return 0;
    const int64_t max = int64_t(pRecord->m_MaxAmount) << 16;
    return max > INT32_MAX ? INT32_MAX : max;
}

// Asks for a loaded model as well as the model row's collision flag, whereas BlocksMovement goes
// by the row alone.
int HasCollisionModel(const Object* pObject) {
    if (!pObject->m_pModel || !pObject->m_pTypeRecord) return 0;
    const Data_Models* pRow = gDatLoader.FindModelsRecord(pObject->m_pTypeRecord->m_Model);
    return pRow ? pRow->m_Collision : 0;
}

// Axis-aligned box (centre, half extents) against a sphere; touching counts.
int BoxTouchesSphere(const K_Vector3& c, const K_Vector3& h, const K_Vector3& s, float r) {
    // Squared distance from the sphere's centre to the nearest point of the box; an axis on which
    // the centre lies between the faces adds 0. For a box from 0 to 2 on each axis and a centre at
    // (3, 1, 1), d2 is 1, so a radius of 1 touches.
    float d2 = 0.0f;
    const float pc[3] = {c.x, c.y, c.z}, ph[3] = {h.x, h.y, h.z}, ps[3] = {s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i) {
        const float lo = pc[i] - ph[i], hi = pc[i] + ph[i];
        const float e = ps[i] < lo ? lo - ps[i] : (ps[i] > hi ? ps[i] - hi : 0.0f);
        d2 += e * e;
    }
    return d2 <= r * r;
}

// A query's keys, taken before any of them is acted on: acting may remove entries from the
// index being walked.
struct Keys {
    Keys() { m_Keys.Init(); }
    ~Keys() { m_Keys.Free(); }
    // Copying is barred because each Keys frees its array in its destructor.
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;
    uint32_t Count() const { return m_Keys.GetCount(); }
    uint32_t At(uint32_t i) const { return m_Keys.GetData()[i]; }
    K_Array<uint32_t> m_Keys;
};

int CollectKey(uint32_t key, void* pUser) {
    // Asking for the element at the current count grows the array by one, so this appends.
    K_Array<uint32_t>& keys = static_cast<Keys*>(pUser)->m_Keys;
    *keys.GetAtGrow(keys.GetCount()) = key;
    return 0;
}

SweepRect RectAround(const K_Vector3& centre, float halfX, float halfY) {
    return SweepRect{centre.x - halfX, centre.y - halfY, centre.x + halfX, centre.y + halfY};
}

} // namespace object_internal

// ---------------------------------------------------------------------------------------------

Object::Object() {
    ClearFields();
    // A fresh slot counts as removed until Setup succeeds.
    m_Removed = 1;
}

Object::~Object() {}

int Object::IsHiddenFrom(int player) {
    return !gFOW.IsObjectVisible(player, this);
}

int Object::BlocksMovement() const {
    if (m_Removed || !m_pTypeRecord) return 0;
    const Data_Models* pRow = gDatLoader.FindModelsRecord(m_pTypeRecord->m_Model);
    return pRow ? pRow->m_Collision : 0;
}

int Object::IsBoulder() const {
    return IsBoulderObjectType(m_Type);
}

// Leaves m_Removed alone, so the constructor and Remove set it themselves afterwards. Position,
// orientation and extents are not touched either; Setup fills them.
void Object::ClearFields() {
    m_ObjectVersion = kObjectVersion;
    m_Type = 0;
    m_Owner = -1;
    m_CreationRealTime = 0xFFFFFFFFu;
    m_CreationGameTime = 0xFFFFFFFFu;
    m_pModel = nullptr;
    m_Tint = K_Color(0.99f, 0.99f, 0.99f, 1.0f);
    m_pImage = nullptr;
    m_pTypeRecord = nullptr;
    m_Amount = 0;
    m_SoundEvent = -1;
    m_SoundHandle = 0;
    m_BoulderOff = 0;
    m_DisplayPosition = K_Vector3();
    m_DisplayOrientation.SetIdentity();
    m_DisplayRoll.SetIdentity();
    m_DisplayVelocity = K_Vector3();
    m_DisplayRollAxis = K_Vector3();
    m_DisplayRollAngle = 0.0f;
    m_DisplayTime = 0xFFFFFFFFu;
    m_AtRest = 0;
    m_Roll.SetIdentity();
    m_Velocity = K_Vector3();
    m_RollAxis = K_Vector3();
    m_RollAngle = 0.0f;
    m_Radius = 0.0f;
    m_BounceCount = 0;
    m_BoulderConstant = 0.0f;
    m_pRollingEffect = nullptr;
    m_InWater = 0;
    m_CrushMarks = 0;
    m_SimulationTime = 0xFFFFFFFFu;
    m_AlertParameter = 0;
    m_AmbientSoundEvent = -1;
    m_TriggerRadius = 0.0f;
    m_AlertSoundEvent = -1;
    m_AmbientLifeId = -1;
    m_LastAmbientSoundTime = 0xFFFFFFFFu;
    m_AmbientSoundInterval = 0;
    m_LastSpawnTime = 0xFFFFFFFFu;
    m_SpawnArmed = 0;
    m_SpawnerThrottle = 0;
    m_RiceLook = 0;
    m_Claimed = 0;
    m_Claimer = kNoClaimer;
    m_WaterLevel = 0;
    m_GrowthAccumulator = 0;
    m_Reserved2 = -1;
    m_LastGrowthTime = 0xFFFFFFFFu;
    m_HalfRateCarry = 0;
    m_Reserved3[0] = m_Reserved3[1] = 0;
}

void Object::Reset() {
    const int32_t removed = m_Removed;
    ClearFields();
    m_Removed = removed;
}

// Both times start at the creation game time: at -1 a boulder pushed before its first update
// would take one physics step as long as the whole game so far.
int Object::Setup(int32_t type, int32_t owner, const K_Matrix& transform) {
    using namespace object_internal;
    // Looked up before Reset, so an unknown type fails with the slot unchanged.
    const Data_Objects* pRecord = gDatLoader.FindObjectsRecord(type);
    if (!pRecord) return 0;
    Reset();
    const uint32_t now = gGameTimer.GetGameTime();
    m_Type = type;
    m_Removed = 0;
    m_Owner = owner;
    m_CreationRealTime = uint32_t(gRealTimeClock.GetTime());
    m_CreationGameTime = now;
    m_CrushMarks = 0;
    m_SpawnerThrottle = 0;
    transform.GetTranslation(m_Position);
    K_Vector3 ax, ay, az;
    transform.GetAxes(ax, ay, az);
    K_Matrix rotation;
    // Unit axes turn a scaled transform into a pure rotation, which the quaternion needs; the
    // scale is dropped.
    rotation.SetAxes(Unit(ax), Unit(ay), Unit(az));
    m_Orientation = K_Quaternion(rotation);
    // The handle must exist before the sweep index entry below, which is keyed by its slot bits.
    AcquireHandle();
    m_pTypeRecord = pRecord;

    ModelSeam& models = GetModelSeam();
    ObjectSeam& seam = GetObjectSeam();
    // Rice fields use the manager's rice models, which UpdateRiceLook swaps later, and are not
    // made their owner. Spawners have no model, and other types become the owner of the one they
    // get.
    if (IsRiceField()) {
        m_pModel = gObjectManager.GetRiceModel(0);
    } else if (!IsSpawner()) {
        m_pModel = gObjectManager.GetTypeModel(type);
        if (m_pModel) {
            models.SetOwner(m_pModel, this);
            if (type == kObjectType57) {
                seam.SetAnimationPosition(m_pModel, 0.0f);
                seam.RestartAnimation(m_pModel, now);
            }
        }
    }
    if (IsRiceField()) {
        const Data_Climates* pClimate = gDatLoader.FindClimatesRecord(0);
        // A new field starts at the lowest water level of climate row 0, or at 0 without that row.
        m_WaterLevel = pClimate ? uint32_t(pClimate->m_MinWaterLevel) : 0;
        m_RiceLook = 1;
    }
    // Objects start full. For a rice field this agrees with model 0 taken above, which
    // UpdateRiceLook picks for the fullest fields.
    m_Amount = int32_t(MaxAmount(pRecord));
    if (IsBoulder()) {
        m_Radius = kModelessRadius;
        AttachBox box;
        // The rolling radius is the vertical half extent of the model's first kind 2 box; a
        // missing box or an extent of 0 keeps the fallback.
        if (m_pModel && models.GetAttachPoint(m_pModel, 2, 0, box) && box.m_HalfExtents.z > 0.0f)
            m_Radius = box.m_HalfExtents.z;
        m_BoulderConstant = kBoulderConstant;
        // Physics returns at once until Push, or another boulder's collision, clears this flag.
        m_AtRest = 1;
        if (m_pModel) seam.SetAllChildModels(m_pModel, 1, 0);
    }
    K_Vector3 centre;
    GetBoundingBox(centre, m_HalfExtents);
    m_BaseHalfExtents = m_HalfExtents;
    gObjectGridTree.AddObject(this);
    gSweepIndexes[kSweepObjects].Insert(this, GetHandle() & kHandleSlotMask);
    m_LastGrowthTime = now;
    if (!IsSpawner()) m_pImage = seam.CreateObjectImage(this);
    m_DisplayPosition = m_Position;
    m_DisplayOrientation = m_Orientation;
    m_DisplayRoll = m_Roll;
    m_DisplayVelocity = m_Velocity;
    m_SimulationTime = now;
    m_DisplayTime = now;
    return 1;
}

void Object::Remove() {
    // Sound, trail and image are let go while the fields still name them; ClearFields would drop
    // the pointers without releasing anything.
    StopSound(0.0f);
    if (m_pRollingEffect) GetObjectSeam().DetachEffect(m_pRollingEffect);
    ReleaseTrail();
    if (m_pImage) {
        // Seen by the local player, the image goes; under the fog it stays as what was last seen.
        if (gFOW.IsVisibleToLocalPlayer(this) || !GetObjectSeam().ImageHasModel(m_pImage))
            GetWorldRenderSeam().DestroyImage(m_pImage);
        else
            GetObjectSeam().CutImageLink(m_pImage);
        m_pImage = nullptr;
    }
    // Both entries go while the object still has its handle, whose slot bits keyed the sweep entry
    // in Setup.
    gObjectGridTree.Remove(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepObjects].Remove(this);
    if (!IsFree()) Release();
    ClearFields();
    m_Removed = 1;
    // ClearFields set these times to 0xFFFFFFFF; a removed slot holds 0 in them instead.
    m_CreationRealTime = 0;
    m_CreationGameTime = 0;
    m_SimulationTime = 0;
    m_DisplayTime = 0;
    m_LastGrowthTime = 0;
    m_LastSpawnTime = 0;
    m_LastAmbientSoundTime = 0;
}

void Object::Update(uint32_t now) {
    // Must come before Physics: PlaySound starts nothing when asked for the event it already
    // holds, so an ended rolling sound has to be forgotten before it can start again.
    ForgetEndedSound();
    if (IsBoulder()) {
        Physics(now, 0);
        // A boulder that rolls off the map breaks up inside Physics, and nothing below may run on
        // the cleared slot.
        if (m_Removed) return;
        CheckCollisions();
        if (m_Removed) return;
        K_Vector3 centre;
        GetBoundingBox(centre, m_HalfExtents);
        m_BaseHalfExtents = m_HalfExtents;
        TellIndexes();
    }
    if (IsRiceField() && gObjectManager.IsRiceGrowthEnabled()) GrowRice(now);
    // Unsigned subtraction keeps the age right even when the clock wraps past its 32 bits.
    const uint32_t age = now - m_CreationGameTime;
    // Loads expire after the fixed kLoadLifetime, timed types after their record's lifetime in
    // seconds: 90 means 90000 ms. The product is made in 64 bits, since in 32 it would wrap from
    // 4294968 seconds on. A negative lifetime turns into a huge unsigned one and is never reached.
    if (((IsWaterLoad() || IsRiceLoad()) && age > kLoadLifetime) ||
        ((IsTimed51() || IsTimed52()) && m_pTypeRecord &&
         uint64_t(age) > uint64_t(uint32_t(m_pTypeRecord->m_Lifetime)) * 1000u)) {
        Remove();
        return;
    }
    if (IsSpawner()) UpdateSpawner(now);
    // Puts the display copy back on the simulated state, which discards whatever the display form
    // of Physics has added in between.
    m_DisplayPosition = m_Position;
    m_DisplayOrientation = m_Orientation;
    m_DisplayRoll = m_Roll;
    m_DisplayVelocity = m_Velocity;
    m_DisplayRollAxis = m_RollAxis;
    m_DisplayRollAngle = m_RollAngle;
    m_SimulationTime = now;
    m_DisplayTime = now;
}

void Object::TellIndexes() {
    if (IsInGridTree()) gObjectGridTree.MoveObject(this);
    if (IsInSweepIndex()) gSweepIndexes[kSweepObjects].Update(this);
}

// ---------------------------------------------------------------------------------------------
// Amount

void Object::SetClampedAmount(int64_t amount) {
    // The amount arrives in 64 bits so that the sums of AddAmount and SubtractAmount cannot
    // overflow before they are clamped to 0..maximum.
    const int64_t max = object_internal::MaxAmount(m_pTypeRecord);
    m_Amount = int32_t(amount < 0 ? 0 : (amount > max ? max : amount));
    // A field's model depends on its amount, so it is chosen again after each change.
    if (IsRiceField()) UpdateRiceLook();
}

void Object::SetAmount(int32_t amount) {
    if (!m_Removed) SetClampedAmount(amount);
}

void Object::AddAmount(int32_t amount) {
    if (!m_Removed) SetClampedAmount(int64_t(m_Amount) + amount);
}

void Object::SubtractAmount(int32_t amount) {
    if (!m_Removed) SetClampedAmount(int64_t(m_Amount) - amount);
}

void Object::TakeDamage(int32_t amount, int32_t kind, int halve) {
    if (m_Removed || !m_pTypeRecord) return;
    // Halving comes first, then rain, then the type's multiplier. A kind outside 0..5 gets only
    // the halving.
    if (halve) amount = FixedMul(amount, FloatToFixed(0.5f));
    if (kind >= 0 && kind <= 5) {
        // Rain weakens kind 3 by up to 30 percent: a rain fraction of 0.5 gives a factor of 0.85.
        if (kind == 3) {
            const float rain = GetWorldRenderSeam().GetRainFraction();
            if (rain > 0.0f)
                amount = FixedMul(amount, FloatToFixed(1.0f - (rain < 1.0f ? rain : 1.0f) * 0.3f));
        }
        amount =
            FixedMul(amount, FloatToFixed(object_internal::DamageMultiplier(m_pTypeRecord, kind)));
    }
    SubtractAmount(amount);
    // Only boulders react to reaching 0; other types simply stay at that amount. The speed sets
    // how far the debris spreads.
    if (IsBoulder() && m_Amount <= 0) BreakUp(m_Velocity.Length());
}

// ---------------------------------------------------------------------------------------------
// Rice fields and loads

void Object::Claim(int on, uint16_t claimer) {
    // Exactly 1 claims; other values free the object and drop the claimer.
    m_Claimed = on == 1;
    m_Claimer = on == 1 ? claimer : kNoClaimer;
}

int Object::GetClaimer(uint16_t& claimer) const {
    // The claimer is kNoClaimer whenever the result is 0, so the caller never reads a stale one.
    claimer = m_Claimed ? uint16_t(m_Claimer) : kNoClaimer;
    return m_Claimed;
}

void Object::AddWater(uint32_t amount) {
    // For other types the amount replaces the level instead of being added to it.
    if (!IsRiceField()) {
        m_WaterLevel = amount;
        return;
    }
    const Data_Climates* pClimate = gDatLoader.FindClimatesRecord(0);
    int64_t level = int64_t(m_WaterLevel) + amount;
    // The range comes from climate row 0; without the row only the limits of the 32-bit field
    // apply.
    if (pClimate) {
        if (level > pClimate->m_MaxWaterLevel) level = pClimate->m_MaxWaterLevel;
        if (level < pClimate->m_MinWaterLevel) level = pClimate->m_MinWaterLevel;
    }
    m_WaterLevel = uint32_t(level < 0 ? 0 : (level > UINT32_MAX ? UINT32_MAX : level));
}

namespace object_internal {
// The share of the maximum rice a field holds, 0 for anything else.
float RiceShare(const Object& o) {
    const int64_t max = MaxAmount(o.m_pTypeRecord);
    return max > 0 ? float(o.m_Amount) / float(max) : 0.0f;
}
} // namespace object_internal

int Object::HasRiceToHarvest() const {
    // More than 5 percent of the maximum must stand, and a claim by anyone rules the field out.
    return IsRiceField() && object_internal::RiceShare(*this) > 0.05f && !m_Removed && !m_Claimed;
}
int Object::HasRiceAnyClaim() const {
    // Ignores claims, so that CanHarvestRice can use it and judge the claimer itself.
    return IsRiceField() && object_internal::RiceShare(*this) > 0.05f && !m_Removed;
}
int Object::IsRiceRipe() const {
    // The limit of 0.33 matches the share at which UpdateRiceLook changes from model 2 to model 1.
    return IsRiceField() && object_internal::RiceShare(*this) >= 0.33f && !m_Removed && !m_Claimed;
}
int Object::CanHarvestRice(uint16_t claimer) const {
    if (!HasRiceAnyClaim()) return 0;
    // An asker without an id needs an unclaimed field; one with an id may also come back to the
    // field it claimed itself.
    if (claimer == kNoClaimer) return !m_Claimed;
    return !m_Claimed || m_Claimer == claimer;
}
int Object::IsRiceLow() const {
    return IsRiceField() && object_internal::RiceShare(*this) <= 0.1f && !m_Claimed;
}
int Object::IsFreeRiceField() const {
    return IsRiceField() && !m_Claimed;
}
int Object::CanTendRiceField(uint16_t claimer) const {
    if (!IsRiceField()) return 0;
    if (claimer == kNoClaimer) return !m_Claimed;
    return !m_Claimed || m_Claimer == claimer;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void Object::GetBoundingBox(K_Vector3& centre, K_Vector3& halfExtents) const {
    // Without a model, a type record or the attach box, both outputs keep what the caller passed
    // in. Callers that hand over m_HalfExtents therefore keep their last extents.
    if (!m_pModel || !m_pTypeRecord) return;
    // A type whose record names model -1 gets a fixed cube with sides of 10 around its position.
    if (m_pTypeRecord->m_Model == -1) {
        centre = m_Position;
        halfExtents = K_Vector3(5.0f, 5.0f, 5.0f);
        return;
    }
    AttachBox box;
    if (!GetModelSeam().GetAttachPoint(m_pModel, 0, 0, box)) return;
    // The box is moved to the object but not rotated, unlike those of GetHitBox and IntersectRay,
    // so these extents ignore the orientation.
    centre = box.m_Centre + m_Position;
    centre.z -= GetObjectSeam().GetAnimationOffsetHeight(m_pModel);
    halfExtents = box.m_HalfExtents;
}

// Writes the box only on success; without a model or an attach point of that index it returns 0
// and leaves it alone.
int Object::GetHitBox(K_OrientedBox& out, int index) const {
    AttachBox box;
    if (!m_pModel || !GetModelSeam().GetAttachPoint(m_pModel, 4, index, box)) return 0;
    out.m_HalfExtents = box.m_HalfExtents;
    out.m_Centre = object_internal::Rotated(m_Orientation, box.m_Centre) + m_Position;
    out.m_Centre.z -= GetObjectSeam().GetAnimationOffsetHeight(m_pModel);
    out.m_Rotation = m_Orientation;
    return 1;
}

int Object::GetHitBoxCount() const {
    return m_pModel ? GetObjectSeam().GetAttachPointCount(m_pModel, 4) : 0;
}

// Tests the model's kind 2 boxes, not the kind 4 ones of GetHitBox, each carried into the world by
// orientation and position. The first hit settles it, and the hit point is not passed on.
int Object::IntersectRay(const K_Vector3& origin, const K_Vector3& direction) const {
    if (!m_pModel) return 0;
    const int count = GetObjectSeam().GetAttachPointCount(m_pModel, 2);
    for (int i = 0; i < count; ++i) {
        AttachBox box;
        if (!GetModelSeam().GetAttachPoint(m_pModel, 2, i, box)) continue;
        K_OrientedBox world;
        world.m_HalfExtents = box.m_HalfExtents;
        world.m_Centre = object_internal::Rotated(m_Orientation, box.m_Centre) + m_Position;
        world.m_Rotation = m_Orientation;
        K_Vector3 hit;
        if (world.IntersectRay(origin, direction, hit)) return 1;
    }
    return 0;
}

// The heading in the map plane, measured from +y. The arc cosine covers only 0 to pi, so the sign
// of x picks the side: a velocity along +x gives -pi/2, one along -x gives pi/2.
float Object::GetHeading() const {
    K_Vector3 d(m_Velocity.x, m_Velocity.y, 0.0f);
    d.Normalize();
    const float heading = K_AcosF(d.y);
    return d.x >= 0.0f ? -heading : heading;
}

void Object::MoveTo(const K_Vector3& point) {
    // SetPosition adds the ground height back, so a point inside the map keeps its own z.
    SetPosition(point.x, point.y, point.z - GetTerrainSeam().GetHeight(point.x, point.y));
}

void Object::SetPosition(float x, float y, float heightAboveGround) {
    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth(), height = terrain.GetWorldHeight();
    int clamped = 0;
    if (width > 0.0f && height > 0.0f) {
        // The negated comparisons also catch NaN, which fails every comparison and so ends at 0.
        // Taking off 0.001 keeps the point below the far edge. A map without a size skips the
        // clamp.
        if (!(x >= 0.0f)) x = 0.0f, clamped = 1;
        if (!(x < width)) x = width - 0.001f, clamped = 1;
        if (!(y >= 0.0f)) y = 0.0f, clamped = 1;
        if (!(y < height)) y = height - 0.001f, clamped = 1;
    }
    // This boulder type breaks at the edge instead of being held there, so the object may be gone
    // on return; Physics and SetTransform test for that.
    if (clamped && m_Type == kObjectTypeBoulder42) {
        BreakUp(m_Velocity.Length());
        return;
    }
    m_Position = K_Vector3(x, y, terrain.GetHeight(x, y) + heightAboveGround);
    K_Vector3 centre;
    GetBoundingBox(centre, m_HalfExtents);
    m_BaseHalfExtents = m_HalfExtents;
    // The indexes are told last, when position and extents are both new.
    TellIndexes();
    m_DisplayPosition = m_Position;
}

void Object::SetTransform(const K_Matrix& transform) {
    K_Vector3 ax, ay, az, at;
    transform.GetAxes(ax, ay, az);
    K_Matrix rotation;
    rotation.SetAxes(object_internal::Unit(ax), object_internal::Unit(ay),
                     object_internal::Unit(az));
    m_Orientation = K_Quaternion(rotation);
    transform.GetTranslation(at);
    MoveTo(at);
    if (m_Removed) return;
    m_DisplayOrientation = m_Orientation;
    if (m_pImage) GetObjectSeam().SetImageTransform(m_pImage, m_Position, m_Orientation);
}

void Object::Push(const K_Vector3& impulse) {
    using namespace object_internal;
    // A boulder that is switched off ignores pushes; for other types the flag has no effect here.
    if (m_BoulderOff && IsBoulder()) return;
    ObjectSeam& seam = GetObjectSeam();
    if (IsBoulder() && !m_pRollingEffect && !seam.IsWaterAt(m_Position.x, m_Position.y)) {
        m_pRollingEffect = GetWorldRenderSeam().CreateEffect(kEffectTrail, &m_pRollingEffect);
        if (m_pRollingEffect) {
            seam.SetEffectTransform(m_pRollingEffect, m_Position, m_Orientation);
            seam.AttachEffect(m_pRollingEffect, this);
            // The trail points against the push.
            seam.SetEffectDirection(m_pRollingEffect, Unit(-impulse));
            seam.SetEffectRotation(m_pRollingEffect, K_Quaternion(0.0f, 0.0f, 1.0f, GetHeading()));
            if (m_Type == kObjectTypeBoulder49) seam.SetEffectTrailValue(m_pRollingEffect, 0.5f);
        }
    }
    m_AtRest = 0;
    // Impulses add up over several pushes. The display copy takes the new velocity too, so the
    // boulder is seen to move before the next turn.
    m_Velocity += impulse;
    m_DisplayVelocity = m_Velocity;
}

// ---------------------------------------------------------------------------------------------
// Sound

void Object::PlaySound(int32_t event, float fade) {
    ObjectSeam& seam = GetObjectSeam();
    // A different event replaces the current sound. The same event only drags its sound along
    // while that is playing, which lets Physics call this each turn without restarting it.
    if (event != m_SoundEvent) {
        StopSound(fade);
        m_SoundHandle = seam.PlayEventAt(event, m_Position, fade);
        m_SoundEvent = event;
    } else if (m_SoundHandle && seam.IsSoundPlaying(m_SoundHandle)) {
        seam.MoveSound(m_SoundHandle, m_Position);
    }
}

void Object::StopSound(float fade) {
    if (m_SoundHandle && GetObjectSeam().IsSoundPlaying(m_SoundHandle))
        GetObjectSeam().StopSound(m_SoundHandle, fade);
    m_SoundEvent = -1;
    m_SoundHandle = 0;
}

void Object::ForgetEndedSound() {
    if (m_SoundHandle && !GetObjectSeam().IsSoundPlaying(m_SoundHandle)) {
        m_SoundEvent = -1;
        m_SoundHandle = 0;
    }
}

void Object::SetAmbientSound(int32_t event) {
    m_AmbientSoundEvent = event;
    const Data_SoundEvents* pRow = gDatLoader.FindSoundEventsRecord(event);
    // A looped event starts at once and keeps going; others wait for the timer in UpdateSpawner.
    if (pRow && pRow->m_Looped) PlaySound(event, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Boulders

void Object::ReleaseTrail() {
    if (!m_pRollingEffect) return;
    GetWorldRenderSeam().StopEffect(m_pRollingEffect);
    m_pRollingEffect = nullptr;
}

// The simulation form works on the simulation fields and runs once a turn; the display form runs
// the same integration on the display copy once a frame and touches nothing else.
void Object::Physics(uint32_t now, int display) {
    using namespace object_internal;
    if (m_AtRest) return;
    const uint32_t last = display ? m_DisplayTime : m_SimulationTime;
    // Milliseconds to seconds. The signed difference makes a clock behind the last step negative,
    // and such a step is dropped like an empty one.
    const float dt = float(int32_t(now - last)) * 0.001f;
    if (dt <= 0.0f) return;
    ObjectSeam& seam = GetObjectSeam();
    const K_Vector3 P = display ? m_DisplayPosition : m_Position;
    K_Vector3 V = display ? m_DisplayVelocity : m_Velocity;
    const K_Vector3 V0 = V;
    // These three are references, so the roll worked out below lands in the set of fields this
    // form uses.
    K_Vector3& axis = display ? m_DisplayRollAxis : m_RollAxis;
    float& angle = display ? m_DisplayRollAngle : m_RollAngle;
    K_Quaternion& roll = display ? m_DisplayRoll : m_Roll;
    auto rollUpdate = [&]() {
        // In the air the last axis and angle are applied again, so the boulder keeps spinning; a
        // zero axis, as before the first ground contact, adds no turn.
        if (axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f) {
            K_Quaternion q(axis, angle);
            q.Multiply(roll);
            roll = q;
        }
    };
    // The water test of the simulation form, at the new point N.
    auto waterTest = [&](const K_Vector3& N) {
        float surface = 0.0f;
        // In water once the surface stands at least half a radius above N.z. The flag from the
        // step before limits splash and sound to the moment of entry.
        if (seam.GetWaterLevelAt(N.x, N.y, surface) && surface - N.z >= m_Radius * 0.5f) {
            if (!m_InWater) {
                if (Effect* pSplash = GetWorldRenderSeam().CreateEffect(kEffectSplash, nullptr))
                    seam.SetEffectTransform(pSplash, m_Position, m_Orientation);
                seam.PlayEventAt(kSoundSplash, N, 0.0f);
            }
            // Water takes away speed at a rate of 6 per second: a dt of 0.05 leaves 0.7 of the
            // velocity.
            V *= 1.0f - 6.0f * dt;
            m_InWater = 1;
        } else {
            m_InWater = 0;
        }
    };

    // The step uses the velocity from before gravity and slope act on it.
    K_Vector3 N = P + V * dt;
    float h = 0.0f;
    K_Vector3 n;
    seam.GetHeightAndNormal(N.x, N.y, h, n);
    // Airborne while the ground at the new point lies at least 0.33 radii below N.z. With a radius
    // of 3 and N.z at 10, ground up to 9.01 leaves the boulder falling.
    if (h <= N.z - m_Radius * 0.33f) {
        if (display) {
            V.z -= kGravity * dt;
            m_DisplayVelocity = V;
            m_DisplayPosition = N;
            rollUpdate();
            m_DisplayTime = now;
            return;
        }
        // The drag comes before gravity, so this step's fall is not damped.
        waterTest(N);
        V.z -= kGravity * dt;
    } else {
        // At -0.85 the motion points within about 32 degrees of straight into the surface. The
        // display form never turns back by itself; it takes over the new velocity when Update
        // copies the fields.
        if (!display && Dot(Unit(V), n) <= -0.85f) {
            // Head-on into a steep face: turned back off the face, no move this turn.
            K_Vector3 a(V.x, V.y, 0.0f), b(n.x, n.y, 0.0f);
            a = a.LengthSquared() > 0.0f ? Unit(a) : K_Vector3(1.0f, 0.0f, 0.0f);
            b = b.LengthSquared() > 0.0f ? Unit(b) : K_Vector3(1.0f, 0.0f, 0.0f);
            // Mirrors the horizontal direction about the face's normal and leaves at speed 0.5,
            // however fast the boulder came. With a = (1, 0) and b = (-1, 0) the result points
            // along (-1, 0).
            m_Velocity = Unit(a - b * (2.0f * Dot(a, b))) * 0.5f;
            return;
        }
        const float nz = n.z > 0.0f ? n.z : 0.0f;
        const float k = 1.0f - nz;
        // The pull of the slope, sideways along the normal and down. With n = (0.6, 0, 0.8), k is
        // 0.2 and u is (1.176, 0, -0.392) times dt, before the factor 22.5 below. Flat ground has
        // k = 0 and no pull.
        K_Vector3 u = K_Vector3(n.x, n.y, nz - 1.0f) * (kGravity * dt * k);
        K_Vector3 M = K_Vector3(N.x, N.y, h + 0.01f) - P;
        const float v0 = V0.Length(), m = M.Length();
        // Lifting the point onto the ground can make the move much longer than the flat step. A
        // length above v0 is cut to 0.75 of v0: with v0 = 1 and m = 2 the move becomes 0.75 long.
        if (v0 < m) M *= v0 / m * 0.75f;
        N = P + M;
        if (u.z < 0.0f) u *= 22.5f;
        V += u;
        if (!display) {
            // A reversal adds 5 to the count and a ground step without one takes 1 off; above 5
            // the boulder is put to rest below. A second reversal therefore stops it when fewer
            // than five calmer ground steps lie between the two.
            if (Dot(Unit(V0), Unit(V)) < 0.0f) {
                const float v = V.Length();
                // A slower return is damped once more: v0 = 4 and v = 2 leave a speed of 1.
                if (v < v0) V *= v / v0;
                m_BounceCount += 5;
            } else if (m_BounceCount > 0) {
                --m_BounceCount;
            }
            waterTest(N);
        }
        // Ground friction, strongest on level ground: with nz = 1 and a dt of 0.05 the velocity
        // keeps 0.925 of its length.
        V *= 1.0f - nz * dt * 1.5f;
        const K_Vector3 D = N - P;
        const float d = D.Length();
        // The axis is horizontal and square to the move, and the angle is distance over radius: 2
        // travelled on a radius of 4 turns 0.5 radians. No move keeps the last axis and angle,
        // since it has no direction to take them from.
        if (d != 0.0f) {
            axis.Cross(K_Vector3(0.0f, 0.0f, 1.0f), Unit(D));
            angle = d / m_Radius;
        }
        if (display) {
            m_DisplayVelocity = V;
            m_DisplayPosition = N;
            rollUpdate();
            m_DisplayTime = now;
            return;
        }
        // Only a simulated step on the ground can bring the boulder to rest; the airborne branch
        // and the display form never get here.
        if (V.Length() < 0.1f || m_BounceCount > 5) {
            ReleaseTrail();
            m_AtRest = 1;
            V = K_Vector3();
            m_BounceCount = 0;
        }
    }

    // From here on only the simulation form runs. It leaves m_SimulationTime to Update, whereas
    // the display form has set its own time before returning.
    m_Velocity = V;
    if (m_pRollingEffect) {
        if (seam.IsWaterAt(N.x, N.y))
            GetWorldRenderSeam().StopEffect(m_pRollingEffect);
        else
            seam.SetEffectRotation(m_pRollingEffect, K_Quaternion(0.0f, 0.0f, 1.0f, GetHeading()));
    }
    TerrainSeam& terrain = GetTerrainSeam();
    // A boulder of any type breaks up when it leaves the map, and the test comes before MoveTo
    // could clamp the point back inside.
    if (N.x > 0.0f && N.x < terrain.GetWorldWidth() && N.y > 0.0f &&
        N.y < terrain.GetWorldHeight()) {
        MoveTo(N);
        if (m_Removed) return;
        rollUpdate();
        m_DisplayPosition = m_Position;
        m_DisplayOrientation = m_Orientation;
        m_DisplayVelocity = V;
        if (m_AtRest)
            StopSound(0.0f);
        else
            PlaySound(kSoundRolling, 0.0f);
        // Kept for the collision tests, which run after this and need the direction of travel.
        m_Motion = V;
    } else {
        BreakUp(V.Length());
    }
}

// Turns back at a quarter of the speed from something still standing, or carries on at half speed
// through something destroyed: 8 becomes -2 or 4. The boulder then moves one unit along its new
// direction.
void Object::Bounce(int struckAlive) {
    m_Velocity *= struckAlive ? -0.25f : 0.5f;
    K_Vector3 step(m_Velocity.x, m_Velocity.y, 0.0f);
    step.Normalize();
    MoveTo(m_Position + step);
}

int Object::CollideWithUnit(WorldObject* pUnit) {
    using namespace object_internal;
    ObjectSeam& seam = GetObjectSeam();
    const K_Vector3 D = pUnit->m_Position - m_Position;
    const K_Vector3 W = Rotated(m_Orientation, m_Motion);
    // The unit must lie ahead of the roll; one beside or behind it is not hit.
    if (!(Dot(Unit(D), Unit(W)) > 0.0f)) return 0;
    K_OrientedBox contact, unitBox;
    if (!GetHitBox(contact, 0) || !seam.GetUnitHitBox(pUnit, unitBox)) return 0;
    if (!unitBox.IntersectsSphere(contact.m_Centre, m_Radius) || seam.IsUnitDeadOrDying(pUnit))
        return 0;
    const float speed = m_Velocity.Length();
    const float d = m_Position.DistanceXY(pUnit->m_Position);
    // Within 0.8 radii of the centre, measured on the map, the unit is killed outright; farther
    // out it takes damage instead.
    if (d < m_Radius * 0.8f) {
        if (!seam.IsUnitProtected(pUnit)) {
            seam.KillUnit(pUnit);
            seam.PlayEventAt(kSoundCrush, pUnit->m_Position, 0.0f);
        }
        return 1;
    }
    // A protected unit counts as struck but takes no harm, just as in the crush case above.
    if (seam.IsUnitProtected(pUnit)) return 1;
    // u rises from 0 at the rim to 1 one unit or more inside it. At speed 4, radius 5 and distance
    // 4.5, u is 0.5 and the damage 200 + 25 + 5 = 230.
    float u = m_Radius - d;
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    if (!seam.DamageUnit(pUnit, FloatToFixed(speed * 50.0f + u * 50.0f + 5.0f), pUnit->m_Position,
                         Unit(D)))
        return 1;
    seam.PlayEventAt(kSoundCrush, pUnit->m_Position, 0.0f);
    // The crush mark: the bone-attached point nearest to the unit, as the boulder has rolled.
    ModelSeam& models = GetModelSeam();
    const int points = seam.GetAttachPointCount(m_pModel, 1);
    int nearest = -1;
    float best = 0.0f;
    // Each point owns one bit of m_CrushMarks, so no more than 32 are considered.
    for (int i = 0; i < points && i < 32; ++i) {
        int bone = 0;
        if (!seam.GetAttachBone(m_pModel, i, bone) || bone < 0 ||
            bone >= models.GetBoneCount(m_pModel))
            continue;
        K_Vector3 p;
        models.GetBonePosition(m_pModel, bone, p);
        // Shifting down by the radius and up again turns the bone about a point one radius above
        // the model's origin, where the boulder rolls.
        p.z -= m_Radius;
        p = Rotated(m_Roll, p);
        p.z += m_Radius;
        p += m_Position;
        const float dist = p.Distance(pUnit->m_Position);
        if (nearest < 0 || dist < best) nearest = i, best = dist;
    }
    if (nearest >= 0) m_CrushMarks |= 1u << nearest;
    return 1;
}

int Object::CollideWithBuilding(WorldObject* pBuilding) {
    using namespace object_internal;
    ObjectSeam& seam = GetObjectSeam();
    if (seam.IsBuildingDestroyed(pBuilding)) return 0;
    K_OrientedBox contact;
    if (!GetHitBox(contact, 0)) return 0;
    const int count = seam.GetBuildingHitBoxCount(pBuilding);
    // The first box the boulder touches settles the matter, so one check damages a building at
    // most once.
    for (int i = 0; i < count; ++i) {
        K_OrientedBox box;
        if (!seam.GetBuildingHitBox(pBuilding, i, box) ||
            !box.IntersectsSphere(contact.m_Centre, m_Radius))
            continue;
        const float speed = m_Velocity.Length();
        // At speed 5 the building loses 160 hit points and the boulder 10 of its amount.
        seam.AddBuildingHitPoints(pBuilding, FloatToFixed(-32.0f * speed));
        if (Effect* pDebris = GetWorldRenderSeam().CreateEffect(kEffectDebris, nullptr))
            GetWorldRenderSeam().SetEffectPosition(pDebris,
                                                   m_Position + Unit(m_Velocity) * m_Radius);
        AddAmount(FloatToFixed(-2.0f * speed));
        // The hit points are read after the damage, so Bounce learns whether this blow brought the
        // building down.
        if (m_Amount > 0)
            Bounce(seam.GetBuildingHitPoints(pBuilding) > 0);
        else
            BreakUp(speed);
        seam.PlayEventAt(kSoundHit, m_Position, 0.0f);
        return 1;
    }
    return 0;
}

int Object::CollideWithObject(Object* pOther) {
    using namespace object_internal;
    if (pOther == this || pOther->m_Removed || !pOther->IsBoulder() || !HasCollisionModel(pOther))
        return 0;
    const float c = m_Position.Distance(pOther->m_Position);
    if (c > m_Radius + pOther->m_Radius) return 0;
    const K_Vector3 e = Rotated(m_Orientation, m_Motion);
    const K_Vector3 o = Rotated(pOther->m_Orientation, pOther->m_Motion);
    const K_Vector3 n = Unit(pOther->m_Position - m_Position);
    const float k = Dot(Unit(e), n);
    // k is the cosine between the roll and the line to the other boulder; below 0 this one is
    // moving away and the contact is ignored.
    if (k < 0.0f) return 0;
    const float m = Dot(Unit(o), -n);
    const float le = e.Length(), lo = o.Length();
    // Each boulder gives up its motion along the line between the centres and takes over the
    // other's, as equal masses do. With e = (4, 0, 0), o = (-1, 0, 0) and n = (1, 0, 0), own
    // becomes (-1, 0, 0) and other (4, 0, 0).
    const K_Vector3 own = e - n * (k * le) + (-n) * (m * lo);
    const K_Vector3 other = o + n * (k * le) - (-n) * (m * lo);
    m_Velocity = own;
    m_Motion = own;
    pOther->m_Velocity = other;
    pOther->m_Motion = other;
    pOther->m_AtRest = 0;
    // The loss depends on the angles alone, not on speed: a full head-on hit with k = m = 1 costs
    // each boulder 100.
    const int32_t change = FloatToFixed((k + m) * -50.0f);
    AddAmount(change);
    pOther->AddAmount(change);
    if (m_Amount <= 0) BreakUp(k);
    if (!pOther->m_Removed && pOther->m_Amount <= 0) pOther->BreakUp(m);
    return 1;
}

int Object::CollideWithStaticObject(WorldObject* pObject) {
    using namespace object_internal;
    // The cast relies on the caller: CheckCollisions passes only objects taken from
    // gStaticObjectManager.
    StaticObject* pStatic = static_cast<StaticObject*>(pObject);
    if (pStatic->IsDestroyed() || !pStatic->HasCollisionModel()) return 0;
    K_OrientedBox contact;
    if (!GetHitBox(contact, 0)) return 0;
    // The static object is tested as an upright box that ignores its rotation, against the
    // boulder's sphere.
    if (!BoxTouchesSphere(pStatic->m_Position, pStatic->m_BaseHalfExtents, contact.m_Centre,
                          m_Radius))
        return 0;
    const float speed = m_Velocity.Length();
    // At speed 5 the static object loses 100 hit points and the boulder 10 of its amount.
    pStatic->AddHitPoints(FloatToFixed(-20.0f * speed));
    if (Effect* pDebris = GetWorldRenderSeam().CreateEffect(kEffectDebris, nullptr))
        GetWorldRenderSeam().SetEffectPosition(pDebris, m_Position + Unit(m_Velocity) * m_Radius);
    AddAmount(FloatToFixed(-2.0f * speed));
    if (m_Amount > 0)
        Bounce(pStatic->m_HitPoints > 0);
    else
        BreakUp(speed);
    GetObjectSeam().PlayEventAt(kSoundHit, m_Position, 0.0f);
    return 1;
}

// Each query's candidates are taken first and then acted on in the order handed out; one that
// left the game meanwhile is skipped, and once the boulder itself broke up nothing more happens.
void Object::CheckCollisions() {
    using namespace object_internal;
    if (m_AtRest || !m_pModel) return;
    const SweepRect rect = RectAround(m_Position, m_HalfExtents.x, m_HalfExtents.y);
    ObjectSeam& seam = GetObjectSeam();
    Keys units, buildings, objects, statics;
    gSweepIndexes[kSweepUnits].QueryRect(CollectKey, &units, rect);
    for (uint32_t i = 0; i < units.Count() && !m_Removed; ++i)
        if (WorldObject* pUnit = seam.GetUnitBySlot(units.At(i))) CollideWithUnit(pUnit);
    // Later queries run only if the boulder survived. They all use the rectangle taken at the
    // start, even when a bounce has moved the boulder since.
    if (!m_Removed) gSweepIndexes[kSweepBuildings].QueryRect(CollectKey, &buildings, rect);
    for (uint32_t i = 0; i < buildings.Count() && !m_Removed; ++i)
        if (WorldObject* pBuilding = seam.GetBuildingBySlot(buildings.At(i)))
            CollideWithBuilding(pBuilding);
    if (!m_Removed) gSweepIndexes[kSweepObjects].QueryRect(CollectKey, &objects, rect);
    for (uint32_t i = 0; i < objects.Count() && !m_Removed; ++i)
        if (Object* pOther = gObjectManager.GetObjectBySlot(objects.At(i)))
            CollideWithObject(pOther);
    // Until the static index is built the key list stays empty and the loop below does nothing.
    if (!m_Removed && gStaticSweepIndex.IsBuilt())
        gStaticSweepIndex.QueryRect(CollectKey, &statics, rect);
    for (uint32_t i = 0; i < statics.Count() && !m_Removed; ++i) {
        StaticObject* pStatic = gStaticObjectManager.GetObjectBySlot(int32_t(statics.At(i)));
        if (pStatic && !pStatic->IsFree()) CollideWithStaticObject(pStatic);
    }
}

// Each draw is its own statement, d before a: the order is part of the simulation.
void Object::BreakUp(float speed) {
    using namespace object_internal;
    // Several paths can lead here for one boulder; the flag keeps the debris from being released
    // twice.
    if (m_Removed) return;
    ReleaseTrail();
    K_Vector3 dir = m_Velocity;
    dir.SetLength(4.0f);
    UnitSeam& units = GetUnitSeam();
    for (int32_t type = 8; type <= 13; ++type) {
        Projectile* pProjectile =
            units.CreateProjectile(type, kNaturePlayer, kDebrisSource, kDebrisFirerKind);
        if (!pProjectile) return;
        // Each piece lands 0.5 to speed + 2 away in a random direction, shifted by up to 4 along
        // the old velocity. At speed 6 the distance lies between 0.5 and 8.
        const float d = gObjectRand.NextFloat(0.5f, speed + 2.0f);
        const float a = gObjectRand.NextFloat(0.0f, 2.0f * kPi);
        const K_Vector3 target(m_Position.x + d * K_CosF(a) + dir.x,
                               m_Position.y + d * K_SinF(a) + dir.y, 2.0f * m_Radius);
        GetObjectSeam().LaunchProjectileAt(
            pProjectile, K_Vector3(m_Position.x, m_Position.y, 2.0f * m_Radius), target);
    }
    GetObjectSeam().PlayEventAt(kSoundHit, m_Position, 0.0f);
    if (Effect* pDebris = GetWorldRenderSeam().CreateEffect(kEffectDebris, nullptr))
        GetWorldRenderSeam().SetEffectPosition(pDebris, m_Position);
    // Comes last, because it clears the radius and velocity used above.
    Remove();
}

// ---------------------------------------------------------------------------------------------
// Rice

// The growth is worked in 64 bits and capped at the field's maximum before the shift into
// 16.16, so a long absence cannot wrap it.
void Object::GrowRice(uint32_t now) {
    const uint32_t e = ElapsedTicks(m_LastGrowthTime, now);
    // A field is worked at most every 2000 ms; returning without touching m_LastGrowthTime lets
    // the shorter waits add up.
    if (e < 2000) return;
    const Data_Climates* pClimate = gDatLoader.FindClimatesRecord(0);
    const Data_Precipitation* pRain =
        gDatLoader.FindPrecipitationRecord(GetTerrainSeam().GetClimate());
    ObjectSeam& seam = GetObjectSeam();
    // Without a climate row both limits are 0, so the clamp at the end leaves no water.
    const int64_t minimum = pClimate ? pClimate->m_MinWaterLevel : 0;
    const int64_t maximum = pClimate ? pClimate->m_MaxWaterLevel : 0;
    auto clampLevel = [&](int64_t level) {
        if (level > maximum) level = maximum;
        if (level < minimum) level = minimum;
        return uint32_t(level < 0 ? 0 : (level > UINT32_MAX ? UINT32_MAX : level));
    };
    if (pClimate && pRain && seam.GetHumidity() >= seam.GetRainThreshold() &&
        pRain->m_RainWatersFields) {
        const float maxRain = seam.GetMaxRainAmount();
        if (maxRain > 0.0f) {
            // The second factor is cut to a whole number before the multiplication: a span of 250
            // at half the maximum rain gives 1.25, cut to 1, so the gain is just m_RainGainC.
            const int64_t gain = int64_t(pClimate->m_RainGainC) *
                                 int64_t(double(pClimate->m_RainGainB - pClimate->m_RainGainA) *
                                         double(seam.GetRainAmount() / maxRain) / 100.0);
            m_WaterLevel = clampLevel(int64_t(m_WaterLevel) + gain);
        }
    }
    float g = 1.0f;
    // The factor slides from the dry value to the full-rain one: from 1.0 to 0.6, half rain gives
    // 0.8. The clamp works whichever of the two is larger.
    if (pRain && pRain->m_RainChangesGrowth) {
        const float g0 = pRain->m_GrowthFactorDry, g1 = pRain->m_GrowthFactorFullRain;
        g = g0 - (g0 - g1) * GetWorldRenderSeam().GetRainFraction();
        const float lo = g1 < g0 ? g1 : g0, hi = g1 < g0 ? g0 : g1;
        g = g < lo ? lo : (g > hi ? hi : g);
    }
    const int64_t rate = int64_t(float(m_WaterLevel) * g);
    // Thousandths of a unit of rice: a rate of 500 over 2000 ms adds 1000, which is one whole
    // unit. The remainder waits in m_GrowthAccumulator for the next step.
    const uint64_t accumulator =
        uint64_t(m_GrowthAccumulator) + (rate > 0 ? uint64_t(rate) * e / 1000u : 0u);
    m_GrowthAccumulator = uint32_t(accumulator % 1000u);
    if (accumulator >= 1000u) {
        uint64_t q = accumulator / 1000u;
        uint64_t grown = 0;
        // Option 0 grows nothing, 1 half, 3 double, and other values the plain amount. The whole
        // units are spent in each case, so nothing is saved up for a later change of option.
        switch (seam.GetRiceGrowthOption()) {
        case 0:
            break;
        case 1:
            // Half rate works in pairs: the first gain is only carried, and the second grows half
            // of both. Gains of 3 and then 5 grow 0 and then 4.
            if (!m_HalfRateCarry) {
                m_HalfRateCarry = uint32_t(q > UINT32_MAX ? UINT32_MAX : q);
            } else {
                grown = (q + m_HalfRateCarry) / 2;
                m_HalfRateCarry = 0;
            }
            break;
        case 3:
            grown = 2 * q;
            break;
        default:
            grown = q;
            break;
        }
        if (grown) {
            const uint64_t max = uint64_t(
                m_pTypeRecord && m_pTypeRecord->m_MaxAmount > 0 ? m_pTypeRecord->m_MaxAmount : 0);
            if (grown > max) grown = max;
            AddAmount(int32_t(int64_t(grown) << 16 > INT32_MAX ? INT32_MAX : int64_t(grown) << 16));
        }
    } else {
        m_GrowthAccumulator = uint32_t(accumulator);
    }
    const int64_t use = pClimate ? pClimate->m_WaterPerGrowthStep : 0;
    // The step costs the same water however much time it covered.
    m_WaterLevel = clampLevel(int64_t(m_WaterLevel) - use);
    m_LastGrowthTime = now;
}

void Object::UpdateRiceLook() {
    const int64_t max = object_internal::MaxAmount(m_pTypeRecord);
    // The filled share in 16.16: 21627 is 0.33 and 43254 is 0.66 of 65536, so models 2, 1 and 0
    // run from the least rice to the most.
    const int64_t f = max > 0 ? (int64_t(m_Amount) << 16) / max : 0;
    m_RiceLook = 1;
    m_pModel = gObjectManager.GetRiceModel(f < 21627 ? 2 : (f < 43254 ? 1 : 0));
}

// ---------------------------------------------------------------------------------------------
// Forest-alert spawners

namespace object_internal {

struct ForestQuery {
    K_Vector3 from;
    StaticObject* pNearest;
    float best;
};

} // namespace object_internal

void Object::UpdateSpawner(uint32_t now) {
    using namespace object_internal;
    // One call in eleven does the work; the ten after it only count down.
    if (m_SpawnerThrottle > 0) {
        --m_SpawnerThrottle;
        return;
    }
    m_SpawnerThrottle = 10;
    // After an alert the spawner does nothing until the rearm time has passed; returning here
    // skips its ambient sound as well.
    if (m_SpawnArmed) {
        if (!(now > m_LastSpawnTime + kSpawnerRearm)) return;
        m_SpawnArmed = 0;
        m_LastSpawnTime = 0;
    }
    // Three chances in ten. The number is drawn before any unit is looked at, so the shared
    // sequence does not depend on who stands nearby.
    const float chance = gObjectRand.NextFloat(0.0f, 1.0f);
    if (chance > 0.3f) return;

    ObjectSeam& seam = GetObjectSeam();
    WorldObject* pUnit = nullptr;
    StaticObject* pForest = nullptr;
    Keys units;
    gSweepIndexes[kSweepUnits].QueryRect(CollectKey, &units,
                                         RectAround(m_Position, m_TriggerRadius, m_TriggerRadius));
    // The first unit in the query's order that is in the alert state and has a forest in the
    // square of its sight range sets off the alert; the nearest of those forests becomes the spawn
    // point.
    for (uint32_t i = 0; i < units.Count() && !pUnit; ++i) {
        WorldObject* pCandidate = seam.GetUnitBySlot(units.At(i));
        if (!pCandidate || !seam.IsInAlertAnimState(pCandidate)) continue;
        const float range = seam.GetUnitSightRange(pCandidate);
        Keys statics;
        if (gStaticSweepIndex.IsBuilt())
            gStaticSweepIndex.QueryRect(CollectKey, &statics,
                                        RectAround(pCandidate->m_Position, range, range));
        StaticObject* pNearest = nullptr;
        float best = 0.0f;
        for (uint32_t j = 0; j < statics.Count(); ++j) {
            StaticObject* pStatic = gStaticObjectManager.GetObjectBySlot(int32_t(statics.At(j)));
            if (!pStatic || pStatic->IsFree() || !pStatic->IsForest()) continue;
            const float d = pStatic->m_Position.Distance(pCandidate->m_Position);
            if (!pNearest || d < best) pNearest = pStatic, best = d;
        }
        if (pNearest) pUnit = pCandidate, pForest = pNearest;
    }

    // Without a trigger only the ambient sound is considered, after its own random interval and at
    // least 10000 ms since the last alert.
    if (!pUnit) {
        if (ElapsedTicks(m_LastAmbientSoundTime, now) >= m_AmbientSoundInterval &&
            ElapsedTicks(m_LastSpawnTime, now) >= kAmbientAfterSpawn) {
            const Data_SoundEvents* pRow = gDatLoader.FindSoundEventsRecord(m_AmbientSoundEvent);
            // An event that does not loop must be stopped and forgotten first, or PlaySound would
            // see the same event and start nothing. A looped one may simply go on.
            if (!(pRow && pRow->m_Looped)) StopSound(0.0f);
            PlaySound(m_AmbientSoundEvent, 1.0f);
            // Drawn from gRand, so the timing of sounds does not shift the gObjectRand sequence
            // that spawns and debris depend on.
            m_AmbientSoundInterval = uint32_t(gRand.NextInRange(3000, 7000));
            m_LastAmbientSoundTime = now;
        }
        return;
    }

    m_LastSpawnTime = now;
    m_SpawnArmed = 1;
    K_Vector3 spawn = pForest->m_Position;
    spawn.z = 8.0f;
    // A spawner without a creature row releases nothing; the alert still goes out.
    if (const Data_AmbientLife* pLife = gDatLoader.FindAmbientLifeRecord(m_AmbientLifeId)) {
        for (int32_t i = 0; i < kCreatureCount; ++i) {
            // The creatures fan out in steps of 72 degrees, each with its own extra turn of up to
            // 0.3 radians.
            const float turn = gObjectRand.NextFloat(0.0f, 0.3f);
            const float angle = turn + float(i) * 2.0f * kPi / float(kCreatureCount);
            WorldObject* pCreature = seam.CreateUnit(pLife->m_UnitType, kNaturePlayer, spawn,
                                                     K_Quaternion(0.0f, 0.0f, 1.0f, angle));
            if (pCreature) seam.StartAmbientCreature(pCreature, pLife->m_SpawnHeight, now);
        }
    }
    PlayerSeam& players = GetPlayerSeam();
    const int local = players.GetLocalPlayer();
    const int owner = seam.GetUnitOwner(pUnit);
    // The owner of the unit that set off the alert only hears the sound; the loop over the players
    // below skips him.
    if (owner == local) seam.PlayEvent2D(m_AlertSoundEvent);

    spawn.z += 4.0f;
    // One flag per player, so that many units and buildings of one owner still bring a single
    // alert object. Owners outside 0..9 are left out, which also keeps the index within the array.
    int alerted[10] = {};
    const SweepRect square = RectAround(spawn, kAlertHalfSide, kAlertHalfSide);
    Keys nearUnits, nearBuildings;
    gSweepIndexes[kSweepUnits].QueryRect(CollectKey, &nearUnits, square);
    for (uint32_t i = 0; i < nearUnits.Count(); ++i)
        if (WorldObject* p = seam.GetUnitBySlot(nearUnits.At(i))) {
            const int player = seam.GetUnitOwner(p);
            if (player >= 0 && player < 10) alerted[player] = 1;
        }
    gSweepIndexes[kSweepBuildings].QueryRect(CollectKey, &nearBuildings, square);
    for (uint32_t i = 0; i < nearBuildings.Count(); ++i)
        if (WorldObject* p = seam.GetBuildingBySlot(nearBuildings.At(i))) {
            const int player = seam.GetBuildingOwner(p);
            if (player >= 0 && player < 10) alerted[player] = 1;
        }
    for (int player = 0; player < 10; ++player) {
        if (!alerted[player] || player == owner) continue;
        seam.CreateMagicObject(kAlertMagicObject, player, spawn);
        if (player == local) {
            seam.PlayEvent2D(m_AlertSoundEvent);
            seam.AddObjectMarker(spawn);
        }
    }
}

float Object::GetFade() const {
    if (!m_pTypeRecord) return 1.0f;
    const float age = float(gGameTimer.GetGameTime() - m_CreationGameTime);
    // Timed types fade evenly over their whole life: with a lifetime of 10 seconds, an age of 4000
    // ms gives 0.6.
    if (IsTimed51() || IsTimed52()) {
        const float t = float(m_pTypeRecord->m_Lifetime) * 1000.0f;
        return t > 0.0f ? (t - age) / t : 1.0f;
    }
    // For other types the lifetime only switches fading on. They stay full up to 15000 ms and
    // reach 0 at 20000, so an age of 17500 gives 0.5.
    if (m_pTypeRecord->m_Lifetime != 0) {
        if (age <= 15000.0f) return 1.0f;
        const float fade = (20000.0f - age) / 5000.0f;
        return fade > 0.0f ? fade : 0.0f;
    }
    return 1.0f;
}
