#include "k_standard/K_Registry.h"

#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "platform/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace kregistry_test {

using testing_support::TempDir;

const char kKeyPath[] = "Software\\Korvath Works\\Kaidomar\\Version 1.0";

std::u16string Text(const K_String& s) {
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : std::u16string();
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Each test has its own settings folder; "a run" is an open of the key and its close.
class KRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        m_PreviousFolder = platform::SetSettingsFolder(m_Dir.Native("config"));
    }
    void TearDown() override {
        K_CloseRegistryKey();
        platform::SetSettingsFolder(m_PreviousFolder);
    }
    void OpenKey() { K_OpenRegistryKey(K_String("Kaidomar"), 1.0f); }
    // The file as the settings' own writer makes it, with one key holding the values.
    void WriteSettings(const platform::SettingsKey& key) {
        platform::SettingsStore store;
        store.m_Keys.push_back(key);
        m_Dir.WriteFile("config/settings.txt", store.Serialize());
    }

    TempDir m_Dir;
    std::string m_PreviousFolder;
};

// First run: the key is new, so nothing is read, not even what this run wrote; the next run
// reads every value back exactly.
TEST_F(KRegistry, FirstRunReadsNothingAndTheSecondReadsEverything) {
    OpenKey();
    EXPECT_TRUE(K_RegistryWriteDword(K_String("Difficulty"), 3));
    EXPECT_TRUE(K_RegistryWriteDword(K_String("Brightness"), FloatBits(0.75f)));
    EXPECT_TRUE(K_RegistryWriteString(K_String("LastProfile"), K_String(u"Ærø \"Player\" \\1")));
    int value = -7;
    float number = -7.0f;
    K_String text("unchanged");
    EXPECT_FALSE(K_RegistryReadDword(K_String("Difficulty"), value));
    EXPECT_FALSE(K_RegistryReadFloat(K_String("Brightness"), number));
    EXPECT_FALSE(K_RegistryReadString(K_String("LastProfile"), text));
    EXPECT_EQ(value, -7);
    EXPECT_EQ(number, -7.0f);
    EXPECT_EQ(Text(text), u"unchanged");
    K_CloseRegistryKey();

    EXPECT_NE(m_Dir.ReadFile("config/settings.txt").find(std::string("[") + kKeyPath + "]\n"),
              std::string::npos);

    OpenKey();
    EXPECT_TRUE(K_RegistryReadDword(K_String("Difficulty"), value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(K_RegistryReadFloat(K_String("Brightness"), number));
    EXPECT_EQ(number, 0.75f);
    EXPECT_TRUE(K_RegistryReadString(K_String("LastProfile"), text));
    EXPECT_EQ(Text(text), u"Ærø \"Player\" \\1");
    // Written in this run, read in this run: the key existed before it.
    EXPECT_TRUE(K_RegistryWriteDword(K_String("GameSpeed"), 0xFFFFFFFFu));
    EXPECT_TRUE(K_RegistryReadDword(K_String("GameSpeed"), value));
    EXPECT_EQ(value, -1);
}

// Opening creates the key: a run that wrote nothing still makes the next one a second run.
TEST_F(KRegistry, TheKeyExistsFromItsFirstOpen) {
    OpenKey();
    K_CloseRegistryKey();
    OpenKey();
    EXPECT_TRUE(K_RegistryWriteDword(K_String("Maturity"), 1));
    int value = 0;
    EXPECT_TRUE(K_RegistryReadDword(K_String("Maturity"), value));
    EXPECT_EQ(value, 1);
}

// Values of the wrong type or too long for the 511-byte read count as absent.
TEST_F(KRegistry, TypeAndSizeChecks) {
    platform::SettingsKey key{kKeyPath, {}};
    platform::SettingsStore::SetValue(key, "Dword", platform::kSettingsDword,
                                      std::string("\x2a\0\0\0", 4));
    platform::SettingsStore::SetValue(key, "Four", platform::kSettingsString, "abcd");
    platform::SettingsStore::SetValue(key, "Long", platform::kSettingsString,
                                      std::string(600, 'x'));
    platform::SettingsStore::SetValue(key, "Edge", platform::kSettingsString,
                                      std::string(511, 'y'));
    platform::SettingsStore::SetValue(key, "Zero", platform::kSettingsString,
                                      std::string("ab\0cd", 5));
    WriteSettings(key);
    OpenKey();

    int value = -1;
    K_String text("kept");
    EXPECT_FALSE(K_RegistryReadDword(K_String("Four"), value)) << "four bytes of text";
    EXPECT_FALSE(K_RegistryReadString(K_String("Dword"), text));
    EXPECT_FALSE(K_RegistryReadString(K_String("Long"), text)) << "600 bytes";
    EXPECT_FALSE(K_RegistryReadDword(K_String("Missing"), value));
    EXPECT_EQ(value, -1);
    EXPECT_EQ(Text(text), u"kept");

    EXPECT_TRUE(K_RegistryReadDword(K_String("dWORD"), value)) << "names ignore case";
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(K_RegistryReadString(K_String("Edge"), text));
    EXPECT_EQ(text.GetLength(), 511u);
    EXPECT_TRUE(K_RegistryReadString(K_String("Zero"), text));
    EXPECT_EQ(Text(text), u"ab") << "the text ends at the first zero byte";
}

TEST_F(KRegistry, EmptyTextWritesNothing) {
    OpenKey();
    ASSERT_TRUE(K_RegistryWriteString(K_String("LastGame"), K_String("Dawn")));
    K_CloseRegistryKey();
    OpenKey();
    K_String empty;
    empty = "";
    EXPECT_TRUE(K_RegistryWriteString(K_String("LastGame"), empty));
    K_String text;
    EXPECT_TRUE(K_RegistryReadString(K_String("LastGame"), text));
    EXPECT_EQ(Text(text), u"Dawn");
}

TEST_F(KRegistry, NoKeyNoWritesNoReads) {
    EXPECT_FALSE(K_RegistryWriteDword(K_String("A"), 1)) << "never opened";
    OpenKey();
    K_CloseRegistryKey();
    EXPECT_FALSE(K_RegistryWriteDword(K_String("A"), 1));
    EXPECT_FALSE(K_RegistryWriteString(K_String("B"), K_String("x")));
    EXPECT_FALSE(K_RegistryWriteString(K_String("B"), K_String())) << "no key comes first";
    int value = 0;
    EXPECT_FALSE(K_RegistryReadDword(K_String("A"), value));
}

// The settings folder cannot be made (a file stands in its way): the game runs on defaults.
TEST_F(KRegistry, AKeyThatCannotOpenLeavesTheDefaults) {
    m_Dir.WriteFile("blocker", "not a folder");
    platform::SetSettingsFolder(m_Dir.Native("blocker/kaidomar"));
    OpenKey();
    EXPECT_FALSE(K_RegistryWriteDword(K_String("A"), 1));
    int value = 5;
    EXPECT_FALSE(K_RegistryReadDword(K_String("A"), value));
    EXPECT_EQ(value, 5);
}

// A write that does not reach the disk says so, and the value is not pretended to be there.
TEST_F(KRegistry, FailedWritesAreReported) {
    OpenKey();
    K_CloseRegistryKey();
    OpenKey();
    ASSERT_TRUE(K_RegistryWriteDword(K_String("Kept"), 1));
    std::filesystem::remove_all(m_Dir.Native("config"));
    EXPECT_FALSE(K_RegistryWriteDword(K_String("Lost"), 2));
    EXPECT_FALSE(K_RegistryWriteString(K_String("LostText"), K_String("x")));
    int value = 0;
    EXPECT_FALSE(K_RegistryReadDword(K_String("Lost"), value));
    EXPECT_TRUE(K_RegistryReadDword(K_String("Kept"), value));
}

// Writes go through a temporary file that is renamed: none is left behind, and other keys and
// values in the file survive.
TEST_F(KRegistry, WritesKeepTheRestOfTheFileAndLeaveNoTemporaryFile) {
    platform::SettingsStore store;
    platform::SettingsKey& other = store.AddKey("Software\\Other");
    platform::SettingsStore::SetValue(other, "Theirs", platform::kSettingsString, "yes");
    m_Dir.WriteFile("config/settings.txt", store.Serialize());

    OpenKey();
    ASSERT_TRUE(K_RegistryWriteDword(K_String("Mine"), 9));
    // Changed by someone else while the key is open: the next write keeps that change.
    std::string text = m_Dir.ReadFile("config/settings.txt");
    store.Parse(text.data(), text.size());
    platform::SettingsStore::SetValue(store.AddKey("Software\\Other"), "Later",
                                      platform::kSettingsDword, std::string(4, '\1'));
    m_Dir.WriteFile("config/settings.txt", store.Serialize());
    ASSERT_TRUE(K_RegistryWriteDword(K_String("Mine"), 10));
    K_CloseRegistryKey();

    text = m_Dir.ReadFile("config/settings.txt");
    platform::SettingsStore after;
    after.Parse(text.data(), text.size());
    ASSERT_EQ(after.m_Keys.size(), 2u);
    const platform::SettingsKey* theirs = after.FindKey("software\\other");
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(platform::SettingsStore::FindValue(*theirs, "Theirs"), nullptr);
    EXPECT_NE(platform::SettingsStore::FindValue(*theirs, "Later"), nullptr);
    const platform::SettingsKey* mine = after.FindKey(kKeyPath);
    ASSERT_NE(mine, nullptr);
    const platform::SettingsValue* value = platform::SettingsStore::FindValue(*mine, "Mine");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->bytes, std::string("\x0a\0\0\0", 4));

    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Native("config"))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// A FIFO (or anything else that is no regular file) in place of the settings file neither hangs
// the start nor opens: the game runs on its defaults and says why.
TEST_F(KRegistry, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
    std::filesystem::create_directories(m_Dir.Native("config"));
    const std::string fifo = m_Dir.Native("config/settings.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    K_ClearLastRefusal();
    std::future<std::string> opened = std::async(std::launch::async, [this] {
        OpenKey();
        return K_GetLastRefusal();
    });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked open go, so that the test ends and reports the fault.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
        opened.wait();
        FAIL() << "opening the key waited on the FIFO";
    }
    EXPECT_NE(opened.get().find(fifo), std::string::npos);
    EXPECT_FALSE(K_RegistryWriteDword(K_String("A"), 1));
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A write changes the one line of its value (or adds one to its key) and leaves every other
// line as it was: comments, blank lines, lines the parser does not know and their line ends. A
// value keeps the name it has in the file, as a registry value keeps its case.
TEST_F(KRegistry, WritesKeepCommentsAndUnknownLinesInPlace) {
    const std::string key = std::string("[") + kKeyPath + "]";
    const std::string before = "# my notes\n"
                               "; keep this\n"
                               "\n" +
                               key +
                               "\r\n"
                               "\"Width\"=dword:00000400\r\n"
                               "some line a newer version wrote\n"
                               "\"Name\"=\"Anne\"   \n"
                               "\n"
                               "# before the next key\n"
                               "[Software\\Other]\n"
                               "\"Theirs\"=\"yes\"";
    m_Dir.WriteFile("config/settings.txt", before);
    OpenKey();
    ASSERT_TRUE(K_RegistryWriteDword(K_String("width"), 0x500));
    ASSERT_TRUE(K_RegistryWriteString(K_String("Added"), K_String("new")));
    ASSERT_TRUE(K_RegistryWriteString(K_String("Name"), K_String("Anne")));
    K_CloseRegistryKey();
    const std::string expected = "# my notes\n"
                                 "; keep this\n"
                                 "\n" +
                                 key +
                                 "\r\n"
                                 "\"Width\"=dword:00000500\r\n"
                                 "some line a newer version wrote\n"
                                 "\"Name\"=\"Anne\"   \n"
                                 "\"Added\"=\"new\"\n"
                                 "\n"
                                 "# before the next key\n"
                                 "[Software\\Other]\n"
                                 "\"Theirs\"=\"yes\"";
    EXPECT_EQ(m_Dir.ReadFile("config/settings.txt"), expected);

    // A key that is not in the file yet goes to its end, after what was there.
    m_Dir.WriteFile("config/settings.txt", "# only a comment");
    OpenKey();
    ASSERT_TRUE(K_RegistryWriteDword(K_String("A"), 1));
    K_CloseRegistryKey();
    EXPECT_EQ(m_Dir.ReadFile("config/settings.txt"),
              "# only a comment\n\n" + key + "\n\"A\"=dword:00000001\n");
}

// A settings file that is a link (to a dotfiles folder, say) stays a link: the write goes to its
// target, through a temporary file beside the target, and the target keeps its mode.
TEST_F(KRegistry, WritesGoThroughALinkToItsTarget) {
    m_Dir.WriteFile("dotfiles/kaidomar.txt", "# mine\n");
    std::filesystem::permissions(m_Dir.Native("dotfiles/kaidomar.txt"),
                                 std::filesystem::perms(0640));
    std::filesystem::create_directories(m_Dir.Native("config"));
    ASSERT_EQ(symlink("../dotfiles/kaidomar.txt", m_Dir.Native("config/settings.txt").c_str()),
              0);
    OpenKey();
    ASSERT_TRUE(K_RegistryWriteDword(K_String("A"), 2));
    K_CloseRegistryKey();

    EXPECT_TRUE(std::filesystem::is_symlink(m_Dir.Native("config/settings.txt")));
    EXPECT_EQ(m_Dir.ReadFile("dotfiles/kaidomar.txt"),
              std::string("# mine\n\n[") + kKeyPath + "]\n\"A\"=dword:00000002\n");
    EXPECT_EQ(std::filesystem::status(m_Dir.Native("dotfiles/kaidomar.txt")).permissions(),
              std::filesystem::perms(0640));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(m_Dir.Native("dotfiles")))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside the target";
}

// ---------------------------------------------------------------------------------------------
// The settings file format

// Every byte survives the escapes, in names and in texts.
TEST(SettingsFile, AllBytesSurviveAWriteAndRead) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    platform::SettingsStore store;
    platform::SettingsKey& key = store.AddKey("Software\\Test");
    platform::SettingsStore::SetValue(key, all, platform::kSettingsString, all + all);
    platform::SettingsStore::SetValue(key, "n", platform::kSettingsDword, "\x78\x56\x34\x12");
    std::string text = store.Serialize();
    EXPECT_NE(text.find("\"n\"=dword:12345678\n"), std::string::npos) << text;

    platform::SettingsStore read;
    read.Parse(text.data(), text.size());
    ASSERT_EQ(read.m_Keys.size(), 1u);
    ASSERT_EQ(read.m_Keys[0].values.size(), 2u);
    EXPECT_EQ(read.m_Keys[0].values[0].name, all);
    EXPECT_EQ(read.m_Keys[0].values[0].bytes, all + all);
    EXPECT_EQ(read.Serialize(), text);
}

struct LineCase {
    const char* line;
    const char* name; // null: the line is skipped
    uint32_t type;
    const char* bytes;
    size_t size;
};
const LineCase kLineCases[] = {
    {"\"a\"=dword:1", "a", platform::kSettingsDword, "\1\0\0\0", 4},
    {"  \"a\" = DWORD:FfFfFfFf \r", "a", platform::kSettingsDword, "\xff\xff\xff\xff", 4},
    {"\"a\"=dword:123456789", nullptr, 0, "", 0},
    {"\"a\"=dword:", nullptr, 0, "", 0},
    {"\"a\"=dword:12g", nullptr, 0, "", 0},
    {"\"a\"=\"x\" junk", nullptr, 0, "", 0},
    {"\"a\"=\"bad \\q escape\"", nullptr, 0, "", 0},
    {"\"a\"=\"short \\x4\"", nullptr, 0, "", 0},
    {"\"a\"=\"open", nullptr, 0, "", 0},
    {"\"a\"=\"trailing backslash\\", nullptr, 0, "", 0},
    {"\"a\"", nullptr, 0, "", 0},
    {"\"a\"=", nullptr, 0, "", 0},
    {"a=\"unquoted name\"", nullptr, 0, "", 0},
    {"\"\"=\"\"", "", platform::kSettingsString, "", 0},
    {"\"a\"=\"\\x00\\\"\\\\\tz\"", "a", platform::kSettingsString, "\0\"\\\tz", 5},
    {"# \"a\"=dword:1", nullptr, 0, "", 0},
};

TEST(SettingsFile, LinesThatDoNotParseAreSkipped) {
    for (const LineCase& c : kLineCases) {
        std::string text = std::string("[K]\n") + c.line + "\n";
        platform::SettingsStore store;
        store.Parse(text.data(), text.size());
        ASSERT_EQ(store.m_Keys.size(), 1u) << c.line;
        const auto& values = store.m_Keys[0].values;
        if (!c.name) {
            EXPECT_TRUE(values.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(values.size(), 1u) << c.line;
        EXPECT_EQ(values[0].name, c.name) << c.line;
        EXPECT_EQ(values[0].type, c.type) << c.line;
        EXPECT_EQ(values[0].bytes, std::string(c.bytes, c.size)) << c.line;
    }
}

// Values belong to the key line above them; a broken key line ends the key before it instead of
// handing its values to that key.
TEST(SettingsFile, KeysAndTheirValues) {
    const std::string text = "\"orphan\"=dword:1\r\n"
                             "[First]\r\n"
                             "\"a\"=dword:1\r\n"
                             "[Broken\r\n"
                             "\"b\"=dword:2\r\n"
                             "  [Sec]ond] \r\n"
                             "\"c\"=dword:3\n"
                             "\"C\"=dword:4\n"
                             "[first]\n"
                             "\"d\"=dword:5";
    platform::SettingsStore store;
    store.Parse(text.data(), text.size());
    ASSERT_EQ(store.m_Keys.size(), 2u);
    EXPECT_EQ(store.m_Keys[0].path, "First");
    ASSERT_EQ(store.m_Keys[0].values.size(), 2u) << "a, and d from the same key met again";
    EXPECT_EQ(store.m_Keys[0].values[1].name, "d");
    EXPECT_EQ(store.m_Keys[1].path, "Sec]ond");
    ASSERT_EQ(store.m_Keys[1].values.size(), 1u) << "the later of two names that differ in case";
    EXPECT_EQ(store.m_Keys[1].values[0].bytes, std::string("\4\0\0\0", 4));
}

// The folder: the one set, else $XDG_CONFIG_HOME/kaidomar when that is absolute, else
// ~/.config/kaidomar.
TEST(SettingsFile, FolderFollowsTheXdgRules) {
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    std::optional<std::string> xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
    std::string previous = platform::SetSettingsFolder("");

    setenv("HOME", "/home/player", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(platform::GetSettingsPath(), "/cfg/kaidomar/settings.txt");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(platform::GetSettingsPath(), "/home/player/.config/kaidomar/settings.txt");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::GetSettingsPath(), "/home/player/.config/kaidomar/settings.txt");
    platform::SetSettingsFolder("/tmp/elsewhere");
    EXPECT_EQ(platform::GetSettingsPath(), "/tmp/elsewhere/settings.txt");

    platform::SetSettingsFolder(previous);
    if (xdg)
        setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (home)
        setenv("HOME", home->c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace kregistry_test
