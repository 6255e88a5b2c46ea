/*
 * Runs a command through popen and reads its output to the end before pclose waits for it, so that
 * a full pipe cannot stall the command.
 */
#include "RunCommand.h"

#include <cstdio>
#include <sys/wait.h>

namespace testing_support {

int RunCommand(const std::string& command, std::string* pOutput) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    if (pOutput) *pOutput = output;
    // A command the shell cannot find still exits normally, with 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_support
