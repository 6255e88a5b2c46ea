// Arbitrary bytes as a command line: split at zero bytes into the program and its arguments,
// and the same bytes as one text line. Parsing never fails and never leaves a launch that both
// failed to find its host and still goes ahead.
#include "frame/CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckLaunch(const CommandLine& commandLine) {
    LaunchSettings launch;
    Check(ApplyCommandLine(commandLine, launch) == 1);
    if (launch.m_ConnectFailed) {
        Check(launch.m_LaunchPending == 0);
        Check(launch.m_NetworkGame == 0);
        Check(launch.m_HasHostAddress == 0);
    }
    if (launch.m_HasHostAddress) Check(launch.m_NetworkGame == 2);
    K_String logText;
    commandLine.GetLogText(logText);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> tokens(1);
    for (char c : bytes) {
        if (c == 0)
            tokens.emplace_back();
        else
            tokens.back() += c;
    }
    std::vector<const char*> argv;
    for (const std::string& token : tokens) argv.push_back(token.c_str());
    CommandLine fromArguments;
    LaunchSettings launch;
    Check(ParseCommandLine(fromArguments, int(argv.size()), argv.data(), launch) == 1);
    CheckLaunch(fromArguments);

    CommandLine fromText;
    Check(fromText.InitFromText(bytes.c_str()) == 1);
    CheckLaunch(fromText);
    return 0;
}
