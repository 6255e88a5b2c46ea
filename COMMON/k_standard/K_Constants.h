#pragma once
// The engine-wide constants every module sees. The numbers are compile-time values computed in
// single precision exactly as the simulation uses them (an angle is the float degrees-to-radians
// factor times the whole degrees; a 16.16 value is the float times 65536, plus 0.5, truncated).
// The strings, vectors and colours are defined in K_Constants.cpp; declaring them needs no
// heavy header here, using them needs the type's own header.
#include <cstdint>

class K_String;
class K_Vector3;
class K_Vector2;
class K_Color;

inline constexpr float K_PI = 3.1415927f;           // 0x40490FDB
inline constexpr float K_DEG_TO_RAD = 0.017453292f; // 0x3C8EFA35
inline constexpr float K_RAD_TO_DEG = 57.29578f;
inline constexpr float K_FLOAT_65536 = 65536.0f;
inline constexpr float K_TWO_PI = K_PI + K_PI; // 6.2831855
inline constexpr float K_ONE_OVER_65536 = 1.0f / 65536.0f;

inline constexpr float K_ANGLE_5 = K_DEG_TO_RAD * 5.0f;
inline constexpr float K_ANGLE_10 = K_DEG_TO_RAD * 10.0f;
inline constexpr float K_ANGLE_15 = K_DEG_TO_RAD * 15.0f;
inline constexpr float K_ANGLE_25 = K_DEG_TO_RAD * 25.0f;
inline constexpr float K_ANGLE_30 = K_DEG_TO_RAD * 30.0f;
inline constexpr float K_ANGLE_45 = K_DEG_TO_RAD * 45.0f;
inline constexpr float K_ANGLE_60 = K_DEG_TO_RAD * 60.0f;
inline constexpr float K_ANGLE_90 = K_DEG_TO_RAD * 90.0f;
inline constexpr float K_ANGLE_135 = K_DEG_TO_RAD * 135.0f;
inline constexpr float K_ANGLE_180 = K_DEG_TO_RAD * 180.0f;
inline constexpr float K_ANGLE_225 = K_DEG_TO_RAD * 225.0f;
inline constexpr float K_ANGLE_270 = K_DEG_TO_RAD * 270.0f;
inline constexpr float K_ANGLE_315 = K_DEG_TO_RAD * 315.0f;
inline constexpr float K_ANGLE_360 = K_DEG_TO_RAD * 360.0f;

// 16.16 fixed point (signed 32-bit, 16 fraction bits); angles in radians.
namespace k_constants_detail {
constexpr int32_t ToFixed(float value) {
    return static_cast<int32_t>(value * 65536.0f + 0.5f);
}
} // namespace k_constants_detail

inline constexpr int32_t K_FIXED_HALF = 32768;
inline constexpr int32_t K_FIXED_PI = k_constants_detail::ToFixed(K_PI);                 // 205887
inline constexpr int32_t K_FIXED_TWO_PI = k_constants_detail::ToFixed(K_TWO_PI);         // 411775
inline constexpr int32_t K_FIXED_HALF_PI = k_constants_detail::ToFixed(K_PI / 2.0f);     // 102944
inline constexpr int32_t K_FIXED_QUARTER_PI = k_constants_detail::ToFixed(K_PI / 4.0f);  // 51472
inline constexpr int32_t K_FIXED_DEG_TO_RAD = k_constants_detail::ToFixed(K_DEG_TO_RAD); // 1144
inline constexpr int32_t K_FIXED_RAD_TO_DEG = k_constants_detail::ToFixed(K_RAD_TO_DEG); // 3754936

extern const K_String K_STRING_BLANK; // " "
extern const K_String K_STRING_EMPTY; // empty text

// For the modules that draw or place things.
inline constexpr float K_FLOAT_MAX = 3.40282347e+38f;
extern const K_Vector3 K_VECTOR3_ZERO;
extern const K_Vector2 K_VECTOR2_ZERO;
extern const K_Color K_COLOR_WHITE_RGB; // made from (1, 1, 1) with alpha 1
extern const K_Color K_COLOR_WHITE;
extern const K_Color K_COLOR_ORANGE;
extern const K_Color K_COLOR_BLUE;
extern const K_Color K_COLOR_YELLOW;
extern const K_Color K_COLOR_RED;
extern const K_Color K_COLOR_CYAN;
extern const K_Color K_COLOR_GREEN;
