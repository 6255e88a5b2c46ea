/*
 * Checks reading and writing of INI files through the profile calls, which take a section, a key
 * and a file path. Reads are compared with a fixed text full of odd entries, and writes with the
 * complete file expected afterwards, so a change to an unrelated line shows up too. Files that are
 * too large or are folders must yield the default and be reported to an installed handler. Each
 * test works in its own temporary folder.
 */
#include "platform/Profile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace profile_test {

using testing_support::TempDir;

// Blanks, quotes, a comment, a repeated section and values that are not plain numbers.
const char kFixture[] = "; start settings\n"
                        "[Language]\n"
                        "  LanguageCharacter = E\n"
                        "languagestring=\"ENG\"\n"
                        "\n"
                        "[Sound]\n"
                        "Enabled=0\n"
                        "NumSFXChannels=12abc\n"
                        "Negative=-7\n"
                        "Plus=+5\n"
                        "Spaced=  42  \n"
                        "Empty=\n"
                        "Huge=4294967295\n"
                        "Text=  hello world  \n"
                        "Single='single'\n"
                        "Half=\"half\n"
                        ";Commented=1\n"
                        "NoEquals\n"
                        "[sound]\n"
                        "Enabled=1\n"
                        "Second=2\n";

// Writes the fixture text anew before each test, so no test sees what another one did to the file.
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override { m_Dir.WriteFile("Kaidomar.ini", kFixture); }
    std::string Path() const { return m_Dir.Native("Kaidomar.ini"); }
    TempDir m_Dir;
};

TEST_F(ProfileFile, StringsFollowTheProfileRules) {
    // The default stands in when the section or key is absent or null, and a null default gives an
    // empty text. A key that is present without a value counts as found. Commented lines and lines
    // without an equals sign are not keys.
    const struct {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* text;
    } kCases[] = {
        {"language", "LANGUAGECHARACTER", "0", "E"},  // names without case, blanks dropped
        {"Language", "LanguageString", "000", "ENG"}, // quotes dropped
        {"Sound", "Text", "", "hello world"},
        {"Sound", "Single", "", "single"},
        {"Sound", "Half", "", "\"half"},      // an unmatched quote stays
        {"Sound", "Empty", "x", ""},          // present but empty: not the default
        {"Sound", "Enabled", "", "0"},        // the first of two sections of one name
        {"Sound", "Second", "none", "none"},  // so the second is never searched
        {"Sound", "Missing", "def  ", "def"}, // the default loses its trailing blanks
        {"Sound", ";Commented", "c", "c"},
        {"Sound", "NoEquals", "n", "n"},
        {"Nowhere", "Key", nullptr, ""},
        {nullptr, "Key", "d", "d"},
        {"Sound", nullptr, "d", "d"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << (c.section ? c.section : "(null)") << " / " << (c.key ? c.key : "(null)"));
        char buffer[64];
        // The count leaves out the closing zero, so it equals the length of the text in the
        // buffer.
        const uint32_t copied =
            platform::GetProfileString(c.section, c.key, c.defaultValue, buffer, 64, Path());
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(copied, std::strlen(c.text));
    }
}

TEST_F(ProfileFile, TextIsCutToTheBuffer) {
    // The size counts the closing zero. With 6 bytes "hello world" is cut to the 5 characters
    // "hello", and 12 bytes are just enough for all 11. Defaults are cut by the same rule:
    // "abcdef" in 4 bytes becomes "abc".
    const struct {
        const char* key;
        const char* defaultValue;
        uint32_t size;
        const char* text;
        uint32_t copied;
    } kCases[] = {
        {"Text", "", 6, "hello", 5},     {"Text", "", 12, "hello world", 11},
        {"Text", "", 1, "", 0},          {"Missing", "abcdef", 4, "abc", 3},
        {"Missing", "abc", 4, "abc", 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.key << " in " << c.size);
        char buffer[16];
        // The filler makes a stray write visible. The largest size in the table is 12, so the
        // index checked below stays inside the 16 bytes.
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(
            platform::GetProfileString("Sound", c.key, c.defaultValue, buffer, c.size, Path()),
            c.copied);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.size], '#') << "written past the buffer";
    }
    // With a size of 0 there is no room even for the closing zero, so nothing may be written at
    // all.
    char untouched = '#';
    EXPECT_EQ(platform::GetProfileString("Sound", "Text", "", &untouched, 0, Path()), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST_F(ProfileFile, IntegersAreTheLeadingDigits) {
    // The number ends at the first character that does not fit, so "12abc" gives 12. A missing key
    // or an empty value gives the default, but a text without leading digits gives 0: "Text"
    // yields 0 and not 40. 4294967295 is 2^32 - 1, which wraps to -1 in a 32-bit int.
    const struct {
        const char* key;
        int defaultValue;
        int value;
    } kCases[] = {
        {"Enabled", 9, 0}, {"NumSFXChannels", 16, 12}, {"Negative", 0, -7}, {"Plus", 0, 5},
        {"Spaced", 0, 42}, {"Empty", 33, 33},          {"Missing", 40, 40}, {"Text", 40, 0},
        {"Huge", 0, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(platform::GetProfileInt("Sound", c.key, c.defaultValue, Path()), c.value);
    }
    // A missing file acts like an empty one: the default comes back.
    EXPECT_EQ(platform::GetProfileInt("Sound", "Enabled", 5, m_Dir.Native("absent.ini")), 5);
}

TEST(Profile, ReadsWindowsLineBreaksAByteOrderMarkAndAnyCaseOfTheName) {
    TempDir dir;
    // The three leading bytes are the UTF-8 byte order mark. Were they kept, the first line would
    // not begin with "[" and the section would be missed. A kept carriage return would make the
    // width 4 characters long instead of 3.
    dir.WriteFile("KAIDOMAR.INI", "\xEF\xBB\xBF[VideoState]\r\nWidth=800\r\nHeight=600\r\n");
    const std::string path = dir.Native("Kaidomar.ini");
    char buffer[8];
    EXPECT_EQ(platform::GetProfileString("VideoState", "Width", "", buffer, 8, path), 3u);
    EXPECT_STREQ(buffer, "800");
    EXPECT_EQ(platform::GetProfileInt("VideoState", "Height", 0, path), 600);
}

TEST(Profile, OversizedFilesAreNeitherReadNorRewritten) {
    TempDir dir;
    std::string big = "[Sound]\nEnabled=0\n";
    // This comment line alone is longer than the limit, so the file is too large although its
    // useful part is tiny.
    big += ";" + std::string(platform::kProfileFileLimit, 'x') + "\n";
    dir.WriteFile("big.ini", big);
    const std::string path = dir.Native("big.ini");
    // The file says 0, so the 7 shows that the default was used and the content was not.
    EXPECT_EQ(platform::GetProfileInt("Sound", "Enabled", 7, path), 7);
    // Rewriting a file whose content was not taken in would lose lines, so the write must fail and
    // leave every byte as it was.
    EXPECT_EQ(platform::WriteProfileString("Sound", "Enabled", "1", path), 0);
    EXPECT_EQ(dir.ReadFile("big.ini"), big);
}

TEST(Profile, WritesKeepEveryOtherLine) {
    const std::string original = "; keep me\n"
                                 "[Sound]\n"
                                 "Enabled=1   ; trailing text is part of the value\n"
                                 "NumSFXChannels = 12\n"
                                 "\n"
                                 "; about the video\n"
                                 "[VideoState]\n"
                                 "Width=800\n";
    // Each row holds the whole file as it should be afterwards. A rewritten entry loses the blanks
    // around its equals sign, whereas untouched entries keep theirs. Removing a section takes
    // everything up to the next header, including the blank line and the comment above
    // "[VideoState]". Removing a key from a section that does not exist succeeds and changes
    // nothing.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } kCases[] = {
        // An existing key keeps its place and its spelling.
        {"SOUND", "numsfxchannels", "16",
         "; keep me\n[Sound]\nEnabled=1   ; trailing text is part of the value\n"
         "NumSFXChannels=16\n\n; about the video\n[VideoState]\nWidth=800\n"},
        // A new key goes after the section's last entry.
        {"Sound", "MapSoundsEnabled", "0",
         "; keep me\n[Sound]\nEnabled=1   ; trailing text is part of the value\n"
         "NumSFXChannels = 12\nMapSoundsEnabled=0\n\n; about the video\n[VideoState]\n"
         "Width=800\n"},
        // A new section goes at the end.
        {"Language", "LanguageCharacter", "E", original + "[Language]\nLanguageCharacter=E\n"},
        // A null value removes the key, a null key the section.
        {"Sound", "Enabled", nullptr,
         "; keep me\n[Sound]\nNumSFXChannels = 12\n\n; about the video\n[VideoState]\n"
         "Width=800\n"},
        {"Sound", nullptr, nullptr, "; keep me\n[VideoState]\nWidth=800\n"},
        {"Missing", "Key", nullptr, original},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.section << " / " << (c.key ? c.key : "(null)"));
        // A new folder for each row makes every write start from the original text rather than
        // from the result of the row before.
        TempDir dir;
        dir.WriteFile("Kaidomar.ini", original);
        EXPECT_EQ(
            platform::WriteProfileString(c.section, c.key, c.value, dir.Native("Kaidomar.ini")), 1);
        EXPECT_EQ(dir.ReadFile("Kaidomar.ini"), c.expected);
    }
}

TEST(Profile, WritesMakeTheFileAndKeepItsLineBreaks) {
    TempDir dir;
    const std::string path = dir.Native("Kaidomar.ini");
    // The file does not exist yet. The first write makes the file and the section, and the second
    // has to find that section and add to it instead of opening another.
    ASSERT_EQ(platform::WriteProfileString("VideoState", "Width", "1024", path), 1);
    ASSERT_EQ(platform::WriteProfileString("VideoState", "Height", "768", path), 1);
    EXPECT_EQ(dir.ReadFile("Kaidomar.ini"), "[VideoState]\nWidth=1024\nHeight=768\n");
    EXPECT_EQ(platform::GetProfileInt("videostate", "height", 0, path), 768);

    // The rewritten line has to end as the file's other lines do, or the file would mix both kinds
    // of line break.
    dir.WriteFile("crlf.ini", "[Sound]\r\nEnabled=1\r\n");
    ASSERT_EQ(platform::WriteProfileString("Sound", "Enabled", "0", dir.Native("crlf.ini")), 1);
    EXPECT_EQ(dir.ReadFile("crlf.ini"), "[Sound]\r\nEnabled=0\r\n");

    // The file on disk is found whatever the case of the name, and no second file appears.
    dir.WriteFile("Other.INI", "[A]\nk=1\n");
    ASSERT_EQ(platform::WriteProfileString("A", "k", "2", dir.Native("other.ini")), 1);
    EXPECT_EQ(dir.ReadFile("Other.INI"), "[A]\nk=2\n");
    EXPECT_FALSE(dir.Exists("other.ini"));

    // The literal is split because a hex escape takes every hex digit that follows, and the "b" of
    // the next part is one.
    const std::string unicode = dir.Native("\xC3\x9C"
                                           "bersicht.ini");
    ASSERT_EQ(platform::WriteProfileString("A", "k", "3", unicode), 1);
    EXPECT_EQ(platform::GetProfileInt("A", "k", 0, unicode), 3);
}

TEST(Profile, WritesThatWouldAddLinesAreRefused) {
    TempDir dir;
    const std::string original = "[Sound]\nEnabled=1\n";
    dir.WriteFile("Kaidomar.ini", original);
    const std::string path = dir.Native("Kaidomar.ini");
    // A line break in a key or value, a "]" in a section name or an "=" in a key would read back
    // as something other than what was written. The first row would even add a whole section.
    // Empty names and a null section are refused as well.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } kCases[] = {
        {"Sound", "Enabled", "0\n[Evil]\nx=1"},
        {"Sound", "Enabled", "0\r"},
        {"Sound", "Ena=bled", "0"},
        {"Sound", "Ena\nbled", "0"},
        {"So]und", "Enabled", "0"},
        {"Sound", "", "0"},
        {"", "Enabled", "0"},
        {nullptr, "Enabled", "0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.section ? c.section : "(null)") << " / " << c.key);
        EXPECT_EQ(platform::WriteProfileString(c.section, c.key, c.value, path), 0);
    }
    // One comparison after all rows is enough, since a write that slipped through would still be
    // in the file.
    EXPECT_EQ(dir.ReadFile("Kaidomar.ini"), original);
    // The parent folder is missing, and the write fails instead of making it.
    EXPECT_EQ(platform::WriteProfileString("Sound", "Enabled", "0", dir.Native("no/folder.ini")),
              0);
}

// A file that is there but is not read tells the installed handler why, once per read; a
// missing file is an empty profile and tells nothing.
struct ProfileRefusal {
    // Holds the arguments of the latest report and the number of reports since the last reset.
    std::string path;
    std::string check;
    int64_t offset = 0;
    int count = 0;
};
// Global because the handler is a plain function without a parameter for user data.
ProfileRefusal g_Refusal;

void RecordRefusal(const char* path, const char* check, int64_t offset) {
    // The texts are copied into strings, so the record does not depend on how long the caller's
    // pointers stay valid.
    g_Refusal.path = path;
    g_Refusal.check = check;
    g_Refusal.offset = offset;
    ++g_Refusal.count;
}

TEST(Profile, RefusedFilesSayWhy) {
    TempDir dir;
    // The section and key lines take 18 bytes (8 + 10). Added to a filler as long as the limit,
    // they push the file 18 bytes over it.
    dir.WriteFile("big.ini",
                  "[Sound]\nEnabled=1\n" + std::string(platform::kProfileFileLimit, ';'));
    // Writing a file inside it makes "folder.ini" a folder.
    dir.WriteFile("folder.ini/inside", "x");
    // Here the filler is 18 bytes shorter, so the file is exactly as long as the limit.
    dir.WriteFile("limit.ini",
                  "[Sound]\nEnabled=1\n" + std::string(platform::kProfileFileLimit - 18, ';'));
    struct Case {
        const char* file;
        const char* check; // null: read, nothing reported
        int64_t offset;
    };
    const Case cases[] = {
        {"big.ini", "profile file is larger than 1 MiB", 1 << 20},
        {"folder.ini", "profile is a directory", -1},
        {"limit.ini", nullptr, 0}, // exactly 1 MiB is still read
        {"missing.ini", nullptr, 0},
    };
    platform::SetProfileRefusalHandler(RecordRefusal);
    for (const Case& c : cases) {
        // Cleared for each row, so that a count of 1 means one report for this read.
        g_Refusal = ProfileRefusal();
        const std::string path = dir.Native(c.file);
        // The default 7 differs from the 1 stored in the files, which shows whether the content
        // was used.
        const int value = platform::GetProfileInt("Sound", "Enabled", 7, path);
        if (!c.check) {
            EXPECT_EQ(g_Refusal.count, 0) << c.file;
            continue;
        }
        EXPECT_EQ(value, 7) << c.file;
        EXPECT_EQ(g_Refusal.count, 1) << c.file;
        EXPECT_EQ(g_Refusal.path, path) << c.file;
        EXPECT_EQ(g_Refusal.check, c.check) << c.file;
        EXPECT_EQ(g_Refusal.offset, c.offset) << c.file;
    }
    // No report is not enough: the value 1 proves that the file at the limit was really read.
    EXPECT_EQ(platform::GetProfileInt("Sound", "Enabled", 7, dir.Native("limit.ini")), 1);
    // The handler is shared by the whole process, so it is taken out again before other tests read
    // profiles.
    platform::SetProfileRefusalHandler(nullptr);
}

} // namespace profile_test
