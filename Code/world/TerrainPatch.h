#pragma once
// One piece of at most 32 x 32 cells of the terrain, owned by the terrain (made by
// Terrain::Create, freed by Terrain::Release). It computes the terrain's triangle planes and
// vertex normals for its cells and keeps the drawable data of its piece: a ground vertex grid, a
// fixed four-level quadtree whose leaves are tiles of 2 x 2 cells, bounding spheres, and the
// water-surface triangles grouped by 4 x 4-cell node.
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_Texture;
class Terrain;
class TerrainPatch;
struct TerrainVertex;

constexpr uint32_t kTerrainPatchNodes = 340; // 4 quadrants, 16, 64 nodes of 4 x 4, 256 tiles
constexpr uint32_t kTerrainFirstGroupNode = 20;
constexpr uint32_t kTerrainFirstTileNode = 84;
// Node bits.
constexpr uint32_t kTerrainNodeTileMask = 0xFF; // tile number, tiles only
constexpr uint32_t kTerrainNodeInner = 0x100;
constexpr uint32_t kTerrainNodeOutside = 0x200;
constexpr uint32_t kTerrainNodeWaterShift = 12;
constexpr uint32_t kTerrainNodeWaterMask = 0x000FF000;
constexpr uint32_t kTerrainNodeOutsideResult = 0x10000000; // returned by the rebuild walk only
// Texture-coordinate range of the first frame of the animated water atlas (6 x 6 frames of 40
// texels with 2-texel gaps in 256).
constexpr float kWaterFrame0Start = 3.0f / 256.0f;
constexpr float kWaterFrame0End = 3.0f / 256.0f + 40.0f / 256.0f;

// 36 bytes: position, diffuse, specular, tile texture pair, cloud-shadow pair.
struct TerrainGroundVertex {
    float x, y, z;
    uint32_t diffuse;
    uint32_t specular;
    float u1, v1;
    float u2, v2;
};

// 32 bytes: position, diffuse, water texture pair, cloud-shadow pair.
struct TerrainWaterVertex {
    float x, y, z;
    uint32_t diffuse;
    float u1, v1;
    float u2, v2;
};

struct WaterGroup {
    uint32_t m_Node;
    uint32_t m_Number; // creation order
    uint32_t m_VertexCount;
    uint32_t m_FirstVertex;
};

struct TerrainPatchNode {
    uint32_t m_Bits;
    WaterGroup* m_pWaterGroup; // 4 x 4-cell nodes only
};

struct TerrainTile {
    TerrainVertex* m_pVertices[9]; // terrain records of the 3 x 3 vertices, row by row
    uint16_t m_Indices[9];         // the same vertices in the patch grid
    int m_Built;
    K_Texture* m_pTexture; // the tile texture of its first vertex
    TerrainPatch* m_pPatch;
    uint32_t m_ParentNode; // its 4 x 4-cell node
};

class TerrainPatch {
public:
    explicit TerrainPatch(Terrain* pTerrain);
    ~TerrainPatch();
    TerrainPatch(const TerrainPatch&) = delete;
    TerrainPatch& operator=(const TerrainPatch&) = delete;

    // cellsW, cellsH in 1..32; origin in world units. 1 ok.
    int Init(uint32_t cellsW, uint32_t cellsH, uint32_t originX, uint32_t originY);
    void ComputePlanesAndNormals();
    // Ground rebuild when changed, then every water group. 1 ok.
    int RebuildWaterMesh(int* pChanged);

    // Culling: adds the visible tiles to the list (count advanced) and collects the visible
    // water groups; 1 when any water group is visible. inside: the patch lies wholly in view.
    int CollectVisible(TerrainTile** ppList, uint32_t* pCount, int inside);
    uint32_t GetVisibleWaterGroupCount() const { return m_VisibleWaterGroupCount; }
    const WaterGroup* GetVisibleWaterGroup(uint32_t i) const { return m_pVisibleWaterGroups[i]; }

    // Drawing, defined by the render library (Code/render). DrawWater draws the visible water
    // groups with the water material already applied and returns the vertices drawn;
    // SetWaterFrame writes the texture pairs of the visible water vertices for the frame whose
    // column and row ranges start at those positions of the water frame table (2 x frame).
    uint32_t DrawWater();
    void SetWaterFrame(uint32_t frameColumn, uint32_t frameRow);

    // Node geometry: low corner in terrain cells and size in cells (4 x 4-cell nodes and up
    // may reach past the patch).
    void GetNodeCells(uint32_t node, uint32_t& col, uint32_t& row, uint32_t& size) const;

    K_Vector3 m_SphereCentre;
    float m_SphereRadius;
    Terrain* m_pTerrain;
    TerrainVertex* m_pTerrainVertices;
    uint32_t m_TerrainStride, m_TerrainRows;
    uint16_t m_IndexPattern[24];
    int m_IndexPatternBuilt;
    uint32_t m_OriginX, m_OriginY;
    uint32_t m_CellsW, m_CellsH;
    int m_Changed;
    uint32_t m_TileCount;
    uint32_t m_WaterVertexCount;
    float m_MinHeight, m_MaxHeight;
    TerrainPatchNode m_Nodes[kTerrainPatchNodes];
    TerrainTile* m_pTiles;
    TerrainGroundVertex* m_pVertices;
    K_Vector3 m_NodeCentres[kTerrainPatchNodes];
    float m_NodeRadii[kTerrainPatchNodes];
    K_List<WaterGroup> m_WaterGroups;
    TerrainWaterVertex* m_pWaterVertices;
    float* m_pWaterVertexHeights;
    K_Vector3* m_pGroupCentres;
    float* m_pGroupRadii;
    const WaterGroup* m_pVisibleWaterGroups[64]; // one group at most per 4 x 4-cell node
    uint32_t m_VisibleWaterGroupCount;

private:
    void NumberTiles();
    void NumberNode(uint32_t node, uint32_t* pNext);
    void BuildIndexPattern();
    int RebuildGround();
    uint32_t RebuildNode(uint32_t node);
    void BuildTile(uint32_t node);
    void RefreshTile(TerrainTile& tile, uint32_t node);
    uint32_t CountWaterVertices(uint32_t node, uint32_t* pTotal);
    void BuildWaterCell(uint32_t col, uint32_t row, uint32_t mask, const WaterGroup& group,
                        uint32_t nodeCol, uint32_t nodeRow, uint32_t* pWrite, float* pLast,
                        float* pSum, uint32_t* pLooked);
    void FreeWater();
    uint32_t PatchVertexIndex(uint32_t col, uint32_t row) const; // patch-local, clamped
    void CullNode(uint32_t node, TerrainTile** ppList, uint32_t* pCount, int inside, int waterOnly);
    void AddAllVisible(uint32_t node, TerrainTile** ppList, uint32_t* pCount);
    void AddVisibleWaterGroup(const WaterGroup* pGroup);
};
