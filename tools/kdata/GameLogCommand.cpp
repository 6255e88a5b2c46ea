// kdata gamelog: the game log file as text and back, read by the engine's checking reader.
//   kdata gamelog dump FILE       "Record KIND LENGTH" lines, each followed by its bytes in hex,
//                                 32 a line
//   kdata gamelog build SRC FILE  the file from text in the dump's form
// A refused file prints the reader's refusal line (file, check, offset) on stderr.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "net/GameLogFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Turns a game log into text and text back into a game log. To dump, the opened file goes to
// ReadGameLog, which hands records to a callback that prints them. To build, the text is parsed
// into a buffer in memory, and the output file is created only once the whole source has passed.
// The exit code is 0 for success, 1 for a failure and 2 for wrong arguments.
const char* const kGameLogUsage =
    "  kdata gamelog dump FILE           the game log's records, kind, length and bytes in hex\n"
    "  kdata gamelog build SRC FILE      a game log from text in the dump's form\n";

namespace kdata_gamelog {

int Fail(const std::string& message) {
    return KdataFail("gamelog", message);
}

// A line ends after 32 bytes or after the last byte, so 33 bytes print as a line of 32 and a line
// of one, and a record of length 0 prints its Record line alone.
int PrintRecord(void*, uint32_t kind, const uint8_t* pBytes, uint32_t length) {
    std::printf("Record %u %u\n", kind, length);
    for (uint32_t i = 0; i < length; ++i) {
        std::printf("%s%02X", i % 32 == 0 ? "  " : " ", pBytes[i]);
        if (i % 32 == 31 || i + 1 == length) std::printf("\n");
    }
    return 1;
}

int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    return ReadGameLog(file, PrintRecord, nullptr) ? 0 : 1;
}

// Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::string records, line;
    uint32_t count = 0;
    int number = 0;
    // Stays npos until the first Record line, which lets closeRecord pass when there is no record
    // to close yet.
    size_t lengthAt = std::string::npos;
    uint32_t expected = 0, got = 0;
    auto closeRecord = [&]() -> bool { return lengthAt == std::string::npos || got == expected; };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        const std::string where = source + ": line " + std::to_string(number);
        if (first == "Record") {
            long long kind = -1, length = -1;
            // Must run before expected and got are reset below, as they still describe the
            // previous record.
            if (!closeRecord()) return Fail(where + ": the record before has too few bytes");
            // Read as 64-bit signed values, so that -1 and 4294967296 are refused instead of
            // wrapping into 32 bits.
            if (!(words >> kind >> length) || kind < 0 || kind > UINT32_MAX || length < 0 ||
                length > UINT32_MAX)
                return Fail(where + ": Record takes a kind and a length");
            PutU32(records, uint32_t(kind));
            PutU32(records, uint32_t(length));
            lengthAt = records.size();
            expected = uint32_t(length);
            got = 0;
            ++count;
            continue;
        }
        if (lengthAt == std::string::npos) return Fail(where + ": bytes before any Record");
        // The first word is already taken from the stream, so the loop starts with it. Bytes may
        // be spread over lines in any way; only their total counts.
        for (std::string byte = first;;) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(byte.c_str(), &end, 16);
            // strtoul turns "-1" into a huge value, which the upper bound refuses.
            if (byte.size() != 2 || *end || v > 0xFF) return Fail(where + ": bad byte " + byte);
            if (got == expected) return Fail(where + ": more bytes than the record's length");
            records.push_back(char(v));
            ++got;
            if (!(words >> byte)) break;
        }
    }
    // No Record line follows the last record, so its length is checked here.
    if (!closeRecord()) return Fail(source + ": the last record has too few bytes");
    std::string out = "GLOG";
    PutU32(out, kGameLogFileVersion);
    // The count stands ahead of the records but is known only after the last line, hence the
    // separate buffer.
    PutU32(out, count);
    out += records;
    K_File file;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!out.empty() && file.Write(out.data(), uint32_t(out.size()), 1) != 1)
        return Fail("cannot write " + path);
    return file.Close() ? 0 : Fail("cannot write " + path);
}

} // namespace kdata_gamelog

int RunGameLogCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_gamelog::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_gamelog::Build(argv[1], argv[2]);
    std::fprintf(stderr, "%s", kGameLogUsage);
    return 2;
}
