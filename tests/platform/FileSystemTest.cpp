/*
 * Checks wildcard matching, path lookup that ignores case, opening for reading, and replacing a
 * file through a temporary one. The matching test is a plain table, while the other tests build
 * real files in a TempDir of their own. Several of them ask for a name in a different case from
 * the one on disk, so path lookup is also exercised through the open and replace calls.
 */
#include "platform/FileSystem.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace filesystem_test {

using testing_support::TempDir;

TEST(FileSystem, WildcardsFollowWindowsRules) {
    const struct {
        const char* mask;
        const char* name;
        bool match;
    } kCases[] = {
        {"*", "anything.at.all", true},
        {"*", "", true},
        {"*.*", "README", true}, // "*.*" also takes names without a dot
        {"*.*", "a.b", true},
        {"a.*", "a", true},
        {"a.*", "ab", false},
        {"*.txt", "notes.TXT", true},
        {"*.txt", "notes.txt.bak", false},
        {"*.txt", "txt", false},
        {"NOTES.*", "notes.txt", true},
        {"?.txt", "a.txt", true},
        {"?.txt", ".txt", false},
        {"?.txt", "ab.txt", false},
        {"?.txt", "\xC3\xA9.txt", true},         // one character, two bytes
        {"\xC3\x89.txt", "\xC3\xA9.txt", false}, // only ASCII letters fold
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"", "a", false},
        {"", "", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mask << " / " << c.name);
        EXPECT_EQ(platform::MatchWildcard(c.mask, c.name), c.match);
    }
}

TEST(FileSystem, ResolvePathIsDeterministic) {
    TempDir dir;
    // These three folder names differ in case alone, so the test needs a file system that tells
    // cases apart.
    dir.WriteFile("Data/Kaidomar.dat", "");
    dir.WriteFile("data/kaidomar.DAT", "");
    dir.WriteFile("DATA/x", "");
    const std::string root = dir.Path();
    // A part that exists as written is kept; otherwise the matching entry that sorts first by
    // bytes wins, capitals before small letters. For "/dAtA/KAIDOMAR.DAT" that is "DATA", which
    // holds just "x", so the last part stays as asked: the lookup does not go back to try "Data"
    // or "data".
    const struct {
        std::string request;
        std::string resolved;
    } kCases[] = {
        {root + "/data/kaidomar.DAT", root + "/data/kaidomar.DAT"}, // exact
        {root + "/Data/Kaidomar.dat", root + "/Data/Kaidomar.dat"},
        {root + "/dAtA/KAIDOMAR.DAT", root + "/DATA/KAIDOMAR.DAT"}, // "DATA" < "Data" < "data"
        {root + "/dAtA/x", root + "/DATA/x"},
        {root + "/data/X", root + "/data/X"}, // no match in "data": kept
        {root + "/None/Sub/File", root + "/None/Sub/File"},
        {root + "//DATA//x", root + "//DATA//x"}, // exists as written
        {root + "/daTA/", root + "/DATA/"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(platform::ResolvePath(c.request), c.resolved);
    }
}

TEST(FileSystem, OnlyRegularFilesOpenForReading) {
    TempDir dir;
    dir.WriteFile("f", "abc");
    ASSERT_EQ(mkfifo(dir.Native("pipe").c_str(), 0600), 0);
    EXPECT_EQ(platform::OpenFileForReading(dir.Native("pipe")), platform::kInvalidFile)
        << "a FIFO must neither hang nor open";
    EXPECT_EQ(platform::OpenFileForReading(dir.Path()), platform::kInvalidFile);
    // The file on disk is "f", so this open also depends on the lookup without case.
    const int file = platform::OpenFileForReading(dir.Native("F"));
    ASSERT_NE(file, platform::kInvalidFile);
    char buffer[4];
    EXPECT_TRUE(platform::ReadFile(file, buffer, 3));
    // The three bytes of "abc" are used up, and a read that cannot be filled reports failure.
    EXPECT_FALSE(platform::ReadFile(file, buffer, 1));
    EXPECT_TRUE(platform::CloseFile(file));
}

TEST(FileSystem, ReplacementLeavesNoTraceWhenDiscarded) {
    TempDir dir;
    dir.WriteFile("target", "old");
    platform::Replacement replacement;
    ASSERT_TRUE(platform::CreateReplacement(dir.Native("TARGET"), replacement));
    EXPECT_EQ(replacement.target, dir.Native("target"));
    // The temporary file sits beside its target, hence on the same file system, which a rename
    // between the two would need.
    EXPECT_EQ(std::filesystem::path(replacement.temporaryPath).parent_path(), dir.Path());
    ASSERT_TRUE(platform::WriteFile(replacement.file, "x", 1));
    platform::DiscardReplacement(replacement);
    EXPECT_EQ(dir.ReadFile("target"), "old");
    // One entry means that the target is there and the temporary file is gone.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // The same object is used again after the discard, so no state of the first round may linger
    // in it.
    ASSERT_TRUE(platform::CreateReplacement(dir.Native("target"), replacement));
    ASSERT_TRUE(platform::WriteFile(replacement.file, "new", 3));
    EXPECT_TRUE(platform::CommitReplacement(replacement));
    EXPECT_EQ(dir.ReadFile("target"), "new");
    EXPECT_EQ(replacement.file, platform::kInvalidFile);
    EXPECT_FALSE(platform::CreateReplacement(dir.Native("none/target"), replacement));
}

} // namespace filesystem_test
