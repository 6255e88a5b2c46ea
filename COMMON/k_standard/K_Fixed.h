#pragma once
// 16.16 fixed point: a signed 32-bit value holding x 65536 (16 integer bits with the sign, 16
// fraction bits). Resources, charges, power, costs and angles (radians) in the simulation use
// it, so every conversion and product here is exact integer arithmetic, the same on every peer.
#include <cstdint>

// (x x 65536 + 0.5) in single precision, truncated toward zero: positive halves round up and a
// negative value gains 0.5 before truncation (-1.00001 gives -65536). Values past the 32-bit
// range saturate to INT32_MIN / INT32_MAX and NaN gives 0, where a bare conversion would be
// undefined.
inline int32_t FloatToFixed(float x) {
    float scaled = x * 65536.0f + 0.5f;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483648.0f) return INT32_MAX;
    if (scaled <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

inline int32_t IntToFixed(int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(n) << 16);
}

// The 64-bit product shifted right arithmetically by 16 (rounds toward minus infinity); the low
// 32 bits are kept, so a result past the range wraps.
inline int32_t FixedMul(int32_t a, int32_t b) {
    int64_t product = static_cast<int64_t>(a) * static_cast<int64_t>(b);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product >> 16)));
}

// (a << 16) / b in 64 bits, truncated toward zero; the low 32 bits are kept, so a quotient past
// the range wraps. Division by zero has a defined answer: INT32_MAX for a positive dividend,
// INT32_MIN for a negative one and 0 for 0 / 0.
inline int32_t FixedDiv(int32_t a, int32_t b) {
    if (b == 0) return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    int64_t quotient = static_cast<int64_t>(a) * 65536 / static_cast<int64_t>(b);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(quotient)));
}
