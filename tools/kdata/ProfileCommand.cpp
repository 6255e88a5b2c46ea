// kdata profile: player profile files (.kmp, versions 1 to 7) as editable text and back. The dump
// reads with the engine's own checks and prints the first refusal (check and byte offset) when
// the file does not read.
#include "frontend/PlayerProfileFile.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

const char* const kProfileUsage =
    "  kdata profile dump FILE     a player profile (.kmp, any version) as text: version,\n"
    "                              product, values, playlist tables, shuffle, keys, level;\n"
    "                              or the first failed check and its offset\n"
    "  kdata profile build SRC FILE  a player profile from text in the dump's form\n";

namespace kdata_profile {

int Fail(const std::string& message) {
    return KdataFail("profile", message);
}

int Dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot read " + path);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    PlayerProfileFile file;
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
    PlayerProfileFile file;
    std::string error;
    if (!file.FromSource(text.str(), &error)) return Fail(sourcePath + ": " + error);
    const std::vector<uint8_t> bytes = file.Write();
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return Fail("cannot write " + outPath);
    return 0;
}

} // namespace kdata_profile

int RunProfileCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_profile::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_profile::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kProfileUsage);
    return 2;
}
