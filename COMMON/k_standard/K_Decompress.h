#pragma once
// Expansion of the compressed blocks of the data archives (name tables, compressed members):
// a 12-byte head, then a DCL "implode" bit stream that is exploded straight into the caller's
// buffer and checked against the head's sizes and CRC-32. Safe on any input bytes.
#include <array>
#include <cstddef>
#include <cstdint>

// The head in front of every compressed block: three little-endian 32-bit words.
struct K_CompressedHead {
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint32_t crc; // K_Crc32 of the unpacked bytes
};
constexpr size_t K_COMPRESSED_HEAD_SIZE = 12;

// Reads the head from the first 12 bytes; 0 when fewer are given.
int K_ReadCompressedHead(const void* bytes, size_t length, K_CompressedHead* head);

// Bytes produced (equal to head.unpackedSize), or 0 on any failure: bad arguments (overlapping
// buffers included), a stream that does not explode cleanly, whose end-of-stream code is not in
// the last of the packedLength bytes, that would not fit, or whose size or CRC-32 differs from
// the head. A head whose packed size equals its unpacked size marks stored data, which is
// copied and CRC-checked.
uint32_t K_Decompress(const void* packed, uint32_t packedLength, void* output, uint32_t capacity,
                      const K_CompressedHead& head);

// The DCL explode on its own. Stream: literal mode byte (0 binary, 1 ASCII), dictionary bits
// (4, 5, 6), then the codes, least significant bit first, ended by the end-of-stream length.
enum K_ExplodeResult {
    K_EXPLODE_OK = 0,
    K_EXPLODE_BAD_DICTIONARY = 1,
    K_EXPLODE_BAD_MODE = 2,
    K_EXPLODE_BAD_DATA = 3,    // truncated stream, or a distance before the start of the output
    K_EXPLODE_OUTPUT_FULL = 4, // the output would pass the capacity
};
// On K_EXPLODE_OK, *consumed is the number of input bytes the stream occupies (header included,
// up to the byte holding the end-of-stream code's last bit) and *produced the bytes written.
int K_Explode(const void* packed, size_t packedLength, void* output, size_t capacity,
              size_t* consumed, size_t* produced);

// The stream's code tables, shared with the encoder. A pattern holds the code's bits in the
// order they are sent: the first bit in bit 0.
struct K_DclCode {
    uint16_t pattern;
    uint8_t bits;
};
constexpr int K_DCL_BINARY = 0;
constexpr int K_DCL_ASCII = 1;
constexpr int K_DCL_MIN_DICTIONARY_BITS = 4;
constexpr int K_DCL_MAX_DICTIONARY_BITS = 6;
constexpr unsigned K_DCL_MIN_MATCH = 2;
constexpr unsigned K_DCL_MAX_MATCH = 518;
constexpr unsigned K_DCL_END_OF_STREAM = 519;              // the length that ends the stream
constexpr unsigned K_DCL_MAX_SHORT_DISTANCE = 256;         // a length-2 match reaches no further
extern const std::array<K_DclCode, 256> K_DclLiteralCodes; // ASCII literal mode
extern const std::array<K_DclCode, 16> K_DclLengthCodes;   // code i: K_DclLengthBase[i] ...
extern const std::array<uint16_t, 16> K_DclLengthBase;
extern const std::array<uint8_t, 16> K_DclLengthExtraBits; // ... plus this many extra bits
extern const std::array<K_DclCode, 64> K_DclDistanceCodes; // high six bits of distance - 1
