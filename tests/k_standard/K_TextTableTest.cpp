#include "k_standard/K_TextTable.h"

#include "formats/TextTableWriter.h"
#include "k_standard/K_Unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ktexttable_test {

namespace fs = std::filesystem;

std::u16string EnginePath(const fs::path& native) {
    std::u16string path;
    for (char c : native.string()) path += c == '/' ? u'\\' : char16_t(c);
    return path;
}

std::u16string Text(const K_String& s) {
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : u"<no text>";
}

K_String Wide(const std::u16string& text) {
    K_String s;
    s.SetWide(text.c_str());
    return s;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using Entries = std::vector<std::pair<uint32_t, std::u16string>>;

std::vector<uint8_t> TableBytes(const Entries& entries) {
    TextTableWriter writer;
    for (const auto& [id, text] : entries) writer.AddEntry(id, text);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes));
    return bytes;
}

// Every entry of a table in file order.
Entries Listed(const K_TextTable& table) {
    Entries out;
    uint32_t id = 0;
    K_String text;
    for (uint32_t n = 0; table.GetEntry(n, id, text); ++n) out.emplace_back(id, Text(text));
    return out;
}

class KTextTable : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ktexttable_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        K_SetTextTableLanguage(u'e');
    }
    void TearDown() override {
        K_ReleaseAllTextTables();
        K_SetTextTableLanguage(0);
        K_String::SetCaseSensitive(0);
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    fs::path m_Folder;
};

TEST_F(KTextTable, TheNameGetsKtAndTheLanguageLetter) {
    WriteBytes(m_Folder / "Menus.kte", TableBytes({{1, u"Start"}}));
    WriteBytes(m_Folder / "Menus.ktf", TableBytes({{1, u"D\u00E9marrer"}}));
    const std::u16string base = EnginePath(m_Folder / "Menus");

    K_TextTableHandle first = K_LoadTextTable((base + u".kt").c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(K_GetTextTable(first)->m_Name), base + u".kte");
    // Whatever extension the request has, it names the same file and so the same table.
    for (const char16_t* request : {u"", u".kt", u".kte", u".txt", u"."}) {
        K_TextTableHandle again = K_LoadTextTable((base + request).c_str());
        EXPECT_EQ(again, first) << "request ending \""
                                << std::string(request, request + K_WideLength(request)) << "\"";
    }
    // Compared ignoring case, like the file names the data uses.
    EXPECT_EQ(K_FindTextTable(Wide(EnginePath(m_Folder / "MENUS.KTE"))), first);
    EXPECT_EQ(K_GetTextTable(first)->m_RefCount, 6);

    K_SetTextTableLanguage(u'f');
    K_TextTableHandle french = K_LoadTextTable(base.c_str());
    ASSERT_NE(french, nullptr);
    EXPECT_NE(french, first);
    K_String text;
    ASSERT_EQ(K_GetTextTable(french)->GetText(text, 1), 1);
    EXPECT_EQ(Text(text), u"D\u00E9marrer");

    // No letter loaded yet for this table: nothing is loaded in its place.
    K_SetTextTableLanguage(u'k');
    EXPECT_EQ(K_LoadTextTable(base.c_str()), nullptr);
}

TEST_F(KTextTable, TablesAreSharedByReferenceCount) {
    WriteBytes(m_Folder / "Shared.kte", TableBytes({{7, u"seven"}}));
    const std::u16string name = EnginePath(m_Folder / "Shared");

    K_TextTableHandle handle = K_LoadTextTable(name.c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(K_LoadTextTable(name.c_str()), handle);
    EXPECT_EQ(K_GetTextTable(handle)->m_RefCount, 2);

    K_ReleaseTextTable(handle);
    ASSERT_NE(K_GetTextTable(handle), nullptr);
    EXPECT_EQ(K_GetTextTable(handle)->m_RefCount, 1);
    K_ReleaseTextTable(handle);
    EXPECT_EQ(K_GetTextTable(handle), nullptr);
    EXPECT_EQ(K_FindTextTable(Wide(name + u".kte")), nullptr);
    K_ReleaseTextTable(handle); // a third release does nothing
    K_ReleaseTextTable(nullptr);

    // Loading it again reads the file anew.
    WriteBytes(m_Folder / "Shared.kte", TableBytes({{7, u"seven again"}}));
    K_TextTableHandle reloaded = K_LoadTextTable(name.c_str());
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(K_GetTextTable(reloaded)->m_RefCount, 1);
    K_String text;
    ASSERT_EQ(K_GetTextTable(reloaded)->GetText(text, 7), 1);
    EXPECT_EQ(Text(text), u"seven again");
}

TEST_F(KTextTable, IdsAreLookedUpInFileOrder) {
    const Entries entries = {
        {5, u"first five"}, {2, u""}, {5, u"second five"}, {0, u"zero"}, {0xFFFFFFFFu, u"last id"}};
    WriteBytes(m_Folder / "Ids.kte", TableBytes(entries));
    K_TextTableHandle handle = K_LoadTextTable(EnginePath(m_Folder / "Ids").c_str());
    ASSERT_NE(handle, nullptr);
    K_TextTable& table = *K_GetTextTable(handle);

    EXPECT_EQ(table.GetCount(), entries.size());
    EXPECT_EQ(Listed(table), entries); // both entries of id 5 are listed
    uint32_t id = 99;
    K_String text = Wide(u"untouched");
    EXPECT_EQ(table.GetEntry(uint32_t(entries.size()), id, text), 0);
    EXPECT_EQ(id, 99u);
    EXPECT_EQ(Text(text), u"untouched");

    const std::pair<uint32_t, std::u16string> kLookups[] = {
        {5, u"first five"}, {2, u""}, {0, u"zero"}, {0xFFFFFFFFu, u"last id"}};
    for (const auto& [lookup, expected] : kLookups) {
        K_String out = Wide(u"fallback");
        EXPECT_EQ(table.GetText(out, lookup), 1) << lookup;
        EXPECT_EQ(Text(out), expected) << lookup;
    }
    // An absent id leaves the caller's fallback text as it was.
    K_String out = Wide(u"fallback");
    EXPECT_EQ(table.GetText(out, 3), 0);
    EXPECT_EQ(Text(out), u"fallback");
    EXPECT_EQ(table.FindEntry(3), nullptr);
}

TEST_F(KTextTable, PlaceholdersComeBackUntouched) {
    const std::u16string kWelcome = u"<PlayerName> (player <PlayerNumber>) joined. <FILENAME>";
    const std::u16string kOther = u"\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439"
                                  u" \xD83D\xDE00 <PLAYERNAME>\t\u20AC";
    WriteBytes(m_Folder / "Messages.kte", TableBytes({{10, kWelcome}, {11, kOther}}));
    K_TextTableHandle handle = K_LoadTextTable(EnginePath(m_Folder / "Messages").c_str());
    ASSERT_NE(handle, nullptr);

    K_String welcome, other;
    ASSERT_EQ(K_GetTextTable(handle)->GetText(welcome, 10), 1);
    ASSERT_EQ(K_GetTextTable(handle)->GetText(other, 11), 1);
    EXPECT_EQ(Text(welcome), kWelcome);
    EXPECT_EQ(Text(other), kOther);

    // The callers' substitution: with the case switch at 0 the literal "<PLAYERNAME>" also
    // matches "<PlayerName>"; nothing else in the text changes.
    K_String::SetCaseSensitive(0);
    EXPECT_EQ(welcome.Replace(Wide(u"<PLAYERNAME>"), Wide(u"Ann")), 1);
    EXPECT_EQ(welcome.Replace(Wide(u"<PlayerNumber>"), K_String(3)), 1);
    EXPECT_EQ(Text(welcome), u"Ann (player 3) joined. <FILENAME>");
    // The table's own copy is not changed by the caller's edits.
    K_String again;
    K_GetTextTable(handle)->GetText(again, 10);
    EXPECT_EQ(Text(again), kWelcome);
}

TEST_F(KTextTable, FilesThatAreNoTableLoadNothing) {
    std::vector<uint8_t> zeroMarker = TableBytes({{1, u"one"}});
    zeroMarker[0] = 0;
    const std::vector<uint8_t> kHeaderCuts[] = {{}, {1}, {1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0, 1}};
    int n = 0;
    for (const std::vector<uint8_t>& bytes : kHeaderCuts) {
        const fs::path path = m_Folder / ("Cut" + std::to_string(n++));
        WriteBytes(path.string() + ".kte", bytes);
        EXPECT_EQ(K_LoadTextTable(EnginePath(path).c_str()), nullptr) << bytes.size() << " bytes";
    }
    WriteBytes(m_Folder / "Zero.kte", zeroMarker);
    EXPECT_EQ(K_LoadTextTable(EnginePath(m_Folder / "Zero").c_str()), nullptr);
    EXPECT_EQ(K_FindTextTable(Wide(EnginePath(m_Folder / "Zero.kte"))), nullptr);
    EXPECT_EQ(K_LoadTextTable(EnginePath(m_Folder / "Missing").c_str()), nullptr);
    fs::create_directory(m_Folder / "Folder.kte");
    EXPECT_EQ(K_LoadTextTable(EnginePath(m_Folder / "Folder").c_str()), nullptr);
    EXPECT_EQ(K_LoadTextTable(u""), nullptr);
    EXPECT_EQ(K_LoadTextTable(static_cast<const char16_t*>(nullptr)), nullptr);

    // Any non-zero marker is a table, even one of no entries.
    const std::vector<uint8_t> empty = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
    WriteBytes(m_Folder / "Empty.kte", empty);
    K_TextTableHandle handle = K_LoadTextTable(EnginePath(m_Folder / "Empty").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(K_GetTextTable(handle)->GetCount(), 0u);
}

// A table cut anywhere after its header keeps exactly the entries that end before the cut:
// none repeats an earlier id or comes with an empty text in place of a lost one.
TEST_F(KTextTable, ATruncatedTableKeepsItsCompleteEntries) {
    const Entries entries = {{1, u"alpha"}, {2, u"be"}, {3, u""}, {4, u"delta"}};
    const std::vector<uint8_t> bytes = TableBytes(entries);
    // Header 8 bytes; an entry is id 4, form 1, size 4, then the units and the terminator.
    std::vector<size_t> ends;
    size_t at = 8;
    for (const auto& entry : entries) ends.push_back(at += 9 + 2 * (entry.second.size() + 1));
    ASSERT_EQ(ends.back(), bytes.size());

    const std::u16string name = EnginePath(m_Folder / "Cut");
    for (size_t cut = 8; cut < bytes.size(); ++cut) {
        WriteBytes(m_Folder / "Cut.kte",
                   std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        K_TextTableHandle handle = K_LoadTextTable(name.c_str());
        ASSERT_NE(handle, nullptr) << "cut at " << cut;
        size_t complete = 0;
        while (complete < ends.size() && ends[complete] <= cut) ++complete;
        EXPECT_EQ(Listed(*K_GetTextTable(handle)),
                  Entries(entries.begin(), entries.begin() + long(complete)))
            << "cut at " << cut;
        K_ReleaseTextTable(handle);
    }
}

TEST_F(KTextTable, CountsAndSizesBeyondTheFileStopAtItsEnd) {
    // A count of four billion over two entries: the load ends at the end of the file.
    std::vector<uint8_t> hugeCount = TableBytes({{1, u"one"}, {2, u"two"}});
    hugeCount[4] = hugeCount[5] = hugeCount[6] = hugeCount[7] = 0xFF;
    WriteBytes(m_Folder / "Count.kte", hugeCount);
    K_TextTableHandle handle = K_LoadTextTable(EnginePath(m_Folder / "Count").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Listed(*K_GetTextTable(handle)), (Entries{{1, u"one"}, {2, u"two"}}));

    // A text that claims two billion units (four gigabytes) in a file of a few bytes, and one
    // without its terminator: both are refused without allocating for them.
    std::vector<uint8_t> hugeText = TableBytes({{1, u"one"}, {2, u"two"}});
    const size_t secondSize = 8 + 9 + 8 + 4 + 1;
    hugeText[secondSize + 0] = 0xFF;
    hugeText[secondSize + 1] = 0xFF;
    hugeText[secondSize + 2] = 0xFF;
    hugeText[secondSize + 3] = 0x7F;
    std::vector<uint8_t> unterminated = TableBytes({{1, u"one"}, {2, u"two"}});
    unterminated[unterminated.size() - 2] = 'x';
    for (const auto& bytes : {hugeText, unterminated}) {
        WriteBytes(m_Folder / "Text.kte", bytes);
        K_TextTableHandle text = K_LoadTextTable(EnginePath(m_Folder / "Text").c_str());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Listed(*K_GetTextTable(text)), (Entries{{1, u"one"}}));
        K_ReleaseTextTable(text);
    }
}

} // namespace ktexttable_test
