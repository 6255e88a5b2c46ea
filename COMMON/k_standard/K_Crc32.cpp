/*
 * Computes a CRC-32 with eight lookup tables built at compile time, so there is no start-up step
 * and no shared mutable state. The main loop folds eight bytes per turn through all the tables;
 * the last zero to seven bytes go singly through table 0. Both loops carry the same register, so
 * the split does not affect the result.
 */
#include "k_standard/K_Crc32.h"

#include <array>

namespace {
namespace crc_slicing {

// Slicing-by-8: table k gives the CRC of a byte followed by k zero bytes, so eight input bytes
// are folded with eight lookups and no dependency between them.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        // 0 minus the low bit is all ones when that bit is set, so the polynomial is applied
        // without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        tables[0][i] = crc;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        for (size_t k = 1; k < 8; ++k) {
            uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables kTables = MakeTables();

uint32_t LoadLE32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

} // namespace crc_slicing
} // namespace

uint32_t K_Crc32(const void* buffer, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t crc = 0xFFFFFFFFu;
    if (!bytes) return 0;
    while (length >= 8) {
        // The register is 32 bits wide, so it mixes into the first four bytes only.
        uint32_t low = crc_slicing::LoadLE32(bytes) ^ crc;
        uint32_t high = crc_slicing::LoadLE32(bytes + 4);
        crc = crc_slicing::kTables[7][low & 0xFF] ^ crc_slicing::kTables[6][(low >> 8) & 0xFF] ^
              crc_slicing::kTables[5][(low >> 16) & 0xFF] ^ crc_slicing::kTables[4][low >> 24] ^
              crc_slicing::kTables[3][high & 0xFF] ^ crc_slicing::kTables[2][(high >> 8) & 0xFF] ^
              crc_slicing::kTables[1][(high >> 16) & 0xFF] ^ crc_slicing::kTables[0][high >> 24];
        bytes += 8;
        length -= 8;
    }
    while (length--) crc = (crc >> 8) ^ crc_slicing::kTables[0][(crc ^ *bytes++) & 0xFF];
    return ~crc;
}
