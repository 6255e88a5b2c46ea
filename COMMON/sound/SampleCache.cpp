/*
 * Keeps whole files in memory and hands out counted references to one copy per file. Register
 * gives a file its entry; Acquire returns the copy already held, or loads one into the arena, or
 * onto the heap when the arena load fails; Release counts it down. An arena copy outlives its last
 * reference and can be hit again until its space is reused, whereas a heap copy is freed at once.
 * Entry and arena block point at each other, so both links are cut together whenever a copy is
 * dropped.
 */
#include "sound/SampleCache.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Memory.h"

namespace sample_cache {

// Names match without regard to case whatever the string class's global case switch says:
// both sides are lowered first.
bool SameName(const K_String& a, const K_String& b) {
    K_String lowerA(a);
    K_String lowerB(b);
    lowerA.MakeLower();
    lowerB.MakeLower();
    return lowerA.Compare(lowerB) == 0;
}

} // namespace sample_cache

int SampleCache::Init(uint32_t budget) {
    if (CountReferences()) return 0;
    // This has to come before the block list is reset, because DropCopies writes through each
    // entry's pointer into that list.
    for (auto* pNode = m_Entries.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        DropCopies(pNode->m_Data);
    K_Free(m_pArena);
    m_pArena = nullptr;
    m_Blocks.Reset();
    m_Hits = m_Misses = m_HeapLoads = m_HeapBytesLoaded = m_HeapBytes = m_HeapBytesPeak = 0;
    m_NextStamp = 1;
    m_Budget = budget;
    // With a budget of 0 there are no blocks, so FindBlock returns null and each load goes to the
    // heap.
    if (budget) {
        m_pArena = static_cast<uint8_t*>(K_AllocBuffer(budget));
        ArenaBlock whole;
        whole.m_Size = budget;
        m_Blocks.AddTail(whole);
    }
    return 1;
}

SampleEntry* SampleCache::Register(const K_String& name) {
    const char16_t* path = name.GetWide();
    if (!path) return nullptr;
    K_File file;
    uint32_t size = 0;
    if (!file.Open(path) || !file.GetSize32(size)) return nullptr;
    // The archive is part of the entry's identity: the same name in two archives gives two
    // entries.
    K_ArchiveNode* pArchive = file.GetArchiveNode();
    file.Close();

    K_String stored(name);
    if (!pArchive) stored.MakeAbsolute();
    for (auto* pNode = m_Entries.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        SampleEntry* pEntry = pNode->m_Data;
        if (pEntry->m_pArchive == pArchive && sample_cache::SameName(pEntry->m_Name, stored))
            return pEntry;
    }
    SampleEntry* pEntry = K_New<SampleEntry>();
    pEntry->m_Name = stored;
    pEntry->m_pArchive = pArchive;
    // The size is fixed at first registration; finding an existing entry does not refresh it, and
    // both loaders demand exactly this many bytes.
    pEntry->m_Size = size;
    m_Entries.AddTail(pEntry);
    return pEntry;
}

int SampleCache::Acquire(SampleEntry* pEntry, const uint8_t*& pData, uint32_t& size) {
    if (!IsRegistered(pEntry)) return 0;
    if (pEntry->m_pArenaBlock) {
        ArenaBlock& block = pEntry->m_pArenaBlock->m_Data;
        // A hit leaves the stamp alone, so reuse goes by when a copy was placed, not by when it
        // was last acquired.
        ++m_Hits;
        pEntry->m_InUse = 1;
        ++block.m_References;
        pData = m_pArena + block.m_Offset;
        // LoadIntoArena trims the block to the file's size, so the block size is also the data
        // size.
        size = block.m_Size;
        return 1;
    }
    if (pEntry->m_pHeapCopy) {
        ++m_Hits;
        ++pEntry->m_HeapReferences;
        pEntry->m_InUse = 1;
        pData = pEntry->m_pHeapCopy;
        size = pEntry->m_Size;
        return 1;
    }
    ++m_Misses;
    return LoadIntoArena(pEntry, pData, size) || LoadOnHeap(pEntry, pData, size);
}

int SampleCache::Release(SampleEntry* pEntry) {
    if (!IsRegistered(pEntry)) return 0;
    if (pEntry->m_pArenaBlock && pEntry->m_pArenaBlock->m_Data.m_References) {
        // At zero the block keeps its owner and contents, so the next Acquire is a hit unless a
        // load has taken the space meanwhile.
        if (--pEntry->m_pArenaBlock->m_Data.m_References == 0) pEntry->m_InUse = 0;
        return 1;
    }
    if (pEntry->m_pHeapCopy && pEntry->m_HeapReferences > 0) {
        if (--pEntry->m_HeapReferences == 0) {
            K_Free(pEntry->m_pHeapCopy);
            pEntry->m_pHeapCopy = nullptr;
            pEntry->m_InUse = 0;
            m_HeapBytes -= pEntry->m_Size;
        }
        return 1;
    }
    return 0;
}

int SampleCache::Clear() {
    if (CountReferences()) return 0;
    // The arena and its blocks stay, with their sizes and stamps; only the owners are cleared, so
    // later loads reuse the space as it was divided.
    for (auto* pNode = m_Entries.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        DropCopies(pNode->m_Data);
        K_Delete(pNode->m_Data);
    }
    m_Entries.RemoveAll();
    return 1;
}

uint32_t SampleCache::CountReferences() const {
    uint32_t count = 0;
    for (auto* pNode = m_Entries.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const SampleEntry* pEntry = pNode->m_Data;
        if (!pEntry->m_InUse) continue;
        count += pEntry->m_pArenaBlock ? pEntry->m_pArenaBlock->m_Data.m_References
                                       : uint32_t(pEntry->m_HeapReferences);
    }
    return count;
}

void SampleCache::Destroy() {
    for (auto* pNode = m_Entries.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        DropCopies(pNode->m_Data);
        K_Delete(pNode->m_Data);
    }
    m_Entries.Reset();
    m_Blocks.Reset();
    K_Free(m_pArena);
    m_pArena = nullptr;
    m_Budget = 0;
}

int SampleCache::IsRegistered(const SampleEntry* pEntry) const {
    if (!pEntry) return 0;
    for (auto* pNode = m_Entries.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data == pEntry) return 1;
    return 0;
}

// The run of unreferenced blocks, starting at each such block in arena order, that first holds
// n bytes; its score is the newest stamp in it. The oldest score wins, the first on a tie.
ArenaBlockNode* SampleCache::FindBlock(uint32_t n) {
    ArenaBlockNode* pBest = nullptr;
    uint32_t bestScore = 0;
    for (ArenaBlockNode* pStart = m_Blocks.GetHeadNode(); pStart; pStart = pStart->m_pNext) {
        if (pStart->m_Data.m_References) continue;
        uint64_t held = 0;
        uint32_t score = 0;
        for (ArenaBlockNode* pRun = pStart; pRun && !pRun->m_Data.m_References;
             pRun = pRun->m_pNext) {
            held += pRun->m_Data.m_Size;
            if (pRun->m_Data.m_Stamp > score) score = pRun->m_Data.m_Stamp;
            if (held >= n) break;
        }
        if (held >= n && (!pBest || score < bestScore)) {
            pBest = pStart;
            bestScore = score;
        }
    }
    return pBest;
}

int SampleCache::LoadIntoArena(SampleEntry* pEntry, const uint8_t*& pData, uint32_t& size) {
    const uint32_t n = pEntry->m_Size;
    if (n == 0) return 0; // an empty file cannot be read whole
    ArenaBlockNode* pNode = FindBlock(n);
    if (!pNode) return 0;

    // Take the run's first block and merge the rest of the run into it; every copy it held is
    // lost, and each owner reloads on its next acquisition.
    ArenaBlock& block = pNode->m_Data;
    LoseArenaCopy(block);
    // FindBlock has shown that the run holds n bytes, so pNext is not null here.
    while (block.m_Size < n) {
        ArenaBlockNode* pNext = pNode->m_pNext;
        // The owner's link must go before the node is removed, or the entry would keep a pointer
        // to a removed node.
        LoseArenaCopy(pNext->m_Data);
        block.m_Size += pNext->m_Data.m_Size;
        m_Blocks.Remove(pNext);
    }
    if (block.m_Size > n) {
        // The remainder gets stamp 0 and so scores as the oldest space. A run of 150 taken for 120
        // bytes leaves a block of 30 starting 120 bytes further on.
        ArenaBlock excess;
        excess.m_Offset = block.m_Offset + n;
        excess.m_Size = block.m_Size - n;
        if (pNode->m_pNext)
            m_Blocks.InsertBefore(excess, pNode->m_pNext);
        else
            m_Blocks.AddTail(excess);
        block.m_Size = n;
    }

    // The file must still be the size it had when registered: a shorter one would leave stale
    // bytes at the end of the copy.
    uint8_t* pCopy = m_pArena + block.m_Offset;
    // On failure the block stays unreferenced and without an owner, so it can be reused, and
    // Acquire goes on to try the heap.
    if (K_ReadWholeFileIn(pEntry->m_Name.GetWide(), pCopy, n, pEntry->m_pArchive) != n) return 0;

    block.m_References = 1;
    block.m_Stamp = m_NextStamp++;
    block.m_pOwner = pEntry;
    pEntry->m_InUse = 1;
    pEntry->m_pArenaBlock = pNode;
    pData = pCopy;
    size = n;
    return 1;
}

int SampleCache::LoadOnHeap(SampleEntry* pEntry, const uint8_t*& pData, uint32_t& size) {
    const uint32_t n = pEntry->m_Size;
    if (n == 0) return 0;
    uint8_t* pCopy = static_cast<uint8_t*>(K_AllocBuffer(n));
    if (K_ReadWholeFileIn(pEntry->m_Name.GetWide(), pCopy, n, pEntry->m_pArchive) != n) {
        K_Free(pCopy);
        return 0;
    }
    pEntry->m_pHeapCopy = pCopy;
    // Loads happen only when the entry has no copy, so this count goes from 0 to 1.
    ++pEntry->m_HeapReferences;
    pEntry->m_InUse = 1;
    ++m_HeapLoads;
    m_HeapBytesLoaded += n;
    m_HeapBytes += n;
    if (m_HeapBytes > m_HeapBytesPeak) m_HeapBytesPeak = m_HeapBytes;
    pData = pCopy;
    size = n;
    return 1;
}

// Block reference counts are not touched: Init and Clear come here only when none are held, and
// Init and Destroy discard the blocks afterwards.
void SampleCache::DropCopies(SampleEntry* pEntry) {
    if (pEntry->m_pArenaBlock) pEntry->m_pArenaBlock->m_Data.m_pOwner = nullptr;
    pEntry->m_pArenaBlock = nullptr;
    if (pEntry->m_pHeapCopy) m_HeapBytes -= pEntry->m_Size;
    K_Free(pEntry->m_pHeapCopy);
    pEntry->m_pHeapCopy = nullptr;
    pEntry->m_HeapReferences = 0;
    pEntry->m_InUse = 0;
}

// Only unreferenced blocks from a run chosen by FindBlock get here, so no acquired pointer loses
// its data.
void SampleCache::LoseArenaCopy(ArenaBlock& block) {
    if (block.m_pOwner) block.m_pOwner->m_pArenaBlock = nullptr;
    block.m_pOwner = nullptr;
}
