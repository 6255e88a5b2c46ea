// The sample cache: registration by name and archive, the arena's choice of the run to reuse
// (the oldest newest-stamp, the first on a tie), merging and splitting, the heap fallback, and
// Init and Clear refused while a copy is referenced. Files are written to a temporary folder;
// each is filled with its own byte so a copy shows whose bytes it holds.
#include "formats/V2EWriter.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "sound/SampleCache.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sample_cache_test {

constexpr uint32_t kMiB = 1024 * 1024;

struct Block {
    uint32_t offset, size, references, stamp;
    bool operator==(const Block&) const = default;
};

std::vector<Block> Blocks(const SampleCache& cache) {
    std::vector<Block> blocks;
    for (auto* pNode = cache.GetBlocks().GetHeadNode(); pNode; pNode = pNode->m_pNext)
        blocks.push_back({pNode->m_Data.m_Offset, pNode->m_Data.m_Size, pNode->m_Data.m_References,
                          pNode->m_Data.m_Stamp});
    return blocks;
}

void PrintTo(const Block& block, std::ostream* os) {
    *os << "{" << block.offset << ", " << block.size << ", refs " << block.references << ", stamp "
        << block.stamp << "}";
}

class SampleCacheTest : public testing::Test {
protected:
    SampleEntry* Make(const std::string& name, uint32_t size, char fill) {
        m_Dir.WriteFile(name, std::string(size, fill));
        return m_Cache.Register(Name(name));
    }
    K_String Name(const std::string& name) const {
        K_String text;
        text.SetWide(m_Dir.Engine(name).c_str());
        return text;
    }
    // Acquires and checks that the copy holds the file's bytes.
    const uint8_t* Take(SampleEntry* pEntry, char fill) {
        const uint8_t* pData = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(m_Cache.Acquire(pEntry, pData, size), 1);
        if (!pData) return nullptr;
        EXPECT_EQ(size, pEntry->m_Size);
        EXPECT_EQ(pData[0], uint8_t(fill));
        EXPECT_EQ(pData[size - 1], uint8_t(fill));
        return pData;
    }
    uint32_t Offset(const uint8_t* pData) const { return uint32_t(pData - m_Cache.GetArena()); }

    testing_support::TempDir m_Dir;
    SampleCache m_Cache;
};

// Blocks stamped 1, 2 and 3 fill the arena. A file that needs the room of the first two evicts
// both (the run 2+3 scores newer); their owners reload on their next acquisition, the first one
// into the split-off rest and the third's block, the second one onto the heap.
TEST_F(SampleCacheTest, ReusesTheLeastRecentlyPlacedRun) {
    ASSERT_EQ(m_Cache.Init(SampleCache::kGameBudget), 1);
    const uint32_t a = 3 * kMiB / 2, b = 3 * kMiB / 2, c = kMiB, d = 5 * kMiB / 2;
    SampleEntry* pA = Make("a.wav", a, 'a');
    SampleEntry* pB = Make("b.wav", b, 'b');
    SampleEntry* pC = Make("c.wav", c, 'c');
    SampleEntry* pD = Make("d.wav", d, 'd');
    for (auto [pEntry, fill] : {std::pair{pA, 'a'}, {pB, 'b'}, {pC, 'c'}}) {
        Take(pEntry, fill);
        EXPECT_EQ(m_Cache.Release(pEntry), 1);
    }
    EXPECT_EQ(Blocks(m_Cache), (std::vector<Block>{{0, a, 0, 1}, {a, b, 0, 2}, {a + b, c, 0, 3}}));

    EXPECT_EQ(Offset(Take(pD, 'd')), 0u);
    EXPECT_EQ(Blocks(m_Cache),
              (std::vector<Block>{{0, d, 1, 4}, {d, a + b - d, 0, 0}, {a + b, c, 0, 3}}));
    EXPECT_EQ(pA->m_pArenaBlock, nullptr);
    EXPECT_EQ(pB->m_pArenaBlock, nullptr);
    EXPECT_NE(pC->m_pArenaBlock, nullptr);

    EXPECT_EQ(Offset(Take(pA, 'a')), d);
    EXPECT_EQ(Blocks(m_Cache), (std::vector<Block>{{0, d, 1, 4}, {d, a, 1, 5}}));
    EXPECT_EQ(pC->m_pArenaBlock, nullptr);

    const uint8_t* pHeap = Take(pB, 'b');
    EXPECT_EQ(pHeap, pB->m_pHeapCopy);
    EXPECT_EQ(m_Cache.GetMisses(), 6u);
    EXPECT_EQ(m_Cache.GetHits(), 0u);
    EXPECT_EQ(m_Cache.GetHeapLoads(), 1u);
    EXPECT_EQ(m_Cache.GetHeapBytes(), b);
    EXPECT_EQ(m_Cache.CountReferences(), 3u);
}

// Two runs whose newest stamps are equal: the one that starts first in the arena is taken, and
// the excess of the merged run is split off behind the new copy.
TEST_F(SampleCacheTest, TakesTheFirstRunOnATie) {
    ASSERT_EQ(m_Cache.Init(3 * kMiB), 1);
    SampleEntry* pX = Make("x.wav", kMiB, 'x');
    SampleEntry* pY = Make("y.wav", 2 * kMiB, 'y');
    SampleEntry* pZ = Make("z.wav", 3 * kMiB / 2, 'z');
    Take(pX, 'x');
    Take(pY, 'y');
    m_Cache.Release(pX);
    m_Cache.Release(pY);
    // From x: x and y (newest 2). From y: y alone (newest 2).
    EXPECT_EQ(Offset(Take(pZ, 'z')), 0u);
    EXPECT_EQ(Blocks(m_Cache),
              (std::vector<Block>{{0, 3 * kMiB / 2, 1, 3}, {3 * kMiB / 2, 3 * kMiB / 2, 0, 0}}));
    EXPECT_EQ(pX->m_pArenaBlock, nullptr);
    EXPECT_EQ(pY->m_pArenaBlock, nullptr);
}

// A file larger than the arena lives on the heap; a second acquisition while the first is held
// is a hit on the same copy, and the copy goes with the last release.
TEST_F(SampleCacheTest, FallsBackToTheHeap) {
    ASSERT_EQ(m_Cache.Init(64 * 1024), 1);
    SampleEntry* pBig = Make("big.wav", 100000, 'g');
    const uint8_t* pFirst = Take(pBig, 'g');
    EXPECT_EQ(Take(pBig, 'g'), pFirst);
    EXPECT_EQ(m_Cache.GetHits(), 1u);
    EXPECT_EQ(m_Cache.GetMisses(), 1u);
    EXPECT_EQ(m_Cache.CountReferences(), 2u);
    EXPECT_EQ(Blocks(m_Cache), (std::vector<Block>{{0, 64 * 1024, 0, 0}}));
    EXPECT_EQ(m_Cache.Release(pBig), 1);
    EXPECT_EQ(m_Cache.GetHeapBytes(), 100000u);
    EXPECT_EQ(m_Cache.Release(pBig), 1);
    EXPECT_EQ(pBig->m_pHeapCopy, nullptr);
    EXPECT_EQ(pBig->m_InUse, 0);
    EXPECT_EQ(m_Cache.GetHeapBytes(), 0u);
    EXPECT_EQ(m_Cache.GetHeapBytesPeak(), 100000u);
    EXPECT_EQ(m_Cache.GetHeapBytesLoaded(), 100000u);
    EXPECT_EQ(m_Cache.Release(pBig), 0);

    // Without an arena every file goes to the heap.
    ASSERT_EQ(m_Cache.Init(0), 1);
    EXPECT_EQ(m_Cache.GetArena(), nullptr);
    SampleEntry* pSmall = Make("small.wav", 10, 's');
    Take(pSmall, 's');
    EXPECT_EQ(m_Cache.GetHeapLoads(), 1u);
    m_Cache.Release(pSmall);
}

TEST_F(SampleCacheTest, InitAndClearWaitForTheLastReference) {
    ASSERT_EQ(m_Cache.Init(kMiB), 1);
    SampleEntry* pArena = Make("arena.wav", 1000, 'r');
    SampleEntry* pHeap = Make("heap.wav", 2 * kMiB, 'h');
    Take(pArena, 'r');
    Take(pHeap, 'h');
    const std::vector<Block> before = Blocks(m_Cache);
    const uint8_t* pArenaBefore = m_Cache.GetArena();

    EXPECT_EQ(m_Cache.Init(2 * kMiB), 0);
    EXPECT_EQ(m_Cache.Clear(), 0);
    EXPECT_EQ(m_Cache.GetBudget(), kMiB);
    EXPECT_EQ(m_Cache.GetArena(), pArenaBefore);
    EXPECT_EQ(Blocks(m_Cache), before);
    EXPECT_EQ(m_Cache.GetEntryCount(), 2u);
    EXPECT_EQ(m_Cache.GetMisses(), 2u);

    m_Cache.Release(pArena);
    EXPECT_EQ(m_Cache.Init(2 * kMiB), 0); // the heap copy is still held
    m_Cache.Release(pHeap);
    ASSERT_EQ(m_Cache.Init(2 * kMiB), 1);
    EXPECT_EQ(m_Cache.GetMisses(), 0u);
    EXPECT_EQ(m_Cache.GetEntryCount(), 2u); // still registered, without copies
    EXPECT_EQ(pArena->m_pArenaBlock, nullptr);
    EXPECT_EQ(Blocks(m_Cache), (std::vector<Block>{{0, 2 * kMiB, 0, 0}}));
    Take(pArena, 'r');
    EXPECT_EQ(m_Cache.GetMisses(), 1u);
    m_Cache.Release(pArena);

    ASSERT_EQ(m_Cache.Clear(), 1);
    EXPECT_EQ(m_Cache.GetEntryCount(), 0u);
    const uint8_t* pData = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(m_Cache.Acquire(pArena, pData, size), 0); // no longer registered
    EXPECT_EQ(m_Cache.Release(pArena), 0);
}

// An entry is a file by name (without regard to case) and by where it was found: the same name
// in another archive is another entry. Missing and empty files fail where they must.
TEST_F(SampleCacheTest, RegistersByNameAndArchive) {
    ASSERT_EQ(m_Cache.Init(kMiB), 1);
    SampleEntry* pLoose = Make("Loose.wav", 100, 'l');
    ASSERT_NE(pLoose, nullptr);
    EXPECT_EQ(m_Cache.Register(Name("LOOSE.WAV")), pLoose);
    EXPECT_EQ(m_Cache.Register(Name("missing.wav")), nullptr);
    EXPECT_EQ(pLoose->m_pArchive, nullptr);

    for (const char* archive : {"one.v2e", "two.v2e"}) {
        V2EWriter writer;
        const std::vector<uint8_t> bytes(300, uint8_t(archive[0]));
        ASSERT_TRUE(writer.AddMember("Sfx\\boom.wav", bytes, V2EStorage::Compressed));
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native(archive)));
    }
    K_ArchiveNode* pOne = K_ArchiveRegistry::Open(Name("one.v2e"), 0, 0);
    K_ArchiveNode* pTwo = K_ArchiveRegistry::Open(Name("two.v2e"), 0, 0);
    ASSERT_TRUE(pOne && pTwo);
    SampleEntry* pFirst = m_Cache.Register(K_String("Sfx\\boom.wav"));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->m_pArchive, pOne);
    EXPECT_EQ(m_Cache.Register(K_String("SFX\\BOOM.WAV")), pFirst);
    Take(pFirst, 'o');
    m_Cache.Release(pFirst);

    K_ArchiveRegistry::Release(pOne); // the name is now found in the second archive
    SampleEntry* pSecond = m_Cache.Register(K_String("sfx\\boom.wav"));
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pSecond, pFirst);
    EXPECT_EQ(pSecond->m_pArchive, pTwo);
    Take(pSecond, 't');
    m_Cache.Release(pSecond);
    EXPECT_EQ(m_Cache.GetEntryCount(), 3u);
    K_ArchiveRegistry::Release(pTwo);

    SampleEntry* pEmpty = Make("empty.wav", 0, 'e');
    ASSERT_NE(pEmpty, nullptr);
    const uint8_t* pData = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(m_Cache.Acquire(pEmpty, pData, size), 0);
    EXPECT_EQ(m_Cache.CountReferences(), 0u);
    EXPECT_EQ(m_Cache.Acquire(nullptr, pData, size), 0);
}

} // namespace sample_cache_test
