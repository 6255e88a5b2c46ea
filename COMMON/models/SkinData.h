#pragma once
// Binds the positions of a mesh to the joints of a skeleton: per base position its run of joint
// influences, and per joint the offset taken off a position before the joint's matrix moves it.
// Read from the skin file named beside the mesh; shared through the skin cache.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

class K_File;

struct SkinVertex {
    uint32_t first = 0; // index of its first influence
    uint32_t count = 0;
};

struct SkinInfluence {
    uint32_t joint = 0;
    float weight = 0.0f;
};

class SkinData {
public:
    static constexpr uint32_t kVersion = 1;

    SkinData() = default;
    SkinData(const SkinData&) = delete;
    SkinData& operator=(const SkinData&) = delete;

    int Load(const K_String& name, void* buffer, uint32_t bufferSize);
    int LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                        uint32_t bufferSize);
    int LoadFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives,
                         void* buffer, uint32_t bufferSize);
    // From the version word on, then closes the file; 1 ok, 0 at the first failure (reported;
    // the object is empty). Every vertex's influences lie inside the influence array and every
    // influence names a joint that has an offset, or the skin is refused.
    int Read(K_File& file);
    void Clear();

    uint32_t GetVertexCount() const { return uint32_t(m_Vertices.size()); }
    uint32_t GetInfluenceCount() const { return uint32_t(m_Influences.size()); }
    uint32_t GetJointCount() const { return uint32_t(m_JointOffsets.size()); }
    // The highest joint any influence names, plus one (0 without influences).
    uint32_t GetJointsUsed() const { return m_JointsUsed; }

    std::vector<SkinVertex> m_Vertices;
    std::vector<SkinInfluence> m_Influences;
    std::vector<K_Vector3> m_JointOffsets;
    uint32_t m_JointsUsed = 0;
};
