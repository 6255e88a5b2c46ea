/*
 * Produces the vertices of one instance of a cached mesh and draws them. Bind or Bound takes the
 * mesh and sizes the arrays, the display layer's position picks two frames and a fraction, and
 * Build turns these into vertices. A skin then moves the positions, so it needs a build before it,
 * while the overrides are laid over the colours at the end of the build. m_Built remembers what
 * the array holds, which lets a build skip unchanged attributes, so code that changes the array
 * elsewhere has to keep that record true. Draw evaluates nothing and shows the last built state,
 * or the mesh's static geometry.
 */
#include "models/MeshAnimInstance.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "models/JointAnimInstance.h"

#include <cstring>

namespace meshinstance_internal {

constexpr K_Vector3 kDefaultNormal(0.0f, 0.0f, 1.0f);
constexpr uint32_t kDefaultDiffuse = 0xFFFFFFFF;
// Black with a top byte of 255, the same alpha that SetOverride gives a new specular alpha array.
constexpr uint32_t kSpecular = 0xFF000000;

// Blends the four bytes one by one, so that no carry runs from one channel into the next. For
// bytes 16 and 32 at t 0.25 the result is 20.
uint32_t LerpPacked(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
        float c = ca + (cb - ca) * t;
        // The clamp keeps a fraction outside 0 to 1 from spilling over the byte: at most 255.5
        // reaches the cast below, which gives 255.
        c = c < 0.0f ? 0.0f : c > 255.0f ? 255.0f : c;
        // Adding a half rounds to nearest instead of down: 16 and 33 at t 0.5 give 24.5, stored as
        // 25.
        out |= uint32_t(c + 0.5f) << shift;
    }
    return out;
}

K_Vector3 LerpVector(const K_Vector3& a, const K_Vector3& b, float t) {
    return K_Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// Writes one value per base entry to every vertex that shares it.
template <typename Write>
void FanOut(const MeshSharing& sharing, uint32_t entry, uint32_t vertexCount, Write write) {
    // An attribute without base entries has empty sharing arrays, so there is nothing to write.
    if (entry >= sharing.counts.size()) return;
    const uint32_t start = sharing.starts[entry];
    const uint32_t count = sharing.counts[entry];
    // The list has one slot per vertex, so vertexCount limits the slot here, not the vertex number
    // found in it. A start of 4 and a count of 3 write the vertices named in slots 4, 5 and 6.
    for (uint32_t k = 0; k < count && start + k < vertexCount; ++k) write(sharing.vertices[start + k]);
}

} // namespace meshinstance_internal

using namespace meshinstance_internal;

// Gives the old mesh back before asking the cache for the new one. The Release inside Bound then
// finds nothing left to return, and a null mesh leaves the instance empty with result 0.
int MeshAnimInstance::Bind(const K_String& name, int sharedScratch, int skinnable, int overrides,
                           MeshDataCache& cache) {
    Release();
    return Bound(cache.Get(name), sharedScratch, skinnable, overrides, cache);
}

int MeshAnimInstance::Bound(MeshData* pMesh, int sharedScratch, int skinnable, int overrides,
                            MeshDataCache& cache) {
    Release();
    if (!pMesh) return 0;
    m_pCache = &cache;
    m_pMesh = pMesh;
    m_SharedScratch = sharedScratch;
    m_Skinnable = skinnable;
    m_Overrides = overrides;
    // An instance on the shared scratch keeps no array of its own; GetVertices hands out the
    // cache's instead.
    if (!sharedScratch) m_Vertices.assign(pMesh->GetVertexCount(), ModelVertex());
    // Starts as a copy of the base entries, which fixes its size. Build overwrites it with the
    // evaluated positions that AdvanceDisplayAndPose may skin from.
    if (skinnable) m_BasePositions = pMesh->m_Positions;
    // Whether each vertex is listed once among the position entries' vertices.
    m_OneEntryPerVertex = 0;
    if (pMesh->m_BaseCounts[kMeshPositions]) {
        const std::vector<uint32_t>& listed = pMesh->m_Sharing[kMeshPositions].vertices;
        std::vector<uint8_t> seen(pMesh->GetVertexCount(), 0);
        // With equal sizes, no repeat and no number out of range, each vertex must occur exactly
        // once. For four vertices the list 2, 0, 3, 1 passes, while 2, 0, 2, 1 fails at its third
        // slot and would leave vertex 3 without an entry.
        m_OneEntryPerVertex = listed.size() == seen.size();
        for (size_t i = 0; i < listed.size() && m_OneEntryPerVertex; ++i) {
            if (listed[i] >= seen.size() || seen[listed[i]]) m_OneEntryPerVertex = 0;
            else seen[listed[i]] = 1;
        }
    }
    m_Built = Built();
    // A static mesh that no instance deforms is built once and drawn from the shared vertices.
    if (pMesh->IsStatic() && !skinnable) cache.BuildStaticGeometry(*pMesh, overrides);
    m_Logic.SetSpeed(1.0f);
    m_Display.SetSpeed(1.0f);
    // The selected index outlives Release. Setting the member to -1 first stops SelectAnimation
    // from returning early on an equal index, which would leave the layers without the new mesh's
    // clip.
    const int index = m_Animation;
    m_Animation = -1;
    SelectAnimation(index);
    // Fills the vertices at once, so that a caller can skin or draw before the first advance.
    Evaluate();
    return 1;
}

// Can be called repeatedly, since the mesh pointer is null after the first call and the count goes
// back once. The selected animation, the scale and the material override are kept for the next
// mesh.
void MeshAnimInstance::Release() {
    if (m_pMesh && m_pCache) m_pCache->Release(m_pMesh);
    m_pMesh = nullptr;
    m_pCache = nullptr;
    m_Vertices.clear();
    m_BasePositions.clear();
    m_OneEntryPerVertex = 0;
    m_Built = Built();
    m_DiffuseOverride.clear();
    m_SpecularOverride.clear();
    m_DiffuseAlphaOverride.clear();
    m_SpecularAlphaOverride.clear();
    m_Logic.Reset();
    m_Display.Reset();
}

// Null without a mesh. With the shared scratch the contents last until another instance builds
// into it, so evaluating, skinning and drawing one instance must not be interleaved with
// another's.
ModelVertex* MeshAnimInstance::GetVertices() {
    if (!m_pMesh) return nullptr;
    if (!m_SharedScratch) return m_Vertices.data();
    // The shared scratch was grown to the largest mesh the cache loaded.
    return reinterpret_cast<ModelVertex*>(m_pCache->m_ScratchVertices.data());
}

// Both layers play the same clip and differ in position alone. An index for which the mesh has no
// animation gives them an empty clip of zero frames.
void MeshAnimInstance::TakeFrames(int index) {
    const MeshVertexAnimation* pAnim = m_pMesh ? m_pMesh->GetAnimation(index) : nullptr;
    for (AnimPlayback* pLayer : {&m_Logic, &m_Display}) {
        if (pAnim) {
            pLayer->SetClip(pAnim->frameCount, pAnim->duration, pAnim->times.data());
        } else {
            pLayer->SetClip(0, 0.0f, nullptr);
        }
    }
}

// Writes no vertices: the next build sees that m_Built names another animation and rewrites every
// attribute. Selecting the current index again leaves the layers' clips untouched.
void MeshAnimInstance::SelectAnimation(int index) {
    if (index == m_Animation) return;
    m_Animation = index;
    TakeFrames(index);
}

// Moves both layers but builds nothing, so the vertices stay at the old display position until an
// evaluation.
void MeshAnimInstance::Advance(uint32_t time) {
    m_Logic.Advance(time);
    m_Display.Advance(time);
}

// The logic layer stays where it is, because the vertices are taken from the display position.
void MeshAnimInstance::AdvanceDisplayAndEvaluate(uint32_t time) {
    m_Display.Advance(time);
    Evaluate();
}

int MeshAnimInstance::HasOverrides() const {
    return OverrideBits() != 0;
}

// One bit per override kind, set when its array is not empty: diffuse and specular alpha together
// give 1 + 8 = 9. The bits show that an override came or went, not that its contents changed.
uint32_t MeshAnimInstance::OverrideBits() const {
    return uint32_t(!m_DiffuseOverride.empty()) << kOverrideDiffuse |
           uint32_t(!m_SpecularOverride.empty()) << kOverrideSpecular |
           uint32_t(!m_DiffuseAlphaOverride.empty()) << kOverrideDiffuseAlpha |
           uint32_t(!m_SpecularAlphaOverride.empty()) << kOverrideSpecularAlpha;
}

void MeshAnimInstance::Evaluate() {
    Build(1);
}

// Each entry's value is its base value, one frame's value or a blend of two frames, and FanOut
// copies it to the vertices listed for that entry. Entries at or past the animated count keep
// their base value in every animation.
void MeshAnimInstance::Build(int writePositions) {
    ModelVertex* vertices = GetVertices();
    if (!vertices) return;
    const MeshData& mesh = *m_pMesh;
    if (const ModelVertex* pStatic = mesh.GetStaticVertices()) {
        // Shared geometry: only the overrides make this instance's vertices its own.
        m_Built.valid = 0;
        if (!HasOverrides()) return;
        // A full copy on each build also brings back the colours of an override that was removed
        // while another one remains.
        std::memcpy(vertices, pStatic, size_t(mesh.GetVertexCount()) * kModelVertexSize);
        ApplyOverrides(vertices, mesh.GetVertexCount());
        return;
    }
    const uint32_t vertexCount = mesh.GetVertexCount();
    const MeshVertexAnimation* pAnim = mesh.GetAnimation(m_Animation);
    // A mesh without the animation, or an animation of one frame, keeps these zeros and so takes
    // frame 0 unblended.
    int a = 0, b = 0;
    float t = 0.0f;
    if (pAnim && pAnim->frameCount > 1)
        AnimPlayback::FindKeys(pAnim->times.data(), pAnim->frameCount, m_Display.GetPosition(),
                               a, b, t);

    // For each attribute: does it change per frame, is it interpolated, and frame k's value of
    // entry e (frame 0 is the mesh's base unless the animation has its own).
    auto changes = [&](uint32_t attribute) { return pAnim && pAnim->HasAttribute(attribute); };
    // Bit 8 plus the attribute marks it as interpolated; for attribute 2 that is bit 10. At a
    // fraction of 0 the frame's stored value is taken as it is, without arithmetic.
    auto blends = [&](uint32_t attribute) {
        return pAnim && (pAnim->flags >> (8 + attribute) & 1) && t > 0.0f;
    };
    // Bit 16 plus the attribute says that frame 0 comes from the animation's own array. Without it
    // frame 0 is read from the mesh, even though the animation's array has room for it.
    auto ownBase = [&](uint32_t attribute) { return pAnim && (pAnim->flags >> (16 + attribute) & 1); };

    // What the last build left in the vertices: a shared scratch array is every instance's, so
    // it is built whole each time. The fraction counts by its bits (-0 and 0 lerp apart).
    uint32_t fraction = 0;
    // Copying the bytes is the defined way to read a float's bits in C++; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&fraction, &t, sizeof(fraction));
    const uint32_t overrides = OverrideBits();
    const bool kept = m_Built.valid && !m_SharedScratch && m_Built.animation == m_Animation;
    const bool sameKeys = kept && m_Built.keyA == a && m_Built.keyB == b && m_Built.fraction == fraction;
    const bool sameOverrides = kept && m_Built.overrides == overrides;
    // If an animation changes normals alone and moves from key 3 to key 4, the normals are stale
    // and the positions are not. When nothing is kept, every attribute is stale.
    auto stale = [&](uint32_t attribute) { return !kept || (changes(attribute) && !sameKeys); };

    // Positions.
    const uint32_t P = mesh.m_BaseCounts[kMeshPositions], P1 = mesh.m_AnimatedCounts[kMeshPositions];
    const bool positionsStale = stale(kMeshPositions);
    // Positions that a skin has moved must be written afresh even at the same keys. Otherwise the
    // next skin would start from deformed positions and the deformation would add up frame after
    // frame.
    const bool fanPositions = writePositions && (positionsStale || m_Built.positionsMoved);
    if (!P && fanPositions) {
        for (uint32_t v = 0; v < vertexCount; ++v) vertices[v].x = vertices[v].y = vertices[v].z = 0.0f;
    }
    // Stale entries are evaluated even when no vertex is written, because the skin that follows
    // reads them from m_BasePositions.
    if (positionsStale || fanPositions) {
        for (uint32_t e = 0; e < P; ++e) {
            K_Vector3 value = mesh.m_Positions[e];
            if (e < P1 && changes(kMeshPositions)) {
                auto frame = [&](int k) {
                    // Frames lie one after another with P1 entries each: with 10 animated entries,
                    // entry 3 of frame 2 is at 2 * 10 + 3 = 23.
                    return k == 0 && !ownBase(kMeshPositions) ? mesh.m_Positions[e]
                                                              : pAnim->positions[size_t(k) * P1 + e];
                };
                value = blends(kMeshPositions) ? LerpVector(frame(a), frame(b), t) : frame(a);
            }
            if (m_Skinnable && e < m_BasePositions.size()) m_BasePositions[e] = value;
            if (!fanPositions) continue;
            FanOut(mesh.m_Sharing[kMeshPositions], e, vertexCount, [&](uint32_t v) {
                vertices[v].x = value.x, vertices[v].y = value.y, vertices[v].z = value.z;
            });
        }
    }
    // After a build without positions the vertices still hold older ones, so they count as moved
    // until a build writes them.
    m_Built.positionsMoved = writePositions ? 0 : 1;
    // Normals.
    const uint32_t N = mesh.m_BaseCounts[kMeshNormals], N1 = mesh.m_AnimatedCounts[kMeshNormals];
    // Default normals cannot change with the frame, so a kept array already has them.
    if (!N && !kept) {
        for (uint32_t v = 0; v < vertexCount; ++v)
            vertices[v].nx = kDefaultNormal.x, vertices[v].ny = kDefaultNormal.y,
            vertices[v].nz = kDefaultNormal.z;
    }
    for (uint32_t e = 0; e < N && stale(kMeshNormals); ++e) {
        K_Vector3 value = mesh.m_Normals[e];
        if (e < N1 && changes(kMeshNormals)) {
            auto frame = [&](int k) {
                return k == 0 && !ownBase(kMeshNormals) ? mesh.m_Normals[e]
                                                        : pAnim->normals[size_t(k) * N1 + e];
            };
            value = blends(kMeshNormals) ? LerpVector(frame(a), frame(b), t) : frame(a);
        }
        FanOut(mesh.m_Sharing[kMeshNormals], e, vertexCount, [&](uint32_t v) {
            vertices[v].nx = value.x, vertices[v].ny = value.y, vertices[v].nz = value.z;
        });
    }
    // Colours. The overrides rewrite what they cover from the built colours (see
    // ApplyOverrides), so the colours are built again only when they change or an override
    // came or went.
    const bool colorsStale = stale(kMeshColors) || !sameOverrides;
    const uint32_t C = mesh.m_BaseCounts[kMeshColors], C1 = mesh.m_AnimatedCounts[kMeshColors];
    if (!C && colorsStale) {
        for (uint32_t v = 0; v < vertexCount; ++v) vertices[v].diffuse = kDefaultDiffuse;
    }
    // Colours are rebuilt in full when an override came or went, as the override had replaced them
    // in the vertices. This brings the mesh's own colour back after a diffuse override is switched
    // off.
    for (uint32_t e = 0; e < C && colorsStale; ++e) {
        uint32_t value = mesh.m_Colors[e].packed;
        if (e < C1 && changes(kMeshColors)) {
            auto frame = [&](int k) {
                return k == 0 && !ownBase(kMeshColors) ? mesh.m_Colors[e].packed
                                                       : pAnim->colors[size_t(k) * C1 + e].packed;
            };
            value = blends(kMeshColors) ? LerpPacked(frame(a), frame(b), t) : frame(a);
        }
        FanOut(mesh.m_Sharing[kMeshColors], e, vertexCount,
               [&](uint32_t v) { vertices[v].diffuse = value; });
    }
    // Texture coordinates.
    const uint32_t U = mesh.m_BaseCounts[kMeshUvs], U1 = mesh.m_AnimatedCounts[kMeshUvs];
    if (!U && !kept) {
        for (uint32_t v = 0; v < vertexCount; ++v) vertices[v].u = vertices[v].v = 0.0f;
    }
    for (uint32_t e = 0; e < U && stale(kMeshUvs); ++e) {
        MeshUv value = mesh.m_Uvs[e];
        if (e < U1 && changes(kMeshUvs)) {
            auto frame = [&](int k) {
                return k == 0 && !ownBase(kMeshUvs) ? mesh.m_Uvs[e] : pAnim->uvs[size_t(k) * U1 + e];
            };
            const MeshUv fa = frame(a), fb = frame(b);
            value = fa;
            if (blends(kMeshUvs)) value = MeshUv{fa.u + (fb.u - fa.u) * t, fa.v + (fb.v - fa.v) * t};
        }
        FanOut(mesh.m_Sharing[kMeshUvs], e, vertexCount, [&](uint32_t v) {
            vertices[v].u = value.u, vertices[v].v = value.v;
        });
    }
    // The mesh has no specular attribute, so this constant is the built value. It needs writing
    // when the array is not kept or when an override that covered it may have gone.
    if (!sameOverrides)
        for (uint32_t v = 0; v < vertexCount; ++v) vertices[v].specular = kSpecular;
    // Runs on every build while an override is present: callers write through the pointers of
    // GetColorOverride and GetAlphaOverride, and such writes do not show in the override bits.
    if (overrides) ApplyOverrides(vertices, vertexCount);
    m_Built.valid = !m_SharedScratch;
    m_Built.animation = m_Animation;
    m_Built.keyA = a;
    m_Built.keyB = b;
    m_Built.fraction = fraction;
    m_Built.overrides = overrides;
}

// Specular and diffuse overrides replace the colours; the alpha overrides their top bytes. Applied
// again over its own result it gives the same vertices, whatever the arrays hold now.
void MeshAnimInstance::ApplyOverrides(ModelVertex* vertices, uint32_t vertexCount) const {
    for (uint32_t v = 0; v < vertexCount; ++v) {
        ModelVertex& vertex = vertices[v];
        // Whole colours come before the alphas, so that with both present the alpha array decides
        // the top byte. A diffuse override of 0x80112233 with alpha 0x40 gives 0x40112233.
        if (!m_SpecularOverride.empty()) vertex.specular = m_SpecularOverride[v];
        if (!m_DiffuseOverride.empty()) vertex.diffuse = m_DiffuseOverride[v];
        if (!m_DiffuseAlphaOverride.empty())
            vertex.diffuse = (vertex.diffuse & 0x00FFFFFF) | uint32_t(m_DiffuseAlphaOverride[v]) << 24;
        if (!m_SpecularAlphaOverride.empty())
            vertex.specular =
                (vertex.specular & 0x00FFFFFF) | uint32_t(m_SpecularAlphaOverride[v]) << 24;
    }
}

int MeshAnimInstance::SkinApplies(const JointAnimInstance& joints, const SkinData& skin) const {
    // The last joint's matrix has to exist because SkinEntries reads the matrices as one array
    // starting at joint 0.
    if (!m_Skinnable || !m_pMesh || joints.GetJointCount() <= 0 ||
        !joints.GetJointMatrix(joints.GetJointCount() - 1))
        return 0;
    // A skin made for another mesh or a larger skeleton leaves the positions as they are.
    return skin.GetVertexCount() == m_pMesh->m_BaseCounts[kMeshPositions] &&
           skin.GetJointsUsed() <= uint32_t(joints.GetJointCount());
}

// Every used entry's position from the source, deformed, to the vertices that share it.
template <typename Source>
void MeshAnimInstance::SkinEntries(const JointAnimInstance& joints, const SkinData& skin,
                                   Source source) {
    ModelVertex* vertices = GetVertices();
    const MeshData& mesh = *m_pMesh;
    const uint32_t P = mesh.m_BaseCounts[kMeshPositions];
    const MeshSharing& sharing = mesh.m_Sharing[kMeshPositions];
    const uint32_t vertexCount = mesh.GetVertexCount();
    const SkinVertex* records = skin.m_Vertices.data();
    const SkinInfluence* influences = skin.m_Influences.data();
    const K_Vector3* offsets = skin.m_JointOffsets.data();
    // The skin names only joints the skeleton has (SkinApplies).
    const K_Matrix* matrices = joints.GetJointMatrix(0);
    for (uint32_t e = 0; e < P; ++e) {
        // An entry no vertex uses has no position to start from.
        if (!sharing.counts[e]) continue;
        const K_Vector3 p = source(e);
        const SkinVertex& record = records[e];
        K_Vector3 out;
        // An entry's influences are a run in the shared array, record.first up to record.first +
        // record.count - 1, and their weighted results are summed.
        for (uint32_t k = 0; k < record.count; ++k) {
            const SkinInfluence& influence = influences[record.first + k];
            const K_Matrix& m = matrices[influence.joint];
            const K_Vector3& o = offsets[influence.joint];
            // The joint's offset is taken off first, then the matrix is applied to a row vector
            // with its translation in row 3. With p.x 5, offset 3, no rotation and a translation
            // of 10, tx is 2 + 10 = 12.
            const float x = p.x - o.x, y = p.y - o.y, z = p.z - o.z;
            const float tx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
            const float ty = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
            const float tz = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
            // A single influence counts fully whatever weight is stored, so that a weight slightly
            // off 1 cannot scale the position. With weights 0.75 and 0.25, results of 12 and 8
            // contribute 9 + 2 = 11.
            const float w = record.count == 1 ? 1.0f : influence.weight;
            out.Set(out.x + w * tx, out.y + w * ty, out.z + w * tz);
        }
        FanOut(sharing, e, vertexCount, [&](uint32_t v) {
            vertices[v].x = out.x, vertices[v].y = out.y, vertices[v].z = out.z;
        });
    }
    // Tells the next build to restore the undeformed positions even when its keys are the same.
    m_Built.positionsMoved = 1;
}

// Takes each entry's starting position from the first vertex that shares it, so the vertices must
// hold evaluated positions. A second call without an evaluation between them deforms what is
// already deformed. Normals are left as built.
int MeshAnimInstance::Skin(const JointAnimInstance& joints, const SkinData& skin) {
    ModelVertex* vertices = GetVertices();
    if (!vertices || !SkinApplies(joints, skin)) return 0;
    const MeshSharing& sharing = m_pMesh->m_Sharing[kMeshPositions];
    SkinEntries(joints, skin, [&](uint32_t e) {
        const ModelVertex& first = vertices[sharing.vertices[sharing.starts[e]]];
        return K_Vector3(first.x, first.y, first.z);
    });
    return 1;
}

void MeshAnimInstance::AdvanceDisplayAndPose(uint32_t time, const JointAnimInstance* pJoints,
                                             const SkinData* pSkin) {
    m_Display.Advance(time);
    const int skins = pJoints && pSkin && GetVertices() && SkinApplies(*pJoints, *pSkin);
    // The entries the build leaves are what the vertices of each would hold: one entry per
    // vertex, an instance array built from the entries (not the shared static vertices).
    if (skins && m_OneEntryPerVertex && !m_SharedScratch && !m_pMesh->GetStaticVertices() &&
        m_BasePositions.size() == m_pMesh->m_BaseCounts[kMeshPositions]) {
        // The vertices keep their old positions here, which is allowed because the skin writes
        // every one of them from the entries.
        Build(0);
        SkinEntries(*pJoints, *pSkin, [&](uint32_t e) { return m_BasePositions[e]; });
        return;
    }
    // A vertex listed under two entries holds the value of the later one, and Skin starts from
    // what the vertex holds. Skinning from the entries could give another result there, so this
    // path goes through the vertices.
    Build(1);
    if (skins) Skin(*pJoints, *pSkin);
}

// Switching an override on when it already is keeps its contents and still returns 1. The vertices
// change at the next build, not here.
int MeshAnimInstance::SetOverride(uint32_t kind, int on) {
    ModelVertex* vertices = GetVertices();
    if (!m_Overrides || !vertices || kind >= kOverrideCount) return 0;
    const uint32_t n = GetVertexCount();
    if (kind == kOverrideDiffuse || kind == kOverrideSpecular) {
        std::vector<uint32_t>& array = kind == kOverrideDiffuse ? m_DiffuseOverride : m_SpecularOverride;
        if (!on) {
            array.clear();
        } else if (array.empty()) {
            array.resize(n);
            // Diffuse starts from what the vertices hold now, including an alpha override already
            // applied to them, while specular starts from the constant.
            for (uint32_t v = 0; v < n; ++v)
                array[v] = kind == kOverrideDiffuse ? vertices[v].diffuse : kSpecular;
        }
    } else {
        std::vector<uint8_t>& array =
            kind == kOverrideDiffuseAlpha ? m_DiffuseAlphaOverride : m_SpecularAlphaOverride;
        if (!on) {
            // An empty array is what marks an override as absent. Clearing it invalidates pointers
            // handed out by GetAlphaOverride.
            array.clear();
        } else if (array.empty()) {
            array.resize(n);
            for (uint32_t v = 0; v < n; ++v)
                array[v] = kind == kOverrideDiffuseAlpha ? uint8_t(vertices[v].diffuse >> 24) : 255;
        }
    }
    return 1;
}

// Points to one packed colour per vertex, valid until the override is switched off or the instance
// is released. Values written through it reach the vertices at the next build.
uint32_t* MeshAnimInstance::GetColorOverride(uint32_t kind) {
    std::vector<uint32_t>* pArray = kind == kOverrideDiffuse    ? &m_DiffuseOverride
                                    : kind == kOverrideSpecular ? &m_SpecularOverride
                                                                : nullptr;
    return pArray && !pArray->empty() ? pArray->data() : nullptr;
}

uint8_t* MeshAnimInstance::GetAlphaOverride(uint32_t kind) {
    std::vector<uint8_t>* pArray = kind == kOverrideDiffuseAlpha    ? &m_DiffuseAlphaOverride
                                   : kind == kOverrideSpecularAlpha ? &m_SpecularAlphaOverride
                                                                    : nullptr;
    return pArray && !pArray->empty() ? pArray->data() : nullptr;
}

void MeshAnimInstance::Draw() {
    if (!m_pMesh) return;
    const bool scaled = m_Scale.x != 1.0f || m_Scale.y != 1.0f || m_Scale.z != 1.0f;
    K_Matrix world;
    int normalize = 0;
    if (scaled) {
        // The current world matrix is kept so that it can be put back after the draw; later draws
        // would otherwise inherit this instance's scale.
        world = Rasterizer::GetWorldMatrix();
        K_Matrix scaledWorld;
        scaledWorld.m[0][0] = m_Scale.x, scaledWorld.m[1][1] = m_Scale.y, scaledWorld.m[2][2] = m_Scale.z;
        scaledWorld.Multiply(world);
        Rasterizer::SetWorldMatrix(&scaledWorld);
        // Scaling changes the length of the normals, so normalising is switched on. The value
        // returned is handed back to the same call after the draw.
        if (RasterizerFuncTable.SetNormalizeNormals) normalize = RasterizerFuncTable.SetNormalizeNormals(1);
    }
    K_Material* pMaterial =
        m_pMaterialOverride ? m_pMaterialOverride : MaterialCache::GetMaterial(m_pMesh->m_Material);
    // The static geometry is shared by all instances of the mesh, so it can serve just those that
    // neither deform nor recolour it.
    if (!m_Skinnable && !HasOverrides() && m_pMesh->HasStaticGeometry()) {
        m_pMesh->DrawStaticGeometry(pMaterial);
    } else if (ModelVertex* vertices = GetVertices()) {
        const MeshVertexAnimation* pAnim = m_pMesh->GetAnimation(m_Animation);
        if (pMaterial) {
            // Interpolated texture coordinates run past the texture's edge: stage 0 wraps.
            if (pAnim && (pAnim->flags & (kMeshAnimInterpolated << kMeshUvs)))
                pMaterial->m_Stages[0].wordA =
                    (pMaterial->m_Stages[0].wordA & ~(7u << 28)) | (1u << 28);
            // Comes after the change to stage 0, so that the material is applied with it.
            if (RasterizerFuncTable.ApplyMaterial) RasterizerFuncTable.ApplyMaterial(pMaterial);
        } else if (RasterizerFuncTable.ApplyDefaultMaterial) {
            RasterizerFuncTable.ApplyDefaultMaterial();
        }
        if (RasterizerFuncTable.DrawIndexedTriangleList)
            RasterizerFuncTable.DrawIndexedTriangleList(vertices, GetVertexCount(),
                                                        kModelVertexFormat,
                                                        m_pMesh->m_Indices.data(),
                                                        uint32_t(m_pMesh->m_Indices.size()));
    }
    if (scaled) {
        Rasterizer::SetWorldMatrix(&world);
        if (RasterizerFuncTable.SetNormalizeNormals) RasterizerFuncTable.SetNormalizeNormals(normalize);
    }
}
