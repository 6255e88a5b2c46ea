// kdata record dump|build unit: one unit of the units' saved part, its reference word and its
// record, as text and back, read and written by the engine's own reader and writer
// (savegame/UnitSavedRecord.h).
//   kdata record dump unit FILE
//   kdata record build unit SRC FILE
// Lines in file order: "Reference", "Version 100|101|102", then the record's fields by name.
// Words that hold a float's bits print as floats (nine digits, or 0xXXXXXXXX bits); the order
// queue prints as "OrderCount N" and, for each order i from the base up, "Order<i>.Type", ".Mode",
// ".Commanded", ".CommandValue", ".Held" and ".Params" as in `kdata record dump orders`; lists
// (attackers, followers, carried and targeting abilities) hold as many values as their line.
// "BuildingWord" is there from version 101, the model's animation lines in version 102 only,
// "PathId" and "GroupId" when HasPath and HasGroup are set. What the engine's reader would refuse
// is not built; build, dump and build gives the same bytes.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "kdata/KdataRecordLines.h"
#include "kdata/UnitRecordVisit.h"
#include "savegame/UnitSavedRecord.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kdata_unit {

using units_io::UnitSavedRecord;

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

// The record from its lines, or "" and why not.
std::string RecordFromText(std::istream& in, UnitSavedRecord& r) {
    UnitBuilder builder;
    const std::string error = builder.ReadLines(in);
    if (!error.empty()) return error;
    builder.Word("Reference", r.m_Reference);
    builder.Word("Version", r.m_Version);
    if (builder.m_Error.empty() && (r.m_Version < 100 || r.m_Version > kUnitRecordVersion))
        builder.Bad("Version", std::to_string(r.m_Version));
    if (!builder.m_Error.empty()) return builder.m_Error;
    Visit(r, builder);
    return builder.Finish();
}

int WriteRecord(UnitSavedRecord& r, const std::string& path) {
    K_File file;
    uint32_t counter = 0;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!units_io::WriteUnitSavedRecord(file, counter, r) || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

int Dump(const std::string& path) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    std::unique_ptr<UnitSavedRecord> pRecord(new UnitSavedRecord);
    uint32_t counter = 0;
    if (!units_io::ReadUnitSavedRecord(file, counter, *pRecord)) return 1;
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    UnitPrinter printer;
    Visit(*pRecord, printer);
    if (!printer.m_Error.empty()) return Fail(path + ": " + printer.m_Error);
    const std::string text = "Reference " + std::to_string(pRecord->m_Reference) + "\nVersion " +
                             std::to_string(pRecord->m_Version) + "\n" + printer.m_Text;
    std::istringstream lines(text);
    std::unique_ptr<UnitSavedRecord> pAgain(new UnitSavedRecord);
    if (!RecordFromText(lines, *pAgain).empty() ||
        !kdata_lines::BuildsBackTo(path, [&](const std::string& scratch) { return WriteRecord(*pAgain, scratch) == 0; }))
        return Fail(path + ": the record's text would not build back to its bytes");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    std::unique_ptr<UnitSavedRecord> pRecord(new UnitSavedRecord);
    const std::string error = RecordFromText(in, *pRecord);
    if (!error.empty()) return Fail(source + ": " + error);
    if (WriteRecord(*pRecord, path)) return 1;
    // What the engine's reader refuses (an order type or arrival test it does not know, a list
    // above the unit pool) is not left behind.
    K_File check;
    std::unique_ptr<UnitSavedRecord> pAgain(new UnitSavedRecord);
    uint32_t counter = 0;
    if (check.Open(KdataEnginePath(path).GetWide()) && units_io::ReadUnitSavedRecord(check, counter, *pAgain)) return 0;
    check.Close();
    std::filesystem::remove(path);
    return Fail(source + ": the engine's reader refuses the record built from it");
}

} // namespace kdata_unit

int RunUnitRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 1) return kdata_unit::Dump(argv[0]);
    if (command == "build" && argc == 2) return kdata_unit::Build(argv[0], argv[1]);
    std::fprintf(stderr, "usage: kdata record dump unit FILE | kdata record build unit SRC FILE\n");
    return 2;
}
