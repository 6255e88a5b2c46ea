/*
 * Keeps the level's minimap as a chain of pixel images behind dynamic textures. Init paints the
 * terrain into a power-of-two image, has the rasterizer scale it into the background, derives a
 * grey fogged copy and forces the first Refresh. A refresh copies the background, lays the fogged
 * copy over unexplored pixels, plots buildings and then units on top, and uploads the result.
 * Drawing and fog share one mapping between cells and pixels, so a change in CellToPixel needs its
 * inverse in PixelToCell. The point conversions need just a terrain, not Init.
 */
#include "render/MiniMap.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Memory.h"
#include "render/TeamColors.h"
#include "render/VisualBuilding.h"
#include "database/Data_Combat.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/MinimapPoint.h"
#include "world/Terrain.h"

#include <cmath>
#include <cstring>
#include <string>

MiniMap gMiniMap;

// The first matching line decides. A seen type 70 of player 9 with class 4 is brown; with class 0
// it takes the owner's colour.
MiniMapMark GetMiniMapUnitMark(const MiniMapUnitFacts& facts) {
    if (!facts.m_Visible) return facts.m_Type == 81 && !facts.m_Riding ? MiniMapMark::kBrown : MiniMapMark::kNone;
    if (facts.m_Type == 79 && facts.m_Riding) return MiniMapMark::kNone;
    if (facts.m_Player == 9 && facts.m_TypeClass == 4 && facts.m_Type != 66 && facts.m_Type != 68)
        return MiniMapMark::kBrown;
    return MiniMapMark::kOwnerColour;
}

int IsBuildingOnMiniMap(int32_t player, int32_t localPlayer, int seen, int destroyed) {
    if (destroyed) return 0;
    return player == localPlayer || (seen && player != 9);
}

namespace minimap_internal {

constexpr int kBackgroundFormat = 2;

// Smallest power of two not below the value: 96 gives 128, 128 stays 128, and 0 gives 1.
unsigned MinimapSide(unsigned value) {
    unsigned side = 1;
    while (side < value) side <<= 1;
    return side;
}

uint8_t Byte(float value) {
    // Written as a negated test so that a NaN also ends up as 0 instead of reaching the integer
    // conversion.
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return uint8_t(value * 255.0f);
}

K_String Prefixed(const char16_t* prefix, const K_String& level) {
    std::u16string text(prefix);
    if (level.GetWide()) text += level.GetWide();
    K_String out;
    out.SetWide(text.c_str());
    return out;
}

struct Rgb {
    float r, g, b;
};

} // namespace minimap_internal

using namespace minimap_internal;

// Alpha is fixed at 0xFF. Rgba(0.0f, 0.25f, 0.5f) packs the bytes 0, 63 and 127 into 0x003F7FFF.
uint32_t MiniMap::Rgba(float r, float g, float b) {
    return uint32_t(Byte(r)) << 24 | uint32_t(Byte(g)) << 16 | uint32_t(Byte(b)) << 8 | 0xFFu;
}

// The square map area's part that lies outside a non-square map, from the terrain alone.
void MiniMap::Borders(float& borderX, float& borderY) const {
    borderX = borderY = 0.0f;
    if (!m_pTerrain) return;
    MinimapBorders(m_pTerrain->GetCellsX(), m_pTerrain->GetCellsY(), borderX, borderY);
}

MiniMap::~MiniMap() {
    Release();
    K_Free(m_pTerrainImage);
}

int MiniMap::ScreenToWorld(float u, float v, float& x, float& y) const {
    if (!m_pTerrain) return 0;
    return MinimapPointToWorld(m_pTerrain->GetCellsX(), m_pTerrain->GetCellsY(), u, v, x, y);
}

// A cell is two world units wide, hence the factor 0.5, and v is flipped because world y grows
// upwards. On a 64 x 64 map with zero borders, (64, 32) gives u = 0.5 and v = 0.75. Nothing is
// clamped: a point off the map still returns 1.
int MiniMap::WorldToScreen(float x, float y, float& u, float& v) const {
    if (!m_pTerrain || !m_pTerrain->GetCellsX() || !m_pTerrain->GetCellsY()) {
        u = v = 0.0f;
        return 0;
    }
    float bx, by;
    Borders(bx, by);
    u = bx + (1.0f - 2.0f * bx) * 0.5f * x / float(m_pTerrain->GetCellsX());
    v = 1.0f - (by + (1.0f - 2.0f * by) * 0.5f * y / float(m_pTerrain->GetCellsY()));
    return 1;
}

// Corners 0 to 3 run top left, top right, bottom left, bottom right; another index acts like 0. A
// margin of 16 gives 0.125 and 0.875.
void MiniMap::GetCornerUV(int i, float& u, float& v) const {
    const float f = float(m_Margin) / float(kSide);
    u = (i == 1 || i == 3) ? 1.0f - f : f;
    v = (i == 2 || i == 3) ? 1.0f - f : f;
}

// Turns the cell into a fraction of the map, squeezes that into the borders, then into the margin,
// and scales to pixels. Rows are turned over because images run downwards. With 64 x 64 cells, no
// borders and no margin, cell (10, 0) lands on pixel (20, 126), the top left of its 2 x 2 block.
int MiniMap::CellToPixel(int col, int row, int& x, int& y) const {
    x = y = -1;
    if (!m_pTerrain || !m_pTerrain->GetCellsX() || !m_pTerrain->GetCellsY()) return 0;
    const float cx = float(m_pTerrain->GetCellsX()), cy = float(m_pTerrain->GetCellsY());
    float bx, by;
    Borders(bx, by);
    const float f = float(m_Margin) / float(kSide);
    float ex = float(col) / cx, ey = (cy - float(row) - 1.0f) / cy;
    ex = bx + (1.0f - 2.0f * bx) * ex;
    ey = by + (1.0f - 2.0f * by) * ey;
    ex = f + (1.0f - 2.0f * f) * ex;
    ey = f + (1.0f - 2.0f * f) * ey;
    const float px = float(kSide) * ex, py = float(kSide) * ey;
    // Far from the image (or not a number): no pixel, and nothing the int conversion can break.
    if (!(px > -4.0f * kSide && px < 4.0f * kSide && py > -4.0f * kSide && py < 4.0f * kSide))
        return 0;
    x = int(px);
    y = int(py);
    if (px < 0.0f) x = -1 - int(-px); // below 0 stays outside the image
    if (py < 0.0f) y = -1 - int(-py);
    return x >= 0 && y >= 0 && x < kSide && y < kSide;
}

// Undoes CellToPixel's steps in reverse and keeps the fractions, leaving rounding to the caller.
// With 64 x 64 cells, no borders and no margin, y = 126 gives row 0 and y = 127 gives -0.5. Init
// keeps the margin at 63 or less, so 1 - 2f stays above zero.
void MiniMap::PixelToCell(float x, float y, float& col, float& row) const {
    col = row = 0.0f;
    if (!m_pTerrain || !m_pTerrain->GetCellsX() || !m_pTerrain->GetCellsY()) return;
    const float cx = float(m_pTerrain->GetCellsX()), cy = float(m_pTerrain->GetCellsY());
    float bx, by;
    Borders(bx, by);
    const float f = float(m_Margin) / float(kSide);
    float ex = (x / float(kSide) - f) / (1.0f - 2.0f * f);
    float ey = (y / float(kSide) - f) / (1.0f - 2.0f * f);
    ex = (ex - bx) / (1.0f - 2.0f * bx);
    ey = (ey - by) / (1.0f - 2.0f * by);
    col = ex * cx;
    row = cy - 1.0f - ey * cy;
}

// Every write is clipped to the image: cells on the far edges map just outside it.
void MiniMap::Plot(uint32_t* pPixels, int col, int row, uint32_t colour, int n) const {
    if (!pPixels) return;
    int x, y;
    // The result is not tested, because a block whose top left pixel lies outside can still reach
    // into the image; the test per pixel does the clipping.
    CellToPixel(col, row, x, y);
    if (x < -n || y < -n) return;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int px = x + i, py = y + j;
            if (px >= 0 && py >= 0 && px < kSide && py < kSide) pPixels[px + py * kSide] = colour;
        }
}

namespace minimap_internal {

Rgb GroundColour(Terrain& terrain, uint32_t col, uint32_t row) {
    const uint32_t vx = terrain.GetVerticesX(), vy = terrain.GetVerticesY();
    if (col >= vx) col = vx - 1;
    if (row >= vy) row = vy - 1;
    const uint8_t* pIndexes = terrain.GetGroundTextureIndices();
    K_Color colour(128 / 255.0f, 128 / 255.0f, 128 / 255.0f); // grey where the set has no entry
    if (pIndexes) terrain.GetGroundColor(pIndexes[row * vx + col], colour);
    return {colour.r, colour.g, colour.b};
}

Rgb Mean(const Rgb* pColours, int n) {
    Rgb out{0, 0, 0};
    for (int i = 0; i < n; ++i) out.r += pColours[i].r, out.g += pColours[i].g, out.b += pColours[i].b;
    return {out.r / float(n), out.g / float(n), out.b / float(n)};
}

} // namespace minimap_internal

// Gives one pixel per vertex, which is one more than the cells each way. The map sits centred with
// row 0 at the bottom: with 96 x 64 cells and side 128, the offsets are 16 and 32, and vertex (0,
// 0) goes to pixel (16, 95). Shading applies to water and ground alike.
void MiniMap::FillTerrainImage(Terrain& terrain, uint32_t* pPixels, unsigned side) const {
    const uint32_t cx = terrain.GetCellsX(), cy = terrain.GetCellsY();
    const int offX = int(side - cx) / 2, offY = int(side - cy) / 2;
    for (uint32_t row = 0; row <= cy; ++row)
        for (uint32_t col = 0; col <= cx; ++col) {
            TerrainVertex* pVertex = terrain.GetVertex(col, row);
            Rgb c{128 / 255.0f, 128 / 255.0f, 128 / 255.0f}; // 0xFF808080
            if (terrain.GetWaterEdgeMask(pVertex)) {
                c = {0.13f, 0.39f, 0.45f};
            } else if (terrain.GetGroundTextureIndices()) {
                // Ground textures are read at even vertices. An odd one takes the mean of its
                // neighbours: two along a line, or the four diagonal ones when both coordinates
                // are odd. An odd coordinate is at least 1, so the minus 1 cannot wrap, and
                // GroundColour clamps the far edge.
                const int oddCol = col & 1, oddRow = row & 1;
                if (oddCol && oddRow) {
                    const Rgb n[4] = {GroundColour(terrain, col - 1, row - 1),
                                      GroundColour(terrain, col + 1, row - 1),
                                      GroundColour(terrain, col - 1, row + 1),
                                      GroundColour(terrain, col + 1, row + 1)};
                    c = Mean(n, 4);
                } else if (oddRow) {
                    const Rgb n[2] = {GroundColour(terrain, col, row - 1), GroundColour(terrain, col, row + 1)};
                    c = Mean(n, 2);
                } else if (oddCol) {
                    const Rgb n[2] = {GroundColour(terrain, col - 1, row), GroundColour(terrain, col + 1, row)};
                    c = Mean(n, 2);
                } else {
                    c = GroundColour(terrain, col, row);
                }
            }
            // The shade word holds red in bits 16 to 23, unlike the image words with red on top. A
            // channel of 128 scales its colour by about half.
            const uint32_t shade = terrain.ShadeVertex(*pVertex);
            c.r *= float((shade >> 16) & 0xFF) / 255.0f;
            c.g *= float((shade >> 8) & 0xFF) / 255.0f;
            c.b *= float(shade & 0xFF) / 255.0f;
            const int x = offX + int(col), y = offY + int(cy) - int(row) - 1;
            if (x >= 0 && y >= 0 && x < int(side) && y < int(side))
                pPixels[x + y * int(side)] = Rgba(c.r, c.g, c.b);
        }
}

int MiniMap::IsWaterSource(Terrain& terrain, uint32_t col, uint32_t row) const {
    if (!m_pIsWaterSource || !terrain.IsWaterAtCell(col, row, 0)) return 0;
    return m_pIsWaterSource(terrain.GetVertex(col, row)->m_WaterRegion);
}

// Draws the terrain image as a quad into a kSide viewport and reads the scaled result back into
// the background's pixels. The terrain image must be uploaded and the material loaded first.
// Without a ready rasterizer the quad is left out, and just the water marks are plotted.
void MiniMap::BuildBackground(Terrain& terrain) {
    uint32_t* pPixels = m_Background.GetPixels();
    if (!pPixels) return;
    if (Rasterizer::IsReady() && RasterizerFuncTable.Clear) {
        RasterViewport saved{};
        Rasterizer::GetViewport(&saved);
        const RasterViewport viewport = {0, 0, uint32_t(kSide), uint32_t(kSide), 0.0f, 1.0f};
        Rasterizer::SetViewport(&viewport);
        const K_Color black(0.0f, 0.0f, 0.0f, 1.0f);
        RasterizerFuncTable.Clear(3, &black);
        if (K_Material* pMaterial = MaterialCache::GetMaterial(m_Material))
            pMaterial->SetTexture(m_TerrainImage.GetTexture());
        // Cuts the border shared by both axes off the texture. With 96 x 64 cells in a 128 square,
        // t is 16 / 128 = 0.125, so the quad shows texels 16 to 112: the full width, with 16
        // texels of border above and below the map.
        const float t = m_TextureSquare;
        const float m = float(m_Margin), size = float(kSide - 2 * m_Margin);
        ScreenQuad::DrawQuadUV(m, m, size, size, K_Vector2(t, t), K_Vector2(1.0f - t, t),
                               K_Vector2(t, 1.0f - t), K_Vector2(1.0f - t, 1.0f - t),
                               MaterialCache::GetMaterial(m_Material), 0, nullptr, 0.0001f);
        const float rectangle[4] = {0.0f, 0.0f, float(kSide), float(kSide)};
        m_Background.CaptureScreen(rectangle);
        Rasterizer::SetViewport(&saved);
    }
    DrawStaticMarks(terrain);
    m_Background.Upload();
}

void MiniMap::DrawStaticMarks(Terrain& terrain) {
    uint32_t* pPixels = m_Background.GetPixels();
    const uint32_t cx = terrain.GetCellsX(), cy = terrain.GetCellsY();
    for (uint32_t row = 0; row < cy; ++row)
        for (uint32_t col = 0; col < cx; ++col)
            if (IsWaterSource(terrain, col, row))
                Plot(pPixels, int(col), int(row), Rgba(0.0f, 0.25f, 0.5f), 2);
}

// Expects the background already copied in. Grey is three quarters of the red byte (200 gives
// 150), with green and blue ignored. The water marks have no red and would turn black, so they are
// plotted again in a darker blue.
void MiniMap::BuildFoggedCopy(Terrain& terrain) {
    uint32_t* pPixels = m_Fogged.GetPixels();
    if (!pPixels) return;
    for (int y = m_Margin; y < kSide - m_Margin; ++y)
        for (int x = m_Margin; x < kSide - m_Margin; ++x) {
            const uint32_t r = pPixels[x + y * kSide] >> 24;
            const uint32_t grey = r - r / 4;
            pPixels[x + y * kSide] = grey << 24 | grey << 16 | grey << 8 | 0xFFu;
        }
    const uint32_t cx = terrain.GetCellsX(), cy = terrain.GetCellsY();
    for (uint32_t row = 0; row < cy; ++row)
        for (uint32_t col = 0; col < cx; ++col)
            if (IsWaterSource(terrain, col, row))
                Plot(pPixels, int(col), int(row), Rgba(0.0f, 0.2f, 0.4f), 2);
}

// The order matters: margin, material and texture square feed BuildBackground, the background
// feeds the fogged copy, and both of these plus m_Explored feed the first Refresh. A failing step
// returns 0 and leaves the earlier results in place.
int MiniMap::Init(const K_String& levelName, int drawnSize, Terrain* pTerrain) {
    Release();
    if (!pTerrain) pTerrain = m_pLevelTerrain;
    if (!pTerrain || !pTerrain->GetVertices() || !pTerrain->GetCellsX() || !pTerrain->GetCellsY())
        return 0;
    m_pTerrain = m_pDrawnTerrain = pTerrain;
    m_DrawnSize = drawnSize;
    // Centres the drawn square: size 96 leaves (128 - 96) / 2 = 16 pixels on each side. Sizes of 0
    // or less, or of kSide and more, use the full image.
    m_Margin = drawnSize > 0 && drawnSize < kSide ? (kSide - drawnSize) / 2 : 0;
    m_Material = MaterialCache::FindOrLoad(Prefixed(u"Code0_", levelName), nullptr, 0);

    const uint32_t cx = pTerrain->GetCellsX(), cy = pTerrain->GetCellsY();
    const unsigned side = MinimapSide(cx > cy ? cx : cy);
    const unsigned offX = (side - cx) / 2, offY = (side - cy) / 2;
    m_TextureSquare = float(offX < offY ? offX : offY) / float(side);
    if (!m_TerrainImage.Create(Prefixed(u"Code3_", levelName), side < 2 ? 2 : side, kBackgroundFormat)) return 0;
    FillTerrainImage(*pTerrain, m_TerrainImage.GetPixels(), m_TerrainImage.GetSide());
    m_TerrainImage.Upload();
    // The new copy outlives m_TerrainImage, which is released once the background is built; the
    // previous level's copy goes here.
    K_Free(m_pTerrainImage);
    m_TerrainImageSide = m_TerrainImage.GetSide();
    m_pTerrainImage = static_cast<uint32_t*>(K_Alloc(sizeof(uint32_t) * m_TerrainImageSide * m_TerrainImageSide));
    std::memcpy(m_pTerrainImage, m_TerrainImage.GetPixels(),
                sizeof(uint32_t) * m_TerrainImageSide * m_TerrainImageSide);

    if (!m_Background.Create(Prefixed(u"Code4_", levelName), kSide, kBackgroundFormat)) return 0;
    BuildBackground(*pTerrain);
    m_TerrainImage.Release();

    if (!m_Display.Create(Prefixed(u"Code0_", levelName), kSide, kBackgroundFormat) ||
        !m_Fogged.Create(Prefixed(u"Code1_", levelName), kSide, kBackgroundFormat))
        return 0;
    std::memcpy(m_Fogged.GetPixels(), m_Background.GetPixels(), sizeof(uint32_t) * kSide * kSide);
    BuildFoggedCopy(*pTerrain);
    m_Fogged.Upload();
    m_Explored.assign(size_t(kSide) * kSide, 0);
    if (!Refresh(1)) return 0;
    // BuildBackground borrows the material for the terrain texture, so it is pointed at the
    // display here.
    if (K_Material* pMaterial = MaterialCache::GetMaterial(m_Material))
        pMaterial->SetTexture(m_Display.GetTexture());
    return 1;
}

// Each pixel of the map area follows the cell under its centre: seen now, it is explored for the
// rest of the level; never seen, it shows the fogged copy.
void MiniMap::ApplyFog() {
    if (!m_pIsCellSeen || !m_pTerrain || m_Explored.size() != size_t(kSide) * kSide) return;
    uint32_t* pDisplay = m_Display.GetPixels();
    const uint32_t* pFogged = m_Fogged.GetPixels();
    if (!pDisplay || !pFogged) return;
    const float cellsX = float(m_pTerrain->GetCellsX()), cellsY = float(m_pTerrain->GetCellsY());
    for (int y = m_Margin; y < kSide - m_Margin; ++y)
        for (int x = m_Margin; x < kSide - m_Margin; ++x) {
            // A cell's block starts at its top left pixel (rows run upwards): the pixel's top
            // edge, rounded up, names the row it lies in.
            float col = 0.0f, row = 0.0f;
            PixelToCell(float(x) + 0.5f, float(y), col, row);
            // The small step down keeps float error from lifting a row: 5.0002 still gives 5,
            // while 4.5 rounds up to 5.
            row = std::ceil(row - 1e-3f);
            col = std::floor(col);
            // Pixels in the borders belong to no cell and keep the background.
            if (!(col >= 0.0f && col < cellsX && row >= 0.0f && row < cellsY)) continue;
            const size_t i = size_t(y) * kSide + size_t(x);
            if (!m_Explored[i] && m_pIsCellSeen(uint32_t(col), uint32_t(row))) m_Explored[i] = 1;
            if (!m_Explored[i]) pDisplay[i] = pFogged[i];
        }
}

int MiniMap::IsPixelExplored(int x, int y) const {
    if (x < 0 || y < 0 || x >= kSide || y >= kSide || m_Explored.empty()) return 0;
    return m_Explored[size_t(y) * kSide + size_t(x)];
}

void MiniMap::DrawBuildings() {
    uint32_t* pPixels = m_Display.GetPixels();
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    for (int32_t player = 0; player < 10; ++player) {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        if (!pPlayer) continue;
        const K_Color* pColour = gTeamColors.GetColor(pPlayer->GetColour());
        const uint32_t colour = Rgba(pColour->r, pColour->g, pColour->b);
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* pBuilding = gBuildingManager.GetFirstPlayerBuilding(player, cursor); pBuilding;
             pBuilding = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
            // The remembered image's seen flag; a building without one (the pool was full)
            // counts as seen while in sight.
            const VisualBuilding* pCopy = gVisualBuildingManager.FindByBuilding(pBuilding);
            const int seen = pCopy ? pCopy->m_Seen != 0 : gFOW.IsBuildingVisible(local, pBuilding);
            if (!IsBuildingOnMiniMap(player, local, seen, pBuilding->IsDestroyed())) continue;
            // Half the position is the cell, at two world units per cell: x = 37 gives column 18.
            Plot(pPixels, int(0.5f * pBuilding->m_Position.x), int(0.5f * pBuilding->m_Position.y),
                 colour, 4);
        }
    }
}

// Runs after DrawBuildings, so units cover buildings where their marks overlap.
void MiniMap::DrawUnits() {
    uint32_t* pPixels = m_Display.GetPixels();
    const uint32_t brown = Rgba(0.44f, 0.34f, 0.22f);
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    for (int32_t player = 0; player < 10; ++player) {
        const Player* pPlayer = gPlayerManager.GetPlayer(player);
        if (!pPlayer) continue;
        const K_Color* pColour = gTeamColors.GetColor(pPlayer->GetColour());
        const uint32_t colour = Rgba(pColour->r, pColour->g, pColour->b);
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* pUnit = gUnitManager.GetFirstPlayerUnit(player, cursor); pUnit;
             pUnit = gUnitManager.GetNextPlayerUnit(player, cursor)) {
            if (pUnit->IsCreature() || pUnit->m_AmbientOnly || pUnit->IsDeadOrDying()) continue;
            // Another player's cloaked unit is dropped before sight is asked, unless its player's
            // exposure state is 3.
            if (pUnit->IsCloaked() && player != local && pPlayer->GetExposureState() != 3) continue;
            const K_Vector3& p = pUnit->m_Position;
            MiniMapUnitFacts facts;
            facts.m_Type = pUnit->m_Type;
            facts.m_Player = player;
            const Data_Units* pRow = pUnit->GetTypeRecord();
            // No type record means class 0, so such a unit cannot take the brown of class 4.
            facts.m_TypeClass = pRow ? pRow->m_AICategory : 0;
            facts.m_Riding = pUnit->m_Riding != 0;
            facts.m_Visible = player == local || gFOW.IsPointVisible(local, p.x, p.y);
            const MiniMapMark mark = GetMiniMapUnitMark(facts);
            if (mark == MiniMapMark::kNone) continue;
            uint32_t col = 0, row = 0;
            Terrain::WorldToCell(p.x, p.y, col, row);
            Plot(pPixels, int(col), int(row), mark == MiniMapMark::kBrown ? brown : colour, 3);
        }
    }
}

// A redraw sets the countdown to 4; the next four unforced calls use it up and return 0, and the
// fifth redraws. A forced call restarts the count.
int MiniMap::Refresh(int force) {
    if (!m_Display.GetPixels() || !m_Background.GetPixels()) return 0;
    if (!force && m_RefreshCountdown > 0) {
        --m_RefreshCountdown;
        return 0;
    }
    m_RefreshCountdown = 4;
    // Starting from the whole background wipes the last marks. Fog goes on before the new marks,
    // otherwise it would paint over them.
    std::memcpy(m_Display.GetPixels(), m_Background.GetPixels(), sizeof(uint32_t) * kSide * kSide);
    ApplyFog();
    DrawBuildings();
    DrawUnits();
    m_Display.Upload();
    ++m_RedrawCount;
    return 1;
}

// Keeps m_pTerrain, m_pLevelTerrain and the copied terrain image, so the point conversions still
// work afterwards. The zero countdown lets the next unforced Refresh redraw once the textures
// exist again.
void MiniMap::Release() {
    m_TerrainImage.Release();
    m_Background.Release();
    m_Fogged.Release();
    m_Display.Release();
    m_Explored.clear();
    m_Material = nullptr;
    m_pDrawnTerrain = nullptr;
    m_RefreshCountdown = 0;
    m_RedrawCount = 0;
}
