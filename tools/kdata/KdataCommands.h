#pragma once
// The subcommands of the kdata tool, one runner per file format. A runner gets the arguments
// after the format name and returns the process exit code (0 done, 1 failed, 2 bad usage).
#include <string>

class K_String;

int RunV2ECommand(int argc, char** argv);
extern const char* const kV2EUsage;
int RunTextCommand(int argc, char** argv);
extern const char* const kTextUsage;
int RunDatCommand(int argc, char** argv);
extern const char* const kDatUsage;
int RunWavCommand(int argc, char** argv);
extern const char* const kWavUsage;
int RunMatCommand(int argc, char** argv);
extern const char* const kMatUsage;
int RunRecordCommand(int argc, char** argv);
extern const char* const kRecordUsage;

int RunLevelCommand(int argc, char** argv);
extern const char* const kLevelUsage;
int RunTtsCommand(int argc, char** argv);
extern const char* const kTtsUsage;
int RunTgaCommand(int argc, char** argv);
extern const char* const kTgaUsage;

int RunModelCommand(int argc, char** argv);
extern const char* const kModelUsage;
int RunUvaCommand(int argc, char** argv);
extern const char* const kUvaUsage;
int RunParticleCommand(int argc, char** argv);
extern const char* const kParticleUsage;

// Shared by the runners: "kdata FORMAT: message" on stderr, returning the exit code 1.
int KdataFail(const char* format, const std::string& message);
// A native path ("/a/b") as an engine path ("\a\b").
K_String KdataEnginePath(const std::string& native);
// Every refusal line of the engine's readers goes to stderr as it is reported.
void KdataPrintRefusals();
