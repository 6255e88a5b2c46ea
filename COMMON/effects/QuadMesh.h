#pragma once
// A flat textured quad kept in memory and drawn through the rasterizer table: projectile sprites
// and a unit's ground quad. Owned by whoever draws it.
#include "K_Rasterizer/MaterialCache.h"
#include "k_standard/K_Color.h"

#include <cstdint>

struct MeshTexCoord {
    float u = 0.0f;
    float v = 0.0f;
};

class QuadMesh {
public:
    struct Vertex { // XYZ, NORMAL, DIFFUSE, TEX1: 36 bytes
        float x, y, z;
        float nx, ny, nz;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t kFvf = 0x002 | 0x010 | 0x040 | 0x100;

    QuadMesh();
    void Set(float width, float height, const K_Color& color, float depth);
    void SetSize(float width, float height);
    void SetColor(const K_Color& color);
    // Corners (-hw, hh), (hw, hh), (-hw, -hh), (hw, -hh): a UV frame's top-left, top-right,
    // bottom-left and bottom-right.
    void SetTexCoords(const MeshTexCoord& c0, const MeshTexCoord& c1, const MeshTexCoord& c2,
                      const MeshTexCoord& c3);
    void SetMaterial(MaterialHandle material) { m_Material = material; }
    void ClearMaterial() { m_Material = nullptr; }
    void Draw() const;

    Vertex m_Vertices[4];
    float m_HalfWidth = 0.75f;
    float m_HalfHeight = 0.75f;
    K_Color m_Color;
    MaterialHandle m_Material = nullptr;
};
static_assert(sizeof(QuadMesh::Vertex) == 36);
