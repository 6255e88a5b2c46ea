#include "world/GameLog.h"
#include "world/SyncChecksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace syncchecksum_test {

// Expected values worked out with a few lines of Python written from the rules (pair sums of
// little-endian words, signed tail bytes, the fold), not from this code.
struct ChecksumCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t seed;
    uint32_t expected;
};

TEST(SyncChecksumTest, SumsWordPairsAndFoldsSignedTails)
{
    const ChecksumCase cases[] = {
        {"abc", {0x61, 0x62, 0x63}, 0, 0x61626300},
        {"nothing from nothing", {}, 0, 0},
        {"nothing keeps the seed", {}, 0x12345678, 0x12345678},
        // Tails from 0x80 are negative: one byte folds the borrow into both halves.
        {"one high byte", {0x80}, 0, 0x8000FFFF},
        {"two high bytes", {0x80, 0x81}, 0, 0x7F81FFFF},
        {"three high bytes", {0x80, 0x81, 0x82}, 0, 0x7F818200},
        {"one whole pair", {0x80, 0x81, 0x82, 0x83}, 0, 0x81808382},
        {"a pair and a tail byte", {0x80, 0x81, 0x82, 0x83, 0x84}, 0, 0x05808382},
        {"all ones folds to all ones", std::vector<uint8_t>(12, 0xFF), 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const ChecksumCase& c : cases)
        EXPECT_EQ(ComputeSyncChecksum(c.bytes.data(), uint32_t(c.bytes.size()), c.seed), c.expected)
            << c.name;
}

TEST(SyncChecksumTest, ChainsThroughItsSeedAndWrapsThePairCount)
{
    const uint8_t first[] = {1, 2, 3, 4};
    const uint8_t second[] = {5, 6, 7, 8, 9};
    const uint32_t seed = ComputeSyncChecksum(first, 4, 0);
    EXPECT_EQ(seed, 0x02010403u);
    EXPECT_EQ(ComputeSyncChecksum(second, 5, seed), 0x11060C0Au);

    // 32,768 pairs count as none: only the three tail bytes after them are summed.
    std::vector<uint8_t> big(131072 + 3);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + 3);
    EXPECT_EQ(ComputeSyncChecksum(big.data(), uint32_t(big.size()), 0), 0x030A1100u);
    EXPECT_EQ(ComputeSyncChecksum(big.data(), 131068, 0), 0xD057C34Au);
}

TEST(GameLogTest, KeepsRecordsOnlyWhileRecording)
{
    Log::Clear();
    Log::SetRecording(0);
    const uint8_t bytes[] = {1, 2, 3};
    Log::WriteDataRecord(4, bytes, 3);
    EXPECT_EQ(Log::GetRecordCount(), 0u);

    Log::SetRecording(1);
    for (uint32_t i = 0; i < 1000; ++i)
        Log::WriteDataRecord(i % 10, bytes, i % 4);
    Log::WriteDataRecord(7, nullptr, 0);
    Log::SetRecording(0);
    ASSERT_EQ(Log::GetRecordCount(), 1001u);
    for (uint32_t i = 0; i < 1000; ++i) {
        uint32_t kind = 99, length = 99;
        const uint8_t* pRecord = Log::GetRecord(i, &kind, &length);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(kind, i % 10);
        ASSERT_EQ(length, i % 4);
        EXPECT_EQ(std::memcmp(pRecord, bytes, length), 0);
    }
    uint32_t kind = 0, length = 99;
    EXPECT_NE(Log::GetRecord(1000, &kind, &length), nullptr);
    EXPECT_EQ(kind, 7u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Log::GetRecord(1001, &kind, &length), nullptr);
    Log::Clear();
    EXPECT_EQ(Log::GetRecordCount(), 0u);
}

} // namespace syncchecksum_test
