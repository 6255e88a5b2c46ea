#pragma once
// What the world model's objects and scenery ask of the model system and of their drawn copies,
// in the running game. ModelSystemSeam loads the objects' and static objects' models from the
// game's model archives; it is installed at start-up, before any game, so a headless game loads
// the same models (their boxes are simulation state) as a drawn one. ObjectPresentationSeam
// answers the objects' image, model and rice-pass questions; the frame's object seam derives from
// it.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "world/LevelObjectSeam.h"
#include "world/WorldSeams.h"

class ModelSystem;

class ModelSystemSeam : public ModelSeam {
public:
    void SetModelSystem(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives);
    ModelInstance* LoadModel(const K_String& name) override;
    void FreeModel(ModelInstance* pModel) override;
    void SetOwner(ModelInstance* pModel, WorldObject* pOwner) override;
    void StartFirstAnimation(ModelInstance* pModel, uint32_t time) override;
    void Place(ModelInstance* pModel, uint32_t time, const K_Vector3& position,
               const K_Quaternion& orientation) override;
    int GetAttachPoint(ModelInstance* pModel, int kind, int index, AttachBox& box) override;
    int GetBoneCount(ModelInstance* pModel) override;
    void GetBonePosition(ModelInstance* pModel, int bone, K_Vector3& out) override;

private:
    ModelSystem* m_pModels = nullptr;
    const K_List<K_ArchiveNode*>* m_pArchives = nullptr;
};

class ObjectPresentationSeam : public LevelObjectSeam {
public:
    VisualObject* CreateObjectImage(WorldObject* pObject) override;
    int ImageHasModel(VisualObject* pImage) override;
    void CutImageLink(VisualObject* pImage) override;
    void SetImageTransform(VisualObject* pImage, const K_Vector3& position,
                           const K_Quaternion& orientation) override;
    int ImageIntersectsRay(VisualObject* pImage, const K_Vector3& origin,
                           const K_Vector3& direction) override;
    void UpdateObjectImages(uint32_t now) override;
    int GetAttachPointCount(ModelInstance* pModel, int kind) override;
    float GetAnimationOffsetHeight(ModelInstance* pModel) override;
    void SetAllChildModels(ModelInstance* pModel, int on, int flags) override;
    void SetAnimationPosition(ModelInstance* pModel, float position) override;
    void RestartAnimation(ModelInstance* pModel, uint32_t time) override;
    int GetAttachBone(ModelInstance* pModel, int index, int& bone) override;
    int LoadRiceAnimation(float* pU, float* pV, float& width, float& height) override;
    int BeginRicePass(int snowy) override;
    void DrawRiceQuads(const RiceVertex* pVertices, const uint16_t* pIndices, uint32_t quads) override;
    void EndRicePass() override;
    uint32_t GetFogColour() override;
    int RefreshImageRiceLook(VisualObject* pImage, K_Vector3& position) override;
};

// Lets go of the rice fields' flip-books (before the rasterizer's caches go at shutdown).
void ReleaseRicePassArt();

// The rice quads' vertex format: position, normal, diffuse, specular, one coordinate pair.
constexpr uint32_t kRiceFvf = 0x002 | 0x010 | 0x040 | 0x080 | 0x100;
