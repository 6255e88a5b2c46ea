// kdata key: key files (and a profile's key block) as editable text and back. The dump reads
// with the engine's own checks and prints the first refusal (check and byte offset) when the
// file does not read.
#include "interface/KeyFile.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

const char* const kKeyUsage =
    "  kdata key dump FILE         a key file (.key) or key block as text (\"count N\", one\n"
    "                              \"key NAME MASK PRESS\" line per slot, \"trailing HEX\"), or\n"
    "                              the first failed check and its offset\n"
    "  kdata key build SRC FILE    a key file from text in the dump's form\n";

namespace kdata_key {

int Fail(const std::string& message) {
    return KdataFail("key", message);
}

int Dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot read " + path);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    KeyFile file;
    K_RefusalReason why;
    if (!file.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(path.c_str(), why.m_Check, why.m_Offset);
        return 1;
    }
    std::fputs(file.ToSource().c_str(), stdout);
    return 0;
}

int Build(const std::string& sourcePath, const std::string& outPath) {
    std::ifstream in(sourcePath);
    if (!in) return Fail("cannot read " + sourcePath);
    std::stringstream text;
    text << in.rdbuf();
    KeyFile file;
    std::string error;
    if (!file.FromSource(text.str(), &error)) return Fail(sourcePath + ": " + error);
    const std::vector<uint8_t> bytes = file.Write();
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return Fail("cannot write " + outPath);
    return 0;
}

} // namespace kdata_key

int RunKeyCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_key::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_key::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kKeyUsage);
    return 2;
}
