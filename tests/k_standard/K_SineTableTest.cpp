#include "k_standard/K_SineTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <thread>

// Entries worked out in Python: the angle advanced by float 0.1 with float rounding each step,
// then (float) sin((double) 0.017453292f x (double) angle).
TEST(KSineTable, EntriesFollowTheFloatAngleAndWrap) {
    InitSineTable();
    InitSineTable(); // a second call changes nothing
    struct EntryCase {
        int tenths;
        bool cosine;
        uint32_t bits;
    };
    const EntryCase cases[] = {
        {0, false, 0x00000000u},         {1, false, 0x3AE4C381u},
        {450, false, 0x3F3504DBu},       // at 44.99989 degrees
        {1800, false, 0xB8029693u},      // at 180.0018 degrees: slightly negative
        {3599, false, 0xBAC79A27u},      // at 359.9128 degrees
        {-1, false, 0xBAC79A27u},        // wraps to 3599
        {3600, false, 0x00000000u},      // entry 0
        {7201, false, 0x3AE4C381u},      // entry 1
        {-3599, false, 0x3AE4C381u},     // entry 1
        {INT32_MIN, false, 0xBF7EF17Eu}, // entry 2752, no overflow on the way
        {INT32_MAX, false, 0x3F7EE7BDu}, // entry 847
        {0, true, 0x3F800000u},          // entry 900
        {900, true, 0xB8029693u},        // entry 1800
        {2700, true, 0x3969677Au},       // entry 3600 at 360.0128 degrees
        {3599, true, 0x3F7FFFEFu},       // entry 4499, the last
        {-1, true, 0x3F7FFFEFu},
    };
    for (const EntryCase& c : cases) {
        float value = c.cosine ? CosTenthDegrees(c.tenths) : SinTenthDegrees(c.tenths);
        EXPECT_EQ(std::bit_cast<uint32_t>(value), c.bits)
            << (c.cosine ? "cos " : "sin ") << c.tenths;
    }
}

// A program that never calls InitSineTable (a tool, a test, a peer without the start-up) reads
// the filled table from its first read on, from several threads at once. Run in a fresh child
// program: in this one another test may have filled the table already.
TEST(KSineTableDeathTest, TheFirstReadFillsTheTable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uint32_t bits[4] = {};
            std::thread readers[4];
            for (int i = 0; i < 4; ++i)
                readers[i] = std::thread([&bits, i] {
                    bits[i] = std::bit_cast<uint32_t>(i % 2 ? CosTenthDegrees(0) : SinTenthDegrees(450));
                });
            for (std::thread& reader : readers) reader.join();
            const bool filled = bits[0] == 0x3F3504DBu && bits[2] == 0x3F3504DBu &&
                                bits[1] == 0x3F800000u && bits[3] == 0x3F800000u;
            std::exit(filled ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
