#pragma once
// Start-up and shutdown of the game's subsystems in their fixed order, the data archives the
// game keeps open for the whole run, and the exit errors: start-up failures record a code, and
// at exit the texts of all recorded codes ("ErrorMessages") are shown together in one box.
// Failures before the text tables exist are shown at once in plain boxes. Main thread only.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

struct PlatformWindow;
class CommandLine;
class GameOptions;
struct LaunchSettings;

// The player's options, loaded by start-up.
extern GameOptions& gGameOptions; // built with the global objects

// The process's arguments (the program first), for the command line that start-up reads.
void SetProgramArguments(int argc, const char* const* argv);
const CommandLine& GetCommandLine();
const LaunchSettings& GetLaunchSettings();

// 1 when every step succeeded, else 0 (after what the failing step reports).
int AppStartUp(void* hInstance, PlatformWindow* hWnd);
// Takes every subsystem down in reverse; safe after a partial start-up. Once per start-up: a
// repeated call does nothing until the next AppStartUp. 0.
int AppShutdown();
// A failure shown before the text tables exist: the text goes to the frame log and to a plain
// box captioned "Error" (on stderr too).
void ShowPlainError(const char* text);

// The fourteen archives, "2" set first. 1, or 0 after a plain box (either interface archive
// missing) or an exit error (any other archive missing).
int OpenDataArchives(PlatformWindow* hWnd);
void CloseDataArchives();
K_ArchiveNode* GetMultiplayerLevelsArchive(); // "levels\Levels_Multi.V2E", or null
// The archives the model loaders search, in order: "models\Models2.V2E", "models\Models.V2E".
const K_List<K_ArchiveNode*>& GetModelArchiveSearchList();

constexpr uint32_t kMaxExitErrors = 5;
// Keeps the code while fewer than five are held.
void RecordExitError(int code);
uint32_t GetExitErrorCount();
int GetExitError(uint32_t index); // -1 past the count
void ClearExitErrors();
// Shows every recorded code's text from "ErrorMessages" in one box captioned with its text 16;
// a code without a text there (or without the table) is shown by its number. Then, when any
// code was recorded, AppShutdown.
void ShowExitErrors();

// Text 1 of the in-game menu table: the name the quick save is stored under.
const K_String& GetQuickSaveName();
// The expansion's story-effect flag: the registry's "EMFLStoryEffectCount" is below
// "EMFLStoryEffectTotal".
int GetStoryEffectFlag();
