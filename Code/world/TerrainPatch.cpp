/*
 * Turns one rectangle of the terrain grid, up to 32 x 32 cells, into drawable data: ground
 * vertices, 2 x 2-cell tiles, bounding spheres and water triangles. Init lays out the vertices and
 * numbers the tiles; RebuildGround then descends a quadtree whose leaves copy heights and colours
 * from the shared grid and pass spheres and water bits upward. RebuildWaterMesh relies on those
 * water bits: it counts triangles per group of up to 4 x 4 cells, allocates buffers of that size
 * and fills them in a second pass. ComputePlanesAndNormals writes the other way, from grid heights
 * back into the grid. m_Changed gates the ground pass, so it must be set before altered grid data
 * shows up.
 */
#include "world/TerrainPatch.h"

#include "k_standard/K_Memory.h"
#include "world/Terrain.h"

#include <cmath>

namespace kterrainpatch_internal {

constexpr uint32_t kBorderColor = 0xFF000000;
// The top byte, 0x66 = 102, is the opacity of a water vertex that is neither shoreline nor
// submerged; the white lower 24 bits go to every water vertex.
constexpr uint32_t kWaterColor = 0x66FFFFFF;

// Size in cells of a node of the quadtree by its index.
inline uint32_t NodeSize(uint32_t node) {
    // With children at 4n + 4 + k the levels hold 4, 16, 64 and 256 nodes. Two 16-cell quarters
    // side by side span 32 cells, the largest side Init accepts.
    if (node < 4) return 16;
    if (node < kTerrainFirstGroupNode) return 8;
    if (node < kTerrainFirstTileNode) return 4;
    return 2;
}

// The order of the two edge vectors decides which way the plane faces; the callers order them so
// that both triangles of a cell face alike. With grid points 2 units apart the z part of the cross
// product is 4 in size whatever the heights, so the vector to normalise never has zero length.
inline void SetPlane(K_Plane& plane, const K_Vector3& a, const K_Vector3& b,
                     const K_Vector3& point) {
    K_Vector3 normal;
    normal.Cross(a, b);
    normal.Normalize();
    plane.SetFromNormalAndPoint(normal, point);
}

inline uint32_t TrianglesOfMask(uint32_t mask) {
    if (mask == 17) return 2;
    return mask == 1 || mask == 16 ? 1 : 0;
}

} // namespace kterrainpatch_internal

using namespace kterrainpatch_internal;

// Copies the grid's vertex pointer and dimensions, so the terrain must have its grid before a
// patch is constructed, and the patch must not be used after that grid is freed. m_Changed starts
// at 1 so that the first RebuildGround does its work.
TerrainPatch::TerrainPatch(Terrain* pTerrain)
    : m_SphereRadius(0.0f), m_pTerrain(pTerrain), m_pTerrainVertices(pTerrain->m_pVertices),
      m_TerrainStride(pTerrain->m_VerticesX), m_TerrainRows(pTerrain->m_VerticesY),
      m_IndexPattern(), m_IndexPatternBuilt(0), m_OriginX(0), m_OriginY(0), m_CellsW(0),
      m_CellsH(0), m_Changed(1), m_TileCount(0), m_WaterVertexCount(0), m_MinHeight(0.0f),
      m_MaxHeight(0.0f), m_Nodes(), m_pTiles(nullptr), m_pVertices(nullptr), m_NodeRadii(),
      m_WaterGroups(16, 16), m_pWaterVertices(nullptr), m_pWaterVertexHeights(nullptr),
      m_pGroupCentres(nullptr), m_pGroupRadii(nullptr), m_pVisibleWaterGroups(),
      m_VisibleWaterGroupCount(0) {}

TerrainPatch::~TerrainPatch() {
    FreeWater();
    K_Free(m_pTiles);
    K_Free(m_pVertices);
}

// Pointers and count are reset along with the memory, so this can run before each new water build
// and again in the destructor. The list of water groups is left alone; RebuildWaterMesh empties it
// itself.
void TerrainPatch::FreeWater() {
    K_Free(m_pWaterVertices);
    K_Free(m_pWaterVertexHeights);
    K_Free(m_pGroupCentres);
    K_Free(m_pGroupRadii);
    m_pWaterVertices = nullptr;
    m_pWaterVertexHeights = nullptr;
    m_pGroupCentres = nullptr;
    m_pGroupRadii = nullptr;
    m_WaterVertexCount = 0;
}

// Sizes are in cells but the origin is in world units, 2 per cell. Returns 0 before allocating
// anything when a side is outside 1..32. Meant for one call per patch: the arrays are allocated
// without freeing earlier ones.
int TerrainPatch::Init(uint32_t cellsW, uint32_t cellsH, uint32_t originX, uint32_t originY) {
    if (cellsW < 1 || cellsW > kTerrainPatchCells || cellsH < 1 || cellsH > kTerrainPatchCells)
        return 0;
    m_CellsW = cellsW;
    m_CellsH = cellsH;
    m_OriginX = originX;
    m_OriginY = originY;
    // A tile covers 2 x 2 cells, so an odd side ends in a half tile: count it, or the tiles of
    // the last column and row would be numbered without a record to hold them.
    m_TileCount = ((cellsH + 1) / 2) * ((cellsW + 1) / 2);
    m_pTiles = static_cast<TerrainTile*>(K_AllocZeroed(m_TileCount, sizeof(TerrainTile)));

    const uint32_t rowLength = cellsW + 1;
    m_pVertices = static_cast<TerrainGroundVertex*>(
        K_AllocZeroed(size_t(rowLength) * (cellsH + 1), sizeof(TerrainGroundVertex)));
    for (uint32_t row = 0; row <= cellsH; ++row) {
        for (uint32_t col = 0; col <= cellsW; ++col) {
            TerrainGroundVertex& v = m_pVertices[row * rowLength + col];
            v.x = float(originX + 2 * col);
            v.y = float(originY + 2 * row);
            v.z = 0.0f;
            v.diffuse = 0xFFFFFFFF;
            v.specular = 0xFFFFFFFF;
            v.u1 = v.v1 = 0.0f;
            // Taken from the world position, so the second texture set runs on across patches
            // instead of restarting: a 32-cell patch at originX 64 gets u2 from 1 to 2.
            v.u2 = v.x / float(2 * cellsW);
            v.v2 = v.y / float(2 * cellsH);
        }
    }
    // Must come before RebuildGround, which finds tile records through the numbers and outside
    // marks stored here.
    NumberTiles();
    m_Changed = 1;
    return RebuildGround();
}

// Gives the node's lower-left cell in grid coordinates and its side in cells. Bit 0 of a node
// index selects the high-x half of its parent, bit 1 the high-y half. Node 25, for example, is 4
// cells wide and adds 4 columns; its parent 25 / 4 - 1 = 5 adds 8, and the root 0 adds none,
// giving local column 12, row 0.
void TerrainPatch::GetNodeCells(uint32_t node, uint32_t& col, uint32_t& row, uint32_t& size) const {
    uint32_t localCol = 0, localRow = 0;
    size = NodeSize(node);
    // Up the tree: each level adds the child's offset inside its parent.
    for (uint32_t n = node;; n = n / 4 - 1) {
        const uint32_t childSize = NodeSize(n);
        localCol += (n & 1) * childSize;
        localRow += ((n >> 1) & 1) * childSize;
        if (n < 4) break;
    }
    col = m_OriginX / 2 + localCol;
    row = m_OriginY / 2 + localRow;
}

void TerrainPatch::NumberTiles() {
    uint32_t next = 0;
    for (uint32_t q = 0; q < 4; ++q) NumberNode(q, &next);
}

// Numbers tiles depth first, so tile order follows the quadtree and not grid rows. The shared
// counter runs only over leaves inside the patch, which keeps the numbers dense and within
// m_TileCount: a 5 x 3-cell patch has 3 * 2 = 6 tiles, 0 to 5.
void TerrainPatch::NumberNode(uint32_t node, uint32_t* pNext) {
    uint32_t col, row, size;
    GetNodeCells(node, col, row, size);
    // Testing only the lower-left corner keeps a node that sticks out past an odd or short side;
    // it counts as outside only when none of its cells belong to the patch.
    const int inside = col < m_OriginX / 2 + m_CellsW && row < m_OriginY / 2 + m_CellsH;
    TerrainPatchNode& record = m_Nodes[node];
    record.m_pWaterGroup = nullptr;
    if (node < kTerrainFirstTileNode) {
        // An outside inner node is still descended, so that its descendants get their own outside
        // marks.
        record.m_Bits = kTerrainNodeInner | (inside ? 0 : kTerrainNodeOutside);
        for (uint32_t k = 0; k < 4; ++k) NumberNode(4 * node + 4 + k, pNext);
        return;
    }
    if (!inside) {
        record.m_Bits = kTerrainNodeOutside;
        return;
    }
    record.m_Bits = (*pNext)++ & kTerrainNodeTileMask;
}

// Index list for the 2 x 2 cells of a tile, relative to the tile's first vertex and usable for
// every full tile because the row length is the same throughout the patch. With 33 vertices a row
// the first cell is 0, 1, 33 and 1, 34, 33: the diagonal runs from lower right to upper left, as
// in the grid's two planes per cell.
void TerrainPatch::BuildIndexPattern() {
    const uint32_t r = m_CellsW + 1;
    uint32_t n = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        for (uint32_t j = 0; j < 2; ++j) {
            const uint32_t k = j + i * r;
            const uint32_t cell[6] = {k, k + 1, k + r, k + 1, k + r + 1, k + r};
            for (uint32_t index : cell) m_IndexPattern[n++] = uint16_t(index);
        }
    }
    m_IndexPatternBuilt = 1;
}

// Clamps to the last column and row. In a patch 5 cells wide, the tile starting at column 4 asks
// for columns 4, 5 and 6 and gets 4, 5 and 5.
uint32_t TerrainPatch::PatchVertexIndex(uint32_t col, uint32_t row) const {
    if (col > m_CellsW) col = m_CellsW;
    if (row > m_CellsH) row = m_CellsH;
    return row * (m_CellsW + 1) + col;
}

// Fixes the parts of a tile that don't change with heights: its nine patch indices and the nine
// matching grid vertices. RebuildNode calls it once per tile; later rebuilds only refresh.
void TerrainPatch::BuildTile(uint32_t node) {
    if (!m_IndexPatternBuilt) BuildIndexPattern();
    TerrainTile& tile = m_pTiles[m_Nodes[node].m_Bits & kTerrainNodeTileMask];
    uint32_t col, row, size;
    GetNodeCells(node, col, row, size);
    const uint32_t localCol = col - m_OriginX / 2;
    const uint32_t localRow = row - m_OriginY / 2;
    // A half tile at an odd far edge clamps its outer vertices onto the patch's last column or
    // row: its outer half is degenerate instead of reaching into the next row of the grid.
    for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t index = PatchVertexIndex(localCol + j, localRow + i);
            const TerrainGroundVertex& v = m_pVertices[index];
            tile.m_Indices[3 * i + j] = uint16_t(index);
            tile.m_pVertices[3 * i + j] =
                m_pTerrain->GetVertex(uint32_t(v.x) / 2, uint32_t(v.y) / 2);
        }
    }
    tile.m_Built = 1;
    tile.m_pPatch = this;
    // The parent of a tile is its 4 x 4-cell node, the level that carries the water groups.
    tile.m_ParentNode = node / 4 - 1;
}

// Copies the current grid state into the tile's nine vertices, widens the patch's height range and
// recomputes the tile's sphere and water bits. Vertices shared by adjacent tiles are simply
// written again with the same values.
void TerrainPatch::RefreshTile(TerrainTile& tile, uint32_t node) {
    const int lighting = m_pTerrain->m_VertexLighting;
    const float worldW = float(m_pTerrain->m_WorldWidth);
    const float worldH = float(m_pTerrain->m_WorldHeight);
    uint32_t water = 0;
    for (uint32_t k = 0; k < 9; ++k) {
        TerrainVertex* pTerrainVertex = tile.m_pVertices[k];
        // Only zero or nonzero matters in this sum, at most 9 * 17 = 153. The nine vertices
        // include the tile's far edges, whose cells belong to neighbours, so a tile can be flagged
        // without water in its own cells; CountWaterVertices does the exact count. The call also
        // marks shore vertices in the grid.
        water += m_pTerrain->GetWaterEdgeMask(pTerrainVertex);
        if (k == 0) tile.m_pTexture = pTerrainVertex->m_pTileTexture;
        TerrainGroundVertex& v = m_pVertices[tile.m_Indices[k]];
        v.specular = 0xFF000000;
        v.z = pTerrainVertex->m_Height;
        if (lighting) v.diffuse = m_pTerrain->ShadeVertex(*pTerrainVertex);
        // Comes after the shading so that the outer rim of the whole terrain stays black. The
        // exact comparisons work because the positions are small whole numbers.
        if (v.x == 0.0f || v.x == worldW || v.y == 0.0f || v.y == worldH) v.diffuse = kBorderColor;
        if (v.z < m_MinHeight) m_MinHeight = v.z;
        if (v.z > m_MaxHeight) m_MaxHeight = v.z;
    }
    // Index 4 is the middle of the 3 x 3 vertices; the radius is the distance to the farthest of
    // the nine, so steep ground enlarges the sphere.
    const TerrainGroundVertex& middle = m_pVertices[tile.m_Indices[4]];
    const K_Vector3 centre(middle.x, middle.y, middle.z);
    float radius = 0.0f;
    for (uint32_t k = 0; k < 9; ++k) {
        const TerrainGroundVertex& v = m_pVertices[tile.m_Indices[k]];
        const float distance = centre.Distance(K_Vector3(v.x, v.y, v.z));
        if (distance > radius) radius = distance;
    }
    m_NodeCentres[node] = centre;
    m_NodeRadii[node] = radius;
    uint32_t& bits = m_Nodes[node].m_Bits;
    bits = (bits & ~kTerrainNodeWaterMask) |
           ((water << kTerrainNodeWaterShift) & kTerrainNodeWaterMask);
}

// Refreshes the leaves first, then builds each parent's sphere and water bits from its children.
// The special outside result keeps untouched nodes out of the merge.
uint32_t TerrainPatch::RebuildNode(uint32_t node) {
    TerrainPatchNode& record = m_Nodes[node];
    if (record.m_Bits & kTerrainNodeOutside) return kTerrainNodeOutsideResult;
    if (node >= kTerrainFirstTileNode) {
        TerrainTile& tile = m_pTiles[record.m_Bits & kTerrainNodeTileMask];
        if (!tile.m_Built) BuildTile(node);
        RefreshTile(tile, node);
        return record.m_Bits;
    }
    uint32_t water = 0;
    K_Vector3 centre;
    float radius = 0.0f;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t child = 4 * node + 4 + k;
        const uint32_t result = RebuildNode(child);
        if (result == kTerrainNodeOutsideResult) continue;
        // Combining the children's sums bitwise loses the amounts but keeps "nonzero means water
        // below", which is all the water count needs to skip dry branches.
        water |= result & kTerrainNodeWaterMask;
        if (m_NodeRadii[child] > 0.0f)
            MergeBoundingSphere(centre, radius, m_NodeCentres[child], m_NodeRadii[child]);
    }
    m_NodeCentres[node] = centre;
    m_NodeRadii[node] = radius;
    record.m_Bits = (record.m_Bits & ~kTerrainNodeWaterMask) | water;
    return record.m_Bits;
}

int TerrainPatch::RebuildGround() {
    if (!m_Changed) return 1;
    // Reset to the opposite extremes because RefreshTile only widens the range; otherwise lowered
    // peaks would leave the old maximum in place.
    m_MinHeight = 3.402823466e+38f;
    m_MaxHeight = -3.402823466e+38f;
    K_Vector3 centre;
    float radius = 0.0f;
    for (uint32_t q = 0; q < 4; ++q) {
        if (RebuildNode(q) == kTerrainNodeOutsideResult) continue;
        if (m_NodeRadii[q] > 0.0f)
            MergeBoundingSphere(centre, radius, m_NodeCentres[q], m_NodeRadii[q]);
    }
    m_SphereCentre = centre;
    m_SphereRadius = radius;
    m_Changed = 0;
    return 1;
}

// Works in three passes over the patch's vertices, far column and row included: planes, averaged
// normals, then the records beyond the last cells. Border vertices are shared with neighbouring
// patches and a normal there also reads the neighbours' planes, so after height changes it is
// final only once every patch sharing the vertex has run.
void TerrainPatch::ComputePlanesAndNormals() {
    Terrain& terrain = *m_pTerrain;
    const uint32_t cellsX = terrain.m_CellsX;
    const uint32_t cellsY = terrain.m_CellsY;
    const uint32_t stride = terrain.m_VerticesX;
    TerrainVertex* vertices = terrain.m_pVertices;
    const uint32_t firstCol = m_OriginX / 2;
    const uint32_t firstRow = m_OriginY / 2;
    const uint32_t lastCol = firstCol + m_CellsW;
    const uint32_t lastRow = firstRow + m_CellsH;

    for (uint32_t row = firstRow; row <= lastRow; ++row) {
        for (uint32_t col = firstCol; col <= lastCol; ++col) {
            TerrainVertex& v = vertices[row * stride + col];
            const float x0 = float(2 * col);
            const float y0 = float(2 * row);
            const float h00 = v.m_Height;
            if (col < cellsX && row < cellsY) {
                const float h10 = vertices[row * stride + col + 1].m_Height;
                const float h01 = vertices[(row + 1) * stride + col].m_Height;
                const float h11 = vertices[(row + 1) * stride + col + 1].m_Height;
                SetPlane(v.m_Plane1, K_Vector3(2.0f, 0.0f, h10 - h00),
                         K_Vector3(0.0f, 2.0f, h01 - h00), K_Vector3(x0, y0, h00));
                // Both edges start at the lower-right corner: one goes up to h11, the other along
                // the diagonal to h01.
                SetPlane(v.m_Plane2, K_Vector3(0.0f, 2.0f, h11 - h10),
                         K_Vector3(-2.0f, 2.0f, h01 - h10), K_Vector3(x0 + 2.0f, y0 + 2.0f, h11));
            } else if (col == cellsX && row == cellsY) {
                // The far corner has no cell: all four heights are its own.
                SetPlane(v.m_Plane1, K_Vector3(2.0f, 0.0f, h00 - h00),
                         K_Vector3(0.0f, 2.0f, h00 - h00), K_Vector3(x0, y0, h00));
                SetPlane(v.m_Plane2, K_Vector3(0.0f, 2.0f, h00 - h00),
                         K_Vector3(-2.0f, 2.0f, h00 - h00), K_Vector3(x0 + 2.0f, y0 + 2.0f, h00));
            }
        }
    }

    for (uint32_t row = firstRow; row <= lastRow; ++row) {
        for (uint32_t col = firstCol; col <= lastCol; ++col) {
            K_Vector3 sum;
            uint32_t count = 0;
            auto add = [&](const K_Plane& plane) {
                sum += K_Vector3(plane.a, plane.b, plane.c);
                ++count;
            };
            // Of its own cell and the one diagonally below, a vertex touches a single triangle; of
            // the cells to its left and below it touches both, since the diagonal ends there. That
            // makes six inside the grid, three along an edge and one or two at a corner, so count
            // is never 0. The conditions also keep the cell-less edge records out of the average.
            if (col < cellsX && row < cellsY) add(vertices[row * stride + col].m_Plane1);
            if (row < cellsY && col > 0) {
                add(vertices[row * stride + col - 1].m_Plane1);
                add(vertices[row * stride + col - 1].m_Plane2);
            }
            if (row > 0 && col > 0) add(vertices[(row - 1) * stride + col - 1].m_Plane2);
            if (row > 0 && col < cellsX) {
                add(vertices[(row - 1) * stride + col].m_Plane1);
                add(vertices[(row - 1) * stride + col].m_Plane2);
            }
            // Each plane normal has unit length, so every triangle weighs the same regardless of
            // its slope.
            K_Vector3 normal = sum / float(count);
            normal.Normalize();
            vertices[row * stride + col].m_Normal = normal;
        }
    }

    // The records of the last column and row have no cell. Their plane1 continues the
    // neighbouring cell's upper-right triangle through the vertex, so heights just past the far
    // edges extend the edge slope; plane2 answers the same there, except at the far corner.
    if (lastCol != cellsX && lastRow != cellsY) return;
    for (uint32_t row = firstRow; row <= lastRow; ++row) {
        for (uint32_t col = firstCol; col <= lastCol; ++col) {
            if (col != cellsX && row != cellsY) continue;
            TerrainVertex& v = vertices[row * stride + col];
            const K_Vector3 position(float(2 * col), float(2 * row), v.m_Height);
            // On the last row the source is the record below, otherwise the one to the left. At
            // the far corner the record below is itself in the last column, and this loop has
            // already extended it, so rows must be visited in ascending order.
            const K_Plane* pSource = row == cellsY ? &vertices[(row - 1) * stride + col].m_Plane2
                                                   : &vertices[row * stride + col - 1].m_Plane2;
            v.m_Plane1.SetFromNormalAndPoint(K_Vector3(pSource->a, pSource->b, pSource->c),
                                             position);
            // The far corner keeps the level plane2 that the first pass gave it.
            if (col != cellsX || row != cellsY) v.m_Plane2 = v.m_Plane1;
        }
    }
}

// Skips dry or outside branches, then at the 4 x 4-cell level counts triangles cell by cell and
// appends a group. The total comes back through pTotal; the return value is nonzero only for a
// group node with water.
uint32_t TerrainPatch::CountWaterVertices(uint32_t node, uint32_t* pTotal) {
    TerrainPatchNode& record = m_Nodes[node];
    if ((record.m_Bits & kTerrainNodeOutside) || !(record.m_Bits & kTerrainNodeWaterMask)) return 0;
    if (node < kTerrainFirstGroupNode) {
        for (uint32_t k = 0; k < 4; ++k) CountWaterVertices(4 * node + 4 + k, pTotal);
        return 0;
    }
    uint32_t col, row, size;
    GetNodeCells(node, col, row, size);
    const uint32_t endCol =
        col + size < m_OriginX / 2 + m_CellsW ? col + size : m_OriginX / 2 + m_CellsW;
    const uint32_t endRow =
        row + size < m_OriginY / 2 + m_CellsH ? row + size : m_OriginY / 2 + m_CellsH;
    uint32_t triangles = 0;
    for (uint32_t r = row; r < endRow; ++r)
        for (uint32_t c = col; c < endCol; ++c)
            triangles += TrianglesOfMask(m_pTerrain->GetWaterEdgeMask(m_pTerrain->GetVertex(c, r)));
    // Reached when the water bits came only from vertices on the far edges of the node's tiles.
    if (!triangles) return 0;
    WaterGroup group;
    group.m_Node = node;
    // The count before adding is the group's position in the list and its index into the centre
    // and radius arrays.
    group.m_Number = m_WaterGroups.GetCount();
    group.m_VertexCount = 3 * triangles;
    group.m_FirstVertex = 0;
    // Points into the list's own element, so it is valid only until the list is emptied.
    record.m_pWaterGroup = &m_WaterGroups.AddTail(group)->m_Data;
    *pTotal += group.m_VertexCount;
    return group.m_VertexCount;
}

// Writes the cell's one or two triangles at *pWrite. pLast, pSum and pLooked carry on through the
// whole group: pLast supplies a height where a region has none, the other two give the group's
// mean height.
void TerrainPatch::BuildWaterCell(uint32_t col, uint32_t row, uint32_t mask,
                                  const WaterGroup& group, uint32_t nodeCol, uint32_t nodeRow,
                                  uint32_t* pWrite, float* pLast, float* pSum, uint32_t* pLooked) {
    Terrain& terrain = *m_pTerrain;
    // Corners c0 .. c3: (col, row), (col + 1, row), (col + 1, row + 1), (col, row + 1).
    const uint32_t cornerCol[4] = {col, col + 1, col + 1, col};
    const uint32_t cornerRow[4] = {row, row, row + 1, row + 1};
    TerrainWaterVertex corners[4] = {};
    float heights[4] = {};
    // Looked up in this order, as far as the cell's triangles use them; a corner whose region
    // has no surface takes the height found last.
    const uint32_t order[4] = {1, 3, 0, 2};
    for (uint32_t i : order) {
        // Corners 1 and 3 lie on the diagonal and serve both triangles; 0 belongs only to the
        // lower-left one and 2 only to the upper-right one.
        if (i == 0 && !(mask & 1)) continue;
        if (i == 2 && !(mask & 16)) continue;
        TerrainVertex* pVertex = terrain.GetVertex(cornerCol[i], cornerRow[i]);
        float surface;
        if (pVertex->m_WaterRegion != 0 && terrain.FindWaterLevel(pVertex->m_WaterRegion, &surface))
            *pLast = surface;
        heights[i] = *pLast;
        *pSum += *pLast;
        ++*pLooked;

        uint32_t alpha = kWaterColor >> 24;
        // Shoreline is tested first, so a vertex with both flags fades out fully and the water has
        // a soft edge.
        if (pVertex->m_Flags & kTerrainShoreline) {
            alpha = 0;
        } else if (pVertex->m_Flags & kTerrainSubmerged) {
            alpha = (pVertex->m_Flags & kTerrainWaterOpacityMask) >> kTerrainWaterOpacityShift;
            if (alpha == 0) {
                alpha = kTerrainDefaultOpacity;
                // Stores the default in the grid's flag word, so later builds read 102 directly.
                // Flags are part of the state that Terrain's checksum covers, which makes this
                // more than a drawing detail.
                pVertex->m_Flags |= kTerrainDefaultOpacity << kTerrainWaterOpacityShift;
            }
        }
        TerrainWaterVertex& v = corners[i];
        v.x = float(2 * cornerCol[i]);
        v.y = float(2 * cornerRow[i]);
        v.z = *pLast;
        v.diffuse = (kWaterColor & 0x00FFFFFF) | alpha << 24;
        // One texture frame spans a full group of 4 cells: a corner 2 columns in lies halfway
        // between start and end. The v coordinate runs the opposite way, from end down to start as
        // rows increase.
        v.u1 = kWaterFrame0Start +
               (float(cornerCol[i] - nodeCol) / 4.0f) * (kWaterFrame0End - kWaterFrame0Start);
        v.v1 = kWaterFrame0End +
               (float(cornerRow[i] - nodeRow) / 4.0f) * (kWaterFrame0Start - kWaterFrame0End);
        v.u2 = v.x / float(2 * m_CellsW);
        v.v2 = v.y / float(2 * m_CellsH);
    }
    auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
        for (uint32_t i : {a, b, c}) {
            // Holds the writes inside the range counted for this group, so they cannot run into
            // the next group or past the buffers.
            if (*pWrite >= group.m_FirstVertex + group.m_VertexCount) return;
            m_pWaterVertices[*pWrite] = corners[i];
            m_pWaterVertexHeights[*pWrite] = heights[i];
            ++*pWrite;
        }
    };
    if (mask & 1) emit(0, 1, 3);
    if (mask & 16) emit(1, 2, 3);
}

// Brings the ground up to date if needed, then rebuilds all water from scratch. pChanged reports
// whether the ground was pending and is set first, because RebuildGround clears m_Changed. When
// the ground is not pending, the water bits of the last ground pass decide which branches are
// searched.
int TerrainPatch::RebuildWaterMesh(int* pChanged) {
    *pChanged = m_Changed;
    if (m_Changed && !RebuildGround()) return 0;
    // The nodes point into this list, so their pointers are cleared directly after it is emptied
    // and before the count hands out new ones.
    m_WaterGroups.RemoveAll();
    for (uint32_t n = kTerrainFirstGroupNode; n < kTerrainFirstTileNode; ++n)
        m_Nodes[n].m_pWaterGroup = nullptr;
    uint32_t total = 0;
    for (uint32_t q = 0; q < 4; ++q) CountWaterVertices(q, &total);

    FreeWater();
    // A dry patch ends here with null buffers and a count of 0, which is a success.
    if (total == 0) return 1;
    const uint32_t groupCount = m_WaterGroups.GetCount();
    m_pWaterVertices =
        static_cast<TerrainWaterVertex*>(K_AllocZeroed(total, sizeof(TerrainWaterVertex)));
    m_pWaterVertexHeights = static_cast<float*>(K_AllocZeroed(total, sizeof(float)));
    m_pGroupCentres = static_cast<K_Vector3*>(K_AllocZeroed(groupCount, sizeof(K_Vector3)));
    m_pGroupRadii = static_cast<float*>(K_AllocZeroed(groupCount, sizeof(float)));
    m_WaterVertexCount = total;
    m_pTerrain->m_SeaFloorWavesOn = 1;

    // Gives each group a consecutive range of the shared buffers: groups of 96 and 30 vertices
    // start at 0 and 96. 96 is the maximum, 16 cells with two triangles each. This must precede
    // filling, which starts at m_FirstVertex.
    uint32_t first = 0;
    for (auto* pNode = m_WaterGroups.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        pNode->m_Data.m_FirstVertex = first;
        first += pNode->m_Data.m_VertexCount;
    }
    const uint32_t patchEndCol = m_OriginX / 2 + m_CellsW;
    const uint32_t patchEndRow = m_OriginY / 2 + m_CellsH;
    for (auto* pNode = m_WaterGroups.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const WaterGroup& group = pNode->m_Data;
        uint32_t col, row, size;
        GetNodeCells(group.m_Node, col, row, size);
        const uint32_t endCol = col + size < patchEndCol ? col + size : patchEndCol;
        const uint32_t endRow = row + size < patchEndRow ? row + size : patchEndRow;
        uint32_t write = group.m_FirstVertex;
        // Starts anew for each group, so a corner without a water level takes height 0 until the
        // group's first successful lookup.
        float last = 0.0f, sum = 0.0f;
        uint32_t looked = 0;
        for (uint32_t r = row; r < endRow; ++r) {
            for (uint32_t c = col; c < endCol; ++c) {
                const uint32_t mask = m_pTerrain->GetWaterEdgeMask(m_pTerrain->GetVertex(c, r));
                if (TrianglesOfMask(mask))
                    BuildWaterCell(c, r, mask, group, col, row, &write, &last, &sum, &looked);
            }
        }
        // Averages over corner lookups, not distinct vertices, so a corner shared by several water
        // cells counts once for each.
        const float mean = looked ? sum / float(looked) : 0.0f;
        const float w = float((endCol - col) & ~1u);
        const float h = float((endRow - row) & ~1u);
        // A cell is 2 units wide, so half a group's width in world units equals its width in
        // cells. A full group is centred 4 units in from its low corner on both axes, with a
        // radius of about 5.66.
        const K_Vector3 centre(float(2 * col) + w, float(2 * row) + h, mean);
        m_pGroupCentres[group.m_Number] = centre;
        m_pGroupRadii[group.m_Number] =
            centre.Distance(K_Vector3(float(2 * col), float(2 * row), mean + 0.1f));
    }
    return 1;
}
