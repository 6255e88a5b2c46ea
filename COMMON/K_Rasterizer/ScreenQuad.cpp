/*
 * Draws textured or plain rectangles in screen coordinates as strips of two triangles. A
 * ScreenQuad object keeps its four vertices ready: the setters for place, size, colour and texture
 * coordinates update them at once, and Draw just submits them. DrawQuad and DrawQuadUV build four
 * vertices on the stack for a single draw instead. Both ways end in sq::DrawVertices, which sets
 * clipping and material through RasterizerFuncTable and puts the clipping back.
 */
#include "K_Rasterizer/ScreenQuad.h"

#include "K_Rasterizer/RasterizerFuncTable.h"

#include <bit>
#include <cmath>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace sq {

// Just above 1.0 (the float 0x3F800008), as the screen vertices have always carried.
const float kQuadRhw = std::bit_cast<float>(0x3F800008u);
constexpr float kQuadZ = 0.0001f;

// Strip order: the triangles are vertices 0, 1, 2 and 1, 2, 3, which share the diagonal from
// bottom right to top left. Another order would fold the quad over itself.
enum Corner { kBottomLeft = 0, kBottomRight = 1, kTopLeft = 2, kTopRight = 3 };

// The integer part of x + 0.5.
float RoundPixel(float x) {
    // From 0 upward this rounds to the nearest whole, halves up: 2.4 gives 2 and 2.5 gives 3.
    return std::trunc(x + 0.5f);
}

void DrawVertices(const ScreenQuadVertex vertices[4], K_Material* material, int clip) {
    const RasterizerSlots& table = RasterizerFuncTable;
    // These two slots are required, and without them nothing is changed or drawn; the material
    // slots below are optional.
    if (!table.SetClipping || !table.DrawTriangleStrip) return;
    const int previous = table.SetClipping(clip);
    if (material) {
        if (table.ApplyMaterial) table.ApplyMaterial(material);
    } else {
        // Unbinding the stages re-applies the current material, which the draw binds again
        // with its textures: the default material, which has none, takes its place.
        if (table.ResetTextureStages) table.ResetTextureStages();
        if (table.ApplyDefaultMaterial) table.ApplyDefaultMaterial();
    }
    // The format constant must match the member order of ScreenQuadVertex, since the vertices go
    // over as untyped memory.
    table.DrawTriangleStrip(vertices, 4, RasterFvf::kScreenColorTex1);
    table.SetClipping(previous);
}

void SetCorner(ScreenQuadVertex& vertex, float x, float y, float z, uint32_t colour,
               const K_Vector2& uv) {
    vertex = {x, y, z, kQuadRhw, colour, uv.x, uv.y};
}

} // namespace sq

// All four corners start at (0, 0), so the quad has no area until SetRect or SetSize gives it one.
ScreenQuad::ScreenQuad()
    : m_Left(0.0f), m_Top(0.0f), m_Width(0.0f), m_Height(0.0f), m_Clip(0), m_Color(),
      m_pMaterial(nullptr) {
    const K_Vector2 uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        sq::SetCorner(m_Vertices[i], 0.0f, 0.0f, sq::kQuadZ, 0xFFFFFFFFu, uv[i]);
}

void ScreenQuad::SetRect(float left, float top, float width, float height) {
    m_Left = left;
    m_Top = top;
    m_Width = width;
    m_Height = height;
    UpdateVertices();
}

void ScreenQuad::SetPosition(float left, float top) {
    m_Left = left;
    m_Top = top;
    UpdateVertices();
}

void ScreenQuad::SetSize(float width, float height) {
    m_Width = width;
    m_Height = height;
    UpdateVertices();
}

// A null colour leaves the present one in place.
void ScreenQuad::SetColor(const K_Color* colour) {
    if (!colour) return;
    m_Color = *colour;
    for (ScreenQuadVertex& vertex : m_Vertices) vertex.colour = colour->packed;
}

void ScreenQuad::SetUV(const K_Vector2& topLeft, const K_Vector2& topRight,
                       const K_Vector2& bottomLeft, const K_Vector2& bottomRight) {
    // The parameters run top first but the vertices bottom first; this array puts them in Corner
    // order.
    const K_Vector2* uv[4] = {&bottomLeft, &bottomRight, &topLeft, &topRight};
    for (int i = 0; i < 4; ++i) {
        m_Vertices[i].u = uv[i]->x;
        m_Vertices[i].v = uv[i]->y;
    }
}

void ScreenQuad::GetUV(K_Vector2* topLeft, K_Vector2* topRight, K_Vector2* bottomLeft,
                       K_Vector2* bottomRight) const {
    K_Vector2* uv[4] = {bottomLeft, bottomRight, topLeft, topRight};
    for (int i = 0; i < 4; ++i) {
        // A caller may pass null for corners it does not need.
        if (uv[i]) uv[i]->Set(m_Vertices[i].u, m_Vertices[i].v);
    }
}

void ScreenQuad::ClearMaterial() {
    // Drops the pointer without freeing the material; the next Draw uses the default material.
    m_pMaterial = nullptr;
}

void ScreenQuad::Draw() {
    sq::DrawVertices(m_Vertices, m_pMaterial, m_Clip);
}

// Edges on half pixels put the texels on pixel centres.
void ScreenQuad::UpdateVertices() {
    const float left = sq::RoundPixel(m_Left) - 0.5f;
    // The width is rounded before it is added, so the drawn width does not depend on the fraction
    // in m_Left. With left 10.4 and width 5.3 the edges are 9.5 and 14.5, five pixels; rounding
    // just the sum, 15.7, would give six.
    const float right = sq::RoundPixel(m_Left + sq::RoundPixel(m_Width)) - 0.5f;
    const float top = sq::RoundPixel(m_Top) - 0.5f;
    const float bottom = sq::RoundPixel(m_Top + sq::RoundPixel(m_Height)) - 0.5f;
    m_Vertices[sq::kBottomLeft].x = left;
    m_Vertices[sq::kBottomLeft].y = bottom;
    m_Vertices[sq::kBottomRight].x = right;
    m_Vertices[sq::kBottomRight].y = bottom;
    m_Vertices[sq::kTopLeft].x = left;
    m_Vertices[sq::kTopLeft].y = top;
    m_Vertices[sq::kTopRight].x = right;
    m_Vertices[sq::kTopRight].y = top;
}

// Coordinates are used as given, without the rounding and half-pixel shift of UpdateVertices, so a
// caller who wants that alignment passes 9.5 for pixel 10.
void ScreenQuad::DrawQuadUV(float left, float top, float width, float height,
                            const K_Vector2& uvTopLeft, const K_Vector2& uvTopRight,
                            const K_Vector2& uvBottomLeft, const K_Vector2& uvBottomRight,
                            K_Material* material, int clip, const K_Color* colour, float z) {
    // A null colour means opaque white.
    const uint32_t packed = colour ? colour->packed : 0xFFFFFFFFu;
    const float right = left + width;
    const float bottom = top + height;
    ScreenQuadVertex vertices[4];
    sq::SetCorner(vertices[sq::kBottomLeft], left, bottom, z, packed, uvBottomLeft);
    sq::SetCorner(vertices[sq::kBottomRight], right, bottom, z, packed, uvBottomRight);
    sq::SetCorner(vertices[sq::kTopLeft], left, top, z, packed, uvTopLeft);
    sq::SetCorner(vertices[sq::kTopRight], right, top, z, packed, uvTopRight);
    sq::DrawVertices(vertices, material, clip);
}

// Maps the whole texture, 0 to 1 both ways with v growing downward, and takes the colour already
// packed. Its edges are not rounded either.
void ScreenQuad::DrawQuad(float left, float top, float width, float height, K_Material* material,
                          int clip, unsigned packedColour, float z) {
    const float right = left + width;
    const float bottom = top + height;
    ScreenQuadVertex vertices[4];
    sq::SetCorner(vertices[sq::kBottomLeft], left, bottom, z, packedColour, K_Vector2(0.0f, 1.0f));
    sq::SetCorner(vertices[sq::kBottomRight], right, bottom, z, packedColour,
                  K_Vector2(1.0f, 1.0f));
    sq::SetCorner(vertices[sq::kTopLeft], left, top, z, packedColour, K_Vector2(0.0f, 0.0f));
    sq::SetCorner(vertices[sq::kTopRight], right, top, z, packedColour, K_Vector2(1.0f, 0.0f));
    sq::DrawVertices(vertices, material, clip);
}
