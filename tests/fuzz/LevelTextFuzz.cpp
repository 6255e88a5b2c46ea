// Arbitrary bytes as a level's readable source: the input up to a line "--" is level.txt, the
// rest the terrain-heights.txt and every grid file the source names (as grid.txt). Anything may
// fail with a message; nothing may read or write out of bounds, leak or hang, and a source that
// reads builds a file.
#include "formats/LevelText.h"
#include "formats/LevelWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// One scratch folder per process, removed at exit.
struct ScratchFolder {
    ScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/leveltextfuzz-XXXXXX";
        if (!mkdtemp(path.data())) std::abort();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const std::string& Folder() {
    static const ScratchFolder s_Folder;
    return s_Folder.path;
}

void Write(const std::string& name, const std::string& bytes) {
    FILE* file = std::fopen((Folder() + "/" + name).c_str(), "wb");
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n--\n");
    const std::string text = split == std::string::npos ? input : input.substr(0, split + 1);
    const std::string grid = split == std::string::npos ? "" : input.substr(split + 4);
    Write("level.txt", text);
    Write("terrain-heights.txt", grid);
    Write("grid.txt", grid);
    LevelSource source;
    std::string error;
    if (ReadLevelText(Folder(), source, error)) {
        volatile size_t built = BuildLevelFile(source).size();
        (void)built;
    }
    return 0;
}
