#pragma once
// A cube with the whole texture on each face, kept in memory and drawn through the rasterizer
// table without writing depth: the sky box. Owned by whoever draws it.
#include "K_Rasterizer/MaterialCache.h"
#include "k_standard/K_Color.h"

#include <cstdint>

class CubeMesh {
public:
    struct Vertex { // XYZ, DIFFUSE, TEX1: 24 bytes
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t kFvf = 0x002 | 0x040 | 0x100;
    static constexpr uint32_t kVertexCount = 36;

    CubeMesh();
    void SetSize(float halfSize);
    void SetColor(const K_Color& color);
    void SetMaterial(MaterialHandle material) { m_Material = material; }
    void Draw() const;

    Vertex m_Vertices[kVertexCount];
    MaterialHandle m_Material = nullptr;
    K_Color m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(CubeMesh::Vertex) == 24);
