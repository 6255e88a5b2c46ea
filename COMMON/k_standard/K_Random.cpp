#include "k_standard/K_Random.h"

namespace {

constexpr int kMtShiftWords = 397;
constexpr uint32_t kMtMatrixA = 0x9908B0DFu;

uint32_t TemperMT(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

} // namespace

K_Random::K_Random() : m_State{}, m_Next(0), m_Left(-1), m_DrawCount(0) {
    Seed(12345);
}

void K_Random::Seed(uint32_t seed) {
    m_Left = 0;
    uint32_t x = seed | 1u;
    m_State[0] = x;
    for (int i = 1; i < kStateWords; ++i) {
        x *= 69069u;
        m_State[i] = x;
    }
    m_DrawCount = 0;
}

uint32_t K_Random::NextUInt32() {
    ++m_DrawCount;
    if (--m_Left < 0) return Reload();
    return TemperMT(m_State[m_Next++]);
}

uint32_t K_Random::Reload() {
    if (m_Left < -1) Seed(4357);
    m_Left = kStateWords - 1;
    m_Next = 1;
    // Words are rewritten in increasing order, so the later ones already see the new values of
    // the earlier ones (the standard recurrence).
    for (int k = 0; k < kStateWords; ++k) {
        uint32_t y = (m_State[k] & 0x80000000u) | (m_State[(k + 1) % kStateWords] & 0x7FFFFFFFu);
        m_State[k] =
            m_State[(k + kMtShiftWords) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMtMatrixA : 0u);
    }
    return TemperMT(m_State[0]);
}

uint32_t K_Random::NextBelow(uint32_t n) {
    if (n == 0) return 0;
    return NextUInt32() % n;
}

int K_Random::NextInRange(int a, int b) {
    if (a == b) return a;
    // Unsigned arithmetic: the width and the sum wrap instead of overflowing.
    uint32_t width = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
    return static_cast<int>(static_cast<uint32_t>(a) + NextBelow(width));
}

float K_Random::NextFloat(float a, float b) {
    double d = static_cast<double>(b) - static_cast<double>(a);
    double u = static_cast<double>(NextUInt32());
    double scaled = u * d;
    return static_cast<float>(static_cast<double>(a) + scaled / 4294967295.0);
}
