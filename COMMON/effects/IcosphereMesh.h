#pragma once
// A geodesic sphere: an icosahedron whose triangles are split into four as many times as asked,
// its points pushed out to the unit sphere, then scaled to the radius with lit, coloured
// vertices. Owned by whoever draws it.
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

class IcosphereMesh {
public:
    struct Vertex { // XYZ, NORMAL, DIFFUSE: 28 bytes
        float x, y, z;
        float nx, ny, nz;
        uint32_t color;
    };
    struct LineVertex { // XYZ, DIFFUSE: 16 bytes
        float x, y, z;
        uint32_t color;
    };
    static constexpr uint32_t kFvf = 0x002 | 0x010 | 0x040;

    IcosphereMesh();
    ~IcosphereMesh() = default;

    float m_Radius = 2.0f;
    uint32_t m_Subdivisions = 1;
    K_Color m_Color{1.0f, 0.0f, 0.0f, 1.0f};
    std::vector<K_Vector3> m_UnitVertices;
    std::vector<Vertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
    std::vector<LineVertex> m_LineVertices;

private:
    void Subdivide();
    uint16_t AddUnique(const K_Vector3& point);
};
static_assert(sizeof(IcosphereMesh::Vertex) == 28);
static_assert(sizeof(IcosphereMesh::LineVertex) == 16);
