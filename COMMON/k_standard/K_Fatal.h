#pragma once
// The fatal-error path: pre-fatal callbacks that let subsystems tidy up, then one report box
// captioned "Korvath Fatal". For broken invariants and failed load or save steps of the game,
// never for bad data read from a file or a peer (that gets a clear error and a refusal).
#include <cstdint>

class K_String;

using K_PreFatalCallback = void (*)(uint32_t argument);

// Shows the report box for the first report in progress; a nested report shows nothing (and
// breaks into an attached debugger). Returns; ending the process is the caller's step.
void K_FatalError(const char16_t* message, K_String file, K_String line);

void K_RunPreFatalCallbacks();   // newest first, each once, then the list is empty
void K_AddPreFatalCallback(K_PreFatalCallback callback, uint32_t argument);
void K_RemovePreFatalCallback(K_PreFatalCallback callback);

// The whole fatal sequence: callbacks, report box, debugger break when one is attached, and
// the end of the process with exit code 1.
[[noreturn]] void K_FatalSequence(const char16_t* message, const char* file, int line);

#define K_FATAL(message) K_FatalSequence(message, __FILE__, __LINE__)
#define K_ASSERT(condition)                                                                        \
    do {                                                                                           \
        if (!(condition)) K_FatalSequence(u"Assertion failed: " #condition, __FILE__, __LINE__);  \
    } while (0)
