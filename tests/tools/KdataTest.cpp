// The data tool run as a modder runs it: the built kdata binary on temporary folders.
#include "formats/V2EWriter.h"
#include "k_standard/K_Archive.h"
#include "k_standard/K_String.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kdata_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs the data tool through the shell and checks archives by packing, listing and extracting
// them, with the engine's own reader as a second judge of what was packed. Each test owns a
// temporary folder, places its input there, passes quoted paths to Kdata and then compares the
// exit code, the merged output and the files left on disk. File trees are compared as sets of name
// and content pairs, so the order in which a directory is walked plays no part.
struct ToolRun {
    int exitCode;
    std::string out; // stdout and stderr together
};

// The arguments reach the shell as given, so callers must quote their own paths. The redirection
// at the end merges stderr into the captured text, which lets a test search for a message without
// knowing which stream carried it.
ToolRun Kdata(const std::string& arguments) {
    ToolRun run{-1, ""};
    run.exitCode = testing_support::RunCommand(
        std::string("'") + KDATA_PATH + "' " + arguments + " 2>&1", &run.out);
    return run;
}

// Single quotes keep spaces and shell characters in a path literal; the path itself must hold no
// single quote.
std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kdata-XXXXXX").string();
        // mkdtemp replaces the six X characters inside the string itself, so pattern holds the
        // real folder name only after this call. A constructor cannot use the fatal ASSERT macros,
        // so a failure ends the process.
        if (!mkdtemp(pattern.data())) std::abort();
        m_Path = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        // The error code overload reports file system failures without throwing, which matters in
        // a destructor.
        fs::remove_all(m_Path, error);
    }
    const fs::path& Path() const { return m_Path; }
    void Write(const std::string& relative, const Bytes& bytes) const {
        const fs::path path = m_Path / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool is started. Opening alone creates the file, which is how an empty vector gives
        // an empty file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    fs::path m_Path;
};

// A file that cannot be opened reads as empty, so a comparison with empty bytes does not prove
// that the file exists.
Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Every regular file under a folder, relative, with its bytes.
std::set<std::pair<std::string, Bytes>> Tree(const fs::path& root) {
    std::set<std::pair<std::string, Bytes>> files;
    // The iterator does not descend into linked folders by default. Folders themselves are not
    // recorded, so an empty one leaves no trace in the result.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert(
                {entry.path().lexically_relative(root).generic_string(), Read(entry.path())});
    return files;
}

// The set drops order and repeats, so a comparison proves which lines were printed, not how often.
// A newline at the end adds no empty line: "a\nb\n" gives just "a" and "b".
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(Kdata, PackListExtractRoundTrip) {
    TempFolder work;
    const fs::path source = work.Path() / "src";
    // The fixed seed gives the same noise on each run, so whether it compresses does not vary.
    std::mt19937 random(5);
    Bytes noise(5000);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    Bytes text;
    while (text.size() < 20000) {
        const std::string line = "unit " + std::to_string(text.size() % 97) + " walks north\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    work.Write("src/Models/Units/Archer.MDL", text);
    work.Write("src/Models/tree.mdl", Text("tree"));
    work.Write("src/noise.bin", noise);
    work.Write("src/empty.txt", Bytes());
    work.Write("src/Interface/Text/English.txt", Text("Hello"));
    // Names that start with a dot, folder or file, must stay out of the archive; the listing and
    // the extracted tree are both checked for that.
    work.Write("src/.svn/entries", Text("not data"));
    work.Write("src/.hidden.txt", Text("not data"));

    const fs::path archive = work.Path() / "out.v2e";
    ToolRun pack = Kdata("v2e pack " + Quote(source) + " " + Quote(archive));
    ASSERT_EQ(pack.exitCode, 0) << pack.out;

    ToolRun list = Kdata("v2e list " + Quote(archive));
    ASSERT_EQ(list.exitCode, 0) << list.out;
    EXPECT_EQ(Lines(list.out),
              (std::set<std::string>{"Models\\Units\\Archer.MDL", "Models\\tree.mdl", "noise.bin",
                                     "empty.txt", "Interface\\Text\\English.txt"}));

    // The engine reads it: the text was worth compressing, the noise was not, and no entry
    // claims compression with equal sizes.
    K_Archive reader;
    K_String enginePath;
    std::string native = archive.string();
    // The reader is given its path with backslashes, while the tool gets the native form.
    std::replace(native.begin(), native.end(), '/', '\\');
    enginePath.SetNarrow(native.c_str());
    ASSERT_EQ(reader.Open(enginePath, 0, 0), 1);
    for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
        const K_ArchiveEntry* pEntry = reader.GetEntry(i);
        if (pEntry->m_Compressed) {
            EXPECT_LT(pEntry->m_StoredSize, pEntry->m_UnpackedSize) << i;
        }
    }
    K_String textName;
    // The member was packed as Archer.MDL under mixed-case folders; finding it in lower case shows
    // that the engine's lookup ignores case.
    textName.SetNarrow("models\\units\\archer.mdl");
    const uint32_t textIndex = reader.FindEntry(textName);
    ASSERT_NE(textIndex, K_ARCHIVE_NOT_FOUND);
    EXPECT_NE(reader.GetEntry(textIndex)->m_Compressed, 0u);
    reader.Close();

    const fs::path target = work.Path() / "dst";
    ToolRun extract = Kdata("v2e extract " + Quote(archive) + " " + Quote(target));
    ASSERT_EQ(extract.exitCode, 0) << extract.out;
    auto expected = Tree(source);
    // Erasing needs the exact pair, so the content must match what was written above; otherwise
    // the entry would stay and the comparison would fail.
    expected.erase({".svn/entries", Text("not data")});
    expected.erase({".hidden.txt", Text("not data")});
    EXPECT_EQ(Tree(target), expected);
}

// Member names come from the archive: any that could land outside the folder makes the whole
// extract refuse, before a single file is written.
TEST(Kdata, ExtractRefusesNamesThatLeaveTheFolder) {
    // The names cover climbing with either slash, a leading backslash and a drive letter. An empty
    // or single-dot component, as in the sixth and the last name, would not climb but is refused
    // as well.
    const char* const kNames[] = {"..\\evil",       "sub\\..\\..\\evil", "\\evil", "C:\\evil",
                                  "sub/../../evil", "sub\\\\evil",       "..",     "sub\\.\\evil"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        TempFolder work;
        V2EWriter writer;
        // The harmless member comes first, so a tool that checked names only while writing would
        // leave fine.txt behind and fail the empty-folder check.
        ASSERT_TRUE(writer.AddMember("fine.txt", Text("fine"), V2EStorage::Stored));
        ASSERT_TRUE(writer.AddMember(name, Text("evil"), V2EStorage::Stored));
        const fs::path archive = work.Path() / "crafted.v2e";
        ASSERT_TRUE(writer.WriteFile(archive.string()));
        // The target lies three levels down so that a name climbing one level, such as "..\evil",
        // would land in a/b, still under the work folder, where the file count below catches it.
        const fs::path target = work.Path() / "a" / "b" / "dst";
        fs::create_directories(target);

        ToolRun extract = Kdata("v2e extract " + Quote(archive) + " " + Quote(target));
        EXPECT_NE(extract.exitCode, 0);
        EXPECT_NE(extract.out.find("refusing"), std::string::npos) << extract.out;
        EXPECT_TRUE(fs::is_empty(target));
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u) << "only the archive itself";
    }
}

// Symbolic links already in the target folder are not followed out of it, neither for folders
// (not even to create one) nor for the file itself.
TEST(Kdata, ExtractDoesNotFollowLinksOutOfTheFolder) {
    TempFolder work;
    V2EWriter writer;
    ASSERT_TRUE(writer.AddMember("link\\evil.txt", Text("evil"), V2EStorage::Stored));
    ASSERT_TRUE(writer.AddMember("link\\sub\\evil.txt", Text("evil"), V2EStorage::Stored));
    ASSERT_TRUE(writer.AddMember("file.txt", Text("evil"), V2EStorage::Stored));
    ASSERT_TRUE(writer.AddMember("fine\\ok.txt", Text("ok"), V2EStorage::Stored));
    const fs::path archive = work.Path() / "a.v2e";
    ASSERT_TRUE(writer.WriteFile(archive.string()));
    const fs::path target = work.Path() / "dst";
    const fs::path outside = work.Path() / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    work.Write("outside/victim.txt", Text("victim"));
    fs::create_directory_symlink(outside, target / "link");
    fs::create_symlink(outside / "victim.txt", target / "file.txt");

    ToolRun extract = Kdata("v2e extract " + Quote(archive) + " " + Quote(target));
    EXPECT_NE(extract.exitCode, 0);
    EXPECT_EQ(Tree(outside),
              (std::set<std::pair<std::string, Bytes>>{{"victim.txt", Text("victim")}}));
    // Unlike a bad name, a link in the way does not stop the whole extract: this member was added
    // last and must still be written, although the exit code reports failure.
    EXPECT_EQ(Read(target / "fine" / "ok.txt"), Text("ok"));
}

TEST(Kdata, BadInputGetsAMessageAndAFailingExit) {
    TempFolder work;
    work.Write("junk.v2e", Text("this is not an archive \x1A at all, only some text"));
    work.Write("file.txt", Text("x"));
    struct Case {
        std::string arguments;
        // 1 stands for a well-formed command that could not be carried out, 2 for a command line
        // the tool does not understand.
        int exitCode;
        const char* message;
    };
    // The folder is already quoted here; appending /x after the closing quote still gives the
    // shell one word.
    const std::string dir = Quote(work.Path());
    const Case cases[] = {
        {"v2e list " + Quote(work.Path() / "missing.v2e"), 1, "no such file"},
        {"v2e list " + Quote(work.Path() / "junk.v2e"), 1, "not a readable V2E archive"},
        {"v2e extract " + Quote(work.Path() / "junk.v2e") + " " + dir + "/x", 1, "not a readable"},
        {"v2e pack " + Quote(work.Path() / "file.txt") + " " + dir + "/o.v2e", 1, "not a folder"},
        {"v2e pack " + dir + " " + dir + "/no/such/folder/o.v2e", 1, "cannot be created"},
        {"v2e list", 2, "usage"},
        {"v2e", 2, "usage"},
        {"nosuchformat list x", 2, "unknown format"},
        {"", 2, "usage"},
    };
    for (const Case& c : cases) {
        ToolRun run = Kdata(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

} // namespace kdata_test
