/*
 * Lays a textured rectangle over the terrain by copying the ground vertices beneath it, raising
 * them a little and giving them texture coordinates turned about the rectangle's centre. Init or
 * InitLit sizes the decal and resets its settings, so material, lift, colour and filter are set
 * afterwards, followed by the matching Build or BuildLit. An unshared decal keeps its mesh for
 * Draw or DrawLit, while a shared one writes straight into the triangle batcher and has no draw of
 * its own. One template builds both vertex formats, with small overloads hiding their differences.
 * TerrainDecalRenderer wraps an unshared, unlit decal and enlarges it when needed.
 */
#include "render/TerrainDecal.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_Matrix.h"
#include "world/FOW.h"
#include "world/Terrain.h"

#include <cfloat>
#include <cmath>

namespace terrain_decal {
namespace {

// Distance along the terrain normal, which keeps the decal out of the ground's own plane, where
// the two would flicker against each other.
constexpr float kDefaultLift = 0.05f;
constexpr float kSqrt2 = 1.4142135f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
// Indices are 16 bits: a grid of more vertices than they address is never built.
constexpr uint32_t kMostVertices = 65536;
// The adapter grows its decal for larger rectangles up to this side; beyond it nothing draws.
constexpr float kLargestRendererExtent = 256.0f;

// Cell index of a world coordinate, truncated and held to 0..limit (in float first, so that a
// far or negative value never reaches an undefined conversion).
uint32_t CellOf(float world, uint32_t limit) {
    // A cell is 2 world units wide: 7.9 gives cell 3. The negated test below also sends NaN to 0.
    const float cell = world / 2.0f;
    if (!(cell > 0.0f)) return 0;
    if (cell >= float(limit)) return limit;
    return uint32_t(cell);
}

void SetNormalVertex(BatchNormalVertex& v, const K_Vector3& at, const K_Vector3& normal,
                     uint32_t colour) {
    v.x = at.x, v.y = at.y, v.z = at.z;
    v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
    v.diffuse = colour;
}

void SetTexturePair(BatchNormalVertex& v, float u, float t) {
    v.u = u, v.v = t;
}

// This format has no normal, so the argument is ignored. The specular colour and second texture
// pair are only starting values, which LightVertices replaces.
void SetNormalVertex(BatchTwoTexVertex& v, const K_Vector3& at, const K_Vector3&,
                     uint32_t colour) {
    v.x = at.x, v.y = at.y, v.z = at.z;
    v.diffuse = colour;
    v.specular = kBlack;
    v.u1 = v.v1 = 0.0f;
}

void SetTexturePair(BatchTwoTexVertex& v, float u, float t) {
    v.u0 = u, v.v0 = t;
}

// The vertex pointer's type picks the batcher's format, so BuildMesh can make the same call for
// both. The base it receives is added to each index.
int LockBatch(uint32_t v, uint32_t i, BatchNormalVertex** ppV, uint16_t** ppI, K_Material* pM,
              uint32_t* pBase) {
    return TriangleBatcher::LockNormal(v, i, ppV, ppI, pM, pBase);
}
int LockBatch(uint32_t v, uint32_t i, BatchTwoTexVertex** ppV, uint16_t** ppI, K_Material* pM,
              uint32_t* pBase) {
    return TriangleBatcher::LockTwoTex(v, i, ppV, ppI, pM, pBase);
}
void UnlockBatch(BatchNormalVertex*, uint32_t v, uint32_t i) {
    TriangleBatcher::UnlockNormal(v, i);
}
void UnlockBatch(BatchTwoTexVertex*, uint32_t v, uint32_t i) {
    TriangleBatcher::UnlockTwoTex(v, i);
}

// The unused array is passed as well, so that the template can make one call and let the output
// pointer's type choose.
void OwnArray(std::vector<BatchNormalVertex>& normal, std::vector<BatchTwoTexVertex>&,
              BatchNormalVertex** ppOut) {
    *ppOut = normal.data();
}
void OwnArray(std::vector<BatchNormalVertex>&, std::vector<BatchTwoTexVertex>& lit,
              BatchTwoTexVertex** ppOut) {
    *ppOut = lit.data();
}

} // namespace
} // namespace terrain_decal

// With zero room for vertices, a build before Init produces nothing; TerrainDecalRenderer also
// reads that zero as a decal not yet made.
TerrainDecal::TerrainDecal()
    : m_Shared(0), m_Lit(0), m_GridSide(0), m_MaxVertices(0), m_MaxIndices(0),
      m_pMaterial(nullptr), m_Lift(0.0f), m_Colour(0), m_pCellFilter(nullptr),
      m_pFilterData(nullptr), m_VertexCount(0), m_IndexCount(0) {}

TerrainDecal::~TerrainDecal() {
    Release();
}

void TerrainDecal::Init(float extent, int shared) {
    Setup(extent, shared, 0);
}

void TerrainDecal::InitLit(float extent, int shared) {
    Setup(extent, shared, 1);
}

// n = trunc(s x sqrt 2 / 2) + 3 vertices a side covers a rectangle of larger side s at any
// turn; the index room is six for each cell of the (n - 1)-square.
void TerrainDecal::Setup(float extent, int shared, int lit) {
    using namespace terrain_decal;
    Release();
    // For an extent of 10, half is 7.07, so a side has 7 + 3 = 10 vertices. A turned rectangle
    // then spans 14.14 units, or 7.07 cells; its end cells differ by at most 8, and the closing
    // vertices bring that to 10. The room is 100 vertices and 54 x 9 = 486 indices, six for each
    // of 81 cells.
    const float half = extent * kSqrt2 / 2.0f;
    // The cap of 60000 keeps the conversion defined and side x side within 32 bits, so the test
    // against kMostVertices sees the true product. A NaN or negative extent gives the smallest
    // side, 3.
    const uint32_t side = (half > 0.0f ? (half < 60000.0f ? uint32_t(half) : 60000u) : 0u) + 3;
    const uint32_t a = side - 3;
    m_Shared = shared != 0;
    m_Lit = lit;
    m_GridSide = side;
    m_MaxVertices = side * side;
    m_MaxIndices = (6 * a + 12) * (a + 2);
    if (m_MaxVertices > kMostVertices) {
        // Larger than 16-bit indices address: such a decal builds nothing.
        m_MaxVertices = m_MaxIndices = 0;
    }
    if (!m_Shared) {
        if (lit)
            m_LitVertices.assign(m_MaxVertices, BatchTwoTexVertex{});
        else
            m_Vertices.assign(m_MaxVertices, BatchNormalVertex{});
        m_Indices.assign(m_MaxIndices, 0);
    }
    // Every set-up puts these back to their defaults, and Release has already cleared the cell
    // filter, so owners apply their settings after Init.
    m_pMaterial = nullptr;
    m_Lift = kDefaultLift;
    m_Colour = kWhite;
}

void TerrainDecal::SetColor(const K_Color* pColour) {
    if (!pColour) return;
    // A copy is packed because UpdatePacked changes the colour it is called on. A null colour
    // keeps the present one.
    K_Color colour = *pColour;
    colour.UpdatePacked();
    m_Colour = colour.packed;
}

// The filter runs during a build with the terrain's own column and row, and a zero result leaves
// out that cell's two triangles; its vertices are still written. A null filter admits every cell.
// The user pointer must stay valid for as long as builds use it.
void TerrainDecal::SetCellFilter(CellFilter filter, void* pUser) {
    m_pCellFilter = filter;
    m_pFilterData = pUser;
}

// Needs a decal set up by Init; one from InitLit has the other vertex format and ends up empty.
void TerrainDecal::Build(const Terrain* pTerrain, float x, float y, float width, float height,
                         float rotation) {
    BuildMesh<BatchNormalVertex>(pTerrain, x, y, width, height, rotation, 0);
}

void TerrainDecal::BuildLit(const Terrain* pTerrain, float x, float y, float width,
                            float height, float rotation) {
    BuildMesh<BatchTwoTexVertex>(pTerrain, x, y, width, height, rotation, 1);
}

template <class Vertex>
void TerrainDecal::BuildMesh(const Terrain* pTerrain, float cx, float cy, float width,
                             float height, float rotation, int lit) {
    using namespace terrain_decal;
    // Cleared before any test, so each early return leaves a decal that draws nothing instead of
    // the previous mesh.
    m_VertexCount = m_IndexCount = 0;
    if (!pTerrain || !pTerrain->GetVertices() || lit != m_Lit) return;
    // Written as negated comparisons so that NaN fails too; both sizes are divisors further down.
    if (!(width > 0.0f) || !(height > 0.0f)) return;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(width) ||
        !std::isfinite(height) || !std::isfinite(rotation))
        return;

    float hx = width / 2.0f, hy = height / 2.0f;
    // A turned rectangle is bounded by a square that holds it at any angle: 10 x 6 reaches 7.07
    // from the centre on both axes. Cells taken in needlessly only cost vertices, as the texture
    // coordinates still follow the true size.
    if (rotation != 0.0f) hx = hy = (width > height ? width : height) * kSqrt2 / 2.0f;
    const float minX = cx - hx, maxX = cx + hx, minY = cy - hy, maxY = cy + hy;
    if (maxY < 0.0f || minY > float(pTerrain->GetWorldHeight()) || maxX < 0.0f ||
        minX > float(pTerrain->GetWorldWidth()))
        return;
    // The height range starts inverted and the vertex loop closes it round the lifted vertices.
    // The sides are those of the requested area, though the mesh itself reaches out to whole
    // cells.
    m_BoundsMin.Set(minX, minY, FLT_MAX);
    m_BoundsMax.Set(maxX, maxY, -FLT_MAX);

    const uint32_t cellsX = pTerrain->GetCellsX(), cellsY = pTerrain->GetCellsY();
    // The grid runs from the cell holding the low edge to the far side of the cell holding the
    // high edge, held to the map. From 3 to 9 gives columns 1 to 5, five vertices at x = 2 to 10.
    const uint32_t col0 = CellOf(minX, cellsX);
    const uint32_t col1 = CellOf(maxX, cellsX) + 1 > cellsX ? cellsX : CellOf(maxX, cellsX) + 1;
    const uint32_t row0 = CellOf(minY, cellsY);
    const uint32_t row1 = CellOf(maxY, cellsY) + 1 > cellsY ? cellsY : CellOf(maxY, cellsY) + 1;
    const uint32_t cols = col1 - col0 + 1, rows = row1 - row0 + 1;
    // A rectangle larger than the one Init sized the decal for would write past its arrays:
    // it builds nothing instead.
    if (uint64_t(cols) * rows > m_MaxVertices ||
        uint64_t(cols - 1) * (rows - 1) * 6 > m_MaxIndices)
        return;

    Vertex* pVertices = nullptr;
    uint16_t* pIndices = nullptr;
    uint32_t base = 0;
    if (m_Shared) {
        // The full room is reserved, and the unlock at the end reports what was really used.
        // Nothing between the two may return, or the batch would stay locked.
        if (!LockBatch(m_MaxVertices, m_MaxIndices, &pVertices, &pIndices, m_pMaterial, &base))
            return;
    } else {
        OwnArray(m_Vertices, m_LitVertices, &pVertices);
        pIndices = m_Indices.data();
        if (!pVertices || !pIndices) return;
    }

    const float cosA = std::cos(rotation), sinA = std::sin(rotation);
    // Vertices are stored row by row without gaps, the order on which the index arithmetic below
    // depends.
    uint32_t n = 0;
    for (uint32_t row = row0; row <= row1; ++row) {
        for (uint32_t col = col0; col <= col1; ++col, ++n) {
            const TerrainVertex& tv = *pTerrain->GetVertex(col, row);
            K_Vector3 at(2.0f * float(col), 2.0f * float(row), tv.m_Height);
            at += tv.m_Normal * m_Lift;
            if (at.z < m_BoundsMin.z) m_BoundsMin.z = at.z;
            if (at.z > m_BoundsMax.z) m_BoundsMax.z = at.z;
            Vertex& v = pVertices[n];
            SetNormalVertex(v, at, tv.m_Normal, m_Colour);
            // Offsets from the centre run from -0.5 to 0.5 across the rectangle, are turned, then
            // moved to 0..1. Unturned with cx 10 and width 4, x = 12 gives 1.0, and a vertex at 14
            // gives 1.5, outside the texture. The second axis is negated because v falls as world
            // y grows.
            const float u = (at.x - cx) / width;
            const float t = -(at.y - cy) / height;
            SetTexturePair(v, u * cosA - t * sinA + 0.5f, u * sinA + t * cosA + 0.5f);
        }
    }
    // The cast is sound because only BuildLit passes lit as 1, and it builds with
    // BatchTwoTexVertex. It has to run before the unlock, while the vertices are still writable.
    if (lit) LightVertices(pTerrain, reinterpret_cast<BatchTwoTexVertex*>(pVertices), n);

    // Two triangles a cell, split as the terrain splits it.
    uint32_t k = 0;
    for (uint32_t r = 0; r + 1 < rows; ++r) {
        for (uint32_t c = 0; c + 1 < cols; ++c) {
            if (m_pCellFilter && !m_pCellFilter(col0 + c, row0 + r, m_pFilterData)) continue;
            // With 5 columns, the cell at r = 1, c = 2 has corners 7, 8, 12 and 13, giving the
            // triangles 7, 8, 12 and 8, 13, 12 with the shared edge from lower right to upper
            // left.
            const uint32_t ll = r * cols + c, lr = ll + 1, ul = ll + cols, ur = ul + 1;
            const uint32_t cell[6] = {ll, lr, ul, lr, ur, ul};
            for (uint32_t i = 0; i < 6; ++i) pIndices[k++] = uint16_t(cell[i] + base);
        }
    }
    m_VertexCount = n;
    m_IndexCount = k;
    if (m_Shared) UnlockBatch(pVertices, n, k);
}

// The lit variant's second stage: the terrain's cloud shadows (when on), the ground's shade as
// diffuse with the decal colour's alpha, and the fog's lit shade as the specular alpha.
void TerrainDecal::LightVertices(const Terrain* pTerrain, BatchTwoTexVertex* pVertices,
                                 uint32_t count) {
    const int clouds = pTerrain->m_CloudShadowsOn && !Rasterizer::IsVoodooAdapter();
    if (m_pMaterial) {
        if (clouds && pTerrain->m_pCloudTexture)
            m_pMaterial->SetStageTexture(
                1, reinterpret_cast<K_TextureHandle>(pTerrain->m_pCloudTexture));
        else
            m_pMaterial->SetStageHandle(nullptr, 1);
    }
    // A repeat of zero becomes 64, as it is divided by below.
    const float r = float(pTerrain->m_CloudRepeat ? pTerrain->m_CloudRepeat : 64);
    const uint32_t alpha = m_Colour & 0xFF000000u;
    for (uint32_t i = 0; i < count; ++i) {
        BatchTwoTexVertex& v = pVertices[i];
        // The cloud texture repeats once every r world units and slides with the offset. With r =
        // 64 and no offset, x = 32 gives u 1 and y = 32 gives v 0.
        v.u1 = (v.x + r / 2.0f - pTerrain->m_CloudOffset.x) / r;
        v.v1 = (r - v.y - (r / 2.0f - pTerrain->m_CloudOffset.y)) / r;
        float shade = gFOW.GetLitShade(v.x, v.y);
        // Held to 0..1 so that the shifted byte cannot overflow; NaN becomes 0. A shade of 0.5 is
        // stored as 128 in the top byte.
        shade = shade > 0.0f ? (shade < 1.0f ? shade : 1.0f) : 0.0f;
        v.specular = uint32_t(shade * 255.0f + 0.5f) << 24;
        // The ground supplies red, green and blue, so only the alpha of the decal's colour has an
        // effect on a lit decal.
        v.diffuse = (pTerrain->GetShadeAt(v.x, v.y) & 0x00FFFFFFu) | alpha;
    }
}

void TerrainDecal::Draw() {
    // Shared geometry already went to the batcher, and a lit decal has its vertices in the other
    // array.
    if (m_Shared || m_Lit || !m_VertexCount || !m_IndexCount) return;
    DrawOwn(m_Vertices.data(), TriangleBatcher::kNormalFvf);
}

void TerrainDecal::DrawLit() {
    if (m_Shared || !m_Lit || !m_VertexCount || !m_IndexCount) return;
    DrawOwn(m_LitVertices.data(), TriangleBatcher::kTwoTexFvf);
}

void TerrainDecal::DrawOwn(const void* pVertices, uint32_t fvf) {
    RasterizerSlots& table = RasterizerFuncTable;
    if (m_pMaterial && table.ApplyMaterial) table.ApplyMaterial(m_pMaterial);
    // The vertices are already in world coordinates, so a matrix left by an earlier draw would
    // displace them.
    const K_Matrix identity;
    Rasterizer::SetWorldMatrix(&identity);
    if (table.DrawIndexedTriangleList)
        table.DrawIndexedTriangleList(pVertices, m_VertexCount, fvf, m_Indices.data(),
                                      m_IndexCount);
}

// Gives the area of the last build that reached the map, with heights after the lift; a build
// turned away before that point leaves these values unchanged.
void TerrainDecal::GetBounds(K_Vector3& min, K_Vector3& max) const {
    min = m_BoundsMin;
    max = m_BoundsMax;
}

void TerrainDecal::Release() {
    using namespace terrain_decal;
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    std::vector<BatchNormalVertex>().swap(m_Vertices);
    std::vector<BatchTwoTexVertex>().swap(m_LitVertices);
    std::vector<uint16_t>().swap(m_Indices);
    m_Shared = m_Lit = 0;
    m_GridSide = m_MaxVertices = m_MaxIndices = 0;
    m_pMaterial = nullptr;
    m_Lift = 0.0f;
    m_Colour = 0;
    m_pCellFilter = nullptr;
    m_pFilterData = nullptr;
    m_VertexCount = m_IndexCount = 0;
    m_BoundsMin = m_BoundsMax = K_Vector3();
}

// --- TerrainDecalRenderer -------------------------------------------------------------------

// Rectangles larger than the decal was made for (growing decals, large building shadows) grow
// it first, up to a side of 256; what the owner set survives the new arrays.
void TerrainDecalRenderer::Build(float x, float y, float width, float height, float rotation) {
    using namespace terrain_decal;
    const float larger = width > height ? width : height;
    // With an extent of 20, a 30 x 12 request raises it to 30, or 24 vertices a side. The larger
    // size is kept, so later small decals reuse the arrays. Above 256 nothing grows, and BuildMesh
    // gives an empty mesh unless the part on the map still fits.
    const int grow = larger > m_Extent && larger <= kLargestRendererExtent;
    if (grow) m_Extent = larger;
    if (grow || !m_Decal.GetMaxVertices()) {
        // Read before Init, which overwrites all three.
        K_Material* pMaterial = m_Decal.GetMaterial();
        const float lift = m_Decal.GetLift();
        const uint32_t colour = m_Decal.GetPackedColor();
        m_Decal.Init(m_Extent, 0);
        m_Decal.SetLift(lift);
        m_Decal.SetPackedColor(colour);
        m_Decal.SetMaterial(pMaterial);
    }
    m_Decal.Build(m_pTerrain, x, y, width, height, rotation);
}
