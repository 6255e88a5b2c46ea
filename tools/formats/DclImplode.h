#pragma once
// DCL "implode" encoder, the writing side of the engine's K_Explode: LZ77 over a 1, 2 or 4 KB
// window with hash chains and one step of lazy matching, literals sent raw (binary mode) or
// with the fixed literal code (ASCII mode). Used by the archive packer and by tests.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class DclLiteralMode { Binary = 0, Ascii = 1 };

// The smallest window (dictionary bits 4, 5 or 6) that reaches back over the whole data.
int DclDictionaryBitsFor(size_t length);

// Replaces `stream` with the imploded form of the data: header, codes, end-of-stream code,
// zero bits up to the byte boundary. False (stream left empty) for dictionary bits not 4 to 6.
bool DclImplode(const uint8_t* data, size_t length, DclLiteralMode mode, int dictionaryBits,
                std::vector<uint8_t>& stream);

// Replaces `block` with a whole compressed block as archives hold it: the 12-byte head (packed
// size, unpacked size, CRC-32), then the stream. When the stream would not be strictly smaller
// than the data, the data is kept raw and the head's packed size equals its unpacked size
// (readers take equal sizes to mean stored); *stored tells which form was written. False for
// data of 4 GB or more or bad dictionary bits. Empty data gives the head {0, 0, 0}, which no
// reader accepts: archive writers store empty members uncompressed.
bool DclMakeCompressedBlock(const uint8_t* data, size_t length, DclLiteralMode mode,
                            int dictionaryBits, std::vector<uint8_t>& block,
                            bool* stored = nullptr);
