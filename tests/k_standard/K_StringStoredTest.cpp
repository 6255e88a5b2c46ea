#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kstringstored_test {

using testing_support::TempDir;

std::u16string Text(const K_String& s) {
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : std::u16string();
}

// The stored form, built by hand: form byte, little-endian size, then the payload bytes.
std::string Record(uint8_t form, uint32_t size, const std::string& payload) {
    std::string bytes(1, static_cast<char>(form));
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
    return bytes + payload;
}

std::string Wide(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

class KStringStored : public ::testing::Test {
protected:
    // Opens the bytes as a disk file (memory = false) or a memory file.
    void OpenBytes(K_File& file, const std::string& bytes, bool memory) {
        m_Dir.WriteFile("record.bin", bytes);
        const std::u16string path = m_Dir.Engine("record.bin");
        if (memory)
            ASSERT_TRUE(file.OpenInMemory(path.c_str(), nullptr, 0));
        else
            ASSERT_TRUE(file.Open(path.c_str()));
    }

    TempDir m_Dir;
};

TEST_F(KStringStored, WriteGivesTheWideFormByteForByte) {
    const std::u16string path = m_Dir.Engine("out.bin");
    K_String ab;
    ab.SetWide(u"ab");
    K_String never; // no text: size 0 and nothing after it
    K_String empty;
    empty.SetWide(u"");
    K_File file;
    ASSERT_TRUE(file.Create(path.c_str()));
    ASSERT_TRUE(ab.Write(file));
    ASSERT_TRUE(never.Write(file));
    ASSERT_TRUE(empty.Write(file));
    file.Close();
    EXPECT_EQ(m_Dir.ReadFile("out.bin"), std::string("\x00\x03\x00\x00\x00\x61\x00\x62\x00\x00\x00"
                                                     "\x00\x00\x00\x00\x00"
                                                     "\x00\x01\x00\x00\x00\x00\x00",
                                                     23));

    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "disk");
        OpenBytes(file, m_Dir.ReadFile("out.bin"), memory);
        K_String read;
        read.SetWide(u"something");
        ASSERT_TRUE(read.Read(file));
        EXPECT_EQ(Text(read), u"ab");
        EXPECT_EQ(read.GetSize(), 3u);
        ASSERT_TRUE(read.Read(file));
        EXPECT_EQ(read.GetSize(), 0u) << "size 0 clears";
        ASSERT_TRUE(read.Read(file));
        EXPECT_EQ(read.GetSize(), 1u);
        EXPECT_FALSE(read.Read(file)) << "nothing left";
        file.Close();
    }

    K_File closed;
    EXPECT_FALSE(ab.Write(closed));
}

TEST_F(KStringStored, NarrowTextIsWindows1252) {
    // 0x80 is the euro sign, 0xE9 e-acute, 0x9C the oe ligature; the text ends at its first zero.
    const std::string narrow("\x80\xE9\x9C"
                             "a\0b\0",
                             7);
    K_File file;
    OpenBytes(file, Record(1, 7, narrow), true);
    K_String read;
    ASSERT_TRUE(read.Read(file));
    EXPECT_EQ(Text(read), u"\u20AC\u00E9\u0153a");
    EXPECT_EQ(read.GetSize(), 5u);
    EXPECT_STREQ(read.GetNarrow(), "\xE2\x82\xAC\xC3\xA9\xC5\x93"
                                   "a")
        << "UTF-8 at the boundary";
}

// Every record here is refused, and the string keeps what it held.
TEST_F(KStringStored, BadRecordsAreRefused) {
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"no form byte", ""},
        {"short size", std::string("\x00\x03\x00", 3)},
        {"wide size past the end", Record(0, 3, Wide(u"ab"))},
        {"wide size of 4 GB", Record(0, 0xFFFFFFFFu, Wide(u"ab") + std::string(2, '\0'))},
        {"wide size over half the bytes left", Record(0, 0x80000001u, std::string(16, '\0'))},
        {"wide text without its zero", Record(0, 2, Wide(u"ab"))},
        {"narrow size past the end", Record(1, 9, std::string("abc\0", 4))},
        {"narrow text without its zero", Record(1, 3, "abc")},
        {"narrow size of 4 GB", Record(1, 0xFFFFFFFFu, std::string("abc\0", 4))},
    };
    for (const auto& c : kCases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (memory ? " (memory)" : " (disk)"));
            if (c.bytes.empty() && memory) continue; // an empty file does not open in memory
            K_File file;
            OpenBytes(file, c.bytes, memory);
            K_String read;
            read.SetWide(u"kept");
            EXPECT_FALSE(read.Read(file));
            EXPECT_EQ(Text(read), u"kept");
        }
    }
}

TEST_F(KStringStored, AStringInsideALargerFileReadsOnlyItsOwnBytes) {
    // Two records back to back: the first must not swallow the second.
    const std::string bytes =
        Record(0, 2, Wide(std::u16string(u"x\0", 2))) + Record(1, 3, std::string("yz\0", 3));
    K_File file;
    OpenBytes(file, bytes, false);
    K_String first, second;
    ASSERT_TRUE(first.Read(file));
    ASSERT_TRUE(second.Read(file));
    EXPECT_EQ(Text(first), u"x");
    EXPECT_EQ(Text(second), u"yz");
}

} // namespace kstringstored_test
