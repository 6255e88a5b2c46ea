// What every kdata subcommand shares: failure messages, engine paths and the readers' refusals.
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "kdata/KdataCommands.h"

#include <algorithm>
#include <cstdio>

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
