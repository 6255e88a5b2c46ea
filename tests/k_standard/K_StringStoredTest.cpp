#include "k_standard/K_File.h"
#include "k_standard/K_String.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

const uint8_t* Bytes(const std::string& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.data());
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

    const std::string bytes = Record(1, 7, narrow);
    K_String fromMemory;
    uint64_t used = 0;
    ASSERT_TRUE(fromMemory.ReadFromMemory(Bytes(bytes), bytes.size(), used));
    EXPECT_EQ(used, 12u);
    EXPECT_EQ(Text(fromMemory), u"\u20AC\u00E9\u0153a");
    EXPECT_EQ(fromMemory.GetSize(), 5u);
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
        SCOPED_TRACE(testing::Message() << c.what << " (from memory)");
        K_String read;
        read.SetWide(u"kept");
        uint64_t used = 99;
        EXPECT_FALSE(read.ReadFromMemory(Bytes(c.bytes), c.bytes.size(), used));
        EXPECT_EQ(Text(read), u"kept");
        EXPECT_EQ(used, 99u);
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

    // From memory the same, and each read takes exactly its record's bytes (9 and 8), even
    // with the buffer starting at an odd address.
    const std::string shifted = "?" + bytes;
    const uint8_t* at = Bytes(shifted) + 1;
    uint64_t left = bytes.size(), used = 0;
    K_String third, fourth;
    ASSERT_TRUE(third.ReadFromMemory(at, left, used));
    EXPECT_EQ(used, 9u);
    ASSERT_TRUE(fourth.ReadFromMemory(at + used, left - used, used));
    EXPECT_EQ(used, 8u);
    EXPECT_EQ(Text(third), u"x");
    EXPECT_EQ(Text(fourth), u"yz");
}

// From memory, the stored forms read as Read reads them from a file: the stored wide size stands
// even with a zero inside, narrow text stops at its first zero, size 0 clears, size 1 is empty
// text.
TEST_F(KStringStored, ReadFromMemoryMatchesRead) {
    const struct {
        const char* what;
        std::string bytes;
        std::u16string text;
        uint32_t size;
        const char* narrow; // GetNarrow, as a C string
    } kCases[] = {
        {"wide", Record(0, 3, Wide(std::u16string(u"ab\0", 3))), u"ab", 3, "ab"},
        {"wide with a zero inside", Record(0, 4, Wide(std::u16string(u"a\0b\0", 4))),
         std::u16string(u"a\0b", 3), 4, "a"},
        {"wide empty", Record(0, 1, std::string(2, '\0')), u"", 1, ""},
        {"no text", Record(0, 0, ""), u"", 0, nullptr},
        {"narrow no text", Record(1, 0, ""), u"", 0, nullptr},
        {"narrow empty", Record(1, 1, std::string(1, '\0')), u"", 1, ""},
        {"narrow cut at its first zero", Record(1, 5, std::string("ab\0c\0", 5)), u"ab", 3, "ab"},
        {"narrow high bytes", Record(1, 3, std::string("\x9F\xFF\0", 3)), u"\u0178\u00FF", 3,
         "\xC5\xB8\xC3\xBF"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes + "tail"; // bytes after the record stay unread
        for (bool memory : {false, true}) {
            K_String read;
            read.SetWide(u"something longer than any case");
            uint64_t used = 0;
            if (memory) {
                ASSERT_TRUE(read.ReadFromMemory(Bytes(bytes), bytes.size(), used));
                EXPECT_EQ(used, c.bytes.size());
            } else {
                K_File file;
                OpenBytes(file, bytes, true);
                ASSERT_TRUE(read.Read(file));
                EXPECT_EQ(uint64_t(file.Tell()), c.bytes.size());
            }
            EXPECT_EQ(Text(read), c.text) << (memory ? "memory" : "file");
            EXPECT_EQ(read.GetSize(), c.size) << (memory ? "memory" : "file");
            // The string goes on as any other: its UTF-8 form, then grown by an edit.
            const char* narrow = read.GetNarrow();
            EXPECT_EQ(narrow ? std::string(narrow) : std::string("(null)"),
                      c.narrow ? std::string(c.narrow) : std::string("(null)"));
            read.Append(K_String(u"+a much longer tail than the text had"));
            EXPECT_EQ(Text(read), c.text + u"+a much longer tail than the text had");
            if (c.text.find(u'\0') == std::u16string::npos) {
                EXPECT_EQ(std::string(read.GetNarrow()),
                          std::string(c.narrow ? c.narrow : "") +
                              "+a much longer tail than the text had");
            }
        }
    }
}

// Read with room, the text goes into the caller's units while they last and the string only
// borrows them: nothing it does (release, a narrow copy, edits that outgrow the units, a move, a
// copy) frees them (AddressSanitizer reports a free of units inside the vector) or loses its own
// buffers (the leak checker). A record past the room gets a buffer of its own, as without room.
TEST_F(KStringStored, ReadWithRoomBorrowsTheUnits) {
    std::vector<char16_t> units(8, u'#');
    K_StringUnits room{units.data(), units.data() + units.size()};
    const std::string bytes = Record(0, 3, Wide(std::u16string(u"ab\0", 3))) +
                              Record(1, 3, std::string("yz\0", 3)) +
                              Record(1, 4, std::string("xyz\0", 4)) + Record(0, 0, "");
    const uint8_t* at = Bytes(bytes);
    uint64_t left = bytes.size(), used = 0;
    auto inRoom = [&units](const K_String& s) {
        return s.GetWide() >= units.data() && s.GetWide() < units.data() + units.size();
    };
    {
        K_String wide, narrow, tooLong, none;
        for (K_String* s : {&wide, &narrow, &tooLong, &none}) {
            ASSERT_TRUE(s->ReadFromMemory(at, left, used, room));
            at += used;
            left -= used;
        }
        EXPECT_EQ(Text(wide), u"ab");
        EXPECT_EQ(Text(narrow), u"yz");
        EXPECT_EQ(Text(tooLong), u"xyz");
        EXPECT_EQ(none.GetWide(), nullptr);
        EXPECT_EQ(wide.GetWide(), units.data());
        EXPECT_EQ(narrow.GetWide(), units.data() + 3);
        EXPECT_FALSE(inRoom(tooLong)); // 4 units, 2 were left
        EXPECT_EQ(room.m_pNext, units.data() + 6);
        EXPECT_FALSE(wide.OwnsMemory());
        EXPECT_TRUE(tooLong.OwnsMemory());

        EXPECT_STREQ(wide.GetNarrow(), "ab");
        EXPECT_TRUE(wide.OwnsMemory()); // the narrow copy is its own
        narrow.ReplaceChar(u'y', u'Y'); // in place, in the borrowed units
        EXPECT_EQ(units[3], u'Y');
        K_String moved(std::move(narrow));
        EXPECT_TRUE(inRoom(moved));
        const K_String copy(moved);
        EXPECT_FALSE(inRoom(copy));
        moved.Append(K_String(u" and a tail longer than the units"));
        EXPECT_FALSE(inRoom(moved));
        EXPECT_EQ(Text(moved), u"Yz and a tail longer than the units");
        EXPECT_EQ(Text(copy), u"Yz");
        wide.Release();
        EXPECT_EQ(wide.GetWide(), nullptr);
    }
    EXPECT_EQ(std::u16string(units.data(), 6), std::u16string(u"ab\0Yz\0", 6));
    EXPECT_EQ(units[6], u'#');
}

} // namespace kstringstored_test
