/*
 * Checks the layout reader and writer against byte images put together by hand, and then the kdata
 * command-line tool that dumps and builds such files. An image is a version, a text table name and
 * fifteen counted lists; the Bytes builder lays these out and LabelRecord supplies one full label
 * for several tests. Valid images are read, compared value by value and written again, and must
 * come back byte for byte. Broken ones must be refused with the name of the failed check and its
 * offset.
 */
#include "screens/LayoutFile.h"
#include "screens/ScreenControl.h"

#include "formats/LayoutWriter.h"
#include "k_standard/K_Refusal.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace layout_file_test {

using testing_support::TempDir;

// Little-endian bytes laid out by hand.
struct Bytes {
    std::vector<uint8_t> b;
    // Lowest byte first, whatever the order of the machine running the test: 7 becomes 07 00 00
    // 00. Returning the object lets a record be written as one chain.
    Bytes& U(uint32_t w) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
        return *this;
    }
    // Stores the float's bit pattern unchanged, so infinity can be written as well.
    Bytes& F(float f) { return U(std::bit_cast<uint32_t>(f)); }
    // A string is a form byte of 1, a 32-bit length and the characters without a terminator, so
    // "ok" takes 1 + 4 + 2 = 7 bytes.
    Bytes& Narrow(const std::string& s) {
        b.push_back(1);
        U(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Form 0 and length 0, five bytes in all, which is how a missing name is stored.
    Bytes& Empty() {
        b.push_back(0);
        return U(0);
    }
    Bytes& Counts(uint32_t from, uint32_t to) { // zero counts of lists from..to-1
        for (uint32_t i = from; i < to; ++i) U(0);
        return *this;
    }
};

// A label's base record and its own record, every value distinct.
Bytes& LabelRecord(Bytes& out) {
    out.Narrow("ok");
    out.F(0.25f).F(0.5f).F(0.01f).F(1).F(0).F(0).F(0).F(0.125f).F(0.0625f); // x .. height
    // Values 10 to 17: layout id, layer, colour, highlight colour, focus colour, tooltip id, tab
    // index and hover look.
    out.U(7).U(2).U(0xFFFF0000u).U(0xFF00FF00u).U(0xFF0000FFu).U(uint32_t(-1)).U(3).U(1);
    // A count followed by that many ids. The reader keeps them together as the single value 18,
    // the last of the base record.
    out.U(2).U(100).U(101); // text ids
    // The label's own values start here at index 19, which puts its text id of 100 at 23 and its
    // vertical alignment of 2 at 25.
    out.U(1).U(0xFF111111u).U(0xFF222222u).U(0xFF333333u).U(100).U(0).U(2);
    out.F(0.03f).F(0.01f).F(0.02f).U(0);
    out.Narrow("button.uva").Narrow("sans.kfr");
    return out;
}

TEST(LayoutFileTest, ReadsHandLaidRecords) {
    Bytes bytes;
    // Lists 0 and 1 are empty and list 2 holds one record. Lists 3 to 14 follow it as zero counts,
    // which makes fifteen.
    bytes.U(2).Narrow("Menu.txt").Counts(0, 2).U(1);
    LabelRecord(bytes).Counts(3, 15);
    LayoutFile file;
    ASSERT_EQ(file.Read(bytes.b.data(), bytes.b.size(), nullptr), 1);
    EXPECT_EQ(file.m_Version, 2u);
    EXPECT_STREQ(file.m_TextTable.ToString().GetNarrow(), "Menu.txt");
    ASSERT_EQ(file.m_Lists[2].size(), 1u);
    const std::vector<LayoutValue>& v = file.m_Lists[2][0].m_Values;
    ASSERT_EQ(v.size(), LayoutFile::Schema(2).size());
    EXPECT_STREQ(v[0].m_Text.ToString().GetNarrow(), "ok");
    EXPECT_EQ(v[1].AsFloat(), 0.25f);     // x
    EXPECT_EQ(v[9].AsFloat(), 0.0625f);   // height
    EXPECT_EQ(v[10].m_Word, 7u);          // layout id
    EXPECT_EQ(v[11].m_Word, 2u);          // layer
    EXPECT_EQ(v[14].m_Word, 0xFF0000FFu); // focus colour
    EXPECT_EQ(int32_t(v[15].m_Word), -1); // tooltip id
    EXPECT_EQ(v[16].m_Word, 3u);          // tab index
    EXPECT_EQ(v[18].m_List, (std::vector<uint32_t>{100, 101}));
    EXPECT_EQ(v[23].m_Word, 100u);        // the label's text id
    EXPECT_EQ(v[25].m_Word, 2u);          // vertical alignment
    EXPECT_STREQ(v[31].m_Text.ToString().GetNarrow(), "sans.kfr");
    EXPECT_EQ(LayoutWriter::Build(file), bytes.b);

    // The control base takes its record through its setters and stops after the text ids.
    struct Colours : ScreenControl {
        // Overridden so that the stored colour arrives in the control. The highlight setter is
        // left as the base has it, which is why the highlight colour checked below is not the one
        // in the record.
        void SetColor(const K_Color& c) override { m_Color = c; }
    } control;
    // An index into the record's values that Read moves forward. The base takes values 0 to 18, so
    // it ends at 19, where a derived control would go on.
    size_t at = 0;
    ASSERT_EQ(control.Read(file.m_Lists[2][0], &at), 1);
    EXPECT_EQ(at, 19u);
    EXPECT_STREQ(control.m_Name.GetNarrow(), "ok");
    EXPECT_EQ(control.m_X, 0.25f);
    EXPECT_EQ(control.m_Depth, 0.01f);
    // The record holds w ahead of the other three rotation values: 1, 0, 0, 0.
    EXPECT_EQ(control.m_Rotation.w, 1.0f);
    EXPECT_EQ(control.m_Height, 0.0625f);
    EXPECT_EQ(control.m_LayoutId, 7u);
    EXPECT_EQ(control.m_Layer, 2u);
    EXPECT_EQ(control.m_Color.packed, 0xFFFF0000u);
    EXPECT_EQ(control.m_HighlightColor.packed, 0xFF808080u); // the base's setter keeps its own
    EXPECT_EQ(control.m_FocusColor.packed, 0xFF0000FFu);
    EXPECT_EQ(control.m_TooltipId, -1);
    EXPECT_EQ(control.m_TabIndex, 3);
    EXPECT_EQ(control.m_HoverLook, 1u);
    EXPECT_EQ(control.m_TextIds, (std::vector<uint32_t>{100, 101}));
    at = 19; // the label's own values are no base record
    EXPECT_EQ(control.Read(file.m_Lists[2][0], &at), 0);
    // A refused read leaves the index where it was.
    EXPECT_EQ(at, 19u);
}

TEST(LayoutFileTest, EmptyScreensAndTooltipVersions) {
    // Counts of 0 in every list: an empty but valid screen without a text table.
    Bytes empty;
    empty.U(1).Empty().Counts(0, 15);
    // 4 bytes of version, 5 of empty name and 15 counts of 4 bytes: 69.
    ASSERT_EQ(empty.b.size(), 69u);
    LayoutFile file;
    ASSERT_EQ(file.Read(empty.b.data(), empty.b.size(), nullptr), 1);
    EXPECT_TRUE(file.m_TextTable.m_Bytes.empty());

    // A tooltip record: 72 bytes and three names, and from version 2 on one more word.
    for (uint32_t version : {1u, 2u}) {
        Bytes bytes;
        bytes.U(version).Empty().Counts(0, 10).U(1);
        for (int i = 0; i < 18; ++i) bytes.U(5);
        bytes.Empty().Empty().Empty();
        if (version >= 2) bytes.U(1);
        bytes.Counts(11, 15);
        // The 69 bytes of an empty screen, then 18 words and three empty names, 72 + 15 = 87, and
        // 4 more for the extra word of version 2.
        EXPECT_EQ(bytes.b.size(), 69u + 87u + (version >= 2 ? 4u : 0u));
        // The same object is read into again and again, so a list size of 1 on the second round
        // also shows that a read replaces what was there before.
        ASSERT_EQ(file.Read(bytes.b.data(), bytes.b.size(), nullptr), 1) << version;
        ASSERT_EQ(file.m_Lists[10].size(), 1u);
        // Had the reader taken a version 2 record for the shorter kind, the bytes would no longer
        // line up and the read would fail or leave some over.
        EXPECT_TRUE(file.m_Trailing.empty()) << version;
        EXPECT_EQ(LayoutWriter::Build(file), bytes.b);
    }
}

TEST(LayoutFileTest, RefusesWithTheCheckAndItsOffset) {
    const float inf = std::numeric_limits<float>::infinity();
    Bytes label;
    label.U(1).Empty().Counts(0, 2).U(1);
    LabelRecord(label).Counts(3, 15);
    Bytes badFloat = label;
    // 4 + 5 + 8 + 4 + 7 = 28, the offset of the record's first float.
    const size_t xAt = 4 + 5 + 8 + 4 + 7; // version, table, two counts, the label's count, name
    std::vector<uint8_t> infBytes = Bytes().F(inf).b;
    std::copy(infBytes.begin(), infBytes.end(), badFloat.b.begin() + long(xAt));
    // Offsets name the start of the item that failed. A bad table name is reported at 4, right
    // after the version, even when its length is the trouble. The label cut to 100 bytes is
    // reported at its list's count, 4 + 5 + 8 = 17, and with fourteen counts the fifteenth is
    // missed at 9 + 14 * 4 = 65.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* check;
        int64_t offset;
    } cases[] = {
        {"zero version", Bytes().U(0).Empty().Counts(0, 15).b, "the version is 0", 0},
        {"short version", {1, 0}, "the version is cut short", 0},
        {"long table name", Bytes().U(1).U(0xFFFF).b, "a string's form and size are cut short", 4},
        {"name past the end", {1, 0, 0, 0, 1, 10, 0, 0, 0, 'a', 'b'},
         "a string is longer than the bytes left", 4},
        {"count beyond the bytes", Bytes().U(1).Empty().U(1000).b,
         "a list's count exceeds the bytes left", 9},
        {"float not finite", badFloat.b, "a stored float is not finite", int64_t(xAt)},
        {"cut record", std::vector<uint8_t>(label.b.begin(), label.b.begin() + 100),
         "a list's count exceeds the bytes left", 17},
        {"missing lists", Bytes().U(1).Empty().Counts(0, 14).b, "a list's count is cut short", 65},
    };
    for (const auto& c : cases) {
        LayoutFile file;
        K_RefusalReason why;
        EXPECT_EQ(file.Read(c.bytes.data(), c.bytes.size(), &why), 0) << c.name;
        EXPECT_STREQ(why.m_Check, c.check) << c.name;
        EXPECT_EQ(why.m_Offset, c.offset) << c.name;
        // Several cases start with a good version of 1, so a 0 here means that a refused read does
        // not leave the part it had already taken.
        EXPECT_EQ(file.m_Version, 0u) << c.name;
    }
}

TEST(KdataLayoutTest, DumpAndBuildRoundTrip) {
    TempDir dir;
    Bytes bytes;
    bytes.U(2).Narrow("Menu.txt").Counts(0, 2).U(1);
    LabelRecord(bytes).Counts(3, 15);
    bytes.b.push_back(0x7F); // a trailing byte survives
    dir.WriteFile("menu.ksr", std::string(bytes.b.begin(), bytes.b.end()));
    const std::string kdata = KDATA_PATH;
    std::string dump, output;
    ASSERT_EQ(testing_support::RunCommand(kdata + " layout dump " + dir.Native("menu.ksr"), &dump), 0)
        << dump;
    // A string is dumped as its form and its bytes in hex: 1 for narrow, then 4d 65 6e 75 for
    // "Menu" and so on.
    EXPECT_NE(dump.find("texttable 1 4d656e752e747874\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("c 0xFFFF0000\n"), std::string::npos);
    dir.WriteFile("menu.txt", dump);
    ASSERT_EQ(testing_support::RunCommand(kdata + " layout build " + dir.Native("menu.txt") + " " +
                                              dir.Native("again.ksr") + " 2>&1",
                                          &output),
              0)
        << output;
    // Compared as whole files, so the trailing 0x7F must come through the text form as well.
    EXPECT_EQ(dir.ReadFile("again.ksr"), std::string(bytes.b.begin(), bytes.b.end()));

    // A record that does not match its list is refused with the reader's check, named by the
    // source line that gave the count.
    dir.WriteFile("bad.txt", "version 1\ntexttable \"\"\nlist 0\nrecord\ns \"x\"\nf 0.5\n");
    EXPECT_NE(testing_support::RunCommand(kdata + " layout build " + dir.Native("bad.txt") + " " +
                                              dir.Native("bad.ksr") + " 2>&1",
                                          &output),
              0);
    EXPECT_NE(output.find("bad.txt: line 3: a list's count exceeds the bytes left"),
              std::string::npos)
        << output;
    // The dump is text and not a layout, so the tool must fail on it and give the offset of the
    // failed check.
    EXPECT_NE(testing_support::RunCommand(kdata + " layout dump " + dir.Native("menu.txt") + " 2>&1",
                                          &output),
              0);
    EXPECT_NE(output.find("(offset"), std::string::npos) << output;
}

} // namespace layout_file_test
