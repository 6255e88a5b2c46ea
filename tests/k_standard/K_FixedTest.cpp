#include "k_standard/K_Fixed.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

// Products and quotients were worked out with Python's unbounded integers (floor for the
// product's shift, truncation for the quotient, then the low 32 bits as signed).

TEST(KFixed, MulRoundsTowardMinusInfinityAndKeepsTheLow32Bits) {
    struct MulCase {
        int32_t a, b, expected;
    };
    const MulCase cases[] = {
        {-1, 1, -1},                 // floor(-1 / 65536)
        {0x18000, 0x20000, 0x30000}, // 1.5 x 2 = 3
        {1, 1, 0},
        {-1, -1, 0},
        {-0x8000, 0x8000, -0x4000}, // -0.5 x 0.5
        {-3, 0x8000, -2},           // -1.5 units floors to -2
        {3, 0x8000, 1},
        {0x10000, -0x18000, -0x18000},
        {INT32_MIN, 0x10000, INT32_MIN},
        {INT32_MAX, -0x10000, -INT32_MAX},
        {INT32_MIN, -0x10000, INT32_MIN}, // 32768.0 wraps
        {INT32_MAX, INT32_MAX, -65536},   // wraps, no undefined narrowing
        {INT32_MIN, INT32_MIN, 0},
        {INT32_MAX, INT32_MIN, 32768},
    };
    for (const MulCase& c : cases) EXPECT_EQ(FixedMul(c.a, c.b), c.expected) << c.a << " x " << c.b;
}

TEST(KFixed, DivTruncatesTowardZeroAndDefinesDivisionByZero) {
    struct DivCase {
        int32_t a, b, expected;
    };
    const DivCase cases[] = {
        {0x10000, 0x30000, 0x5555}, // 1 / 3 truncated
        {-0x10000, 0x30000, -0x5555},
        {0x10000, -0x30000, -0x5555},
        {-0x10000, -0x30000, 0x5555},
        {1, 3, 21845},
        {-1, 3, -21845},
        {7, -2, -229376},
        {INT32_MIN, -0x10000, INT32_MIN}, // 32768.0 wraps
        {INT32_MAX, 1, -65536},           // wraps
        {INT32_MIN, 1, 0},
        {INT32_MAX, INT32_MAX, 0x10000},
        {INT32_MIN, INT32_MAX, -0x10000},
        {1, INT32_MAX, 0},
        {5, 0, INT32_MAX}, // division by zero saturates by the dividend's sign
        {-5, 0, INT32_MIN},
        {0, 0, 0},
    };
    for (const DivCase& c : cases) EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(KFixed, FloatAndIntConversions) {
    struct FloatCase {
        float x;
        int32_t expected;
    };
    const float tiny = 1.0f / 65536.0f;
    const FloatCase cases[] = {
        {1.5f, 0x18000},
        {-1.00001f, -65536}, // -65536.655 + 0.5, truncated toward zero
        {0.15f, 9830},       // 9830.4 + 0.5
        {0.0f, 0},
        {0.5f * tiny, 1},   // positive halves round up
        {-0.5f * tiny, 0},  // -0.5 + 0.5
        {-1.5f * tiny, -1}, // -1.5 + 0.5
        {-2.5f * tiny, -2},
        {-2.0f, -0x20000 + 1}, // -131072 + 0.5 truncates toward zero to -131071
        // Single precision: 2^23 + 1 + 0.5 rounds to the even 2^23 + 2 before truncation.
        {128.0f + tiny, 0x800002},
        {32767.0f, 0x7FFF0000},
        {32768.0f, INT32_MAX}, // past the range: saturated, not undefined
        {-32768.0f, INT32_MIN},
        {1e30f, INT32_MAX},
        {-1e30f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const FloatCase& c : cases) EXPECT_EQ(FloatToFixed(c.x), c.expected) << c.x;

    EXPECT_EQ(IntToFixed(1), 0x10000);
    EXPECT_EQ(IntToFixed(-1), -0x10000);
    EXPECT_EQ(IntToFixed(32767), 0x7FFF0000);
    EXPECT_EQ(IntToFixed(-32768), INT32_MIN);
    EXPECT_EQ(IntToFixed(32768), INT32_MIN); // wraps
}
