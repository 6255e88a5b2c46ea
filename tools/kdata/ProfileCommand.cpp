// kdata profile: player profile files (.kmp, versions 1 to 7) as editable text and back. The dump
// reads with the engine's own checks and prints the first refusal (check and byte offset) when
// the file does not read.
#include "frontend/PlayerProfileFile.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"

#include <string>
#include <vector>

const char* const kProfileUsage =
    "  kdata profile dump FILE     a player profile (.kmp, any version) as text: version,\n"
    "                              product, values, playlist tables, shuffle, keys, level;\n"
    "                              or the first failed check and its offset\n"
    "  kdata profile build SRC FILE  a player profile from text in the dump's form\n";

int RunProfileCommand(int argc, char** argv) {
    const KdataTextForm form{
        "profile", kProfileUsage,
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            PlayerProfileFile file;
            if (!file.Read(bytes.data(), bytes.size(), &why)) return 0;
            text = file.ToSource();
            return 1;
        },
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            PlayerProfileFile file;
            if (!file.FromSource(text, &error)) return 0;
            bytes = file.Write();
            return 1;
        },
        nullptr};
    return RunKdataTextForm(form, argc, argv);
}
