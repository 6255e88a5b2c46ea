/*
 * These tests pin down how K_String takes file paths apart and edits them, using
 * backslash-separated text. Tables of inputs with hand-written results drive the splitting and
 * end-of-path edits, and each failure is traced to its row. Cleared strings are told from empty
 * ones by GetSize, since the text comparison cannot see the difference. The last test changes the
 * working directory of the whole process, so it puts the old one back on every way out.
 */
#include "k_standard/K_String.h"

#include "platform/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace kstringpaths_test {

K_String Make(const char16_t* text) {
    K_String s;
    s.SetWide(text);
    return s;
}

// A null GetWide becomes an empty text, so a cleared string and an empty one compare equal here;
// check GetSize where the difference matters.
std::u16string Text(const K_String& s) {
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : std::u16string();
}

// One path, every question asked of it. Expected texts written out by hand from the rules.
struct PathCase {
    const char16_t* path;
    bool absolute;
    bool hasExtension;
    // Held without its dot. A trailing dot alone is no extension, yet the base name and
    // RemoveExtension still drop it: "name." gives "name".
    const char16_t* extension;
    const char16_t* fileName;         // with extension
    const char16_t* baseName;         // without
    const char16_t* directory;        // without backslash
    const char16_t* directorySlash;   // with
    const char16_t* withoutExtension; // RemoveExtension
};

// Only the last dot after the last backslash counts: "archive.tar.gz" splits before "gz", while
// "dir.d\file" has no extension. A file directly under the root keeps "\" as its directory in both
// forms, because removing the backslash would leave nothing.
const PathCase kPathCases[] = {
    {u"C:\\a\\b.txt", true, true, u"txt", u"b.txt", u"b", u"C:\\a", u"C:\\a\\", u"C:\\a\\b"},
    {u"\\x.txt", true, true, u"txt", u"x.txt", u"x", u"\\", u"\\", u"\\x"},
    {u"\\home\\user\\data", true, false, u"", u"data", u"data", u"\\home\\user", u"\\home\\user\\",
     u"\\home\\user\\data"},
    {u"models\\units\\a.mdl", false, true, u"mdl", u"a.mdl", u"a", u"models\\units",
     u"models\\units\\", u"models\\units\\a"},
    {u"name", false, false, u"", u"name", u"name", u"", u"", u"name"},
    {u"name.", false, false, u"", u"name.", u"name", u"", u"", u"name"},
    {u"archive.tar.gz", false, true, u"gz", u"archive.tar.gz", u"archive.tar", u"", u"",
     u"archive.tar"},
    {u"dir.d\\file", false, false, u"", u"file", u"file", u"dir.d", u"dir.d\\", u"dir.d\\file"},
    {u".profile", false, true, u"profile", u".profile", u"", u"", u"", u""},
    {u"dir\\", false, false, u"", u"", u"", u"dir", u"dir\\", u"dir\\"},
    {u"C:", false, false, u"", u"C:", u"C:", u"", u"", u"C:"},
    {u"C:x\\y", false, false, u"", u"y", u"y", u"C:x", u"C:x\\", u"C:x\\y"},
    {u"", false, false, u"", u"", u"", u"", u"", u""},
};

TEST(KStringPaths, PartsOfAPath) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kPathCases));
        const K_String path = Make(c.path);
        EXPECT_EQ(path.IsAbsolutePath(), c.absolute);
        EXPECT_EQ(path.HasExtension(), c.hasExtension);
        // Reused by the getters below, so each must replace the earlier result, even with an empty
        // one: for "name" the directory has to overwrite the base name.
        K_String out;
        path.GetExtension(out);
        EXPECT_EQ(Text(out), c.extension);
        path.GetFileName(out, 1);
        EXPECT_EQ(Text(out), c.fileName);
        path.GetFileName(out, 0);
        EXPECT_EQ(Text(out), c.baseName);
        path.GetDirectory(out, 0);
        EXPECT_EQ(Text(out), c.directory);
        path.GetDirectory(out, 1);
        EXPECT_EQ(Text(out), c.directorySlash);
        K_String cut = Make(c.path);
        cut.RemoveExtension();
        EXPECT_EQ(Text(cut), c.withoutExtension);

        // The result may be written into the string itself.
        K_String self = Make(c.path);
        // Source and destination are the same object here, so clearing the output before the path
        // has been read would lose the answer.
        self.GetDirectory(self, 1);
        EXPECT_EQ(Text(self), c.directorySlash);
        self = Make(c.path);
        self.GetFileName(self, 0);
        EXPECT_EQ(Text(self), c.baseName);
    }
}

TEST(KStringPaths, ClearedResults) {
    // A leading '.' and a lone backslash leave the text cleared, not an empty text.
    K_String s = Make(u".profile");
    s.RemoveExtension();
    // The size counts the closing zero: 0 means no text at all, 1 means an empty text.
    EXPECT_EQ(s.GetSize(), 0u);
    s = Make(u"\\");
    s.RemoveTrailingBackslash();
    EXPECT_EQ(s.GetSize(), 0u);
    // Results the rules call empty are an empty text.
    K_String out;
    Make(u"name").GetExtension(out);
    EXPECT_EQ(out.GetSize(), 1u);
}

TEST(KStringPaths, EditsAtTheEnd) {
    const struct {
        const char16_t* in;
        const char16_t* extension;
        // An extension already present wins, a trailing dot is reused, and a dot leading the
        // argument is not doubled.
        const char16_t* defaulted;
        const char16_t* added;   // AddTrailingBackslash
        // At most one backslash goes: "dir\\" with two at the end keeps one.
        const char16_t* removed; // RemoveTrailingBackslash
    } kCases[] = {
        {u"name", u"txt", u"name.txt", u"name\\", u"name"},
        {u"name.", u"txt", u"name.txt", u"name.\\", u"name."},
        {u"name.dat", u"txt", u"name.dat", u"name.dat\\", u"name.dat"},
        {u"name", u".txt", u"name.txt", u"name\\", u"name"},
        {u"dir.d\\name", u"txt", u"dir.d\\name.txt", u"dir.d\\name\\", u"dir.d\\name"},
        {u"dir\\", u"txt", u"dir\\.txt", u"dir\\", u"dir"},
        {u"dir\\\\", u"txt", u"dir\\\\.txt", u"dir\\\\", u"dir\\"},
        {u"", u"txt", u".txt", u"\\", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        K_String s = Make(c.in);
        s.DefaultExtension(c.extension);
        EXPECT_EQ(Text(s), c.defaulted);
        s = Make(c.in);
        s.AddTrailingBackslash();
        EXPECT_EQ(Text(s), c.added);
        s = Make(c.in);
        s.RemoveTrailingBackslash();
        EXPECT_EQ(Text(s), c.removed);
    }
    K_String never; // a string that never held text
    never.AddTrailingBackslash();
    EXPECT_EQ(Text(never), u"\\");
}

TEST(KStringPaths, CurrentDirectoryAndMakeAbsolute) {
    // A failed ASSERT returns from the test early; the destructor still restores the directory, so
    // later tests in the process are unaffected.
    struct RestoreDirectory {
        std::string saved = platform::GetCurrentDirectory();
        ~RestoreDirectory() { platform::SetCurrentDirectory(saved); }
    } restore;
    testing_support::TempDir dir;
    ASSERT_TRUE(platform::SetCurrentDirectory(dir.Path()));
    const std::u16string here = dir.Engine();

    K_String s;
    s.SetToCurrentDirectory(0);
    EXPECT_EQ(Text(s), here);
    s.SetToCurrentDirectory(1);
    EXPECT_EQ(Text(s), here + u"\\");

    const struct {
        const char16_t* in;
        // Owned strings rather than pointers, because the expected paths are built at run time
        // from the temporary directory.
        std::u16string out;
    } kCases[] = {
        {u"a\\b.txt", here + u"\\a\\b.txt"},
        {u"", here + u"\\"},
        {u"\\tmp\\x", u"\\tmp\\x"}, // a Linux absolute path
        {u"C:\\x", u"C:\\x"},       // a drive path stays as it is
        {u"C:x", here + u"\\C:x"},  // no backslash after the colon: relative
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        K_String path = Make(c.in);
        path.MakeAbsolute();
        EXPECT_EQ(Text(path), c.out);
    }

    // At the root the directory is empty, and paths still come out right.
    ASSERT_TRUE(platform::SetCurrentDirectory("/"));
    // Unlike GetDirectory, which answers "\" for the root, this form is empty. Joining it with a
    // backslash and "tmp" therefore gives "\tmp", not a doubled backslash.
    s.SetToCurrentDirectory(0);
    EXPECT_EQ(Text(s), u"");
    s.SetToCurrentDirectory(1);
    EXPECT_EQ(Text(s), u"\\");
    K_String path = Make(u"tmp");
    path.MakeAbsolute();
    EXPECT_EQ(Text(path), u"\\tmp");
}

} // namespace kstringpaths_test
