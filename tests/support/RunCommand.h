#pragma once
// Runs a shell command line the test built itself, as a user would run a tool.
#include <string>

namespace testing_support {

// The command's exit code (-1 when it did not run or did not exit normally); its standard
// output goes to *pOutput when given (add " 2>&1" to the command to keep standard error too).
int RunCommand(const std::string& command, std::string* pOutput = nullptr);

// Put before a test program that a test starts again to run one test of its own: the shard a
// sharded run gave the first program (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX in the environment)
// would leave the named test out of the second, which would then run nothing.
inline constexpr const char* kOneTestOfItsOwn = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ";

} // namespace testing_support
