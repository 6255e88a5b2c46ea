#pragma once
// The subcommands of the kdata tool, one runner per file format. A runner gets the arguments
// after the format name and returns the process exit code (0 done, 1 failed, 2 bad usage).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class K_String;
struct K_RefusalReason;

int RunV2ECommand(int argc, char** argv);
extern const char* const kV2EUsage;
int RunTextCommand(int argc, char** argv);
extern const char* const kTextUsage;
int RunDatCommand(int argc, char** argv);
extern const char* const kDatUsage;
int RunWavCommand(int argc, char** argv);
int RunWavBuild(const std::string& input, const std::string& output);
// After the engine's reader opened a sound: the decoder's check of its format, as a voice makes
// it. 0, or the device's error code with the refusal reported (WavCommand.cpp).
class WaveFile;
class AcmStream;
int OpenWaveDecoder(WaveFile& reader, AcmStream& decoder);
extern const char* const kWavUsage;
int RunMatCommand(int argc, char** argv);
extern const char* const kMatUsage;
int RunRecordCommand(int argc, char** argv);
extern const char* const kRecordUsage;
// The record kind "turns" (TurnsRecord.cpp): the dump of a saved part, and the part built from
// the dump's "Name value" fields.
int DumpTurnsRecord(const std::string& path);
int BuildTurnsRecord(const std::map<std::string, std::vector<std::string>>& fields,
                     const std::string& source, const std::string& path);

// The record kind "docking" (DockingRecordCommand.cpp): the arguments after the kind.
int RunDockingRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "weather" (WeatherRecordCommand.cpp): the arguments after the kind.
int RunWeatherRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "keep" (KeepRecordCommand.cpp): the arguments after the kind.
int RunKeepRecordCommand(const std::string& command, int argc, char** argv);

// The saved game's set-up header as "Name value" lines (GameSetupRecord.cpp), for the header
// record and the saved-game file alike; the build returns "" or why it failed.
struct GameSetupHeader;
void PrintGameSetupHeaderFields(GameSetupHeader& header, uint32_t version);
std::string BuildGameSetupHeaderFields(const std::map<std::string, std::string>& lines,
                                       uint32_t version, GameSetupHeader& header);
// A name as a quoted line value ("\\", "\"" and \uXXXX for the rest beyond printable ASCII) and
// back; the parse is false for anything else or more than 255 units.
std::string KdataQuotedText(const K_String& text);
bool KdataParseQuoted(const std::string& quoted, K_String& text);
// The record kind "player" (PlayerRecordCommand.cpp): the arguments after the kind.
int RunPlayerRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "statistics" (StatisticsRecordCommand.cpp): the arguments after the kind.
int RunStatisticsRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "ai" (AIRecordCommand.cpp): the arguments after the kind.
int RunAIRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "ability" (AbilityRecordCommand.cpp): the arguments after the kind.
int RunAbilityRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "magicobject" (MagicObjectRecordCommand.cpp): the arguments after the kind.
int RunMagicObjectRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "gear" (GearRecordCommand.cpp): the arguments after the kind.
int RunGearRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "cryp" (CrypRecordCommand.cpp): the arguments after the kind.
int RunCrypRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "serpent" (SerpentRecordCommand.cpp): the arguments after the kind.
int RunSerpentRecordCommand(const std::string& command, int argc, char** argv);
// The record kinds "interface" and "music" (InterfaceRecordCommand.cpp, MusicRecordCommand.cpp).
int RunInterfaceRecordCommand(const std::string& command, int argc, char** argv);
int RunMusicRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "unit" (UnitRecordCommand.cpp): the arguments after the kind.
int RunUnitRecordCommand(const std::string& command, int argc, char** argv);
// An order's parameter word as its text, and back (OrdersRecordCommand.cpp): an integer, or the
// float of the words the order's type holds as floats (nine digits or 0xXXXXXXXX bits).
std::string KdataOrderParamText(int32_t type, uint32_t param, int32_t word);
bool KdataParseOrderParam(int32_t type, uint32_t param, const std::string& token, int32_t& out);
// The record kind "aiprofiles" (AIProfilesRecordCommand.cpp): the arguments after the kind.
int RunAIProfilesRecordCommand(const std::string& command, int argc, char** argv);
// The record kind "aisync" (AISyncRecordCommand.cpp): the arguments after the kind.
int RunAISyncRecordCommand(const std::string& command, int argc, char** argv);
// Saved games (SaveCommand.cpp).
int RunSaveCommand(int argc, char** argv);
extern const char* const kSaveUsage;

int RunCommandsCommand(int argc, char** argv);
extern const char* const kCommandsUsage;
int RunGameLogCommand(int argc, char** argv);
extern const char* const kGameLogUsage;
// Two peers' game logs or saved games compared (SyncCommand.cpp).
int RunSyncCommand(int argc, char** argv);
extern const char* const kSyncUsage;
int DumpObjectRecord(const std::string& kind, const std::string& path);
int BuildObjectRecord(const std::string& kind, const std::string& source, const std::string& path);

int RunLevelCommand(int argc, char** argv);
extern const char* const kLevelUsage;
int RunTtsCommand(int argc, char** argv);
extern const char* const kTtsUsage;
int RunTgaCommand(int argc, char** argv);
extern const char* const kTgaUsage;

int RunModelCommand(int argc, char** argv);
extern const char* const kModelUsage;
int RunPathCommand(int argc, char** argv);
extern const char* const kPathUsage;
int RunSetupCommand(int argc, char** argv);
int RunAIProfileCommand(int argc, char** argv);
int RunProfileCommand(int argc, char** argv); // player profiles (ProfileCommand.cpp)
int RunToolScriptCommand(int argc, char** argv); // tool-script command records
extern const char* const kToolScriptUsage;
int RunScriptCommand(int argc, char** argv); // the scripts part of a saved game
extern const char* const kScriptUsage;
extern const char* const kProfileUsage;
extern const char* const kAIProfileUsage;
extern const char* const kSetupUsage;

int RunFontCommand(int argc, char** argv);
extern const char* const kFontUsage;
int RunLayoutCommand(int argc, char** argv);
extern const char* const kLayoutUsage;
int RunUiImageCommand(int argc, char** argv);
extern const char* const kUiImageUsage;
int RunKeyCommand(int argc, char** argv);
extern const char* const kKeyUsage;
int RunUvaCommand(int argc, char** argv);
extern const char* const kUvaUsage;
int RunParticleCommand(int argc, char** argv);
extern const char* const kParticleUsage;

// Shared by the runners: "kdata FORMAT: message" on stderr, returning the exit code 1.
int KdataFail(const char* format, const std::string& message);
// The dump and build of a format read with the engine's own checks and written from a text form.
// `m_Dump` turns the file's bytes into text, or fills the refusal; `m_Build` turns text into
// bytes, or gives the error; `m_Recheck`, when set, reads the built bytes back before they are
// written, with the source named in the refusal. The runner takes "dump FILE" and
// "build SRC FILE": the dump prints the text or the first refusal (file, check, offset).
struct KdataTextForm {
    const char* m_pFormat;
    const char* m_pUsage;
    std::function<int(const std::vector<uint8_t>& bytes, std::string& text, K_RefusalReason& why)> m_Dump;
    std::function<int(const std::string& text, std::vector<uint8_t>& bytes, std::string& error)> m_Build;
    std::function<int(const std::vector<uint8_t>& bytes, K_RefusalReason& why)> m_Recheck;
};
int RunKdataTextForm(const KdataTextForm& form, int argc, char** argv);
// A text source of one item a line: every line (its trailing CR dropped; empty lines and, with
// `comments`, lines that begin with '#' skipped) goes to `apply`; at the first it refuses, or the
// first holding a zero byte, false with "line N: cannot read "..."" in `error`.
bool KdataApplyLines(const std::string& text, bool comments,
                     const std::function<bool(const std::string& line)>& apply, std::string& error);
// The text forms of the material, UV-animation, TGA and particle files (their commands' runners
// and the sources' fuzz target share them).
const KdataTextForm& KdataMatForm();
const KdataTextForm& KdataUvaForm();
const KdataTextForm& KdataTgaForm();
const KdataTextForm& KdataParticleForm();
// A native path ("/a/b") as an engine path ("\a\b").
K_String KdataEnginePath(const std::string& native);
// Every refusal line of the engine's readers goes to stderr as it is reported.
void KdataPrintRefusals();

// The float and word forms of the text sources: a float as nine digits, which read back to the
// same bits, or as its bits (0xXXXXXXXX) when it is not a number; parsing takes either form,
// and a word in decimal or 0x hex (no sign). A parse of anything else, or of trailing text, is
// false.
std::string KdataFloatText(float value);
bool KdataParseFloat(const std::string& text, float& out);
bool KdataParseU32(const std::string& text, uint32_t& out);
