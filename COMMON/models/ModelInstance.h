#pragma once
// One drawable, animated copy of a model type (a unit, a building, a projectile, a cursor): it
// shares its definition and loaded files with every other copy through the model system's
// caches and owns its joint and mesh animation instances, its child models, its current
// animation and variant, level of detail and material.
//
// Two clocks drive it. UpdateAnimation runs on game turns: it advances the logic layers, draws
// variants from the model system's streams, measures root motion and fires the animation's
// events; the game reads bones from this logic pose. Update runs on frames: it advances only the
// display layers, skins the mesh and places children; nothing it does reaches the logic state,
// so a headless game (no frames) and a drawn one at any frame rate keep the same logic state.
// Children follow their parent's logic at every level of detail, for the same reason. A hidden
// child (and what it carries) stands still: its clocks hold while it is hidden, so shown again it
// goes on from the pose it was hidden in, and its effects are stopped.
//
// Files the definition names are used as stored when the instance is set up through archives;
// from the default source, relative names (skeleton, meshes, skins, child definitions) are
// looked up in the model system's directory.
//
// Effect attachments run as particle systems taken from the model system's pool, which the
// frame updates and draws; each slot here is the system's owner slot, cleared by the pool when
// it takes the system back.
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "models/JointAnimInstance.h"
#include "models/MeshAnimInstance.h"
#include "models/ModelSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

class ParticleSystem;

struct ModelInitParams {
    ModelSystem* pModelSystem = nullptr;
    K_String name;
    int32_t level = -1;
};

class ModelInstance {
public:
    // Children of children are set up to this depth; a definition that names itself (or a
    // longer cycle) fails there instead of recursing without end.
    static constexpr int kMaxChildDepth = 8;

    enum Status : int32_t {
        kStatusBusy = -1, // set-up refused or running, or the definition could not be loaded
        kStatusJoints = 9,
        kStatusMesh = 10,
        kStatusSkin = 11,
        kStatusChild = 12,
        kStatusReady = 14,
    };

    ModelInstance() = default;
    ~ModelInstance() { ReleaseResources(); }
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;

    // Set-up from the default source, from one archive, or through a list of archives. 1 when
    // ready; otherwise 0 and the status names the step that failed.
    int Init(const ModelInitParams& params);
    int InitFromArchive(const ModelInitParams& params, K_ArchiveNode* pArchive);
    int InitFromArchives(const ModelInitParams& params, const K_List<K_ArchiveNode*>* pArchives);
    // Gives back the shared definition and skin, deletes what the instance owns, resets it.
    void ReleaseResources();
    void Reset();

    // 0 without a definition or for a level outside 0 .. LOD count - 1.
    int SetLevelOfDetail(int level, uint32_t time, const K_List<K_ArchiveNode*>* pArchives,
                         int restart);
    int BindMaterialSet(int index);
    K_Material* GetMaterial();
    K_TextureHandle GetTexture() const { return m_Texture; }
    void SetMaterialOverride(K_Material* pMaterial);
    // Colours, children first. Mode 0 sets the mesh's material colour (the instance's own
    // material, else the mesh's) and marks it changed; SetDiffuseColor mode 1 and
    // SetSpecularColor mode 2 fill the per-vertex colour override with the packed colour; other
    // modes do nothing. SetAlpha: mode 0 the material's diffuse alpha, mode 1 the per-vertex
    // diffuse alpha bytes (alpha x 255).
    void SetDiffuseColor(int mode, const K_Color& colour);
    void SetSpecularColor(int mode, const K_Color& colour);
    void SetAlpha(int mode, float alpha);
    // The diffuse colours (alpha included) that mode 0 above changes, children first, replacing
    // `out`; RestoreDiffuseColors puts them back, so that a draw in another colour leaves shared
    // materials as they were.
    void SaveDiffuseColors(std::vector<K_Color>& out);
    void RestoreDiffuseColors(const std::vector<K_Color>& colours);

    int32_t GetStatus() const { return m_Status; }
    int IsMeshDrawn() const { return m_DrawMesh; } // the shown switch (SetMeshDraw)
    const ModelDefinition* GetDefinition() const { return m_pDefinition; }
    int GetMaterialSetCount() const;
    int GetMaterialSet() const { return m_MaterialSet; } // the set last bound, -1 none
    int GetAnimationCount() const;
    int GetVariantCount(int animation) const;
    int GetChildModelCount() const { return m_ChildCount; }
    int GetEffectCount() const { return m_EffectCount; }
    void GetName(K_String& out) const;
    int GetLevelOfDetail() const { return m_Level; }
    void SetOwner(void* pOwner) { m_pOwner = pOwner; }
    void SetBlending(int blending);
    void StoreTwelfthMember(int32_t randomSource) { m_RandomSource = randomSource; }
    void SetMeshDraw(int on);
    void SetEventsOn(int on) { m_EventsOn = on; }
    void SetVariantRepick(int on) { m_Repick = on; }
    void SetSkeletonDraw(int on) { m_DrawSkeleton = on; }

    // Animation, on game time (the logic layers).
    int SetAnimation(int animation, int variant, uint32_t time, int rootOnly, int carryPosition,
                     int lock, int skipOwnTime, int freezeAtEnd);
    void PlayAnimation(int animation, uint32_t time, int rootOnly, int skipOwnTime);
    int UpdateAnimation(uint32_t time, int rootOnly, int force, int requestedVariant);
    void SetAnimationPosition(float position, int evaluate, int skipOwnTime, int fire);
    void SetSpeed(float speed, int skipOwnTime);
    void RestartAnimation(uint32_t time, int skipOwnTime);
    void ResetAnimation(int skipOwnTime);
    void PlayTo(uint32_t time, float target, int skipOwnTime);
    void SetLooping(int looping, uint32_t time);
    void SetRootLock(int locked);

    float GetAnimationPosition() const;
    float GetDisplayPosition() const;
    int HasWrapped() const;
    int HasReachedEnd() const;
    int GetAnimation() const { return m_Animation; }
    int GetAnimationVariant() const { return m_Variant; }
    int GetNextVariant() const { return m_NextVariant; }
    float GetSpeed() const { return m_Speed; }
    int FindFirstAnimation() const;
    int IsAnimationValid(int animation) const;
    float GetAnimationLength(int animation, int variant) const; // seconds; 0 when unavailable
    K_Vector3 GetRootDisplacement(int animation, int variant) const;
    K_Vector3 GetRootPositionAt(int animation, int variant, float position) const;
    K_Vector3 GetAnimOffset() const;
    const K_Vector3& GetLogicRootDelta() const { return m_LogicDelta; }
    const K_Quaternion& GetLogicRootRotationDelta() const { return m_LogicDeltaRotation; }
    const K_Vector3& GetDisplayRootDelta() const { return m_DisplayDelta; }
    const K_Quaternion& GetDisplayRootRotationDelta() const { return m_DisplayDeltaRotation; }
    float GetBlendWeight() const;
    int GetAnimationMarker(int32_t type, AnimMarker& out) const;

    // Child visibility: set 1 is the game's (A), set 0 the current variant's (B).
    void SetAllChildModels(int set, int on);
    void SetChildModel(int set, int index, int on);
    int IsChildShown(int index) const;
    int GetChildModelBit(int set, int index) const;
    ModelInstance* GetChildInstance(int index);
    // Every child whose attachment's group mask has the group bit, then the same in every
    // child instance (grandchildren follow their own masks).
    void SetChildModelsByGroup(int set, int group, int on);
    // Effect visibility, the same two sets: set 1 the game's, set 0 the current variant's.
    // SetAllEffects also reaches the children.
    void SetAllEffects(int set, int on);
    void SetEffect(int set, int index, int on);
    void SetEffectsByGroup(int set, int group, int on);
    int IsEffectShown(int index) const;
    int GetEffectBit(int set, int index) const;
    // The running system of effect i; null while none runs or out of range.
    ParticleSystem* GetEffectSystem(int index) const;
    // Gives effect i's system back to the pool at once; ReleaseAllEffects every one, and with
    // recurse the children's too.
    void ReleaseEffect(int index);
    void ReleaseAllEffects(int recurse);
    // Every system, the children's included, stops emitting and is let go: it dies out by
    // itself in the pool.
    void StopAllEffects();
    // The effects step of Update alone: starts shown effects, stops hidden ones, places them.
    void UpdateEffects(uint32_t time, const K_Matrix& world);

    // Attach points of the definition by kind; out-of-range kinds and indexes give 0 and null.
    int GetAttachPointCount(int kind) const;
    const AttachPoint* GetAttachPointRecord(int kind, int index) const;
    // A copy of the point in model space; a point that follows a joint is moved by the joint's
    // current position (and rotation, with its follow-rotation flag). 0 without such a point.
    int GetAttachPointTransform(int kind, int index, AttachPoint& out) const;

    // Bones, read from the logic pose (what the game acts on); neutral answers without joints.
    int GetBoneCount() const;
    int FindBone(const K_String& name) const;
    void GetBoneName(int bone, K_String& out) const;
    uint32_t GetBoneFlags(int bone) const;
    K_Vector3 GetBonePosition(int bone) const;
    K_Matrix GetBoneMatrix(int bone) const;
    K_Quaternion GetBoneRestRotation(int bone) const; // identity without one
    K_Vector3 GetBoneRestPosition(int bone) const;    // (0, 0, 0) without one
    // The key pose of a joint without parent at a position of the current clip; 0 and identity
    // when there is none.
    int GetParentlessBoneMatrix(int bone, float position, K_Matrix& out) const;
    const JointAnimInstance* GetJointInstance() const { return m_pJoints.get(); }
    const MeshAnimInstance* GetMeshInstance() const { return m_pMesh.get(); }

    // Frames: advances the display layers, skins, places children. Never touches logic state.
    void Update(uint32_t time, const K_Matrix& world);
    void Draw(const K_Matrix& world);
    void DrawSkeleton() const; // the debug view; needs the joint instance

private:
    enum class Source { kDefault, kArchive, kArchives };

    int SetUp(const ModelInitParams& params, Source source, K_ArchiveNode* pArchive,
              const K_List<K_ArchiveNode*>* pArchives, int depth);
    int SetUpMesh(Source source, K_ArchiveNode* pArchive,
                  const K_List<K_ArchiveNode*>* pArchives);
    int Fail(int32_t status);
    void ReleaseMeshAndSkin();
    int DrawVariant(const ModelAnimation& animation, int32_t& out);
    int StartVariant(int animation, int variant, uint32_t time, int rootOnly, int carryPosition,
                     int lock, int skipOwnTime, int freezeAtEnd, int drawNext);
    const AnimPlayback* LogicClock() const;
    int Collect(int variant, float newPosition, float oldPosition, float speed, int wrap,
                std::vector<uint8_t>& crossed, const std::vector<uint8_t>& handled) const;
    void Dispatch(int variant, std::vector<uint8_t>& crossed, std::vector<uint8_t>& handled);
    K_Matrix ChildPlacement(int index) const;
    void StopEffect(int index);
    void HoldAnimation(uint32_t time, int logic);
    void AppendDiffuseColors(std::vector<K_Color>& out);
    void RestoreDiffuseColorsFrom(const std::vector<K_Color>& colours, size_t& at);
    int AtLevel(const K_BitArray& lodMask) const;
    int ChildFollows(int index, int skipOwnTime) const;
    K_Material* MeshMaterial();
    void FillColorOverride(uint32_t kind, uint32_t packed);

    int32_t m_Status = kStatusReady;
    int32_t m_Loaded = 0;
    int32_t m_Blending = 0;
    int32_t m_Repick = 1;
    int32_t m_EventsOn = 1;
    int32_t m_Skinning = 1;
    int32_t m_DrawSkeleton = 0;
    int32_t m_DrawMesh = 1;
    int32_t m_Looping = 0;
    int32_t m_VariantLock = 0;
    int32_t m_PositionChanged = 0;
    int32_t m_RandomSource = 0;
    int32_t m_Animation = -1;
    int32_t m_Variant = -1;
    int32_t m_NextVariant = -1;
    int32_t m_Level = -1;
    float m_Speed = 1.0f;
    float m_SkeletonSize = 0.125f;
    float m_PreviousPosition = 0.0f;
    uint32_t m_LastUpdateTime = 0;
    K_Vector3 m_LogicDelta;
    K_Quaternion m_LogicDeltaRotation;
    K_Vector3 m_DisplayDelta;
    K_Quaternion m_DisplayDeltaRotation;
    int32_t m_MaterialSet = -1;
    float m_DisplayPosition = 0.0f;
    int32_t m_EffectCount = 0;
    int32_t m_ChildCount = 0;
    std::vector<uint8_t> m_ChildrenA, m_ChildrenB, m_EffectsA, m_EffectsB;
    ModelSystem* m_pSystem = nullptr;
    ModelDefinition* m_pDefinition = nullptr;
    SkinData* m_pSkin = nullptr;
    std::unique_ptr<JointAnimInstance> m_pJoints;
    std::unique_ptr<MeshAnimInstance> m_pMesh;
    std::unique_ptr<ModelInstance[]> m_pChildren;
    std::vector<ParticleSystem*> m_Effects;
    K_TextureHandle m_Texture = nullptr;
    MaterialHandle m_Material = nullptr;
    K_Material* m_pDrawMaterial = nullptr; // drawn with instead of the bound material
    void* m_pOwner = nullptr;
    // Events crossed and already handled, of the current variant and of a newly drawn one.
    std::vector<uint8_t> m_Crossed, m_Handled, m_CrossedNew, m_HandledNew;
};
