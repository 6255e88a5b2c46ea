/*
 * Looks up a resource by key and, on a miss, loads it through the derived cache, inserts it in key
 * order and hands out a pointer with a count of one; a hit only raises the count. Each successful
 * get is meant to be paired with one release of the same pointer. An entry whose count falls to
 * zero stays loaded for reuse unless purging is on. All loads of one cache pass through a single
 * buffer, and the joint and mesh caches also grow scratch arrays after each new load.
 */
#pragma once
// Reference-counted caches of the model system's files, keyed by file name (the part after the
// last backslash, any letter case): every file is loaded once and shared. Created and owned by
// the model system; instances get a resource when they set up and release it when torn down.
// One cache template, four caches: ModelDefinitionCache, JointAnimCache, MeshDataCache and
// SkinDataCache.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/JointAnimData.h"
#include "models/MeshData.h"
#include "models/ModelDefinition.h"
#include "models/SkinData.h"

#include <cstdint>
#include <memory>
#include <vector>

// Each entry is allocated on its own, so the resource's address stays the same while the sorted
// vector shifts or reallocates. Callers hold that address, and Release finds the entry by it.
template <typename T> struct ModelCacheEntry {
    int32_t m_Count = 0;
    K_String m_Key;
    T m_Resource;
};

// Derived supplies LoadDefault, LoadFromArchive, LoadFromArchives and AfterLoad.
template <typename T, typename Derived> class ModelResourceCache {
public:
    ModelResourceCache() = default;
    ~ModelResourceCache() { Clear(); }
    ModelResourceCache(const ModelResourceCache&) = delete;
    ModelResourceCache& operator=(const ModelResourceCache&) = delete;

    // Clear comes first because it sets the buffer size to zero, so ReserveBuffer then allocates
    // exactly the size asked for, even if an earlier buffer was larger.
    void Init(uint32_t bufferSize) {
        Clear();
        m_PurgeUnused = 0;
        ReserveBuffer(bufferSize);
    }
    // Drops entries whatever their counts, so pointers handed out earlier dangle afterwards.
    void Clear() {
        m_Entries.clear();
        K_Free(m_pBuffer);
        m_pBuffer = nullptr;
        m_BufferSize = 0;
        m_PurgeUnused = 0;
    }
    T* Get(const K_String& name) { return GetFrom(name, 0, nullptr, nullptr); }
    T* GetFromArchive(const K_String& name, K_ArchiveNode* pArchive) {
        return GetFrom(name, 1, pArchive, nullptr);
    }
    // A null list gives null here, because GetFrom would otherwise take it for a request to a
    // single archive.
    T* GetFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives) {
        return pArchives ? GetFrom(name, 1, nullptr, pArchives) : nullptr;
    }
    // Matches by address, not by name; a pointer the cache does not hold, null included, changes
    // nothing. With purging on, the last release destroys the resource at once.
    void Release(const T* pResource) {
        for (size_t i = 0; i < m_Entries.size(); ++i) {
            if (&m_Entries[i]->m_Resource != pResource) continue;
            if (--m_Entries[i]->m_Count == 0 && m_PurgeUnused)
                m_Entries.erase(m_Entries.begin() + long(i));
            return;
        }
    }
    // Turning the flag on also sweeps out entries that are already unused. The walk goes from the
    // back so that an erase moves only entries already looked at.
    void SetPurgeUnused(int flag) {
        m_PurgeUnused = flag;
        if (!flag) return;
        for (size_t i = m_Entries.size(); i-- > 0;)
            if (m_Entries[i]->m_Count == 0) m_Entries.erase(m_Entries.begin() + long(i));
    }
    // Only ever grows the buffer. The old block is freed before the new one is allocated, so its
    // contents are lost and pointers into it become invalid.
    void ReserveBuffer(uint32_t size) {
        if (size <= m_BufferSize) return;
        K_Free(m_pBuffer);
        m_pBuffer = static_cast<uint8_t*>(K_AllocBuffer(size));
        m_BufferSize = size;
    }

    uint32_t GetEntryCount() const { return uint32_t(m_Entries.size()); }
    // The count of the entry holding the resource; 0 when the cache does not hold it.
    int32_t GetCount(const T* pResource) const {
        for (const auto& pEntry : m_Entries)
            if (&pEntry->m_Resource == pResource) return pEntry->m_Count;
        return 0;
    }
    uint32_t GetBufferSize() const { return m_BufferSize; }

protected:
    int32_t m_PurgeUnused = 0;
    // Sorted by key, ignoring case.
    std::vector<std::unique_ptr<ModelCacheEntry<T>>> m_Entries;
    uint32_t m_BufferSize = 0;
    uint8_t* m_pBuffer = nullptr;

private:
    static K_String KeyOf(const K_String& name) {
        K_String key;
        name.GetFileName(key, 1);
        return key;
    }
    // Binary search; the index of the equal key, or -1.
    int64_t Find(const K_String& key) const {
        // Signed bounds let hi reach -1, both for an empty cache and for a key below the first
        // one. With keys a, c, e and a search for d: mid 1 (c) moves lo to 2, mid 2 (e) moves hi
        // to 1, and the loop ends with -1.
        int64_t lo = 0, hi = int64_t(m_Entries.size()) - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const int order = key.Compare(m_Entries[size_t(mid)]->m_Key);
            if (order == 0) return mid;
            if (order < 0) {
                hi = mid - 1;
            } else {
                lo = mid + 1;
            }
        }
        return -1;
    }
    // The source counts only on a miss. Once a file name is cached, a later request with another
    // directory or archive gets the same resource.
    T* GetFrom(const K_String& name, int useArchive, K_ArchiveNode* pArchive,
               const K_List<K_ArchiveNode*>* pArchives) {
        const K_String key = KeyOf(name);
        const int64_t found = Find(key);
        if (found >= 0) {
            ++m_Entries[size_t(found)]->m_Count;
            return &m_Entries[size_t(found)]->m_Resource;
        }
        auto pEntry = std::make_unique<ModelCacheEntry<T>>();
        pEntry->m_Key = key;
        // Calls go to the derived class at compile time, without virtual functions, so each cache
        // must supply all four functions, and publicly.
        Derived& self = *static_cast<Derived*>(this);
        int loaded;
        if (pArchives) {
            // The loader gets the full name, not the key, so the directory part still takes part
            // in finding the file.
            loaded = self.LoadFromArchives(pEntry->m_Resource, name, pArchives);
        } else if (useArchive) {
            loaded = self.LoadFromArchive(pEntry->m_Resource, name, pArchive);
        } else {
            loaded = self.LoadDefault(pEntry->m_Resource, name);
        }
        // A failed load leaves no entry behind, so the next request for the name tries again.
        if (!loaded) return nullptr;
        // Finds the insertion place with the same comparison that Find uses; the binary search
        // relies on this order.
        size_t at = 0;
        while (at < m_Entries.size() && m_Entries[at]->m_Key.Compare(key) <= 0) ++at;
        // Taken before the move below empties pEntry; the entry itself stays where it is on the
        // heap.
        T* pResource = &pEntry->m_Resource;
        pEntry->m_Count = 1;
        m_Entries.insert(m_Entries.begin() + long(at), std::move(pEntry));
        self.AfterLoad(*pResource);
        return pResource;
    }
};

class ModelDefinitionCache : public ModelResourceCache<ModelDefinition, ModelDefinitionCache> {
public:
    static constexpr uint32_t kBufferSize = 61440;
    void Init() { ModelResourceCache::Init(kBufferSize); }

    int LoadDefault(ModelDefinition& d, const K_String& name) {
        return d.Load(name, m_pBuffer, m_BufferSize, m_KeepNameIndex);
    }
    int LoadFromArchive(ModelDefinition& d, const K_String& name, K_ArchiveNode* pArchive) {
        return d.LoadFromArchive(name, pArchive, m_pBuffer, m_BufferSize, m_KeepNameIndex);
    }
    int LoadFromArchives(ModelDefinition& d, const K_String& name,
                         const K_List<K_ArchiveNode*>* pArchives) {
        return d.LoadFromArchives(name, pArchives, m_pBuffer, m_BufferSize, m_KeepNameIndex);
    }
    void AfterLoad(ModelDefinition&) {}

    // Handed to the definition at load time, so a change affects later loads only; definitions
    // already cached keep what they were loaded with. Init leaves it as it is.
    int32_t m_KeepNameIndex = 0;
};

// Scratch joint values shared by every instance, grown to the largest skeleton loaded.
class JointAnimCache : public ModelResourceCache<JointAnimData, JointAnimCache> {
public:
    static constexpr uint32_t kBufferSize = 614400;
    void Init() {
        ModelResourceCache::Init(kBufferSize);
        m_ScratchVectors.clear();
        m_ScratchRotations.clear();
    }
    // Hides the base Clear rather than overriding it, so a call through the base type leaves the
    // scratch arrays alone. Assigning empty vectors gives their memory back, whereas the clear()
    // calls in Init may keep it.
    void Clear() {
        ModelResourceCache::Clear();
        m_ScratchVectors = {};
        m_ScratchRotations = {};
    }

    int LoadDefault(JointAnimData& d, const K_String& name) {
        return d.Load(name, m_pBuffer, m_BufferSize);
    }
    int LoadFromArchive(JointAnimData& d, const K_String& name, K_ArchiveNode* pArchive) {
        return d.LoadFromArchive(name, pArchive, m_pBuffer, m_BufferSize);
    }
    int LoadFromArchives(JointAnimData& d, const K_String& name,
                         const K_List<K_ArchiveNode*>* pArchives) {
        return d.LoadFromArchives(name, pArchives, m_pBuffer, m_BufferSize);
    }
    // Runs once per newly loaded skeleton, not on cache hits. Growing can move the arrays, so a
    // pointer into them must not be kept across a load.
    void AfterLoad(JointAnimData& d) {
        const size_t joints = size_t(d.GetJointCount());
        if (m_ScratchVectors.size() < joints) m_ScratchVectors.resize(joints);
        if (m_ScratchRotations.size() < joints) m_ScratchRotations.resize(joints);
    }

    std::vector<K_Vector3> m_ScratchVectors;
    std::vector<K_Quaternion> m_ScratchRotations;
};

// Scratch vertices and positions shared by every instance, in whole multiples of 256 entries.
class MeshDataCache : public ModelResourceCache<MeshData, MeshDataCache> {
public:
    static constexpr uint32_t kBufferSize = 409600;
    static constexpr uint32_t kScratchStep = 256;
    // Starts with room for 256 vertices and 256 positions, so small meshes load without growing
    // the scratch. The vertex array is counted in bytes, hence the factor kModelVertexSize.
    void Init() {
        ModelResourceCache::Init(kBufferSize);
        m_ScratchVertices.assign(size_t(kScratchStep) * kModelVertexSize, 0);
        m_ScratchPositions.assign(kScratchStep, K_Vector3());
    }
    void Clear() {
        ModelResourceCache::Clear();
        m_ScratchVertices = {};
        m_ScratchPositions = {};
    }

    int LoadDefault(MeshData& m, const K_String& name) {
        return m.Load(name, m_pBuffer, m_BufferSize);
    }
    int LoadFromArchive(MeshData& m, const K_String& name, K_ArchiveNode* pArchive) {
        return m.LoadFromArchive(name, pArchive, m_pBuffer, m_BufferSize);
    }
    int LoadFromArchives(MeshData& m, const K_String& name,
                         const K_List<K_ArchiveNode*>* pArchives) {
        return m.LoadFromArchives(name, pArchives, m_pBuffer, m_BufferSize);
    }
    // Vertices and positions are sized apart, since a mesh has a separate count for each. The
    // arrays never shrink here, so they fit the largest mesh loaded since Init.
    void AfterLoad(MeshData& m) {
        const size_t vertices = RoundUp(m.GetVertexCount());
        const size_t positions = RoundUp(m.m_BaseCounts[kMeshPositions]);
        if (m_ScratchVertices.size() < vertices * kModelVertexSize)
            m_ScratchVertices.resize(vertices * kModelVertexSize);
        if (m_ScratchPositions.size() < positions) m_ScratchPositions.resize(positions);
    }
    // With the cache's vertex-buffer flag as the device-buffer choice.
    int BuildStaticGeometry(MeshData& m, int keepInMemory) {
        return m.BuildStaticGeometry(m_UseVertexBuffers, keepInMemory);
    }
    uint32_t GetScratchVertexCapacity() const {
        return uint32_t(m_ScratchVertices.size() / kModelVertexSize);
    }

    int32_t m_UseVertexBuffers = 0; // set by the model system
    std::vector<uint8_t> m_ScratchVertices;
    std::vector<K_Vector3> m_ScratchPositions;

private:
    // Rounds up to the next multiple of 256: 0 stays 0, 1 gives 256, 256 stays 256 and 257 gives
    // 512. Widening to size_t first keeps the addition from wrapping at 32 bits where size_t is 64
    // bits wide.
    static size_t RoundUp(uint32_t count) {
        return (size_t(count) + kScratchStep - 1) / kScratchStep * kScratchStep;
    }
};

class SkinDataCache : public ModelResourceCache<SkinData, SkinDataCache> {
public:
    static constexpr uint32_t kBufferSize = 16384;
    void Init() { ModelResourceCache::Init(kBufferSize); }

    int LoadDefault(SkinData& s, const K_String& name) {
        return s.Load(name, m_pBuffer, m_BufferSize);
    }
    int LoadFromArchive(SkinData& s, const K_String& name, K_ArchiveNode* pArchive) {
        return s.LoadFromArchive(name, pArchive, m_pBuffer, m_BufferSize);
    }
    int LoadFromArchives(SkinData& s, const K_String& name,
                         const K_List<K_ArchiveNode*>* pArchives) {
        return s.LoadFromArchives(name, pArchives, m_pBuffer, m_BufferSize);
    }
    // Nothing to grow for skins, but GetFrom calls this for every cache, so it has to exist.
    void AfterLoad(SkinData&) {}
};
