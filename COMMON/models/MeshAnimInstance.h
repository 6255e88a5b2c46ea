#pragma once
// Gives one model instance its own vertices: plays one of its mesh's vertex animations on a
// logic and a display layer, evaluates every attribute into a per-instance vertex array (one
// value per base entry, fanned out to the vertices that share it), deforms the positions by the
// skeleton with the skin, applies per-vertex colour overrides and draws through the rasterizer
// table. Owned by its model instance; the mesh is a counted reference of the mesh cache.
#include "K_Rasterizer/K_Material.h"
#include "models/AnimPlayback.h"
#include "models/ModelResourceCache.h"

#include <cstdint>
#include <vector>

class JointAnimInstance;


enum MeshOverride : uint32_t {
    kOverrideDiffuse,
    kOverrideSpecular,
    kOverrideDiffuseAlpha,
    kOverrideSpecularAlpha,
    kOverrideCount
};

class MeshAnimInstance {
public:
    MeshAnimInstance() = default;
    ~MeshAnimInstance() { Release(); }
    MeshAnimInstance(const MeshAnimInstance&) = delete;
    MeshAnimInstance& operator=(const MeshAnimInstance&) = delete;

    // Model instances bind with sharedScratch 0, skinnable 1, overrides 1. 0: instance empty.
    int Bind(const K_String& name, int sharedScratch, int skinnable, int overrides,
             MeshDataCache& cache);
    // The same with a mesh already taken from the cache (its count passes to the instance).
    int Bound(MeshData* pMesh, int sharedScratch, int skinnable, int overrides,
              MeshDataCache& cache);
    void Release();

    void SelectAnimation(int index);
    void Advance(uint32_t time);
    void AdvanceDisplayAndEvaluate(uint32_t time);
    // Builds the vertices at the display position. An attribute whose value cannot have changed
    // since the last build (same animation, keys and fraction, same overrides present) is not
    // written again, and without overrides none are applied.
    void Evaluate();
    // Deforms the positions by the joints' display matrices; nothing unless the instance is
    // skinnable, the skeleton has joints, the skin covers the mesh's positions and names only
    // joints the skeleton has.
    int Skin(const JointAnimInstance& joints, const SkinData& skin);
    // A frame's pose: AdvanceDisplayAndEvaluate, then Skin when both are given. Where the skin
    // applies and every vertex takes its position from one entry, the skin reads the evaluated
    // entries and writes each vertex once, with the same result.
    void AdvanceDisplayAndPose(uint32_t time, const JointAnimInstance* pJoints,
                               const SkinData* pSkin);
    int SetOverride(uint32_t kind, int on);
    uint32_t* GetColorOverride(uint32_t kind); // kinds 0 and 1; null when absent
    uint8_t* GetAlphaOverride(uint32_t kind);  // kinds 2 and 3; null when absent
    void SetMaterialOverride(K_Material* pMaterial) { m_pMaterialOverride = pMaterial; }
    // Drawn scaled (normals renormalised) when not (1, 1, 1).
    void SetScale(const K_Vector3& scale) { m_Scale = scale; }
    // Applies the material and draws the triangles: the mesh's static geometry for an instance
    // that is not skinnable and has no overrides, else the instance's vertex array.
    void Draw();

    const MeshData* GetMesh() const { return m_pMesh; }
    ModelVertex* GetVertices();
    uint32_t GetVertexCount() const { return m_pMesh ? m_pMesh->GetVertexCount() : 0; }
    AnimPlayback& GetLogic() { return m_Logic; }
    AnimPlayback& GetDisplay() { return m_Display; }
    int GetAnimation() const { return m_Animation; }

private:
    void TakeFrames(int index);
    int HasOverrides() const;
    uint32_t OverrideBits() const;
    void ApplyOverrides(ModelVertex* vertices, uint32_t vertexCount) const;
    // writePositions 0: the positions go to the evaluated entries alone (the skin that follows
    // writes every vertex's).
    void Build(int writePositions);
    int SkinApplies(const JointAnimInstance& joints, const SkinData& skin) const;
    template <typename Source>
    void SkinEntries(const JointAnimInstance& joints, const SkinData& skin, Source source);

    // What the vertex array holds from the last build: the animation, keys and fraction it
    // was built at and the overrides present then. Positions are not the built ones once a
    // skin has moved them (or the build left them to the skin).
    struct Built {
        int32_t valid = 0;
        int32_t animation = -1;
        int32_t keyA = 0, keyB = 0;
        uint32_t fraction = 0; // the bits of the fraction
        uint32_t overrides = 0;
        int32_t positionsMoved = 0;
    };

    int32_t m_SharedScratch = 0;
    int32_t m_Skinnable = 1;
    int32_t m_Overrides = 1;
    MeshDataCache* m_pCache = nullptr;
    MeshData* m_pMesh = nullptr;
    int32_t m_Animation = 0;
    std::vector<ModelVertex> m_Vertices;
    std::vector<K_Vector3> m_BasePositions;
    int32_t m_OneEntryPerVertex = 0; // every vertex is listed once among the position entries
    Built m_Built;
    K_Vector3 m_Scale = K_Vector3(1.0f, 1.0f, 1.0f);
    AnimPlayback m_Logic;
    AnimPlayback m_Display;
    std::vector<uint32_t> m_DiffuseOverride;
    std::vector<uint32_t> m_SpecularOverride;
    std::vector<uint8_t> m_DiffuseAlphaOverride;
    std::vector<uint8_t> m_SpecularAlphaOverride;
    K_Material* m_pMaterialOverride = nullptr;
};
