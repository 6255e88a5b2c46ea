// A modder's broken file given to kdata: the engine reader's refusal comes out on stderr as one
// line naming the file, the check that failed and the byte offset, before kdata's own message.
#include "formats/DclImplode.h"
#include "formats/TextTableWriter.h"
#include "formats/V2EWriter.h"
#include "formats/WavWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kdata_refusal_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct ToolRun {
    int exitCode;
    std::string err;
};

ToolRun Kdata(const std::string& arguments) {
    ToolRun run{-1, ""};
    run.exitCode = testing_support::RunCommand(
        std::string("'") + KDATA_PATH + "' " + arguments + " 2>&1 >/dev/null", &run.err);
    return run;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kdata-refusal-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_Path = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(m_Path, error);
    }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const fs::path path = m_Path / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
    std::string Native(const std::string& name) const { return (m_Path / name).string(); }

private:
    fs::path m_Path;
};

// What the engine calls a native path: '/' written as '\'.
std::string Engine(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// How a refusal line names the file, or a member inside an archive ("archive:member"): the
// engine's path with slashes.
std::string Shown(const std::string& path, const std::string& member = std::string()) {
    return testing_support::ShownPath(Engine(path) + (member.empty() ? "" : ":" + member));
}

uint32_t Word(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The lines of the output that are refusal lines ("...: ... (offset N)" or without an offset),
// that is every line not written by kdata itself.
std::vector<std::string> RefusalLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (!line.empty() && line.rfind("kdata ", 0) != 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// An archive of one member whose packed bytes no longer match the CRC in their head, with the
// preamble "V2E\x1A": its one entry sits at 4 + 32 and holds its data offset at +24.
Bytes DamagedMemberArchive() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "unit=archer hp=40 speed=3\r\n";
    Bytes packed;
    EXPECT_TRUE(DclMakeCompressedBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                       DclLiteralMode::Ascii, 4, packed));
    packed[8] ^= 1;
    V2EWriter writer;
    writer.SetPreamble("V2E\x1A");
    EXPECT_TRUE(writer.AddRawEntry("units\\cfg.txt", true, uint32_t(text.size()), packed));
    Bytes bytes;
    EXPECT_TRUE(writer.Build(bytes));
    return bytes;
}

TEST(KdataRefusal, BrokenFilesPrintOneLineWithFileCheckAndOffset) {
    TempFolder folder;
    const Bytes archive = DamagedMemberArchive();
    const std::string damaged = folder.Write("damaged.v2e", archive);
    const Bytes cut(archive.begin(), archive.begin() + 20); // inside the header at 4
    const std::string truncated = folder.Write("truncated.v2e", cut);
    const std::string table = folder.Write("bad.ktE", Bytes(8, 0)); // marker 0, count 0
    Bytes cutTable;
    {
        TextTableWriter writer;
        ASSERT_TRUE(writer.AddEntryUtf8(1, "Single Player"));
        ASSERT_TRUE(writer.AddEntryUtf8(2, "Quit"));
        ASSERT_TRUE(writer.Build(cutTable));
    }
    // The second entry starts after the 8-byte head and the first entry (4 + 5 + 14 * 2).
    const size_t second = 8 + 4 + 5 + 14 * 2;
    cutTable.resize(second + 2);
    const std::string shortTable = folder.Write("short.ktE", cutTable);

    // RIFF head, a 16-byte "fmt " chunk (its record at 20) of 8-bit PCM, and two data bytes.
    const Bytes eightBit = {'R',  'I',  'F', 'F', 38,   0,    0, 0, 'W',  'A', 'V', 'E',
                            'f',  'm',  't', ' ', 16,   0,    0, 0, 1,    0,   1,   0,
                            0x22, 0x56, 0,   0,   0x22, 0x56, 0, 0, 1,    0,   8,   0,
                            'd',  'a',  't', 'a', 2,    0,    0, 0, 0x80, 0x80};
    const std::string sound = folder.Write("eight.wav", eightBit);

    // MS ADPCM in 256-byte blocks whose second block names predictor 255 of a table of 7.
    Bytes adpcm = WavWriter::AdpcmFile(1, 22050, 256, std::vector<int16_t>(2000, 0));
    const std::string dataId = "data";
    const size_t data =
        size_t(std::search(adpcm.begin(), adpcm.end(), dataId.begin(), dataId.end()) -
               adpcm.begin()) +
        8;
    ASSERT_LT(data + 256, adpcm.size());
    adpcm[data + 256] = 255;
    const std::string badBlock = folder.Write("adpcm.wav", adpcm);

    struct Case {
        const char* what;
        std::string arguments;
        std::string line;
    };
    const Case cases[] = {
        {"damaged member", "v2e extract '" + damaged + "' '" + folder.Native("out") + "'",
         Shown(damaged, "units\\cfg.txt") + ": compressed member does not expand to its size and " +
             "CRC (offset " + std::to_string(Word(archive, 36 + 24)) + ")"},
        {"truncated archive", "v2e list '" + truncated + "'",
         Shown(truncated) + ": archive header runs past the end of the file (offset 4)"},
        {"table with marker 0", "text dump '" + table + "'",
         Shown(table) + ": text table marker is 0 (offset 0)"},
        {"sound the decoders cannot take",
         "wav decode '" + sound + "' '" + folder.Native("out.wav") + "'",
         Shown(sound) +
             ": format cannot be decoded (16-bit PCM or 4-bit MS ADPCM only) (offset 20)"},
        {"ADPCM block with a bad predictor",
         "wav decode '" + badBlock + "' '" + folder.Native("out2.wav") + "'",
         Shown(badBlock) + ": ADPCM block names a predictor beyond the coefficient table " +
             "(offset " + std::to_string(data + 256) + ")"},
        {"table cut in its second entry", "text dump '" + shortTable + "'",
         Shown(shortTable) + ": text table entry runs past the end of the file (offset " +
             std::to_string(second) + ")"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Kdata(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.err;
        EXPECT_EQ(RefusalLines(run.err), std::vector<std::string>{c.line}) << c.what << "\n"
                                                                           << run.err;
    }
}

// The game data file's reader reports its refusals from the database library.
TEST(KdataRefusal, TruncatedDataFilePrintsOneLine) {
    TempFolder folder;
    const std::string data = folder.Native("Kaidomar.Dat");
    ASSERT_EQ(testing_support::RunCommand(std::string("'") + KDATA_PATH + "' dat build '" +
                                          KAIDOMAR_DEMO_DATA_DIR + "' '" + data + "' 2>&1"),
              0);
    const uintmax_t size = fs::file_size(data);
    fs::resize_file(data, size / 2);
    const ToolRun run = Kdata("dat dump '" + data + "' '" + folder.Native("out") + "'");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> lines = RefusalLines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // "<path>Kaidomar.Dat: <check> (offset N)" with N inside the file that is left.
    const std::string& line = lines[0];
    const size_t name = line.find("Kaidomar.Dat: ");
    const size_t offset = line.rfind(" (offset ");
    ASSERT_NE(name, std::string::npos) << line;
    ASSERT_NE(offset, std::string::npos) << line;
    EXPECT_GT(offset, name + 14) << line;
    ASSERT_EQ(line.back(), ')') << line;
    const std::string number = line.substr(offset + 9, line.size() - offset - 10);
    ASSERT_FALSE(number.empty()) << line;
    ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
    EXPECT_LE(std::stoull(number), size / 2) << line;
}

} // namespace kdata_refusal_test
