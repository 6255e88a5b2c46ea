#include "k_standard/K_Random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

// Expected draws come from mt19937_reference.py beside this file: the published 1998 MT19937
// (sgenrand's 69069 fill, genrand) written independently, seeded with seed | 1. Its first
// outputs for sgenrand(4357) match the 1998 reference output (3510405877, 4290933890, ...).

TEST(KRandom, SequencesMatchThePublishedGenerator) {
    struct SeedCase {
        uint32_t seed;
        uint32_t draws[7]; // draws 1-4, then 624, 625 (the second reload) and 1249
    };
    const SeedCase cases[] = {
        {0x00003039u,
         {0x9552F4DCu, 0xFE5E3B80u, 0x967FCE7Au, 0xDB83142Du, 0x6A8B35F4u, 0x3B40120Bu,
          0x52E1A835u}},
        {0x00000000u,
         {0xE2450886u, 0xF94C56FAu, 0x81F0EEAFu, 0xE30E8878u, 0x2CCB41A4u, 0x440F69EDu,
          0x77910EE1u}},
        {0x00000001u,
         {0xE2450886u, 0xF94C56FAu, 0x81F0EEAFu, 0xE30E8878u, 0x2CCB41A4u, 0x440F69EDu,
          0x77910EE1u}},
        {0x00001105u,
         {0xD13C8AF5u, 0xFFC27482u, 0x82A6958Bu, 0x21AC240Au, 0x2B9061BDu, 0x8472D5CFu,
          0x4A2793ACu}},
        {0xFFFFFFFEu,
         {0x6A152A13u, 0x711C746Fu, 0x09A0CC3Au, 0x6B5EAAEDu, 0xF9F4A123u, 0x9130896Au,
          0x1E268EE9u}},
        {0x80000000u,
         {0x2E5D3B80u, 0x355465FCu, 0x4DE8DDA9u, 0x2F16BB7Eu, 0xC0D77AA3u, 0xA81352EAu,
          0xEE8328A5u}},
    };
    for (const SeedCase& c : cases) {
        K_Random random;
        random.NextUInt32();
        random.Seed(c.seed); // reseeding restarts the sequence and the count
        EXPECT_EQ(random.GetDrawCount(), 0u);
        uint32_t got[7];
        for (uint32_t n = 1; n <= 1249; ++n) {
            uint32_t draw = random.NextUInt32();
            if (n <= 4) got[n - 1] = draw;
            if (n == 624) got[4] = draw;
            if (n == 625) got[5] = draw;
            if (n == 1249) got[6] = draw;
        }
        for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], c.draws[i]) << "seed " << c.seed << " #" << i;
        EXPECT_EQ(random.GetDrawCount(), 1249u);
    }

    // A new generator is seeded with 12345.
    K_Random fresh;
    EXPECT_EQ(fresh.NextUInt32(), 0x9552F4DCu);
}

TEST(KRandom, BoundedDrawsAndTheDrawCount) {
    struct BelowCase {
        uint32_t n, expected;
    };
    const BelowCase belows[] = {
        // one draw each, in order, from seed 12345
        {1u, 0u},
        {2u, 0u},
        {7u, 6u},
        {100u, 85u},
        {2147483648u, 1394528011u},
        {4294967295u, 1205025162u},
    };
    K_Random random;
    random.Seed(12345);
    uint32_t count = 0;
    for (const BelowCase& c : belows) {
        EXPECT_EQ(random.NextBelow(c.n), c.expected) << c.n;
        EXPECT_EQ(random.GetDrawCount(), ++count);
        // These do not draw: n = 0, a = b, and b - a + 1 wrapping to 0.
        EXPECT_EQ(random.NextBelow(0), 0u);
        EXPECT_EQ(random.NextInRange(5, 5), 5);
        EXPECT_EQ(random.NextInRange(3, 2), 3);
        EXPECT_EQ(random.NextInRange(INT32_MIN, INT32_MAX), INT32_MIN);
        EXPECT_EQ(random.GetDrawCount(), count);
    }

    struct RangeCase {
        int a, b, expected;
    };
    const RangeCase ranges[] = {
        // one draw each, in order, from seed 777
        {-5, 5, 3},
        {0, 1, 0},
        {INT32_MIN, INT32_MIN + 1, INT32_MIN + 1},
        {10, 20, 17},
        {INT32_MAX - 1, INT32_MAX, INT32_MAX},
        {-1000000, 1000000, 814888},
    };
    random.Seed(777);
    for (const RangeCase& c : ranges) EXPECT_EQ(random.NextInRange(c.a, c.b), c.expected) << c.a;
    EXPECT_EQ(random.GetDrawCount(), 6u);

    struct FloatCase {
        float a, b;
        uint32_t bits;
    };
    const FloatCase floats[] = {
        // one draw each, in order, from seed 2024
        {0.0f, 1.0f, 0x3F47D2BDu},  {-3.5f, 2.25f, 0xC00250CAu}, {100.0f, 100.5f, 0x42C8696Du},
        {1.0f, -1.0f, 0xBF47616Fu}, {0.1f, 0.3f, 0x3E930775u},
    };
    random.Seed(2024);
    for (const FloatCase& c : floats)
        EXPECT_EQ(std::bit_cast<uint32_t>(random.NextFloat(c.a, c.b)), c.bits)
            << c.a << ".." << c.b;
    EXPECT_EQ(random.GetDrawCount(), 5u);
}
