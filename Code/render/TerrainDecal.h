#pragma once
// A textured rectangle laid on the ground: the terrain's own grid vertices under the rectangle,
// lifted a little along the ground normal, with texture coordinates that place the (possibly
// turned) rectangle on them. The textured variant carries the terrain normal and one colour;
// the lit variant takes the ground's shade, the fog and the cloud shadows like the ground
// itself. A decal owns its arrays and draws itself, or is shared and writes straight into the
// triangle batcher. Decals, unit shadows and the meters' ground marks each own one.
#include "effects/TriangleBatcher.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"
#include "render/DecalManager.h"

#include <cstdint>
#include <vector>

class K_Material;
class Terrain;

class TerrainDecal {
public:
    // Column and row of a terrain cell, the user value; non-zero takes the cell.
    typedef int (*CellFilter)(uint32_t column, uint32_t row, void* pUser);

    TerrainDecal();
    ~TerrainDecal();
    TerrainDecal(const TerrainDecal&) = delete;
    TerrainDecal& operator=(const TerrainDecal&) = delete;

    // Sizes for rectangles whose larger side is at most extent (any turn); an unshared decal
    // allocates its arrays. Material none, lift 0.05, colour opaque white.
    void Init(float extent, int shared);
    void InitLit(float extent, int shared);
    void SetMaterial(K_Material* pMaterial) { m_pMaterial = pMaterial; }
    K_Material* GetMaterial() const { return m_pMaterial; }
    void SetLift(float lift) { m_Lift = lift; }
    float GetLift() const { return m_Lift; }
    void SetColor(const K_Color* pColour);
    void SetPackedColor(uint32_t argb) { m_Colour = argb; }
    uint32_t GetPackedColor() const { return m_Colour; }
    void SetCellFilter(CellFilter filter, void* pUser);

    // Builds the mesh at centre (x, y); nothing for an empty, non-finite or off-map rectangle,
    // or one that needs more than the sizes Init gave.
    void Build(const Terrain* pTerrain, float x, float y, float width, float height,
               float rotation);
    void BuildLit(const Terrain* pTerrain, float x, float y, float width, float height,
                  float rotation);
    // Unshared only: the material, the identity world matrix and one indexed list.
    void Draw();
    void DrawLit();
    void GetBounds(K_Vector3& min, K_Vector3& max) const;
    void Release();

    int IsShared() const { return m_Shared; }
    uint32_t GetGridSide() const { return m_GridSide; }
    uint32_t GetMaxVertices() const { return m_MaxVertices; }
    uint32_t GetMaxIndices() const { return m_MaxIndices; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetIndexCount() const { return m_IndexCount; }
    // The own arrays (empty for a shared decal).
    const BatchNormalVertex* GetVertices() const { return m_Vertices.data(); }
    const BatchTwoTexVertex* GetLitVertices() const { return m_LitVertices.data(); }
    const uint16_t* GetIndices() const { return m_Indices.data(); }

private:
    void Setup(float extent, int shared, int lit);
    template <class Vertex>
    void BuildMesh(const Terrain* pTerrain, float x, float y, float width, float height,
                   float rotation, int lit);
    void LightVertices(const Terrain* pTerrain, BatchTwoTexVertex* pVertices, uint32_t count);
    void DrawOwn(const void* pVertices, uint32_t fvf);

    int m_Shared;
    int m_Lit;
    uint32_t m_GridSide;
    uint32_t m_MaxVertices;
    uint32_t m_MaxIndices;
    std::vector<BatchNormalVertex> m_Vertices;
    std::vector<BatchTwoTexVertex> m_LitVertices;
    std::vector<uint16_t> m_Indices;
    K_Material* m_pMaterial;
    float m_Lift;
    uint32_t m_Colour;
    CellFilter m_pCellFilter;
    void* m_pFilterData;
    uint32_t m_VertexCount;
    uint32_t m_IndexCount;
    K_Vector3 m_BoundsMin;
    K_Vector3 m_BoundsMax;
};

// The decal manager's and the meters' ground mesh: one unshared textured decal built on the
// level's terrain. Without a terrain it builds nothing.
class TerrainDecalRenderer : public GroundDecalRenderer {
public:
    explicit TerrainDecalRenderer(float extent) : m_Extent(extent) {}
    void SetTerrain(const Terrain* pTerrain) { m_pTerrain = pTerrain; }
    const Terrain* GetTerrain() const { return m_pTerrain; }
    TerrainDecal& GetDecal() { return m_Decal; }

    void SetMaterial(K_Material* pMaterial) override { m_Decal.SetMaterial(pMaterial); }
    void SetColor(const K_Color& colour) override { m_Decal.SetColor(&colour); }
    void SetLift(float lift) override { m_Decal.SetLift(lift); }
    void Build(float x, float y, float width, float height, float rotation) override;
    void Draw() override { m_Decal.Draw(); }
    void GetBounds(K_Vector3& min, K_Vector3& max) override { m_Decal.GetBounds(min, max); }

private:
    float m_Extent;
    const Terrain* m_pTerrain = nullptr;
    TerrainDecal m_Decal;
};
