#include "effects/CubeMesh.h"

#include "K_Rasterizer/RasterizerFuncTable.h"

namespace cube_mesh {

// Per face the corners A, B, C, D as signs of the half size; drawn as (A, B, C) and (C, B, D).
const int8_t kFaces[6][4][3] = {
    {{-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}, // y = -s
    {{1, -1, 1}, {1, 1, 1}, {1, -1, -1}, {1, 1, -1}},     // x = +s
    {{1, 1, 1}, {-1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     // y = +s
    {{-1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {-1, -1, -1}}, // x = -s
    {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     // z = +s, the top
    {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}, // z = -s, the bottom
};
const float kUv[4][2] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
const uint8_t kCorners[6] = {0, 1, 2, 2, 1, 3};

} // namespace cube_mesh

CubeMesh::CubeMesh() {
    SetSize(1.0f);
}

void CubeMesh::SetSize(float s) {
    using namespace cube_mesh;
    uint32_t at = 0;
    for (const auto& face : kFaces) {
        for (uint8_t corner : kCorners) {
            m_Vertices[at++] = Vertex{s * face[corner][0], s * face[corner][1], s * face[corner][2],
                                      m_Color.packed,      kUv[corner][0],      kUv[corner][1]};
        }
    }
}

void CubeMesh::SetColor(const K_Color& color) {
    m_Color = color;
    for (Vertex& vertex : m_Vertices) vertex.color = color.packed;
}

void CubeMesh::Draw() const {
    RasterizerSlots& table = RasterizerFuncTable;
    K_Material* pMaterial = MaterialCache::GetMaterial(m_Material);
    if (pMaterial) {
        if (table.ApplyMaterial) table.ApplyMaterial(pMaterial);
    } else if (table.ResetTextureStages) {
        table.ResetTextureStages();
    }
    // Depth writing comes back as it was; lighting, blending and alpha test stay off.
    const int zWrite = table.SetZWrite ? table.SetZWrite(0) : 1;
    if (table.SetLighting) table.SetLighting(0, 0);
    if (table.SetAlphaBlend) table.SetAlphaBlend(0, 0, 0);
    if (table.SetAlphaTest) table.SetAlphaTest(0, 0.0f);
    if (table.DrawTriangleList) table.DrawTriangleList(m_Vertices, 12, kFvf);
    if (table.SetZWrite) table.SetZWrite(zWrite);
}
