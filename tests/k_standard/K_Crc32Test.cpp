#include "k_standard/K_Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace kcrc32_test {

uint32_t ZlibCrc(const uint8_t* bytes, size_t length) {
    return uint32_t(crc32(crc32(0, nullptr, 0), bytes, uInt(length)));
}

TEST(KCrc32, KnownVectors) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) EXPECT_EQ(K_Crc32(c.text, std::strlen(c.text)), c.crc) << c.text;
}

// Every length around the 8-byte blocks, at every start alignment, and a few large buffers:
// the block loop, the byte tail and their hand-over must all agree with zlib.
TEST(KCrc32, MatchesZlibAtEveryLengthAndAlignment) {
    std::mt19937 random(7);
    std::vector<uint8_t> buffer(1 << 20);
    for (uint8_t& byte : buffer) byte = uint8_t(random());
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length <= 40; ++length) {
            ASSERT_EQ(K_Crc32(buffer.data() + offset, length),
                      ZlibCrc(buffer.data() + offset, length))
                << "offset " << offset << " length " << length;
        }
    }
    for (size_t length : {size_t(255), size_t(4097), size_t(65531), buffer.size() - 3}) {
        EXPECT_EQ(K_Crc32(buffer.data() + 3, length), ZlibCrc(buffer.data() + 3, length)) << length;
    }
    std::vector<uint8_t> ones(1000, 0xFF);
    EXPECT_EQ(K_Crc32(ones.data(), ones.size()), ZlibCrc(ones.data(), ones.size()));
}

} // namespace kcrc32_test
