#pragma once
// The transcendental functions the simulation uses. Every peer must compute them bit for bit
// alike whatever its C library, so they are our own implementations, not libm's: simulation
// code calls these and never <cmath>'s sin, cos, acos, atan2, pow or exp. Square root, being
// exact in IEEE arithmetic, may stay the hardware's.
//
// The float forms compute in double and round once to float.
#include <cstdint>

double K_Sin(double x);
double K_Cos(double x);
double K_Acos(double x);
double K_Atan2(double y, double x);
double K_Pow(double x, double y);
double K_Exp(double x);

inline float K_SinF(float x) { return static_cast<float>(K_Sin(x)); }
inline float K_CosF(float x) { return static_cast<float>(K_Cos(x)); }
inline float K_AcosF(float x) { return static_cast<float>(K_Acos(x)); }
inline float K_Atan2F(float y, float x) { return static_cast<float>(K_Atan2(y, x)); }
inline float K_PowF(float x, float y) { return static_cast<float>(K_Pow(x, y)); }
inline float K_ExpF(float x) { return static_cast<float>(K_Exp(x)); }

// A float as an unsigned, for times and counts that come from data or callers: what is not a
// number or not above 0 gives 0, what an unsigned cannot hold its largest value (the plain
// conversion is undefined there).
inline uint32_t K_FloatToUnsigned(float x) {
    if (!(x > 0.0f)) return 0;
    return x < 4294967296.0f ? static_cast<uint32_t>(x) : 0xFFFFFFFFu;
}
