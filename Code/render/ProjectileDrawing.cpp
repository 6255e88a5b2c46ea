/*
 * Poses and draws the live shots between game turns, working on copies so that the shots stay as
 * the turn left them. DrawProjectiles sets up the lights and the eye once, then DrawProjectile
 * picks the flight or impact visual, carries the shot on by the time since its turn, culls and
 * fades it, and draws a model or hands over to DrawSprite. The slot state that StateFor finds by
 * handle keeps the loaded model and the running sprite animation from frame to frame. Nothing is
 * drawn until Init has succeeded.
 */
#include "render/ProjectileDrawing.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "k_standard/K_Color.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/MagicObjectDrawing.h"
#include "render/MapLights.h"
#include "render/MaterialManager.h"
#include "render/SlotDrawingImpl.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "world/ObjectHandle.h"

#include <cmath>

ProjectileDrawing gProjectileDrawing;

namespace projectile_drawing {

constexpr float kGravity = 9.8f;
// The longest step a shot is carried beyond its turn; a later frame leaves it waiting there.
constexpr float kTurnSeconds = 0.1f;
constexpr int32_t kSpriteVisual = 1;
constexpr int32_t kModelVisual = 2;

// The unit vector of v, or 0 when v has no length to speak of.
int Direction(const K_Vector3& v, K_Vector3& out) {
    // The negated test also turns away a NaN length. The length is taken before out is written, so
    // v and out may be the same vector, as the rotation code below relies on; on failure out keeps
    // its value.
    const float length = v.Length();
    if (!(length > 1e-6f) || !std::isfinite(length)) return 0;
    out = v * (1.0f / length);
    return 1;
}

} // namespace projectile_drawing

int ProjectileDrawSight::IsSphereInView(const K_Vector3& centre, float radius) {
    // With no rasterizer running there is no view volume to test, so everything counts as in view.
    return !Rasterizer::IsReady() || Rasterizer::TestSphere(&centre, radius, nullptr) != 0;
}

float ProjectileDrawAlpha(float shade, float alpha) {
    // Written as a negated comparison so that a NaN shade draws nothing. A shade of 0.75 with the
    // shot's own alpha at 0.8 gives 0.25 x 2 x 0.8 = 0.4.
    if (!(shade >= 0.5f)) return 0.0f;
    const float a = (shade - 0.5f) * 2.0f * alpha;
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

K_Vector3 ProjectileDrawnPoint(const K_Vector3& position, K_Vector3& velocity, int32_t flightMode,
                               float gravity, float dt) {
    using namespace projectile_drawing;
    if (flightMode != 3) return position + velocity * dt;
    const float oldZ = velocity.z;
    // The height uses the mean of the old and new vertical speeds, which is exact under constant
    // gravity. With a gravity factor of 1, a rise of 5 and dt 0.1, the speed falls to 4.02 and the
    // shot climbs 4.51 x 0.1 = 0.451.
    velocity.z = oldZ - kGravity * gravity * dt;
    return K_Vector3(position.x + velocity.x * dt, position.y + velocity.y * dt,
                     position.z + (oldZ + velocity.z) * 0.5f * dt);
}

K_Matrix ProjectileDrawnRotation(int32_t useMode, int32_t mode, const K_Vector3& velocity,
                                 const K_Vector3& position, const K_Vector3* pEye,
                                 const K_Quaternion& spin) {
    using namespace projectile_drawing;
    K_Matrix rotation;
    rotation.SetRotation(spin);
    if (useMode == 0) return rotation;
    K_Vector3 v, c;
    if (!Direction(velocity, v)) return rotation;
    // An eye that is missing, or that sits on the shot, clears facing, and modes 0 and 1 then take
    // the same upright frame as mode 2.
    const int facing = (mode == 0 || mode == 1) && pEye && Direction(*pEye - position, c);
    K_Vector3 row0, row1, row2;
    if (facing && mode == 0) {
        // For a velocity along +y and an eye straight above, row0 comes out along +x and row1
        // below along +y: the model faces the eye while its second axis follows the velocity as
        // seen from there.
        row0.Cross(velocity, c);
        row2 = c;
    } else if (facing) {
        row0.Cross(v, c);
    } else {
        row0.Cross(v, K_Vector3(0.0f, 0.0f, 1.0f));
    }
    // The cross product vanishes when the velocity is parallel to the other vector, such as a shot
    // falling straight down in the upright frame. No frame can be built then, so the spin alone is
    // used.
    if (!Direction(row0, row0)) return rotation;
    if (facing && mode == 0) {
        row1.Cross(c, row0);
        if (!Direction(row1, row1)) return rotation;
    } else {
        row1 = v;
        row2.Cross(row0, v);
        if (!Direction(row2, row2)) return rotation;
    }
    K_Matrix frame;
    frame.SetAxes(row0, row1, row2);
    rotation.Multiply(frame); // the spin within the frame
    return rotation;
}

void ProjectileDrawState::ForgetModel() {
    // The model row and the handle stay, so clearing the tried mark is what lets the next
    // DrawProjectile load the same row again.
    m_pModel.reset();
    m_Tried = 0;
}

// Pairs with the extern template in the header. It stands here because destroying a state destroys
// its ModelInstance, whose full type this file includes.
template class SlotDrawing<Projectile, ProjectileDrawState, ProjectileDrawSight, ProjectileDrawCounts>;

ProjectileDrawing::ProjectileDrawing() : SlotDrawing(kProjectilePoolSize) {}

int ProjectileDrawing::Init(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives,
                            const DatLoader* pData) {
    // The base Init runs the base Shutdown, which knows nothing of sprites, so they are released
    // here first.
    ReleaseSprites();
    if (!SlotDrawing::Init(pModels, pArchives, pData)) return 0;
    // Without game data the drawing still counts as ready, but DrawProjectile finds no row and
    // draws nothing.
    if (!pData) return 1;
    K_String folder;
    folder.SetToProgramDirectory();
    folder.AddTrailingBackslash();
    folder += u"Interface\\uvas\\Console\\";
    // The setting is shared by all texture loads, so the previous value is kept and put back after
    // the loop.
    const int dds = K_TextureMgr::SetDdsExtension(0);
    for (int32_t type = 0; type < kSpriteTypeCount; ++type) {
        const Data_Projectiles* pRow = pData->FindProjectilesRecord(type);
        if (!pRow || pRow->m_UvAnimation.IsEmpty()) continue;
        K_String path = folder;
        path += pRow->m_UvAnimation;
        m_SpriteDescriptors[type] = LoadUvAnimation(m_SpriteCache, path);
    }
    K_TextureMgr::SetDdsExtension(dds);
    return 1;
}

void ProjectileDrawing::Shutdown() {
    ReleaseSprites();
    SlotDrawing::Shutdown();
}

void ProjectileDrawing::ReleaseSprites() {
    for (UvAnimHandle& handle : m_SpriteDescriptors) {
        if (handle) m_SpriteCache.Release(handle);
        handle = nullptr;
    }
    for (ProjectileDrawState& state : m_States) {
        // The animations hold pointers to the descriptors just released, so they are cleared too
        // and start again at their next draw.
        state.m_Sprite = UvAnimation();
        state.m_SpriteStarted = 0;
    }
}

UvAnimDesc* ProjectileDrawing::GetSpriteDescriptor(int32_t type) const {
    if (type < 0 || type >= kSpriteTypeCount) return nullptr;
    return m_SpriteCache.GetDescriptor(m_SpriteDescriptors[type]);
}

// A sprite of the type's material (none: white) scale x scale, centred half its size above the
// drawn point, its animation started when the shot was first drawn and advanced to the frame.
void ProjectileDrawing::DrawSprite(ProjectileDrawState& state, const Projectile& shot,
                                   int32_t material, const K_Vector3& position,
                                   uint32_t frameTime) {
    K_Material* pMaterial = material >= 0 ? gMaterialManager.GetMaterialData(material) : nullptr;
    if (pMaterial) {
        if (!state.m_SpriteStarted) {
            state.m_SpriteStarted = 1;
            state.m_Sprite = UvAnimation();
            state.m_Sprite.m_pDesc = GetSpriteDescriptor(shot.m_TypeId);
            // Started at the shot's launch (or impact), not a later frame it is first seen at.
            const int32_t since = int32_t(frameTime - shot.m_StateTime);
            // A state time ahead of the frame would start the animation in the future, so the
            // frame time is used instead. A shot with state time 1000 first seen at 1250 starts at
            // 1000 and is already 250 into its animation.
            state.m_Sprite.Start(since > 0 ? shot.m_StateTime : frameTime);
        }
        // A frame behind the last one leaves the animation where it is.
        if (int32_t(frameTime - state.m_Sprite.m_LastTime) > 0) state.m_Sprite.Update(frameTime);
        m_Sprite.SetTexture(state.m_Sprite);
    } else {
        const float whole[6] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
        m_Sprite.SetTexture(whole, 0);
    }
    const float scale = shot.m_Scale;
    // One sprite object serves all the shots, so size, colour, material and texture are set again
    // before each draw.
    m_Sprite.SetSize(scale);
    m_Sprite.SetColor(K_Color(1.0f, 1.0f, 1.0f, state.m_Alpha));
    m_Sprite.SetMaterial(pMaterial);
    m_Sprite.Draw(K_Vector3(position.x, position.y, position.z + scale * 0.5f));
    ++m_Counts.m_Drawn;
    ++m_Counts.m_Sprites;
}

// A shot (flying or floating with the flight visual kind, stuck with the impact kind) where the
// frame finds it: a model, or a sprite.
void ProjectileDrawing::DrawProjectile(Projectile* p, uint32_t frameTime, const K_Vector3* pEye) {
    using namespace projectile_drawing;
    // Relies on the order of the state values: those below flying have nothing to show.
    if (!p->m_pType || p->m_State < kProjectileFlying) return;
    const Data_Projectiles* pRow = m_pData ? m_pData->FindProjectilesRecord(p->m_TypeId) : nullptr;
    if (!pRow) return;
    if (pRow->m_Mature && !m_pSight->IsMatureShown()) return;
    const int stuck = p->m_State == kProjectileStuck;
    const int32_t kind = stuck ? pRow->m_ImpactKind : pRow->m_Kind;
    const int32_t modelRow = stuck ? pRow->m_ImpactModelOrMaterial : pRow->m_ModelOrMaterial;
    if (kind != kModelVisual && kind != kSpriteVisual) return;
    // A model needs a valid row, while a sprite with a negative one is still drawn, without a
    // material.
    if (kind == kModelVisual && modelRow < 0) return;

    // The frame's share of the turn, in seconds (a frame behind the turn counts as its start).
    const int32_t ahead = int32_t(frameTime - p->m_TurnTime);
    const float dt = ahead <= 0 ? 0.0f : std::fmin(float(ahead) / 1000.0f, kTurnSeconds);
    K_Vector3 velocity = p->m_Motion;
    K_Vector3 position = p->m_Position;
    K_Quaternion spin = p->m_Spin;
    // A stuck, floating or resting shot stays at its turn position. For a flying one the velocity
    // is updated as well, so an arcing model tips along its path.
    if (p->m_State == kProjectileFlying && !p->m_AtRest)
        position = ProjectileDrawnPoint(position, velocity, p->m_pType->m_FlightMode,
                                        p->m_pType->m_Gravity, dt);
    spin.RotateAxisAngleDeg(p->m_SpinAxis, p->m_SpinRate * dt);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    const float scale = p->m_Scale;
    if (!(scale > 0.0f)) return;
    // The radius is at least 1, so a shot of scale 0.4 is tested as a sphere of radius 1 and is
    // not dropped early at the view's edge.
    if (!m_pSight->IsSphereInView(position, scale > 1.0f ? scale : 1.0f)) return;

    // The slot state is asked for only after the culling tests, so a shot that stays out of view
    // never takes the slot over or loads a model.
    ProjectileDrawState* pState = StateFor(p);
    if (!pState) return;
    ProjectileDrawState& state = *pState;
    state.m_Position = position;
    state.m_Alpha = ProjectileDrawAlpha(m_pSight->GetLitShade(position.x, position.y), p->m_Alpha);
    if (state.m_Alpha <= 0.0f) return;
    if (kind == kSpriteVisual) {
        DrawSprite(state, *p, modelRow, position, frameTime);
        return;
    }
    // The row changes when a flying shot sticks and its impact model differs, so the old model
    // goes and the new row gets its own attempt at loading.
    if (state.m_ModelRow != modelRow) {
        state.m_pModel.reset();
        state.m_Tried = 0;
        state.m_ModelRow = modelRow;
    }
    if (!state.m_pModel && !state.m_Tried) {
        // Marked before the load, so that a row whose model fails is not loaded again on each
        // frame.
        state.m_Tried = 1;
        state.m_pModel =
            MakeDisplayRowModel(m_pModels, m_pArchives, m_pData, modelRow, m_ModelDetail, frameTime);
    }
    if (!state.m_pModel) return;

    K_Matrix world = ProjectileDrawnRotation(pRow->m_UseOrientationMode, pRow->m_OrientationMode,
                                             velocity, position, pEye, spin);
    world.Scale(scale, scale, scale);
    // The translation is set last, so neither the rotation nor the scale acts on the position.
    world.SetTranslation(position);
    ModelInstance& model = *state.m_pModel;
    model.SetDiffuseColor(0, K_Color(1.0f, 1.0f, 1.0f, state.m_Alpha));
    model.SetAlpha(0, state.m_Alpha);
    model.Update(frameTime, world);
    RasterizerSlots& table = RasterizerFuncTable;
    // The blend entry may be missing from the table. An opaque shot leaves the blend state alone,
    // and a faded one leaves blending off after its draw.
    const int blended = state.m_Alpha < 1.0f && table.SetAlphaBlend;
    if (blended) table.SetAlphaBlend(1, 5, 6);
    model.Draw(world);
    if (blended) table.SetAlphaBlend(0, 5, 6);
    ++m_Counts.m_Drawn;
}

void ProjectileDrawing::DrawProjectiles(uint32_t frameTime) {
    using namespace projectile_drawing;
    if (!IsReady()) return;
    // Lives until the function returns, so it spans the draws of the whole loop.
    MapLightsPass lights(kProjectileLightGroups, 2);
    K_Vector3 eye;
    const K_Vector3* pEye = m_pSight->GetEyePosition(eye) ? &eye : nullptr;
    for (uint32_t i = 0; i < gProjectileManager.GetActiveCount(); ++i)
        if (Projectile* p = gProjectileManager.GetActive(i)) DrawProjectile(p, frameTime, pEye);
}
