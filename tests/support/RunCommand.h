#pragma once
// Runs a shell command line the test built itself, as a user would run a tool.
#include <string>

namespace testing_support {

// The command's exit code (-1 when it did not run or did not exit normally); its standard
// output goes to *pOutput when given (add " 2>&1" to the command to keep standard error too).
int RunCommand(const std::string& command, std::string* pOutput = nullptr);

} // namespace testing_support
