/*
 * Runs the particle effects of the world and of the interface from two fixed arrays, each with its
 * own particle-system pool, active list and free list. Creating an effect loads its definition on
 * first use and links a free Effect to a pooled system through the address of its system pointer.
 * An update moves the active effects to what they follow and then advances the pool; an effect
 * whose system pointer is null is released instead. The hooks at the end serve the particle module
 * with collisions, script events and fog fading, and are registered from Init to Shutdown.
 */
#include "render/EffectManager.h"

#include "K_Rasterizer/K_TextureMgr.h"
#include "database/DatLoader.h"
#include "effects/Particle.h"
#include "effects/ParticleModule.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_String.h"
#include "script/RiziruScriptManager.h"
#include "script/ToolScript.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/GlobalSlot.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

#include <cmath>
#include <new>

namespace effect_internal {
namespace {

// Stands in the three followed handles for nothing followed.
constexpr uint32_t kNoFollowed = 0xFFFF;
constexpr float kEffectEdgeMargin = 0.01f;
// Effect types that never fade in the fog.
constexpr int32_t kFirstUnfadedType = 306;
constexpr int32_t kLastUnfadedType = 309;
// Loaded by Init instead of at their first use; a failure there is ignored and the type is tried
// again when asked for.
constexpr int32_t kStartupTypes[2] = {347, 617};
// Texture category of effect textures while a definition loads.
constexpr int kEffectTextureCategory = 3;

float ClampEffectCoordinate(float v, float lo, float hi) {
    if (!(v >= lo)) return lo; // NaN too
    return v > hi ? hi : v;
}

// The fog's alpha for a shade: full at 1, nothing at 0.5 and below.
float EffectShadeAlpha(float shade) {
    // A shade of 0.75 gives an alpha of 0.5.
    return shade >= 0.5f ? (shade - 0.5f) * 2.0f : 0.0f;
}

} // namespace
} // namespace effect_internal

using namespace effect_internal;

// --- Effect -------------------------------------------------------------------------------

Effect::Effect()
    : m_EffectType(-1), m_FollowedUnit(kNoFollowed), m_FollowedObject(kNoFollowed),
      m_FollowedProjectile(kNoFollowed), m_pParticleSystem(nullptr), m_ppOwnerSlot(nullptr),
      m_MoveStart(0), m_MoveDuration(0), m_CreatedTime(0) {
    // Identity leaves the followed orientation unchanged when UpdateAttachment multiplies by it.
    m_AttachRotation.SetIdentity();
}

void Effect::Init(int32_t type, ParticleSystem* pSystem) {
    m_MoveDuration = 0;
    m_MoveStart = 0;
    m_EffectType = type;
    // Effects are reused, so each use takes a handle of its own; handles kept from an earlier use
    // can then be told apart.
    AcquireHandle();
    m_pParticleSystem = pSystem;
    if (pSystem)
        pSystem->m_AlphaEnabled = type >= kFirstUnfadedType && type <= kLastUnfadedType ? 0 : 1;
    // The box is worked out from the particle system, which must be set by now, and it is ready
    // before the effect enters the grid tree.
    ComputeBox();
    // With no tree built the effect is simply not entered, and UpdateGridTree and Release skip it.
    if (gObjectGridTree.IsBuilt()) gObjectGridTree.AddObject(this);
}

// Makes the effect blank for its next use. The manager's Release gives the particle system back to
// its pool first, because the pointer is only dropped here.
void Effect::Release() {
    if (IsInGridTree()) gObjectGridTree.Remove(this);
    if (!IsFree()) WorldObject::Release();
    // Tells the owner that its effect is gone. Owners that let go earlier have set this to null
    // and are not written to.
    if (m_ppOwnerSlot) *m_ppOwnerSlot = nullptr;
    m_ppOwnerSlot = nullptr;
    m_EffectType = -1;
    m_pParticleSystem = nullptr;
    m_FollowedUnit = m_FollowedObject = m_FollowedProjectile = kNoFollowed;
    m_AttachOffset.Set(0.0f, 0.0f, 0.0f);
    m_AttachRotation.SetIdentity();
}

// On each axis the half extent is half the larger of |offset + radius| and |offset - radius|. With
// radius 4 and offset 1 these are 5 and 3, so the half extent is 2.5.
void Effect::ComputeBox() {
    if (!m_pParticleSystem) return;
    const float r = m_pParticleSystem->m_CullRadius;
    const K_Vector3& o = m_pParticleSystem->m_EmitterOffset;
    const float offsets[3] = {o.x, o.y, o.z};
    float half[3];
    for (int i = 0; i < 3; ++i)
        half[i] = std::fmax(std::fabs(offsets[i] + r), std::fabs(offsets[i] - r)) * 0.5f;
    m_HalfExtents.Set(half[0], half[1], half[2]);
}

void Effect::UpdateGridTree() {
    if (IsInGridTree()) gObjectGridTree.MoveObject(this);
}

void Effect::SetPosition(const K_Vector3& point) {
    SetPositionXYZ(point.x, point.y, point.z);
}

// Kept a hundredth inside the map, so the grid tree and the fog always find a cell.
void Effect::SetPositionXYZ(float x, float y, float z) {
    if (!m_pParticleSystem) return;
    const Terrain* pTerrain = gEffectManager.GetTerrain();
    const float width = pTerrain ? float(pTerrain->GetWorldWidth()) : 0.0f;
    const float height = pTerrain ? float(pTerrain->GetWorldHeight()) : 0.0f;
    // Without a terrain there is no size to clamp to and the point is taken as given. On a map 256
    // wide, an x of 300 becomes 255.99.
    if (pTerrain) {
        x = ClampEffectCoordinate(x, kEffectEdgeMargin, width - kEffectEdgeMargin);
        y = ClampEffectCoordinate(y, kEffectEdgeMargin, height - kEffectEdgeMargin);
    }
    m_Position.Set(x, y, z);
    // The system gets the clamped point, so the particles and the grid tree agree on where the
    // effect is.
    m_pParticleSystem->SetPosition(m_Position);
    UpdateGridTree();
}

void Effect::SetRotation(const K_Quaternion& rotation) {
    if (!m_pParticleSystem) return;
    m_Orientation = rotation;
    m_pParticleSystem->SetOrientation(rotation);
}

void Effect::CopyTransform(WorldObject* pObject) {
    if (!pObject) return;
    // SetPosition and SetRotation do nothing without a particle system, so the transform is
    // written directly here, without the clamp to the map.
    if (!m_pParticleSystem) {
        m_Position = pObject->m_Position;
        m_Orientation = pObject->m_Orientation;
        UpdateGridTree();
        return;
    }
    SetPosition(pObject->m_Position);
    SetRotation(pObject->m_Orientation);
}

// The effect follows one thing at a time, so attaching clears the other two handles. The update at
// the end moves it at once instead of at the next frame.
void Effect::AttachToUnit(WorldObject* pUnit) {
    if (!pUnit) return;
    m_FollowedUnit = pUnit->GetHandle();
    m_FollowedObject = m_FollowedProjectile = kNoFollowed;
    UpdateAttachment();
}

void Effect::AttachToObject(WorldObject* pObject) {
    if (!pObject) return;
    m_FollowedObject = pObject->GetHandle();
    m_FollowedUnit = m_FollowedProjectile = kNoFollowed;
    UpdateAttachment();
}

// The effect stays where it is; its offset and rotation are kept for a later attachment.
void Effect::Detach() {
    m_FollowedUnit = m_FollowedObject = m_FollowedProjectile = kNoFollowed;
}

void Effect::SetAttachOffset(const K_Vector3& offset) {
    m_AttachOffset = offset;
    UpdateAttachment();
}

void Effect::SetAttachRotation(const K_Quaternion& rotation) {
    m_AttachRotation = rotation;
    UpdateAttachment();
}

// Only records the move, timed by the frame clock; UpdateAttachment carries it out. A duration of
// 0 means no move.
void Effect::SetMove(const K_Vector3& from, const K_Vector3& to, uint32_t duration) {
    if (!m_pParticleSystem) return;
    m_MoveFrom = from;
    m_MoveTo = to;
    m_MoveStart = gGameTimer.GetFrameTime();
    m_MoveDuration = duration;
}

void Effect::UpdateAttachment() {
    if (!m_pParticleSystem) return;
    // A move takes precedence over following, which resumes on the update after the move has
    // ended.
    if (m_MoveDuration) {
        const uint32_t now = gGameTimer.GetFrameTime();
        const uint32_t elapsed = now - m_MoveStart;
        // The subtraction is unsigned and wraps if the clock went back, hence the separate first
        // test. A move of 400 begun at 1000 is a quarter done at 1100 and ends on its exact target
        // from 1400 on.
        if (now < m_MoveStart || elapsed >= m_MoveDuration) {
            // A clock that went back (a new game) ends the move too.
            SetPosition(m_MoveTo);
            m_MoveDuration = 0;
        } else {
            K_Vector3 at;
            at.Lerp(m_MoveFrom, m_MoveTo, float(elapsed) / float(m_MoveDuration));
            SetPosition(at);
        }
        return;
    }
    K_Vector3 position;
    K_Quaternion orientation;
    if (m_FollowedUnit != kNoFollowed) {
        Unit* pUnit = GetUnitByHandle(m_FollowedUnit, 0);
        // The followed unit is gone: the effect stays at its last place and stops looking for it.
        // Objects and projectiles are handled alike below.
        if (!pUnit) {
            Detach();
            return;
        }
        // Where the frame shows the unit, not where the last turn left it: a followed effect
        // moves with the figure between turns.
        pUnit->GetDrawnTransform(gGameTimer.GetFrameTime(), gGameTimer.GetGameTime(), position,
                                 orientation);
    } else if (m_FollowedObject != kNoFollowed) {
        Object* pObject = GetObjectByHandle(m_FollowedObject, 0);
        if (!pObject) {
            Detach();
            return;
        }
        // The displayed transform, for the same reason as with units.
        position = pObject->m_DisplayPosition;
        orientation = pObject->m_DisplayOrientation;
    } else if (m_FollowedProjectile != kNoFollowed) {
        Projectile* pProjectile = gProjectileManager.GetProjectileByHandle(m_FollowedProjectile, 0);
        if (!pProjectile) {
            Detach();
            return;
        }
        position = pProjectile->m_Position;
        orientation = pProjectile->m_Orientation;
    } else {
        return;
    }
    // The offset is added along the world axes and does not turn with the followed object; the
    // attach rotation is applied to the orientation only.
    SetPosition(position + m_AttachOffset);
    orientation *= m_AttachRotation;
    SetRotation(orientation);
}

// --- EffectManager ------------------------------------------------------------------------

EffectManager::EffectManager()
    : m_pWorldEffects(nullptr), m_pInterfaceEffects(nullptr), m_pDatabase(nullptr),
      m_pTerrain(nullptr) {
    for (int32_t i = 0; i < kEffectTypeCount; ++i) m_Definitions[i] = nullptr;
}

EffectManager::~EffectManager() {
    Shutdown();
}

int EffectManager::Init() {
    // A second Init is refused until Shutdown has run.
    if (m_pWorldEffects || m_pInterfaceEffects) return 0;
    for (int32_t type : kStartupTypes) LoadEffectType(type);
    m_WorldPool.SetCapacity(kWorldEffectCount);
    m_InterfacePool.SetCapacity(kInterfaceEffectCount);
    m_pWorldEffects = new (std::nothrow) Effect[kWorldEffectCount];
    m_pInterfaceEffects = new (std::nothrow) Effect[kInterfaceEffectCount];
    // Shutdown frees whichever array was allocated and leaves the manager as before Init.
    if (!m_pWorldEffects || !m_pInterfaceEffects) {
        Shutdown();
        return 0;
    }
    m_WorldActive.RemoveAll();
    m_WorldFree.RemoveAll();
    m_InterfaceActive.RemoveAll();
    m_InterfaceFree.RemoveAll();
    for (uint32_t i = 0; i < kWorldEffectCount; ++i) {
        // The slot is the array index, which GetEffectBySlot and the in-view bits rely on.
        // Interface effects are numbered from 0 as well, so a slot alone does not tell the two
        // arrays apart.
        m_pWorldEffects[i].InitId(i, kObjectKindEffect);
        m_WorldFree.AddTail(&m_pWorldEffects[i]);
    }
    for (uint32_t i = 0; i < kInterfaceEffectCount; ++i) {
        m_pInterfaceEffects[i].InitId(i, kObjectKindEffect);
        m_InterfaceFree.AddTail(&m_pInterfaceEffects[i]);
    }
    m_InView.Resize(kWorldEffectCount);
    ParticleHooks::SetCollisionHook(EffectCollisionHook);
    ParticleHooks::SetEventHook(EffectEventHook);
    ParticleHooks::SetSystemHook(EffectSystemHook);
    return 1;
}

void EffectManager::Shutdown() {
    // Running systems go back to their pools before the effects that own their slots go.
    m_WorldPool.Free();
    m_InterfacePool.Free();
    // The grid tree holds pointers to the effects, which must be taken out before the array is
    // deleted.
    if (m_pWorldEffects)
        for (uint32_t i = 0; i < kWorldEffectCount; ++i)
            if (m_pWorldEffects[i].IsInGridTree()) gObjectGridTree.Remove(&m_pWorldEffects[i]);
    delete[] m_pWorldEffects;
    delete[] m_pInterfaceEffects;
    m_pWorldEffects = nullptr;
    m_pInterfaceEffects = nullptr;
    m_WorldActive.RemoveAll();
    m_WorldFree.RemoveAll();
    m_InterfaceActive.RemoveAll();
    m_InterfaceFree.RemoveAll();
    m_InView.Free();
    for (int32_t i = 0; i < kEffectTypeCount; ++i) m_Definitions[i] = nullptr;
    // A hook that has been replaced since Init belongs to someone else and is left in place.
    if (ParticleHooks::GetCollisionHook() == EffectCollisionHook)
        ParticleHooks::SetCollisionHook(nullptr);
    if (ParticleHooks::GetEventHook() == EffectEventHook) ParticleHooks::SetEventHook(nullptr);
    if (ParticleHooks::GetSystemHook() == EffectSystemHook) ParticleHooks::SetSystemHook(nullptr);
}

void EffectManager::Reset() {
    if (!m_pWorldEffects) return;
    // Releasing takes the effect off the active list, so the head changes each time and the loop
    // ends.
    while (m_WorldActive.GetCount())
        ReleaseEffect(m_WorldActive.GetHeadNode()->m_Data);
    while (m_InterfaceActive.GetCount())
        ReleaseInterfaceEffect(m_InterfaceActive.GetHeadNode()->m_Data);
    // Releases append in whatever order they happen. Rebuilding the free lists in slot order makes
    // the next game hand out effects from slot 0 again.
    m_WorldFree.RemoveAll();
    m_InterfaceFree.RemoveAll();
    for (uint32_t i = 0; i < kWorldEffectCount; ++i) m_WorldFree.AddTail(&m_pWorldEffects[i]);
    for (uint32_t i = 0; i < kInterfaceEffectCount; ++i)
        m_InterfaceFree.AddTail(&m_pInterfaceEffects[i]);
    m_InView.ClearAll();
}

Effect* EffectManager::Create(ParticleSystemPool& pool, K_List<Effect*>& active,
                              K_List<Effect*>& freeList, int32_t id, Effect** ppOwnerSlot) {
    // The effect is only looked at here and leaves the free list once its definition and system
    // are there, so a failure leaves both lists unchanged.
    auto* pNode = freeList.GetHeadNode();
    if (!pNode) return nullptr;
    Effect* pEffect = pNode->m_Data;
    if (!LoadEffectType(id)) return nullptr;
    // The pool gets the address of the effect's own system pointer. That address is also how
    // FindOwner gets from a system back to its effect.
    ParticleSystem* pSystem = pool.Get(m_Definitions[id], &pEffect->m_pParticleSystem);
    if (!pSystem) return nullptr;
    pEffect->m_ppOwnerSlot = ppOwnerSlot;
    pEffect->Init(id, pSystem);
    freeList.Remove(pNode);
    active.AddTail(pEffect);
    if (ppOwnerSlot) *ppOwnerSlot = pEffect;
    return pEffect;
}

Effect* EffectManager::CreateEffect(int32_t id, Effect** ppOwnerSlot) {
    return Create(m_WorldPool, m_WorldActive, m_WorldFree, id, ppOwnerSlot);
}

Effect* EffectManager::CreateInterfaceEffect(int32_t id, Effect** ppOwnerSlot) {
    Effect* pEffect =
        Create(m_InterfacePool, m_InterfaceActive, m_InterfaceFree, id, ppOwnerSlot);
    if (pEffect) pEffect->m_CreatedTime = gGameTimer.GetFrameTime();
    return pEffect;
}

void EffectManager::Release(ParticleSystemPool& pool, K_List<Effect*>& active,
                            K_List<Effect*>& freeList, Effect* pEffect) {
    if (!pEffect) return;
    // Searching the active list makes a second release, or one of an effect from the other array,
    // do nothing.
    auto* pNode = active.GetHeadNode();
    while (pNode && pNode->m_Data != pEffect) pNode = pNode->m_pNext;
    if (!pNode) return; // not one of this pool's active effects
    if (pEffect->m_pParticleSystem) pool.Release(pEffect->m_pParticleSystem);
    pEffect->Release();
    active.Remove(pNode);
    // Added at the tail while Create takes from the head, so a released effect is reused after
    // those already free.
    freeList.AddTail(pEffect);
}

void EffectManager::ReleaseEffect(Effect* pEffect) {
    Release(m_WorldPool, m_WorldActive, m_WorldFree, pEffect);
}

void EffectManager::ReleaseInterfaceEffect(Effect* pEffect) {
    Release(m_InterfacePool, m_InterfaceActive, m_InterfaceFree, pEffect);
}

void EffectManager::Update(uint32_t now) {
    for (auto* pNode = m_WorldActive.GetHeadNode(); pNode;) {
        Effect* pEffect = pNode->m_Data;
        // The next node is read first because releasing removes the current one from the list.
        pNode = pNode->m_pNext;
        if (!pEffect->m_pParticleSystem) {
            ReleaseEffect(pEffect);
            continue;
        }
        pEffect->UpdateAttachment();
    }
    // Advanced after the attachments, so the systems run from this frame's positions. Systems that
    // end in here have their effects released on the next update.
    m_WorldPool.Update(now);
}

void EffectManager::UpdateInterfaceEffects(uint32_t now) {
    for (auto* pNode = m_InterfaceActive.GetHeadNode(); pNode;) {
        Effect* pEffect = pNode->m_Data;
        pNode = pNode->m_pNext;
        if (!pEffect->m_pParticleSystem) {
            ReleaseInterfaceEffect(pEffect);
            continue;
        }
        pEffect->UpdateAttachment();
    }
    m_InterfacePool.Update(now);
}

void EffectManager::CreateLevelEffects(LevelMap& level) {
    for (uint32_t i = 0; i < level.m_Effects.m_Count; ++i) {
        const ScaledPlacementRecord& record = level.m_Effects.m_pRecords[i];
        if (record.m_Type == -1) continue;
        Effect* pEffect = CreateEffect(record.m_Type, nullptr);
        if (pEffect) {
            // The x scale alone is used, and zero or less keeps the system's own scale.
            if (record.m_Scale.x > 0.0f) pEffect->m_pParticleSystem->m_Scale = record.m_Scale.x;
            pEffect->SetPosition(record.m_Position);
            pEffect->SetRotation(record.m_Rotation);
        }
        const K_String* pName = level.GetObjectName(record.m_NameIndex);
        // The name is registered even when the effect could not be made, with handle 0, so scripts
        // still find it.
        if (pName && !pName->IsEmpty())
            gRiziruScriptManager.AddNamedObject(*pName, pEffect ? uint32_t(pEffect->GetHandle()) : 0u);
    }
    // The placements are given up here, so the level's effects can be made once per load.
    level.ReleaseEffects();
}

// Definitions load from the program folder's "Effects" folder; the process's current
// directory is left alone.
int EffectManager::LoadEffectType(int32_t id) {
    // Create indexes the definitions by id after this check, so it also guards that access.
    if (id < 0 || id >= kEffectTypeCount) return 0;
    if (m_Definitions[id]) return 1;
    const Data_Effects* pRow = m_pDatabase ? m_pDatabase->FindEffectsRecord(id) : nullptr;
    if (!pRow || pRow->m_FileName.IsEmpty()) return 0;
    K_String path;
    path.SetToProgramDirectory();
    path.AddTrailingBackslash();
    path += u"Effects\\";
    path += pRow->m_FileName;
    // The previous category is put back right after loading, before the result is tested, so a
    // failed load does not leave later textures in the effects' category.
    const int category = K_TextureMgr::SetGroup(kEffectTextureCategory);
    ParticleSystemHandle handle = LoadParticleSystem(path, 1);
    K_TextureMgr::SetGroup(category);
    ParticleSystem* pDefinition = ParticleModule::GetDefinition(handle);
    if (!pDefinition) return 0;
    pDefinition->m_DetailLevel = uint32_t(pRow->m_Open4);
    pDefinition->m_Droppable = uint32_t(pRow->m_Open5);
    pDefinition->m_Optional = uint32_t(pRow->m_Open7);
    // Stored only on success; a failed type is looked up again at each request.
    m_Definitions[id] = handle;
    return 1;
}

// The effect in the slot may be free or in another use; callers holding a handle must compare it.
Effect* EffectManager::GetEffectBySlot(uint32_t slot) {
    return m_pWorldEffects && slot < kWorldEffectCount ? &m_pWorldEffects[slot] : nullptr;
}

void EffectManager::ClearInView() {
    m_InView.ClearAll();
}

void EffectManager::MarkInView(Effect* pEffect) {
    if (!pEffect || !m_pWorldEffects) return;
    // The low 14 bits of the handle are the slot.
    const uint32_t slot = uint32_t(pEffect->GetHandle()) & 0x3FFF;
    if (slot < kWorldEffectCount) m_InView.Set(slot);
}

int EffectManager::IsInView(Effect* pEffect) const {
    if (!pEffect || !m_pWorldEffects) return 0;
    const uint32_t slot = uint32_t(pEffect->GetHandle()) & 0x3FFF;
    return slot < kWorldEffectCount && m_InView.Test(slot);
}

ParticleSystemHandle EffectManager::GetDefinition(int32_t id) const {
    return id >= 0 && id < kEffectTypeCount ? m_Definitions[id] : nullptr;
}

// A system knows the address of the pointer that holds it, so its owner is the effect whose member
// lies at that address. This walks both arrays and gives null when neither holds it.
Effect* EffectManager::FindOwner(const ParticleSystem& system) {
    Effect* const arrays[2] = {m_pWorldEffects, m_pInterfaceEffects};
    const uint32_t counts[2] = {kWorldEffectCount, kInterfaceEffectCount};
    for (int a = 0; a < 2; ++a) {
        if (!arrays[a]) continue;
        for (uint32_t i = 0; i < counts[a]; ++i)
            if (&arrays[a][i].m_pParticleSystem == system.m_ppOwnerSlot) return &arrays[a][i];
    }
    return nullptr;
}

// --- The particle module's hooks --------------------------------------------------------

int EffectCollisionHook(const K_Vector3& start, const K_Vector3& end, K_Vector3& hit,
                        K_Vector3& normal, uint32_t& key, Particle& particle) {
    const Terrain* pTerrain = gEffectManager.GetTerrain();
    if (!pTerrain) return 0;
    const int result = pTerrain->IntersectSegment(start, end, &hit, &normal);
    // With no ground hit, the start of the segment serves as the point. Either way it is raised by
    // a hundredth.
    if (!result) hit.Set(start.x, start.y, start.z);
    hit.z += 0.01f;
    key = 0;
    float level = 0.0f;
    if (!pTerrain->GetWaterLevelAt(start.x, start.y, &level)) return result;
    if (result && hit.z > level && level < start.z && end.z > level) return result;
    // Key 1 marks water, 0 anything else. The particle loses its velocity and pull and is put a
    // tenth above the surface: a level of 5 gives a height of 5.1.
    key = 1;
    normal.Set(0.0f, 0.0f, 1.0f);
    particle.m_BounceCount = 8;
    particle.m_Velocity.Set(0.0f, 0.0f, 0.0f);
    particle.m_Pull.Set(0.0f, 0.0f, 0.0f);
    hit.z = level + 0.1f;
    return 1;
}

// Particle events run as tool-script commands owned by the effect (a kind-4 object): the
// handlers that act on units or buildings find no such owner and do nothing, and those that
// change the world are turned away (particles run with the frames, not the turn).
void EffectEventHook(const uint8_t* pData, uint32_t size, ParticleSystem& system) {
    // Null when no effect holds the system; the commands then run without an owner.
    Effect* pOwner = gEffectManager.FindOwner(system);
    ToolScript::ExecuteFromFrame(pData, size, pOwner);
}

void EffectSystemHook(ParticleSystem& system) {
    // With the fog off the system is shown in full; otherwise the shade at its own x and y
    // decides.
    float alpha = 1.0f;
    if (gFOW.IsEnabled()) alpha = EffectShadeAlpha(gFOW.GetShade(system.m_Position.x, system.m_Position.y));
    system.SetAlpha(alpha);
}

namespace effect_manager_globals {
GlobalSlot<EffectManager> sEffectManager;
void BuildEffectManager() {
    BuildGlobalSlot<EffectManager, sEffectManager>();
}
void DestroyEffectManager() {
    DestroyGlobalSlot<EffectManager, sEffectManager>();
}
} // namespace effect_manager_globals

// The reference is bound at compile time, so other globals can name it during start-up, but the
// manager must not be used before BuildEffectManager or after DestroyEffectManager.
constinit EffectManager& gEffectManager = effect_manager_globals::sEffectManager.m_Object;
