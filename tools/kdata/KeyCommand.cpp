// kdata key: key files (and a profile's key block) as editable text and back. The dump reads
// with the engine's own checks and prints the first refusal (check and byte offset) when the
// file does not read.
#include "interface/KeyFile.h"
#include "k_standard/K_Refusal.h"
#include "kdata/KdataCommands.h"

#include <string>
#include <vector>

const char* const kKeyUsage =
    "  kdata key dump FILE         a key file (.key) or key block as text (\"count N\", one\n"
    "                              \"key NAME MASK PRESS\" line per slot, \"trailing HEX\"), or\n"
    "                              the first failed check and its offset\n"
    "  kdata key build SRC FILE    a key file from text in the dump's form\n";

int RunKeyCommand(int argc, char** argv) {
    const KdataTextForm form{
        "key", kKeyUsage,
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            KeyFile file;
            if (!file.Read(bytes.data(), bytes.size(), &why)) return 0;
            text = file.ToSource();
            return 1;
        },
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            KeyFile file;
            if (!file.FromSource(text, &error)) return 0;
            bytes = file.Write();
            return 1;
        },
        nullptr};
    return RunKdataTextForm(form, argc, argv);
}
