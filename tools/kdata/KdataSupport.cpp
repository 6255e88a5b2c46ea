// What every kdata subcommand shares: failure messages, engine paths and the readers' refusals.
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "kdata/KdataCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kdata_support {

void PrintRefusal(const char* line) {
    std::fprintf(stderr, "%s\n", line);
}

} // namespace kdata_support

int KdataFail(const char* format, const std::string& message) {
    std::fprintf(stderr, "kdata %s: %s\n", format, message.c_str());
    return 1;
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

std::string KdataFloatText(float value) {
    char text[48];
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

bool KdataParseU32(const std::string& text, uint32_t& out) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || value > 0xFFFFFFFFull) return false;
    out = uint32_t(value);
    return true;
}
