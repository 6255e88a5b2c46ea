#pragma once
// The level's ground: a grid of height samples, 2 world units apart, with per-vertex colour,
// shading, tile texture and water data, cut into patches of at most 32 x 32 cells. One instance
// exists while a level is loaded, owned by the level map; everything else reaches it through the
// level map's terrain pointer. Heights, planes, normals, water regions, flags, water levels and
// ground types are simulation state and identical on every peer: nothing here reads the
// rasterizer, the detail option or the textures (a tile texture is an opaque handle the
// presentation side fills in and draws with).
#include "k_standard/K_BitArray.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_File;
class K_SortedStringTable;
class K_Texture;
class StaticObject;
class Terrain;
class TerrainPatch;

// What the drawing side does while a terrain loads. A headless game, the tools and the tests
// install none: the tiles then have no textures, and nothing the simulation reads changes.
struct TerrainPresentationHooks {
    // The texture of one tile name of the level (null when missing).
    K_Texture* (*pLoadTileTexture)(const K_String& name);
    // After the vertices are read: materials, the water pattern and the terrain archive.
    void (*pAfterLoad)(Terrain& terrain, const K_SortedStringTable& tileNames);
    // The view frustum's sphere test: 1 when the sphere may be seen, with *pInside 1 when it
    // lies wholly inside. Without it nothing is in view.
    int (*pTestSphere)(const K_Vector3& centre, float radius, int* pInside);
};

// Vertex flag bits.
constexpr uint32_t kTerrainSubmerged = 0x1;
constexpr uint32_t kTerrainShoreline = 0x2;
constexpr uint32_t kTerrainLightScaleShift = 12;   // bits 12-19, multiplies the direct shade
constexpr uint32_t kTerrainWaterOpacityShift = 20; // bits 20-27, 0 = use kTerrainDefaultOpacity
constexpr uint32_t kTerrainWaterOpacityMask = 0x0FF00000;
constexpr uint32_t kTerrainKeptBit = 0x40000000;   // kept from the level file
constexpr uint32_t kTerrainWaterEdge = 0x80000000; // vertex of a water triangle at the shore
constexpr uint32_t kTerrainDefaultOpacity = 102;
constexpr uint32_t kTerrainDefaultFlags = 0x066FF000;

constexpr uint32_t kTerrainMinCells = 2;
constexpr uint32_t kTerrainMaxCells = 256;
constexpr uint32_t kTerrainPatchCells = 32;
constexpr uint32_t kGroundTypeCount = 7; // ground types 0..6 of a texture set

// The patch tree: nodes 0-3 cover 4 x 4 patches each, 4-19 2 x 2, 20-83 one patch; the children
// of node n are 4n + 4 .. 4n + 7 (low x low y, high x low y, low x high y, high x high y).
constexpr uint32_t kTerrainTreeNodes = 84;
constexpr uint32_t kTerrainFirstPatchNode = 20;

struct TerrainTreeNode {
    K_Vector3 m_Centre;
    float m_Radius = 0.0f;
    TerrainPatch* m_pPatch = nullptr;
    int m_Present = 0;
};
struct TerrainTile;

struct TerrainVertex {
    K_Plane m_Plane1; // lower-left triangle of the cell whose lower-left corner is this vertex
    K_Plane m_Plane2; // upper-right triangle of that cell
    K_Vector3 m_Normal;
    float m_Height = 0.0f;
    K_Texture* m_pTileTexture = nullptr; // drawn for the 2 x 2-cell tile starting here
    uint32_t m_Color = 0xFFFFFFFF;       // 24-bit RGB
    uint8_t m_DirectShade = 0xFF;
    uint8_t m_AmbientShade = 0xFF;
    uint32_t m_Flags = kTerrainDefaultFlags;
    uint32_t m_WaterRegion = 0; // 0 = none
};

// The file record as well: u32 region id, f32 surface height.
struct WaterLevel {
    uint32_t m_RegionId = 0;
    float m_Height = 0.0f;
};

struct GroundTypeEntry {
    uint8_t m_TextureIndex = 0;
    int32_t m_GroundType = 0;
    K_Color m_MinimapColor;
};

class Terrain {
public:
    Terrain();
    ~Terrain() { Release(); }
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // The grid (every vertex at its defaults, ground texture bytes cleared), its patches and the
    // default light colours; the rest of the terrain stays. 1 ok; 0 for sizes outside 2..256,
    // which leaves no grid.
    int Create(uint32_t cellsX, uint32_t cellsY);
    // Frees everything Create and loading made; the terrain can be created again.
    void Release();
    // The level file's terrain section from the file's position, for the level's version;
    // leaves the file after the section. 1 ok; 0 for a short or inconsistent section.
    int Load(K_File& file, float version);
    // The texture set named by the level, from the program folder's "Terrain" folder; a missing
    // set leaves no ground types. ReadTextureSet reads one from an open file. 1 ok.
    int LoadTextureSet();
    int ReadTextureSet(K_File& file);
    static void SetPresentationHooks(const TerrainPresentationHooks* pHooks);
    // Names the drawing side loads by. With the global detail option below 2 every numbered
    // variant of a tile collapses to variant 00 ("grass07.tga" -> "grass00.tga"); a name too
    // short to hold a variant number stays as it is.
    static void GetTileTextureName(const K_String& name, uint32_t globalLod, K_String& out);
    // The terrain archive: program folder, "Terrain", the texture-set name with the detail
    // variant's suffix ("_LOW", "_MEDIUM", "_HIGH" for 1, 2, 3) and "V2E" when it has no
    // extension.
    void GetArchivePath(K_String& out) const;

    float GetHeight(float x, float y) const;
    float GetHeightAndNormal(float x, float y, K_Vector3* pNormal) const;
    K_Vector3 GetVertexPosition(uint32_t col, uint32_t row) const; // clamped to the grid
    void GetVertexNormal(K_Vector3& out, uint32_t index) const;
    int IsWaterAt(float x, float y, int anyWater) const;
    int IsWaterAtCell(uint32_t col, uint32_t row, int anyWater) const;
    int GetWaterRegionAt(float x, float y, uint32_t* pId) const;
    int GetWaterRegionAtCell(uint32_t col, uint32_t row, uint32_t* pId) const;
    int GetWaterLevelAt(float x, float y, float* pLevel) const;
    int GetWaterDepthAt(float x, float y, float* pDepth) const;
    void CopyWaterLevels(K_List<WaterLevel>& destination) const;
    int32_t GetGroundType(float x, float y) const; // 0..6, -1 when the texture has no entry
    int GetGroundColor(uint8_t textureIndex, K_Color& out) const;
    // Water-surface test of the cell whose lower-left corner is the vertex: 0, 1 (lower-left
    // triangle), 16 (upper-right) or 17. Marks the vertices of triangles touching the shore.
    uint32_t GetWaterEdgeMask(const TerrainVertex* pVertex);
    int IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3* pHit,
                     K_Vector3* pNormal) const;
    int IntersectSegment(const K_Vector3& start, const K_Vector3& end, K_Vector3* pHit,
                         K_Vector3* pNormal) const;
    uint32_t GetShadeAt(float x, float y) const; // packed ARGB
    uint32_t GetShadeAtCell(uint32_t col, uint32_t row) const;
    uint32_t ShadeVertex(const TerrainVertex& vertex) const;

    void ResizeVertexBits();
    void FreeVertexBits() { m_VertexBits.Free(); }
    int TestVertexBit(uint32_t index) const;
    const K_BitArray& GetVertexBits() const { return m_VertexBits; }
    void SetVertexBit(uint32_t index);
    void ClearVertexBit(uint32_t index);

    // Cover: every static object marks its footprint in the vertex bits (after they are sized
    // for a level). When one object's footprint goes, its marks are cleared and every other
    // static object whose box meets its ground rectangle marks again, so that overlapping
    // footprints keep theirs.
    void MarkAllStaticObjects();
    void MarkStaticObjectsInBox(StaticObject* pObject);

    // The fog of war's colour of each vertex (packed ARGB), for drawing; not simulation state.
    void SetVertexFogColour(uint32_t index, uint32_t argb);
    uint32_t GetVertexFogColour(uint32_t index) const; // 0 outside the grid

    void SetRainLevel(float f);

    // The animation clock of the water and the cloud shadows, once per game turn with the game
    // time in ms: every 27 ms the water phase steps 4.5 degrees and, with cloud shadows on, the
    // clouds drift along the cloud direction by half the rain fraction, wrapping into one
    // repetition of the cloud texture. Only drawing reads what it moves.
    void Update(uint32_t now);

    // Drawing, defined by the render library (Code/render); a headless game never calls them.
    // RenderGround returns the triangles drawn, RenderWater the water vertices drawn.
    // AnimateWater picks the water frame from the frame time at detail 2 and up.
    uint32_t RenderGround();
    uint32_t RenderWater();
    void AnimateWater(uint32_t frameTime, uint32_t globalLod);

    // Rebuilds every patch: planes and normals when planes is set, then ground and water data;
    // lighting switches the vertex colours from the lights on or off.
    void RebuildAllPatches(int planes, int lighting);
    void RebuildWaterMeshes();

    // The tiles and water-holding patches in view, from the tree's spheres through the
    // presentation's sphere test; tiles with the same texture end up next to each other.
    void CullPatches();
    uint32_t GetVisibleTileCount() const { return m_VisibleTileCount; }
    TerrainTile* GetVisibleTile(uint32_t i) const { return m_ppVisibleTiles[i]; }
    uint32_t GetVisiblePatchCount() const { return m_VisiblePatchCount; }
    TerrainPatch* GetVisiblePatch(uint32_t i) const { return m_ppVisiblePatches[i]; }
    // The grid indexes of the visible tiles' vertices (nine a tile, in tile order), up to nine
    // from position first on; how many were written (0 at the end).
    uint32_t GetVisibleVertices(uint32_t first, uint32_t* pIndexes) const;
    const TerrainTreeNode& GetTreeNode(uint32_t node) const { return m_PatchTree[node]; }
    // The presentation's sphere test; 0 (not in view) without one.
    static int TestSphere(const K_Vector3& centre, float radius, int* pInside);

    // Texture-set entries, in file order. The ground-type query answers from the first entry of
    // an index, the colour query from the last (a later entry replaces the table slot).
    void AddGroundTypeEntry(const GroundTypeEntry& entry);
    void ClearGroundTypes();

    // CRC-32 of the simulation state: sizes, every vertex's planes, normal, height, flags and
    // water region, the ground texture bytes, the water levels in order and the ground types.
    // Peers compare it; nothing drawn enters it.
    uint32_t ComputeChecksum() const;

    static void CellToWorld(uint32_t col, uint32_t row, float& x, float& y);
    static void WorldToCell(float x, float y, uint32_t& col, uint32_t& row);

    uint32_t GetCellsX() const { return m_CellsX; }
    uint32_t GetCellsY() const { return m_CellsY; }
    uint32_t GetVerticesX() const { return m_VerticesX; }
    uint32_t GetVerticesY() const { return m_VerticesY; }
    uint32_t GetWorldWidth() const { return m_WorldWidth; }
    uint32_t GetWorldHeight() const { return m_WorldHeight; }
    uint32_t GetPatchesX() const { return m_PatchesX; }
    uint32_t GetPatchesY() const { return m_PatchesY; }
    TerrainVertex* GetVertices() { return m_pVertices; }
    const TerrainVertex* GetVertices() const { return m_pVertices; }
    TerrainVertex* GetVertex(uint32_t col, uint32_t row) {
        return &m_pVertices[row * m_VerticesX + col];
    }
    const TerrainVertex* GetVertex(uint32_t col, uint32_t row) const {
        return &m_pVertices[row * m_VerticesX + col];
    }
    uint8_t* GetGroundTextureIndices() { return m_pGroundTextureIndex; }
    TerrainPatch* GetPatch(uint32_t px, uint32_t py) { return m_pPatches[py * m_PatchesX + px]; }
    K_List<WaterLevel>& GetWaterLevels() { return m_WaterLevels; }
    const K_List<WaterLevel>& GetWaterLevels() const { return m_WaterLevels; }
    int FindWaterLevel(uint32_t regionId, float* pHeight) const; // first entry of that id
    float GetMinHeight() const { return m_MinHeight; }
    float GetMaxHeight() const { return m_MaxHeight; }
    int IsVertexLightingOn() const { return m_VertexLighting; }

    // Level settings read with the terrain section.
    K_String m_TextureSetName;
    uint32_t m_DetailVariant;
    int32_t m_Climate;
    K_Color m_LightColor1;
    K_Color m_LightColor2;
    float m_RainLevel;
    float m_WeatherValue1, m_WeatherValue2, m_WeatherValue3, m_WeatherValue4;
    K_Vector3 m_CloudDirection;
    uint32_t m_Precipitation;
    int m_SeaFloorWavesOn; // turned on when a patch builds water triangles

    // Drawing state moved by Update and the weather; not simulation state.
    K_Texture* m_pCloudTexture; // stage 1 of the ground (set by the weather); null: none
    uint32_t m_CloudRepeat;     // world units per repetition of the cloud texture
    K_Vector3 m_CloudOffset;    // scroll position of the cloud shadows
    int m_CloudShadowsOn;
    int m_WaterAnimationOn;
    float m_WaterPhase;        // degrees
    uint32_t m_NextUpdateTime; // game ms of the next animation step
    uint32_t m_WaterFrame;     // 0..35
    uint32_t m_TriangleCount;  // of the last ground pass
    // The lights the level stored with its terrain (not used for shading beyond the first two
    // colours); the oldest levels build their map lights from them.
    K_Vector3 m_StoredLightDirections[3];
    uint32_t m_StoredLightColors[3];
    K_String m_WaterPatternName; // empty: the default pattern

private:
    friend class TerrainPatch;

    void ReleaseGrid();
    int FindCellHit(uint32_t col, uint32_t row, int forward, const K_Vector3 segment[2],
                    K_Vector3* pHit, K_Vector3* pNormal) const;
    int TestCellForward(uint32_t col, uint32_t row, const K_Vector3 segment[2], K_Vector3* pHit,
                        K_Vector3* pNormal) const;
    int TestCellBackward(uint32_t col, uint32_t row, const K_Vector3 segment[2], K_Vector3* pHit,
                         K_Vector3* pNormal) const;
    int TestTriangle(uint32_t col, uint32_t row, int upper, const K_Vector3 segment[2],
                     K_Vector3* pHit, K_Vector3* pNormal) const;
    int IntersectVertical(const K_Vector3 segment[2], K_Vector3* pHit, K_Vector3* pNormal) const;
    void InitPatchTree();
    void ComputeTreeSpheres();
    void CullNode(uint32_t node, int inside);
    void DrawTiles();

    uint32_t m_CellsX, m_CellsY;
    uint32_t m_VerticesX, m_VerticesY;
    uint32_t m_WorldWidth, m_WorldHeight;
    float m_InvWorldWidth, m_InvWorldHeight;
    uint32_t m_PatchesX, m_PatchesY;
    TerrainVertex* m_pVertices;
    uint8_t* m_pGroundTextureIndex;
    uint32_t* m_pFogColours;
    K_List<GroundTypeEntry> m_GroundTypes;
    K_List<GroundTypeEntry>::Node* m_pGroundTypeSlots[256]; // last entry of each index
    int8_t m_FirstGroundType[256];                          // -1 when no entry
    K_List<WaterLevel> m_WaterLevels;
    K_BitArray m_VertexBits;
    TerrainPatch** m_pPatches;
    float m_MinHeight, m_MaxHeight;
    int m_VertexLighting;
    TerrainTreeNode m_PatchTree[kTerrainTreeNodes];
    TerrainTile** m_ppVisibleTiles; // room for every tile of every patch
    uint32_t m_VisibleTileCount, m_VisibleTileCapacity;
    TerrainPatch** m_ppVisiblePatches; // room for every patch
    uint32_t m_VisiblePatchCount;
};
