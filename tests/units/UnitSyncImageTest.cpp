#include "units/UnitSyncImage.h"

#include "UnitTestWorld.h"
#include "k_standard/K_Random.h"
#include "units/UnitOrderSyncRecord.h"
#include "world/SyncChecksum.h"

#include <cstring>
#include <map>

namespace unit_sync_image_test {

using namespace unit_test_world;

using UnitImages = UnitWorld;

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The image of a unit fresh from Init at (x, y) on the test terrain, word by word as the layout
// gives it; every word not listed is 0.
std::map<uint32_t, uint32_t> FreshImage(uint32_t handle, uint32_t clan, float x, float y,
                                        uint32_t type, uint32_t player, uint32_t health,
                                        uint32_t counter, uint32_t variant) {
    const float z = x / 10.0f + 0.5f;
    return {
        {1, handle},          {2, clan},           {3, Bits(x)},        {4, Bits(y)},
        {5, Bits(z)},         {12, Bits(1.0f)},    {13, 0xFFFF},        {19, 0x00010001},
        {20, 0xFFFFFFFF},     {21, type},          {22, player},        {23, 0xFFFF},
        {24, 0xFFFFFFFF},     {26, health << 16},  {27, 50u << 16},     {31, 1},
        {32, 4},              {36, 0xFFFFFFFF},    {37, 0xFFFF},        {38, 0xFFFF},
        {39, 0xFFFF},         {41, 0xFFFF},        {42, 0xFFFF},        {43, 0xFFFF},
        {46, counter},        {51, 0xFFFF},        {58, Bits(x)},       {59, Bits(y)},
        {60, Bits(z)},        {63, 0xFFFF},        {64, 0xFFFFFFFF},    {69, 0xFFFFFFFF},
        {75, 0xFFFFFFFF},     {76, 10 | variant << 16},                 {79, 1},
        // Movement: way ahead clear, the radius of the 0.5 x 0.5 model box (sqrt 0.5), the
        // steering record's maximum speed before any move, placement checked.
        {122, 1},             {124, Bits(0.70710677f)},                 {132, Bits(2.5f)},
        {277, 1},
    };
}

void ExpectImage(const UnitSyncImage& image, const std::map<uint32_t, uint32_t>& expected) {
    for (uint32_t w = 1; w <= kUnitSyncImageWords; ++w) {
        const auto it = expected.find(w);
        EXPECT_EQ(image.GetWord(w), it == expected.end() ? 0u : it->second) << "word " << w;
    }
}

TEST_F(UnitImages, TwoUnitsMatchTheirHandWrittenImages) {
    SeedRandomStreams(99);
    K_Random units, models;
    units.Seed(99);
    models.Seed(99);
    // Draws: the first unit's counter, then the second's; one idle variant each (weights 3, 1).
    const uint32_t counter0 = uint32_t(units.NextInRange(0, 5));
    const uint32_t counter1 = uint32_t(units.NextInRange(0, 5));
    const uint32_t variant0 = models.NextBelow(4) < 3 ? 0 : 1;
    const uint32_t variant1 = models.NextBelow(4) < 3 ? 0 : 1;

    Unit* pSoldier = Create(1, 0, 10.0f, 20.0f);
    Unit* pArcher = Create(30, 1, 30.0f, 40.0f); // clan 3, player 1 knows techniques 0, 33, 81
    ASSERT_TRUE(pSoldier && pArcher);
    pSoldier->m_Selected = 1; // the local mark stays out of the image
    pArcher->m_InPlayerSelection = 1;
    pArcher->m_pFollowing = pSoldier;

    UnitSyncImage image;
    EXPECT_EQ(pSoldier->BuildSyncImage(image), 1u);
    ExpectImage(image, FreshImage(0x4000, 0, 10.0f, 20.0f, 1, 0, 100, counter0, variant0));

    std::map<uint32_t, uint32_t> archer =
        FreshImage(0x4001, 3, 30.0f, 40.0f, 30, 1, 60, counter1, variant1);
    archer[25] = 1;
    // Folding bits 0, 33 and 81 of 82: only bit 81's mask (bit 17) survives the doublings.
    archer[40] = 0x20000;
    archer[41] = 0x4000; // the followed unit's handle, not its address
    pArcher->BuildSyncImage(image);
    ExpectImage(image, archer);
}

TEST_F(UnitImages, ChecksumAndLogRecordCoverTheWholeImage) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    UnitSyncImage image;
    pUnit->BuildSyncImage(image);
    uint8_t bytes[kUnitSyncImageBytes];
    for (uint32_t w = 0; w < kUnitSyncImageWords; ++w) {
        const uint32_t v = image.GetWord(w + 1);
        for (uint32_t b = 0; b < 4; ++b) bytes[4 * w + b] = uint8_t(v >> (8 * b));
    }
    EXPECT_EQ(image.Checksum(0x1234), ComputeSyncChecksum(bytes, kUnitSyncImageBytes, 0x1234));
    Log::SetRecording(1);
    image.WriteToLog();
    uint32_t kind = 99, length = 0;
    const uint8_t* pRecord = Log::GetRecord(0, &kind, &length);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(kind, 0u);
    ASSERT_EQ(length, 1108u);
    EXPECT_EQ(std::memcmp(pRecord, bytes, 1108), 0);
}

// The sync pass: active players in order, each player's units in list order, each unit's image
// and then its orders from the current one down to the base. The checksum chains exactly what
// the log pass writes.
TEST_F(UnitImages, TheSyncPassFollowsPlayersUnitsAndOrders) {
    Unit* pA = Create(1, 2);
    Unit* pB = Create(1, 0);
    Unit* pC = Create(1, 2);
    ASSERT_TRUE(pA && pB && pC);
    UnitOrder stop{};
    stop.m_Type = UnitOrders_Stop;
    stop.m_Mode = 2;
    ASSERT_EQ(pC->m_OrderHandler.PushOrder(&stop, 1), 1);
    m_Players.m_Active[0] = 0;
    Log::SetRecording(1);
    gUnitManager.ComputeSyncValue(1);
    struct Expected {
        uint32_t kind;
        uint32_t firstWord;
    };
    const Expected kRecords[] = {{0, pA->GetHandle()}, {4, 1}, {0, pC->GetHandle()}, {4, 5}, {4, 1}};
    ASSERT_EQ(Log::GetRecordCount(), 5u);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        uint32_t kind, length;
        const uint8_t* p = Log::GetRecord(i, &kind, &length);
        EXPECT_EQ(kind, kRecords[i].kind);
        EXPECT_EQ(uint32_t(p[0] | p[1] << 8), kRecords[i].firstWord);
        value = ComputeSyncChecksum(p, length, value);
    }
    EXPECT_EQ(gUnitManager.ComputeSyncValue(0), value);
    EXPECT_EQ(Log::GetRecordCount(), 5u);
}

} // namespace unit_sync_image_test
