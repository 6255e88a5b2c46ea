/*
 * Puts four presentation objects into the seams through which projectiles, world objects,
 * abilities and units ask for something to be shown, and turns the calls into effects, beams,
 * decals and drawn static objects. Two static tables, indexed by projectile slot and unit slot,
 * remember what is showing; the effect manager gets the addresses of their entries and clears them
 * when it releases the effect. Letting an effect go therefore means stopping its emission and
 * cutting its owner slot. Installing saves what each seam held and removing puts it back; of the
 * four, the unit presentation alone forwards calls to its predecessor.
 */
#include "render/EffectHooks.h"

#include "k_standard/K_Matrix.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/UnitDrawing.h"
#include "render/VisualObject.h"
#include "units/MagicAbility.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/Unit.h"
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
// Addresses of these entries are held by running effects and beams, so the table must not move
// while they live.
ProjectileShow sShows[kProjectilePoolSize];

// The low 14 bits of a handle are the slot, which can reach 16383; callers check it against the
// pool size before indexing.
uint32_t SlotOf(Projectile* pProjectile) {
    return uint32_t(pProjectile->GetHandle()) & 0x3FFF;
}

// The entry is cleared only if it still names this beam. An older beam that ends after the slot
// has started a new one leaves the new one alone.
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
            // The slot may serve another projectile before the old trail has died out. Left
            // linked, the old effect's release would write null over the new projectile's trail.
            show.m_pTrail->m_ppOwnerSlot = nullptr;
            show.m_pTrail = nullptr;
        }
        // The beam is forgotten here, not ended. When it ends later, BeamEnded finds another
        // pointer in the entry and does nothing.
        show.m_pBeam = nullptr;
    }
    void PlaceTrail(Projectile* pProjectile, int32_t id, const K_Vector3& at) override {
        const uint32_t slot = SlotOf(pProjectile);
        if (slot >= kProjectilePoolSize) return;
        ProjectileShow& show = sShows[slot];
        // The manager writes the new effect into the entry itself, so the result is not needed
        // here. The entry is empty on the first call, after a failed creation, and after the
        // effect was released; in each case the next call tries again.
        if (!show.m_pTrail) gEffectManager.CreateEffect(id, &show.m_pTrail);
        if (show.m_pTrail) show.m_pTrail->SetPosition(at);
        // Extend hands back the beam to go on from, which becomes the head for the next call.
        if (show.m_pBeam) show.m_pBeam = show.m_pBeam->Extend(at, 0);
    }
    void StartBeam(Projectile* pProjectile, int32_t type) override {
        const uint32_t slot = SlotOf(pProjectile);
        // A negative type means no beam.
        if (slot >= kProjectilePoolSize || type < 0) return;
        ProjectileShow& show = sShows[slot];
        show.m_pBeam = gBeamManager.AddBeam(uint32_t(type), pProjectile->m_Position, BeamEnded,
                                            &show, 0, 0.0f);
    }
    void KeepBeam(Projectile* pProjectile, int32_t type) override {
        const uint32_t slot = SlotOf(pProjectile);
        // StartBeam replaces the stored head unconditionally, so a running beam has to be caught
        // here or it would be started anew on each call.
        if (slot >= kProjectilePoolSize || type < 0 || sShows[slot].m_pBeam) return;
        StartBeam(pProjectile, type);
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
        // From here on the manager no longer clears the caller's pointer when the effect is
        // released, so the caller has to drop that pointer itself.
        pEffect->m_ppOwnerSlot = nullptr;
    }
    int HasEffectEnded(Effect* pEffect) override {
        // No effect at all counts as ended, as does one whose particle system is gone but which
        // the manager has not yet released.
        return !pEffect || !pEffect->m_pParticleSystem;
    }
    void SetEffectIntensity(Effect* pEffect, float intensity) override {
        // The intensity is applied as the particle system's time scale.
        if (pEffect && pEffect->m_pParticleSystem) pEffect->m_pParticleSystem->m_TimeScale = intensity;
    }
    VisualObject* CreateStaticImage(WorldObject* pObject) override {
        // The kind is tested before the cast below, since other world objects may arrive here.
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
        // Placed before attaching: with nothing to follow, or when the followed object cannot be
        // found by its handle, the effect stays at this point. Otherwise attaching moves it to the
        // followed object at once.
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
    // The owner's drawn model wears the set (0: its own look again); its colour goes back on
    // when it is drawn.
    void BindMaterialSet(Unit* pUnit, int32_t set) override { gUnitDrawing.BindMaterialSet(pUnit, set); }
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
        // A zero length would divide by zero below; NaN fails the first test and infinity the
        // second.
        if (length > 0.0f && std::isfinite(length)) {
            forward = forward * (1.0f / length);
            // The first axis is the facing turned a quarter clockwise seen from above. A facing of
            // (3, 4) has length 5, giving a second axis of (0.6, 0.8) and a first axis of (0.8,
            // -0.6).
            target.SetAxes(K_Vector3(forward.y, -forward.x, 0.0f), forward, K_Vector3(0.0f, 0.0f, 1.0f));
        }
        target.SetTranslation(at);
        gDecalManager.CreateDecal(type, &target);
    }
};

// Per unit slot: the effects of its ground and wake slots, the id each shows, and whether that
// id could not be made (a missing row is not asked for again until the id changes). An effect
// that died out by itself clears its pointer and is made again while the id is still wanted.
struct UnitSlotShow {
    Effect* m_pEffect = nullptr;
    int32_t m_Id = -1;
    int m_Failed = 0;
};
// The second index is the slot argument of ShowSlotEffect, 0 or 1.
UnitSlotShow sUnitShows[kUnitPoolSize][2];

void StopUnitSlot(UnitSlotShow& show) {
    if (show.m_pEffect) {
        if (show.m_pEffect->m_pParticleSystem) show.m_pEffect->m_pParticleSystem->StopEmitting();
        // The entry is about to be used for another effect, so the one dying out must not clear it
        // later.
        show.m_pEffect->m_ppOwnerSlot = nullptr;
    }
    // Resetting the whole entry also forgets the failure, which lets the next id be tried.
    show = UnitSlotShow();
}

// The drawn model's head bone, from the unit's drawn position, in world space; none without a
// drawn model or the bone.
K_Vector3 HeadOffset(const Unit* pUnit) {
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    // The drawing state is kept by slot and may belong to an earlier unit there; comparing whole
    // handles rules that out.
    if (!pState || pState->m_Handle != uint32_t(pUnit->GetHandle()) || !pState->m_pModel) return K_Vector3();
    K_String name;
    name.SetNarrow("Bone Head");
    const int bone = pState->m_pModel->FindBone(name);
    if (bone < 0) return K_Vector3();
    K_Vector3 offset = pState->m_pModel->GetBonePosition(bone);
    pUnit->m_DrawnRotation.RotateVector(offset);
    return offset;
}

class EffectUnitPresentation : public UnitPresentation {
public:
    int SetTextureCategory(int c) override { return m_pNext->SetTextureCategory(c); }
    void ApplySkinAndColour(Unit* p, int c) override { m_pNext->ApplySkinAndColour(p, c); }
    void SetModelEffectsByGroup(Unit* p, int a, int b, int c) override {
        m_pNext->SetModelEffectsByGroup(p, a, b, c);
    }
    void StopSounds(Unit* p) override { m_pNext->StopSounds(p); }
    void StopCameraFollowing(Unit* p) override { m_pNext->StopCameraFollowing(p); }
    void UpdateMoveSound(Unit* p, int32_t a, int32_t b) override { m_pNext->UpdateMoveSound(p, a, b); }
    void ShowSlotEffect(Unit* pUnit, int32_t slot, int32_t id, int32_t placement) override {
        // Forwarded before the checks, so the next presentation also gets the calls ignored here.
        m_pNext->ShowSlotEffect(pUnit, slot, id, placement);
        // Without a unit the index is the pool size, which the range test below turns away.
        const uint32_t index = pUnit ? GetHandleSlot(pUnit->GetHandle()) : kUnitPoolSize;
        if (index >= kUnitPoolSize || slot < 0 || slot > 1) return;
        UnitSlotShow& show = sUnitShows[index][slot];
        if (id < 0) {
            StopUnitSlot(show);
            return;
        }
        // Calls repeating the same id leave the running effect alone. Going from id 12 to 15 stops
        // the first and clears its failure mark, then the code below makes the second.
        if (show.m_Id != id) {
            StopUnitSlot(show);
            show.m_Id = id;
        }
        if (!show.m_pEffect && !show.m_Failed) {
            if (!gEffectManager.CreateEffect(id, &show.m_pEffect)) {
                show.m_Failed = 1;
                return;
            }
            // At a fixed position nothing is followed and the last line of this method moves the
            // effect. Otherwise the unit is followed, and the head's offset is measured once, when
            // the effect is made.
            if (placement == kEffectAtPosition) {
                show.m_pEffect->Detach();
            } else {
                show.m_pEffect->AttachToUnit(pUnit);
                show.m_pEffect->SetAttachOffset(placement == kEffectAtHead ? HeadOffset(pUnit) : K_Vector3());
            }
        }
        if (show.m_pEffect && placement == kEffectAtPosition) show.m_pEffect->SetPosition(pUnit->m_Position);
    }
    // Set by InstallEffectHooks. The calls above use it without a null test, so a presentation
    // must already be in the seam at installation.
    UnitPresentation* m_pNext = nullptr;
};

EffectUnitPresentation sUnitPresentation;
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
    // Without this test a second installation would save the object as its own predecessor, and
    // each forwarded call would recurse without end.
    if (gUnitSeams.m_pPresentation != &sUnitPresentation) {
        sUnitPresentation.m_pNext = gUnitSeams.m_pPresentation;
        gUnitSeams.m_pPresentation = &sUnitPresentation;
    }
}

void RemoveEffectHooks() {
    using namespace effect_hooks_internal;
    // A seam is restored only while it still holds our object, so a presentation put there later
    // is not thrown out.
    if (gProjectileSeams.m_pPresentation == &sProjectilePresentation)
        gProjectileSeams.m_pPresentation = spPreviousProjectile;
    if (gWorldSeams.m_pWorldRender == &sWorldRender)
        gWorldSeams.m_pWorldRender = spPreviousWorldRender;
    if (gpAbilityPresentation == &sAbilityPresentation) gpAbilityPresentation = spPreviousAbility;
    if (gUnitSeams.m_pPresentation == &sUnitPresentation) gUnitSeams.m_pPresentation = sUnitPresentation.m_pNext;
    // The tables point into the effect manager's arrays, so this has to run while its effects
    // still exist.
    for (auto& shows : sUnitShows)
        for (UnitSlotShow& show : shows) StopUnitSlot(show);
    for (ProjectileShow& show : sShows) {
        // Cut loose so that a later release of the effect does not write into a table entry that
        // has been reset.
        if (show.m_pTrail) show.m_pTrail->m_ppOwnerSlot = nullptr;
        show = ProjectileShow();
    }
}
