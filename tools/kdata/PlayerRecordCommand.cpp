// kdata record dump|build player: one player's record of the players' saved part as text and
// back, read and written by the engine's own reader and writer (savegame/PlayerSavedRecord.h).
//   kdata record dump player FILE
//   kdata record build player SRC FILE
// Lines in file order: "Version 100|102", "Expansion 0|1" (bit 31 of the version word), then the
// record's fields by name. Names are quoted ("\\", "\"" and \uXXXX escapes); floats print with
// nine digits or as their bits (0xXXXXXXXX); the two technique sets list their set bits (0..81).
// "ExpansionWords" is there in version 102 or with Expansion 1, "NewWords" in version 102 only.
// Build, dump and build gives the same bytes; a spoilt line is refused with its number.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "kdata/KdataRecordLines.h"
#include "kdata/PlayerRecordVisit.h"
#include "savegame/PlayerSavedRecord.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kdata_player {

using kdata_lines::Builder;
using kdata_lines::Printer;

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// The record from its lines, or "" and why not.
std::string RecordFromText(std::istream& in, PlayerSavedRecord& record) {
    Builder builder;
    const std::string error = builder.ReadLines(in);
    if (!error.empty()) return error;
    int32_t version = 0, expansion = 0;
    builder.Word("Version", version);
    if (builder.m_Error.empty() && version != 100 && version != 102)
        builder.Bad("Version", std::to_string(version));
    builder.Word("Expansion", expansion);
    if (builder.m_Error.empty() && expansion != 0 && expansion != 1)
        builder.Bad("Expansion", std::to_string(expansion));
    record.m_Version = uint32_t(version);
    record.m_Expansion = expansion;
    record.m_HasExpansionWords = version == 102 || expansion;
    Visit(record, builder);
    return builder.Finish();
}

int WriteRecord(const PlayerSavedRecord& record, const std::string& path) {
    K_File file;
    uint32_t counter = 0;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!record.Write(file, counter) || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    PlayerSavedRecord record;
    uint32_t counter = 0;
    int expansion = 0;
    if (!record.Read(file, counter, expansion)) return 1;
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    file.Close();
    Printer printer;
    Visit(record, printer);
    if (!printer.m_Error.empty()) return Fail(path + ": " + printer.m_Error);
    char head[64];
    std::snprintf(head, sizeof head, "Version %u\nExpansion %d\n", record.m_Version, record.m_Expansion);
    const std::string text = head + printer.m_Text;
    // What the reader takes but the text cannot give back (a name stored narrow, empty, with a
    // zero unit or longer than 255 units) is refused rather than dumped to other bytes.
    std::istringstream lines(text);
    PlayerSavedRecord again;
    const int same = RecordFromText(lines, again).empty() &&
                     kdata_lines::BuildsBackTo(path, [&](const std::string& scratch) { return WriteRecord(again, scratch) == 0; });
    if (!same) return Fail(path + ": the record's text would not build back to its bytes (a name stored narrow, "
                                  "empty, with a zero unit or over 255 units)");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    PlayerSavedRecord record;
    const std::string error = RecordFromText(in, record);
    if (!error.empty()) return Fail(source + ": " + error);
    return WriteRecord(record, path);
}

} // namespace kdata_player

int RunPlayerRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_player::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_player::Build(argv[0], argv[1]);
    std::fprintf(stderr, "usage: kdata record dump player FILE | kdata record build player SRC FILE\n");
    return 2;
}
