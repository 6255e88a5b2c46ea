// kdata sync: where two peers' records of one game part.
//   kdata sync diff A B   two game logs (the sync records the simulation wrote): the first
//                         record that differs, the manager that wrote it and the field; two
//                         saved games: the manager whose part holds the first differing byte.
// Prints "alike" and exits 0 when they agree, the difference and 1 when they do not, 2 when a
// file is refused (its refusal line on stderr).
#include "kdata/KdataCommands.h"

#include "k_standard/K_String.h"
#include "net/GameLogFile.h"
#include "savegame/SavedGame.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

const char* const kSyncUsage =
    "  kdata sync diff A B               the first record of two game logs (or the first part of\n"
    "                                    two saved games) that differs: manager and field\n";

namespace kdata_sync {

int IsGameLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && std::memcmp(magic, "GLOG", 4) == 0;
}

int Diff(const std::string& a, const std::string& b) {
    const int logs = IsGameLog(a);
    if (logs != IsGameLog(b)) {
        KdataFail("sync", "one file is a game log, the other is not");
        return 2;
    }
    const std::string difference =
        logs ? FindGameLogDifference(KdataEnginePath(a), KdataEnginePath(b))
             : FindSavedGameDifference(KdataEnginePath(a), KdataEnginePath(b));
    if (difference.empty()) {
        std::printf("alike\n");
        return 0;
    }
    std::printf("%s\n", difference.c_str());
    return difference.find("refused") != std::string::npos ||
                   difference.find("cannot be read") != std::string::npos
               ? 2
               : 1;
}

} // namespace kdata_sync

int RunSyncCommand(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[0], "diff")) return kdata_sync::Diff(argv[1], argv[2]);
    std::fprintf(stderr, "%s", kSyncUsage);
    return 2;
}
