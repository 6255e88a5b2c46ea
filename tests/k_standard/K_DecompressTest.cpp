/*
 * Checks the decompressor against streams from StormLib's encoder, from the project's own
 * DclImplode, and from fixed or hand-packed bits. Generated data is compressed, described by a
 * head holding both sizes and the CRC of the plain bytes, then expanded and compared with the
 * original. K_Explode is called directly where the stream alone is the subject, K_Decompress where
 * the head's checks take part. Fixed seeds make a failure repeatable, and no test leaves state for
 * another.
 */
#include "k_standard/K_Decompress.h"

#include "formats/DclImplode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// StormLib's DCL pair (test-only), declared here rather than through <StormLib.h>, whose
// Windows-style macros and types would leak into the other sources of this unity-built binary.
// SCompImplode always writes binary literals and picks the dictionary from the input size; the
// implode underneath it, also exported, takes both as parameters.
extern "C" {
// outputLength goes in as the capacity of the output buffer and comes back as the length written;
// a return of zero means failure.
int SCompImplode(void* output, int* outputLength, void* input, int inputLength);
int SCompExplode(void* output, int* outputLength, void* input, int inputLength);
unsigned int implode(unsigned int (*read)(char* buffer, unsigned int* size, void* param),
                     void (*write)(char* buffer, unsigned int* size, void* param), char* work,
                     void* param, unsigned int* type, unsigned int* dictionarySize);
}

namespace kdecompress_test {

using Bytes = std::vector<uint8_t>;

// Text and Binary repeat enough to give matches, Mixed changes character every few hundred bytes,
// Zeros is one long run, and Random offers next to no matches, so its stream comes out longer than
// the data.
enum class Kind { Text, Binary, Mixed, Zeros, Random };

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Text:
        return "text";
    case Kind::Binary:
        return "binary";
    case Kind::Mixed:
        return "mixed";
    case Kind::Zeros:
        return "zeros";
    case Kind::Random:
        return "random";
    }
    return "?";
}

// size is the total length to reach, not the amount to add, so calls can be chained on one buffer.
// The last word usually overshoots and the final resize cuts it off, perhaps in the middle.
void AppendText(Bytes& data, size_t size, std::mt19937& random) {
    static const char* const kWords[] = {
        "the ", "unit ",     "Builds ", "a ",    "tower ",      "near ", "river.\r\n", "and ",
        "\t",   "attacks, ", "Gold: ",  "wood ", "north-east ", "42 ",   "(level 3) "};
    while (data.size() < size) {
        const char* word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    data.resize(size);
}

// Records of a table: counters, small integers, repeated flags and some noise.
void AppendBinary(Bytes& data, size_t size, std::mt19937& random) {
    // A record is 17 bytes: four little-endian words and one random byte. The counter restarts at
    // 0 in each call, so later stretches of mixed data resemble earlier ones and give distant
    // matches.
    for (uint32_t record = 0; data.size() < size; ++record) {
        uint32_t words[4] = {record, record * 3 / 2, uint32_t(random() % 16), 0x3F800000u};
        for (uint32_t word : words)
            for (int i = 0; i < 4; ++i) data.push_back(uint8_t(word >> (8 * i)));
        data.push_back(uint8_t(random()));
    }
    data.resize(size);
}

// The same kind, size and seed give the same bytes again; tests rely on this when they build a
// stream and its expected data in separate calls.
Bytes MakeData(Kind kind, size_t size, uint32_t seed = 1) {
    std::mt19937 random(seed);
    Bytes data;
    switch (kind) {
    case Kind::Text:
        AppendText(data, size, random);
        break;
    case Kind::Binary:
        AppendBinary(data, size, random);
        break;
    case Kind::Mixed:
        // For size 2500 the length goes 700, 1200, 1900, 2400, 2500. The clamp to size makes the
        // last AppendBinary add nothing when the text has already filled the buffer.
        while (data.size() < size) {
            AppendText(data, std::min(size, data.size() + 700), random);
            AppendBinary(data, std::min(size, data.size() + 500), random);
        }
        break;
    case Kind::Zeros:
        data.assign(size, 0);
        break;
    case Kind::Random:
        data.resize(size);
        for (uint8_t& byte : data) byte = uint8_t(random());
        break;
    }
    return data;
}

uint32_t ZlibCrc(const Bytes& data) {
    return uint32_t(crc32(crc32(0, nullptr, 0), data.data(), uInt(data.size())));
}

Bytes StormImplode(const Bytes& data) {
    // Data without matches grows, since a literal costs 9 bits a byte; twice the size plus 64
    // leaves room for that and for the header and end code of tiny inputs. Failure gives an empty
    // vector, which callers catch by checking for at least 2 bytes.
    Bytes packed(data.size() * 2 + 64);
    int length = int(packed.size());
    if (!SCompImplode(packed.data(), &length, const_cast<uint8_t*>(data.data()), int(data.size())))
        return {};
    packed.resize(size_t(length));
    return packed;
}

// The state both callbacks reach through the param pointer. input is borrowed and must outlive the
// implode call; position is the next unread byte and never passes the input's size.
struct StormCallbacks {
    const Bytes* input;
    size_t position;
    Bytes output;
};

Bytes StormImplodeWith(const Bytes& data, int mode, int dictionaryBits) {
    StormCallbacks streams{&data, 0, {}};
    // Without captures the lambda converts to the plain function pointer implode takes. It hands
    // over at most *size bytes; once the input is used up it returns 0, which marks the end.
    auto read = [](char* buffer, unsigned int* size, void* param) -> unsigned int {
        auto* s = static_cast<StormCallbacks*>(param);
        size_t count = std::min<size_t>(*size, s->input->size() - s->position);
        std::memcpy(buffer, s->input->data() + s->position, count);
        s->position += count;
        return unsigned(count);
    };
    auto write = [](char* buffer, unsigned int* size, void* param) {
        auto* s = static_cast<StormCallbacks*>(param);
        s->output.insert(s->output.end(), buffer, buffer + *size);
    };
    std::vector<char> work(0x10000); // more than its compressor's work area
    unsigned int type = unsigned(mode);
    // Window size in bytes: 4 bits give 1024, 5 give 2048, 6 give 4096.
    unsigned int dictionarySize = 64u << dictionaryBits;
    if (implode(read, write, work.data(), &streams, &type, &dictionarySize) != 0) return {};
    return streams.output;
}

// StormLib's explode of a stream. Its wrapper copies instead when the two sizes are equal and
// refuses an output buffer smaller than the input: the buffer given is larger than both.
bool StormExplodes(const Bytes& stream, const Bytes& expected) {
    Bytes output(std::max(expected.size(), stream.size()) + 16);
    int length = int(output.size());
    // The C function takes a non-const pointer, so it works on a copy and the caller's stream
    // stays as it was.
    Bytes input = stream;
    if (!SCompExplode(output.data(), &length, input.data(), int(input.size()))) return false;
    output.resize(size_t(length));
    return output == expected;
}

// Member order matters in this aggregate: packed size, unpacked size, CRC. The CRC covers the
// plain data, not the stream.
K_CompressedHead HeadFor(const Bytes& stream, const Bytes& data) {
    return {uint32_t(stream.size()), uint32_t(data.size()), ZlibCrc(data)};
}

// K_Decompress into a buffer of exactly the unpacked size; the result, and the bytes on success.
uint32_t Decompress(const Bytes& packed, const K_CompressedHead& head, Bytes* output = nullptr) {
    // At least one byte, so that a head with unpacked size 0 still comes with a real buffer and a
    // capacity that is not zero.
    Bytes buffer(head.unpackedSize ? head.unpackedSize : 1);
    uint32_t result = K_Decompress(packed.data(), uint32_t(packed.size()), buffer.data(),
                                   uint32_t(buffer.size()), head);
    // Copied whatever the result, so after a refusal the contents mean nothing; callers must look
    // at the result first.
    if (output) *output = buffer;
    return result;
}

// A failed ASSERT leaves only this helper, not the calling test, which goes on with its next case.
void ExpectExpands(const Bytes& stream, const Bytes& data, const std::string& what) {
    Bytes output;
    ASSERT_EQ(Decompress(stream, HeadFor(stream, data), &output), data.size()) << what;
    EXPECT_TRUE(output == data) << what;
}

// Writes a bit stream least significant bit first, for hand-made streams.
class BitPacker {
public:
    // The two header bytes are stored directly and are not counted in m_Count, so the first Put
    // starts a fresh byte after them.
    BitPacker(int mode, int dictionaryBits) : m_Bytes{uint8_t(mode), uint8_t(dictionaryBits)} {}
    BitPacker& Put(uint32_t value, uint32_t bits) {
        // A new zero byte is opened just when a bit needs it, so unused high bits of the last byte
        // stay zero as padding. Literal('x') on an empty stream puts flag 0 and then 0x78, giving
        // the bytes 0xF0 and 0x00, the second holding one used bit.
        for (uint32_t i = 0; i < bits; ++i, ++m_Count) {
            if (m_Count % 8 == 0) m_Bytes.push_back(0);
            m_Bytes.back() |= uint8_t(((value >> i) & 1) << (m_Count % 8));
        }
        return *this;
    }
    BitPacker& Literal(uint8_t byte) { return Put(0, 1).Put(byte, 8); }
    // A length-2 match at distance 1 to 4: length code "101", distance code "11", two low bits.
    BitPacker& PairMatch(uint32_t distance) {
        return Put(1, 1).Put(0x5, 3).Put(0x3, 2).Put(distance - 1, 2);
    }
    // Length 519: flag, length code 15 (seven zero bits), eight extra bits all set.
    BitPacker& End() { return Put(1, 1).Put(0, 7).Put(0xFF, 8); }
    const Bytes& Get() const { return m_Bytes; }

private:
    Bytes m_Bytes;
    uint32_t m_Count = 0;
};

TEST(KDecompress, ExpandsStormLibStreamsAtEachDictionarySize) {
    struct Case {
        size_t size;
        int dictionaryBits; // what StormLib must have chosen for that size
    };
    // The sizes sit on both sides of the points where StormLib moves to a larger dictionary: 0x5FF
    // is the last with 4 bits, 0xBFF the last with 5.
    const Case cases[] = {{200, 4}, {0x5FF, 4}, {0x600, 5}, {0xBFF, 5}, {0xC00, 6}, {300000, 6}};
    for (const Case& c : cases) {
        for (Kind kind : {Kind::Text, Kind::Binary, Kind::Mixed}) {
            std::string what = std::string(KindName(kind)) + " " + std::to_string(c.size);
            Bytes data = MakeData(kind, c.size);
            Bytes stream = StormImplode(data);
            ASSERT_GE(stream.size(), 2u) << what;
            // A stream as long as its data would make the head describe a stored block, and the
            // bytes would be copied instead of expanded.
            ASSERT_LT(stream.size(), data.size()) << what;
            EXPECT_EQ(stream[0], K_DCL_BINARY) << what;
            EXPECT_EQ(stream[1], c.dictionaryBits) << what;
            ExpectExpands(stream, data, what);
        }
    }
}

TEST(KDecompress, ExpandsStormLibStreamsInAsciiMode) {
    for (int bits = 4; bits <= 6; ++bits) {
        for (Kind kind : {Kind::Text, Kind::Binary, Kind::Mixed}) {
            std::string what = std::string(KindName(kind)) + " bits " + std::to_string(bits);
            Bytes data = MakeData(kind, 9000, uint32_t(bits));
            // SCompImplode cannot produce this mode, hence the direct call. In ASCII mode literals
            // have codes of varying length instead of 8 plain bits, so this covers a separate
            // decoding path.
            Bytes stream = StormImplodeWith(data, K_DCL_ASCII, bits);
            ASSERT_GE(stream.size(), 2u) << what;
            EXPECT_EQ(stream[0], K_DCL_ASCII) << what;
            ExpectExpands(stream, data, what);
        }
    }
}

TEST(KDecompress, ExpandsThePublishedExampleStream) {
    // After the mode and dictionary bytes come the literals 'A' and 'I' (0x82 is flag 0 followed
    // by the low seven bits of 0x41), then a match of length 11 at distance 2, then the end code.
    // The match is longer than its distance, so it must read bytes it has itself just written.
    const Bytes stream = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
    const std::string text = "AIAIAIAIAIAIA";
    ExpectExpands(stream, Bytes(text.begin(), text.end()), "example");
}

TEST(KDecompress, OwnEncoderRoundTripsThroughBothExploders) {
    struct Case {
        Kind kind;
        size_t size;
    };
    // The one- and two-byte inputs give streams longer than the data, 6 bytes for a single binary
    // literal, and these must still expand.
    const Case cases[] = {{Kind::Text, 20000}, {Kind::Binary, 20000}, {Kind::Mixed, 70000},
                          {Kind::Zeros, 5000}, {Kind::Random, 3000},  {Kind::Text, 1},
                          {Kind::Text, 2}};
    for (DclLiteralMode mode : {DclLiteralMode::Binary, DclLiteralMode::Ascii}) {
        for (int bits = 4; bits <= 6; ++bits) {
            for (const Case& c : cases) {
                std::string what = std::string(KindName(c.kind)) + " " + std::to_string(c.size) +
                                   " mode " + std::to_string(int(mode)) + " bits " +
                                   std::to_string(bits);
                Bytes data = MakeData(c.kind, c.size);
                Bytes stream;
                ASSERT_TRUE(DclImplode(data.data(), data.size(), mode, bits, stream)) << what;
                // Equal lengths would be taken for a stored block and the exploder would never
                // run.
                ASSERT_NE(stream.size(), data.size()) << what;
                ExpectExpands(stream, data, what);
                EXPECT_TRUE(StormExplodes(stream, data)) << what;
                if (c.kind != Kind::Random && c.size > 1000) {
                    // The match search must be real: no worse than StormLib's own encoder.
                    Bytes reference = StormImplodeWith(data, int(mode), bits);
                    // The slack is two per cent: a reference of 5000 bytes allows 5100.
                    EXPECT_LE(stream.size(), reference.size() + reference.size() / 50) << what;
                }
            }
        }
    }
}

// The only match for the second half lies exactly one window back: the longest distance the
// dictionary size allows must be found by the encoder and followed by both exploders.
TEST(KDecompress, MatchesReachTheWholeWindow) {
    for (int bits = 4; bits <= 6; ++bits) {
        size_t window = size_t(64) << bits;
        Bytes data = MakeData(Kind::Random, window, uint32_t(bits));
        data.insert(data.end(), data.begin(), data.end());
        Bytes stream;
        ASSERT_TRUE(DclImplode(data.data(), data.size(), DclLiteralMode::Binary, bits, stream));
        // With a 1024-byte window the first half costs about 1152 bytes as literals. The limit of
        // 1280 leaves some 128 for the second half, which fits only if it is coded as matches; as
        // literals it would need another 1152.
        EXPECT_LT(stream.size(), window + window / 4) << bits;
        ExpectExpands(stream, data, "window " + std::to_string(window));
        EXPECT_TRUE(StormExplodes(stream, data)) << bits;
        ExpectExpands(StormImplodeWith(data, K_DCL_BINARY, bits), data, "StormLib window");
    }
}

// Eight distinct bytes as literals take 8 * 9 + 16 = 88 bits: the stream ends on a byte
// boundary. Nine take 97: the last byte carries one bit of the end code and seven of padding.
// Both forms come from StormLib and must be accepted; a byte more or less must not.
TEST(KDecompress, StreamEndsAtTheByteHoldingTheEndCode) {
    struct Case {
        std::string text;
        size_t streamSize;
    };
    const Case cases[] = {{"ABCDEFGH", 2 + 88 / 8}, {"ABCDEFGHI", 2 + (97 + 7) / 8}};
    for (const Case& c : cases) {
        Bytes data(c.text.begin(), c.text.end());
        Bytes stream = StormImplode(data);
        ASSERT_EQ(stream.size(), c.streamSize) << c.text;
        ExpectExpands(stream, data, c.text);

        Bytes longer = stream;
        longer.push_back(0);
        // The head is made for the altered stream, so its packed size agrees and the refusal has
        // to come from where the end code lies.
        EXPECT_EQ(Decompress(longer, HeadFor(longer, data)), 0u) << c.text;
        Bytes shorter(stream.begin(), stream.end() - 1);
        EXPECT_EQ(Decompress(shorter, HeadFor(shorter, data)), 0u) << c.text;
    }
    Bytes data = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'};
    Bytes padded = StormImplode(data);
    // 0xFE leaves bit 0 alone, as that is the last bit of the end code.
    padded.back() |= 0xFE; // padding bits carry no meaning
    ExpectExpands(padded, data, "set padding");
}

TEST(KDecompress, DistancesBeforeTheStartOfOutputAreRejected) {
    struct Case {
        const char* literals;
        uint32_t distance;
        const char* expected; // null: the stream must be refused
    };
    // The pair match copies two bytes. With nothing written, distance 1 is already too far; after
    // "x", distance 2 reaches one byte before the start. Distance 1 after "x" is valid and
    // overlaps: the second copied byte is the first one copied.
    const Case cases[] = {{"", 1, nullptr}, {"x", 2, nullptr}, {"x", 1, "xxx"}, {"xy", 2, "xyxy"}};
    for (const Case& c : cases) {
        BitPacker packer(K_DCL_BINARY, 4);
        for (const char* p = c.literals; *p; ++p) packer.Literal(uint8_t(*p));
        // Get returns a reference into the packer, valid here because the packer lives until the
        // end of the loop body.
        const Bytes& stream = packer.PairMatch(c.distance).End().Get();
        uint8_t output[16];
        size_t consumed = 0, produced = 0;
        int result =
            K_Explode(stream.data(), stream.size(), output, sizeof output, &consumed, &produced);
        if (!c.expected) {
            EXPECT_EQ(result, K_EXPLODE_BAD_DATA) << c.literals;
            continue;
        }
        ASSERT_EQ(result, K_EXPLODE_OK) << c.literals;
        // consumed includes the two header bytes and the partly used last byte: "x" takes 9 + 8 +
        // 16 = 33 bits, so 5 bytes and the header make 7.
        EXPECT_EQ(consumed, stream.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(output), produced), c.expected);
    }
}

TEST(KDecompress, FailureRules) {
    const Bytes data = MakeData(Kind::Text, 1000);
    const Bytes stream = StormImplode(data);
    // One K_Decompress call in pieces. Both buffers are given as offsets into a single block of
    // memory, which lets a case make them overlap by a chosen amount.
    struct Call {
        Bytes packed;
        size_t packedOffset = 0;
        size_t outputOffset;
        uint32_t packedLength;
        uint32_t capacity;
        K_CompressedHead head;
        bool nullPacked = false, nullOutput = false;
    };
    // Builds a valid call, lets the case spoil it, and only then lays out the memory, so changed
    // bytes, sizes and offsets all take effect. A case must keep its buffers within the packed
    // size plus capacity plus 64 bytes.
    auto run = [&](const std::function<void(Call&)>& change) {
        Call call;
        call.packed = stream;
        // The gap of 8 lets a case lengthen the stream by a byte without causing an overlap as
        // well.
        call.outputOffset = stream.size() + 8;
        call.packedLength = uint32_t(stream.size());
        call.capacity = uint32_t(data.size());
        call.head = HeadFor(stream, data);
        change(call);
        Bytes memory(call.packed.size() + call.capacity + 64);
        std::memcpy(memory.data() + call.packedOffset, call.packed.data(), call.packed.size());
        return K_Decompress(call.nullPacked ? nullptr : memory.data() + call.packedOffset,
                            call.packedLength,
                            call.nullOutput ? nullptr : memory.data() + call.outputOffset,
                            call.capacity, call.head);
    };
    // The unchanged call must succeed; otherwise the zeros expected below would prove nothing
    // about the single changes.
    ASSERT_EQ(run([](Call&) {}), data.size());

    struct Case {
        const char* name;
        std::function<void(Call&)> change;
    };
    const Case cases[] = {
        {"null input", [](Call& c) { c.nullPacked = true; }},
        {"null output", [](Call& c) { c.nullOutput = true; }},
        {"zero packed length", [](Call& c) { c.packedLength = 0; }},
        {"zero capacity", [](Call& c) { c.capacity = 0; }},
        {"output is input", [](Call& c) { c.outputOffset = c.packedOffset; }},
        {"output overlaps input", [](Call& c) { c.outputOffset = c.packedOffset + 1; }},
        {"input overlaps output", [](Call& c) { c.packedOffset = c.outputOffset + 10; }},
        {"stored, output overlaps input",
         [&](Call& c) {
             // Packed and unpacked size are now equal and the CRC still fits, so this takes the
             // copying path with the overlap as the only thing wrong.
             c.packed = data;
             c.packedLength = c.head.packedSize = uint32_t(data.size());
             c.outputOffset = c.packedOffset + 1;
         }},
        {"head packed size 0", [](Call& c) { c.head.packedSize = 0; }},
        {"head unpacked size 0", [](Call& c) { c.head.unpackedSize = 0; }},
        {"input shorter than head", [](Call& c) { --c.packedLength; }},
        {"capacity below head", [](Call& c) { --c.capacity; }},
        {"CRC differs", [](Call& c) { c.head.crc ^= 0x00010000; }},
        {"head size too large",
         [](Call& c) {
             // The capacity grows with the head's size; otherwise the case would only repeat the
             // capacity check.
             ++c.head.unpackedSize;
             ++c.capacity;
         }},
        {"head size too small", [](Call& c) { --c.head.unpackedSize; }},
        {"literal mode 2", [](Call& c) { c.packed[0] = 2; }},
        {"dictionary bits 3", [](Call& c) { c.packed[1] = 3; }},
        {"dictionary bits 7", [](Call& c) { c.packed[1] = 7; }},
        {"trailing byte",
         [](Call& c) {
             // All three lengths grow together, so the sizes agree and only the byte after the end
             // code is wrong.
             c.packed.push_back(0);
             ++c.packedLength;
             ++c.head.packedSize;
         }},
        {"longer than head",
         [](Call& c) {
             // Here the head keeps its old size, so the disagreement between the two lengths is
             // what must be refused.
             c.packed.push_back(0);
             ++c.packedLength;
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.change), 0u) << c.name;
}

TEST(KDecompress, StoredBlocks) {
    // Equal sizes in the head: copied as they are, and still checked.
    Bytes data = MakeData(Kind::Text, 300);
    K_CompressedHead head = {300, 300, ZlibCrc(data)};
    Bytes output;
    EXPECT_EQ(Decompress(data, head, &output), 300u);
    EXPECT_TRUE(output == data);
    head.crc ^= 1;
    EXPECT_EQ(Decompress(data, head), 0u);

    // Data whose stream comes out exactly as long as itself: a zero run (compresses) followed
    // by noise (grows by 9 bits a byte) passes through every difference, zero included.
    Bytes source = MakeData(Kind::Random, 4000);
    std::fill(source.begin(), source.begin() + 40, 0);
    size_t equalLength = 0;
    size_t shorterLength = 0;
    // Noise adds 9 bits a byte, so the stream gains one or two bytes for each byte of input and
    // the lead won by the zero run shrinks by at most one at a time. The search stops at the first
    // equal length, leaving shorterLength at the last length before it whose stream was still
    // shorter.
    for (size_t length = 41; length < source.size() && !equalLength; ++length) {
        Bytes stream;
        DclImplode(source.data(), length, DclLiteralMode::Binary, 6, stream);
        if (stream.size() < length) shorterLength = length;
        if (stream.size() == length) equalLength = length;
    }
    ASSERT_NE(equalLength, 0u);
    ASSERT_NE(shorterLength, 0u);

    struct Case {
        Bytes data;
        bool stored;
    };
    // The equal-length case is the critical one: equal sizes in the head mean stored data, so a
    // stream of that length would be copied out unexpanded. The block maker must store the plain
    // bytes instead.
    const Case cases[] = {
        {Bytes(source.begin(), source.begin() + equalLength), true},
        {Bytes(source.begin(), source.begin() + shorterLength), false},
        {MakeData(Kind::Random, 500), true},
        {MakeData(Kind::Text, 5000), false},
    };
    for (const Case& c : cases) {
        Bytes block;
        bool stored = false;
        ASSERT_TRUE(DclMakeCompressedBlock(c.data.data(), c.data.size(), DclLiteralMode::Binary, 6,
                                           block, &stored));
        EXPECT_EQ(stored, c.stored) << c.data.size();
        K_CompressedHead blockHead;
        ASSERT_EQ(K_ReadCompressedHead(block.data(), block.size(), &blockHead), 1);
        EXPECT_EQ(blockHead.unpackedSize, c.data.size());
        EXPECT_EQ(blockHead.crc, ZlibCrc(c.data));
        // The head has no flag for storing; the equality of the two sizes is the only sign the
        // reader gets.
        EXPECT_EQ(blockHead.packedSize == blockHead.unpackedSize, c.stored) << c.data.size();
        EXPECT_LE(blockHead.packedSize, c.data.size());
        Bytes payload(block.begin() + K_COMPRESSED_HEAD_SIZE, block.end());
        ASSERT_EQ(payload.size(), blockHead.packedSize);
        if (c.stored) {
            EXPECT_TRUE(payload == c.data);
        }
        EXPECT_EQ(Decompress(payload, blockHead, &output), c.data.size());
        EXPECT_TRUE(output == c.data);
    }
}

// Damaged streams may be refused or, where the damage hit only padding, give the right bytes;
// anything else (a crash, a hang, a wrong result passed off as right) is a fault.
TEST(KDecompress, DamagedStreamsGiveNothingOrTheRightBytes) {
    const Bytes text = MakeData(Kind::Mixed, 2500, 3);
    Bytes ascii;
    DclImplode(text.data(), text.size(), DclLiteralMode::Ascii, 5, ascii);
    // Entries here and in datas pair up by index, and the arguments must match: the first stream's
    // data is generated a second time with the same size and seed.
    const Bytes streams[] = {StormImplode(MakeData(Kind::Text, 700, 2)), ascii};
    const Bytes datas[] = {MakeData(Kind::Text, 700, 2), text};
    for (size_t s = 0; s < 2; ++s) {
        const Bytes& stream = streams[s];
        const Bytes& data = datas[s];
        // A cut stream runs out of bits inside some symbol, whatever room the output has.
        Bytes output(data.size());
        for (size_t length = 0; length < stream.size(); ++length) {
            Bytes cut(stream.begin(), stream.begin() + length);
            size_t consumed = 0, produced = 0;
            // Calling K_Explode directly keeps the head's size and CRC checks out, so the exploder
            // itself must notice the missing bits. Even a cut of one byte removes part of the end
            // code; cuts to 0 or 1 byte lack the header.
            ASSERT_EQ(K_Explode(cut.data(), cut.size(), output.data(), output.size(), &consumed,
                                &produced),
                      K_EXPLODE_BAD_DATA)
                << "cut to " << length;
        }
        for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
            Bytes flipped = stream;
            // Bit 17, for example, is bit 1 of byte 2. The walk starts with the mode and
            // dictionary bytes, so damaged headers are covered too.
            flipped[bit / 8] ^= uint8_t(1 << (bit % 8));
            // The head still describes the undamaged data, so a flip that decodes to other bytes
            // of the right length is caught by the CRC.
            uint32_t result = Decompress(flipped, HeadFor(stream, data), &output);
            ASSERT_TRUE(result == 0 || (result == data.size() && output == data)) << "bit " << bit;
        }
    }

    // Arbitrary bytes behind a valid mode and dictionary byte: any result, but the output
    // stays inside its capacity (ASan watches the rest).
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        Bytes stream(2 + random() % 200);
        for (uint8_t& byte : stream) byte = uint8_t(random());
        // Mode 0 or 1 and dictionary bits 4 to 6 get past the header check, so the random bytes
        // reach the decoding loop.
        stream[0] = uint8_t(random() % 2);
        stream[1] = uint8_t(4 + random() % 3);
        Bytes output(1 + random() % 2000);
        size_t consumed = 0, produced = 0;
        int result = K_Explode(stream.data(), stream.size(), output.data(), output.size(),
                               &consumed, &produced);
        // The range test relies on K_EXPLODE_OK being the lowest result code and
        // K_EXPLODE_OUTPUT_FULL the highest. consumed and produced are looked at only on success.
        ASSERT_TRUE(result >= K_EXPLODE_OK && result <= K_EXPLODE_OUTPUT_FULL);
        if (result == K_EXPLODE_OK) {
            EXPECT_LE(consumed, stream.size());
            EXPECT_LE(produced, output.size());
        }
    }
}

// A capacity short of the stream's output ends in K_EXPLODE_OUTPUT_FULL and leaves every byte
// past it untouched, also where a long match would be copied in whole words.
TEST(KDecompress, OutputNeverPassesItsCapacity) {
    const Bytes data = MakeData(Kind::Mixed, 3000, 5);
    Bytes stream;
    DclImplode(data.data(), data.size(), DclLiteralMode::Binary, 6, stream);
    // Goes through 0 to 64 one by one, then 101, 138 and so on. The capacity stays below the data
    // size, so success is never a valid answer.
    for (size_t capacity = 0; capacity < data.size(); capacity += (capacity < 64 ? 1 : 37)) {
        // The 32 bytes past the capacity hold a marker value. They belong to the vector, so a
        // write into them would not trip ASan and has to be found by comparing.
        Bytes output(capacity + 32, 0xA5);
        size_t consumed = 0, produced = 0;
        EXPECT_EQ(
            K_Explode(stream.data(), stream.size(), output.data(), capacity, &consumed, &produced),
            K_EXPLODE_OUTPUT_FULL)
            << capacity;
        for (size_t i = capacity; i < output.size(); ++i) ASSERT_EQ(output[i], 0xA5) << capacity;
    }
}

TEST(KDecompress, ReadsTheHeadLittleEndian) {
    // Three 32-bit fields in a row, lowest byte first: 78 56 34 12 reads as 0x12345678. The second
    // and third values have their top bit set and must come back as unsigned numbers.
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0x01, 0x00,
                             0x00, 0x80, 0xEF, 0xBE, 0xAD, 0xDE};
    K_CompressedHead head = {};
    ASSERT_EQ(K_ReadCompressedHead(bytes, sizeof bytes, &head), 1);
    EXPECT_EQ(head.packedSize, 0x12345678u);
    EXPECT_EQ(head.unpackedSize, 0x80000001u);
    EXPECT_EQ(head.crc, 0xDEADBEEFu);
    // The head takes 12 bytes; with 11 the reader must report failure rather than fill in part of
    // it.
    EXPECT_EQ(K_ReadCompressedHead(bytes, sizeof bytes - 1, &head), 0);
}

} // namespace kdecompress_test
