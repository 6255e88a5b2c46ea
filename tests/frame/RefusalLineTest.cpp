// The program with a broken file in its game folder: the reader's refusal comes out as one line
// naming the file, the check that failed and the byte offset, both on stderr and in the log
// named by KAIDOMAR_LOG. The game folder is the demo one the data tool builds.
#include "formats/DclImplode.h"
#include "formats/TextTableWriter.h"
#include "formats/V2EWriter.h"
#include "support/DemoGame.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace refusal_line_test {

using testing_support::RunCommand;
using testing_support::TempDir;
using Bytes = std::vector<uint8_t>;

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A refusal line: "<...><source end>: <check> (offset N)", the source given by how it ends.
struct Expected {
    std::string sourceHas; // a part of the source, such as the archive's name
    std::string tail;      // from the end of the source to the end of the line
};

size_t CountMatching(const std::vector<std::string>& lines, const Expected& expected) {
    size_t count = 0;
    for (const std::string& line : lines) {
        if (line.size() < expected.tail.size() ||
            line.compare(line.size() - expected.tail.size(), std::string::npos, expected.tail) != 0)
            continue;
        const std::string source = line.substr(0, line.size() - expected.tail.size());
        if (source.find(expected.sourceHas) != std::string::npos) ++count;
    }
    return count;
}

uint32_t Word(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

Bytes Table(const std::vector<std::pair<uint32_t, std::string>>& entries) {
    TextTableWriter table;
    for (const auto& entry : entries) EXPECT_TRUE(table.AddEntryUtf8(entry.first, entry.second));
    Bytes bytes;
    EXPECT_TRUE(table.Build(bytes));
    return bytes;
}

// interface\Interface_Text.V2E with the in-game menu and error tables, and the front-end table
// as the given entry (first, so that the archive's one entry of interest is entry 0).
void WriteInterfaceText(const std::string& path, const std::string& frontEndName, bool compressed,
                        uint32_t unpacked, const Bytes& frontEnd) {
    V2EWriter archive;
    archive.SetPreamble("V2E\x1A");
    ASSERT_TRUE(archive.AddRawEntry(frontEndName, compressed, unpacked, frontEnd));
    ASSERT_TRUE(
        archive.AddMember("EMFL_Ingame_Menu.ktE", Table({{1, "Quick Save"}}), V2EStorage::Stored));
    ASSERT_TRUE(
        archive.AddMember("ErrorMessages.ktE", Table({{16, "Start failed"}}), V2EStorage::Stored));
    std::string error;
    ASSERT_TRUE(archive.WriteFile(path, &error)) << error;
}

class RefusalLineTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pDemo = new TempDir();
        std::string output;
        s_DemoBuilt = testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, s_pDemo->Native("game"), &output);
        if (!s_DemoBuilt) std::fprintf(stderr, "build-demo.sh failed:\n%s\n", output.c_str());
    }
    static void TearDownTestSuite() {
        delete s_pDemo;
        s_pDemo = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_DemoBuilt);
        ASSERT_EQ(RunCommand("rm -rf " + Quote(Game()) + " && cp -r " +
                             Quote(s_pDemo->Native("game")) + " " + Quote(Game()) + " && cp " +
                             Quote(KAIDOMAR_PROGRAM) + " " + Quote(Game("kaidomar"))),
                  0);
    }

    std::string Game(const std::string& relative = std::string()) const {
        return m_Dir.Native(relative.empty() ? "game" : "game/" + relative);
    }

    // A headless run to its end: its stderr lines and its log lines.
    void Run(std::vector<std::string>& errors, std::vector<std::string>& log) const {
        const std::string logPath = m_Dir.Native("frame.log");
        std::string output;
        RunCommand("cd " + Quote(Game()) +
                       " && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "
                       "SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" +
                       Quote(m_Dir.Native("config")) + " XDG_RUNTIME_DIR=" + Quote(m_Dir.Path()) +
                       " KAIDOMAR_LOG=" + Quote(logPath) +
                       " timeout 120 ./kaidomar 2>&1 >/dev/null",
                   &output);
        errors = Lines(output);
        std::ifstream in(logPath);
        log = Lines(std::string(std::istreambuf_iterator<char>(in), {}));
    }

    // Exactly one line of stderr and one of the log match.
    void ExpectOneLine(const Expected& line, const char* what) const {
        std::vector<std::string> errors, log;
        Run(errors, log);
        std::string all;
        for (const std::string& text : errors) all += text + "\n";
        EXPECT_EQ(CountMatching(errors, line), 1u) << what << " stderr:\n" << all;
        EXPECT_EQ(CountMatching(log, line), 1u) << what;
    }

    TempDir m_Dir;
    static TempDir* s_pDemo;
    static bool s_DemoBuilt;
};

TempDir* RefusalLineTest::s_pDemo = nullptr;
bool RefusalLineTest::s_DemoBuilt = false;

TEST_F(RefusalLineTest, DamagedMemberAndBadTableEachGiveOneLine) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Single Player ";
    const Bytes good = Table({{1, text}});
    Bytes packed;
    ASSERT_TRUE(
        DclMakeCompressedBlock(good.data(), good.size(), DclLiteralMode::Binary, 5, packed));
    packed[8] ^= 1; // the head's CRC

    struct Case {
        const char* what;
        bool compressed;
        uint32_t unpacked;
        Bytes bytes;
        const char* sourceHas;
        const char* tail; // without the offset when it is the entry's data offset
    };
    const Case cases[] = {
        {"damaged member", true, uint32_t(good.size()), packed, "Interface_Text.V2E:",
         "EMFL_Front_End.ktE: compressed member does not expand to its size and CRC"},
        {"table with marker 0", false, 8, Bytes(8, 0), "",
         "EMFL_Front_End.ktE: text table marker is 0 (offset 0)"},
    };
    for (const Case& c : cases) {
        const std::string archive = Game("interface/Interface_Text.V2E");
        WriteInterfaceText(archive, "EMFL_Front_End.ktE", c.compressed, c.unpacked, c.bytes);
        std::ifstream in(archive, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        // Entry 0 follows the preamble and the 32-byte header; its data offset is at +24.
        std::string tail = c.tail;
        if (c.compressed) tail += " (offset " + std::to_string(Word(bytes, 4 + 32 + 24)) + ")";
        ExpectOneLine({c.sourceHas, tail}, c.what);
    }
}

// The game data file's reader reports its refusals from the database library.
TEST_F(RefusalLineTest, TruncatedDataFileGivesOneLine) {
    const std::string data = Game("Kaidomar.Dat");
    const uintmax_t size = std::filesystem::file_size(data);
    std::filesystem::resize_file(data, size / 2);
    // The check and the offset depend on where the cut falls; the line names the file.
    std::vector<std::string> errors, log;
    Run(errors, log);
    size_t found = 0;
    for (const std::string& line : errors)
        if (line.find("Kaidomar.Dat: ") != std::string::npos &&
            line.find(" (offset ") != std::string::npos && line.back() == ')')
            ++found;
    EXPECT_EQ(found, 1u);
}

} // namespace refusal_line_test
