#pragma once
// Whole sound files kept in memory for the sound-effect player: one arena of a fixed budget
// shared by the files, whose least recently placed free runs are reused, and single heap copies
// for files that find no run. One instance for the program; it has no lock: its user registers
// and acquires under the sound lock and releases after the voice reading a copy has ended.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

struct SampleEntry;

// A piece of the arena; the blocks, in arena order, always cover the whole arena.
struct ArenaBlock {
    uint32_t m_Offset = 0;
    uint32_t m_Size = 0;
    uint32_t m_References = 0;
    uint32_t m_Stamp = 0; // last placement; 0 for a block never handed out
    SampleEntry* m_pOwner = nullptr;
};
using ArenaBlockNode = K_List<ArenaBlock>::Node;

// One registered file. A disk file's name is held as an absolute path (archive null).
struct SampleEntry {
    K_String m_Name;
    K_ArchiveNode* m_pArchive = nullptr;
    uint32_t m_Size = 0;
    int m_InUse = 0;
    ArenaBlockNode* m_pArenaBlock = nullptr;
    uint8_t* m_pHeapCopy = nullptr;
    int m_HeapReferences = 0;
};

class SampleCache {
public:
    static constexpr uint32_t kGameBudget = 4194304; // the budget the game gives the cache

    SampleCache() = default;
    ~SampleCache() { Destroy(); }
    SampleCache(const SampleCache&) = delete;
    SampleCache& operator=(const SampleCache&) = delete;

    // 0 (nothing changed) while any reference is held. Entries stay registered, without copies.
    int Init(uint32_t budget);
    // The entry of the file (disk first, then each mounted archive), found by name without
    // regard to case and by archive, or a new one; null when the file cannot be opened or sized.
    SampleEntry* Register(const K_String& name);
    // The whole file in memory, valid until the matching Release. 0 for an entry that is not
    // registered or a file that cannot be loaded.
    int Acquire(SampleEntry* pEntry, const uint8_t*& pData, uint32_t& size);
    int Release(SampleEntry* pEntry); // 0 when not registered or no copy is referenced
    int Clear();                      // removes every entry; 0 while any reference is held
    uint32_t CountReferences() const;
    void Destroy(); // program exit: everything freed, whatever is still referenced

    uint32_t GetBudget() const { return m_Budget; }
    const uint8_t* GetArena() const { return m_pArena; }
    const K_List<ArenaBlock>& GetBlocks() const { return m_Blocks; }
    uint32_t GetEntryCount() const { return m_Entries.GetCount(); }
    uint32_t GetHits() const { return m_Hits; }
    uint32_t GetMisses() const { return m_Misses; }
    uint32_t GetHeapLoads() const { return m_HeapLoads; }
    uint32_t GetHeapBytesLoaded() const { return m_HeapBytesLoaded; }
    uint32_t GetHeapBytes() const { return m_HeapBytes; }
    uint32_t GetHeapBytesPeak() const { return m_HeapBytesPeak; }

private:
    int IsRegistered(const SampleEntry* pEntry) const;
    ArenaBlockNode* FindBlock(uint32_t n);
    int LoadIntoArena(SampleEntry* pEntry, const uint8_t*& pData, uint32_t& size);
    int LoadOnHeap(SampleEntry* pEntry, const uint8_t*& pData, uint32_t& size);
    void DropCopies(SampleEntry* pEntry);
    static void LoseArenaCopy(ArenaBlock& block);

    uint32_t m_Budget = 0;
    uint8_t* m_pArena = nullptr;
    K_List<SampleEntry*> m_Entries;
    K_List<ArenaBlock> m_Blocks;
    uint32_t m_Hits = 0;
    uint32_t m_Misses = 0;
    uint32_t m_HeapLoads = 0;
    uint32_t m_HeapBytesLoaded = 0;
    uint32_t m_HeapBytes = 0;
    uint32_t m_HeapBytesPeak = 0;
    uint32_t m_NextStamp = 1;
};
