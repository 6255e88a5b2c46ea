/*
 * Draws one textured square that faces the camera. Draw builds four world-space corners from the
 * camera's axes, pairs them with texture corners, and submits them through the rasterizer's
 * function table. It changes lighting, depth writing and blending for the draw and puts them back
 * afterwards. Table slots may be null, so each is tested before it is called.
 */
#include "render/BillboardSprite.h"

#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/UvAnimation.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_String.h"

namespace billboard_sprite {

// Two triangles that share the diagonal from corner 0 to corner 2.
const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
// Skips corner 2, the one whose texture position is worked out rather than given.
const uint16_t kTriangle[3] = {0, 1, 3};
constexpr uint32_t kSourceAlpha = 5, kInverseSourceAlpha = 6;
const char* const kPlainMaterial = "BillboardSprite_Plain";

// The camera's right, up and toward-the-viewer axes (the billboard matrix's rows).
void CameraAxes(K_Vector3& right, K_Vector3& up, K_Vector3& back) {
    if (!Rasterizer::IsBillboardMatrixValid()) Rasterizer::UpdateBillboardMatrix(&Rasterizer::GetViewMatrix());
    const K_Matrix& m = Rasterizer::GetBillboardMatrix();
    // The rows are not in right, up, back order: row 0 is back, row 1 right and row 2 up.
    back = K_Vector3(m.m[0][0], m.m[0][1], m.m[0][2]);
    right = K_Vector3(m.m[1][0], m.m[1][1], m.m[1][2]);
    up = K_Vector3(m.m[2][0], m.m[2][1], m.m[2][2]);
}

} // namespace billboard_sprite

BillboardSprite::BillboardSprite() : m_Color(1.0f, 1.0f, 1.0f, 1.0f) {}

void BillboardSprite::SetTexture(const float values[6], uint32_t flags) {
    for (int i = 0; i < 6; ++i) m_Texture[i] = values[i];
    m_Flags = flags;
}

void BillboardSprite::SetTexture(const UvAnimation& animation) {
    float values[6];
    for (uint32_t corner = 0; corner < 3; ++corner)
        animation.GetCornerUV(corner, values[2 * corner], values[2 * corner + 1]);
    SetTexture(values, animation.m_pDesc && animation.m_pDesc->m_TriangleFrames ? kTriangleFrame : 0);
}

void BillboardSprite::GetCorners(const K_Vector3& centre, K_Vector3 corners[4]) const {
    using namespace billboard_sprite;
    K_Vector3 right, up, back;
    CameraAxes(right, up, back);
    // Half the size each way from the centre: a size of 2 puts the corners 1 unit out along both
    // axes.
    const K_Vector3 r = right * (m_Size * 0.5f), u = up * (m_Size * 0.5f);
    corners[0] = centre - r - u;
    corners[1] = centre + r - u;
    corners[2] = centre + r + u;
    corners[3] = centre - r + u;
}

void BillboardSprite::Draw(const K_Vector3& centre) const {
    using namespace billboard_sprite;
    RasterizerSlots& t = RasterizerFuncTable;
    // Written as a negated test so that a size that is not a number is refused along with zero and
    // negative ones.
    if (!t.DrawIndexedTriangleList || !(m_Size > 0.0f)) return;
    K_Vector3 corners[4];
    GetCorners(centre, corners);
    K_Vector3 right, up, back;
    CameraAxes(right, up, back);
    const float* uv = m_Texture;
    // Entry 2 is right-bottom plus left-top minus left-bottom. The default values (0,1), (1,1) and
    // (0,0) give it (1,0).
    const float texture[4][2] = {{uv[0], uv[1]},
                                 {uv[2], uv[3]},
                                 {uv[2] + uv[4] - uv[0], uv[3] + uv[5] - uv[1]},
                                 {uv[4], uv[5]}};
    QuadMesh::Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = QuadMesh::Vertex{corners[i].x, corners[i].y, corners[i].z, back.x, back.y,
                                       back.z, m_Color.packed, texture[i][0], texture[i][1]};

    // The corners are already in world space, so no further transform may be applied to them.
    const K_Matrix identity;
    Rasterizer::SetWorldMatrix(&identity);
    // Each setter's result is kept as the earlier state for the restore below; a missing slot gets
    // a fixed value instead.
    const int lighting = t.SetLighting ? t.SetLighting(0, 1) : 0;
    const int zWrite = t.SetZWrite ? t.SetZWrite(0) : 1;
    uint32_t source = kSourceAlpha, dest = kInverseSourceAlpha;
    const int blend = t.SetAlphaBlendEx
                          ? t.SetAlphaBlendEx(1, &source, &dest, kSourceAlpha, kInverseSourceAlpha)
                          : 0;
    // Without a material, one of no texture (the stages' reset would bring back the last).
    K_Material* pMaterial = m_pMaterial;
    if (!pMaterial)
        pMaterial = MaterialCache::GetMaterial(MaterialCache::FindOrLoad(K_String(kPlainMaterial), nullptr, 1));
    if (pMaterial && t.ApplyMaterial) t.ApplyMaterial(pMaterial);
    else if (t.ResetTextureStages) t.ResetTextureStages();
    if (m_Flags & kTriangleFrame) t.DrawIndexedTriangleList(vertices, 4, QuadMesh::kFvf, kTriangle, 3);
    else t.DrawIndexedTriangleList(vertices, 4, QuadMesh::kFvf, kQuad, 6);
    if (t.SetAlphaBlend) t.SetAlphaBlend(blend, source, dest);
    if (t.SetZWrite) t.SetZWrite(zWrite);
    if (t.SetLighting) t.SetLighting(lighting, 1);
}
