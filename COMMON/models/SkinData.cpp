/*
 * Loads a skin by name alone, from one archive or from a list of archives, and checks it while
 * reading. The three loaders differ in where they let ModelOpenFile look; each empties the object
 * first and passes the open file to Read. Read parses version, counts, vertices, influences and
 * joint offsets in that order, then closes the file whether or not the parse succeeded. A failure
 * at any point leaves the object empty.
 */
#include "models/SkinData.h"

#include "k_standard/K_File.h"
#include "models/ModelFileReader.h"
#include "models/ModelLoad.h"

void SkinData::Clear() {
    m_Vertices.clear();
    m_Influences.clear();
    m_JointOffsets.clear();
    m_JointsUsed = 0;
}

int SkinData::Load(const K_String& name, void* buffer, uint32_t bufferSize) {
    Clear();
    K_File file;
    if (!ModelOpenFile(file, name, 0, nullptr, nullptr, buffer, bufferSize,
                       ModelFallback::kDefault))
        return 0;
    return Read(file);
}

int SkinData::LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                              uint32_t bufferSize) {
    Clear();
    K_File file;
    if (!ModelOpenFile(file, name, 1, pArchive, nullptr, buffer, bufferSize,
                       ModelFallback::kDefault))
        return 0;
    return Read(file);
}

int SkinData::LoadFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives,
                               void* buffer, uint32_t bufferSize) {
    Clear();
    if (!pArchives) return 0;
    K_File file;
    if (!ModelOpenFile(file, name, 1, nullptr, pArchives, buffer, bufferSize,
                       ModelFallback::kDefault))
        return 0;
    return Read(file);
}

int SkinData::Read(K_File& file) {
    Clear();
    ModelFileReader in(file, "skin");
    // The parse sits in a lambda so that its early returns still reach the Close and the clean-up
    // below.
    const int ok = [&]() -> int {
        uint32_t version, vertexCount, influenceCount, jointCount;
        if (!in.U32(version, "version word")) return 0;
        if (version != kVersion) return in.RefuseAt("version is not 1", 0);
        if (!in.U32(vertexCount, "vertex count") || !in.U32(influenceCount, "influence count") ||
            !in.U32(jointCount, "joint offset count"))
            return 0;
        // Checked before any resize, so a corrupt count cannot ask for a huge array: 100 vertices,
        // 200 influences and 20 joints need 800 + 1600 + 240 = 2640 bytes. The 64-bit sum cannot
        // wrap.
        if (!in.Fits(uint64_t(vertexCount) * 8 + uint64_t(influenceCount) * 8 +
                         uint64_t(jointCount) * 12,
                     1, "arrays pass the end"))
            return 0;
        m_Vertices.resize(vertexCount);
        for (SkinVertex& v : m_Vertices) {
            if (!in.U32(v.first, "vertex") || !in.U32(v.count, "vertex")) return 0;
            // Added in 64 bits: in 32, a first of 0xFFFFFFFF with a count of 2 would wrap to 1 and
            // pass.
            if (uint64_t(v.first) + v.count > influenceCount)
                return in.RefuseAt("vertex influences outside the influence array",
                                   in.Tell() - 8);
        }
        m_Influences.resize(influenceCount);
        for (SkinInfluence& influence : m_Influences) {
            if (!in.U32(influence.joint, "influence") || !in.F32(influence.weight, "influence"))
                return 0;
            if (influence.joint >= jointCount)
                return in.RefuseAt("influence joint has no offset", in.Tell() - 8);
            // The + 1 cannot wrap, as joint was just found to be below a 32-bit count.
            if (influence.joint + 1 > m_JointsUsed) m_JointsUsed = influence.joint + 1;
        }
        m_JointOffsets.resize(jointCount);
        for (K_Vector3& offset : m_JointOffsets)
            if (!in.F32(offset.x, "joint offset") || !in.F32(offset.y, "joint offset") ||
                !in.F32(offset.z, "joint offset"))
                return 0;
        return 1;
    }();
    const int closed = file.Close();
    // Reported only after a good parse, so that an earlier failure stays the one reported.
    if (ok && !closed) in.RefuseAt("close failed", -1);
    if (!ok || !closed) {
        Clear();
        return 0;
    }
    return 1;
}
