#pragma once
// A textured, coloured rectangle in screen pixels: four pre-transformed vertices drawn as one
// triangle strip with the current or a given material. Owned by its user (interface layer,
// loading and logo screens, in-game interface); the two static draws need no object.
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_Material;

// Vertex format 324: screen position with 1/w, diffuse colour, one texture coordinate pair.
struct ScreenQuadVertex {
    float x, y, z, rhw;
    uint32_t colour; // packed ARGB
    float u, v;
};
static_assert(sizeof(ScreenQuadVertex) == 28, "the device reads 28-byte vertices");

class ScreenQuad {
public:
    ScreenQuadVertex m_Vertices[4]; // strip order: bottom-left, bottom-right, top-left, top-right
    float m_Left;
    float m_Top;
    float m_Width;
    float m_Height;
    int m_Clip; // drawn with clipping on when non-zero
    K_Color m_Color;
    K_Material* m_pMaterial; // null: untextured, in the vertex colour

    ScreenQuad();

    void SetRect(float left, float top, float width, float height);
    void SetPosition(float left, float top);
    void SetSize(float width, float height);
    void SetColor(const K_Color* colour);
    void SetUV(const K_Vector2& topLeft, const K_Vector2& topRight, const K_Vector2& bottomLeft,
               const K_Vector2& bottomRight);
    void GetUV(K_Vector2* topLeft, K_Vector2* topRight, K_Vector2* bottomLeft,
               K_Vector2* bottomRight) const;
    void ClearMaterial();
    void Draw();
    void UpdateVertices();

    // One-off quads at left, top, left + width, top + height exactly (no pixel rounding).
    static void DrawQuadUV(float left, float top, float width, float height,
                           const K_Vector2& uvTopLeft, const K_Vector2& uvTopRight,
                           const K_Vector2& uvBottomLeft, const K_Vector2& uvBottomRight,
                           K_Material* material, int clip, const K_Color* colour, float z);
    static void DrawQuad(float left, float top, float width, float height, K_Material* material,
                         int clip, unsigned packedColour, float z);
};
