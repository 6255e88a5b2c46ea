/*
 * Loads a mesh from a binary file, checks it and prepares the vertices that undeformed instances
 * share. The load functions open the file and pass it through Read, which fills the arrays, and
 * then Finish, which closes it, finds the material and marks the mesh as loaded. A failure on this
 * path leaves the mesh empty. After a load, BuildStaticGeometry turns the base entries into a
 * device buffer or a memory array, and DrawStaticGeometry draws whichever exists. The counts read
 * at the start of the file size everything after them, so they are checked before the arrays are
 * allocated.
 */
#include "models/MeshData.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "models/ModelFileReader.h"
#include "models/ModelLoad.h"

namespace meshdata_internal {
// File bytes per entry, indexed by attribute: three floats for a vector, four floats and a packed
// word for a colour, two floats for texture coordinates. They must match what the readers below
// consume, or the size checks in Read go wrong. The 64-bit type keeps products with 32-bit counts
// from overflowing.
constexpr uint64_t kAttributeBytes[kMeshAttributeCount] = {12, 12, 20, 8};
// A lower bound for one animation in the file, used to refuse an impossible animation count before
// allocating.
constexpr uint64_t kMinVertexAnimation = 5 + 12;

int ReadVector(ModelFileReader& in, K_Vector3& v, const char* check) {
    return in.F32(v.x, check) && in.F32(v.y, check) && in.F32(v.z, check);
}

int ReadColor(ModelFileReader& in, MeshColor& c, const char* check) {
    return in.F32(c.r, check) && in.F32(c.g, check) && in.F32(c.b, check) &&
           in.F32(c.a, check) && in.U32(c.packed, check);
}

int ReadUv(ModelFileReader& in, MeshUv& uv, const char* check) {
    return in.F32(uv.u, check) && in.F32(uv.v, check);
}

// count entries of one attribute, appended.
int ReadEntries(ModelFileReader& in, uint32_t attribute, uint32_t count, MeshVertexAnimation* pAnim,
                MeshData& mesh) {
    // A null pAnim sends the entries to the mesh's base arrays. For an animation, Read calls this
    // once per frame in order, which puts entry e of frame k at k * count + e, where
    // MeshAnimInstance looks for it.
    for (uint32_t i = 0; i < count; ++i) {
        switch (attribute) {
        case kMeshPositions: {
            K_Vector3 v;
            if (!ReadVector(in, v, "positions")) return 0;
            (pAnim ? pAnim->positions : mesh.m_Positions).push_back(v);
            break;
        }
        case kMeshNormals: {
            K_Vector3 v;
            if (!ReadVector(in, v, "normals")) return 0;
            (pAnim ? pAnim->normals : mesh.m_Normals).push_back(v);
            break;
        }
        case kMeshColors: {
            MeshColor c;
            if (!ReadColor(in, c, "colours")) return 0;
            (pAnim ? pAnim->colors : mesh.m_Colors).push_back(c);
            break;
        }
        default: {
            MeshUv uv;
            if (!ReadUv(in, uv, "texture coordinates")) return 0;
            (pAnim ? pAnim->uvs : mesh.m_Uvs).push_back(uv);
            break;
        }
        }
    }
    return 1;
}
} // namespace meshdata_internal

using namespace meshdata_internal;

MeshData::~MeshData() {
    Clear();
}

// Brings the mesh back to its empty state. It runs before each load, after a failed one and on
// destruction, so a new member that holds loaded data has to be reset here too.
void MeshData::Clear() {
    m_Loaded = 0;
    m_MeshName = K_String();
    m_MaterialName = K_String();
    // The material cache shares one material per name among all its users and has no count of
    // them, so the handle is only forgotten: releasing it would reset other meshes' material.
    m_Material = nullptr;
    for (uint32_t i = 0; i < kMeshAttributeCount; ++i) {
        m_BaseCounts[i] = 0;
        m_AnimatedCounts[i] = 0;
        m_Sharing[i] = MeshSharing();
    }
    m_Positions.clear();
    m_Normals.clear();
    m_Colors.clear();
    m_Uvs.clear();
    m_Indices.clear();
    m_PosIndex.clear();
    m_NormIndex.clear();
    m_ColIndex.clear();
    m_UvIndex.clear();
    m_Animations.Free();
    m_AllowDeviceBuffer = 0;
    m_StaticVertices.clear();
    // The handle is set to null afterwards, so clearing twice releases the buffer once.
    if (m_VertexBuffer) VertexBuffer::Release(m_VertexBuffer);
    m_VertexBuffer = nullptr;
}

// Looks each attribute up through its own index array: if m_PosIndex[5] is 2, vertex 5 takes
// m_Positions[2]. A missing array or an index past the entries gives the default value. Base
// entries alone are used, so animation frames play no part.
void MeshData::BuildVertex(uint32_t v, ModelVertex& out) const {
    const K_Vector3 p = v < m_PosIndex.size() && m_PosIndex[v] < m_Positions.size()
                            ? m_Positions[m_PosIndex[v]] : kMeshDefaultPosition;
    const K_Vector3 n = v < m_NormIndex.size() && m_NormIndex[v] < m_Normals.size()
                            ? m_Normals[m_NormIndex[v]] : kMeshDefaultNormal;
    out.x = p.x, out.y = p.y, out.z = p.z;
    out.nx = n.x, out.ny = n.y, out.nz = n.z;
    out.diffuse = v < m_ColIndex.size() && m_ColIndex[v] < m_Colors.size()
                      ? m_Colors[m_ColIndex[v]].packed : kMeshDefaultDiffuse;
    out.specular = kMeshSpecular;
    const MeshUv uv = v < m_UvIndex.size() && m_UvIndex[v] < m_Uvs.size() ? m_Uvs[m_UvIndex[v]]
                                                                          : MeshUv();
    out.u = uv.u, out.v = uv.v;
}

// Callback given to VertexBuffer::Create; userData is the mesh that BuildStaticGeometry passes as
// this.
void MeshData::FillVertexBuffer(VertexBufferHandle handle, void* userData, int) {
    const MeshData& mesh = *static_cast<const MeshData*>(userData);
    void* data = nullptr;
    uint32_t size = 0;
    if (VertexBuffer::Lock(&handle->m_Data, 0, &data, &size) < 0 || !data) return;
    // Rounds down to whole vertices, and the smaller of this and the mesh's count is written, so
    // the loop stays inside the locked range.
    const uint32_t fits = size / kModelVertexSize;
    const uint32_t count = mesh.GetVertexCount() < fits ? mesh.GetVertexCount() : fits;
    ModelVertex* out = static_cast<ModelVertex*>(data);
    for (uint32_t v = 0; v < count; ++v) mesh.BuildVertex(v, out[v]);
    VertexBuffer::Unlock(&handle->m_Data);
}

// Returns 1 when geometry exists or was built, and 0 for a mesh that is not loaded or has frames
// to play.
int MeshData::BuildStaticGeometry(int useDeviceBuffer, int keepInMemory) {
    if (!m_Loaded || !IsStatic()) return 0;
    if (keepInMemory) {
        // Keeping the geometry in memory drops a buffer built earlier and bars a new one until the
        // next load, since Finish sets the permission again.
        if (m_VertexBuffer) VertexBuffer::Release(m_VertexBuffer);
        m_VertexBuffer = nullptr;
        m_AllowDeviceBuffer = 0;
    }
    if (HasStaticGeometry()) return 1;
    if (useDeviceBuffer && m_AllowDeviceBuffer) {
        m_VertexBuffer = VertexBuffer::Create(m_MeshName, kModelVertexFormat, GetVertexCount(), 0,
                                              FillVertexBuffer, this, 0);
        // If no buffer could be created, the code falls through and builds the memory array
        // instead.
        if (m_VertexBuffer) return 1;
    }
    m_StaticVertices.resize(GetVertexCount());
    for (uint32_t v = 0; v < GetVertexCount(); ++v) BuildVertex(v, m_StaticVertices[v]);
    return 1;
}

void MeshData::DrawStaticGeometry(K_Material* pMaterial) const {
    // Without a material the default one, as an instance's own vertices draw: never the
    // material an earlier draw left current.
    if (pMaterial) {
        if (RasterizerFuncTable.ApplyMaterial) RasterizerFuncTable.ApplyMaterial(pMaterial);
    } else if (RasterizerFuncTable.ApplyDefaultMaterial) {
        RasterizerFuncTable.ApplyDefaultMaterial();
    }
    const uint32_t indexCount = uint32_t(m_Indices.size());
    // The device buffer comes first when there is one, then the memory array. With neither, the
    // material has been applied but nothing is drawn.
    if (m_VertexBuffer) {
        if (RasterizerFuncTable.DrawIndexedTriangleListVB)
            RasterizerFuncTable.DrawIndexedTriangleListVB(&m_VertexBuffer->m_Data, 0,
                                                          GetVertexCount(), m_Indices.data(),
                                                          indexCount);
    } else if (!m_StaticVertices.empty() && RasterizerFuncTable.DrawIndexedTriangleList) {
        RasterizerFuncTable.DrawIndexedTriangleList(m_StaticVertices.data(), GetVertexCount(),
                                                    kModelVertexFormat, m_Indices.data(),
                                                    indexCount);
    }
}

// One animation with a single frame still counts as static. Two such animations do not, because an
// instance can switch between them. The zero count is tested before element 0 is read.
int MeshData::IsStatic() const {
    return m_Animations.Count() <= 1 &&
           (m_Animations.Count() == 0 || m_Animations[0].frameCount < 2);
}

int MeshData::Finish(int ok, K_File& file) {
    // The file is closed on success and failure alike; Read has already run, as its result is this
    // function's argument.
    file.Close();
    if (ok) {
        m_Loaded = 1;
        m_AllowDeviceBuffer = 1;
        // Without a ready rasterizer the mesh still loads, with its material left null.
        if (Rasterizer::IsReady()) {
            m_Material = MaterialCache::FindOrLoad(m_MaterialName, nullptr, 0);
            if (!m_Material) {
                K_ReportRefusal(m_MaterialName, "no material is free for the mesh", -1);
                ok = 0;
            }
        }
    }
    // Also undoes m_Loaded and the arrays when the file was good but no material could be had.
    if (!ok) Clear();
    return ok;
}

// A file that cannot be opened leaves the mesh empty, because the old contents are cleared before
// the attempt.
int MeshData::Load(const K_String& name, void* buffer, uint32_t bufferSize) {
    Clear();
    K_File file;
    if (!ModelOpenFile(file, name, 0, nullptr, nullptr, buffer, bufferSize,
                       ModelFallback::kDefault))
        return 0;
    return Finish(Read(file), file);
}

int MeshData::LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                              uint32_t bufferSize) {
    Clear();
    K_File file;
    if (!ModelOpenFile(file, name, 1, pArchive, nullptr, buffer, bufferSize,
                       ModelFallback::kDefault))
        return 0;
    return Finish(Read(file), file);
}

int MeshData::LoadFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives,
                               void* buffer, uint32_t bufferSize) {
    Clear();
    // A null list is refused here, after the old mesh has been cleared.
    if (!pArchives) return 0;
    K_File file;
    if (!ModelOpenFile(file, name, 1, nullptr, pArchives, buffer, bufferSize,
                       ModelFallback::kDefault))
        return 0;
    return Finish(Read(file), file);
}

// The parsing sits in a lambda so that each early return ends at the one Clear below, and no
// half-read mesh remains. Success does not mark the mesh as loaded; Finish does that.
int MeshData::Read(K_File& file) {
    Clear();
    ModelFileReader in(file, "mesh");
    const int ok = [&]() -> int {
        uint32_t version, animationCount, triangleCount, vertexCount;
        if (!in.U32(version, "version word")) return 0;
        if (version != kVersion) return in.RefuseAt("version is not 1", 0);
        if (!in.String(m_MeshName, "mesh name") || !in.String(m_MaterialName, "material name"))
            return 0;
        // Remembered because the reader has moved past all three counts by the time they are
        // tested, and the refusal should point to the first.
        const int64_t countsAt = in.Tell();
        if (!in.U32(animationCount, "animation count") ||
            !in.U32(triangleCount, "triangle count") || !in.U32(vertexCount, "vertex count"))
            return 0;
        if (!animationCount || !triangleCount || !vertexCount)
            return in.RefuseAt("animation, triangle or vertex count is 0", countsAt);
        for (uint32_t& count : m_BaseCounts)
            if (!in.U32(count, "base counts")) return 0;
        for (uint32_t a = 0; a < kMeshAttributeCount; ++a) {
            if (!in.U32(m_AnimatedCounts[a], "animated counts")) return 0;
            // Animations replace the first entries of the base arrays, never more than exist.
            if (m_AnimatedCounts[a] > m_BaseCounts[a])
                return in.RefuseAt("animated count above its base count", in.Tell() - 4);
        }

        // Everything up to the animations has a size known from the counts: check it whole
        // before the first allocation.
        uint64_t fixed = uint64_t(triangleCount) * 6;
        // Eight bytes per vertex are its attribute index and its slot in the sharing list; four
        // per entry are the sharing count. For 100 triangles, 50 vertices and 40 positions alone
        // this gives 600 + 480 + 400 + 160 = 1640 bytes.
        for (uint32_t a = 0; a < kMeshAttributeCount; ++a) {
            fixed += m_BaseCounts[a] * kAttributeBytes[a];
            if (m_BaseCounts[a]) fixed += uint64_t(vertexCount) * 8 + uint64_t(m_BaseCounts[a]) * 4;
        }
        if (!in.Fits(fixed, 1, "arrays pass the end")) return 0;
        if (!in.Fits(animationCount, kMinVertexAnimation, "animations pass the end")) return 0;

        m_Positions.reserve(m_BaseCounts[kMeshPositions]);
        m_Normals.reserve(m_BaseCounts[kMeshNormals]);
        m_Colors.reserve(m_BaseCounts[kMeshColors]);
        m_Uvs.reserve(m_BaseCounts[kMeshUvs]);
        for (uint32_t a = 0; a < kMeshAttributeCount; ++a)
            if (!ReadEntries(in, a, m_BaseCounts[a], nullptr, *this)) return 0;

        m_Indices.resize(size_t(triangleCount) * 3);
        for (uint16_t& index : m_Indices) {
            uint8_t b[2];
            if (!in.Bytes(b, 2, "triangles")) return 0;
            // Stored low byte first whatever the machine's order: bytes 0x34 and 0x12 give 0x1234.
            index = uint16_t(b[0] | b[1] << 8);
            // Checked here because drawing passes the indices on without testing them.
            if (index >= vertexCount)
                return in.RefuseAt("triangle vertex not below the vertex count", in.Tell() - 2);
        }

        // In the order of the attribute numbers, so that a picks the array belonging to
        // m_BaseCounts[a].
        std::vector<uint32_t>* indexArrays[kMeshAttributeCount] = {&m_PosIndex, &m_NormIndex,
                                                                   &m_ColIndex, &m_UvIndex};
        for (uint32_t a = 0; a < kMeshAttributeCount; ++a) {
            // An attribute without entries has no index block in the file, so its array stays
            // empty and BuildVertex uses the default.
            if (!m_BaseCounts[a]) continue;
            indexArrays[a]->resize(vertexCount);
            for (uint32_t& index : *indexArrays[a]) {
                if (!in.U32(index, "attribute indices")) return 0;
                if (index >= m_BaseCounts[a])
                    return in.RefuseAt("attribute index not below its base count",
                                       in.Tell() - 4);
            }
        }
        // A vertex without positions still needs its index array for the vertex count.
        if (!m_BaseCounts[kMeshPositions]) m_PosIndex.assign(vertexCount, 0);

        for (uint32_t a = 0; a < kMeshAttributeCount; ++a) {
            if (!m_BaseCounts[a]) continue;
            MeshSharing& s = m_Sharing[a];
            const int64_t listAt = in.Tell();
            s.counts.resize(m_BaseCounts[a]);
            s.starts.resize(m_BaseCounts[a]);
            uint64_t total = 0;
            for (uint32_t e = 0; e < m_BaseCounts[a]; ++e) {
                if (!in.U32(s.counts[e], "sharing counts")) return 0;
                // Each start is the sum of the counts before it: counts 2, 3 and 1 give starts 0,
                // 2 and 5. The cap keeps a sum past 32 bits from wrapping in the cast; such a file
                // is refused after the loop.
                s.starts[e] = uint32_t(total > vertexCount ? vertexCount : total);
                total += s.counts[e];
            }
            // An exact match means that the runs of all entries fill the list of vertexCount slots
            // without gap or overrun.
            if (total != vertexCount)
                return in.RefuseAt("sharing counts do not add up to the vertex count", listAt);
            s.vertices.resize(vertexCount);
            for (uint32_t& v : s.vertices) {
                if (!in.U32(v, "sharing vertices")) return 0;
                // The range is checked but repeats are accepted, so a vertex may be listed twice
                // and another not at all. MeshAnimInstance::Bound tests for this before it relies
                // on one entry per vertex.
                if (v >= vertexCount)
                    return in.RefuseAt("shared vertex not below the vertex count", in.Tell() - 4);
            }
        }

        m_Animations.Allocate(animationCount);
        for (uint32_t i = 0; i < animationCount; ++i) {
            MeshVertexAnimation& anim = m_Animations[i];
            if (!in.String(anim.name, "animation name")) return 0;
            const int64_t frameAt = in.Tell();
            if (!in.U32(anim.frameCount, "frame count") || !in.U32(anim.flags, "animation flags") ||
                !in.F32(anim.duration, "animation duration"))
                return 0;
            if (!anim.frameCount) return in.RefuseAt("frame count is 0", frameAt);
            uint64_t frameBytes = 0;
            for (uint32_t a = 0; a < kMeshAttributeCount; ++a)
                if (anim.HasAttribute(a)) frameBytes += m_AnimatedCounts[a] * kAttributeBytes[a];
            // Each frame takes four bytes for its time plus its animated entries. With 30 frames
            // and 10 animated positions that is 30 * (4 + 120) = 3720 bytes, tested before the
            // arrays below are sized.
            if (!in.Fits(anim.frameCount, 4 + frameBytes, "frames pass the end")) return 0;
            anim.times.resize(anim.frameCount);
            if (!in.Floats(anim.times.data(), anim.frameCount, "frame times")) return 0;
            // HasAttribute counts as 0 or 1 here, so an attribute that the animation lacks
            // reserves nothing.
            anim.positions.reserve(size_t(anim.HasAttribute(kMeshPositions)) * anim.frameCount *
                                   m_AnimatedCounts[kMeshPositions]);
            anim.normals.reserve(size_t(anim.HasAttribute(kMeshNormals)) * anim.frameCount *
                                 m_AnimatedCounts[kMeshNormals]);
            anim.colors.reserve(size_t(anim.HasAttribute(kMeshColors)) * anim.frameCount *
                                m_AnimatedCounts[kMeshColors]);
            anim.uvs.reserve(size_t(anim.HasAttribute(kMeshUvs)) * anim.frameCount *
                             m_AnimatedCounts[kMeshUvs]);
            // All times come first in the file, then frame by frame the attributes in number
            // order. Swapping the two loops would read the wrong bytes.
            for (uint32_t f = 0; f < anim.frameCount; ++f)
                for (uint32_t a = 0; a < kMeshAttributeCount; ++a)
                    if (anim.HasAttribute(a) && !ReadEntries(in, a, m_AnimatedCounts[a], &anim, *this))
                        return 0;
        }
        return 1;
    }();
    if (!ok) Clear();
    return ok;
}
