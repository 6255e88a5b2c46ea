/*
 * Builds a lit, single-colour sphere as an indexed triangle list while the object is constructed.
 * Subdivision passes rewrite the index list and add points to the unit list, which then supplies
 * both positions and normals. Radius, colour and level count are read at that time, so changing
 * them afterwards leaves the vertices as they were.
 */
#include "effects/IcosphereMesh.h"

#include <cmath>

namespace icosphere_mesh {

const float kBase[12][3] = {
    {0.0f, 0.0f, 1.0f},
    {-0.525731f, -0.723607f, 0.447214f},
    {0.525731f, -0.723607f, 0.447214f},
    {0.850651f, 0.276393f, 0.447214f},
    {0.0f, 0.894427f, 0.447214f},
    {-0.850651f, 0.276393f, 0.447214f},
    {-0.850651f, -0.276393f, -0.447214f},
    {0.0f, -0.894427f, -0.447214f},
    {0.850651f, -0.276393f, -0.447214f},
    {0.525731f, 0.723607f, -0.447214f},
    {-0.525731f, 0.723607f, -0.447214f},
    {0.0f, 0.0f, -1.0f},
};

const uint16_t kTriangles[20][3] = {
    {0, 1, 2},  {0, 5, 1},  {0, 4, 5},   {0, 3, 4},   {0, 2, 3},  {1, 6, 7},  {6, 1, 5},
    {5, 10, 6}, {10, 5, 4}, {4, 9, 10},  {9, 4, 3},   {3, 8, 9},  {8, 3, 2},  {2, 7, 8},
    {7, 2, 1},  {9, 8, 11}, {10, 9, 11}, {6, 10, 11}, {7, 6, 11}, {8, 7, 11},
};

// Normalises the sum, which makes halving it needless. The two points must not be opposite each
// other, or there is no length to divide by.
K_Vector3 Midpoint(const K_Vector3& a, const K_Vector3& b) {
    const float x = a.x + b.x, y = a.y + b.y, z = a.z + b.z;
    const float length = std::sqrt(x * x + y * y + z * z);
    return K_Vector3(x / length, y / length, z / length);
}

} // namespace icosphere_mesh

IcosphereMesh::IcosphereMesh() {
    using namespace icosphere_mesh;
    m_UnitVertices.reserve(4);
    for (const auto& point : kBase) m_UnitVertices.emplace_back(point[0], point[1], point[2]);
    for (const auto& triangle : kTriangles)
        m_Indices.insert(m_Indices.end(), triangle, triangle + 3);
    for (uint32_t level = 0; level < m_Subdivisions; ++level) Subdivide();
    m_Vertices.reserve(m_UnitVertices.size());
    for (const K_Vector3& unit : m_UnitVertices) {
        m_Vertices.push_back(Vertex{unit.x * m_Radius, unit.y * m_Radius, unit.z * m_Radius, unit.x,
                                    unit.y, unit.z, m_Color.packed});
    }
}

// Each midpoint is looked up among the points made so far, so the two triangles of an edge
// share it (12 points and 20 triangles become 42 and 80).
void IcosphereMesh::Subdivide() {
    // A copy is read because m_Indices is emptied and refilled with four triangles for each old
    // one.
    const std::vector<uint16_t> triangles = m_Indices;
    m_Indices.clear();
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const uint16_t i0 = triangles[i], i1 = triangles[i + 1], i2 = triangles[i + 2];
        const uint16_t m01 =
            AddUnique(icosphere_mesh::Midpoint(m_UnitVertices[i0], m_UnitVertices[i1]));
        const uint16_t m12 =
            AddUnique(icosphere_mesh::Midpoint(m_UnitVertices[i1], m_UnitVertices[i2]));
        const uint16_t m20 =
            AddUnique(icosphere_mesh::Midpoint(m_UnitVertices[i2], m_UnitVertices[i0]));
        // Three corner triangles, then the middle one, all wound like the parent so that they face
        // the same way.
        const uint16_t added[12] = {i0, m01, m20, m01, i1, m12, m20, m12, i2, m01, m12, m20};
        m_Indices.insert(m_Indices.end(), added, added + 12);
    }
}

// Exact comparison works because a + b and b + a give the same floats, so an edge met from either
// end yields an identical midpoint.
uint16_t IcosphereMesh::AddUnique(const K_Vector3& point) {
    for (size_t i = 0; i < m_UnitVertices.size(); ++i) {
        const K_Vector3& known = m_UnitVertices[i];
        if (known.x == point.x && known.y == point.y && known.z == point.z) return uint16_t(i);
    }
    m_UnitVertices.push_back(point);
    return uint16_t(m_UnitVertices.size() - 1);
}
