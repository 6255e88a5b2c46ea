// kdata uiimage: UI image files (.kui) as editable text and back, in UiImageWriter's text form.
// The dump reads with the engine's own reader and prints the first refusal (check and byte
// offset) when the file does not read.
#include "formats/UiImageWriter.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"
#include "screens/UiImage.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

const char* const kUiImageUsage =
    "  kdata uiimage dump FILE         a UI image (.kui) as text, or the first failed check\n"
    "                                  and its offset\n"
    "  kdata uiimage build SRC FILE    a UI image from text in the dump's form\n";

namespace kdata_uiimage {

int Fail(const std::string& message) {
    return KdataFail("uiimage", message);
}

int Dump(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot read " + path);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    UiImageFile file;
    K_RefusalReason why;
    if (!file.Read(bytes.data(), bytes.size(), &why)) {
        K_ReportRefusal(path.c_str(), why.m_Check, why.m_Offset);
        return 1;
    }
    std::fputs(UiImageWriter::ToSource(file).c_str(), stdout);
    return 0;
}

int Build(const std::string& sourcePath, const std::string& outPath) {
    std::ifstream in(sourcePath);
    if (!in) return Fail("cannot read " + sourcePath);
    std::stringstream text;
    text << in.rdbuf();
    UiImageFile file;
    std::string error;
    if (!UiImageWriter::FromSource(text.str(), file, &error)) return Fail(sourcePath + ": " + error);
    const std::vector<uint8_t> bytes = file.Write();
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return Fail("cannot write " + outPath);
    return 0;
}

} // namespace kdata_uiimage

int RunUiImageCommand(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) return kdata_uiimage::Dump(argv[1]);
    if (argc == 3 && !std::strcmp(argv[0], "build")) return kdata_uiimage::Build(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kUiImageUsage);
    return 2;
}
