// `kdata text` run as a translator runs it: the built binary dumps a table to editable lines and
// builds a table from them; the tables it writes are read back with the engine's own loader.
#include "formats/TextTableWriter.h"
#include "k_standard/K_TextTable.h"

#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kdata_text_test {

namespace fs = std::filesystem;

// Checks the conversion between editable lines and text tables in both directions, and which input
// is refused. The fixture gives each test its own folder and sets up the engine's table loader;
// Run starts the tool and Load reads a finished table back as a list of id and text pairs.
// Standard output and error are kept apart because the dump itself goes to standard output and is
// compared byte for byte, while messages are searched for separately.
struct ToolRun {
    int exitCode;
    std::string out; // stdout only
    std::string err;
};

// Only one stream is captured directly, so stderr goes through a file that is read once the
// command has ended. The shell truncates that file at each run, so messages from an earlier run do
// not linger.
ToolRun RunKdataText(const std::string& arguments, const fs::path& errFile) {
    const std::string command =
        std::string("'") + KDATA_PATH + "' text " + arguments + " 2>'" + errFile.string() + "'";
    ToolRun run{-1, "", ""};
    run.exitCode = testing_support::RunCommand(command, &run.out);
    std::ifstream in(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Binary mode and the string's own length keep line ends and zero bytes exactly as the test gives
// them.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each byte is widened on its own, without decoding, so the path must be plain ASCII.
std::u16string EnginePath(const fs::path& native) {
    std::u16string path;
    for (char c : native.string()) path += c == '/' ? u'\\' : char16_t(c);
    return path;
}

using Entries = std::vector<std::pair<uint32_t, std::u16string>>;

class KdataText : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kdata-text-XXXXXX").string();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        // Load passes a table's name without its extension and expects the .kte file, so the
        // language must be set before the first load.
        K_SetTextTableLanguage(u'e');
    }
    void TearDown() override {
        // The loader's tables and language are global to the process; both are reset so that the
        // next test does not inherit them.
        K_ReleaseAllTextTables();
        K_SetTextTableLanguage(0);
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

    ToolRun Run(const std::string& arguments) {
        return RunKdataText(arguments, m_Folder / "stderr");
    }

    // The table at folder/name.kte as the game loads it.
    Entries Load(const std::string& name) {
        Entries out;
        K_TextTableHandle handle = K_LoadTextTable(EnginePath(m_Folder / name).c_str());
        // This is a non-fatal check because ASSERT cannot be used in a function that returns a
        // value; the caller gets an empty list.
        EXPECT_NE(handle, nullptr) << name;
        if (!handle) return out;
        uint32_t id = 0;
        K_String text;
        // GetEntry ends the loop by returning false past the last entry. Entries are taken by
        // position, not by id, so repeated ids and file order stay visible to the comparison.
        for (uint32_t n = 0; K_GetTextTable(handle)->GetEntry(n, id, text); ++n)
            out.emplace_back(id, std::u16string(text.GetWide(), text.GetLength()));
        K_ReleaseTextTable(handle);
        return out;
    }

    fs::path m_Folder;
};

// Each line of the source and the entry the game must find for it.
const std::pair<std::string, std::pair<uint32_t, std::u16string>> kLines[] = {
    {"0\tid zero", {0, u"id zero"}},
    {"4294967295\tlargest id", {0xFFFFFFFFu, u"largest id"}},
    {"7\t", {7, u""}},
    {"12\t<PlayerName> (player <PlayerNumber>) has left.",
     {12, u"<PlayerName> (player <PlayerNumber>) has left."}},
    {"13\ttab\\there, line\\nend, return\\r, backslash \\\\ and \\\\n",
     {13, u"tab\there, line\nend, return\r, backslash \\ and \\n"}},
    {"14\t  leading and trailing blanks  ", {14, u"  leading and trailing blanks  "}},
    {"15\tGr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xD0\x94",
     {15, u"Gr\u00FC\u00DFe \u20AC \xD83D\xDE00 \u0414"}},
    {"15\ta repeated id stays a second entry", {15, u"a repeated id stays a second entry"}},
    {"16\tan inner\ttab is kept", {16, u"an inner\ttab is kept"}},
};

TEST_F(KdataText, BuildThenDumpGivesTheSameLines) {
    std::string source;
    Entries expected;
    // One table drives both sides: the left half becomes the source file and the right half the
    // entries the loader must return, in the same order.
    for (const auto& [line, entry] : kLines) {
        source += line + "\n";
        expected.push_back(entry);
    }
    WriteText(m_Folder / "source.txt", source);
    const ToolRun build =
        Run("build " + Quote(m_Folder / "source.txt") + " " + Quote(m_Folder / "Table.kte"));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(Load("Table"), expected);

    // The dump writes the inner tab of the last line as \t: both forms read the same.
    std::string canonical = source;
    // The text being replaced is nine characters long: five letters, one tab and three letters.
    // The tab after the id is the separator and stays a real tab.
    canonical.replace(canonical.find("inner\ttab"), 9, "inner\\ttab");
    const ToolRun dump = Run("dump " + Quote(m_Folder / "Table.kte"));
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, canonical);
}

TEST_F(KdataText, DumpShowsATableWrittenByTheWriter) {
    TextTableWriter writer;
    // Id 3 is added before id 1 and must come out first: the dump keeps the table's order and does
    // not sort.
    writer.AddEntry(3, u"a\r\nb\\c");
    writer.AddEntry(1, u"\u00E9");
    ASSERT_TRUE(writer.WriteFile((m_Folder / "Written.kte").string()));
    const ToolRun dump = Run("dump " + Quote(m_Folder / "Written.kte"));
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out, "3\ta\\r\\nb\\\\c\n1\t\xC3\xA9\n");
}

TEST_F(KdataText, WindowsLineEndsAndAByteOrderMarkAreAccepted) {
    // The literal is split after the byte order mark because a hex escape takes in every hex digit
    // that follows, so the digit 1 would otherwise become part of \xBF. The middle line holds only
    // a carriage return and newline and must count as blank.
    WriteText(m_Folder / "windows.txt", "\xEF\xBB\xBF"
                                        "1\tone\r\n\r\n2\ttwo\r\n");
    const ToolRun build =
        Run("build " + Quote(m_Folder / "windows.txt") + " " + Quote(m_Folder / "Windows.kte"));
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(Load("Windows"), (Entries{{1, u"one"}, {2, u"two"}}));
}

struct BadSource {
    std::string text;
    std::string message; // after "FILE:"
};

// The id cases surround the legal range: 4294967296 is one above the largest value, and a sign, a
// leading space or nothing at all is refused too. In the UTF-8 cases, \xC3 needs a continuation
// byte but meets a bracket, and \xED\xA0\x80 would encode the surrogate U+D800.
const BadSource kBadSources[] = {
    {"1\tok\nno tab here\n", "2: no tab between the id and the text"},
    {"x1\ttext\n", "1: the id \"x1\" is not a whole number from 0 to 4294967295"},
    {"4294967296\ttext\n", "1: the id \"4294967296\" is not a whole number"},
    {"-1\ttext\n", "1: the id \"-1\" is not a whole number"},
    {"\ttext\n", "1: the id \"\" is not a whole number"},
    {" 1\ttext\n", "1: the id \" 1\" is not a whole number"},
    {"1\tan \\q escape\n", "1: unknown escape \\q"},
    {"1\tends in a backslash\\\n", "1: a backslash ends the line"},
    {"1\tbroken \xC3( UTF-8\n", "1: the text is not well-formed UTF-8"},
    {"1\tan encoded surrogate \xED\xA0\x80\n", "1: the text is not well-formed UTF-8"},
    // Blank lines are skipped but still counted.
    {"\n\n1\tfine\n\nbad\n", "5: no tab between the id and the text"},
};

TEST_F(KdataText, BadSourcesAreRefusedWithTheirLineNumber) {
    for (const BadSource& bad : kBadSources) {
        const fs::path source = m_Folder / "bad.txt";
        const fs::path table = m_Folder / "Bad.kte";
        WriteText(source, bad.text);
        const ToolRun run = Run("build " + Quote(source) + " " + Quote(table));
        EXPECT_EQ(run.exitCode, 1) << bad.text;
        // The path, the line number and the message are matched as one string, so the right
        // message on the wrong line also fails.
        EXPECT_NE(run.err.find(source.string() + ":" + bad.message), std::string::npos)
            << "got: " << run.err;
        EXPECT_FALSE(fs::exists(table)) << bad.text; // nothing half-built is left
    }
}

TEST_F(KdataText, DumpReportsDamagedAndForeignFiles) {
    TextTableWriter writer;
    writer.AddEntry(1, u"kept");
    writer.AddEntry(2, u"lost");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.Build(bytes));
    // Losing one byte cuts into the last entry while the header still declares two, so just the
    // first entry is complete.
    bytes.pop_back();
    std::ofstream(m_Folder / "Cut.kte", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    // What the game would keep is shown, and the damage is reported.
    const ToolRun cut = Run("dump " + Quote(m_Folder / "Cut.kte"));
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(cut.out, "1\tkept\n");
    EXPECT_NE(cut.err.find("declares 2 entries but only the first 1 are complete"),
              std::string::npos)
        << cut.err;

    // The explicit length is needed because a string built from the bare literal would stop at its
    // first zero byte and be empty.
    WriteText(m_Folder / "Zero.kte", std::string("\0\0\0\0\0\0\0\0", 8));
    const ToolRun zero = Run("dump " + Quote(m_Folder / "Zero.kte"));
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_NE(zero.err.find("not a text table"), std::string::npos) << zero.err;

    const ToolRun missing = Run("dump " + Quote(m_Folder / "Missing.kte"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;

    // A missing path and an unknown action are usage errors with exit code 2, as opposed to 1 for
    // a file that cannot be dumped.
    EXPECT_EQ(Run("dump").exitCode, 2);
    EXPECT_EQ(Run("unpack " + Quote(m_Folder / "Cut.kte")).exitCode, 2);
}

} // namespace kdata_text_test
