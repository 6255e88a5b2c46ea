// What every kdata subcommand shares: failure messages, engine paths and the readers' refusals.
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "kdata/KdataCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kdata_support {

// Installed as the refusal sink by KdataPrintRefusals. It writes to stderr, so a refusal does not
// mix with the dump text on stdout.
void PrintRefusal(const char* line) {
    std::fprintf(stderr, "%s\n", line);
}

} // namespace kdata_support

// The result is always 1, so a command can print its message and return its failing exit status in
// one statement.
int KdataFail(const char* format, const std::string& message) {
    std::fprintf(stderr, "kdata %s: %s\n", format, message.c_str());
    return 1;
}

// argv[0] is the verb and the file paths follow it. Returns 0 on success, 1 when a file or its
// content fails, and 2 with the usage text when the verb or the argument count does not match.
int RunKdataTextForm(const KdataTextForm& form, int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[0], "dump")) {
        const std::string path = argv[1];
        std::ifstream in(path, std::ios::binary);
        if (!in) return KdataFail(form.m_pFormat, "cannot read " + path);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string text;
        K_RefusalReason why;
        if (!form.m_Dump(bytes, text, why)) {
            K_ReportRefusal(path.c_str(), why.m_Check, why.m_Offset);
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[0], "build")) {
        const std::string sourcePath = argv[1], outPath = argv[2];
        std::ifstream in(sourcePath);
        if (!in) return KdataFail(form.m_pFormat, "cannot read " + sourcePath);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint8_t> bytes;
        std::string error;
        if (!form.m_Build(text.str(), bytes, error)) return KdataFail(form.m_pFormat, sourcePath + ": " + error);
        K_RefusalReason why;
        // The recheck is optional; the key form passes nullptr. It runs before the output is
        // opened, because opening truncates: refused bytes leave an existing file as it was.
        if (form.m_Recheck && !form.m_Recheck(bytes, why)) {
            K_ReportRefusal(sourcePath.c_str(), why.m_Check, why.m_Offset);
            return 1;
        }
        std::ofstream out(outPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return KdataFail(form.m_pFormat, "cannot write " + outPath);
        return 0;
    }
    std::fprintf(stderr, "usage:\n%s", form.m_pUsage);
    return 2;
}

// Stops at the first line that apply refuses; what apply did for earlier lines is not undone.
// Skipped lines still count, so the number in the error matches the source file.
bool KdataApplyLines(const std::string& text, bool comments,
                     const std::function<bool(const std::string& line)>& apply, std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Text with CRLF line ends leaves a '\r' that getline keeps.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || (comments && line[0] == '#')) continue;
        // A zero byte ends the engine's texts: a line holding one could not come back as it is.
        if (line.find('\0') != std::string::npos || !apply(line)) {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

K_String KdataEnginePath(const std::string& native) {
    std::string text = native;
    std::replace(text.begin(), text.end(), '/', '\\');
    K_String path;
    path.SetNarrow(text.c_str());
    return path;
}

void KdataPrintRefusals() {
    K_SetRefusalSink(kdata_support::PrintRefusal);
}

// Nine significant digits are enough to tell any two floats apart, so KdataParseFloat gets the
// same value back: 0.1f prints as 0.100000001.
std::string KdataFloatText(float value) {
    char text[48];
    // Only a NaN differs from itself. Its payload would be lost in decimal, so its bits are
    // printed instead.
    if (value != value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        std::snprintf(text, sizeof text, "0x%08X", bits);
    } else {
        std::snprintf(text, sizeof text, "%.9g", double(value));
    }
    return text;
}

bool KdataParseFloat(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Hex digits are the float's bits, not its value: "0x3F800000" gives 1.0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const unsigned long long bits = std::strtoull(text.c_str(), &end, 16);
        if (*end != '\0' || bits > 0xFFFFFFFFull) return false;
        const uint32_t word = uint32_t(bits);
        std::memcpy(&out, &word, 4);
        return true;
    }
    out = std::strtof(text.c_str(), &end);
    return *end == '\0';
}

// Base 0 lets the prefix choose: "16", "0x10" and "020" all give 16. out is written only on
// success.
bool KdataParseU32(const std::string& text, uint32_t& out) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || value > 0xFFFFFFFFull) return false;
    out = uint32_t(value);
    return true;
}
