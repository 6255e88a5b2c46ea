/*
 * Ends the process, reads the debugger state and the program path from /proc/self, and wraps the
 * current-folder calls.
 */
#include "platform/Process.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<ExitHook> g_ExitHook{nullptr};
}

void ExitProcess(int code) {
    if (ExitHook hook = g_ExitHook.load()) hook(code);
    // _Exit runs no exit handlers or static destructors and need not flush stdio, so the open
    // output streams are flushed here.
    std::fflush(nullptr);
    std::_Exit(code);
}

ExitHook SetExitHook(ExitHook hook) { return g_ExitHook.exchange(hook); }

bool IsDebuggerAttached() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // strtol skips the tab: "TracerPid:\t1234" gives 1234, and 0 means no tracer.
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

void DebugBreak() { std::raise(SIGTRAP); }

std::string GetProgramPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminator, so the string is built from the returned length.
    if (n <= 0) return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

std::string GetCurrentDirectory() {
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return std::string();
    return std::string(buffer);
}

int SetCurrentDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? 1 : 0; }

} // namespace platform
