/*
 * Compresses bytes into a PKWARE DCL "implode" stream and can wrap the result in a block with
 * sizes and a checksum. DclMakeCompressedBlock calls DclImplode, which checks its arguments,
 * writes two header bytes and runs an Encoder over the data. The Encoder finds earlier repeats
 * through hash chains, compares their cost in bits with that of plain literals, and sends the
 * cheaper form through a BitWriter. The code tables come from the decompressor's header, so both
 * directions share them.
 */
#include "formats/DclImplode.h"

#include "k_standard/K_Crc32.h"
#include "k_standard/K_Decompress.h"

#include <algorithm>
#include <cstring>

namespace {
namespace dcl_implode {

constexpr uint32_t kMaxHashBits = 15;
// Cannot clash with a real position, because DclImplode refuses inputs of UINT32_MAX bytes or
// more.
constexpr uint32_t kNoPosition = UINT32_MAX;
constexpr uint32_t kMaxChain = 256; // candidates tried per position
constexpr uint32_t kLazyLimit = 64; // a match this long is taken without looking one byte on

// Packs codes lowest bit first. Put(1, 1) then Put(5, 3) leaves 1 + (5 << 1) = 11 in four pending
// bits. Flush must come last: it pads the final byte with zeros.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    void Put(uint32_t value, uint32_t bits) {
        // At most 7 bits are pending on entry, so the 64-bit buffer cannot overflow. The count
        // must stay below 32 for the mask's shift; a count of 0 adds nothing, which suits length
        // codes without extra bits.
        m_Bits |= uint64_t(value & ((1u << bits) - 1)) << m_Count;
        m_Count += bits;
        while (m_Count >= 8) {
            m_Bytes.push_back(uint8_t(m_Bits));
            m_Bits >>= 8;
            m_Count -= 8;
        }
    }
    void Put(const K_DclCode& code) { Put(code.pattern, code.bits); }
    void Flush() {
        if (m_Count) m_Bytes.push_back(uint8_t(m_Bits));
        m_Bits = 0;
        m_Count = 0;
    }

private:
    std::vector<uint8_t>& m_Bytes;
    uint64_t m_Bits = 0;
    uint32_t m_Count = 0;
};

// Scans down to the first code whose base does not exceed the length, so it relies on bases that
// rise with the code.
uint32_t LengthCodeOf(uint32_t length) {
    uint32_t code = 15;
    while (K_DclLengthBase[code] > length) --code;
    return code;
}

// Length 0 means no match. Distance counts back from the current position, 1 being the byte just
// before it.
struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
};

// Serves one Run: the hash tables and bit buffer carry state forward and are not reset. The data
// and the stream must outlive it.
class Encoder {
public:
    // The window is 1024, 2048 or 4096 bytes for 4, 5 or 6 dictionary bits, a power of two so that
    // a mask can index the ring. Members initialise in declaration order, so the sizes must stay
    // declared before the vectors built from them.
    Encoder(const uint8_t* data, size_t length, DclLiteralMode mode, uint32_t dictionaryBits,
            std::vector<uint8_t>& stream)
        : m_pData(data), m_Length(length), m_Mode(mode), m_DictionaryBits(dictionaryBits),
          m_Window(1u << (dictionaryBits + 6)), m_HashBits(HashBitsFor(length)),
          m_PairBits(m_HashBits == kMaxHashBits ? 16 : m_HashBits),
          m_Head(size_t(1) << m_HashBits, kNoPosition), m_Previous(m_Window, kNoPosition),
          m_LastPair(size_t(1) << m_PairBits, kNoPosition), m_Writer(stream) {}

    // Walks the data greedily with one byte of look-ahead. With a 3-byte match here and a
    // worthwhile 5-byte one at the next byte, it sends a literal and keeps the longer match as
    // pending. Looking ahead enters the current position into the tables, so searching it again
    // would find itself; reusing pending, or jumping past the match, avoids that.
    void Run() {
        size_t position = 0;
        Match pending;
        bool havePending = false;
        while (position < m_Length) {
            Match match = havePending ? pending : FindMatch(position);
            havePending = false;
            if (!Worth(match, position)) {
                PutLiteral(m_pData[position++]);
                continue;
            }
            if (match.length < kLazyLimit && position + 1 < m_Length) {
                // One byte on may start a longer match; then this byte goes out as a literal.
                Match next = FindMatch(position + 1);
                if (next.length > match.length && Worth(next, position + 1)) {
                    PutLiteral(m_pData[position++]);
                    pending = next;
                    havePending = true;
                    continue;
                }
            }
            PutMatch(match);
            position += match.length;
        }
        // End of stream: the length 519, sent as length code 15 with all extra bits set.
        m_Writer.Put(1, 1);
        uint32_t code = LengthCodeOf(K_DCL_END_OF_STREAM);
        m_Writer.Put(K_DclLengthCodes[code]);
        m_Writer.Put(K_DCL_END_OF_STREAM - K_DclLengthBase[code], K_DclLengthExtraBits[code]);
        m_Writer.Flush();
    }

private:
    // Small inputs get small tables: a short member should not pay for clearing large ones.
    static uint32_t HashBitsFor(size_t length) {
        // 1000 bytes give 10 bits (1024 slots), 100 bytes give the minimum of 8, and large inputs
        // stop at 15.
        uint32_t bits = 8;
        while (bits < kMaxHashBits && (size_t(1) << bits) < length) ++bits;
        return bits;
    }

    // Reads three bytes, so callers first make sure that many remain. The product wraps at 32 bits
    // and its top bits become the slot.
    uint32_t Hash3(size_t position) const {
        const uint8_t* p = m_pData + position;
        uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        return (value * 2654435761u) >> (32 - m_HashBits);
    }

    // With 16 bits every pair has its own slot; with fewer, pairs share slots and a candidate
    // is checked before use.
    uint32_t PairSlot(size_t position) const {
        uint32_t pair = m_pData[position] | uint32_t(m_pData[position + 1]) << 8;
        return m_PairBits == 16 ? pair : (pair * 2654435761u) >> (32 - m_PairBits);
    }

    // Enters every position before `end` into the chains; positions are searched only after
    // all earlier ones are in.
    void InsertUpTo(size_t end) {
        for (; m_Inserted < end; ++m_Inserted) {
            if (m_Inserted + 1 < m_Length) m_LastPair[PairSlot(m_Inserted)] = uint32_t(m_Inserted);
            if (m_Inserted + 2 < m_Length) {
                uint32_t hash = Hash3(m_Inserted);
                // The old head must be saved before the next line replaces it, or the chain would
                // be lost.
                m_Previous[m_Inserted & (m_Window - 1)] = m_Head[hash];
                m_Head[hash] = uint32_t(m_Inserted);
            }
        }
    }

    Match FindMatch(size_t position) {
        InsertUpTo(position);
        Match best;
        size_t limit = std::min<size_t>(K_DCL_MAX_MATCH, m_Length - position);
        // This also guards the two-byte read of the pair lookup below.
        if (limit < K_DCL_MIN_MATCH) return best;
        const uint8_t* here = m_pData + position;
        if (limit >= 3) {
            uint32_t candidate = m_Head[Hash3(position)];
            for (uint32_t tries = 0; candidate != kNoPosition && tries < kMaxChain; ++tries) {
                size_t distance = position - candidate;
                // Candidates only get older along the chain, so the first one outside the window
                // ends the search.
                if (distance > m_Window) break;
                const uint8_t* there = m_pData + candidate;
                // A candidate can beat the best only if it also agrees at index best.length, so
                // this one comparison rejects most work early. The index stays in bounds because
                // reaching the limit ends the loop.
                if (there[best.length] == here[best.length]) {
                    // Counting restarts at zero because different triples can share a hash. A
                    // match may run past the current position: in a run of equal bytes, distance 1
                    // can give a long match.
                    size_t length = 0;
                    while (length < limit && there[length] == here[length]) ++length;
                    // Ties keep the earlier find, which is the nearer one.
                    if (length > best.length) {
                        best.length = uint32_t(length);
                        best.distance = uint32_t(distance);
                        if (length == limit) break;
                    }
                }
                uint32_t older = m_Previous[candidate & (m_Window - 1)];
                // The ring slot may already hold a newer position: the chain ends there.
                if (older == kNoPosition || older >= candidate) break;
                candidate = older;
            }
        }
        // A hash collision can leave a match of 1 or 2 bytes; it is dropped in favour of the pair
        // table, which respects the shorter reach of 2-byte matches.
        if (best.length < 3) {
            best = Match();
            uint32_t pair = m_LastPair[PairSlot(position)];
            if (pair != kNoPosition && position - pair <= K_DCL_MAX_SHORT_DISTANCE &&
                m_pData[pair] == here[0] && m_pData[pair + 1] == here[1]) {
                best.length = 2;
                best.distance = uint32_t(position - pair);
            }
        }
        return best;
    }

    uint32_t LiteralCost(uint8_t byte) const {
        return 1 + (m_Mode == DclLiteralMode::Binary ? 8 : K_DclLiteralCodes[byte].bits);
    }

    // Must mirror the fields PutMatch sends, or the choice between match and literals rests on
    // wrong sizes.
    uint32_t MatchCost(const Match& match) const {
        uint32_t code = LengthCodeOf(match.length);
        uint32_t lowBits = match.length == 2 ? 2 : m_DictionaryBits;
        return 1 + K_DclLengthCodes[code].bits + K_DclLengthExtraBits[code] +
               K_DclDistanceCodes[(match.distance - 1) >> lowBits].bits + lowBits;
    }

    // A tie goes to literals. In binary mode two literals cost 18 bits, so a 2-byte match must
    // take 17 or fewer.
    bool Worth(const Match& match, size_t position) const {
        if (match.length < K_DCL_MIN_MATCH) return false;
        uint32_t literals = 0;
        for (uint32_t i = 0; i < match.length && literals <= MatchCost(match); ++i)
            literals += LiteralCost(m_pData[position + i]);
        return MatchCost(match) < literals;
    }

    void PutLiteral(uint8_t byte) {
        m_Writer.Put(0, 1);
        if (m_Mode == DclLiteralMode::Binary)
            m_Writer.Put(byte, 8);
        else
            m_Writer.Put(K_DclLiteralCodes[byte]);
    }

    void PutMatch(const Match& match) {
        m_Writer.Put(1, 1);
        uint32_t code = LengthCodeOf(match.length);
        m_Writer.Put(K_DclLengthCodes[code]);
        m_Writer.Put(match.length - K_DclLengthBase[code], K_DclLengthExtraBits[code]);
        uint32_t lowBits = match.length == 2 ? 2 : m_DictionaryBits;
        // Distance 100 is sent as 99. With 4 low bits that is high part 6 and low part 3; a 2-byte
        // match uses 2 low bits, giving 24 and 3.
        uint32_t distance = match.distance - 1;
        m_Writer.Put(K_DclDistanceCodes[distance >> lowBits]);
        // Put masks the value, so the high part already sent drops out here.
        m_Writer.Put(distance, lowBits);
    }

    const uint8_t* m_pData;
    size_t m_Length;
    DclLiteralMode m_Mode;
    uint32_t m_DictionaryBits;
    uint32_t m_Window;
    uint32_t m_HashBits;
    uint32_t m_PairBits;
    std::vector<uint32_t> m_Head;     // newest position of each 3-byte hash
    std::vector<uint32_t> m_Previous; // next older position with the same hash, by ring slot
    std::vector<uint32_t> m_LastPair; // newest position of each 2-byte pair
    size_t m_Inserted = 0;
    BitWriter m_Writer;
};

void PutWord(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

} // namespace dcl_implode
} // namespace

// Picks the smallest window that covers the data, up to 4096 bytes, since each extra dictionary
// bit lengthens the distance of matches over 2 bytes.
int DclDictionaryBitsFor(size_t length) {
    if (length <= 1024) return 4;
    if (length <= 2048) return 5;
    return 6;
}

bool DclImplode(const uint8_t* data, size_t length, DclLiteralMode mode, int dictionaryBits,
                std::vector<uint8_t>& stream) {
    stream.clear();
    if (dictionaryBits < K_DCL_MIN_DICTIONARY_BITS || dictionaryBits > K_DCL_MAX_DICTIONARY_BITS)
        return false;
    if (length >= UINT32_MAX) return false; // positions are kept in 32 bits
    stream.reserve(length / 2 + 16);
    stream.push_back(mode == DclLiteralMode::Binary ? K_DCL_BINARY : K_DCL_ASCII);
    stream.push_back(uint8_t(dictionaryBits));
    dcl_implode::Encoder(data, length, mode, uint32_t(dictionaryBits), stream).Run();
    return true;
}

// The block is three little-endian words (payload size, original size, checksum of the
// uncompressed data), then the payload. The data must not lie inside block, which is cleared
// first.
bool DclMakeCompressedBlock(const uint8_t* data, size_t length, DclLiteralMode mode,
                            int dictionaryBits, std::vector<uint8_t>& block, bool* stored) {
    block.clear();
    if (length > UINT32_MAX) return false;
    std::vector<uint8_t> stream;
    if (!DclImplode(data, length, mode, dictionaryBits, stream)) return false;
    // Equal sizes mean "stored" to every reader: a stream exactly as long as the data would be
    // misread, so only a strictly shorter one is kept.
    bool keepRaw = stream.size() >= length;
    const uint8_t* payload = keepRaw ? data : stream.data();
    size_t payloadSize = keepRaw ? length : stream.size();
    dcl_implode::PutWord(block, uint32_t(payloadSize));
    dcl_implode::PutWord(block, uint32_t(length));
    dcl_implode::PutWord(block, K_Crc32(data, length));
    // Empty input is kept raw, as its stream is never shorter, and yields just the 12 header
    // bytes.
    if (payloadSize) block.insert(block.end(), payload, payload + payloadSize);
    if (stored) *stored = keepRaw;
    return true;
}
