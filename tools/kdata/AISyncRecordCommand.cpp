// kdata record dump|build aisync: the computer players' sync snapshot (the 16536 bytes that a
// game-log record of kind 9 carries) as text and back, through the game's own layout of it.
//   kdata record dump aisync FILE
//   kdata record build aisync SRC FILE
// Lines: "RoundRobinIndex", "RoundRobinReference", "StartTime", then sections "AI SLOT",
// "Economy SLOT" and "WarParty SLOT PARTY", each followed by its fields; the dump prints only
// the sections that hold anything but zeros, the build takes a field or section left out as zero.
#include "kdata/KdataCommands.h"

#include "ai/AISyncRecord.h"
#include "k_standard/K_Refusal.h"

int RunAISyncRecordCommand(const std::string& command, int argc, char** argv) {
    static const KdataTextForm form = {
        "record",
        "  kdata record dump aisync FILE\n  kdata record build aisync SRC FILE\n",
        [](const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why) {
            if (!CheckAISyncRecord(bytes.data(), bytes.size(), why)) return 0;
            text = AISyncRecordToText(bytes.data());
            return 1;
        },
        [](const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
            return AISyncRecordFromText(text, bytes, error);
        },
        [](const std::vector<uint8_t>& bytes, K_RefusalReason& why) {
            return CheckAISyncRecord(bytes.data(), bytes.size(), why);
        },
    };
    // The form's runner takes the command word first.
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>(command.c_str()));
    for (int i = 0; i < argc; ++i) arguments.push_back(argv[i]);
    return RunKdataTextForm(form, int(arguments.size()), arguments.data());
}
