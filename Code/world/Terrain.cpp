/*
 * Holds the map as a grid of vertices 2 units apart and answers height, water, ground type, shade
 * and ray queries from it. Each cell is split along a diagonal into two triangles, whose planes
 * sit in the vertex at the cell's low corner; height and ray queries read those planes. Create
 * allocates the grid and its patches, and RebuildAllPatches then brings the patches, the height
 * range and the patch tree up to date. A null m_pVertices means there is no grid, and the queries
 * that need one then return a fixed fallback.
 */
#include "world/Terrain.h"

#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Crc32.h"
#include "k_standard/K_Memory.h"
#include "world/TerrainPatch.h"

#include <cmath>
#include <cstring>
#include <new>

namespace kterrain_internal {

// The cell trunc(half) when it lies in 0..limit. The range is tested on the float before any
// conversion, so huge positions and NaN answer "outside" instead of reaching an undefined
// conversion; half in (-1, 0) truncates to cell 0 as the grid's queries expect.
inline int TruncatedCell(float half, uint32_t limit, uint32_t& cell) {
    // The bound is limit + 1 because limit itself is a valid vertex line: with limit 64, 64.9
    // gives 64 and 65 is refused.
    if (!(half > -1.0f && half < float(limit) + 1.0f)) return 0;
    cell = uint32_t(int32_t(half));
    return 1;
}

// Round to nearest, ties to even, whatever rounding mode the process is in.
inline float RoundHalfEven(float v) {
    const float low = std::floor(v);
    const float rest = v - low;
    if (rest > 0.5f) return low + 1.0f;
    if (rest < 0.5f) return low;
    // Only an exact half gets here: 2.5 stays at 2, 3.5 goes to 4, and -0.5 (low is -1, odd) goes
    // to 0.
    return std::fmod(low, 2.0f) == 0.0f ? low : low + 1.0f;
}

// The cell round(half) when it lies in 0..limit (only the water test rounds).
inline int RoundedCell(float half, uint32_t limit, uint32_t& cell) {
    if (!(half > -1.0f && half < float(limit) + 1.0f)) return 0;
    const float rounded = RoundHalfEven(half);
    // The first test lets values through that round out of the range: -0.7 becomes -1 and, with
    // limit 64, 64.6 becomes 65. Both are refused here, before the unsigned conversion.
    if (rounded < 0.0f || rounded > float(limit)) return 0;
    cell = uint32_t(rounded);
    return 1;
}

// fmod(v, 2) in double, exactly: halving, truncating and doubling are exact for every float,
// and so is the difference, which is the remainder itself. A library fmod call is several times
// slower in the height query, which the simulation asks millions of times a turn.
inline double Mod2(float v) {
    // The result keeps the sign of v: -0.5 gives -0.5, which goes with cell 0, the cell
    // TruncatedCell picks for such positions.
    const double d = double(v);
    return d - 2.0 * std::trunc(d * 0.5);
}

// fmod(v, 4) in double, exactly, the same way (the ground type asks it for every unit's step).
inline double Mod4(float v) {
    const double d = double(v);
    return d - 4.0 * std::trunc(d * 0.25);
}

inline uint32_t ClampCell(uint32_t cell, uint32_t limit) {
    return cell > limit ? limit : cell;
}

// A position snapped to the 4-unit tile grid (ties go up) and held inside the map. Positions
// below 0 (and NaN) count as 0, so that no query reaches before the first vertex.
inline float SnapToTile(float v, uint32_t world) {
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > float(world)) v = float(world);
    const double rest = Mod4(v);
    // The remainder decides the side: 5 leaves 1 and goes down to 4, 6 leaves 2 and goes up to 8.
    if (rest < 2.0)
        v = float(double(v) - rest);
    else
        v = float(double(v) + (4.0 - rest));
    // Rounding up can land on the far edge, which starts no tile. In a world of 128, 127 becomes
    // 128 and is brought back to 124.
    if (v >= float(world)) v = float(world) - 4.0f;
    return v;
}

// A segment end's cell on one axis, held to 0..cells - 1.
inline uint32_t SegmentCell(float v, uint32_t cells) {
    // Written as a negated comparison so that NaN takes the first cell too. The upper end is
    // compared as a float, so the conversion below only sees values under `cells`.
    if (!(v > 0.0f)) return 0;
    const float q = v / 2.0f;
    if (q >= float(cells)) return cells - 1;
    return uint32_t(q);
}

inline uint8_t ShadeByte(float lit) {
    // The negation turns NaN into 0 as well, so the byte conversion stays within 0..255.
    if (!(lit > 0.0f)) lit = 0.0f;
    if (lit > 1.0f) lit = 1.0f;
    return uint8_t(RoundHalfEven(lit * 255.0f));
}

} // namespace kterrain_internal

using namespace kterrain_internal;

Terrain::Terrain()
    : m_DetailVariant(0), m_Climate(-1), m_LightColor1(0.75f, 0.75f, 0.75f),
      m_LightColor2(0.25f, 0.25f, 0.25f), m_RainLevel(1.0f), m_WeatherValue1(100.0f),
      m_WeatherValue2(10.0f), m_WeatherValue3(0.0f), m_WeatherValue4(100.0f),
      m_CloudDirection(1.0f, 1.0f, 0.0f), m_Precipitation(0), m_SeaFloorWavesOn(1),
      m_pCloudTexture(nullptr), m_CloudRepeat(64), m_CloudOffset(32.0f, 32.0f, 0.0f),
      m_CloudShadowsOn(1), m_WaterAnimationOn(1), m_WaterPhase(0.0f), m_NextUpdateTime(0),
      m_WaterFrame(0), m_TriangleCount(0), m_StoredLightColors(), m_CellsX(0), m_CellsY(0),
      m_VerticesX(0), m_VerticesY(0), m_WorldWidth(0), m_WorldHeight(0), m_InvWorldWidth(0.0f),
      m_InvWorldHeight(0.0f), m_PatchesX(0), m_PatchesY(0), m_pVertices(nullptr),
      m_pGroundTextureIndex(nullptr), m_pFogColours(nullptr), m_pGroundTypeSlots(),
      m_FirstGroundType(), m_pPatches(nullptr), m_MinHeight(0.0f), m_MaxHeight(0.0f),
      m_VertexLighting(1), m_PatchTree(), m_ppVisibleTiles(nullptr), m_VisibleTileCount(0),
      m_VisibleTileCapacity(0), m_ppVisiblePatches(nullptr), m_VisiblePatchCount(0) {
    // Unit length makes each cloud step in Update exactly as long as its factor g.
    m_CloudDirection.Normalize();
    // -1 marks a texture index without a type: AddGroundTypeEntry tests for it, and GetGroundType
    // hands it out.
    for (int8_t& type : m_FirstGroundType) type = -1;
}

// Any earlier grid is released first, even when the new size is then refused, so a 0 result leaves
// no grid at all. Ground types, water levels and names survive, since only Release drops them.
int Terrain::Create(uint32_t cellsX, uint32_t cellsY) {
    ReleaseGrid();
    if (cellsX < kTerrainMinCells || cellsX > kTerrainMaxCells || cellsY < kTerrainMinCells ||
        cellsY > kTerrainMaxCells)
        return 0;
    m_CellsX = cellsX;
    m_CellsY = cellsY;
    m_VerticesX = cellsX + 1;
    m_VerticesY = cellsY + 1;
    m_WorldWidth = 2 * cellsX;
    m_WorldHeight = 2 * cellsY;
    m_InvWorldWidth = 1.0f / float(m_WorldWidth);
    m_InvWorldHeight = 1.0f / float(m_WorldHeight);
    m_PatchesX = (cellsX + kTerrainPatchCells - 1) / kTerrainPatchCells;
    m_PatchesY = (cellsY + kTerrainPatchCells - 1) / kTerrainPatchCells;

    const uint32_t vertexCount = m_VerticesX * m_VerticesY;
    m_pVertices = static_cast<TerrainVertex*>(K_Alloc(sizeof(TerrainVertex) * vertexCount));
    // K_Alloc gives raw memory, so each vertex is constructed in place. ReleaseGrid frees the
    // block without running destructors.
    for (uint32_t i = 0; i < vertexCount; ++i) new (&m_pVertices[i]) TerrainVertex();
    m_pGroundTextureIndex = static_cast<uint8_t*>(K_AllocZeroed(vertexCount, 1));
    m_pFogColours = static_cast<uint32_t*>(K_AllocZeroed(vertexCount, sizeof(uint32_t)));

    const uint32_t patchCount = m_PatchesX * m_PatchesY;
    // Zeroed because a failing Init below hands a partly filled table to ReleaseGrid.
    m_pPatches = static_cast<TerrainPatch**>(K_AllocZeroed(patchCount, sizeof(TerrainPatch*)));
    for (uint32_t i = 0; i < m_PatchesY; ++i) {
        for (uint32_t j = 0; j < m_PatchesX; ++j) {
            // The last column and row of patches take what is left over.
            const uint32_t w = j + 1 < m_PatchesX ? kTerrainPatchCells : cellsX - 32 * j;
            // With 32-cell patches, 80 cells make three columns; the last is 80 - 64 = 16 cells
            // wide and starts at world x 128, as a cell spans 2 units.
            const uint32_t h = i + 1 < m_PatchesY ? kTerrainPatchCells : cellsY - 32 * i;
            TerrainPatch* pPatch = K_New<TerrainPatch>(this);
            // Stored before Init runs, so that a failure there still lets ReleaseGrid delete this
            // patch.
            m_pPatches[i * m_PatchesX + j] = pPatch;
            if (!pPatch->Init(w, h, 64 * j, 64 * i)) {
                ReleaseGrid();
                return 0;
            }
        }
    }
    InitPatchTree();
    m_LightColor1 = K_Color(0.75f, 0.75f, 0.75f);
    m_LightColor2 = K_Color(0.25f, 0.25f, 0.25f);
    return 1;
}

void Terrain::Release() {
    ReleaseGrid();
    ClearGroundTypes();
    m_WaterLevels.RemoveAll();
    m_TextureSetName = K_String();
    m_WaterPatternName = K_String();
}

// Drops everything whose size depends on the grid. The patches have to go before their counts are
// zeroed, because the loop takes its length from m_PatchesX and m_PatchesY.
void Terrain::ReleaseGrid() {
    if (m_pPatches) {
        for (uint32_t i = 0; i < m_PatchesX * m_PatchesY; ++i) K_Delete(m_pPatches[i]);
        K_Free(m_pPatches);
        m_pPatches = nullptr;
    }
    K_Free(m_pVertices);
    m_pVertices = nullptr;
    K_Free(m_pGroundTextureIndex);
    m_pGroundTextureIndex = nullptr;
    K_Free(m_pFogColours);
    m_pFogColours = nullptr;
    K_Free(m_ppVisibleTiles);
    m_ppVisibleTiles = nullptr;
    K_Free(m_ppVisiblePatches);
    m_ppVisiblePatches = nullptr;
    m_VisibleTileCount = m_VisibleTileCapacity = m_VisiblePatchCount = 0;
    for (TerrainTreeNode& node : m_PatchTree) node = TerrainTreeNode();
    m_VertexBits.Free();
    m_CellsX = m_CellsY = m_VerticesX = m_VerticesY = 0;
    m_WorldWidth = m_WorldHeight = 0;
    m_InvWorldWidth = m_InvWorldHeight = 0.0f;
    m_PatchesX = m_PatchesY = 0;
    m_MinHeight = m_MaxHeight = 0.0f;
}

float Terrain::GetHeight(float x, float y) const {
    return GetHeightAndNormal(x, y, nullptr);
}

// Solves the plane equation a*x + b*y + c*z + d = 0 for z, so the result follows the stored planes
// and not the vertex heights directly. Outside the grid it returns 0 and leaves *pNormal
// untouched.
float Terrain::GetHeightAndNormal(float x, float y, K_Vector3* pNormal) const {
    uint32_t col, row;
    if (!m_pVertices || !TruncatedCell(0.5f * x, m_CellsX, col) ||
        !TruncatedCell(0.5f * y, m_CellsY, row))
        return 0.0f;
    const double fx = Mod2(x);
    const double fy = Mod2(y);
    const TerrainVertex& vertex = m_pVertices[row * m_VerticesX + col];
    // fx + fy = 2 is the diagonal between the cell's two triangles, and points on it belong to the
    // second. At (5, 3) the cell is (2, 1) and both remainders are 1, so m_Plane2 is used.
    const K_Plane& plane = fx + fy < 2.0 ? vertex.m_Plane1 : vertex.m_Plane2;
    if (pNormal) pNormal->Set(plane.a, plane.b, plane.c);
    return -(plane.a * x + plane.b * y + plane.d) / plane.c;
}

K_Vector3 Terrain::GetVertexPosition(uint32_t col, uint32_t row) const {
    if (!m_pVertices) return K_Vector3();
    col = ClampCell(col, m_CellsX);
    row = ClampCell(row, m_CellsY);
    return K_Vector3(float(2 * col), float(2 * row), m_pVertices[row * m_VerticesX + col].m_Height);
}

void Terrain::GetVertexNormal(K_Vector3& out, uint32_t index) const {
    // The null test must come first: without a grid m_VerticesX is 0 and the division would fail.
    // For an index past the last vertex `out` keeps its old value.
    if (!m_pVertices || index / m_VerticesX >= m_VerticesY) return;
    out = m_pVertices[index].m_Normal;
}

// Takes the nearest vertex, while GetWaterRegionAt takes the cell's low corner: x = 3.5 gives
// column 2 here and column 1 there.
int Terrain::IsWaterAt(float x, float y, int anyWater) const {
    uint32_t col, row;
    if (!m_pVertices || !RoundedCell(0.5f * x, m_CellsX, col) ||
        !RoundedCell(0.5f * y, m_CellsY, row))
        return 0;
    return IsWaterAtCell(col, row, anyWater);
}

int Terrain::IsWaterAtCell(uint32_t col, uint32_t row, int anyWater) const {
    if (!m_pVertices || col > m_CellsX || row > m_CellsY) return 0;
    const TerrainVertex& vertex = m_pVertices[row * m_VerticesX + col];
    // A vertex may belong to a water region without being submerged; anyWater accepts those too.
    return vertex.m_WaterRegion != 0 && (anyWater || (vertex.m_Flags & kTerrainSubmerged));
}

int Terrain::GetWaterRegionAt(float x, float y, uint32_t* pId) const {
    uint32_t col, row;
    if (!m_pVertices || !TruncatedCell(0.5f * x, m_CellsX, col) ||
        !TruncatedCell(0.5f * y, m_CellsY, row))
        return 0;
    return GetWaterRegionAtCell(col, row, pId);
}

int Terrain::GetWaterRegionAtCell(uint32_t col, uint32_t row, uint32_t* pId) const {
    if (!m_pVertices || col > m_CellsX || row > m_CellsY) return 0;
    const uint32_t region = m_pVertices[row * m_VerticesX + col].m_WaterRegion;
    // Region 0 stands for no region, and *pId is then left as it was.
    if (region == 0) return 0;
    if (pId) *pId = region;
    return 1;
}

// The first entry with the id wins if the list holds several. *pHeight is written only on success,
// so callers must check the result.
int Terrain::FindWaterLevel(uint32_t regionId, float* pHeight) const {
    for (auto* pNode = m_WaterLevels.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        if (pNode->m_Data.m_RegionId == regionId) {
            *pHeight = pNode->m_Data.m_Height;
            return 1;
        }
    }
    return 0;
}

int Terrain::GetWaterLevelAt(float x, float y, float* pLevel) const {
    *pLevel = 0.0f;
    uint32_t col, row;
    // TruncatedCell alone would accept positions just below 0 as cell 0, hence the separate sign
    // test, which NaN fails as well.
    if (!m_pVertices || !(x >= 0.0f && y >= 0.0f) || !TruncatedCell(0.5f * x, m_CellsX, col) ||
        !TruncatedCell(0.5f * y, m_CellsY, row))
        return 0;
    // Region 0 means "no region": it has no surface even if the level lists one for id 0.
    const uint32_t region = m_pVertices[row * m_VerticesX + col].m_WaterRegion;
    float surface;
    if (region == 0 || !FindWaterLevel(region, &surface)) return 0;
    // The ground must lie strictly below the surface: land exactly at water level counts as dry.
    if (!(GetHeight(x, y) < surface)) return 0;
    *pLevel = surface;
    return 1;
}

// A result of 1 means a depth above 0, because GetWaterLevelAt has already required ground below
// the surface. A surface at 10 over ground at 7.5 gives 2.5.
int Terrain::GetWaterDepthAt(float x, float y, float* pDepth) const {
    float surface;
    *pDepth = 0.0f;
    if (!GetWaterLevelAt(x, y, &surface)) return 0;
    *pDepth = surface - GetHeight(x, y);
    return 1;
}

// Replaces the destination's contents and keeps the list order, which decides between entries with
// the same id in FindWaterLevel.
void Terrain::CopyWaterLevels(K_List<WaterLevel>& destination) const {
    destination.RemoveAll();
    for (auto* pNode = m_WaterLevels.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        destination.AddTail(pNode->m_Data);
}

// Reads one vertex per 4-unit tile: (5, 6) snaps to (4, 8), which is column 2, row 4. The vertex's
// texture index then selects the type, or -1 if none was registered for it.
int32_t Terrain::GetGroundType(float x, float y) const {
    if (!m_pVertices) return -1;
    const float sx = SnapToTile(x, m_WorldWidth);
    const float sy = SnapToTile(y, m_WorldHeight);
    const uint32_t col = ClampCell(uint32_t(0.5f * sx), m_CellsX);
    const uint32_t row = ClampCell(uint32_t(0.5f * sy), m_CellsY);
    return m_FirstGroundType[m_pGroundTextureIndex[row * m_VerticesX + col]];
}

int Terrain::GetGroundColor(uint8_t textureIndex, K_Color& out) const {
    const auto* pNode = m_pGroundTypeSlots[textureIndex];
    if (!pNode) return 0;
    out = pNode->m_Data.m_MinimapColor;
    return 1;
}

// When a texture index is added twice, the slot follows the latest entry but the type stays with
// the first that was not negative. After types 3 and 5, GetGroundType answers 3 while
// GetGroundColor reads the second entry's colour.
void Terrain::AddGroundTypeEntry(const GroundTypeEntry& entry) {
    auto* pNode = m_GroundTypes.AddTail(entry);
    m_pGroundTypeSlots[entry.m_TextureIndex] = pNode;
    if (m_FirstGroundType[entry.m_TextureIndex] < 0)
        m_FirstGroundType[entry.m_TextureIndex] = int8_t(entry.m_GroundType);
}

void Terrain::ClearGroundTypes() {
    m_GroundTypes.RemoveAll();
    // The slots point at nodes of the list just emptied, so they must be cleared along with it.
    for (auto*& pSlot : m_pGroundTypeSlots) pSlot = nullptr;
    for (int8_t& type : m_FirstGroundType) type = -1;
}

// Tells which triangles of the cell at pVertex carry water surface: 1 for the one at the low
// corner, 16 for the other. It also changes the grid, setting kTerrainWaterEdge on the corners of
// triangles that mix shoreline with open water; it does not clear that flag. pVertex must point
// into m_pVertices, since its index comes from pointer subtraction.
uint32_t Terrain::GetWaterEdgeMask(const TerrainVertex* pVertex) {
    if (!m_pVertices) return 0;
    const uint32_t index = uint32_t(pVertex - m_pVertices);
    const uint32_t col = index % m_VerticesX;
    const uint32_t row = index / m_VerticesX;
    // The last column and row of vertices start no cell, and their neighbours would lie outside
    // the array or in the next row.
    if (col >= m_CellsX || row >= m_CellsY) return 0;
    TerrainVertex* c = &m_pVertices[index];
    TerrainVertex* e = c + 1;
    TerrainVertex* d = c + m_VerticesX;
    TerrainVertex* b = d + 1;
    constexpr uint32_t kWet = kTerrainSubmerged | kTerrainShoreline;
    uint32_t result = 0;
    // A water-surface triangle has every corner wet and at least one corner under water.
    auto test = [&](TerrainVertex* p0, TerrainVertex* p1, TerrainVertex* p2, uint32_t bit) {
        if (!(p0->m_Flags & kWet) || !(p1->m_Flags & kWet) || !(p2->m_Flags & kWet)) return;
        const int shore0 = (p0->m_Flags & kTerrainShoreline) != 0;
        const int shore1 = (p1->m_Flags & kTerrainShoreline) != 0;
        const int shore2 = (p2->m_Flags & kTerrainShoreline) != 0;
        if (shore0 && shore1 && shore2) return;
        result |= bit;
        if (shore0 || shore1 || shore2) {
            p0->m_Flags |= kTerrainWaterEdge;
            p1->m_Flags |= kTerrainWaterEdge;
            p2->m_Flags |= kTerrainWaterEdge;
        }
    };
    test(c, e, d, 1);
    test(b, e, d, 16);
    return result;
}

int Terrain::IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3* pHit,
                          K_Vector3* pNormal) const {
    // The reach scales with the length of `direction`: a unit vector reaches a million units.
    return IntersectSegment(origin, origin + direction * 1e6f, pHit, pNormal);
}

// Tests the segment against one triangle: the low corner with its x and y neighbours, or, for
// `upper`, those neighbours with the far corner. col and row must name a real cell, below m_CellsX
// and m_CellsY, as the vertices one further on are read. The outputs are written only on a hit.
int Terrain::TestTriangle(uint32_t col, uint32_t row, int upper, const K_Vector3 segment[2],
                          K_Vector3* pHit, K_Vector3* pNormal) const {
    const TerrainVertex* p00 = &m_pVertices[row * m_VerticesX + col];
    const float x0 = float(2 * col);
    const float y0 = float(2 * row);
    const K_Vector3 e(x0 + 2.0f, y0, p00[1].m_Height);
    const K_Vector3 d(x0, y0 + 2.0f, p00[m_VerticesX].m_Height);
    const K_Plane& plane = upper ? p00->m_Plane2 : p00->m_Plane1;
    K_Vector3 point;
    int hit;
    if (upper)
        hit = IntersectSegmentTriangle(
            segment[0], segment[1], e, d,
            K_Vector3(x0 + 2.0f, y0 + 2.0f, p00[m_VerticesX + 1].m_Height), plane, point);
    else
        hit = IntersectSegmentTriangle(segment[0], segment[1], K_Vector3(x0, y0, p00->m_Height), e,
                                       d, plane, point);
    if (!hit) return 0;
    if (pHit) *pHit = point;
    if (pNormal) pNormal->Set(plane.a, plane.b, plane.c);
    return 1;
}

// Low triangle first. Walking forward along the major axis, x + y never falls, because the minor
// axis moves no faster, so the segment meets the low triangle before the upper one and the first
// hit is the nearer. TestCellBackward reverses the order for the same reason.
int Terrain::TestCellForward(uint32_t col, uint32_t row, const K_Vector3 segment[2],
                             K_Vector3* pHit, K_Vector3* pNormal) const {
    return TestTriangle(col, row, 0, segment, pHit, pNormal) ||
           TestTriangle(col, row, 1, segment, pHit, pNormal);
}

int Terrain::TestCellBackward(uint32_t col, uint32_t row, const K_Vector3 segment[2],
                              K_Vector3* pHit, K_Vector3* pNormal) const {
    return TestTriangle(col, row, 1, segment, pHit, pNormal) ||
           TestTriangle(col, row, 0, segment, pHit, pNormal);
}

int Terrain::FindCellHit(uint32_t col, uint32_t row, int forward, const K_Vector3 segment[2],
                         K_Vector3* pHit, K_Vector3* pNormal) const {
    return forward ? TestCellForward(col, row, segment, pHit, pNormal)
                   : TestCellBackward(col, row, segment, pHit, pNormal);
}

// Handles a segment with no horizontal travel: it hits when the ground height lies between its two
// z values, ends included. The ends may come in either order.
int Terrain::IntersectVertical(const K_Vector3 segment[2], K_Vector3* pHit,
                               K_Vector3* pNormal) const {
    const float x = segment[0].x;
    const float y = segment[0].y;
    // Outside the grid GetHeightAndNormal answers 0, which would pass for ground at height 0.
    if (!(x >= 0.0f && x <= float(m_WorldWidth) && y >= 0.0f && y <= float(m_WorldHeight)))
        return 0;
    K_Vector3 normal;
    const float h = GetHeightAndNormal(x, y, &normal);
    const float z0 = segment[0].z < segment[1].z ? segment[0].z : segment[1].z;
    const float z1 = segment[0].z < segment[1].z ? segment[1].z : segment[0].z;
    if (!(h >= z0 && h <= z1)) return 0;
    if (pHit) pHit->Set(x, y, h);
    if (pNormal) *pNormal = normal;
    return 1;
}

// Clips the segment to the map, then walks the cells it crosses from start to end and returns the
// first hit. The outputs stay untouched when there is none.
int Terrain::IntersectSegment(const K_Vector3& start, const K_Vector3& end, K_Vector3* pHit,
                              K_Vector3* pNormal) const {
    if (!m_pVertices) return 0;
    K_Vector3 segment[2] = {start, end};
    // Stopping 0.01 short of the far edge keeps both ends inside the last cell, where all four
    // corner vertices exist.
    if (!ClipSegmentToRangeX(segment, 0.0f, float(m_WorldWidth) - 0.01f)) return 0;
    if (!ClipSegmentToRangeY(segment, 0.0f, float(m_WorldHeight) - 0.01f)) return 0;
    // NaN or infinite ends survive the clip as non-numbers: nothing to walk.
    for (const K_Vector3& p : segment)
        if (!(p.x >= 0.0f && p.x <= float(m_WorldWidth) && p.y >= 0.0f &&
              p.y <= float(m_WorldHeight)))
            return 0;
    const float dx = segment[1].x - segment[0].x;
    const float dy = segment[1].y - segment[0].y;
    // Equal x and y would make the slope below 0 / 0.
    if (dx == 0.0f && dy == 0.0f) return IntersectVertical(segment, pHit, pNormal);

    // Walk the major axis a one column (or row) at a time; in each, visit the cells of the minor
    // axis b crossed between entering and leaving it, in order along the segment.
    const int xMajor = std::fabs(dx) > std::fabs(dy);
    const float a0 = xMajor ? segment[0].x : segment[0].y;
    const float a1 = xMajor ? segment[1].x : segment[1].y;
    const float b0 = xMajor ? segment[0].y : segment[0].x;
    const float b1 = xMajor ? segment[1].y : segment[1].x;
    const uint32_t cellsA = xMajor ? m_CellsX : m_CellsY;
    const uint32_t cellsB = xMajor ? m_CellsY : m_CellsX;
    const int forward = a1 > a0;
    const uint32_t endA = SegmentCell(a1, cellsA);
    const uint32_t endB = SegmentCell(b1, cellsB);
    // Minor travel per unit of major travel.
    const float slope = (b1 - b0) / std::fabs(a1 - a0);
    uint32_t ca = SegmentCell(a0, cellsA);
    uint32_t cb = SegmentCell(b0, cellsB);
    const float firstBoundary = forward ? float(2 * (ca + 1)) : float(2 * ca);
    // The minor coordinate where the segment leaves its first column. From (3, 1) to (9, 4) the
    // slope is 0.5 and the first boundary is x = 4, so this is 1.5; each further column adds 1.
    // The walk visits (1,0), (2,0), (2,1), (3,1), (4,1) and (4,2).
    float bAtBoundary = b0 + std::fabs(firstBoundary - a0) * slope;
    const float step = 2.0f * slope;
    for (;;) {
        // The last column ends at the segment's own end cell, so rounding gathered in bAtBoundary
        // cannot carry the walk past it.
        const uint32_t cbExit = ca == endA ? endB : SegmentCell(bAtBoundary, cellsB);
        for (;;) {
            const uint32_t col = xMajor ? ca : cb;
            const uint32_t row = xMajor ? cb : ca;
            if (FindCellHit(col, row, forward, segment, pHit, pNormal)) return 1;
            // Checked after the test, so the exit cell is tested too; cb then stays put as the
            // entry cell of the next column.
            if (cb == cbExit) break;
            cb = cb < cbExit ? cb + 1 : cb - 1;
        }
        if (ca == endA) return 0;
        ca = forward ? ca + 1 : ca - 1;
        bAtBoundary += step;
    }
}

uint32_t Terrain::GetShadeAt(float x, float y) const {
    if (!m_pVertices) return 0xFF000000;
    uint32_t col = 0, row = 0;
    // Positions off the grid move to the nearest edge and NaN goes to 0. GetShadeAtCell answers
    // opaque black for those edges.
    if (!TruncatedCell(0.5f * x, m_CellsX, col)) col = x > 0.0f ? m_CellsX : 0;
    if (!TruncatedCell(0.5f * y, m_CellsY, row)) row = y > 0.0f ? m_CellsY : 0;
    return GetShadeAtCell(col, row);
}

uint32_t Terrain::GetShadeAtCell(uint32_t col, uint32_t row) const {
    if (!m_pVertices) return 0xFF000000;
    col = ClampCell(col, m_CellsX);
    row = ClampCell(row, m_CellsY);
    if (col == 0 || col == m_CellsX || row == 0 || row == m_CellsY) return 0xFF000000;
    return ShadeVertex(m_pVertices[row * m_VerticesX + col]);
}

// Adds two lights per channel: colour 1 weighted by the direct shade and the scale byte in the
// flags, colour 2 by the ambient shade alone. A white vertex with all three at 255 gives 0.75 +
// 0.25 = 1 under the default colours, so 255; without ambient it gives 191.
uint32_t Terrain::ShadeVertex(const TerrainVertex& vertex) const {
    const float red = float((vertex.m_Color >> 16) & 0xFF) / 255.0f;
    const float green = float((vertex.m_Color >> 8) & 0xFF) / 255.0f;
    const float blue = float(vertex.m_Color & 0xFF) / 255.0f;
    const float scale = float((vertex.m_Flags >> kTerrainLightScaleShift) & 0xFF) / 255.0f;
    const float s1 = float(vertex.m_DirectShade) / 255.0f * scale;
    const float s2 = float(vertex.m_AmbientShade) / 255.0f;
    const uint32_t r = ShadeByte(m_LightColor1.r * s1 * red + m_LightColor2.r * s2 * red);
    const uint32_t g = ShadeByte(m_LightColor1.g * s1 * green + m_LightColor2.g * s2 * green);
    const uint32_t b = ShadeByte(m_LightColor1.b * s1 * blue + m_LightColor2.b * s2 * blue);
    return 0xFF000000 | r << 16 | g << 8 | b;
}

// Create does not size the bits and ReleaseGrid frees them, so call this after each Create. The
// bit methods below ignore an index past the current bit count.
void Terrain::ResizeVertexBits() {
    m_VertexBits.Resize(m_VerticesX * m_VerticesY);
}

void Terrain::SetVertexFogColour(uint32_t index, uint32_t argb) {
    if (m_pFogColours && index < m_VerticesX * m_VerticesY) m_pFogColours[index] = argb;
}

uint32_t Terrain::GetVertexFogColour(uint32_t index) const {
    return m_pFogColours && index < m_VerticesX * m_VerticesY ? m_pFogColours[index] : 0;
}

int Terrain::TestVertexBit(uint32_t index) const {
    return index < m_VertexBits.GetBitCount() ? m_VertexBits.Test(index) : 0;
}

void Terrain::SetVertexBit(uint32_t index) {
    if (index < m_VertexBits.GetBitCount()) m_VertexBits.Set(index);
}

void Terrain::ClearVertexBit(uint32_t index) {
    if (index < m_VertexBits.GetBitCount()) m_VertexBits.Clear(index);
}

void Terrain::SetRainLevel(float f) {
    if (!(f > 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    // Stored as 0..100: an argument of 0.5 becomes 50, and Update turns that into a cloud step of
    // 0.25.
    m_RainLevel = f * 100.0f;
}

void Terrain::Update(uint32_t now) {
    // At most one step per call, and the next is timed from `now`, so a long pause is not caught
    // up. After a step at 100, calls up to 126 do nothing.
    if (now < m_NextUpdateTime) return;
    m_WaterPhase += 4.5f;
    if (m_WaterPhase < 0.0f) m_WaterPhase = 0.0f;
    m_NextUpdateTime = now + 27;
    // The water phase has already advanced here; only the cloud movement stops.
    if (!m_CloudShadowsOn) return;
    const float g = m_RainLevel / 100.0f * 0.5f;
    m_CloudOffset.x += m_CloudDirection.x * g;
    m_CloudOffset.y += m_CloudDirection.y * g;
    m_CloudOffset.z += m_CloudDirection.z * g;
    const float repeat = float(m_CloudRepeat);
    for (float* pOffset : {&m_CloudOffset.x, &m_CloudOffset.y}) {
        // A single correction is enough while a step is shorter than the repeat: with a repeat of
        // 64, 64.2 becomes 0.2.
        if (*pOffset > repeat) *pOffset -= repeat;
        if (*pOffset < 0.0f) *pOffset += repeat;
    }
}

// Pass `planes` nonzero after vertex heights have changed: GetHeight and the ray tests read the
// stored planes, which otherwise stay as they were.
void Terrain::RebuildAllPatches(int planes, int lighting) {
    if (!m_pPatches) return;
    m_VertexLighting = lighting;
    const uint32_t patchCount = m_PatchesX * m_PatchesY;
    for (uint32_t i = 0; i < patchCount; ++i) {
        TerrainPatch* pPatch = m_pPatches[i];
        pPatch->m_Changed = 1;
        if (planes) pPatch->ComputePlanesAndNormals();
        int changed;
        pPatch->RebuildWaterMesh(&changed);
    }
    // Starting from the first patch instead of 0 gives a map that lies wholly above 0 its true
    // minimum.
    m_MinHeight = m_pPatches[0]->m_MinHeight;
    m_MaxHeight = m_pPatches[0]->m_MaxHeight;
    for (uint32_t i = 1; i < patchCount; ++i) {
        if (m_pPatches[i]->m_MinHeight < m_MinHeight) m_MinHeight = m_pPatches[i]->m_MinHeight;
        if (m_pPatches[i]->m_MaxHeight > m_MaxHeight) m_MaxHeight = m_pPatches[i]->m_MaxHeight;
    }
    // The tree's spheres follow the patches' (at Create every patch is still empty).
    ComputeTreeSpheres();
    CullPatches();
}

// Redoes only the water meshes and the tree's spheres. Planes, the height range and the visible
// set keep their values.
void Terrain::RebuildWaterMeshes() {
    if (!m_pPatches) return;
    for (uint32_t i = 0; i < m_PatchesX * m_PatchesY; ++i) {
        m_pPatches[i]->m_Changed = 1;
        int changed;
        m_pPatches[i]->RebuildWaterMesh(&changed);
    }
    ComputeTreeSpheres();
}

uint32_t Terrain::ComputeChecksum() const {
    const uint32_t vertexCount = m_VerticesX * m_VerticesY;
    // 57 is what the loop writes per vertex: two planes of 16, a normal of 12, three fields of 4
    // and one texture byte. A new `put` needs its bytes added here, or it writes past the buffer.
    const size_t size = 8 + size_t(vertexCount) * 57 + size_t(m_WaterLevels.GetCount()) * 8 + 256;
    uint8_t* pBytes = static_cast<uint8_t*>(K_Alloc(size));
    uint8_t* p = pBytes;
    auto put = [&p](const void* value, size_t bytes) {
        std::memcpy(p, value, bytes);
        p += bytes;
    };
    put(&m_CellsX, 4);
    put(&m_CellsY, 4);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const TerrainVertex& v = m_pVertices[i];
        put(&v.m_Plane1, 16);
        put(&v.m_Plane2, 16);
        put(&v.m_Normal, 12);
        put(&v.m_Height, 4);
        // The flags go in whole, including the kTerrainWaterEdge that GetWaterEdgeMask sets, so
        // checksums compare only when taken at the same stage.
        put(&v.m_Flags, 4);
        put(&v.m_WaterRegion, 4);
        put(&m_pGroundTextureIndex[i], 1);
    }
    for (auto* pNode = m_WaterLevels.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        put(&pNode->m_Data.m_RegionId, 4);
        put(&pNode->m_Data.m_Height, 4);
    }
    put(m_FirstGroundType, 256);
    const uint32_t crc = K_Crc32(pBytes, size_t(p - pBytes));
    K_Free(pBytes);
    return crc;
}

void Terrain::CellToWorld(uint32_t col, uint32_t row, float& x, float& y) {
    x = float(2 * col);
    y = float(2 * row);
}

void Terrain::WorldToCell(float x, float y, uint32_t& col, uint32_t& row) {
    // No upper clamp; positions past the int range are held at its top instead of reaching an
    // undefined conversion.
    auto cell = [](float v) -> uint32_t {
        // NaN and negative positions give cell 0; 7.9 gives 3. A position beyond the map is not
        // reported, so the caller has to compare the result with the grid size.
        if (!(v > 0.0f)) return 0;
        const float half = 0.5f * v;
        return half >= 2147483648.0f ? 0x7FFFFFFFu : uint32_t(half);
    };
    col = cell(x);
    row = cell(y);
}
