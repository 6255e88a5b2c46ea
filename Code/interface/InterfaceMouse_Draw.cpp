// What the mouse interface draws over the world while a building is being placed.
#include "interface/InterfaceMouse.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "interface/InterfaceSeams.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "models/ModelInstance.h"
#include "render/TeamColors.h"
#include "render/TerrainDecal.h"
#include "world/GameGlobals.h"
#include "world/PlacementGrid.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Builds the list DrawFootprint splits by position, so the order is a contract: the whole white
// grid goes in first, row by row, and red cells are only appended after it. A valid placement
// yields 121 cells; an invalid one adds between 0 and 121 more. Earlier contents of the vector are
// dropped.
void InterfaceMouse::GetFootprintCells(const PlacementGrid& grid, int valid, std::vector<FootprintCell>* pCells) {
    pCells->clear();
    constexpr int32_t side = PlacementGrid::kSide;
    const K_Color white(1.0f, 1.0f, 1.0f, 0.8f), red(1.0f, 0.0f, 0.0f, 0.8f);
    for (int32_t row = 0; row < side; ++row)
        for (int32_t column = 0; column < side; ++column)
            pCells->push_back({grid.m_FirstColumn + column, grid.m_FirstRow + row, white});
    if (valid) return;
    // A grid not marked yet has no cells to ask: everything shows red. A marked grid smaller
    // than the drawn one answers only for the cells it holds.
    const uint32_t marked = grid.m_BlockedCells.GetBitCount();
    for (int32_t row = 0; row < side; ++row)
        for (int32_t column = 0; column < side; ++column) {
            // Bits run row by row from the grid's origin: row 2, column 3 is bit 2 * 11 + 3 = 25.
            const uint32_t bit = uint32_t(row * side + column);
            if (marked == 0 || (bit < marked && grid.m_BlockedCells.Test(bit)))
                pCells->push_back({grid.m_FirstColumn + column, grid.m_FirstRow + row, red});
        }
}

// The ghost needs a model, a smoothed point and a ready rasterizer; the footprint does not depend
// on the ghost and is still drawn without it. The ghost stands at the smoothed point while the
// footprint uses the grid's own cells, so the two can be briefly apart.
void InterfaceMouse::Draw() {
    if (!m_bPlacing) return;
    InterfaceSeams& seams = GetInterfaceSeams();
    if (m_pGhost && m_bSmoothedSet && Rasterizer::IsReady()) {
        K_Matrix world;
        world.SetRotationTranslation(K_Quaternion(0.0f, 0.0f, 1.0f, m_PlacementAngle), m_SmoothedPoint);
        m_pGhost->SetDiffuseColor(0, K_Color(1.0f, 1.0f, 1.0f, 1.0f));
        m_pGhost->SetAlpha(0, 1.0f);
        m_pGhost->Update(m_Time, world);
        BindTeamTexture(*m_pGhost, m_GhostTeamTexture);
        m_pGhost->Draw(world);
    }
    const PlacementGrid* pGrid = seams.GetPlacementGrid();
    if (pGrid)
        DrawFootprint(seams.GetTerrain(), *pGrid, m_bPlacementValid,
                      m_FootprintTexture ? m_pFootprintMaterial.get() : nullptr);
}

// Null is a normal result here: Draw then passes no material and the footprint shows in plain
// colour.
K_TextureHandle InterfaceMouse::LoadFootprintTexture(int32_t clan) {
    const Data_Clans* pRow = gDatLoader.FindClansRecord(clan);
    if (!pRow || pRow->m_TeamTexture[0].IsEmpty()) return nullptr;
    return K_TextureMgr::Load(pRow->m_TeamTexture[0], 0);
}

namespace interface_mouse_draw {

// The cells one pass of the footprint draws, over the grid's 11 x 11.
struct PassCells {
    // Terrain cell of the grid's origin, subtracted from a terrain cell to index m_Take, which is
    // laid out row by row.
    int32_t m_FirstColumn, m_FirstRow;
    uint8_t m_Take[PlacementGrid::kSide * PlacementGrid::kSide];
};

// Cell filter for the decal, with a PassCells as user data. The subtraction is done in 64 bits
// because the incoming cell is unsigned: with an origin at column 10, column 4 gives -6 and is
// refused instead of wrapping to a huge index.
int TakeCell(uint32_t column, uint32_t row, void* pUser) {
    const PassCells& pass = *static_cast<const PassCells*>(pUser);
    const int64_t dc = int64_t(column) - pass.m_FirstColumn, dr = int64_t(row) - pass.m_FirstRow;
    if (dc < 0 || dr < 0 || dc >= PlacementGrid::kSide || dr >= PlacementGrid::kSide) return 0;
    return pass.m_Take[dr * PlacementGrid::kSide + dc];
}

} // namespace interface_mouse_draw

void InterfaceMouse::DrawFootprint(const Terrain* pTerrain, const PlacementGrid& grid, int valid,
                                   K_Material* pMaterial) {
    using namespace interface_mouse_draw;
    if (!pTerrain || !Rasterizer::IsReady()) return;
    std::vector<FootprintCell> cells;
    GetFootprintCells(grid, valid, &cells);
    // The first 121 cells are the white pass, any after them the red one.
    constexpr int32_t side = PlacementGrid::kSide, count = side * side;
    PassCells passes[2] = {{grid.m_FirstColumn, grid.m_FirstRow, {}},
                           {grid.m_FirstColumn, grid.m_FirstRow, {}}};
    K_Color colours[2];
    for (size_t i = 0; i < cells.size(); ++i) {
        const int pass = i < size_t(count) ? 0 : 1;
        const int32_t dc = cells[i].m_Column - grid.m_FirstColumn, dr = cells[i].m_Row - grid.m_FirstRow;
        // The offsets stay within 0 to 10 because GetFootprintCells counts from this same origin,
        // so the index stays within the array.
        passes[pass].m_Take[dr * side + dc] = 1;
        // Cells of one pass share one colour, so overwriting it each time is harmless.
        colours[pass] = cells[i].m_Colour;
    }
    RasterizerSlots& table = RasterizerFuncTable;
    // Each state's previous value is kept and put back at the end, so an early return added in
    // between would leak these settings into later drawing.
    const int lighting = table.SetLighting(0, 0);
    const int zWrite = table.SetZWrite(0);
    const int colourVertex = table.SetColorVertex(1);
    uint32_t source = 0, destination = 0;
    const int blend = table.SetAlphaBlendEx(1, &source, &destination, 5, 6);
    table.ApplyDefaultMaterial();
    // The whole grid's ground in one mesh a pass, keeping only that pass's cells; the red pass
    // sits a little above the white one.
    TerrainDecal decal;
    decal.Init(2.0f * float(side), 0);
    decal.SetMaterial(pMaterial);
    // The centre is the origin corner plus half the 22-unit width: first column 40 starts at 80
    // and ends at 102, so the centre is 91.
    const float centreX = 2.0f * float(grid.m_FirstColumn) + float(side);
    const float centreY = 2.0f * float(grid.m_FirstRow) + float(side);
    // The red pass runs only if cells follow the white ones: with 121 cells, 121 < 121 fails and
    // it is skipped.
    for (int pass = 0; pass < 2 && size_t(pass * count) < cells.size(); ++pass) {
        decal.SetLift(pass ? 0.07f : 0.05f);
        decal.SetColor(&colours[pass]);
        // The filter reads the pass through this pointer, so it has to be set before Build and the
        // array has to outlive the decal's use of it.
        decal.SetCellFilter(TakeCell, &passes[pass]);
        decal.Build(pTerrain, centreX, centreY, 2.0f * float(side), 2.0f * float(side), 0.0f);
        decal.Draw();
    }
    table.SetAlphaBlendEx(blend, nullptr, nullptr, source, destination);
    table.SetColorVertex(colourVertex);
    table.SetZWrite(zWrite);
    table.SetLighting(lighting, 0);
}
