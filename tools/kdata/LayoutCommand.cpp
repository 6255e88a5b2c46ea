// kdata layout: screen layouts (.ksr) as editable text and back, in LayoutWriter's text form
// (one stored value a line, records grouped by list). The dump reads with the engine's own
// reader and prints the first refusal (check and byte offset) when the file does not read; the
// build checks what it wrote with the same reader.
#include "formats/LayoutWriter.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"
#include "screens/LayoutFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

const char* const kLayoutUsage =
    "  kdata layout dump FILE          a screen layout (.ksr) as text, or the first failed\n"
    "                                  check and its offset\n"
    "  kdata layout build SRC FILE     a screen layout from text in the dump's form\n";

namespace kdata_layout {

int Fail(const std::string& message) {
    return KdataFail("layout", message);
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Dump(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(path, bytes)) return Fail("cannot read " + path);
    LayoutFile file;
    K_RefusalReason why;
    if (!file.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(path.c_str(), why.m_Check, why.m_Offset);
        return 1;
    }
    std::fputs(LayoutWriter::ToSource(file).c_str(), stdout);
    return 0;
}

int Build(const std::string& sourcePath, const std::string& outPath) {
    std::ifstream in(sourcePath);
    if (!in) return Fail("cannot read " + sourcePath);
    std::stringstream text;
    text << in.rdbuf();
    LayoutFile file;
    std::string error;
    if (!LayoutWriter::FromSource(text.str(), file, &error)) return Fail(sourcePath + ": " + error);
    const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
    LayoutFile check;
    K_RefusalReason why;
    if (!check.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(sourcePath.c_str(), why.m_Check, why.m_Offset);
        return 1;
    }
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return Fail("cannot write " + outPath);
    return 0;
}

} // namespace kdata_layout

int RunLayoutCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_layout::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_layout::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kLayoutUsage);
    return 2;
}
