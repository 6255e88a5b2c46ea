// The ground and water passes of the terrain and the animated water texture. Culling
// (Terrain::CullPatches) has filled the visible tile list, sorted by texture, and each visible
// patch's water groups; this file streams them through the two terrain vertex buffers.
#include "render/TerrainRender.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_SineTable.h"
#include "world/FOW.h"
#include "world/Terrain.h"
#include "world/TerrainPatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kterrain_render {

// Triangles of a 3 x 3-vertex tile, vertices numbered row by row.
constexpr uint16_t kTileIndices[24] = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4,
                                       3, 4, 6, 4, 7, 6, 4, 5, 7, 5, 8, 7};
constexpr uint32_t kTileVertices = 9;
// The test against it counts from the start of the buffer, so a ground batch begun at 0 takes at
// most 133 tiles: 133 * 9 = 1197 vertices, and one more tile would make 1206.
constexpr uint32_t kBatchLimit = 1199; // last usable vertex of a batch
// Room for every index a batch can produce: 133 tiles of 24 indices need 3192 entries. Raising
// kBatchLimit means checking this size again.
constexpr uint32_t kIndexMemory = 3600;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr float kApronDepth = 20.0f;

// One set for the whole terrain. groundPosition is the first free vertex of the ground buffer and
// persists between frames, while the index memory and apron points are scratch space reused by
// DrawTiles.
struct State {
    VertexBufferHandle ground = nullptr;
    VertexBufferHandle water = nullptr;
    uint32_t groundPosition = 0;
    uint16_t tileIndexMemory[kIndexMemory] = {};
    std::vector<K_Vector3> apronPoints;
};
State s_State;

K_Material* FindMaterial(const char* name) {
    K_String key;
    key.SetNarrow(name);
    return MaterialCache::GetMaterial(MaterialCache::FindOrLoad(key, nullptr, 0));
}

// Does nothing without a material or without the rasterizer's entry, so callers can pass on a
// failed lookup.
void ApplyMaterial(K_Material* pMaterial) {
    if (pMaterial && RasterizerFuncTable.ApplyMaterial)
        RasterizerFuncTable.ApplyMaterial(pMaterial);
}

// The cloud-shadow pair of a vertex. on the far edge: the vertex lies on the tile's (or cell's)
// far column or row, where a wrapped coordinate of 0 means the end of the repetition.
void CloudPair(float x, float y, uint32_t repeat, float du, float dv, int farColumn, int farRow,
               float& u, float& v) {
    // The mask replaces a modulo and works only when repeat is a power of two, which both callers
    // ensure. It also wraps negative coordinates upwards: with repeat 64, -1 becomes 63.
    const uint32_t mask = repeat - 1;
    uint32_t ix = uint32_t(int32_t(x)) & mask;
    uint32_t iy = uint32_t(int32_t(y)) & mask;
    // With repeat 64 and du 32, a far vertex at x = 64 wraps to 0 and is put back to 64, giving u
    // = 1.5. Left at 0 it would give 0.5, and the tile would run the texture backwards across
    // almost its whole width.
    if (ix == 0 && farColumn) ix = repeat;
    if (iy == 0 && farRow) iy = repeat;
    const float r = float(repeat);
    u = (float(ix) + du) / r;
    // v runs against world y: with repeat 64 and dv 32, y = 16 gives (64 - 16 - 32) / 64 = 0.25.
    v = (r - float(iy) - dv) / r;
}

// The sea floor under water sways: world units read as radians, in tenths of a degree.
void SwayVertex(TerrainGroundVertex& out, float phase) {
    // Both angles are taken before the position changes, so the offset depends only on the resting
    // position and the phase. Tiles that share a vertex therefore move it alike and no crack opens
    // between them.
    const float ax = out.x * 57.29578f;
    const float ay = out.y * 57.29578f;
    // The phase is in degrees. At x = 1 and phase 0 the angle is 57.29578 degrees, which rounds to
    // table index 573. fmod keeps the sign, so negative angles give negative indices.
    const int sx = int(std::rint(10.0f * std::fmod(ax + phase, 360.0f)));
    const int sy = int(std::rint(10.0f * std::fmod(ay + phase, 360.0f)));
    const int sz = int(std::rint(10.0f * std::fmod(ay + phase + ax, 360.0f)));
    out.x += SinTenthDegrees(sx) / 24.0f;
    out.y += CosTenthDegrees(sy) / 24.0f;
    out.z += CosTenthDegrees(sz) / 54.0f;
}

} // namespace kterrain_render

namespace TerrainRender {

// Returns 1 only when both buffers exist; if either creation fails, the other is released again.
// Calling it a second time drops the old buffers first.
int Init() {
    using kterrain_render::s_State;
    Shutdown();
    if (!Rasterizer::IsReady()) return 0;
    K_String name;
    name.SetNarrow("QUADTREE_VB");
    s_State.ground =
        VertexBuffer::Create(name, kGroundFvf, kBufferVertices, 0, nullptr, nullptr, 0);
    name.SetNarrow("WATER_VB");
    s_State.water = VertexBuffer::Create(name, kWaterFvf, kBufferVertices, 0, nullptr, nullptr, 0);
    s_State.groundPosition = 0;
    if (s_State.ground && s_State.water) return 1;
    Shutdown();
    return 0;
}

// Can be called at any time, also before Init or twice, because null handles are skipped and
// released ones are set to null.
void Shutdown() {
    using kterrain_render::s_State;
    if (s_State.ground) VertexBuffer::Release(s_State.ground);
    if (s_State.water) VertexBuffer::Release(s_State.water);
    s_State.ground = s_State.water = nullptr;
    s_State.groundPosition = 0;
    s_State.apronPoints.clear();
}

// Testing the ground buffer alone is enough, since Init leaves either both buffers or neither.
int IsReady() {
    return kterrain_render::s_State.ground != nullptr;
}

VertexBufferObject* GetGroundBuffer() {
    VertexBufferHandle h = kterrain_render::s_State.ground;
    return h ? &h->m_Data : nullptr;
}

// Returned by reference so that other writers to the ground buffer move the same cursor as
// DrawTiles. Whoever appends vertices must advance it, or the next no-overwrite lock lands on
// vertices still waiting to be drawn.
uint32_t& GroundWritePosition() {
    return kterrain_render::s_State.groundPosition;
}

VertexBufferObject* GetWaterBuffer() {
    VertexBufferHandle h = kterrain_render::s_State.water;
    return h ? &h->m_Data : nullptr;
}

// Frames 40 texels wide with 2-texel gaps, 6 to a row of a 256-texel atlas.
float WaterFrameStart(uint32_t k) {
    // In texels, frame 0 covers 3 to 43, frame 1 covers 45 to 85 and frame 5, the last of a row,
    // 213 to 253.
    return 3.0f / 256.0f + float(k) * 42.0f / 256.0f;
}

float WaterFrameEnd(uint32_t k) {
    return WaterFrameStart(k) + 40.0f / 256.0f;
}

} // namespace TerrainRender

// Returns the number of tile triangles, which DrawTiles adds up; the black apron is not counted.
// The lighting and vertex colour states are saved before drawing and put back afterwards.
uint32_t Terrain::RenderGround() {
    m_TriangleCount = 0;
    if (!TerrainRender::IsReady()) return 0;
    const K_Matrix identity;
    Rasterizer::SetWorldMatrix(&identity);
    const int lighting = RasterizerFuncTable.GetLighting ? RasterizerFuncTable.GetLighting() : 0;
    const int colorVertex =
        RasterizerFuncTable.GetColorVertex ? RasterizerFuncTable.GetColorVertex() : 0;
    // The tiles bring their shade in the vertex colours, so lighting goes off and vertex colours
    // go on.
    if (RasterizerFuncTable.SetLighting) RasterizerFuncTable.SetLighting(0, 1);
    if (RasterizerFuncTable.SetColorVertex) RasterizerFuncTable.SetColorVertex(1);
    DrawTiles();
    if (RasterizerFuncTable.SetLighting) RasterizerFuncTable.SetLighting(lighting, 1);
    if (RasterizerFuncTable.SetColorVertex) RasterizerFuncTable.SetColorVertex(colorVertex);
    return m_TriangleCount;
}

void Terrain::DrawTiles() {
    using namespace kterrain_render;
    State& s = s_State;
    K_Material* pMaterial = FindMaterial("GroundTerMat");
    VertexBufferObject* pBuffer = TerrainRender::GetGroundBuffer();
    if (!pMaterial || !pBuffer) return;
    pMaterial->m_Changed = 1;
    const int clouds = m_CloudShadowsOn && !Rasterizer::IsVoodooAdapter();
    if (clouds && m_pCloudTexture)
        pMaterial->SetStageTexture(1, reinterpret_cast<K_TextureHandle>(m_pCloudTexture));
    else
        pMaterial->SetStageHandle(nullptr, 1);
    // A repeat that is no power of two would wrap wrongly by the mask: the weather only sets
    // powers of two, and anything else falls back to the default.
    const uint32_t repeat =
        (m_CloudRepeat && !(m_CloudRepeat & (m_CloudRepeat - 1))) ? m_CloudRepeat : 64;
    // Half a repetition minus the cloud offset. SetWaterFrame derives the same shift and the same
    // fallback repeat, so shadows on water line up with those on the ground; change both together.
    const float du = float(repeat) / 2.0f - m_CloudOffset.x;
    const float dv = float(repeat) / 2.0f - m_CloudOffset.y;
    // While the fog shows, each vertex carries its fog shade (FOW::UpdateTerrainShades) as the
    // specular alpha the rasterizer's vertex fog reads.
    const int fogShades = gFOW.IsOn() && m_pFogColours;
    ApplyMaterial(pMaterial);
    // The points are gathered afresh each time while the tiles are copied, so the apron follows
    // only the tiles that are visible now.
    s.apronPoints.clear();

    // A reference, so the position reached here carries over to the next call and new tiles go
    // behind those already handed to the rasterizer.
    uint32_t& position = s.groundPosition;
    uint32_t at = 0;
    while (at < m_VisibleTileCount) {
        uint32_t lockFlags = TerrainRender::kLockNoOverwrite;
        // Starts over at the front once another tile no longer fits. A full batch leaves the
        // position at the buffer's end, which leads here as well.
        if (position + kTileVertices >= TerrainRender::kBufferVertices) {
            lockFlags = TerrainRender::kLockDiscard;
            position = 0;
        }
        void* pData = nullptr;
        uint32_t size = 0;
        const int locked = VertexBuffer::Lock(pBuffer, lockFlags, &pData, &size) >= 0 && pData &&
                           size >= TerrainRender::kBufferVertices * sizeof(TerrainGroundVertex);
        // When the lock fails this stays null and the inner loop still runs, so that the tile
        // index advances and the outer loop can end.
        TerrainGroundVertex* pOut =
            locked ? static_cast<TerrainGroundVertex*>(pData) + position : nullptr;
        // A batch is a run of tiles with one texture, hence the need for a list sorted by texture:
        // each change of texture costs a lock and a draw call.
        K_Texture* pTexture = m_ppVisibleTiles[at]->m_pTexture;
        uint32_t vertices = 0, tiles = 0;
        int full = 0;
        while (at < m_VisibleTileCount && m_ppVisibleTiles[at]->m_pTexture == pTexture) {
            if (position + vertices + kTileVertices > kBatchLimit) {
                full = 1;
                break;
            }
            const TerrainTile& tile = *m_ppVisibleTiles[at++];
            const TerrainPatch& patch = *tile.m_pPatch;
            const int sway =
                m_SeaFloorWavesOn && patch.m_Nodes[tile.m_ParentNode].m_pWaterGroup != nullptr;
            for (uint32_t k = 0; k < kTileVertices; ++k) {
                // A copy, so that fog shade, cloud coordinates and sway never reach the patch's
                // own vertices; otherwise the sway would add up frame after frame.
                TerrainGroundVertex v = patch.m_pVertices[tile.m_Indices[k]];
                // k % 3 is the column and k / 3 the row, so the texture spans the tile once.
                // Vertex 5, column 2 and row 1, gets (1, 0.5).
                v.u1 = float(k % 3) / 2.0f;
                v.v1 = 1.0f - float(k / 3) / 2.0f;
                // The pointer difference is the vertex's index in the whole terrain grid, by which
                // the fog colours are ordered.
                if (fogShades) v.specular = m_pFogColours[tile.m_pVertices[k] - m_pVertices];
                if (clouds) CloudPair(v.x, v.y, repeat, du, dv, k % 3 == 2, k / 3 == 2, v.u2, v.v2);
                // Vertices at the water's edge stay still, so the swaying floor remains joined to
                // the dry ground beside it.
                const uint32_t flags = tile.m_pVertices[k]->m_Flags;
                if (sway && (flags & kTerrainSubmerged) && !(flags & kTerrainWaterEdge))
                    SwayVertex(v, m_WaterPhase);
                if (v.y == 0.0f) s.apronPoints.push_back(K_Vector3(v.x, v.y, v.z));
                if (pOut) pOut[vertices + k] = v;
            }
            // Indices count from the batch's first vertex, and the draw call adds position. Tile 2
            // turns 0, 1, 3 into 18, 19, 21.
            for (uint32_t i = 0; i < 24; ++i)
                s.tileIndexMemory[24 * tiles + i] =
                    uint16_t(kTileIndices[i] + kTileVertices * tiles);
            vertices += kTileVertices;
            ++tiles;
            m_TriangleCount += 8;
        }
        VertexBuffer::Unlock(pBuffer);
        pMaterial->SetTexture(reinterpret_cast<K_TextureHandle>(pTexture));
        if (RasterizerFuncTable.DrawIndexedTriangleListVB)
            RasterizerFuncTable.DrawIndexedTriangleListVB(pBuffer, position, vertices,
                                                          s.tileIndexMemory, 24 * tiles);
        if (full)
            position = TerrainRender::kBufferVertices; // the next lock discards
        else
            position += vertices;
        if (!pTexture) ApplyMaterial(pMaterial);
    }

    // The black apron hangs below the near map edge (y = 0) so that no gap shows under it.
    std::vector<K_Vector3>& points = s.apronPoints;
    std::stable_sort(points.begin(), points.end(),
                     [](const K_Vector3& a, const K_Vector3& b) { return a.x < b.x; });
    // Neighbouring tiles both report the vertex they share. After sorting, equal x values are
    // adjacent and only the first is kept: 0, 2, 2, 4 becomes 0, 2, 4, which avoids zero-width
    // pieces in the strip.
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i)
        if (kept == 0 || points[i].x != points[kept - 1].x) points[kept++] = points[i];
    points.resize(kept);
    if (kept < 2) return;
    const uint32_t count = uint32_t(2 * kept);
    // The strip is written under a single lock, so it has to fit into the buffer as a whole.
    if (count > TerrainRender::kBufferVertices) return;
    pMaterial->SetTexture(nullptr);
    pMaterial->SetStageHandle(nullptr, 1);
    ApplyMaterial(pMaterial);
    uint32_t lockFlags = TerrainRender::kLockNoOverwrite;
    if (position + count > TerrainRender::kBufferVertices) {
        lockFlags = TerrainRender::kLockDiscard;
        position = 0;
    }
    void* pData = nullptr;
    uint32_t size = 0;
    if (VertexBuffer::Lock(pBuffer, lockFlags, &pData, &size) < 0 || !pData ||
        size < TerrainRender::kBufferVertices * sizeof(TerrainGroundVertex)) {
        VertexBuffer::Unlock(pBuffer);
        return;
    }
    TerrainGroundVertex* pOut = static_cast<TerrainGroundVertex*>(pData) + position;
    // Each point yields an edge vertex and one 20 units further towards negative y at the same
    // height. Three points make 6 vertices, a strip of 4 triangles.
    for (size_t i = 0; i < kept; ++i) {
        const K_Vector3& p = points[i];
        pOut[2 * i] = {p.x, p.y, p.z, kBlack, kBlack, 0.0f, 0.0f, 0.0f, 0.0f};
        pOut[2 * i + 1] = {p.x, p.y - kApronDepth, p.z, kBlack, kBlack, 0.0f, 0.0f, 0.0f, 0.0f};
    }
    VertexBuffer::Unlock(pBuffer);
    if (RasterizerFuncTable.DrawTriangleStripVB)
        RasterizerFuncTable.DrawTriangleStripVB(pBuffer, position, count);
    position += count;
}

// Returns vertices, three to a triangle, unlike RenderGround, which returns triangles. Depth
// writing is off during the pass, and all changed states are restored at the end.
uint32_t Terrain::RenderWater() {
    if (!TerrainRender::IsReady()) return 0;
    K_Material* pMaterial = kterrain_render::FindMaterial("WaterTerMat");
    const K_Matrix identity;
    Rasterizer::SetWorldMatrix(&identity);
    const int lighting = RasterizerFuncTable.GetLighting ? RasterizerFuncTable.GetLighting() : 0;
    const int zWrite = RasterizerFuncTable.GetZWrite ? RasterizerFuncTable.GetZWrite() : 1;
    const int blend = RasterizerFuncTable.GetAlphaBlend ? RasterizerFuncTable.GetAlphaBlend() : 0;
    // Filled with the blend factors in force before the pass, which are handed back when the old
    // blend state is restored.
    uint32_t source = 0, dest = 0;
    if (RasterizerFuncTable.SetLighting) RasterizerFuncTable.SetLighting(0, 1);
    if (RasterizerFuncTable.SetZWrite) RasterizerFuncTable.SetZWrite(0);
    // The surface's vertex alpha (102 by default, 0 at the shore) blends it over the sea floor.
    if (RasterizerFuncTable.SetAlphaBlendEx)
        RasterizerFuncTable.SetAlphaBlendEx(1, &source, &dest, 5, 6);
    uint32_t drawn = 0;
    for (uint32_t i = 0; i < m_VisiblePatchCount; ++i) {
        kterrain_render::ApplyMaterial(pMaterial);
        drawn += m_ppVisiblePatches[i]->DrawWater();
    }
    if (RasterizerFuncTable.SetAlphaBlendEx)
        RasterizerFuncTable.SetAlphaBlendEx(blend, nullptr, nullptr, source, dest);
    if (RasterizerFuncTable.SetLighting) RasterizerFuncTable.SetLighting(lighting, 1);
    if (RasterizerFuncTable.SetZWrite) RasterizerFuncTable.SetZWrite(zWrite);
    return drawn;
}

// Gathers the patch's visible water groups in the water buffer and draws them in as few calls as
// fit. Each patch starts with a discarding lock at vertex 0, so vertices queued by the previous
// patch are not overwritten.
uint32_t TerrainPatch::DrawWater() {
    VertexBufferObject* pBuffer = TerrainRender::GetWaterBuffer();
    if (!pBuffer || !m_pWaterVertices) return 0;
    uint32_t drawn = 0, start = 0, count = 0;
    uint32_t lockFlags = TerrainRender::kLockDiscard;
    const WaterGroup* pLast = nullptr;
    auto draw = [&]() {
        if (count && RasterizerFuncTable.DrawTriangleListVB)
            RasterizerFuncTable.DrawTriangleListVB(pBuffer, start, count);
        drawn += count;
    };
    for (uint32_t g = 0; g < m_VisibleWaterGroupCount; ++g) {
        const WaterGroup* pGroup = m_pVisibleWaterGroups[g];
        // Drops a group listed several times in a row; repeats are recognised only when they are
        // adjacent.
        if (pGroup == pLast) continue;
        pLast = pGroup;
        // With 1190 vertices gathered, a group of 12 would reach 1202, so the 1190 are drawn first
        // and the group goes to the front of a discarded buffer.
        if (start + count + pGroup->m_VertexCount > kterrain_render::kBatchLimit) {
            draw();
            start = count = 0;
            lockFlags = TerrainRender::kLockDiscard;
        }
        void* pData = nullptr;
        uint32_t size = 0;
        const uint32_t at = start + count;
        if (VertexBuffer::Lock(pBuffer, lockFlags, &pData, &size) >= 0 && pData &&
            size >= (at + pGroup->m_VertexCount) * sizeof(TerrainWaterVertex))
            std::memcpy(static_cast<TerrainWaterVertex*>(pData) + at,
                        m_pWaterVertices + pGroup->m_FirstVertex,
                        pGroup->m_VertexCount * sizeof(TerrainWaterVertex));
        VertexBuffer::Unlock(pBuffer);
        count += pGroup->m_VertexCount;
        lockFlags = TerrainRender::kLockNoOverwrite;
    }
    draw();
    return drawn;
}

// Writes texture coordinates into the visible patches' water vertices, which DrawWater later
// copies. It therefore has to run after culling and before RenderWater to show in the same frame.
void Terrain::AnimateWater(uint32_t frameTime, uint32_t globalLod) {
    if (!m_WaterAnimationOn || globalLod <= 1) return;
    // The cycle has 36 frames of 38 time units, 1368 in all; the remaining 32 units would give
    // frame 36 and show frame 0 instead. Time 500 gives frame 13: column 1, row 2, passed on as 2
    // and 4.
    uint32_t frame = (frameTime % 1400) / 38;
    if (frame == 36) frame = 0;
    m_WaterFrame = frame;
    for (uint32_t i = 0; i < m_VisiblePatchCount; ++i)
        m_ppVisiblePatches[i]->SetWaterFrame((frame % 6) * 2, (frame / 6) * 2);
}

void TerrainPatch::SetWaterFrame(uint32_t frameColumn, uint32_t frameRow) {
    using namespace kterrain_render;
    // The frame table as start/end pairs: entry 2k is frame k's start, 2k + 1 its end.
    auto table = [](uint32_t at) {
        return at % 2 ? TerrainRender::WaterFrameEnd(at / 2)
                      : TerrainRender::WaterFrameStart(at / 2);
    };
    // The arguments index the start/end table, and the entry after each is read too: 10 and 11 are
    // the start and end of frame 5, the last one.
    if (frameColumn > 10 || frameRow > 10) return;
    const float a = table(frameColumn), b = table(frameColumn + 1);
    const float c = table(frameRow), d = table(frameRow + 1);
    const Terrain& terrain = *m_pTerrain;
    const int clouds = terrain.m_CloudShadowsOn;
    const uint32_t repeat =
        (terrain.m_CloudRepeat && !(terrain.m_CloudRepeat & (terrain.m_CloudRepeat - 1)))
            ? terrain.m_CloudRepeat
            : 64;
    const float du = float(repeat) / 2.0f - terrain.m_CloudOffset.x;
    const float dv = float(repeat) / 2.0f - terrain.m_CloudOffset.y;
    for (uint32_t g = 0; g < m_VisibleWaterGroupCount; ++g) {
        const WaterGroup& group = *m_pVisibleWaterGroups[g];
        TerrainWaterVertex* pTriangle = m_pWaterVertices + group.m_FirstVertex;
        for (uint32_t t = 0; t + 3 <= group.m_VertexCount; t += 3, pTriangle += 3) {
            for (uint32_t k = 0; k < 3; ++k) {
                TerrainWaterVertex& v = pTriangle[k];
                // One frame spreads over four cells of 2 units. x = 6 gives 0.75, while x = 8
                // wraps to 0 and is raised to 1 below if it is the right side of its cell.
                float qx = float(uint32_t(int32_t(v.x / 2.0f)) & 3) / 4.0f;
                float qy = float(uint32_t(int32_t(v.y / 2.0f)) & 3) / 4.0f;
                // The two triangle shapes: (c0, c1, c3) and (c1, c2, c3).
                const int right = k == 1 || (k == 0 && v.x == pTriangle[1].x);
                const int top = k == 2 || (k == 1 && v.y == pTriangle[2].y);
                if (qx == 0.0f && right) qx = 1.0f;
                if (qy == 0.0f && top) qy = 1.0f;
                v.u1 = a + (b - a) * qx;
                // Runs from the frame's end to its start, since v decreases as world y grows: qy =
                // 0 gives d and qy = 1 gives c.
                v.v1 = d + (c - d) * qy;
                if (clouds) CloudPair(v.x, v.y, repeat, du, dv, right, top, v.u2, v.v2);
            }
        }
    }
}
