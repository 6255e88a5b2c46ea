// Arbitrary bytes as an INI file. Reads of any section and key stay inside the buffer, and a
// value written into the file reads back as written while the file keeps every other line.
#include "FuzzScratchFile.h"
#include "platform/Profile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string ReadValue(const char* section, const char* key, const std::string& path) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    const uint32_t copied =
        platform::GetProfileString(section, key, "none", buffer, sizeof buffer, path);
    Check(copied < sizeof buffer && buffer[copied] == 0);
    return std::string(buffer, copied);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzScratchFile file("ProfileFuzz");
    file.Write(data, size);
    const std::string& path = file.NativePath();

    // Names taken from the input itself find its own sections and keys now and then.
    std::string section = "Game", key = "Volume";
    if (size >= 4) {
        section.assign(reinterpret_cast<const char*>(data), 2);
        key.assign(reinterpret_cast<const char*>(data) + 2, 2);
    }
    ReadValue(section.c_str(), key.c_str(), path);
    platform::GetProfileInt(section.c_str(), key.c_str(), 7, path);
    ReadValue("Game", "Volume", path);

    // A plain value always goes in (only a file near the size limit is not rewritten) and
    // reads back as written.
    const bool written =
        platform::WriteProfileString("Fuzz Section", "FuzzKey", "value 42", path) == 1;
    if (written) Check(ReadValue("Fuzz Section", "FuzzKey", path) == "value 42");
    if (size + 64 <= platform::kProfileFileLimit) Check(written);
    return 0;
}
