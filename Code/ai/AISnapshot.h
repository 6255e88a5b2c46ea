#pragma once
// The computer players' snapshot records: values in field order, 4 bytes each, little-endian.
#include <cstdint>
#include <cstring>

namespace ai_snapshot {

inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}

} // namespace ai_snapshot
