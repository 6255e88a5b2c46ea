// kdata record dump|build ai: one computer player's record of the computer players' saved part
// as text and back, walked by the engine's own writer and reader (savegame/AISavedRecord.h).
//   kdata record dump ai FILE
//   kdata record build ai SRC FILE
// Lines in file order: "Version 100", "Expansion 0|1" (the version word's top bit, which adds the
// unit-type table), "Sectors N" and each sector entry's ".Id", ".Threat", ".SmoothedThreat",
// ".TallyTurn", ".Centre" and ".Counts", the mission weights, the unit types (expansion only), the
// player's blocks word by word, its economy planner ("Economy.") and its home and eight war
// parties ("Home.", "Party0." .. "Party7."): a party not in use (Owner -1) holds its mission
// alone. Words that hold a float's bits print as floats (nine digits or 0xXXXXXXXX bits). The
// fixed tables are written whole: a record whose stored table counts fall short of them would
// not build back to its bytes and is refused by the dump. Build, dump and build gives the same
// bytes; what the engine's reader refuses is not built.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "kdata/AIRecordVisit.h"
#include "kdata/KdataRecordLines.h"
#include "savegame/AISavedRecord.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kdata_ai {

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// The record from its lines, or "" and why not.
std::string RecordFromText(std::istream& in, AIRecord& r) {
    AIBuilder builder;
    const std::string error = builder.ReadLines(in);
    if (!error.empty()) return error;
    int32_t version = 0;
    builder.Word("Version", version);
    if (builder.m_Error.empty() && version != int32_t(ai_io::kAIPartVersion))
        builder.Bad("Version", std::to_string(version));
    builder.Word("Expansion", r.m_Expansion);
    if (builder.m_Error.empty() && r.m_Expansion != 0 && r.m_Expansion != 1)
        builder.Bad("Expansion", std::to_string(r.m_Expansion));
    if (!builder.m_Error.empty()) return builder.m_Error;
    Visit(r, builder);
    return builder.Finish();
}

int WriteRecord(AIRecord& r, const std::string& path) {
    K_File file;
    uint32_t counter = 0;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    ai_io::PartWriter out(file, counter);
    if (!ai_io::WalkAI(out, r, -1) || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

// 1 read whole; 0 with the reader's refusal line.
int ReadRecord(const std::string& path, AIRecord& r, std::string& error) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return (error = "cannot open " + path), 0;
    uint32_t counter = 0;
    ai_io::PartReader in(file, counter);
    if (!ai_io::WalkAI(in, r, -1)) return 0;
    if (file.Tell() != file.GetSize()) return (error = "bytes left after the record in " + path), 0;
    return 1;
}

int Dump(const std::string& path) {
    std::unique_ptr<AIRecord> pRecord(new AIRecord);
    std::string error;
    if (!ReadRecord(path, *pRecord, error)) return error.empty() ? 1 : Fail(error);
    AIPrinter printer;
    Visit(*pRecord, printer);
    const std::string text = "Version " + std::to_string(pRecord->m_Version) + "\nExpansion " +
                             std::to_string(pRecord->m_Expansion) + "\n" + printer.m_Text;
    std::istringstream lines(text);
    std::unique_ptr<AIRecord> pAgain(new AIRecord);
    if (!RecordFromText(lines, *pAgain).empty() ||
        !kdata_lines::BuildsBackTo(path, [&](const std::string& scratch) { return WriteRecord(*pAgain, scratch) == 0; }))
        return Fail(path + ": the record's text would not build back to its bytes (a table stored short)");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::unique_ptr<AIRecord> pRecord(new AIRecord);
    const std::string error = RecordFromText(in, *pRecord);
    if (!error.empty()) return Fail(source + ": " + error);
    if (WriteRecord(*pRecord, path)) return 1;
    // What the engine's reader refuses (an owner or mission out of range, a non-finite position,
    // a table too long) is not left behind.
    std::unique_ptr<AIRecord> pAgain(new AIRecord);
    std::string why;
    if (ReadRecord(path, *pAgain, why)) return 0;
    std::filesystem::remove(path);
    return Fail(source + ": the engine's reader refuses the record built from it");
}

} // namespace kdata_ai

int RunAIRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_ai::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_ai::Build(argv[0], argv[1]);
    std::fprintf(stderr, "usage: kdata record dump ai FILE | kdata record build ai SRC FILE\n");
    return 2;
}
