#include "k_standard/K_Decompress.h"

#include "k_standard/K_Crc32.h"

#include <array>
#include <cstring>

namespace {
namespace dcl {

// The three prefix codes are canonical: given each symbol's bit length, codes are numbered in
// order of (length, symbol) and sent from their top bit down, every bit inverted. The bit
// lengths are kept in run form: a byte (n << 4) | len gives n + 1 symbols of length len.
constexpr uint8_t kLiteralRuns[] = {
    11, 124, 8,   7,   28,  7,   188, 13, 76, 4,  10, 8,  12, 10, 12, 10, 8,  23, 8,  9,
    7,  6,   7,   8,   7,   6,   55,  8,  23, 24, 12, 11, 7,  9,  11, 12, 6,  7,  22, 5,
    7,  24,  6,   11,  9,   6,   7,   22, 7,  11, 38, 7,  9,  8,  25, 11, 8,  11, 9,  12,
    8,  12,  5,   38,  5,   38,  5,   11, 7,  5,  6,  21, 6,  10, 53, 8,  7,  24, 10, 27,
    44, 253, 253, 253, 252, 252, 252, 13, 12, 45, 12, 45, 12, 61, 12, 45, 44, 173};
constexpr uint8_t kDistanceRuns[] = {2, 20, 53, 230, 247, 151, 248};
constexpr uint8_t kLengthCodeBits[16] = {3, 2, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};

template <size_t N, size_t R>
constexpr std::array<uint8_t, N> ExpandRuns(const uint8_t (&runs)[R]) {
    std::array<uint8_t, N> lengths{};
    size_t symbol = 0;
    for (uint8_t run : runs) {
        for (int n = 0; n <= run >> 4; ++n) lengths[symbol++] = run & 15;
    }
    return lengths;
}

template <size_t N>
constexpr std::array<K_DclCode, N> MakeCodes(const std::array<uint8_t, N>& lengths) {
    std::array<K_DclCode, N> codes{};
    uint32_t code = 0;
    for (uint32_t bits = 1; bits <= 16; ++bits) {
        for (size_t symbol = 0; symbol < N; ++symbol) {
            if (lengths[symbol] != bits) continue;
            uint32_t inverted = ~code & ((1u << bits) - 1);
            uint32_t pattern = 0;
            for (uint32_t b = 0; b < bits; ++b) pattern |= ((inverted >> (bits - 1 - b)) & 1u) << b;
            codes[symbol] = {uint16_t(pattern), uint8_t(bits)};
            ++code;
        }
        code <<= 1;
    }
    return codes;
}

template <size_t N> constexpr bool IsComplete(const std::array<K_DclCode, N>& codes) {
    // Kraft sum exactly one: every bit pattern decodes to some symbol.
    uint32_t sum = 0;
    for (const K_DclCode& code : codes) sum += (1u << 16) >> code.bits;
    return sum == (1u << 16);
}

constexpr auto kLiteralCodes = MakeCodes(ExpandRuns<256>(kLiteralRuns));
constexpr auto kDistanceCodes = MakeCodes(ExpandRuns<64>(kDistanceRuns));
constexpr auto kLengthCodes = MakeCodes(std::to_array(kLengthCodeBits));
static_assert(IsComplete(kLiteralCodes) && IsComplete(kDistanceCodes) && IsComplete(kLengthCodes));

// Decoding tables indexed by the next `Bits` stream bits: symbol | code length << 8. The codes
// are complete, so no entry is left empty.
template <size_t Bits, size_t N>
constexpr std::array<uint16_t, size_t(1) << Bits>
MakeDecodeTable(const std::array<K_DclCode, N>& codes) {
    std::array<uint16_t, size_t(1) << Bits> table{};
    for (size_t symbol = 0; symbol < N; ++symbol) {
        for (size_t fill = 0; fill < (size_t(1) << (Bits - codes[symbol].bits)); ++fill) {
            table[codes[symbol].pattern | fill << codes[symbol].bits] =
                uint16_t(symbol | codes[symbol].bits << 8);
        }
    }
    return table;
}

constexpr auto kLiteralTable = MakeDecodeTable<13>(kLiteralCodes);
constexpr auto kLengthTable = MakeDecodeTable<7>(kLengthCodes);
constexpr auto kDistanceTable = MakeDecodeTable<8>(kDistanceCodes);

constexpr std::array<uint16_t, 16> kLengthBase = {2,  3,  4,  5,  6,  7,  8,   9,
                                                  10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::array<uint8_t, 16> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0,
                                                      1, 2, 3, 4, 5, 6, 7, 8};

uint64_t LoadLE64(const uint8_t* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

uint32_t LoadLE32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Least-significant-bit-first reader. Past the end of the input it feeds zero bytes and counts
// them, so that decoding a symbol never needs a bounds test; Overrun() then tells whether any
// of those made-up bits were used.
class BitReader {
public:
    BitReader(const uint8_t* begin, const uint8_t* end)
        : m_pBegin(begin), m_pNext(begin), m_pEnd(end) {}

    // At least 32 bits in the buffer afterwards.
    void Refill() {
        if (m_pEnd - m_pNext >= 8) {
            m_Bits |= LoadLE64(m_pNext) << m_Count;
            m_pNext += (63 - m_Count) >> 3;
            m_Count |= 56;
            return;
        }
        m_Bits &= (uint64_t(1) << m_Count) - 1; // drop look-ahead of a previous wide load
        while (m_Count <= 56) {
            uint64_t byte = 0;
            if (m_pNext < m_pEnd)
                byte = *m_pNext++;
            else
                ++m_Padding;
            m_Bits |= byte << m_Count;
            m_Count += 8;
        }
    }
    uint32_t Peek() const { return uint32_t(m_Bits); }
    void Drop(uint32_t bits) {
        m_Bits >>= bits;
        m_Count -= bits;
    }
    bool Overrun() const { return m_Padding != 0 && m_Count < m_Padding * 8; }
    // Bytes holding every bit taken so far (the last one possibly in part).
    size_t BytesUsed() const {
        size_t bitsTaken = (size_t(m_pNext - m_pBegin) + m_Padding) * 8 - m_Count;
        return (bitsTaken + 7) / 8;
    }

private:
    const uint8_t* m_pBegin;
    const uint8_t* m_pNext;
    const uint8_t* m_pEnd;
    uint64_t m_Bits = 0;
    uint32_t m_Count = 0;   // valid bits in m_Bits
    uint32_t m_Padding = 0; // zero bytes fed past the end
};

template <int Mode>
int ExplodeStream(BitReader& reader, uint32_t dictionaryBits, uint8_t* outStart, uint8_t* outEnd,
                  uint8_t** outStop) {
    uint8_t* out = outStart;
    const uint32_t dictionaryMask = (1u << dictionaryBits) - 1;
    int result = K_EXPLODE_OK;
    for (;;) {
        // One symbol takes at most 1 + 7 + 8 + 8 + 6 = 30 bits.
        reader.Refill();
        uint32_t bits = reader.Peek();
        if (!(bits & 1)) {
            uint32_t literal;
            if (Mode == K_DCL_BINARY) {
                literal = (bits >> 1) & 0xFF;
                reader.Drop(9);
            } else {
                uint32_t entry = kLiteralTable[(bits >> 1) & 0x1FFF];
                literal = entry & 0xFF;
                reader.Drop(1 + (entry >> 8));
            }
            if (reader.Overrun()) {
                result = K_EXPLODE_BAD_DATA;
                break;
            }
            if (out == outEnd) {
                result = K_EXPLODE_OUTPUT_FULL;
                break;
            }
            *out++ = uint8_t(literal);
            continue;
        }

        uint32_t lengthEntry = kLengthTable[(bits >> 1) & 0x7F];
        uint32_t lengthCode = lengthEntry & 0xFF;
        uint32_t used = 1 + (lengthEntry >> 8);
        uint32_t extraBits = kLengthExtraBits[lengthCode];
        uint32_t length = kLengthBase[lengthCode] + ((bits >> used) & ((1u << extraBits) - 1));
        used += extraBits;
        if (length == K_DCL_END_OF_STREAM) {
            reader.Drop(used);
            if (reader.Overrun()) result = K_EXPLODE_BAD_DATA;
            break;
        }
        bits >>= used;
        reader.Drop(used);
        uint32_t distanceEntry = kDistanceTable[bits & 0xFF];
        uint32_t distanceBits = distanceEntry >> 8;
        bits >>= distanceBits;
        uint32_t distance;
        if (length == 2) {
            distance = ((distanceEntry & 0xFF) << 2 | (bits & 3)) + 1;
            reader.Drop(distanceBits + 2);
        } else {
            distance = ((distanceEntry & 0xFF) << dictionaryBits | (bits & dictionaryMask)) + 1;
            reader.Drop(distanceBits + dictionaryBits);
        }
        if (reader.Overrun()) {
            result = K_EXPLODE_BAD_DATA;
            break;
        }
        if (distance > size_t(out - outStart)) {
            result = K_EXPLODE_BAD_DATA;
            break;
        }
        if (length > size_t(outEnd - out)) {
            result = K_EXPLODE_OUTPUT_FULL;
            break;
        }

        const uint8_t* from = out - distance;
        if (distance >= 8 && size_t(outEnd - out) >= length + 8) {
            // Whole words: each one reads bytes already written, and the spill past the match
            // stays inside the buffer and is overwritten by what follows.
            for (uint32_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
        } else if (distance == 1) {
            std::memset(out, *from, length);
        } else {
            for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
        }
        out += length;
    }
    *outStop = out;
    return result;
}

} // namespace dcl
} // namespace

const std::array<K_DclCode, 256> K_DclLiteralCodes = dcl::kLiteralCodes;
const std::array<K_DclCode, 16> K_DclLengthCodes = dcl::kLengthCodes;
const std::array<K_DclCode, 64> K_DclDistanceCodes = dcl::kDistanceCodes;
const std::array<uint16_t, 16> K_DclLengthBase = dcl::kLengthBase;
const std::array<uint8_t, 16> K_DclLengthExtraBits = dcl::kLengthExtraBits;

int K_ReadCompressedHead(const void* bytes, size_t length, K_CompressedHead* head) {
    if (!bytes || !head || length < K_COMPRESSED_HEAD_SIZE) return 0;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    head->packedSize = dcl::LoadLE32(b);
    head->unpackedSize = dcl::LoadLE32(b + 4);
    head->crc = dcl::LoadLE32(b + 8);
    return 1;
}

int K_Explode(const void* packed, size_t packedLength, void* output, size_t capacity,
              size_t* consumed, size_t* produced) {
    if (consumed) *consumed = 0;
    if (produced) *produced = 0;
    const uint8_t* in = static_cast<const uint8_t*>(packed);
    if (!in || packedLength < 2) return K_EXPLODE_BAD_DATA;
    uint32_t mode = in[0];
    uint32_t dictionaryBits = in[1];
    if (dictionaryBits < K_DCL_MIN_DICTIONARY_BITS || dictionaryBits > K_DCL_MAX_DICTIONARY_BITS)
        return K_EXPLODE_BAD_DICTIONARY;
    if (mode != K_DCL_BINARY && mode != K_DCL_ASCII) return K_EXPLODE_BAD_MODE;

    uint8_t* outStart = static_cast<uint8_t*>(output);
    uint8_t* outEnd = outStart ? outStart + capacity : outStart;
    uint8_t* outStop = outStart;
    dcl::BitReader reader(in + 2, in + packedLength);
    int result =
        mode == K_DCL_BINARY
            ? dcl::ExplodeStream<K_DCL_BINARY>(reader, dictionaryBits, outStart, outEnd, &outStop)
            : dcl::ExplodeStream<K_DCL_ASCII>(reader, dictionaryBits, outStart, outEnd, &outStop);
    if (result != K_EXPLODE_OK) return result;
    if (consumed) *consumed = 2 + reader.BytesUsed();
    if (produced) *produced = size_t(outStop - outStart);
    return K_EXPLODE_OK;
}

uint32_t K_Decompress(const void* packed, uint32_t packedLength, void* output, uint32_t capacity,
                      const K_CompressedHead& head) {
    if (!packed || !output || packedLength == 0 || capacity == 0) return 0;
    // Not only the same buffer: any overlap would have the output overwrite input still unread.
    uintptr_t in = reinterpret_cast<uintptr_t>(packed);
    uintptr_t out = reinterpret_cast<uintptr_t>(output);
    if (in < out + capacity && out < in + packedLength) return 0;
    if (head.packedSize == 0 || head.unpackedSize == 0) return 0;
    if (packedLength < head.packedSize || capacity < head.unpackedSize) return 0;

    if (head.packedSize == head.unpackedSize) {
        std::memcpy(output, packed, head.unpackedSize);
        return K_Crc32(output, head.unpackedSize) == head.crc ? head.unpackedSize : 0;
    }

    // Output past the head's size could only make the result fail, so it is not written at all.
    size_t consumed = 0;
    size_t produced = 0;
    if (K_Explode(packed, packedLength, output, head.unpackedSize, &consumed, &produced) !=
        K_EXPLODE_OK)
        return 0;
    // The stream must end exactly at the end of the input: its last byte holds the last bit of
    // the end-of-stream code (the rest of that byte is padding); further bytes are not ours.
    if (consumed != packedLength) return 0;
    if (produced != head.unpackedSize) return 0;
    if (K_Crc32(output, produced) != head.crc) return 0;
    return uint32_t(produced);
}
