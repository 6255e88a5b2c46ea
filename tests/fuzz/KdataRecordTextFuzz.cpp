// Arbitrary bytes as the text source of one of the data tool's saved-record kinds, the first byte
// choosing which (`kdata record build KIND SRC FILE`, the tool's own command, compiled in), and
// what it builds dumped again (`kdata record dump`). The tool builds records the game refuses on
// purpose (tests of the game's refusals are made with it), so a dump may refuse what the build
// wrote. Anything may be refused; nothing may read or write out of bounds, leak or hang.
#include "FuzzScratchFile.h"
#include "kdata/KdataCommands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every kind `kdata record` reads from text.
const char* const kKinds[] = {"static",     "fog",     "orders",      "building",   "turns",
                              "object",     "state",   "gamesetup",   "docking",    "weather",
                              "peasants",   "projectile", "aiprofiles", "aisync",   "keep",
                              "player",     "statistics", "unit",      "ai",         "ability",
                              "magicobject", "gear",    "cryp",        "serpent",    "interface",
                              "music"};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

int Run(const char* command, const char* kind, const std::string& a, const std::string& b) {
    std::string words[4] = {command, kind, a, b};
    char* argv[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
    return RunRecordCommand(b.empty() ? 3 : 4, argv);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The dumps print their text; the fuzzer's own lines go to stderr.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_Source("kdatarecordtextfuzz-source");
    static const FuzzScratchFile s_Built("kdatarecordtextfuzz-built");
    if (size < 1) return 0;
    const char* const kind = kKinds[data[0] % kKindCount];
    s_Source.Write(data + 1, size - 1);
    std::remove(s_Built.NativePath().c_str());
    if (Run("build", kind, s_Source.NativePath(), s_Built.NativePath()) != 0) return 0;
    Run("dump", kind, s_Built.NativePath(), std::string());
    return 0;
}
