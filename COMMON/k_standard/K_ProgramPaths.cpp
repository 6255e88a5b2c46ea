#include "k_standard/K_String.h"

#include "k_standard/K_Unicode.h"
#include "platform/Process.h"

#include <string>

namespace programpaths_internal {
namespace {

// A native path in engine form: UTF-16, '\' for '/', cut to the field (never half a pair).
void StorePath(const std::string& native, char16_t* field, bool dropTrailingBackslash) {
    size_t length = K_Utf8ToUtf16(native.data(), native.size(), field, K_MaxPathUnits);
    for (size_t i = 0; i < length; ++i)
        if (field[i] == u'/') field[i] = u'\\';
    // The root "/" becomes an empty directory, so that directory + "\" + name is still right.
    while (dropTrailingBackslash && length > 0 && field[length - 1] == u'\\') field[--length] = 0;
}

K_ProgramPaths& Block() {
    static K_ProgramPaths block = [] {
        K_ProgramPaths paths{};
        StorePath(platform::GetCurrentDirectory(), paths.m_CurrentDirectory, true);
        StorePath(platform::GetProgramPath(), paths.m_ProgramPath, false);
        return paths;
    }();
    return block;
}

// Captured before main, while the current directory is still the one the program started in.
// The block itself is function-local, so globals of other files that read it while they start
// find it filled whatever the order.
[[maybe_unused]] const bool g_ProgramPathsCaptured = (Block(), true);

} // namespace
} // namespace programpaths_internal

const K_ProgramPaths& GetProgramPaths() {
    return programpaths_internal::Block();
}

void RefreshProgramDirectory() {
    programpaths_internal::StorePath(platform::GetCurrentDirectory(),
                                     programpaths_internal::Block().m_CurrentDirectory, true);
}
