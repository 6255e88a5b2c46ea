#pragma once
// The subcommands of the kdata tool, one runner per file format. A runner gets the arguments
// after the format name and returns the process exit code (0 done, 1 failed, 2 bad usage).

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
int RunModelCommand(int argc, char** argv);
extern const char* const kModelUsage;
