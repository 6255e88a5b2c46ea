/*
 * Fixes the exact bytes K_Color produces from its float components. The class keeps r, g, b and a
 * beside a packed ARGB word, and two conversions between them are told apart: construction, Set
 * and the arithmetic clamp and round half to even, while SetAlpha and GetRGBA truncate. The same
 * component can therefore give bytes that differ by one, depending on the last call made. Later
 * tests cover splitting a word back into floats, the 16-bit format, the named constants and
 * reading a colour from a file.
 */
#include "k_standard/K_Color.h"
#include "k_standard/K_File.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>

// The ties below were found in single precision: each component is the float whose product
// with 255 (rounded to float) is exactly n + 0.5.
namespace {

// Given as bit patterns so that each constant is exactly the float meant; a decimal literal that
// landed on a neighbouring float could miss the tie and no longer test it.
constexpr float kTie2_5 = std::bit_cast<float>(0x3C20A0A1u);   // x 255 = 2.5
constexpr float kTie3_5 = std::bit_cast<float>(0x3C60E0E1u);   // x 255 = 3.5
constexpr float kTie126_5 = std::bit_cast<float>(0x3EFDFDFEu); // x 255 = 126.5
constexpr float kTie128_5 = std::bit_cast<float>(0x3F010101u); // x 255 = 128.5
constexpr float kTie254_5 = std::bit_cast<float>(0x3F7F7F7Fu); // x 255 = 254.5

} // namespace

TEST(KColor, RepackRoundsHalfToEvenWhileSetAlphaAndGetRGBATruncate) {
    struct ByteCase {
        float component;
        uint32_t rounded;   // the packed byte after a clamping operation
        uint32_t truncated; // the byte SetAlpha and GetRGBA give
    };
    // The two columns differ where the fraction is a half or more and rounding goes up. 0.99999 *
    // 255 is about 254.997, which rounds to 255 but truncates to 254. NaN must give 0 in both.
    const ByteCase cases[] = {
        {0.0f, 0, 0},
        {1.0f, 255, 255},
        {0.5f, 128, 127}, // 127.5: even neighbour is 128
        {kTie2_5, 2, 2},  // 2.5 rounds down to even
        {kTie3_5, 4, 3},  // 3.5 rounds up to even
        {kTie126_5, 126, 126},
        {kTie128_5, 128, 128},
        {kTie254_5, 254, 254},
        {0.99999f, 255, 254},
        {0.75f, 191, 191}, // 191.25
        {0.25f, 64, 63},   // 63.75
        {-0.2f, 0, 0},     // clamped
        {1.5f, 255, 255},  // clamped
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const ByteCase& c : cases) {
        K_Color color(c.component, c.component, c.component, c.component);
        // The multiplication repeats one byte in all four places, 128 becoming 0x80808080, so the
        // differing channel orders of the two words don't matter here.
        EXPECT_EQ(color.packed, c.rounded * 0x01010101u) << c.component;
        // GetRGBA works from the floats and not from the packed word: for 0.5 it gives 0x7F7F7F7F
        // while packed holds 0x80808080.
        EXPECT_EQ(color.GetRGBA(), c.truncated * 0x01010101u) << c.component;

        K_Color alpha(1.0f, 0.0f, 0.5f);
        alpha.SetAlpha(c.component);
        // SetAlpha repacks the whole word by truncation, not just the alpha byte: blue at 0.5 was
        // 0x80 after construction and is 0x7F now.
        EXPECT_EQ(alpha.packed, c.truncated << 24 | 0xFF0000u | 0x7Fu) << c.component;
    }
}

TEST(KColor, ConstructorsClampAndPack) {
    K_Color c(1.5f, -0.2f, 0.5f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.5f);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(c.packed, 0xFFFF0080u);

    K_Color empty;
    EXPECT_EQ(empty.packed, 0u);
    EXPECT_EQ(empty.a, 0.0f);

    // The same alpha of 0.5, or 127.5 of 255, becomes 127 through SetAlpha and 128 through Set.
    K_Color white(1.0f, 1.0f, 1.0f, 1.0f);
    white.SetAlpha(0.5f);
    EXPECT_EQ(white.packed >> 24, 127u);
    white.Set(1.0f, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(white.packed >> 24, 128u);
}

TEST(KColor, PackedWordSplitsAsBytesOver255) {
    K_Color c(0x80FF0000u);
    EXPECT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.packed, 0x80FF0000u);

    c = 0x01020304u;
    EXPECT_EQ(c.packed, 0x01020304u);
    EXPECT_EQ(c.b, 4.0f / 255.0f);

    // Every byte survives the split and the rounding repack.
    for (uint32_t byte = 0; byte < 256; ++byte) {
        K_Color split(byte << 24 | byte << 16 | byte << 8 | byte);
        // Rebuilds the word from the floats. Byte / 255 is not exact for most bytes, but times 255
        // it lands close enough for rounding to restore the byte.
        split.UpdatePacked();
        ASSERT_EQ(split.packed, byte * 0x01010101u);
    }

    K_Color bytes;
    // Arguments come as red, green, blue, alpha, while the word is ARGB. 0x1FF and -1 keep 0xFF
    // and 0x100 keeps 0, which gives 0x00FF80FF.
    bytes.SetBytes(0x1FF, 0x80, -1, 0x100); // low bytes only
    EXPECT_EQ(bytes.packed, 0x00FF80FFu);
    EXPECT_EQ(bytes.r, 1.0f);
    EXPECT_EQ(bytes.g, 128.0f / 255.0f);
    EXPECT_EQ(bytes.b, 1.0f);
    EXPECT_EQ(bytes.a, 0.0f);
}

TEST(KColor, ArithmeticClampsAndRepacks) {
    const K_Color red(1.0f, 0.0f, 0.0f, 1.0f);
    const K_Color blue(0.0f, 0.0f, 1.0f, 0.0f);
    struct LerpCase {
        float t;
        uint32_t packed;
    };
    // A t outside 0 to 1 gives the nearer end colour: at t = 2 red would be -1 and blue 2, which
    // clamp to 0 and 1. At t = 0.5 alpha, red and blue are each 127.5 and round to 0x80.
    const LerpCase lerps[] = {
        {-1.0f, 0xFFFF0000u}, {0.0f, 0xFFFF0000u}, {0.5f, 0x80800080u},
        {1.0f, 0x000000FFu},  {2.0f, 0x000000FFu},
    };
    for (const LerpCase& c : lerps) {
        K_Color l;
        l.Lerp(red, blue, c.t);
        EXPECT_EQ(l.packed, c.packed) << c.t;
    }

    K_Color grey(0.5f, 0.25f, 1.0f, 1.0f);
    grey *= 2.0f;
    EXPECT_EQ(grey.r, 1.0f);
    EXPECT_EQ(grey.g, 0.5f);
    EXPECT_EQ(grey.packed, 0xFFFF80FFu);
    // Multiplies channel by channel, starting from the clamped values (1, 0.5, 1, 1). The result
    // (0.5, 0.25, 0, 0.25) packs to 0x80, 0x40, 0x00 and 0x40, with alpha on top.
    grey *= K_Color(0.5f, 0.5f, 0.0f, 0.25f);
    EXPECT_EQ(grey.packed, 0x40804000u);

    K_Color out;
    const K_Color source(0.2f, 0.4f, 0.6f, 0.8f);
    // Scale writes to its argument and returns that same object, so calls can be chained. Alpha is
    // scaled and clamped as well: 0.8 * 2 becomes 1.
    EXPECT_EQ(&source.Scale(out, 2.0f), &out);
    EXPECT_EQ(out.r, 0.4f);
    EXPECT_EQ(out.g, 0.8f);
    EXPECT_EQ(out.b, 1.0f);
    EXPECT_EQ(out.a, 1.0f);
    EXPECT_EQ(source.r, 0.2f); // unchanged
}

TEST(KColor, Rgb565) {
    const K_Color red(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(red.GetRGBA(), 0xFF0000FFu);
    EXPECT_EQ(PackRGB565(red.GetRGBA()), 0xF800u);

    struct PackCase {
        uint32_t rgba;
        uint16_t rgb565;
    };
    // For the first word the fields are 2, 13 and 10, and 2 << 11 | 13 << 5 | 10 is 0x11AA.
    const PackCase packs[] = {
        {0x12345678u, 0x11AAu}, // 0x12 >> 3, 0x34 >> 2, 0x56 >> 3; alpha dropped
        {0xFFFFFFFFu, 0xFFFFu},
        {0x07030700u, 0x0000u}, // below each channel's step
        {0x00FC0000u, 0x07E0u},
    };
    for (const PackCase& c : packs) EXPECT_EQ(PackRGB565(c.rgba), c.rgb565) << std::hex << c.rgba;

    // Unpacking leaves the lost low bits at zero and doesn't stretch them to the full range, so
    // white comes back as 0xF8FCF8 with alpha 1. A colour packed again after this keeps its 16-bit
    // value.
    const PackCase unpacks[] = {
        {0xF8000001u, 0xF800u}, // red's top five bits, alpha byte 1
        {0x00FC0001u, 0x07E0u}, {0x0000F801u, 0x001Fu},
        {0xF8FCF801u, 0xFFFFu}, {0x00000001u, 0x0000u},
    };
    for (const PackCase& c : unpacks)
        EXPECT_EQ(UnpackRGB565(c.rgb565), c.rgba) << std::hex << c.rgb565;
}

TEST(KColor, NamedColoursAreConstantAndMatchRunTimePacking) {
    // Built at compile time; the compile-time rounding must agree with lrint at run time.
    constexpr K_Color ties(kTie2_5, kTie3_5, 0.5f, kTie254_5);
    // The packed word reads alpha 254, red 2, green 4, blue 128: all four are ties that go to the
    // even neighbour. A wrong compile-time rounding stops the build here.
    static_assert(ties.packed == 0xFE020480u);
    volatile float runTime = kTie2_5; // keeps the compiler from folding the run-time path
    EXPECT_EQ(K_Color(runTime, kTie3_5, 0.5f, kTie254_5).packed, ties.packed);

    struct NamedCase {
        const K_Color* color;
        uint32_t packed;
    };
    const NamedCase named[] = {
        {&K_Color::Red, 0xFFFF0000u},       {&K_Color::Green, 0xFF00FF00u},
        {&K_Color::Blue, 0xFF0000FFu},      {&K_Color::Cyan, 0xFF00FFFFu},
        {&K_Color::Magenta, 0xFFFF00FFu},   {&K_Color::Yellow, 0xFFFFFF00u},
        {&K_Color::Orange, 0xFFFF8000u},    {&K_Color::White, 0xFFFFFFFFu},
        {&K_Color::LightGrey, 0xFFBFBFBFu}, {&K_Color::Grey, 0xFF808080u},
        {&K_Color::DarkGrey, 0xFF404040u},  {&K_Color::Black, 0xFF000000u},
    };
    for (const NamedCase& c : named) {
        EXPECT_EQ(c.color->packed, c.packed);
        EXPECT_EQ(c.color->a, 1.0f);
    }
    EXPECT_EQ(K_Color::Orange.g, 0.5f);
}

namespace color_read_test {

// A stored colour is one little-endian ARGB word, split as SetARGB splits it.
TEST(KColor, ReadTakesAStoredArgbWord) {
    const std::string native = ::testing::TempDir() + "kaidomar_color_read";
    std::u16string path;
    // The path is handed to K_File in 16-bit characters with backslashes, while the stream below
    // opens the native form. Copying character by character holds for a plain ASCII path.
    for (char c : native) path.push_back(c == '/' ? u'\\' : char16_t(c));
    auto store = [&native](std::initializer_list<uint8_t> bytes) {
        // Truncates on opening, so the three-byte store later leaves no fourth byte from the
        // first.
        std::ofstream out(native, std::ios::binary | std::ios::trunc);
        for (uint8_t b : bytes) out.put(char(b));
    };

    store({0x00, 0x00, 0xFF, 0x80}); // alpha 128, red 255
    // Starts with values that differ from the stored colour in every channel, so a component that
    // Read failed to set would show.
    K_Color colour(0.5f, 0.5f, 0.5f);
    {
        K_File file;
        ASSERT_EQ(file.Open(path.c_str()), 1);
        ASSERT_EQ(colour.Read(file), 1);
    }
    EXPECT_EQ(colour.packed, 0x80FF0000u);
    EXPECT_EQ(colour.a, 128.0f / 255.0f);
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.0f);
    EXPECT_EQ(colour.b, 0.0f);

    store({0x11, 0x22, 0x33}); // short
    const K_Color before = colour;
    {
        K_File file;
        ASSERT_EQ(file.Open(path.c_str()), 1);
        // Three bytes can't fill the word, so Read reports 0, and the colour must keep both its
        // packed word and its floats from the read before.
        EXPECT_EQ(colour.Read(file), 0);
    }
    EXPECT_EQ(colour.packed, before.packed);
    EXPECT_EQ(colour.r, before.r);
    K_DeleteFile(path.c_str());
}

} // namespace color_read_test
