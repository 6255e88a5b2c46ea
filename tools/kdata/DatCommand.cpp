// kdata dat: compiles the game data file "Kaidomar.Dat" from its readable sources and writes any
// data file back out as sources (the source form is described in formats/DatSource.h).
#include "formats/DatSource.h"
#include "formats/DatWriter.h"
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns a folder of table sources into one data file, or a data file back into such a folder. Both
// directions pass through the same list of DatSourceTable, filled completely before output starts,
// and the formats code does the parsing, compiling and writing. Failures go through KdataFail and
// give exit status 1, while a malformed command line prints the usage and gives 2.
const char* const kDatUsage =
    "  kdata dat build SRC_DIR FILE    compile the table sources NN_Name.tsv in SRC_DIR into a\n"
    "                                  data file (rows the game survives but that look wrong are\n"
    "                                  reported as warnings and still written)\n"
    "  kdata dat dump FILE DIR         every table of a data file into DIR, one NN_Name.tsv each\n";

namespace dat_command {

int Build(const std::string& folder, const std::string& file) {
    std::vector<DatSourceTable> tables;
    std::string error;
    if (!DatReadSourceFolder(folder, tables, &error)) {
        KdataFail("dat", error);
        return 1;
    }
    DatWriter writer;
    std::vector<std::string> warnings;
    if (!DatCompile(tables, writer, warnings, &error)) {
        KdataFail("dat", error);
        return 1;
    }
    // Warnings do not stop the build or change its exit status; they are printed before the write,
    // so they show even when the write then fails.
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "kdata dat: warning: %s\n", warning.c_str());
    if (!writer.WriteFile(file, &error)) {
        KdataFail("dat", error);
        return 1;
    }
    return 0;
}

int Dump(const std::string& file, const std::string& folder) {
    std::vector<DatSourceTable> tables;
    std::string error;
    if (!DatDecompile(file, tables, &error) || !DatWriteSourceFolder(tables, folder, &error)) {
        KdataFail("dat", error);
        return 1;
    }
    return 0;
}

} // namespace dat_command

int RunDatCommand(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[0], "build")) return dat_command::Build(argv[1], argv[2]);
    if (argc == 3 && !std::strcmp(argv[0], "dump")) return dat_command::Dump(argv[1], argv[2]);
    std::fprintf(stderr, "usage:\n%s", kDatUsage);
    return 2;
}
