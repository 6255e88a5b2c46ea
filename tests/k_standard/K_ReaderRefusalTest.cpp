// The small record readers say why they refuse: text tables name their file, the check and the
// offset themselves; K_String and K_BitArray hand the check and offset to their caller; splines
// name their file. Fixtures are laid out by hand so the offsets are the format's, not the code's.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Spline.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kreaderrefusal_test {

using Bytes = std::vector<uint8_t>;
using testing_support::ScratchFile;
using testing_support::ShownPath;

void Word(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// The stored text form: form byte (0 wide), unit count with the terminator, the units.
void WideText(Bytes& bytes, const std::u16string& text, bool terminated = true) {
    bytes.push_back(0);
    Word(bytes, uint32_t(text.size() + 1));
    for (char16_t unit : text) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    bytes.push_back(terminated ? 0 : 'x');
    bytes.push_back(0);
}

std::string Narrow(const char16_t* path) {
    K_String text;
    text.SetWide(path);
    return text.GetNarrow();
}

std::string Line(const std::string& source, const char* check, int64_t offset) {
    return source + ": " + check + " (offset " + std::to_string(offset) + ")";
}

TEST(KReaderRefusal, TextTableNamesFileCheckAndOffset) {
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        const char* check;
        int64_t offset;
    };
    Bytes shortHeader = {1, 0, 0, 0, 2, 0};
    Bytes zeroMarker;
    Word(zeroMarker, 0);
    Word(zeroMarker, 0);
    // Two entries declared; the first is whole (8 + 4 + 5 + 4 bytes), the second has half an id.
    Bytes cutEntry;
    Word(cutEntry, 1);
    Word(cutEntry, 2);
    Word(cutEntry, 10);
    WideText(cutEntry, u"a");
    cutEntry.push_back(11);
    cutEntry.push_back(0);
    // One entry whose text claims 100 units with 2 present; its text record starts at 12.
    Bytes longText;
    Word(longText, 1);
    Word(longText, 1);
    Word(longText, 10);
    longText.push_back(0);
    Word(longText, 100);
    longText.insert(longText.end(), {'a', 0, 0, 0});
    Bytes unterminated;
    Word(unterminated, 1);
    Word(unterminated, 1);
    Word(unterminated, 10);
    WideText(unterminated, u"ab", false);

    const Case cases[] = {
        {"short header", shortHeader, 0, "text table header runs past the end of the file", 0},
        {"marker 0", zeroMarker, 0, "text table marker is 0", 0},
        {"second entry cut", cutEntry, 1, "text table entry runs past the end of the file", 21},
        {"text past the end", longText, 1, "text runs past the end of the file", 12},
        {"no terminator", unterminated, 1, "text lacks its terminator", 12},
    };
    for (const Case& c : cases) {
        ScratchFile scratch("table.kt");
        scratch.WriteBytes(c.bytes);
        K_File file;
        ASSERT_EQ(file.Open(scratch.Path()), 1) << c.what;
        K_ClearLastRefusal();
        K_TextTable table;
        EXPECT_EQ(table.Read(file), c.result) << c.what;
        EXPECT_EQ(K_GetLastRefusal(), Line(ShownPath(Narrow(scratch.Path())), c.check, c.offset))
            << c.what;
    }
}

// A whole table that loads reports nothing.
TEST(KReaderRefusal, GoodTableReportsNothing) {
    Bytes bytes;
    Word(bytes, 1);
    Word(bytes, 1);
    Word(bytes, 7);
    WideText(bytes, u"fine");
    ScratchFile scratch("good.kt");
    scratch.WriteBytes(bytes);
    K_File file;
    ASSERT_EQ(file.Open(scratch.Path()), 1);
    K_ClearLastRefusal();
    K_TextTable table;
    EXPECT_EQ(table.Read(file), 1);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(K_GetLastRefusal(), "");
}

// Records read from the middle of a file: the offset is where the record starts in the file.
TEST(KReaderRefusal, StringAndBitArrayHandTheirReasonToTheCaller) {
    struct Case {
        const char* what;
        Bytes record;
        bool bitArray;
        const char* check;
    };
    Bytes shortSize = {0, 2, 0};
    Bytes bitsOver;
    Word(bitsOver, 33);
    Word(bitsOver, 32);
    Word(bitsOver, 0);
    Word(bitsOver, 0);
    Bytes wordsShort;
    Word(wordsShort, 0);
    Word(wordsShort, 64); // three words needed, one present
    Word(wordsShort, 0);
    const Case cases[] = {
        {"text size cut", shortSize, false, "text size runs past the end of the file"},
        {"bit counts cut", {1, 0, 0}, true, "bit array counts run past the end of the file"},
        {"more set bits than bits", bitsOver, true, "bit array has more set bits than bits"},
        {"words past the end", wordsShort, true, "bit array words run past the end of the file"},
    };
    for (const Case& c : cases) {
        // What the caller read before the record, then the record (copied into place: GCC 12 at
        // -O3 takes an insert after a three-byte vector for a copy out of bounds).
        Bytes bytes(3 + c.record.size(), 9);
        std::copy(c.record.begin(), c.record.end(), bytes.begin() + 3);
        ScratchFile scratch("record.bin");
        scratch.WriteBytes(bytes);
        K_File file;
        ASSERT_EQ(file.Open(scratch.Path()), 1) << c.what;
        ASSERT_EQ(file.Seek(3), 1);
        K_RefusalReason why;
        if (c.bitArray) {
            K_BitArray bits;
            EXPECT_EQ(bits.Read(file, &why), 0) << c.what;
        } else {
            K_String text;
            EXPECT_EQ(text.Read(file, &why), 0) << c.what;
        }
        ASSERT_NE(why.m_Check, nullptr) << c.what;
        EXPECT_STREQ(why.m_Check, c.check) << c.what;
        EXPECT_EQ(why.m_Offset, 3) << c.what;
    }
}

// A vector spline record: version 101, mode, time word, total length, arc-length flag, table
// flag (0: no tables), key count, then 68-byte keys whose first word is the key's id.
TEST(KReaderRefusal, SplineNamesFileCheckAndOffset) {
    auto header = [](uint32_t version, uint32_t count) {
        Bytes bytes;
        Word(bytes, version);
        for (int i = 0; i < 5; ++i) Word(bytes, 0);
        Word(bytes, count);
        return bytes;
    };
    auto key = [](Bytes& bytes, uint32_t id) {
        Word(bytes, id);
        bytes.resize(bytes.size() + 64, 0);
    };
    Bytes wrongVersion = header(100, 0);
    Bytes tooManyKeys = header(101, 3);
    key(tooManyKeys, 0);
    Bytes outOfOrder = header(101, 2);
    key(outOfOrder, 0);
    key(outOfOrder, 5);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* check;
        int64_t offset;
    };
    const Case cases[] = {
        {"version", wrongVersion, "spline version is unknown", 0},
        {"keys past the end", tooManyKeys, "spline keys run past the end of the file", 24},
        {"key ids", outOfOrder, "spline key ids are not 0, 1, 2... in order", 28 + 68},
    };
    for (const Case& c : cases) {
        ScratchFile scratch("path.spl");
        scratch.WriteBytes(c.bytes);
        K_File file;
        ASSERT_EQ(file.Open(scratch.Path()), 1) << c.what;
        K_ClearLastRefusal();
        K_VectorSpline spline;
        EXPECT_EQ(spline.Read(file), 0) << c.what;
        EXPECT_EQ(K_GetLastRefusal(), Line(ShownPath(Narrow(scratch.Path())), c.check, c.offset))
            << c.what;
    }
}

std::vector<std::string> g_Shown;
void CollectLine(const char* line) {
    g_Shown.push_back(line);
}

// A flood of refusals shows a few lines a second and then how many it left out; every line is
// still the thread's last refusal.
TEST(KReaderRefusal, AFloodShowsAFewLinesASecondAndCountsTheRest) {
    platform::ManualClock clock;
    clock.SetMilliseconds(5000);
    platform::ClockSource* previous = platform::SetClockSource(&clock);
    g_Shown.clear();
    K_SetRefusalSink(CollectLine);
    K_SetRefusalRateLimit(3);
    for (int i = 0; i < 10; ++i) K_ReportRefusal("peer", ("bad " + std::to_string(i)).c_str(), i);
    EXPECT_EQ(K_GetLastRefusal(), "peer: bad 9 (offset 9)");
    clock.Advance(999);
    K_ReportRefusal("peer", "bad 10", 10);
    clock.Advance(1);
    K_ReportRefusal("peer", "bad 11", 11);
    const std::vector<std::string> expected = {"peer: bad 0 (offset 0)", "peer: bad 1 (offset 1)",
                                               "peer: bad 2 (offset 2)", "8 refusal lines left out",
                                               "peer: bad 11 (offset 11)"};
    EXPECT_EQ(g_Shown, expected);

    K_SetRefusalRateLimit(0);
    for (int i = 0; i < 10; ++i) K_ReportRefusal("peer", "bad", -1);
    EXPECT_EQ(g_Shown.size(), expected.size() + 10);
    K_SetRefusalSink(nullptr);
    platform::SetClockSource(previous);
}

} // namespace kreaderrefusal_test
