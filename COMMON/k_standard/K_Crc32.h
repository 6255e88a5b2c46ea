#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, start value all ones, result
// complemented): the check value of every compressed block in the data archives.
#include <cstddef>
#include <cstdint>

uint32_t K_Crc32(const void* buffer, size_t length);
