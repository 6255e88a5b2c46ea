/*
 * Pins the shared math, string, vector and colour constants to exact expected values. Floats are
 * compared by their bit patterns, fixed-point values as plain integers, and colours through both
 * their packed word and their float channels. The tests only read the constants and share no
 * state, so their order does not matter.
 */
#include "k_standard/K_Color.h"
#include "k_standard/K_Constants.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>

// Angle bit patterns were worked out in Python: float(0.017453292) x degrees, rounded to float.
TEST(KConstants, FloatsHaveTheirSinglePrecisionBits) {
    struct BitsCase {
        float value;
        uint32_t bits;
    };
    const BitsCase cases[] = {
        {K_PI, 0x40490FDBu},        {K_DEG_TO_RAD, 0x3C8EFA35u},  {K_RAD_TO_DEG, 0x42652EE1u},
        {K_TWO_PI, 0x40C90FDBu},    {K_FLOAT_65536, 0x47800000u}, {K_ONE_OVER_65536, 0x37800000u},
        {K_ANGLE_5, 0x3DB2B8C2u},   {K_ANGLE_10, 0x3E32B8C2u},    {K_ANGLE_15, 0x3E860A92u},
        {K_ANGLE_25, 0x3EDF66F3u},  {K_ANGLE_30, 0x3F060A92u},    {K_ANGLE_45, 0x3F490FDBu},
        {K_ANGLE_60, 0x3F860A92u},  {K_ANGLE_90, 0x3FC90FDBu},    {K_ANGLE_135, 0x4016CBE4u},
        {K_ANGLE_180, 0x40490FDBu}, {K_ANGLE_225, 0x407B53D1u},   {K_ANGLE_270, 0x4096CBE4u},
        {K_ANGLE_315, 0x40AFEDDFu}, {K_ANGLE_360, 0x40C90FDBu},   {K_FLOAT_MAX, 0x7F7FFFFFu},
    };
    // Comparing bits catches a constant that is one rounding step off, which a tolerance would let
    // pass.
    for (const BitsCase& c : cases) EXPECT_EQ(std::bit_cast<uint32_t>(c.value), c.bits) << c.value;
    EXPECT_EQ(K_FLOAT_MAX, FLT_MAX);
}

TEST(KConstants, FixedPointValues) {
    EXPECT_EQ(K_FIXED_HALF, 32768);
    EXPECT_EQ(K_FIXED_PI, 205887);
    // The scale is 65536 and the rounding is to nearest: two pi gives 411774.83 and so 411775,
    // while doubling K_FIXED_PI would give 411774.
    EXPECT_EQ(K_FIXED_TWO_PI, 411775);
    EXPECT_EQ(K_FIXED_HALF_PI, 102944);
    EXPECT_EQ(K_FIXED_QUARTER_PI, 51472);
    EXPECT_EQ(K_FIXED_DEG_TO_RAD, 1144);
    EXPECT_EQ(K_FIXED_RAD_TO_DEG, 3754936);
}

TEST(KConstants, StringsVectorsAndColours) {
    EXPECT_EQ(K_STRING_BLANK.GetLength(), 1u);
    EXPECT_EQ(K_STRING_BLANK.GetWide()[0], u' ');
    EXPECT_EQ(K_STRING_EMPTY.GetLength(), 0u);
    EXPECT_TRUE(K_STRING_EMPTY.IsEmpty());

    EXPECT_EQ(K_VECTOR3_ZERO, K_Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(K_VECTOR2_ZERO.x, 0.0f);
    EXPECT_EQ(K_VECTOR2_ZERO.y, 0.0f);

    struct ColourCase {
        const K_Color* color;
        uint32_t packed;
    };
    const ColourCase colours[] = {
        {&K_COLOR_WHITE_RGB, 0xFFFFFFFFu}, {&K_COLOR_WHITE, 0xFFFFFFFFu},
        {&K_COLOR_ORANGE, 0xFFFF8000u},    {&K_COLOR_BLUE, 0xFF0000FFu},
        {&K_COLOR_YELLOW, 0xFFFFFF00u},    {&K_COLOR_RED, 0xFFFF0000u},
        {&K_COLOR_CYAN, 0xFF00FFFFu},      {&K_COLOR_GREEN, 0xFF00FF00u},
    };
    for (const ColourCase& c : colours) {
        EXPECT_EQ(c.color->packed, c.packed);
        EXPECT_EQ(c.color->a, 1.0f);
    }
    // Green 0.5 stands beside 0x80 in the packed word: 0.5 x 255 = 127.5, so cutting off the
    // fraction would give 0x7F.
    EXPECT_EQ(K_COLOR_ORANGE.g, 0.5f);
}
