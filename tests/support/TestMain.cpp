#include "TestHooks.h"

#include <gtest/gtest.h>

// The out-of-memory tests need the sanitizer's allocator to return null instead of aborting,
// also when a test binary is run by hand rather than through CTest.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing_support::InstallHooks();
    return RUN_ALL_TESTS();
}
