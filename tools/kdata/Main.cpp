// kdata: looks inside and makes the engine's data files, one subcommand per file format.
//   kdata FORMAT COMMAND ARGUMENTS...
// Exit codes: 0 done, 1 bad input or a failed step (with a message on stderr), 2 bad usage.
#include "kdata/KdataCommands.h"

#include <cstdio>
#include <cstring>

namespace {

// Sends the command line to one handler per file format through a table that also supplies the
// help text. The first argument picks the row, and the return value of that row's function becomes
// the exit code. The help words are tested before the table, so a format given one of those names
// could not be reached.
struct Format {
    const char* name;
    int (*run)(int argc, char** argv); // the arguments after the format name
    const char* usage;
};

// One row gives a format both its dispatch and its help; the help prints in the order of the rows.
const Format kFormats[] = {
    {"v2e", RunV2ECommand, kV2EUsage},
    {"text", RunTextCommand, kTextUsage},
    {"dat", RunDatCommand, kDatUsage},
    {"wav", RunWavCommand, kWavUsage},
    {"mat", RunMatCommand, kMatUsage},
    {"record", RunRecordCommand, kRecordUsage},
    {"level", RunLevelCommand, kLevelUsage},
    {"tts", RunTtsCommand, kTtsUsage},
    {"tga", RunTgaCommand, kTgaUsage},
    {"model", RunModelCommand, kModelUsage},
    {"path", RunPathCommand, kPathUsage},
    {"font", RunFontCommand, kFontUsage},
    {"layout", RunLayoutCommand, kLayoutUsage},
    {"uiimage", RunUiImageCommand, kUiImageUsage},
    {"key", RunKeyCommand, kKeyUsage},
    {"commands", RunCommandsCommand, kCommandsUsage},
    {"gamelog", RunGameLogCommand, kGameLogUsage},
    {"sync", RunSyncCommand, kSyncUsage},
    {"setup", RunSetupCommand, kSetupUsage},
    {"aiprofile", RunAIProfileCommand, kAIProfileUsage},
    {"uva", RunUvaCommand, kUvaUsage},
    {"particle", RunParticleCommand, kParticleUsage},
    {"save", RunSaveCommand, kSaveUsage},
    {"profile", RunProfileCommand, kProfileUsage},
    {"toolscript", RunToolScriptCommand, kToolScriptUsage},
    {"script", RunScriptCommand, kScriptUsage},
};

// Takes the stream because help that was asked for goes to stdout, while misuse goes to stderr.
void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: kdata FORMAT COMMAND ARGUMENTS...\n");
    for (const Format& format : kFormats) std::fprintf(out, "%s", format.usage);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help") ||
        !std::strcmp(argv[1], "help")) {
        PrintUsage(stdout);
        return 0;
    }
    // Has to come before the dispatch: the model dump, for one, returns 1 without a message of its
    // own when a reader refuses the file.
    KdataPrintRefusals();
    // Drops the program and format names: "kdata level info FILE" has argc 4, and the handler gets
    // 2 with "info" as argv[0].
    for (const Format& format : kFormats)
        if (!std::strcmp(argv[1], format.name)) return format.run(argc - 2, argv + 2);
    std::fprintf(stderr, "kdata: unknown format \"%s\"\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
