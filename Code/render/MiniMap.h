#pragma once
// The minimap of the current level: one global object (gMiniMap) keeping a 128 x 128 picture in
// a dynamic texture bound to a material, which the console draws as a quad. The static part
// (terrain colours, resource objects, water sources) is built once per level; each refresh
// copies it and draws buildings and units in their owners' colours. It also maps minimap points
// to world positions and back from the terrain alone, so the computer players get the same
// answers in a game that draws nothing.
#include "K_Rasterizer/MaterialCache.h"
#include "k_standard/K_String.h"
#include "render/DynamicTexture.h"

#include <cstdint>
#include <vector>

class Terrain;

// How a unit shows on the minimap, from what the local player knows of it.
enum class MiniMapMark { kNone, kOwnerColour, kBrown };
struct MiniMapUnitFacts {
    int32_t m_Type = 0;
    int32_t m_Player = 0;
    int32_t m_TypeClass = 0; // its type row's class (4: neutral creatures)
    int m_Riding = 0;        // a horse with its rider on
    int m_Visible = 0;       // the local player's own, or standing where the local player sees
};
// Seen: a ridden tame horse (79) shows as its rider only; the neutral player's creatures
// (player 9, class 4, but types 66 and 68) are brown, the rest in their owners' colours. Unseen:
// only wild horses (81) without riders, brown.
MiniMapMark GetMiniMapUnitMark(const MiniMapUnitFacts& facts);
// A building shows when it is the local player's own, or when the local player has seen it
// (its remembered image) and it is not the neutral player's; never once destroyed.
int IsBuildingOnMiniMap(int32_t player, int32_t localPlayer, int seen, int destroyed);

class MiniMap {
public:
    static constexpr int kSide = 128;

    MiniMap() = default;
    ~MiniMap();
    MiniMap(const MiniMap&) = delete;
    MiniMap& operator=(const MiniMap&) = delete;

    // The terrain the point conversions read (set with the level, before any Init).
    void SetTerrain(Terrain* pTerrain) { m_pTerrain = m_pLevelTerrain = pTerrain; }
    // The level's textures and material ("Code0_" + level and so on), drawn size D; a null
    // terrain is the level's own (SetTerrain). 1 ok.
    int Init(const K_String& levelName, int drawnSize, Terrain* pTerrain);
    int Create(const K_String& levelName, int drawnSize, Terrain* pTerrain) {
        return Init(levelName, drawnSize, pTerrain);
    }
    // Without force only every fifth call redraws. 1 when the image was redrawn.
    int Refresh(int force);
    void Release();

    void GetCornerUV(int i, float& u, float& v) const;
    void GetCorner(int i, float& u, float& v) const { GetCornerUV(i, u, v); }
    // (u, v) over the map area, v downward. 0 outside the map (and without a terrain).
    int ScreenToWorld(float u, float v, float& x, float& y) const;
    int WorldToScreen(float x, float y, float& u, float& v) const;

    // Pixel of a cell in the S x S images; 0 when it lies outside them.
    int CellToPixel(int col, int row, int& x, int& y) const;
    void PixelToCell(float x, float y, float& col, float& row) const;

    int IsReady() const { return m_Display.GetTexture() != nullptr; }
    DynamicTexture& GetDisplay() { return m_Display; }
    DynamicTexture& GetBackground() { return m_Background; }
    DynamicTexture& GetFogged() { return m_Fogged; }
    MaterialHandle GetMaterial() const { return m_Material; }
    int GetMargin() const { return m_Margin; }
    int GetRedrawCount() const { return m_RedrawCount; }
    // The terrain image as drawn into the background (kept for people and tests until the next
    // Init): E x E RGBA words.
    const uint32_t* GetTerrainImage() const { return m_pTerrainImage; }
    unsigned GetTerrainImageSide() const { return m_TerrainImageSide; }

    // Packed RGBA words, red in the top byte, as the dynamic textures hold them.
    static uint32_t Rgba(float r, float g, float b);
    // The peasant manager's answer whether a water region is a water source (marked on the map);
    // none marks nothing.
    void SetWaterSourceTest(int (*pTest)(uint32_t region)) { m_pIsWaterSource = pTest; }
    // The fog: whether the local player sees a cell now (the frame answers from the fog of war,
    // 1 everywhere while the fog is off). A cell once seen stays explored until the next Init;
    // the map area's pixels of cells never seen show the fogged copy. None shows everything.
    void SetCellSightTest(int (*pTest)(uint32_t col, uint32_t row)) { m_pIsCellSeen = pTest; }
    int IsPixelExplored(int x, int y) const; // 0 outside the image

private:
    void Borders(float& borderX, float& borderY) const;
    void FillTerrainImage(Terrain& terrain, uint32_t* pPixels, unsigned side) const;
    void BuildBackground(Terrain& terrain);
    void BuildFoggedCopy(Terrain& terrain);
    void DrawStaticMarks(Terrain& terrain);
    void ApplyFog();
    void DrawBuildings();
    void DrawUnits();
    void Plot(uint32_t* pPixels, int col, int row, uint32_t colour, int n) const;
    int IsWaterSource(Terrain& terrain, uint32_t col, uint32_t row) const;

    const Terrain* m_pTerrain = nullptr;
    Terrain* m_pLevelTerrain = nullptr;
    Terrain* m_pDrawnTerrain = nullptr;
    DynamicTexture m_TerrainImage; // exists only while the background is built
    DynamicTexture m_Background;
    DynamicTexture m_Fogged;
    DynamicTexture m_Display;
    MaterialHandle m_Material = nullptr;
    int m_RefreshCountdown = 0;
    int m_DrawnSize = 0;
    int m_Margin = 0;
    float m_TextureSquare = 0.0f;
    int m_RedrawCount = 0;
    uint32_t* m_pTerrainImage = nullptr;
    int (*m_pIsWaterSource)(uint32_t region) = nullptr;
    int (*m_pIsCellSeen)(uint32_t col, uint32_t row) = nullptr;
    std::vector<uint8_t> m_Explored; // S x S, by pixel
    unsigned m_TerrainImageSide = 0;
};

extern MiniMap gMiniMap;
