/*
 * Compares the array's running set-bit count and its raw words after each kind of change: sizing,
 * setting, clearing, copying, freeing and reading from a file. Looking at the words as well as the
 * counts shows spare bits and stale words that the counts alone would hide. Words does the reading
 * and needs an array that owns a block. BitRecord builds the file layout independently of
 * K_BitArray, so Write and Read are each held to known bytes and not merely to each other.
 */
#include "k_standard/K_BitArray.h"

#include "k_standard/K_File.h"
#include "support/TempDir.h"
#include "support/TestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kbitarray_test {

// Reads one word even at a bit count of 0, so the array must have been sized first: before Resize
// and after Free GetWords gives null. For 40 bits the range is 40 / 32 + 1 = 2 words.
std::vector<uint32_t> Words(const K_BitArray& bits) {
    return std::vector<uint32_t>(bits.GetWords(), bits.GetWords() + bits.GetBitCount() / 32 + 1);
}

// An exact multiple of 32 still gets its extra word: 64 bits give 64 / 32 + 1 = 3 words, though
// two would hold them.
TEST(KBitArray, ResizeAllocatesBitCountOver32PlusOneClearedWords) {
    const struct {
        uint32_t bits;
        size_t words;
    } kCases[] = {{0, 1}, {1, 1}, {31, 1}, {32, 2}, {40, 2}, {64, 3}, {100, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bits);
        K_BitArray bits;
        bits.Resize(c.bits);
        EXPECT_EQ(bits.GetBitCount(), c.bits);
        EXPECT_EQ(bits.GetSetBitCount(), 0u);
        EXPECT_EQ(Words(bits), std::vector<uint32_t>(c.words, 0));
        // The spare word is really there: the whole block can be written.
        bits.SetAll();
        EXPECT_EQ(Words(bits), std::vector<uint32_t>(c.words, 0xFFFFFFFFu));
        EXPECT_EQ(bits.GetSetBitCount(), c.bits) << "spare bits are set but not counted";
    }
}

// A script over a 40-bit array: +n sets bit n, -n clears it; the count and words after each.
struct BitStep {
    // The offset of one lets bit 0 be cleared, as there is no negative zero: -1 clears bit 0, and
    // -32 decodes to 32 - 1 = 31.
    int bit; // negative: clear bit -bit - 1
    uint32_t setCount;
    uint32_t word0, word1;
};

TEST(KBitArray, SetAndClearCountOnlyRealChanges) {
    // The steps share one array, so each row depends on the rows above it and their order matters.
    // Bit 39 is bit 7 of word 1, 0x80, which joins the 0x1 left by bit 32 to give 0x81.
    const BitStep kSteps[] = {
        {0, 1, 0x1, 0},
        {0, 1, 0x1, 0}, // set twice counts once
        {31, 2, 0x80000001u, 0},
        {32, 3, 0x80000001u, 0x1}, // bit 32 is word 1, mask 1
        {39, 4, 0x80000001u, 0x81},
        {-(5 + 1), 4, 0x80000001u, 0x81}, // clearing a clear bit leaves the count alone
        {-(31 + 1), 3, 0x1, 0x81},
        {-(31 + 1), 3, 0x1, 0x81},
        {-(0 + 1), 2, 0, 0x81},
    };
    K_BitArray bits;
    bits.Resize(40);
    for (const BitStep& step : kSteps) {
        const uint32_t bit = uint32_t(step.bit >= 0 ? step.bit : -step.bit - 1);
        SCOPED_TRACE(::testing::Message() << (step.bit >= 0 ? "set " : "clear ") << bit);
        if (step.bit >= 0)
            bits.Set(bit);
        else
            bits.Clear(bit);
        EXPECT_EQ(bits.GetSetBitCount(), step.setCount);
        EXPECT_EQ(Words(bits), (std::vector<uint32_t>{step.word0, step.word1}));
        EXPECT_EQ(bits.Test(bit) != 0, step.bit >= 0);
    }
    // The loop only asks whether Test is non-zero; here the exact values 1 and 0 are fixed.
    EXPECT_EQ(bits.Test(39), 1);
    EXPECT_EQ(bits.Test(38), 0);

    bits.ClearAll();
    EXPECT_EQ(bits.GetSetBitCount(), 0u);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0, 0}));
}

TEST(KBitArray, CopyFromGrowsOrKeepsTheLargerBlock) {
    K_BitArray source;
    // Bits 3 and 35 sit at the same place in neighbouring words, so each word must read 0x8.
    source.Resize(40);
    source.Set(3);
    source.Set(35);

    K_BitArray smaller;
    smaller.Resize(8);
    smaller.CopyFrom(source);
    EXPECT_EQ(smaller.GetBitCount(), 40u);
    EXPECT_EQ(smaller.GetSetBitCount(), 2u);
    EXPECT_EQ(Words(smaller), (std::vector<uint32_t>{0x8, 0x8}));

    K_BitArray larger;
    larger.Resize(100);
    larger.SetAll();
    // The pointer is kept to show that no new block is made: 100 bits own 4 words and the copy
    // needs 2. Words 2 and 3 therefore keep the ones from SetAll.
    const uint32_t* pBlock = larger.GetWords();
    larger.CopyFrom(source);
    EXPECT_EQ(larger.GetWords(), pBlock) << "the larger block is kept";
    EXPECT_EQ(larger.GetBitCount(), 40u);
    EXPECT_EQ(larger.GetSetBitCount(), 2u);
    EXPECT_EQ(Words(larger), (std::vector<uint32_t>{0x8, 0x8}));
    EXPECT_EQ(pBlock[2], 0xFFFFFFFFu) << "words past the copied ones are left as they were";

    // The source has no block at all. The copy takes over its zero counts but leaves word 0 as it
    // was, so old words can outlive the bit count.
    K_BitArray empty;
    larger.CopyFrom(empty);
    EXPECT_EQ(larger.GetBitCount(), 0u);
    EXPECT_EQ(larger.GetSetBitCount(), 0u);
    EXPECT_EQ(pBlock[0], 0x8u) << "nothing is copied from an array of 0 bits";

    larger.CopyFrom(larger);
    EXPECT_EQ(larger.GetBitCount(), 0u);
}

TEST(KBitArray, FreeAndAnArrayThatWasNeverSized) {
    K_BitArray bits;
    // With no block there is nothing to fill, and both calls must return without writing through
    // the null pointer.
    bits.ClearAll();
    bits.SetAll();
    EXPECT_EQ(bits.GetSetBitCount(), 0u);
    EXPECT_EQ(bits.GetWords(), nullptr);

    bits.Resize(10);
    bits.Set(4);
    bits.Free();
    EXPECT_EQ(bits.GetWords(), nullptr);
    EXPECT_EQ(bits.GetBitCount(), 0u);
    EXPECT_EQ(bits.GetSetBitCount(), 0u);
}

// The file record, built by hand: little-endian set-bit count, bit count, words.
std::string BitRecord(uint32_t setBits, uint32_t bitCount, const std::vector<uint32_t>& words) {
    std::string bytes;
    // Shifts out the low byte first, so the bytes are the same whatever the host's byte order:
    // 0x80 becomes 80 00 00 00.
    auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(setBits);
    put(bitCount);
    for (uint32_t word : words) put(word);
    return bytes;
}

TEST(KBitArray, WriteGivesTheRecordAndReadTakesItBack) {
    testing_support::TempDir dir;
    const std::u16string path = dir.Engine("bits.bin");
    K_BitArray bits, never;
    bits.Resize(40);
    bits.Set(0);
    bits.Set(39);
    K_File file;
    ASSERT_TRUE(file.Create(path.c_str()));
    ASSERT_TRUE(bits.Write(file));
    ASSERT_TRUE(never.Write(file)); // never sized: still its one word
    file.Close();
    // The records lie back to back with nothing between them: 8 bytes of counts and 2 words, then
    // 8 bytes of counts and 1 word, 28 bytes in all.
    EXPECT_EQ(dir.ReadFile("bits.bin"), BitRecord(2, 40, {0x1, 0x80}) + BitRecord(0, 0, {0}));

    ASSERT_TRUE(file.Open(path.c_str()));
    K_BitArray read;
    read.Resize(500); // replaced by what is read
    ASSERT_TRUE(read.Read(file));
    EXPECT_EQ(read.GetBitCount(), 40u);
    EXPECT_EQ(read.GetSetBitCount(), 2u);
    EXPECT_EQ(Words(read), (std::vector<uint32_t>{0x1, 0x80}));
    EXPECT_TRUE(read.Test(39));
    ASSERT_TRUE(read.Read(file));
    EXPECT_EQ(read.GetBitCount(), 0u);
    EXPECT_EQ(Words(read), (std::vector<uint32_t>{0}));

    K_File closed;
    EXPECT_FALSE(bits.Write(closed));
}

// Every record here is refused and leaves the array empty.
TEST(KBitArray, ReadRefusesCountsTheFileCannotHold) {
    // The second record needs 64 / 32 + 1 = 3 words and has 2. The third would need 134217728
    // words and has 3. The last has all its words, so only comparing 33 set bits with 32 bits can
    // refuse it.
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"short counts", BitRecord(0, 0, {}).substr(0, 6)},
        {"words missing", BitRecord(1, 64, {1, 0})},
        {"bit count of 4 G", BitRecord(0, 0xFFFFFFFFu, {0, 0, 0})},
        {"more set bits than bits", BitRecord(33, 32, {0xFFFFFFFFu, 0x1})},
    };
    testing_support::TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("bits.bin", c.bytes);
        K_File file;
        ASSERT_TRUE(file.OpenInMemory(dir.Engine("bits.bin").c_str(), nullptr, 0));
        K_BitArray bits;
        // Starts from a sized array with a bit set, so the empty result shows that a refused read
        // also drops the old contents.
        bits.Resize(10);
        bits.Set(3);
        EXPECT_FALSE(bits.Read(file));
        EXPECT_EQ(bits.GetBitCount(), 0u);
        EXPECT_EQ(bits.GetSetBitCount(), 0u);
        EXPECT_EQ(bits.GetWords(), nullptr);
    }
}

#ifndef NDEBUG
// Bit 40 would still fit in the second word, so the check must go by the bit count and not by the
// block's size. The count stays 0 because the stop comes before the bit is counted.
TEST(KBitArray, DebugBuildsStopOnABitPastTheCount) {
    K_BitArray bits;
    bits.Resize(40);
    EXPECT_THROW(bits.Set(40), testing_support::ExitRequested);
    EXPECT_EQ(bits.GetSetBitCount(), 0u);
    testing_support::ClearBoxes();
}
#endif

} // namespace kbitarray_test
