/*
 * Holds the named colours and the run-time arithmetic, byte conversion and file reading of
 * colours. Arithmetic goes through Set, which clamps the components and rebuilds the packed word
 * with rounding, while SetBytes and Read take the packed word straight from the given bytes. The
 * 5-6-5 helpers work on the byte order that GetRGBA returns, not on the packed ARGB word.
 */
#include "k_standard/K_Color.h"

#include "k_standard/K_File.h"

#include <cmath>

// Made with the (r, g, b) constructor: constant-initialised, so usable by any other global.
constinit const K_Color K_Color::Red(1.0f, 0.0f, 0.0f);
constinit const K_Color K_Color::Green(0.0f, 1.0f, 0.0f);
constinit const K_Color K_Color::Blue(0.0f, 0.0f, 1.0f);
constinit const K_Color K_Color::Cyan(0.0f, 1.0f, 1.0f);
constinit const K_Color K_Color::Magenta(1.0f, 0.0f, 1.0f);
constinit const K_Color K_Color::Yellow(1.0f, 1.0f, 0.0f);
constinit const K_Color K_Color::Orange(1.0f, 0.5f, 0.0f);
constinit const K_Color K_Color::White(1.0f, 1.0f, 1.0f);
constinit const K_Color K_Color::LightGrey(0.75f, 0.75f, 0.75f);
// 0.5 x 255 is 127.5, a tie that goes to the even 128, so the packed word is 0xFF808080;
// truncation would give 127.
constinit const K_Color K_Color::Grey(0.5f, 0.5f, 0.5f);
constinit const K_Color K_Color::DarkGrey(0.25f, 0.25f, 0.25f);
constinit const K_Color K_Color::Black(0.0f, 0.0f, 0.0f);

namespace {

// Component x 255 truncated toward zero, low 8 bits. Components are clamped by every setter;
// a field set directly out of range still converts without undefined behaviour.
uint32_t TruncatedColorByte(float component) {
    float scaled = component * 255.0f;
    // NaN fails both comparisons and gives 0. Other values wrap instead of clamping: 2.0 gives 510
    // and so 254, -0.5 gives -127 and so 129.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

} // namespace

uint32_t K_Color::RoundedByteAtRunTime(float scaled) {
    // lrint rounds in the current mode, which the engine keeps at round-to-nearest (ties to
    // even). Out-of-range and NaN inputs give an unspecified but defined long.
    return static_cast<uint32_t>(static_cast<unsigned long>(std::lrint(scaled))) & 0xFFu;
}

// Values outside 0..255 wrap: 256 becomes 0 and -1 becomes 255.
void K_Color::SetBytes(int red, int green, int blue, int alpha) {
    uint32_t rb = static_cast<uint32_t>(red) & 0xFFu;
    uint32_t gb = static_cast<uint32_t>(green) & 0xFFu;
    uint32_t bb = static_cast<uint32_t>(blue) & 0xFFu;
    uint32_t ab = static_cast<uint32_t>(alpha) & 0xFFu;
    r = static_cast<float>(rb) / 255.0f;
    g = static_cast<float>(gb) / 255.0f;
    b = static_cast<float>(bb) / 255.0f;
    a = static_cast<float>(ab) / 255.0f;
    packed = ab << 24 | rb << 16 | gb << 8 | bb;
}

void K_Color::Lerp(const K_Color& c1, const K_Color& c2, float t) {
    t = Clamp(t);
    // The arguments are all computed before Set writes anything, so this object may itself be c1
    // or c2.
    Set(c1.r + (c2.r - c1.r) * t, c1.g + (c2.g - c1.g) * t, c1.b + (c2.b - c1.b) * t,
        c1.a + (c2.a - c1.a) * t);
}

K_Color& K_Color::operator*=(float factor) {
    Set(r * factor, g * factor, b * factor, a * factor);
    return *this;
}

K_Color& K_Color::operator*=(const K_Color& other) {
    Set(r * other.r, g * other.g, b * other.b, a * other.a);
    return *this;
}

K_Color& K_Color::Scale(K_Color& out, float factor) const {
    out.Set(r * factor, g * factor, b * factor, a * factor);
    return out;
}

void K_Color::SetAlpha(float alpha) {
    a = Clamp(alpha);
    // The colour bytes are truncated again too, so they can change although only alpha was set: a
    // red of 0.5 packed as 128 by Set becomes 127 here.
    packed = TruncatedColorByte(a) << 24 | TruncatedColorByte(r) << 16 |
             TruncatedColorByte(g) << 8 | TruncatedColorByte(b);
}

uint32_t K_Color::GetRGBA() const {
    return TruncatedColorByte(r) << 24 | TruncatedColorByte(g) << 16 | TruncatedColorByte(b) << 8 |
           TruncatedColorByte(a);
}

int K_Color::Read(K_File& file) {
    uint8_t bytes[4];
    if (!file.Read(bytes, 4, 1)) return 0;
    // The word is built byte by byte, so the file order blue, green, red, alpha holds on any host.
    SetARGB(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24);
    return 1;
}

uint16_t PackRGB565(uint32_t rgba) {
    uint32_t red = (rgba >> 24) & 0xFFu;
    uint32_t green = (rgba >> 16) & 0xFFu;
    uint32_t blue = (rgba >> 8) & 0xFFu;
    // Alpha is dropped and the low bits of each channel are lost: 0xFF8040FF gives 31, 32 and 8,
    // packed as 0xFC08.
    return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

uint32_t UnpackRGB565(uint16_t rgb565) {
    uint32_t red = (rgb565 >> 11) & 0x1Fu;
    uint32_t green = (rgb565 >> 5) & 0x3Fu;
    uint32_t blue = rgb565 & 0x1Fu;
    // Each shift puts a channel at the top of its byte: 0xFC08 returns as 0xF8804001, so full red
    // comes back as 248.
    return red << 27 | green << 18 | blue << 11 | 0x01u;
}
