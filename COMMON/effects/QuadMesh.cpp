/*
 * Keeps four vertices in memory for one rectangle centred on the z axis and draws them as two
 * triangles through the rasterizer table. Set rewrites whole vertices, while SetSize, SetColor and
 * SetTexCoords touch just their own fields and can follow it in any order. Draw changes nothing in
 * the quad.
 */
#include "effects/QuadMesh.h"

#include "K_Rasterizer/RasterizerFuncTable.h"

namespace quad_mesh {
// Both triangles run the same way round, 0-1-2 and 2-3-0, and share the diagonal from bottom-left
// to top-right.
const uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};
} // namespace quad_mesh

QuadMesh::QuadMesh() {
    Set(1.5f, 1.5f, K_Color(0.0f, 1.0f, 0.0f, 1.0f), 0.0f);
}

void QuadMesh::Set(float width, float height, const K_Color& color, float depth) {
    m_Color = color;
    const MeshTexCoord uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        m_Vertices[i] = Vertex{0.0f, 0.0f, depth, 0.0f, 0.0f, 1.0f, color.packed, uv[i].u, uv[i].v};
    }
    // The loop above left x and y at zero; this fills them, so a width of 1.5 gives x from -0.75
    // to 0.75.
    SetSize(width, height);
}

void QuadMesh::SetSize(float width, float height) {
    m_HalfWidth = width / 2.0f;
    m_HalfHeight = height / 2.0f;
    const float xs[4] = {-m_HalfWidth, m_HalfWidth, m_HalfWidth, -m_HalfWidth};
    const float ys[4] = {-m_HalfHeight, -m_HalfHeight, m_HalfHeight, m_HalfHeight};
    for (int i = 0; i < 4; ++i) {
        m_Vertices[i].x = xs[i];
        m_Vertices[i].y = ys[i];
    }
}

void QuadMesh::SetColor(const K_Color& color) {
    m_Color = color;
    for (Vertex& vertex : m_Vertices) vertex.color = color.packed;
}

void QuadMesh::SetTexCoords(const MeshTexCoord& c0, const MeshTexCoord& c1, const MeshTexCoord& c2,
                            const MeshTexCoord& c3) {
    // Vertex order is bottom-left, bottom-right, top-right, top-left.
    const MeshTexCoord* corners[4] = {&c2, &c3, &c1, &c0};
    for (int i = 0; i < 4; ++i) {
        m_Vertices[i].u = corners[i]->u;
        m_Vertices[i].v = corners[i]->v;
    }
}

void QuadMesh::Draw() const {
    RasterizerSlots& table = RasterizerFuncTable;
    K_Material* pMaterial = MaterialCache::GetMaterial(m_Material);
    // Without a material the texture stages are reset instead, since nothing else here would clear
    // what an earlier draw had set.
    if (pMaterial) {
        if (table.ApplyMaterial) table.ApplyMaterial(pMaterial);
    } else if (table.ResetTextureStages) {
        table.ResetTextureStages();
    }
    if (table.DrawIndexedTriangleList)
        table.DrawIndexedTriangleList(m_Vertices, 4, kFvf, quad_mesh::kIndices, 6);
}
