#include "render/EffectHooks.h"

#include "k_standard/K_Matrix.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/VisualObject.h"
#include "units/MagicAbility.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/UnitSeams.h"
#include "world/ObjectHandle.h"
#include "world/StaticObject.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace effect_hooks_internal {
namespace {

// Per projectile slot: its trail effect and the head of its beam.
struct ProjectileShow {
    Effect* m_pTrail = nullptr;
    Beam* m_pBeam = nullptr;
};
ProjectileShow sShows[kProjectilePoolSize];

uint32_t SlotOf(Projectile* pProjectile) {
    return uint32_t(pProjectile->GetHandle()) & 0x3FFF;
}

void BeamEnded(void* pUserData, Beam* pBeam) {
    ProjectileShow* pShow = static_cast<ProjectileShow*>(pUserData);
    if (pShow && pShow->m_pBeam == pBeam) pShow->m_pBeam = nullptr;
}

class EffectProjectilePresentation : public ProjectilePresentation {
public:
    void CreateEffect(int32_t id, const K_Vector3& at) override {
        if (Effect* pEffect = gEffectManager.CreateEffect(id, nullptr)) pEffect->SetPosition(at);
    }
    void ReleaseTrail(Projectile* pProjectile) override {
        const uint32_t slot = SlotOf(pProjectile);
        if (slot >= kProjectilePoolSize) return;
        ProjectileShow& show = sShows[slot];
        // The trail stops emitting and dies out on its own; the effect drops our pointer then.
        if (show.m_pTrail) {
            if (show.m_pTrail->m_pParticleSystem) show.m_pTrail->m_pParticleSystem->StopEmitting();
            show.m_pTrail->m_ppOwnerSlot = nullptr;
            show.m_pTrail = nullptr;
        }
        show.m_pBeam = nullptr;
    }
    void PlaceTrail(Projectile* pProjectile, int32_t id, const K_Vector3& at) override {
        const uint32_t slot = SlotOf(pProjectile);
        if (slot >= kProjectilePoolSize) return;
        ProjectileShow& show = sShows[slot];
        if (!show.m_pTrail) gEffectManager.CreateEffect(id, &show.m_pTrail);
        if (show.m_pTrail) show.m_pTrail->SetPosition(at);
        if (show.m_pBeam) show.m_pBeam = show.m_pBeam->Extend(at, 0);
    }
    void StartBeam(Projectile* pProjectile, int32_t type) override {
        const uint32_t slot = SlotOf(pProjectile);
        if (slot >= kProjectilePoolSize || type < 0) return;
        ProjectileShow& show = sShows[slot];
        show.m_pBeam = gBeamManager.AddBeam(uint32_t(type), pProjectile->m_Position, BeamEnded,
                                            &show, 0, 0.0f);
    }
    void CreateDecal(int32_t type, float x, float y) override {
        K_Matrix at;
        at.SetTranslation(x, y, 0.0f);
        gDecalManager.CreateDecal(type, &at);
    }
};

// The effects of world objects and static objects, and the scenery's drawn copies.
class EffectWorldRender : public WorldRenderSeam {
public:
    Effect* CreateEffect(int32_t id, Effect** ppOwnerSlot) override {
        return gEffectManager.CreateEffect(id, ppOwnerSlot);
    }
    void SetEffectPosition(Effect* pEffect, const K_Vector3& position) override {
        if (pEffect) pEffect->SetPosition(position);
    }
    void StopEffect(Effect* pEffect) override {
        if (!pEffect) return;
        if (pEffect->m_pParticleSystem) pEffect->m_pParticleSystem->StopEmitting();
        pEffect->m_ppOwnerSlot = nullptr;
    }
    int HasEffectEnded(Effect* pEffect) override {
        return !pEffect || !pEffect->m_pParticleSystem;
    }
    void SetEffectIntensity(Effect* pEffect, float intensity) override {
        if (pEffect && pEffect->m_pParticleSystem) pEffect->m_pParticleSystem->m_TimeScale = intensity;
    }
    VisualObject* CreateStaticImage(WorldObject* pObject) override {
        if (!pObject || pObject->GetKind() != kObjectKindStaticObject || !gVisualObjectManager.IsReady())
            return nullptr;
        return gVisualObjectManager.CreateFromStaticObject(static_cast<StaticObject*>(pObject));
    }
    void DestroyImage(VisualObject* pImage) override {
        if (pImage) gVisualObjectManager.Release(pImage);
    }
    void SetImageOldModel(VisualObject* pImage, ModelInstance* pOldModel) override {
        if (pImage && pImage->IsActive()) pImage->m_pSecondModel = pOldModel;
    }
    void SetImageType(VisualObject* pImage, int32_t type) override {
        if (pImage && pImage->IsActive()) pImage->m_ObjectType = type;
    }
    int IsImageMarkedVisible(VisualObject* pImage) override {
        return pImage && pImage->IsActive() && pImage->m_InView;
    }
    int ImageNeedsBlending(VisualObject* pImage) override {
        return gVisualObjectManager.NeedsBlending(pImage);
    }
    void DrawImage(VisualObject* pImage, int lighting) override {
        gVisualObjectManager.DrawStatic(pImage, lighting);
    }
};

// The abilities' effects, known to the abilities by the effect's handle (0: none). The handle is
// looked up on every call, so an effect released and reused meanwhile is never touched. An
// ability's effect stops when the ability lets go of it.
Effect* EffectOfHandle(uint32_t effect) {
    Effect* pEffect = effect ? gEffectManager.GetEffectBySlot(GetHandleSlot(effect)) : nullptr;
    return pEffect && !pEffect->IsFree() && uint32_t(pEffect->GetHandle()) == effect ? pEffect
                                                                                     : nullptr;
}

class EffectAbilityPresentation : public AbilityPresentation {
public:
    uint32_t StartEffect(int32_t id, const K_Vector3& at, WorldObject* pFollow) override {
        Effect* pEffect = gEffectManager.CreateEffect(id, nullptr);
        if (!pEffect) return 0;
        pEffect->SetPosition(at);
        if (pFollow && pFollow->GetKind() == kObjectKindUnit) pEffect->AttachToUnit(pFollow);
        else if (pFollow) pEffect->AttachToObject(pFollow);
        return uint32_t(pEffect->GetHandle());
    }
    int HasParticles(uint32_t effect) override {
        const Effect* pEffect = EffectOfHandle(effect);
        return pEffect && pEffect->m_pParticleSystem;
    }
    int RunsOn(uint32_t) override { return 0; }
    void StopEffect(uint32_t effect) override {
        Effect* pEffect = EffectOfHandle(effect);
        if (!pEffect) return;
        if (pEffect->m_pParticleSystem) pEffect->m_pParticleSystem->StopEmitting();
        pEffect->m_ppOwnerSlot = nullptr;
    }
    // A decal at a point, turned to the facing: the target's second axis lies along the facing
    // on the ground, which is what a row taking its rotation from the placer reads. A facing of
    // no length (or not finite) leaves the decal unturned.
    void PlaceDecal(int32_t type, const K_Vector3& at, const K_Vector3& facing) override {
        K_Matrix target;
        K_Vector3 forward(facing.x, facing.y, 0.0f);
        const float length = forward.Length();
        if (length > 0.0f && std::isfinite(length)) {
            forward = forward * (1.0f / length);
            target.SetAxes(K_Vector3(forward.y, -forward.x, 0.0f), forward, K_Vector3(0.0f, 0.0f, 1.0f));
        }
        target.SetTranslation(at);
        gDecalManager.CreateDecal(type, &target);
    }
};

EffectAbilityPresentation sAbilityPresentation;
AbilityPresentation* spPreviousAbility = nullptr;
EffectProjectilePresentation sProjectilePresentation;
EffectWorldRender sWorldRender;
ProjectilePresentation* spPreviousProjectile = nullptr;
WorldRenderSeam* spPreviousWorldRender = nullptr;

} // namespace
} // namespace effect_hooks_internal

void InstallEffectHooks() {
    using namespace effect_hooks_internal;
    for (ProjectileShow& show : sShows) show = ProjectileShow();
    if (gProjectileSeams.m_pPresentation != &sProjectilePresentation) {
        spPreviousProjectile = gProjectileSeams.m_pPresentation;
        gProjectileSeams.m_pPresentation = &sProjectilePresentation;
    }
    if (gWorldSeams.m_pWorldRender != &sWorldRender) {
        spPreviousWorldRender = gWorldSeams.m_pWorldRender;
        gWorldSeams.m_pWorldRender = &sWorldRender;
    }
    if (gpAbilityPresentation != &sAbilityPresentation) {
        spPreviousAbility = gpAbilityPresentation;
        gpAbilityPresentation = &sAbilityPresentation;
    }
}

void RemoveEffectHooks() {
    using namespace effect_hooks_internal;
    if (gProjectileSeams.m_pPresentation == &sProjectilePresentation)
        gProjectileSeams.m_pPresentation = spPreviousProjectile;
    if (gWorldSeams.m_pWorldRender == &sWorldRender)
        gWorldSeams.m_pWorldRender = spPreviousWorldRender;
    if (gpAbilityPresentation == &sAbilityPresentation) gpAbilityPresentation = spPreviousAbility;
    for (ProjectileShow& show : sShows) {
        if (show.m_pTrail) show.m_pTrail->m_ppOwnerSlot = nullptr;
        show = ProjectileShow();
    }
}
