#include "k_standard/K_File.h"

#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "platform/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace kfile_test {

using testing_support::TempDir;

std::string Bytes(size_t count) {
    std::string bytes(count, 0);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
}

std::u16string Text(const K_String& s) {
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : std::u16string();
}

class KFile : public ::testing::Test {
protected:
    void SetUp() override { m_SavedDirectory = platform::GetCurrentDirectory(); }
    void TearDown() override { platform::SetCurrentDirectory(m_SavedDirectory); }

    TempDir m_Dir;
    std::string m_SavedDirectory;
};

// A 100-byte disk file read through every open call that reaches the disk.
TEST_F(KFile, DiskFileReadsSeeksAndKnowsItsSize) {
    m_Dir.WriteFile("data.bin", Bytes(100));
    const std::u16string path = m_Dir.Engine("data.bin");
    K_File file;
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.CanWrite()) << "a disk file counts as writable (the system refuses)";
    EXPECT_EQ(file.GetSize(), 100);
    uint32_t size32 = 0;
    EXPECT_TRUE(file.GetSize32(size32));
    EXPECT_EQ(size32, 100u);

    char buffer[100];
    ASSERT_TRUE(file.Read(buffer, 10, 3));
    EXPECT_EQ(std::string(buffer, 30), Bytes(30));
    EXPECT_EQ(file.Tell(), 30);

    // Opened for reading: positions at or past the end are refused, so the end can be probed.
    EXPECT_TRUE(file.Seek(99));
    EXPECT_FALSE(file.Seek(100));
    EXPECT_FALSE(file.Seek(-1));
    EXPECT_EQ(file.Tell(), 99);
    EXPECT_TRUE(file.SeekRelative(-9));
    EXPECT_EQ(file.Tell(), 90);
    EXPECT_FALSE(file.SeekRelative(10));
    // All or nothing: 20 bytes asked, 10 there.
    EXPECT_FALSE(file.Read(buffer, 20, 1));
    EXPECT_FALSE(file.Write("x", 1, 1)) << "opened for reading";

    EXPECT_TRUE(file.Read(buffer, 0, 5)) << "nothing to read succeeds on an open file";
    EXPECT_FALSE(file.Read(nullptr, 1, 1));
    EXPECT_TRUE(file.Read(nullptr, 1, 0));

    K_String stored;
    EXPECT_TRUE(file.GetPath(stored));
    EXPECT_EQ(Text(stored), path);
    EXPECT_EQ(file.GetArchiveNode(), nullptr);

    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Read(buffer, 0, 5)) << "even nothing fails on a closed file";
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_FALSE(file.GetPath(stored));
    EXPECT_TRUE(stored.IsEmpty());
    EXPECT_FALSE(file.Close()) << "nothing was open";

    // OpenIn without an archive node is the disk alone.
    ASSERT_TRUE(file.OpenIn(path.c_str(), nullptr));
    EXPECT_EQ(file.GetSize(), 100);
}

TEST_F(KFile, OpenRefusesWhatIsNoFile) {
    m_Dir.WriteFile("folder/inside.txt", "x");
    K_List<K_ArchiveNode*> noArchives;
    noArchives.AddTail(nullptr); // null entries are skipped
    const std::u16string folder = m_Dir.Engine("folder");
    const std::u16string missing = m_Dir.Engine("missing.txt");
    K_File file;
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.Open(folder.c_str()));
    EXPECT_FALSE(file.Open((folder + u"\\").c_str()));
    EXPECT_FALSE(file.OpenIn(folder.c_str(), nullptr));
    EXPECT_FALSE(file.Open(missing.c_str()));
    EXPECT_FALSE(file.Open(u""));
    // Drive-letter paths stay absolute for the engine and name nothing on Linux, even when a
    // relative folder of that name exists.
    ASSERT_TRUE(platform::SetCurrentDirectory(m_Dir.Path()));
    m_Dir.WriteFile("C:/x.txt", "x");
    EXPECT_FALSE(file.Open(u"C:\\x.txt"));
    EXPECT_FALSE(file.OpenInArchives((folder + u"\\inside.txt").c_str(), noArchives))
        << "never the disk";
    EXPECT_FALSE(file.IsOpen());
    K_String stored;
    EXPECT_FALSE(file.GetPath(stored));
}

// The data names files in mixed case: each component is found whatever its case, an exact
// match first, else the first in byte order.
TEST_F(KFile, PathsAreFoundWhateverTheirCase) {
    m_Dir.WriteFile("Interface/Kaidomar.Dat", "mixed");
    m_Dir.WriteFile("Interface/kaidomar.dat", "lower");
    m_Dir.WriteFile("Interface/KAIDOMAR.TXT", "upper");
    m_Dir.WriteFile("Interface/kaidomar.txt", "lower-txt");
    m_Dir.WriteFile("Levels/One.lvl", "one");
    const struct {
        const char* request;
        const char* content;
    } kCases[] = {
        {"Interface/Kaidomar.Dat", "mixed"},
        {"interface/kaidomar.dat", "lower"},
        {"INTERFACE/Kaidomar.Dat", "mixed"},
        {"interface/KAIDOMAR.DAT", "mixed"}, // "Kaidomar.Dat" < "kaidomar.dat" in byte order
        {"interface/Kaidomar.txt", "upper"}, // "KAIDOMAR.TXT" < "kaidomar.txt"
        {"levels/one.LVL", "one"},
        {"LEVELS/./ONE.lvl", "one"},
        {"Levels/../interface/kaidomar.TXT", "upper"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        K_File file;
        ASSERT_TRUE(file.Open(m_Dir.Engine(c.request).c_str()));
        std::string content(static_cast<size_t>(file.GetSize()), 0);
        ASSERT_TRUE(file.Read(content.data(), 1, static_cast<uint32_t>(content.size())));
        EXPECT_EQ(content, c.content);
    }

    // Relative paths are found the same way from the current directory.
    ASSERT_TRUE(K_SetCurrentDirectory(m_Dir.Engine("INTERFACE").c_str()));
    uint32_t size = 0;
    EXPECT_TRUE(K_GetFileSize32(u"kaidomar.DAT", size));
    EXPECT_EQ(size, 5u);

    // Creating: existing folders (and an existing file) are found, missing parts keep their case.
    ASSERT_TRUE(platform::SetCurrentDirectory(m_Dir.Path()));
    K_File file;
    ASSERT_TRUE(file.Create(u"levels\\two.lvl"));
    ASSERT_TRUE(file.Create(u"LEVELS\\New\\Three.lvl"));
    ASSERT_TRUE(file.Create(u"levels\\ONE.LVL"));
    ASSERT_TRUE(file.Write("1", 1, 1));
    file.Close();
    EXPECT_TRUE(m_Dir.Exists("Levels/two.lvl"));
    EXPECT_TRUE(m_Dir.Exists("Levels/New/Three.lvl"));
    // Create deletes the old file first, so the new one takes the name as given (as Windows
    // would): there is never a second file differing only in case.
    EXPECT_EQ(m_Dir.ReadFile("Levels/ONE.LVL"), "1");
    EXPECT_FALSE(m_Dir.Exists("Levels/One.lvl"));
    EXPECT_FALSE(m_Dir.Exists("levels"));
}

TEST_F(KFile, CreateMakesANewFileUnderNewFolders) {
    m_Dir.WriteFile("old.txt", "old content");
    std::filesystem::permissions(m_Dir.Native("old.txt"), std::filesystem::perms(0444));
    K_File file;
    // An old file goes first, even a read-only one.
    ASSERT_TRUE(file.Create(m_Dir.Engine("old.txt").c_str()));
    EXPECT_TRUE(file.CanWrite());
    EXPECT_EQ(file.GetSize(), 0);
    ASSERT_TRUE(file.Write("abc", 1, 3));
    // A file created for writing takes any position, also past its end.
    EXPECT_TRUE(file.Seek(10));
    ASSERT_TRUE(file.Write("z", 1, 1, 1));
    EXPECT_EQ(file.Tell(), 11);
    EXPECT_FALSE(file.Seek(-1));
    EXPECT_TRUE(file.Write(nullptr, 0, 0));
    EXPECT_FALSE(file.Write(nullptr, 1, 1));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(m_Dir.ReadFile("old.txt"), std::string("abc\0\0\0\0\0\0\0z", 11));

    const std::u16string deep = m_Dir.Engine("a/b/c/new.txt");
    ASSERT_TRUE(file.Create(deep.c_str(), 1, 1));
    ASSERT_TRUE(file.Write("new", 3, 1));
    file.Close();
    EXPECT_EQ(m_Dir.ReadFile("a/b/c/new.txt"), "new");

    EXPECT_FALSE(file.Create(nullptr));
    EXPECT_FALSE(file.Create(m_Dir.Engine("a").c_str())) << "a folder";
    EXPECT_FALSE(file.Create(u"C:\\new.txt"));
}

TEST_F(KFile, MemoryFiles) {
    m_Dir.WriteFile("hundred.bin", Bytes(100));
    m_Dir.WriteFile("empty.bin", "");
    const std::u16string path = m_Dir.Engine("hundred.bin");
    std::vector<char> callerBuffer(4096, '#');
    K_File file;
    ASSERT_TRUE(file.OpenInMemory(path.c_str(), callerBuffer.data(), 4096));
    EXPECT_EQ(file.GetMode(), K_File::kMemory);
    EXPECT_EQ(file.GetSize(), 100);
    EXPECT_EQ(std::string(callerBuffer.data(), 100), Bytes(100)) << "read into the caller's buffer";
    EXPECT_FALSE(file.CanWrite());
    EXPECT_FALSE(file.Write("x", 1, 1));
    // Memory files take positions up to and including the end.
    EXPECT_TRUE(file.Seek(100));
    EXPECT_FALSE(file.Seek(101));
    ASSERT_TRUE(file.Seek(95));
    char buffer[16];
    EXPECT_FALSE(file.Read(buffer, 10, 1));
    EXPECT_EQ(file.Tell(), 95) << "a failed read does not move";
    ASSERT_TRUE(file.Read(buffer, 5, 1));
    EXPECT_EQ(std::string(buffer, 5), Bytes(100).substr(95));
    K_String stored;
    EXPECT_TRUE(file.GetPath(stored));
    EXPECT_EQ(Text(stored), path);
    file.Close();
    EXPECT_EQ(callerBuffer[0], Bytes(1)[0]) << "the caller's buffer is left alone";

    // Too small a caller buffer fails and is not freed (a free of a vector's block would be a
    // sanitizer error).
    EXPECT_FALSE(file.OpenInMemory(path.c_str(), callerBuffer.data(), 50));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.GetPath(stored));

    // Without a buffer the file owns one of the file's size.
    ASSERT_TRUE(file.OpenInMemoryIn(path.c_str(), nullptr, 0, nullptr));
    ASSERT_TRUE(file.Read(buffer, 1, 16));
    EXPECT_EQ(std::string(buffer, 16), Bytes(16));
    file.Close();

    EXPECT_FALSE(file.OpenInMemory(m_Dir.Engine("empty.bin").c_str(), nullptr, 0));
    EXPECT_FALSE(file.OpenInMemory(m_Dir.Engine("none.bin").c_str(), nullptr, 0));
    EXPECT_FALSE(file.OpenInMemory(nullptr, nullptr, 0));
}

TEST_F(KFile, SizesWholeReadsAndExistence) {
    m_Dir.WriteFile("hundred.bin", Bytes(100));
    m_Dir.WriteFile("empty.bin", "");
    const std::u16string hundred = m_Dir.Engine("hundred.bin");
    const std::u16string empty = m_Dir.Engine("empty.bin");
    const std::u16string none = m_Dir.Engine("none.bin");

    EXPECT_TRUE(K_FileExists(hundred.c_str()));
    EXPECT_TRUE(K_FileExists(empty.c_str()));
    EXPECT_FALSE(K_FileExists(none.c_str()));
    EXPECT_FALSE(K_FileExists(m_Dir.Engine().c_str())) << "a folder";
    EXPECT_FALSE(K_FileExists(nullptr));

    uint32_t size32 = 7;
    uint64_t size64 = 7;
    EXPECT_TRUE(K_GetFileSize32(hundred.c_str(), size32));
    EXPECT_EQ(size32, 100u);
    EXPECT_TRUE(K_GetFileSize64In(hundred.c_str(), size64, nullptr));
    EXPECT_EQ(size64, 100u);
    EXPECT_FALSE(K_GetFileSize32(none.c_str(), size32));
    EXPECT_EQ(size32, 0u) << "out is 0 on failure";
    size64 = 7;
    EXPECT_FALSE(K_GetFileSize64(none.c_str(), size64));
    EXPECT_EQ(size64, 0u);

    std::vector<char> buffer(100);
    EXPECT_EQ(K_ReadWholeFile(hundred.c_str(), buffer.data(), 100), 100u);
    EXPECT_EQ(std::string(buffer.data(), 100), Bytes(100));
    EXPECT_EQ(K_ReadWholeFile(hundred.c_str(), buffer.data(), 99), 0u) << "does not fit";
    EXPECT_EQ(K_ReadWholeFile(empty.c_str(), buffer.data(), 100), 0u);
    EXPECT_EQ(K_ReadWholeFileIn(none.c_str(), buffer.data(), 100, nullptr), 0u);
    EXPECT_EQ(K_ReadWholeFile(hundred.c_str(), nullptr, 100), 0u);
}

TEST_F(KFile, FileTimeIsAWindowsFileTime) {
    m_Dir.WriteFile("dated.txt", "x");
    // 2002-12-13 12:00:00.123456789 UTC: 126842544000000000 units of 100 ns from 1601 to that
    // second, worked out by hand from the day count (146097-day Gregorian cycles).
    using namespace std::chrono;
    const sys_time<nanoseconds> when{seconds(1039780800) + nanoseconds(123456789)};
    std::filesystem::last_write_time(m_Dir.Native("dated.txt"), file_clock::from_sys(when));
    EXPECT_EQ(K_GetFileTime(m_Dir.Engine("DATED.TXT").c_str()), 126842544001234567ull);
    EXPECT_EQ(K_GetFileTime(m_Dir.Engine("none.txt").c_str()), 0u);
    EXPECT_EQ(K_GetFileTime(m_Dir.Engine().c_str()), 0u) << "a folder is no file";
    EXPECT_EQ(K_GetFileTime(nullptr), 0u);
}

using Perms = std::filesystem::perms;

Perms Mode(const std::string& path) {
    return std::filesystem::status(path).permissions() & Perms::all;
}

TEST_F(KFile, AttributesAndDeletion) {
    m_Dir.WriteFile("file.txt", "x");
    const std::string native = m_Dir.Native("file.txt");
    const std::u16string path = m_Dir.Engine("FILE.txt");
    std::filesystem::permissions(native, Perms(0664));
    const struct {
        uint32_t flags;
        Perms mode;
    } kSteps[] = {
        {K_FILE_ATTRIBUTE_READONLY, Perms(0444)}, // every write bit goes
        {K_FILE_ATTRIBUTE_HIDDEN, Perms(0644)},   // no read-only flag: the owner may write again
        {K_FILE_ATTRIBUTE_READONLY | K_FILE_ATTRIBUTE_HIDDEN, Perms(0444)},
        {K_FILE_ATTRIBUTE_READONLY | K_FILE_ATTRIBUTE_NORMAL, Perms(0644)}, // normal overrides
        {K_FILE_ATTRIBUTE_READONLY, Perms(0444)},
        {0, Perms(0644)},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.flags);
        EXPECT_TRUE(K_SetFileAttributes(path.c_str(), step.flags));
        EXPECT_EQ(Mode(native), step.mode);
    }
    EXPECT_FALSE(K_SetFileAttributes(m_Dir.Engine("none").c_str(), 0));

    ASSERT_TRUE(K_SetFileAttributes(path.c_str(), K_FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(K_DeleteFile(path.c_str())) << "read-only files are deleted too";
    EXPECT_FALSE(m_Dir.Exists("file.txt"));
    EXPECT_FALSE(K_DeleteFile(path.c_str()));
    m_Dir.WriteFile("folder/x", "x");
    EXPECT_FALSE(K_DeleteFile(m_Dir.Engine("folder").c_str()));
    EXPECT_TRUE(m_Dir.Exists("folder/x"));
    EXPECT_FALSE(K_DeleteFile(nullptr));
}

TEST_F(KFile, Directories) {
    const std::u16string root = m_Dir.Engine();
    EXPECT_TRUE(K_IsDirectory(root.c_str()));
    EXPECT_TRUE(K_IsDirectory((root + u"\\").c_str()));
    EXPECT_TRUE(K_IsDirectory(u"\\")) << "the root of the file system";
    m_Dir.WriteFile("file", "x");
    EXPECT_FALSE(K_IsDirectory(m_Dir.Engine("file").c_str()));
    EXPECT_FALSE(K_IsDirectory(m_Dir.Engine("none").c_str()));
    EXPECT_FALSE(K_IsDirectory(nullptr));

    EXPECT_TRUE(K_CreateDirectoryPath(root.c_str())) << "already there";
    EXPECT_TRUE(K_CreateDirectoryPath(m_Dir.Engine("a/b/c").c_str()));
    EXPECT_TRUE(K_CreateDirectoryPath(m_Dir.Engine("x/y/").c_str())) << "trailing backslash";
    EXPECT_TRUE(K_IsDirectory(m_Dir.Engine("A/B/C").c_str()));
    EXPECT_TRUE(m_Dir.Exists("x/y"));
    EXPECT_FALSE(K_CreateDirectoryPath(m_Dir.Engine("file/sub").c_str())) << "under a file";
    EXPECT_FALSE(K_CreateDirectoryPath(nullptr));

    // The current directory in engine form, without a trailing backslash.
    ASSERT_TRUE(K_SetCurrentDirectory(m_Dir.Engine("A/b").c_str()));
    EXPECT_EQ(platform::GetCurrentDirectory(), m_Dir.Native("a/b"));
    const std::u16string expected = m_Dir.Engine("a/b");
    std::vector<char16_t> buffer(expected.size() + 1, u'#');
    ASSERT_TRUE(K_GetCurrentDirectory(buffer.data(), static_cast<uint32_t>(buffer.size())));
    EXPECT_EQ(std::u16string(buffer.data()), expected);
    EXPECT_FALSE(K_GetCurrentDirectory(buffer.data(), static_cast<uint32_t>(expected.size())))
        << "no room for the terminator";
    EXPECT_FALSE(K_GetCurrentDirectory(nullptr, 100));
    EXPECT_FALSE(K_SetCurrentDirectory(m_Dir.Engine("none").c_str()));
    EXPECT_FALSE(K_SetCurrentDirectory(nullptr));
    ASSERT_TRUE(K_SetCurrentDirectory(u"\\"));
    ASSERT_TRUE(K_GetCurrentDirectory(buffer.data(), static_cast<uint32_t>(buffer.size())));
    EXPECT_EQ(std::u16string(buffer.data()), u"") << "the root: directory + \\ + name still works";
}

struct Reported {
    std::vector<std::u16string> paths;
    std::vector<int> directoryFlags;
};

void Collect(const char16_t* path, void* user, int isDirectory) {
    auto* reported = static_cast<Reported*>(user);
    reported->paths.push_back(path);
    reported->directoryFlags.push_back(isDirectory);
}

class KFileWalk : public KFile {
protected:
    void SetUp() override {
        KFile::SetUp();
        for (const char* name : {"b.txt", "A.TXT", "c.dat", "README", ".hidden.txt", "Sub/x.txt",
                                 "Sub/Deeper/y.txt", "Sub/y.dat", "other/z.TXT", ".git/g.txt"})
            m_Dir.WriteFile(name, "x");
        ASSERT_TRUE(platform::SetCurrentDirectory(m_Dir.Path()));
    }

    Reported Walk(const char16_t* mask, const char16_t* directory, int flags) {
        Reported reported;
        K_ForEachFileIn(mask, directory, Collect, &reported, flags);
        return reported;
    }
};

TEST_F(KFileWalk, ReportsMatchesThenRecursesAfterThem) {
    const struct {
        const char16_t* mask;
        int flags;
        std::vector<std::u16string> paths;
    } kCases[] = {
        // Sorted by name ignoring case; names starting with '.' never appear.
        {u"*", 4, {u"A.TXT", u"b.txt", u"c.dat", u"README"}},
        {u"*.*", 4, {u"A.TXT", u"b.txt", u"c.dat", u"README"}}, // also names without a dot
        {u"*.txt", 4, {u"A.TXT", u"b.txt"}},
        {u"?.TXT", 4, {u"A.TXT", u"b.txt"}},
        {u"??.txt", 4, {}},
        {u"readme", 4, {u"README"}},
        {u"*", 8, {u"other", u"Sub"}},
        {u"*", 12, {u"A.TXT", u"b.txt", u"c.dat", u"other", u"README", u"Sub"}},
        // The folder's own matches first, then each subfolder in turn, depth first.
        {u"*.txt", 5, {u"A.TXT", u"b.txt", u"other\\z.TXT", u"Sub\\x.txt", u"Sub\\Deeper\\y.txt"}},
        {u"*", 9, {u"other", u"Sub", u"Sub\\Deeper"}},
        {u"*.txt", 1, {}}, // neither files nor folders asked for
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(Walk(c.mask, u"", c.flags).paths, c.paths);
    }

    const Reported mixed = Walk(u"*", u"", 12);
    EXPECT_EQ(mixed.directoryFlags, (std::vector<int>{0, 0, 0, 1, 0, 1}));

    // A folder gets its backslash; the paths reported start with it, as given.
    EXPECT_EQ(Walk(u"*.txt", u"sub", 5).paths,
              (std::vector<std::u16string>{u"sub\\x.txt", u"sub\\Deeper\\y.txt"}));
    const std::u16string absolute = m_Dir.Engine("Sub") + u"\\";
    EXPECT_EQ(Walk(u"*.dat", absolute.c_str(), 4).paths,
              (std::vector<std::u16string>{absolute + u"y.dat"}));
    EXPECT_TRUE(Walk(u"*", u"none", 13).paths.empty());
}

TEST_F(KFileWalk, MatchingSplitsThePatternAndCanMakeItAbsolute) {
    Reported reported;
    K_ForEachFileMatching(u"Sub\\*.txt", Collect, &reported, 4);
    EXPECT_EQ(reported.paths, (std::vector<std::u16string>{u"Sub\\x.txt"}));

    reported = Reported();
    K_ForEachFileMatching(u"Sub\\*.txt", Collect, &reported, 1 | 2 | 4);
    EXPECT_EQ(reported.paths, (std::vector<std::u16string>{m_Dir.Engine("Sub/x.txt"),
                                                           m_Dir.Engine("Sub/Deeper/y.txt")}));

    reported = Reported();
    K_ForEachFileMatching(u"*.dat", Collect, &reported, 1); // no 4 or 8: nothing happens
    EXPECT_TRUE(reported.paths.empty());

    reported = Reported();
    K_ForEachFile(Collect, &reported, 0);
    EXPECT_EQ(reported.paths,
              (std::vector<std::u16string>{u"A.TXT", u"b.txt", u"c.dat", u"README"}));
    reported = Reported();
    K_ForEachFile(Collect, &reported, 1);
    EXPECT_EQ(reported.paths.front(), m_Dir.Engine("A.TXT"));
}

TEST_F(KFileWalk, LinksBackUpDoNotLoopForever) {
    std::filesystem::create_directory_symlink("..", m_Dir.Native("Sub/Up"));
    std::filesystem::create_directory_symlink(".", m_Dir.Native("Sub/Deeper/Here"));
    std::filesystem::create_directory_symlink(m_Dir.Native("other"), m_Dir.Native("Sub/ToOther"));
    const Reported reported = Walk(u"*.txt", u"", 5);
    // A link to a folder beside the walk is followed once; links back up are not entered.
    EXPECT_EQ(reported.paths,
              (std::vector<std::u16string>{u"A.TXT", u"b.txt", u"other\\z.TXT", u"Sub\\x.txt",
                                           u"Sub\\Deeper\\y.txt", u"Sub\\ToOther\\z.TXT"}));
}

TEST_F(KFile, SafeWriterReplacesOnlyAfterACommit) {
    m_Dir.WriteFile("save/game.km1", "old");
    const std::u16string path = m_Dir.Engine("SAVE/game.km1");
    // Every entry of the folder, dot names included (the engine's walks skip those).
    auto entries = [&] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(m_Dir.Native("save")))
            ++count;
        return count;
    };
    {
        K_SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.GetFile().Write("new!", 1, 4));
        EXPECT_EQ(m_Dir.ReadFile("save/game.km1"), "old") << "nothing replaced before the commit";
        EXPECT_TRUE(writer.Commit());
    }
    EXPECT_EQ(m_Dir.ReadFile("save/game.km1"), "new!");
    EXPECT_FALSE(m_Dir.Exists("SAVE")) << "the existing folder was used";

    {
        K_SafeFileWriter writer; // dropped without a commit
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.GetFile().Write("lost", 1, 4));
    }
    EXPECT_EQ(m_Dir.ReadFile("save/game.km1"), "new!");

    {
        K_SafeFileWriter writer; // a failed write spoils the commit
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.GetFile().Write("part", 1, 4));
        EXPECT_FALSE(writer.GetFile().Write(nullptr, 1, 4));
        ASSERT_TRUE(writer.GetFile().Write("more", 1, 4));
        EXPECT_FALSE(writer.Commit());
        EXPECT_FALSE(writer.Commit()) << "the writer is closed";
    }
    EXPECT_EQ(m_Dir.ReadFile("save/game.km1"), "new!");

    {
        K_SafeFileWriter writer; // the file closed behind the writer's back
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.GetFile().Write("gone", 1, 4));
        writer.GetFile().Close();
        EXPECT_FALSE(writer.Commit());
    }
    EXPECT_EQ(m_Dir.ReadFile("save/game.km1"), "new!");
    EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";

    // A new file under new folders.
    K_SafeFileWriter writer;
    ASSERT_TRUE(writer.Open(m_Dir.Engine("profiles/one/settings.ini").c_str()));
    ASSERT_TRUE(writer.GetFile().Write("a=1", 1, 3));
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(m_Dir.ReadFile("profiles/one/settings.ini"), "a=1");
    EXPECT_FALSE(writer.Open(nullptr));
    EXPECT_FALSE(writer.Open(m_Dir.Engine("save").c_str())) << "names a folder";
}

// A safe writer's file gathers small writes: positions, sizes, seeks back and the bytes on
// disk are those of writing each piece at once, and a failure the file system shows only when
// the gathered bytes go out still spoils the commit.
TEST_F(KFile, SafeWriterGathersSmallWritesWithoutChangingWhatIsWritten) {
    const std::string bytes = Bytes(200000);
    const std::u16string path = m_Dir.Engine("save/big.km1");
    {
        K_SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        K_File& file = writer.GetFile();
        size_t at = 0;
        for (size_t piece = 1; at < bytes.size(); piece = piece % 13 + 1) {
            const size_t count = std::min(piece, bytes.size() - at);
            ASSERT_TRUE(file.Write(bytes.data() + at, 1, uint32_t(count)));
            at += count;
            ASSERT_EQ(file.Tell(), int64_t(at));
            if (at % 9973 < 13) {
                ASSERT_EQ(file.GetSize(), int64_t(at)) << "at " << at;
            }
        }
        // A block larger than what is gathered goes out whole, after what was gathered.
        ASSERT_TRUE(file.Write(bytes.data(), 1, 70000));
        EXPECT_EQ(file.GetSize(), 270000);
        // Going back to mend a word, then on at the end.
        ASSERT_TRUE(file.Seek(5));
        ASSERT_TRUE(file.Write("MEND", 1, 4));
        EXPECT_EQ(file.Tell(), 9);
        EXPECT_EQ(file.GetSize(), 270000);
        ASSERT_TRUE(file.Seek(270000));
        ASSERT_TRUE(file.Write("end", 1, 3, 1)); // flushed: on disk before Write returns
        EXPECT_EQ(file.GetSize(), 270003);
        EXPECT_TRUE(writer.Commit());
    }
    std::string expected = bytes + bytes.substr(0, 70000) + "end";
    expected.replace(5, 4, "MEND");
    EXPECT_TRUE(m_Dir.ReadFile("save/big.km1") == expected);

    // A size limit the gathered writes reach only at the commit.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = old;
    capped.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    int written = 1, committed = 1;
    {
        K_SafeFileWriter writer;
        if (writer.Open(path.c_str())) {
            for (int i = 0; i < 100; ++i) written = written && writer.GetFile().Write(bytes.data(), 1, 100);
            committed = writer.Commit();
        }
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(written) << "10,000 bytes fit the gathering block";
    EXPECT_FALSE(committed);
    EXPECT_TRUE(m_Dir.ReadFile("save/big.km1") == expected) << "the old file stays";
}

// ---------------------------------------------------------------------------------------------
// What stands at a path that is written: only regular files are replaced, a link is written
// through to its regular target without touching that target's mode, and devices, FIFOs and
// sockets are refused with a reason and left as they are.

enum class Node { kFifo, kSocket, kLinkToDevice, kLinkToFifo, kLinkLoop };

// Makes the node at path; the socket is bound for the test's whole run (its descriptor is kept).
void MakeNode(Node kind, const std::string& path, const std::string& fifoPath, int& socketFile) {
    switch (kind) {
    case Node::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Node::kSocket: {
        socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFile, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(socketFile, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        break;
    }
    case Node::kLinkToDevice:
        ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
        break;
    case Node::kLinkToFifo:
        ASSERT_EQ(mkfifo(fifoPath.c_str(), 0600), 0);
        ASSERT_EQ(symlink(fifoPath.c_str(), path.c_str()), 0);
        break;
    case Node::kLinkLoop:
        ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0);
        break;
    }
}

mode_t NodeType(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

TEST_F(KFile, WritesRefuseDevicesFifosAndSockets) {
    const struct {
        const char* name;
        Node kind;
        mode_t type; // what must still stand there afterwards
    } kCases[] = {
        {"fifo", Node::kFifo, S_IFIFO},
        {"socket", Node::kSocket, S_IFSOCK},
        {"link to a device", Node::kLinkToDevice, S_IFLNK},
        {"link to a fifo", Node::kLinkToFifo, S_IFLNK},
        {"link to itself", Node::kLinkLoop, S_IFLNK},
    };
    struct stat device {};
    ASSERT_EQ(stat("/dev/null", &device), 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string native = dir.Native("node");
        int socketFile = -1;
        MakeNode(c.kind, native, dir.Native("target-fifo"), socketFile);
        const std::u16string path = dir.Engine("node");

        K_ClearLastRefusal();
        K_File file;
        EXPECT_FALSE(file.Create(path.c_str()));
        EXPECT_NE(K_GetLastRefusal().find(native), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(NodeType(native), c.type);

        K_ClearLastRefusal();
        K_SafeFileWriter writer;
        EXPECT_FALSE(writer.Open(path.c_str()));
        EXPECT_NE(K_GetLastRefusal().find(native), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(NodeType(native), c.type);

        if (c.type != S_IFLNK) { // deleting a link deletes the link: see the next test
            K_ClearLastRefusal();
            EXPECT_FALSE(K_DeleteFile(path.c_str()));
            EXPECT_EQ(NodeType(native), c.type);
            EXPECT_NE(K_GetLastRefusal().find(native), std::string::npos) << K_GetLastRefusal();
        }
        if (socketFile >= 0) close(socketFile);
    }
    // /dev/null itself is still the device it was.
    struct stat after {};
    ASSERT_EQ(stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, device.st_rdev);
}

// A link is written through: it stays a link, its target gets the bytes, and a read-only
// target keeps its mode (it is never made writable to be replaced). Deleting a link deletes the
// link, not its target.
TEST_F(KFile, WritesGoThroughLinksAndLeaveTheTargetsMode) {
    m_Dir.WriteFile("real/log.txt", "old");
    m_Dir.WriteFile("real/locked.txt", "locked");
    m_Dir.WriteFile("real/save.km1", "old save");
    std::filesystem::permissions(m_Dir.Native("real/locked.txt"), Perms(0444));
    std::filesystem::permissions(m_Dir.Native("real/save.km1"), Perms(0640));
    ASSERT_EQ(symlink("real/log.txt", m_Dir.Native("log").c_str()), 0); // relative to the link
    ASSERT_EQ(symlink(m_Dir.Native("real/locked.txt").c_str(), m_Dir.Native("locked").c_str()),
              0);
    ASSERT_EQ(symlink("real/save.km1", m_Dir.Native("save").c_str()), 0);

    K_File file;
    ASSERT_TRUE(file.Create(m_Dir.Engine("log").c_str()));
    ASSERT_TRUE(file.Write("new", 1, 3));
    file.Close();
    EXPECT_EQ(NodeType(m_Dir.Native("log")), S_IFLNK);
    EXPECT_EQ(m_Dir.ReadFile("real/log.txt"), "new");

    if (file.Create(m_Dir.Engine("locked").c_str())) file.Close(); // only the root may write
    EXPECT_EQ(NodeType(m_Dir.Native("locked")), S_IFLNK);
    EXPECT_EQ(Mode(m_Dir.Native("real/locked.txt")), Perms(0444));

    K_SafeFileWriter writer;
    ASSERT_TRUE(writer.Open(m_Dir.Engine("save").c_str()));
    ASSERT_TRUE(writer.GetFile().Write("new save", 1, 8));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(NodeType(m_Dir.Native("save")), S_IFLNK);
    EXPECT_EQ(m_Dir.ReadFile("real/save.km1"), "new save");
    EXPECT_EQ(Mode(m_Dir.Native("real/save.km1")), Perms(0640));

    const std::string locked = m_Dir.ReadFile("real/locked.txt");
    EXPECT_TRUE(K_DeleteFile(m_Dir.Engine("locked").c_str()));
    EXPECT_EQ(NodeType(m_Dir.Native("locked")), mode_t(0));
    EXPECT_TRUE(m_Dir.Exists("real/locked.txt"));
    EXPECT_EQ(m_Dir.ReadFile("real/locked.txt"), locked);
    EXPECT_EQ(Mode(m_Dir.Native("real/locked.txt")), Perms(0444));
}

} // namespace kfile_test
