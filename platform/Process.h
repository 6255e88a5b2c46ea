#pragma once
// The running process: ending it, the debugger, the program's own file and the current folder.
// Paths here are native (UTF-8, '/'); the engine converts them at its own boundary.
#include <string>

namespace platform {

// Ends the process with the code. Tests install a hook, which may throw to unwind back into the
// test; if the hook returns, the process still ends.
[[noreturn]] void ExitProcess(int code);

using ExitHook = void (*)(int code);
ExitHook SetExitHook(ExitHook hook); // returns the previous hook

// True when a tracer (a debugger) is attached: the TracerPid line of /proc/self/status.
bool IsDebuggerAttached();

// Stops in the attached debugger (SIGTRAP).
void DebugBreak();

// The program file's full path (/proc/self/exe), empty if it cannot be read.
std::string GetProgramPath();

// The current directory, empty if it cannot be read; SetCurrentDirectory returns 1 or 0.
std::string GetCurrentDirectory();
int SetCurrentDirectory(const std::string& path);

} // namespace platform
