// kdata record dump|build statistics: the statistics block that closes the players' saved part
// as text and back, read and written by the engine's own reader and writer
// (savegame/PlayerSavedRecord.h).
//   kdata record dump statistics FILE VERSION   (the players part's version, 101 or 102, which
//   kdata record build statistics SRC FILE       the block does not hold)
// Lines: "Version 101|102",
// "Count N" (0..10 records), then for each record i: "Counters<i>" (thirteen words),
// "Summons<i>" (its summon counters, up to five), "RiceWatered<i>", and in version 102
// "BuildingsLostTo<i>" and "UnitsLostTo<i>" (N words each). Build, dump and build gives the
// same bytes.
#include "kdata/KdataCommands.h"

#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "kdata/KdataRecordLines.h"
#include "kdata/PlayerRecordVisit.h"
#include "savegame/PlayerSavedRecord.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kdata_statistics {

using kdata_lines::Builder;
using kdata_lines::Printer;

int Fail(const std::string& message) {
    return KdataFail("record", message);
}

int Dump(const std::string& path, uint32_t version) {
    K_File file;
    if (!file.Open(KdataEnginePath(path).GetWide())) return Fail("cannot open " + path);
    PlayerStatisticsSaved stats;
    stats.m_Version = version;
    uint32_t counter = 0;
    if (!stats.Read(file, counter)) return 1;
    if (file.Tell() != file.GetSize()) return Fail("bytes left after the record in " + path);
    StatisticsPrinter printer;
    Visit(stats, printer);
    std::printf("Version %u\nCount %d\n%s", version, stats.m_Count, printer.m_Text.c_str());
    return 0;
}

int Build(const std::string& source, const std::string& path) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return Fail("cannot read " + source);
    StatisticsBuilder builder;
    std::string error = builder.ReadLines(in);
    PlayerStatisticsSaved stats;
    int32_t version = 0, count = 0;
    if (error.empty()) {
        builder.Word("Version", version);
        if (builder.m_Error.empty() && version != 101 && version != 102)
            builder.Bad("Version", std::to_string(version));
        builder.Word("Count", count);
        if (builder.m_Error.empty() && (count < 0 || count > kMaxPlayers))
            builder.Bad("Count", std::to_string(count));
        stats.m_Version = uint32_t(version);
        stats.m_Count = builder.m_Error.empty() ? count : 0;
        Visit(stats, builder);
        error = builder.Finish();
    }
    if (!error.empty()) return Fail(source + ": " + error);
    K_File file;
    uint32_t counter = 0;
    if (!file.Create(KdataEnginePath(path).GetWide())) return Fail("cannot create " + path);
    if (!stats.Write(file, counter) || !file.Close()) return Fail("cannot write " + path);
    return 0;
}

} // namespace kdata_statistics

int RunStatisticsRecordCommand(const std::string& command, int argc, char** argv) {
    if (command == "dump" && argc == 2 && (std::string(argv[1]) == "101" || std::string(argv[1]) == "102"))
        return kdata_statistics::Dump(argv[0], uint32_t(std::atoi(argv[1])));
    if (command == "build" && argc == 2) return kdata_statistics::Build(argv[0], argv[1]);
    std::fprintf(stderr, "usage: kdata record dump statistics FILE 101|102 | kdata record build statistics SRC FILE\n");
    return 2;
}
