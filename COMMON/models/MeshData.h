#pragma once
// The geometry of one mesh file: indexed triangles over vertices that combine separately stored
// positions, normals, colours and texture coordinates, and the vertex animations that replace
// those attribute arrays over time. Loaded once through the mesh cache and shared; mesh
// animation instances build each instance's vertices from it.
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/VertexBuffer.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelArray.h"

#include <cstdint>
#include <vector>

class K_File;

// Vertex format 466: position, normal, diffuse, specular, one texture coordinate pair.
constexpr uint32_t kModelVertexFormat = 466;
constexpr uint32_t kModelVertexSize = 40;

// The 40-byte vertex of format 466.
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(ModelVertex) == kModelVertexSize);

// What a vertex takes for an attribute the mesh does not store.
constexpr K_Vector3 kMeshDefaultPosition(0.0f, 0.0f, 0.0f);
constexpr K_Vector3 kMeshDefaultNormal(0.0f, 0.0f, 1.0f);
constexpr uint32_t kMeshDefaultDiffuse = 0xFFFFFFFF;
constexpr uint32_t kMeshSpecular = 0xFF000000;

struct MeshColor {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    uint32_t packed = 0xFFFFFFFF; // what reaches the vertices
};

struct MeshUv {
    float u = 0.0f, v = 0.0f;
};

// The four vertex attributes, in the order every per-attribute section of the file uses.
enum MeshAttribute : uint32_t { kMeshPositions, kMeshNormals, kMeshColors, kMeshUvs, kMeshAttributeCount };

// Vertex animation flags: per attribute a (bit), interpolated (bit << 8), own frame 0 (bit << 16).
constexpr uint32_t kMeshAnimChanges = 0x1;
constexpr uint32_t kMeshAnimInterpolated = 0x100;
constexpr uint32_t kMeshAnimOwnBase = 0x10000;

struct MeshVertexAnimation {
    K_String name;
    uint32_t frameCount = 0;
    uint32_t flags = 0;
    float duration = 0.0f;
    std::vector<float> times; // normalised 0..1, ascending
    // Frame-major arrays of the animated entries, frame 0 (the own base arrays) first; an
    // attribute whose bit is clear has none.
    std::vector<K_Vector3> positions; // frameCount x P'
    std::vector<K_Vector3> normals;   // frameCount x N'
    std::vector<MeshColor> colors;    // frameCount x C'
    std::vector<MeshUv> uvs;          // frameCount x U'

    int HasAttribute(uint32_t attribute) const { return flags >> attribute & 1; }
};

// Which vertices share one base entry of an attribute, grouped by entry.
struct MeshSharing {
    std::vector<uint32_t> counts;   // per base entry
    std::vector<uint32_t> vertices; // V vertex numbers, those of entry 0 first
    std::vector<uint32_t> starts;   // derived: first position in vertices per base entry
};

class MeshData {
public:
    static constexpr uint32_t kVersion = 1;

    MeshData() = default;
    ~MeshData();
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;

    int Load(const K_String& name, void* buffer, uint32_t bufferSize);
    int LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                        uint32_t bufferSize);
    int LoadFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives,
                         void* buffer, uint32_t bufferSize);
    // From the version word on; 1 ok, 0 at the first failure (reported; the object is empty).
    int Read(K_File& file);
    void Clear();

    uint32_t GetVertexCount() const { return uint32_t(m_PosIndex.size()); }
    uint32_t GetTriangleCount() const { return uint32_t(m_Indices.size() / 3); }
    int GetAnimationCount() const { return int(m_Animations.Count()); }
    const MeshVertexAnimation* GetAnimation(int animation) const {
        return m_Animations.At(animation);
    }
    // At most one vertex animation, with fewer than two frames.
    int IsStatic() const;
    // Static meshes only: the vertices built once, into a device vertex buffer (when asked and
    // still allowed) or kept in memory (keepInMemory drops any device buffer and the permission
    // for good). 1 when the mesh has static geometry afterwards.
    int BuildStaticGeometry(int useDeviceBuffer, int keepInMemory);
    int HasStaticGeometry() const { return !m_StaticVertices.empty() || m_VertexBuffer; }
    const ModelVertex* GetStaticVertices() const {
        return m_StaticVertices.empty() ? nullptr : m_StaticVertices.data();
    }
    void DrawStaticGeometry(K_Material* pMaterial) const;
    // Vertex v from the base arrays (defaults for attributes the mesh lacks).
    void BuildVertex(uint32_t v, ModelVertex& out) const;

    int32_t m_Loaded = 0;
    K_String m_MeshName;
    K_String m_MaterialName;
    MaterialHandle m_Material = nullptr;
    // Base counts P, N, C, U and animated counts P', N', C', U'.
    uint32_t m_BaseCounts[kMeshAttributeCount] = {};
    uint32_t m_AnimatedCounts[kMeshAttributeCount] = {};
    std::vector<K_Vector3> m_Positions;
    std::vector<K_Vector3> m_Normals;
    std::vector<MeshColor> m_Colors;
    std::vector<MeshUv> m_Uvs;
    std::vector<uint16_t> m_Indices; // 3 per triangle, each below the vertex count
    // Per vertex, the entry of each attribute it uses; empty for an attribute without a base.
    std::vector<uint32_t> m_PosIndex;
    std::vector<uint32_t> m_NormIndex;
    std::vector<uint32_t> m_ColIndex;
    std::vector<uint32_t> m_UvIndex;
    MeshSharing m_Sharing[kMeshAttributeCount];
    ModelArray<MeshVertexAnimation> m_Animations;
    int32_t m_AllowDeviceBuffer = 0; // set when the mesh loaded
    std::vector<ModelVertex> m_StaticVertices;
    VertexBufferHandle m_VertexBuffer = nullptr;

private:
    int Finish(int ok, K_File& file);
    static void FillVertexBuffer(VertexBufferHandle handle, void* userData, int userInt);
};
