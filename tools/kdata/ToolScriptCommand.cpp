// kdata toolscript: files of tool-script command records (the commands model and particle events
// carry) as lines "Name arg ..." and back. The dump reads with the same checks as the fuzzed
// reader and names the first short record, unknown id or id without a handler with its offset.
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"
#include "script/ToolScriptText.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Turns a file of packed command records into text lines and back. Both directions pass through a
// list of byte vectors, one for each record: dumping splits the file into that list and formats
// each entry, building parses each source line into an entry and joins them at the end. Neither
// direction produces output until its whole input has been accepted.
const char* const kToolScriptUsage =
    "  kdata toolscript dump FILE       command records as lines \"Name arg ...\", or the first\n"
    "                                   failed check and its offset\n"
    "  kdata toolscript build SRC FILE  command records from lines in the dump's form (a line\n"
    "                                   may give the id for the name; # starts a comment)\n";

namespace kdata_toolscript {

int Fail(const std::string& message) { return KdataFail("toolscript", message); }

int Dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot read " + path);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::vector<uint8_t>> records;
    K_RefusalReason why;
    // The whole file is split before the first line is printed, so a refused file leaves nothing
    // on stdout, not even the records ahead of the bad one.
    if (!ReadToolScriptRecords(bytes.data(), bytes.size(), records, &why)) {
        K_ReportRefusal(path.c_str(), why.m_Check, why.m_Offset);
        return 1;
    }
    for (const std::vector<uint8_t>& r : records) std::printf("%s\n", ToolScriptRecordToText(r).c_str());
    return 0;
}

int Build(const std::string& sourcePath, const std::string& outPath) {
    std::ifstream in(sourcePath);
    if (!in) return Fail("cannot read " + sourcePath);
    std::vector<std::vector<uint8_t>> records;
    std::string line;
    // The loop header advances the number, so skipped blank and comment lines still count and an
    // error names the line an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        // The cut falls at the first # wherever it stands, so an argument cannot contain one.
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::vector<uint8_t> record;
        const std::string error = ToolScriptRecordFromText(line, record);
        if (!error.empty()) return Fail(sourcePath + ":" + std::to_string(number) + ": " + error);
        records.push_back(record);
    }
    const std::vector<uint8_t> bytes = WriteToolScriptRecords(records);
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One test covers both a failed open and a failed write, since writing to an unopened stream
    // also sets its error state.
    if (!out) return Fail("cannot write " + outPath);
    return 0;
}

} // namespace kdata_toolscript

int RunToolScriptCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_toolscript::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_toolscript::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kToolScriptUsage);
    return 2;
}
