/*
 * Forwards requests about models and object images to the model classes and the visual object
 * manager, mostly answering null, 0 or nothing done when a model or image is absent. The rice pass
 * shares one static set of art: LoadRiceAnimation fills it, BeginRicePass sets up the render
 * state, DrawRiceQuads draws, EndRicePass puts the lighting back, and ReleaseRicePassArt empties
 * the set.
 */
#include "render/ObjectPresentation.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/UvAnimCache.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_String.h"
#include "models/ModelDefinition.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "render/VisualObject.h"
#include "world/FOW.h"
#include "world/Object.h"
#include "world/WorldObject.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Models

void ModelSystemSeam::SetModelSystem(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives) {
    // Both pointers are kept as given and not freed here. Without archives, LoadModel takes the
    // plain Init path.
    m_pModels = pModels;
    m_pArchives = pArchives;
}

// The objects' and scenery's models draw their variants from the display stream and fire no
// events: what they show never reaches the simulation.
ModelInstance* ModelSystemSeam::LoadModel(const K_String& name) {
    // The caller owns the returned model and hands it back through FreeModel. A failed load
    // deletes the half-built model and returns null.
    if (!m_pModels || name.IsEmpty()) return nullptr;
    ModelInstance* pModel = new ModelInstance();
    ModelInitParams params;
    params.pModelSystem = m_pModels;
    params.name = name;
    params.level = 0;
    pModel->StoreTwelfthMember(1);
    if (!(m_pArchives ? pModel->InitFromArchives(params, m_pArchives) : pModel->Init(params))) {
        delete pModel;
        return nullptr;
    }
    // Set again after the init, so the returned model has this value whatever the init did to it.
    pModel->StoreTwelfthMember(1);
    pModel->SetEventsOn(0);
    pModel->SetVariantRepick(0);
    return pModel;
}

void ModelSystemSeam::FreeModel(ModelInstance* pModel) {
    delete pModel;
}

void ModelSystemSeam::SetOwner(ModelInstance* pModel, WorldObject* pOwner) {
    if (pModel) pModel->SetOwner(pOwner);
}

void ModelSystemSeam::StartFirstAnimation(ModelInstance* pModel, uint32_t time) {
    if (!pModel) return;
    const int animation = pModel->FindFirstAnimation();
    if (animation >= 0) pModel->PlayAnimation(animation, time, 0, 0);
}

void ModelSystemSeam::Place(ModelInstance* pModel, uint32_t time, const K_Vector3& position,
                            const K_Quaternion& orientation) {
    if (!pModel) return;
    pModel->UpdateAnimation(time, 0, 0, -1);
    K_Matrix world;
    world.SetRotationTranslation(orientation, position);
    pModel->Update(time, world);
}

int ModelSystemSeam::GetAttachPoint(ModelInstance* pModel, int kind, int index, AttachBox& box) {
    AttachPoint point;
    // The box stays untouched on failure. On success its centre and half extents are copied, and
    // nothing else of the point reaches the caller.
    if (!pModel || !pModel->GetAttachPointTransform(kind, index, point)) return 0;
    box.m_Centre = point.box.m_Centre;
    box.m_HalfExtents = point.box.m_HalfExtents;
    return 1;
}

int ModelSystemSeam::GetBoneCount(ModelInstance* pModel) {
    return pModel ? pModel->GetBoneCount() : 0;
}

void ModelSystemSeam::GetBonePosition(ModelInstance* pModel, int bone, K_Vector3& out) {
    out = pModel ? pModel->GetBonePosition(bone) : K_Vector3();
}

// ---------------------------------------------------------------------------------------------
// Object images

VisualObject* ObjectPresentationSeam::CreateObjectImage(WorldObject* pObject) {
    // The kind test is what makes the cast to Object below valid.
    if (!pObject || pObject->GetKind() != kObjectKindObject || !gVisualObjectManager.IsReady())
        return nullptr;
    return gVisualObjectManager.CreateFromObject(static_cast<Object*>(pObject));
}

int ObjectPresentationSeam::ImageHasModel(VisualObject* pImage) {
    return pImage && pImage->m_pModel;
}

void ObjectPresentationSeam::CutImageLink(VisualObject* pImage) {
    gVisualObjectManager.CutLink(pImage);
}

void ObjectPresentationSeam::SetImageTransform(VisualObject* pImage, const K_Vector3& position,
                                               const K_Quaternion& orientation) {
    // Stores the pose alone; ImageIntersectsRay builds its matrix from these two fields, so a pick
    // right afterwards already uses the new place.
    if (!pImage || !pImage->IsActive()) return;
    pImage->m_Position = position;
    pImage->m_Orientation = orientation;
}

// The copy's pick boxes (the model's kind-2 attach points) where the copy is drawn.
int ObjectPresentationSeam::ImageIntersectsRay(VisualObject* pImage, const K_Vector3& origin,
                                               const K_Vector3& direction) {
    if (!pImage || !pImage->IsActive() || !pImage->m_pModel) return 0;
    K_Matrix world;
    world.SetRotationTranslation(pImage->m_Orientation, pImage->m_Position);
    const int count = pImage->m_pModel->GetAttachPointCount(2);
    for (int i = 0; i < count; ++i) {
        AttachPoint point;
        if (!pImage->m_pModel->GetAttachPointTransform(2, i, point)) continue;
        // The box is moved by the image's pose before the test, so it is compared with the ray in
        // the same space.
        point.box.Transform(world);
        K_Vector3 hit;
        // The first box hit ends the search, and the hit point is dropped, so the answer says
        // nothing about which box is nearest.
        if (point.box.IntersectRay(origin, direction, hit)) return 1;
    }
    return 0;
}

void ObjectPresentationSeam::UpdateObjectImages(uint32_t now) {
    if (gVisualObjectManager.IsReady()) gVisualObjectManager.UpdateAll(now);
}

int ObjectPresentationSeam::GetAttachPointCount(ModelInstance* pModel, int kind) {
    return pModel ? pModel->GetAttachPointCount(kind) : 0;
}

float ObjectPresentationSeam::GetAnimationOffsetHeight(ModelInstance* pModel) {
    return pModel ? pModel->GetAnimOffset().z : 0.0f;
}

void ObjectPresentationSeam::SetAllChildModels(ModelInstance* pModel, int on, int flags) {
    if (pModel) pModel->SetAllChildModels(on, flags);
}

void ObjectPresentationSeam::SetAnimationPosition(ModelInstance* pModel, float position) {
    if (pModel) pModel->SetAnimationPosition(position, 1, 0, 0);
}

void ObjectPresentationSeam::RestartAnimation(ModelInstance* pModel, uint32_t time) {
    if (pModel) pModel->RestartAnimation(time, 0);
}

int ObjectPresentationSeam::GetAttachBone(ModelInstance* pModel, int index, int& bone) {
    const AttachPoint* pPoint = pModel ? pModel->GetAttachPointRecord(1, index) : nullptr;
    // Accepts a point whose mode is 1 and whose joint exists: with 20 bones, joints 0 to 19 pass.
    // The output is written on success alone.
    if (!pPoint || pPoint->mode != 1 || pPoint->joint < 0 || pPoint->joint >= pModel->GetBoneCount())
        return 0;
    bone = pPoint->joint;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The rice pass

namespace kobject_presentation {
// Index 0 is the plain look and 1 the snowy one, here, in kRiceMaterials and in RicePassArt,
// because BeginRicePass picks by that index.
const char16_t* const kRiceAnimations[2] = {u"Textures\\Rice.uva", u"Textures\\Snow_Rice.uva"};
const char* const kRiceMaterials[2] = {"RiceMaterial", "SnowyRiceMaterial"};
constexpr uint32_t kRiceScratchSize = 4096;

// The rice fields' flip-books ("\\Textures\\Rice.uva" and its snowy twin) and the two materials
// they texture; one set for the process, loaded when the object manager asks.
struct RicePassArt {
    UvAnimCache m_Cache;
    UvAnimHandle m_Animations[2] = {nullptr, nullptr};
    K_Material* m_pMaterials[2] = {nullptr, nullptr};
    int m_Lighting = 0; // slot 15's value before the pass
};
RicePassArt sRice;
} // namespace kobject_presentation

int ObjectPresentationSeam::LoadRiceAnimation(float* pU, float* pV, float& width, float& height) {
    using namespace kobject_presentation;
    // A repeated load drops the earlier handles first, so they are not overwritten while still
    // held.
    ReleaseRicePassArt();
    // A headless game has no device to load the rice art onto: nothing is drawn.
    if (!Rasterizer::IsReady()) return 0;
    sRice.m_Cache.SetScratchSize(kRiceScratchSize);
    for (int i = 0; i < 2; ++i) {
        K_String path;
        path.SetToProgramDirectory();
        path.AddTrailingBackslash();
        path += kRiceAnimations[i];
        sRice.m_Animations[i] = LoadUvAnimation(sRice.m_Cache, path);
        const UvAnimDesc* pDesc = sRice.m_Cache.GetDescriptor(sRice.m_Animations[i]);
        K_String material;
        material.SetNarrow(kRiceMaterials[i]);
        sRice.m_pMaterials[i] = MaterialCache::GetMaterial(MaterialCache::FindOrLoad(material, nullptr, 0));
        // Both looks load or neither stays: a failure on the second also releases the first, and
        // BeginRicePass refuses to start without both.
        if (!pDesc || !sRice.m_pMaterials[i]) {
            ReleaseRicePassArt();
            return 0;
        }
        sRice.m_pMaterials[i]->SetTexture(pDesc->m_Texture);
    }
    // The looks' frames 0, 1, 2 of the first book, by their top left corners.
    const UvAnimDesc* pFirst = sRice.m_Cache.GetDescriptor(sRice.m_Animations[0]);
    // pU and pV need room for three values. The least and greatest corners are taken, whatever
    // their order: u from 0.25 to 0.5 gives pU = 0.25 and width 0.25. Width and height are
    // overwritten each round and end as frame 2's, which fits frames of equal size.
    for (uint32_t frame = 0; frame < 3; ++frame) {
        UvCorner corners[4];
        pFirst->GetFrameUVs(frame, corners);
        float u = corners[0].u, v = corners[0].v, u1 = u, v1 = v;
        for (const UvCorner& c : corners) {
            u = std::min(u, c.u), v = std::min(v, c.v);
            u1 = std::max(u1, c.u), v1 = std::max(v1, c.v);
        }
        pU[frame] = u;
        pV[frame] = v;
        width = u1 - u;
        height = v1 - v;
    }
    return 1;
}

// Can be called repeatedly, as handles are nulled once released. The material pointers are merely
// forgotten here, not released to their cache.
void ReleaseRicePassArt() {
    using namespace kobject_presentation;
    for (UvAnimHandle& handle : sRice.m_Animations) {
        if (handle) sRice.m_Cache.Release(handle);
        handle = nullptr;
    }
    sRice.m_pMaterials[0] = sRice.m_pMaterials[1] = nullptr;
}

// The tests come before the first state change, so a 0 leaves nothing to undo. EndRicePass belongs
// to a pass that returned 1; otherwise it would put back an older lighting value.
int ObjectPresentationSeam::BeginRicePass(int snowy) {
    using namespace kobject_presentation;
    K_Material* pMaterial = sRice.m_pMaterials[snowy ? 1 : 0];
    if (!sRice.m_pMaterials[0] || !sRice.m_pMaterials[1]) return 0;
    RasterizerSlots& table = RasterizerFuncTable;
    if (!table.SetLighting || !table.ApplyMaterial || !table.DrawIndexedTriangleList) return 0;
    sRice.m_Lighting = table.SetLighting(1, 1);
    // Reset before ApplyMaterial, so the reset cannot wipe what the material sets.
    if (table.ResetTextureStages) table.ResetTextureStages();
    table.ApplyMaterial(pMaterial);
    K_Matrix identity;
    identity.SetIdentity();
    // With an identity world matrix the vertices are taken as world positions.
    if (table.SetWorldMatrix) table.SetWorldMatrix(&identity);
    return 1;
}

// A quad is 4 vertices and 6 indices, so 10 quads send 40 and 60. The 16-bit indices reach 65536
// vertices, which caps one call at 16384 quads.
void ObjectPresentationSeam::DrawRiceQuads(const RiceVertex* pVertices, const uint16_t* pIndices,
                                           uint32_t quads) {
    if (!quads || !RasterizerFuncTable.DrawIndexedTriangleList) return;
    RasterizerFuncTable.DrawIndexedTriangleList(pVertices, 4 * quads, kRiceFvf, pIndices, 6 * quads);
}

// Just the lighting is restored; the material and the identity world matrix are left as the pass
// set them.
void ObjectPresentationSeam::EndRicePass() {
    using namespace kobject_presentation;
    if (RasterizerFuncTable.SetLighting) RasterizerFuncTable.SetLighting(sRice.m_Lighting, 1);
}

uint32_t ObjectPresentationSeam::GetFogColour() {
    K_Color colour;
    gFOW.GetFogColour(colour);
    // Clears the top byte and keeps the colour: 0xFF336699 becomes 0x00336699.
    return colour.packed & 0x00FFFFFFu;
}

int ObjectPresentationSeam::RefreshImageRiceLook(VisualObject* pImage, K_Vector3& position) {
    return gVisualObjectManager.RefreshRiceLook(pImage, position);
}
