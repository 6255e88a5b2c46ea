#pragma once
// The colour value of the whole program: four float components kept in 0..1 for arithmetic and,
// beside them, the same colour packed as one ARGB word for the rasterizer. Plain value.
//
// Two roundings live side by side on purpose: every clamping operation repacks with each
// component x 255 rounded to nearest, ties to even (UpdatePacked), while SetAlpha and GetRGBA
// truncate toward zero. Stored colours and the rasterizer both see these exact bytes.
#include <cstdint>
#include <type_traits>

class K_File;

class K_Color {
public:
    float r, g, b, a;
    uint32_t packed; // alpha 24-31, red 16-23, green 8-15, blue 0-7

    constexpr K_Color() : r(0.0f), g(0.0f), b(0.0f), a(0.0f), packed(0) {}
    constexpr explicit K_Color(uint32_t argb) : r(0.0f), g(0.0f), b(0.0f), a(0.0f), packed(0) {
        SetARGB(argb);
    }
    constexpr K_Color(float red, float green, float blue)
        : r(Clamp(red)), g(Clamp(green)), b(Clamp(blue)), a(1.0f), packed(0) {
        UpdatePacked();
    }
    constexpr K_Color(float red, float green, float blue, float alpha)
        : r(0.0f), g(0.0f), b(0.0f), a(0.0f), packed(0) {
        Set(red, green, blue, alpha);
    }

    constexpr void Set(float red, float green, float blue, float alpha) {
        r = Clamp(red);
        g = Clamp(green);
        b = Clamp(blue);
        a = Clamp(alpha);
        UpdatePacked();
    }
    constexpr void SetARGB(uint32_t argb) {
        packed = argb;
        a = static_cast<float>((argb >> 24) & 0xFFu) / 255.0f;
        r = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
        g = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
        b = static_cast<float>(argb & 0xFFu) / 255.0f;
    }
    constexpr K_Color& operator=(uint32_t argb) {
        SetARGB(argb);
        return *this;
    }
    void SetBytes(int red, int green, int blue, int alpha); // low byte of each

    void Lerp(const K_Color& c1, const K_Color& c2, float t); // t and result clamped
    K_Color& operator*=(float factor);
    K_Color& operator*=(const K_Color& other);
    K_Color& Scale(K_Color& out, float factor) const; // out = this x factor; returns out
    void SetAlpha(float alpha);                       // repacks truncating
    uint32_t GetRGBA() const;                         // R 24-31, G 16-23, B 8-15, A 0-7; truncated
    // One stored ARGB word (little-endian u32), split as SetARGB; 0 on a short read, the colour
    // then unchanged.
    int Read(K_File& file);

    // Rebuilds the packed word: each component x 255 (in float), rounded to nearest with ties
    // to even, low 8 bits kept.
    constexpr void UpdatePacked() {
        packed = RoundedByte(a) << 24 | RoundedByte(r) << 16 | RoundedByte(g) << 8 | RoundedByte(b);
    }

    // Below 0 and NaN become 0, above 1 becomes 1.
    static constexpr float Clamp(float value) {
        if (!(value >= 0.0f)) return 0.0f;
        if (value > 1.0f) return 1.0f;
        return value;
    }

    // The colour module's own named colours (all alpha 1).
    static const K_Color Red, Green, Blue, Cyan, Magenta, Yellow, Orange, White, LightGrey, Grey,
        DarkGrey, Black;

private:
    static uint32_t RoundedByteAtRunTime(float scaled); // std::lrint, low 8 bits
    static constexpr uint32_t RoundedByte(float component) {
        float scaled = component * 255.0f;
        if (!std::is_constant_evaluated()) return RoundedByteAtRunTime(scaled);
        // Compile-time constants only ever hold clamped components, so scaled is in 0..255.
        uint32_t whole = static_cast<uint32_t>(scaled);
        float fraction = scaled - static_cast<float>(whole);
        if (fraction > 0.5f || (fraction == 0.5f && (whole & 1u))) ++whole;
        return whole & 0xFFu;
    }
};

// 16-bit 5-6-5 colours of the level data and the interface, from and to GetRGBA's byte order.
uint16_t PackRGB565(uint32_t rgba);
// The low bits of each channel are 0 and the alpha byte is 1 (not 255).
uint32_t UnpackRGB565(uint16_t rgb565);
